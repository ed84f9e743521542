/*
 * Carries to-dos and due dates between the pane, a date picker and calendars. The picker and the
 * import end in the controller's own edit and insert methods, so their changes go to the service
 * and onto the undo stack like those made in the table. Sending selected to-dos to a calendar
 * changes nothing in the list. Each action first checks what it needs, such as a selection or a
 * linked calendar, and ends early without it.
 */
#include "panes/todos/ToDoController.h"

#include "controls/shared/SharedUndoStack.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"
#include "model/projects/ProjectToDo.h"
#include "panes/CalendarChoice.h"
#include "panes/ZYRPopUpCalendarController.h"
#include "panes/todos/ToDoInspectorView.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/calendar/JUVCalendar.h"

#include <QToolButton>
#include <QUndoStack>

// The to-do pane's calendar: the due date picker of the inspector, to-dos added to a
// calendar of the store, and a calendar's to-dos imported through calendar sync.

void ToDoController::showDueDatePicker()
{
    const ProjectToDoSpecPtr selected = selectedToDoSpec();
    if (!m_popupView || !selected || !mayEditToDos())
        return;
    // The picker's callback holds the identifier rather than the copy, because a push can replace
    // the registered copy while the picker is open. Each read looks up the newest one, or gives an
    // empty date once it is gone.
    const QString identifier = selected->uniqueIdentifier();
    ZYRPopUpCalendarController::sharedPopUpCalendarController().showDatePickerOnView(
        m_popupView, m_popupView->datePickerButton()->geometry(),
        [identifier] {
            const ProjectToDoSpecPtr toDo = registeredToDo(identifier);
            return toDo ? toDo->dueDate() : QDateTime();
        },
        [this](const QDateTime &dueDate) { setDueDate(dueDate); });
}

void ToDoController::makeiCalToDo()
{
    const QList<ProjectToDoSpecPtr> selected = selectedToDos();
    if (selected.isEmpty())
        return;
    const std::optional<CalendarStore::Calendar> calendar = CalendarChoice::calendarForProject(m_currentProject.get(), m_defaults);
    if (!calendar) {
        UserInterfaceServices::current().runAlert(
            UserInterfaceServices::AlertStyle::Critical, tr("Calendar"),
            tr("You have not selected a calendar to which to-dos will be added.  Select a calendar in the job event list's Calendar menu."));
        return;
    }
    for (const ProjectToDoSpecPtr &toDo : selected) {
        CalendarItem item;
        item.kind = CalendarItem::ToDo;
        item.summary = toDo->name();
        item.notes = toDo->notes();
        // Both must hold: a date kept while the due date is switched off is not exported.
        if (toDo->hasDueDate() && toDo->dueDate().isValid())
            item.due = toDo->dueDate();
        item.priority = int(toDo->priority());
        item.completed = toDo->completed() == 1;
        // The rest would fail alike.
        if (!CalendarChoice::addItem(calendar, item))
            return;
    }
}

void ToDoController::importiCalToDos()
{
    if (!mayEditToDos()) {
        runServerAlertPanel();
        return;
    }
    const JUVCalendarPtr linked = m_currentProject ? m_currentProject->calendar() : nullptr;
    if (!linked)
        return;
    QString error;
    const auto imported = SubsystemEntries::shared().importCalendarToDos(linked->calendarIdentifier(), *m_currentProject, m_allToDos, &error);
    // A failure without a text ends quietly; one with a text is shown.
    if (!imported) {
        if (!error.isEmpty())
            UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("Error"), error);
        return;
    }
    // With 3 imported to-dos, one undo takes back all 3. The loop below leaves by break, not
    // return, so endMacro still closes the macro after a refusal.
    if (imported->size() > 1)
        sharedUndoStack().beginMacro(tr("Add To Do"));
    // Each push lists its to-do as the filter lets it through: nothing to fetch again.
    for (const std::shared_ptr<ProjectToDo> &toDo : *imported) {
        if (!insertInToDos(toDo, -1))
            break;
    }
    if (imported->size() > 1)
        sharedUndoStack().endMacro();
}
