/*
 * Shows one to-do's due date, alarm and notes in a form and reports the user's edits as signals,
 * without changing the to-do itself. populateFields writes the values in while m_filling mutes the
 * signals, and setFieldsEditable then decides from the same to-do which fields can be used. The
 * date field holds no time of day, so m_dueTime carries it from filling to the next edit.
 */
#include "panes/todos/ToDoInspectorView.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Days of warning a user may ask for: a year.
constexpr int MostDaysBefore = 365;

} // namespace

ToDoInspectorView::ToDoInspectorView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"toDoInspectorView"_s);
    auto *form = new QFormLayout(this);
    form->setContentsMargins(8, 8, 8, 8);

    m_dueDateSwitch = new QCheckBox(tr("Due Date:"), this);
    m_dueDateSwitch->setObjectName(u"dueDateSwitch"_s);
    m_dueDateField = new QDateEdit(this);
    m_dueDateField->setObjectName(u"dueDateField"_s);
    m_dueDateField->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    // Qt shows this text in place of the minimum date, which lets that date stand for "no due
    // date" and look blank.
    m_dueDateField->setSpecialValueText(u" "_s);
    m_pickerButton = new QToolButton(this);
    m_pickerButton->setObjectName(u"dueDatePickerButton"_s);
    m_pickerButton->setText(u"…"_s);
    m_pickerButton->setToolTip(tr("Choose the due date"));
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(m_dueDateField, 1);
    dateRow->addWidget(m_pickerButton);
    form->addRow(m_dueDateSwitch, dateRow);

    m_hasAlarmSwitch = new QCheckBox(tr("Alarm"), this);
    m_hasAlarmSwitch->setObjectName(u"hasAlarmSwitch"_s);
    m_daysField = new QSpinBox(this);
    m_daysField->setObjectName(u"daysBeforeDueDateField"_s);
    m_daysField->setRange(0, MostDaysBefore);
    m_daysField->setSuffix(tr(" days before"));
    form->addRow(m_hasAlarmSwitch, m_daysField);

    m_notesField = new QLineEdit(this);
    m_notesField->setObjectName(u"notesField"_s);
    m_notesField->setPlaceholderText(tr("Notes"));
    form->addRow(new QLabel(tr("Notes:"), this), m_notesField);

    connect(m_dueDateSwitch, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            Q_EMIT hasDueDateChanged(on);
    });
    connect(m_dueDateField, &QDateEdit::editingFinished, this, [this] {
        // The minimum date means blank and is not sent. Otherwise the stored time is put back: a
        // to-do due on the 5th at 17:30 and moved to the 8th is sent as the 8th at 17:30, or at
        // midnight if no time is known.
        if (!m_filling && m_dueDateField->date() != m_dueDateField->minimumDate())
            Q_EMIT dueDateEdited(QDateTime(m_dueDateField->date(), m_dueTime.isValid() ? m_dueTime : QTime(0, 0)));
    });
    connect(m_pickerButton, &QToolButton::clicked, this, &ToDoInspectorView::datePickerRequested);
    connect(m_notesField, &QLineEdit::editingFinished, this, &ToDoInspectorView::commitEditing);
    connect(m_hasAlarmSwitch, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            Q_EMIT hasAlarmChanged(on);
    });
    connect(m_daysField, &QSpinBox::editingFinished, this, [this] {
        if (!m_filling)
            Q_EMIT daysBeforeDueDateEdited(m_daysField->value());
    });
}

void ToDoInspectorView::populateFields(const ProjectToDoSpecPtr &toDo, const QDateTime &shownDueDate)
{
    // setChecked emits toggled at once, so without this flag filling the form would be reported as
    // the user's own change.
    m_filling = true;
    // Without a due date of its own the to-do shows `shownDueDate`, while the switch below stays
    // off.
    const QDateTime due = toDo && toDo->hasDueDate() ? toDo->dueDate() : shownDueDate;
    m_dueTime = due.isValid() ? due.time() : QTime();
    m_dueDateField->setDate(due.isValid() ? due.date() : m_dueDateField->minimumDate());
    m_dueDateSwitch->setChecked(toDo && toDo->hasDueDate());
    m_notesField->setText(toDo ? toDo->notes() : QString());
    m_notesField->setModified(false);
    m_hasAlarmSwitch->setChecked(toDo && toDo->hasAlarm());
    // The value is limited to what the spin box accepts: 400 shows as 365, -1 as 0.
    m_daysField->setValue(toDo ? std::clamp(toDo->daysBeforeDueDate(), 0, MostDaysBefore) : 0);
    m_filling = false;
}

// The fields depend on each other: date, picker and alarm need a due date, and the days need the
// alarm too. This is read from the to-do, not the switches, so call it again once the to-do has
// changed.
void ToDoInspectorView::setFieldsEditable(bool editable, const ProjectToDoSpecPtr &toDo)
{
    const bool hasDueDate = toDo && toDo->hasDueDate();
    m_dueDateSwitch->setEnabled(editable);
    m_notesField->setEnabled(editable);
    m_notesField->setReadOnly(!editable);
    m_dueDateField->setEnabled(editable && hasDueDate);
    m_pickerButton->setEnabled(editable && hasDueDate);
    m_hasAlarmSwitch->setEnabled(editable && toDo && hasDueDate);
    m_daysField->setEnabled(editable && toDo && hasDueDate && toDo->hasAlarm());
}

void ToDoInspectorView::commitEditing()
{
    if (m_filling || !m_notesField->isModified())
        return;
    // Cleared before the signal, so that a further commit during or after it does not send the
    // same notes twice.
    m_notesField->setModified(false);
    Q_EMIT notesEdited(m_notesField->text());
}
