#include "panes/todos/ToDoController.h"

#include "controls/shared/SharedUndoStack.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"
#include "model/projects/ProjectToDo.h"
#include "panes/ZYRPopUpCalendarController.h"
#include "panes/todos/ToDoInspectorView.h"
#include "shell/registry/SubsystemEntries.h"
#include "spec/calendar/JUVCalendar.h"

#include <QToolButton>
#include <QUndoStack>

// The to-do pane's calendar: the due date picker of the inspector, to-dos added to a
// calendar of the store, and a calendar's to-dos imported through calendar sync.

namespace {

QString linkedCalendarName(const ProjectSpec *project)
{
    const JUVCalendarPtr link = project ? project->calendar() : nullptr;
    return link ? link->calendarName() : QString();
}

} // namespace

void ToDoController::showDueDatePicker()
{
    const ProjectToDoSpecPtr selected = selectedToDoSpec();
    if (!m_popupView || !selected || !mayEditToDos())
        return;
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
    QString title = linkedCalendarName(m_currentProject.get());
    if (title.isEmpty())
        title = m_defaults.stringForKey(SelectedCalendarKey);
    UserInterfaceServices &ui = UserInterfaceServices::current();
    if (title.isEmpty()) {
        ui.runAlert(UserInterfaceServices::AlertStyle::Critical, tr("Calendar"),
                    tr("You have not selected a calendar to which to-dos will be added.  Select a calendar in the job event list's Calendar menu."));
        return;
    }
    CalendarStore &store = CalendarStore::sharedCalendarStore();
    QString calendar;
    for (const CalendarStore::Calendar &each : store.calendars()) {
        if (each.title == title) {
            calendar = each.identifier;
            break;
        }
    }
    for (const ProjectToDoSpecPtr &toDo : selected) {
        QString error;
        bool added = false;
        if (calendar.isEmpty()) {
            error = tr("The calendar \u201c%1\u201d could not be found.").arg(title);
        } else {
            CalendarItem item;
            item.kind = CalendarItem::ToDo;
            item.summary = toDo->name();
            item.notes = toDo->notes();
            if (toDo->hasDueDate() && toDo->dueDate().isValid())
                item.due = toDo->dueDate();
            item.priority = int(toDo->priority());
            item.completed = toDo->completed() == 1;
            added = store.addItem(calendar, item, &error);
        }
        if (!added) {
            // The rest would fail alike.
            ui.beep();
            if (!error.isEmpty())
                ui.runAlert(UserInterfaceServices::AlertStyle::Critical, tr("Error"), error);
            return;
        }
    }
}

void ToDoController::importiCalToDos()
{
    if (!mayEditToDos()) {
        runServerAlertPanel();
        return;
    }
    const QString title = linkedCalendarName(m_currentProject.get());
    if (title.isEmpty())
        return;
    QString error;
    const auto imported = SubsystemEntries::shared().importCalendarToDos(title, *m_currentProject, m_allToDos, &error);
    if (!imported) {
        if (!error.isEmpty())
            UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("Error"), error);
        return;
    }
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
