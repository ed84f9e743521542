/*
 * Shows one month as a grid of checkable buttons whose ids in the button group are the tags of
 * CalendarMonth. m_selectedDay decides the month on show and lends its time of day to a chosen
 * date, while the checked button is only the candidate. Arrow keys move that candidate; a click,
 * Return or Tab reports it by signal and leaves m_selectedDay alone. Each change of m_selectedDay
 * goes through refreshCalendar(), which clears the checks, and then highlightSelectedDay(), in
 * that order.
 */
#include "controls/pickers/ZYRCalendar.h"

#include "controls/pickers/CalendarMonth.h"
#include "foundation/dates/Clock.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;

ZYRCalendar::ZYRCalendar(QWidget *parent)
    : QWidget(parent)
    , m_cells(new QButtonGroup(this))
{
    setFocusPolicy(Qt::StrongFocus);
    auto *grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    m_cells->setExclusive(true);
    for (int tag = 0; tag < CalendarMonth::Cells; ++tag) {
        auto *button = new QToolButton(this);
        button->setCheckable(true);
        // The buttons never take the focus, so keys keep reaching the calendar's own handlers.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Pushed in and grey while selected.
        button->setStyleSheet(u"QToolButton { border: 1px solid #b0b0b0; background: white; color: black; }"
                              "QToolButton:checked { background: #c8c8c8; color: black; border-style: inset; }"
                              "QToolButton:disabled { border: none; background: transparent; }"_s);
        // The tag as id is what lets cell() and selectedTag() translate between buttons and tags.
        m_cells->addButton(button, tag);
        grid->addWidget(button, tag / CalendarMonth::Columns, tag % CalendarMonth::Columns);
    }
    // idClicked comes from clicks, not from setChecked(), so highlighting a day or moving with the
    // arrows reports nothing.
    connect(m_cells, &QButtonGroup::idClicked, this, [this] { choseDay(); });

    const QDateTime now = Clock::current().now();
    // Starts at the current minute, with the seconds at zero.
    m_selectedDay = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()));
    refreshCalendar();
    highlightSelectedDay();
}

void ZYRCalendar::setMonthNameField(QLabel *field)
{
    m_monthNameField = field;
    refreshCalendar();
}

void ZYRCalendar::setLastMonthButton(QAbstractButton *button)
{
    m_lastMonthButton = button;
    // The button passes itself along, since monthChanged() tells the direction from its sender.
    if (button)
        connect(button, &QAbstractButton::clicked, this, [this, button] { monthChanged(button); });
}

void ZYRCalendar::setNextMonthButton(QAbstractButton *button)
{
    m_nextMonthButton = button;
    if (button)
        connect(button, &QAbstractButton::clicked, this, [this, button] { monthChanged(button); });
}

QToolButton *ZYRCalendar::cell(int tag) const
{
    // The cast holds because the constructor adds nothing but tool buttons; a tag outside the grid
    // gives null.
    return static_cast<QToolButton *>(m_cells->button(tag));
}

int ZYRCalendar::selectedTag() const
{
    return m_cells->checkedId();
}

void ZYRCalendar::setSelectedDay(const QDateTime &day)
{
    m_selectedDay = day;
    refreshCalendar();
    highlightSelectedDay();
}

void ZYRCalendar::refreshCalendar()
{
    const QDate first(m_selectedDay.date().year(), m_selectedDay.date().month(), 1);
    if (m_monthNameField)
        m_monthNameField->setText(locale().toString(first, u"MMMM yyyy"_s));
    m_startOffset = CalendarMonth::startOffset(first.year(), first.month());

    // The group keeps one button checked; turn exclusivity off to clear them all.
    m_cells->setExclusive(false);
    for (int tag = 0; tag < CalendarMonth::Cells; ++tag) {
        QToolButton *button = cell(tag);
        const int day = CalendarMonth::dayForTag(first, tag);
        button->setChecked(false);
        // Cells outside the month are disabled, which stops clicks and makes moveSelection() pass
        // over them.
        button->setEnabled(day > 0);
        button->setText(day > 0 ? locale().toString(day) : QString());
        QFont font = button->font();
        font.setPointSize(8);
        button->setFont(font);
    }
    m_cells->setExclusive(true);
}

void ZYRCalendar::highlightSelectedDay()
{
    // The highest possible tag is 36, for day 31 in a month with offset 6, so each valid date has
    // a cell.
    if (QToolButton *button = cell(CalendarMonth::tagForDate(m_selectedDay.date())))
        button->setChecked(true);
}

void ZYRCalendar::choseDay()
{
    // With no cell checked the tag is -1, which maps to no day; the date is then invalid and
    // nothing is reported.
    const QDateTime date = CalendarMonth::dateForTag(m_selectedDay, selectedTag());
    if (date.isValid())
        Q_EMIT calendarMatrixDidChangeToDate(this, date, m_keyIdentifier);
}

void ZYRCalendar::monthChanged(QObject *sender)
{
    // A null sender counts as back, also when no next-month button is set.
    const bool forward = sender && sender == m_nextMonthButton.data();
    // The step sets the time to midnight, so days chosen afterwards are reported at 00:00:00.
    setSelectedDay(CalendarMonth::stepMonth(m_selectedDay, forward));
}

bool ZYRCalendar::event(QEvent *event)
{
    // Tab chooses the day rather than moving the focus.
    if (event->type() == QEvent::KeyPress) {
        // Caught here because QWidget::event() uses Tab to move the focus before keyPressEvent()
        // would see it.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            choseDay();
            return true;
        }
    }
    return QWidget::event(event);
}

void ZYRCalendar::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choseDay();
        break;
    case Qt::Key_Left:
        moveSelection(-1);
        break;
    case Qt::Key_Right:
        moveSelection(1);
        break;
    case Qt::Key_Up:
        moveSelection(-CalendarMonth::Columns);
        break;
    case Qt::Key_Down:
        moveSelection(CalendarMonth::Columns);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Left and right run on across row ends, from tag 7 to tag 6. With offset 3, up from tag 9 meets
// the disabled tag 2, then leaves the grid, so the selection stays. The exclusive group unchecks
// the old cell.
void ZYRCalendar::moveSelection(int step)
{
    // Like a matrix of cells: on to the next enabled cell that way, if any.
    for (int tag = selectedTag() + step; tag >= 0 && tag < CalendarMonth::Cells; tag += step) {
        if (cell(tag)->isEnabled()) {
            cell(tag)->setChecked(true);
            return;
        }
    }
}
