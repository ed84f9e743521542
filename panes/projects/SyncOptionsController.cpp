/*
 * Lays out a dialog with a sync switch, a calendar popup with a refresh button and a direction
 * popup, and converts between those controls and plain values. setCalendars fills the popup and
 * m_calendars from the same list in the same order, so the popup's row is also the index into
 * m_calendars, which selectedCalendar relies on. Directions travel as the item data of the second
 * popup. OK and Cancel just end the dialog, so the caller reads the getters after it was accepted.
 */
#include "panes/projects/SyncOptionsController.h"

#include "transfer/calendar/JUVCalendar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SyncOptionsController::SyncOptionsController(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"syncOptionsSheet"_s);
    setWindowTitle(tr("Calendar Sync"));
    // A sheet: it keeps the window it belongs to waiting, not the whole program.
    setWindowModality(Qt::WindowModal);
    m_calendarPopUp = new QComboBox(this);
    m_calendarPopUp->setObjectName(u"calendarPopUp"_s);
    m_calendarPopUp->setMinimumContentsLength(20);
    m_refresh = new QPushButton(tr("Refresh"), this);
    m_refresh->setObjectName(u"refreshCalendarsButton"_s);
    // Buttons in a QDialog are auto-default unless told otherwise, so Return with the focus here
    // would press Refresh instead of OK.
    m_refresh->setAutoDefault(false);
    connect(m_refresh, &QPushButton::clicked, this, &SyncOptionsController::refreshCalendars);
    m_directionPopUp = new QComboBox(this);
    m_directionPopUp->setObjectName(u"syncDirectionPopUp"_s);
    m_directionPopUp->addItem(tr("Both Ways"), int(BothWays));
    m_directionPopUp->addItem(tr("To the Calendar Only"), int(ToCalendar));
    m_directionPopUp->addItem(tr("From the Calendar Only"), int(FromCalendar));

    m_sync = new QCheckBox(tr("Sync with Calendar"), this);
    m_sync->setObjectName(u"syncWithCalendarSwitch"_s);

    auto *calendarRow = new QHBoxLayout;
    calendarRow->addWidget(m_calendarPopUp, 1);
    calendarRow->addWidget(m_refresh);
    auto *form = new QFormLayout;
    form->addRow(m_sync);
    form->addRow(tr("Calendar:"), calendarRow);
    form->addRow(tr("Sync:"), m_directionPopUp);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void SyncOptionsController::setCalendars(const QList<std::shared_ptr<JUVCalendar>> &calendars, const QString &calendarIdentifier)
{
    m_calendars = calendars;
    m_calendarPopUp->clear();
    for (const std::shared_ptr<JUVCalendar> &calendar : calendars)
        m_calendarPopUp->addItem(calendar->calendarName(), calendar->calendarIdentifier());
    // Qt selects the first item added to an empty popup, so the index is set in each case: -1 for
    // an empty identifier, and also -1 from findData for one that no link has.
    m_calendarPopUp->setCurrentIndex(calendarIdentifier.isEmpty() ? -1 : m_calendarPopUp->findData(calendarIdentifier));
}

std::shared_ptr<JUVCalendar> SyncOptionsController::selectedCalendar() const
{
    const int index = m_calendarPopUp->currentIndex();
    // No choice is index -1, which gives null.
    return index >= 0 && index < m_calendars.size() ? m_calendars.at(index) : nullptr;
}

void SyncOptionsController::setSyncDirection(int direction)
{
    // A direction outside the three reads as both ways, as the sync does.
    const int index = m_directionPopUp->findData(direction);
    // A direction of 7 is not found, so row 0 is shown and syncDirection then answers 0
    // (BothWays), not 7.
    m_directionPopUp->setCurrentIndex(index >= 0 ? index : 0);
}

int SyncOptionsController::syncDirection() const
{
    return m_directionPopUp->currentData().toInt();
}

void SyncOptionsController::setSyncWithCalendar(bool sync)
{
    m_sync->setChecked(sync);
}

bool SyncOptionsController::syncWithCalendar() const
{
    return m_sync->isChecked();
}
