#pragma once

#include "transfer/projects/ProjectToDoSpec.h"

#include <QDateTime>
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QSpinBox;
class QToolButton;

// The fields of one to-do in the pop-up inspector: whether it has a due date and which,
// its notes, its alarm and how many days before the due date the alarm warns. They show
// the list's copy as the service last sent it; the user's changes leave as signals.
class ToDoInspectorView : public QWidget
{
    Q_OBJECT

public:
    explicit ToDoInspectorView(QWidget *parent = nullptr);

    // The to-do's values; null blanks the fields. A to-do without a due date shows
    // `shownDueDate` in the date field when it is valid (shown only), else nothing.
    void populateFields(const ProjectToDoSpecPtr &toDo, const QDateTime &shownDueDate = {});
    // Enables what may be edited: everything follows `editable`, the date field also the
    // due date switch, the alarm a to-do with a due date, the days an alarm as well.
    void setFieldsEditable(bool editable, const ProjectToDoSpecPtr &toDo);

    QCheckBox *dueDateSwitch() const { return m_dueDateSwitch; }
    QDateEdit *dueDateField() const { return m_dueDateField; }
    QToolButton *datePickerButton() const { return m_pickerButton; }
    QLineEdit *notesField() const { return m_notesField; }
    QCheckBox *hasAlarmSwitch() const { return m_hasAlarmSwitch; }
    QSpinBox *daysBeforeDueDateField() const { return m_daysField; }
    // Sends the notes typed and not yet sent.
    void commitEditing();

Q_SIGNALS:
    void hasDueDateChanged(bool on);
    void dueDateEdited(const QDateTime &dueDate);
    void notesEdited(const QString &notes);
    void hasAlarmChanged(bool on);
    void daysBeforeDueDateEdited(int days);
    void datePickerRequested();

private:
    QCheckBox *m_dueDateSwitch = nullptr;
    QDateEdit *m_dueDateField = nullptr;
    QToolButton *m_pickerButton = nullptr;
    QLineEdit *m_notesField = nullptr;
    QCheckBox *m_hasAlarmSwitch = nullptr;
    QSpinBox *m_daysField = nullptr;
    QTime m_dueTime;
    bool m_filling = false;
};
