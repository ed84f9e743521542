/*
 * Edits the to-dos of one stored project in the model itself. The public edits check the request,
 * let applyChange or applyPresence carry it out, then push an undo command that goes through the
 * same apply method. Those methods change the model, write the project, push to the users and
 * patch the shown list, in that order. While m_applying is set, the observers ignore the
 * notifications such a change causes; other changes replace one row or queue a reload. Commands
 * keep identifiers and values rather than model objects, so they look everything up again each
 * time.
 */
#include "app/server/ToDoController_Server.h"

#include "controls/lists/ToDoTableView.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/settings/Defaults.h"
#include "network/service/ServerController.h"
#include "panes/SentCommand.h"
#include "panes/todos/ToDoListModel.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QPartialOrdering>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <utility>

namespace {

// The list is given copies, so what it does to a shown to-do cannot alter the stored one.
ProjectToDoSpecPtr copyOf(const ProjectToDo &toDo, const QString &projectIdentifier)
{
    auto copy = std::make_shared<ProjectToDoSpec>(toDo);
    copy->setProjectIdentifier(projectIdentifier);
    return copy;
}

} // namespace

ToDoController_Server::ToDoController_Server(ServerController &service, QUndoStack &undoStack, QObject *parent)
    : ToDoController(nullptr, parent)
    , m_service(service)
    , m_undoStack(undoStack)
{
    // The server keeps no filter of its own and no calendar.
    Defaults::standard().setValue(FilterStateKey, int(AllToDos));
    filterPopUp()->hide();
    iCalButton()->hide();
    // Observes no particular object, so changes of other objects arrive too; storedToDoChanged
    // picks out the shown project's to-dos.
    m_changedObserver
        = ScopedObserver(ChangeNotifications::PropertyValueChanged, nullptr, [this](const Notification &notification) { storedToDoChanged(notification); });
}

ToDoController_Server::~ToDoController_Server() = default;

ProjectPtr ToDoController_Server::liveProject(const QString &identifier)
{
    return Project::projectsDict().value(identifier);
}

void ToDoController_Server::setStoredProject(const ProjectPtr &project)
{
    if (project == m_project)
        return;
    // Set before setCurrentProject, because fetchToDos answers only for the project held here.
    m_project = project;
    m_addedObserver.reset();
    m_removedObserver.reset();
    if (project) {
        // Posted before the project's list changes: read once it has.
        const auto later = [this](const Notification &) { reloadLater(); };
        m_addedObserver = ScopedObserver(ChangeNotifications::RelationshipValueAdded, project.get(), later);
        m_removedObserver = ScopedObserver(ChangeNotifications::RelationshipValueRemoved, project.get(), later);
    }
    setCurrentProject(project ? std::make_shared<ProjectSpec>(*project) : nullptr, true);
}

QList<ProjectToDoSpecPtr> ToDoController_Server::fetchToDos(const ProjectSpec &project)
{
    QList<ProjectToDoSpecPtr> toDos;
    if (!m_project || m_project->uniqueIdentifier() != project.uniqueIdentifier())
        return toDos;
    for (const ProjectToDoPtr &toDo : m_project->toDos())
        toDos.append(copyOf(*toDo, m_project->uniqueIdentifier()));
    return toDos;
}

void ToDoController_Server::sortProjectToDos(const QString &sortKey, const QString &projectIdentifier)
{
    // As a client's sort: the order in memory, written with the project's next change.
    if (const ProjectPtr project = liveProject(projectIdentifier))
        project->sortToDosWithKey(sortKey);
}

void ToDoController_Server::toDoFilterChanged(int) { }

bool ToDoController_Server::shouldEditTableColumn(int, bool)
{
    return true;
}

void ToDoController_Server::written(Project &project)
{
    // A failed write has told the user itself; the change stays in memory either way.
    project.writeProjectToDisk();
}

bool ToDoController_Server::applyChange(const QString &identifier, const QVariant &value, const QString &key, const QString &projectIdentifier)
{
    const ProjectPtr project = liveProject(projectIdentifier);
    const ProjectToDoPtr toDo = project ? project->toDoForId(identifier) : nullptr;
    if (!toDo)
        return false;
    {
        // Covers only the model change: the flag falls back at the end of the block, on the early
        // return as well, before anything is written or pushed.
        const QScopedValueRollback applying(m_applying, true);
        if (!toDo->takeValueForKey(value, key))
            return false;
    }
    written(*project);
    m_service.pushToDoToAllUsers(ServerController::ToDoChange::Changed, *toDo);
    if (isShown(*project))
        replaceToDoWithIdFromServer(identifier, copyOf(*toDo, projectIdentifier));
    return true;
}

bool ToDoController_Server::toDoWithId(const QString &identifier, const QVariant &value, const QString &key, const QString &projectIdentifier)
{
    const ProjectPtr project = liveProject(projectIdentifier);
    const ProjectToDoPtr toDo = project ? project->toDoForId(identifier) : nullptr;
    // The row shown is out of date when its to-do is gone, so the list is read again.
    if (!toDo) {
        UserInterfaceServices::current().beep();
        reloadKeepingSelection();
        return false;
    }
    const QVariant oldValue = toDo->valueForKey(key);
    // Values that cannot be compared come out unordered, not equivalent, and so count as a change.
    if (QVariant::compare(oldValue, value) == QPartialOrdering::Equivalent)
        return true;
    if (!applyChange(identifier, value, key, projectIdentifier))
        return false;
    m_undoStack.push(new SentCommand<QVariant>(
        tr("To Do Change"), [this, identifier, key, projectIdentifier](const QVariant &sent) { applyChange(identifier, sent, key, projectIdentifier); },
        oldValue, value));
    return true;
}

// Serves adding and deleting as well as undoing either: the flag names the state wanted, and a
// state that cannot be reached returns false with nothing written.
bool ToDoController_Server::applyPresence(const QVariantMap &values, qint64 index, const QString &projectIdentifier, bool present)
{
    const ProjectPtr project = liveProject(projectIdentifier);
    if (!project)
        return false;
    const QString identifier = values.value(QStringLiteral("uniqueIdentifier")).toString();
    if (present) {
        // An identifier already in use is refused, so repeating an add cannot make a second to-do
        // with the same one.
        if (identifier.isEmpty() || ProjectToDo::projectToDoWithId(identifier))
            return false;
        const ProjectToDoPtr toDo = ProjectToDo::loadWithDictionary(values);
        toDo->setProjectIdentifier(project->uniqueIdentifier());
        const qsizetype count = project->toDos().size();
        // An index outside the list means the end: with 3 to-dos, -1 and 7 both give 3, while 1
        // stays 1. Users are sent this settled position, not the index asked for.
        const qsizetype position = index < 0 || index > count ? count : qsizetype(index);
        {
            const QScopedValueRollback applying(m_applying, true);
            project->insertInToDos(toDo, position);
        }
        written(*project);
        m_service.pushToDoToAllUsers(ServerController::ToDoChange::Added, *toDo, position);
        if (isShown(*project))
            insertInToDosFromServer(copyOf(*toDo, project->uniqueIdentifier()), position);
        return true;
    }
    const ProjectToDoPtr stored = project->toDoForId(identifier);
    if (!stored)
        return false;
    // Read before the removal, since afterwards the to-do is no longer found in the list.
    const qsizetype position = project->toDos().indexOf(stored);
    {
        const QScopedValueRollback applying(m_applying, true);
        project->removeInToDos(stored, position);
    }
    written(*project);
    m_service.pushToDoToAllUsers(ServerController::ToDoChange::Deleted, *stored, position);
    if (isShown(*project))
        removeInToDosFromServer(copyOf(*stored, project->uniqueIdentifier()), position);
    return true;
}

bool ToDoController_Server::insertInToDos(const std::shared_ptr<ProjectToDo> &toDo, qint64 index)
{
    if (!toDo || !m_project || !liveProject(m_project->uniqueIdentifier())) {
        UserInterfaceServices::current().beep();
        return false;
    }
    const QVariantMap values = toDo->dictionary();
    const QString projectId = m_project->uniqueIdentifier();
    if (!applyPresence(values, index, projectId, true))
        return false;
    // The stored values include the identifier, so undo finds the to-do by it and redo builds it
    // again under the same one.
    m_undoStack.push(new SentCommand<bool>(
        tr("Add To Do"), [this, values, index, projectId](bool present) { applyPresence(values, index, projectId, present); }, false, true));
    return true;
}

bool ToDoController_Server::removeInToDos(const ProjectToDoSpecPtr &toDo, qint64)
{
    // The index passed in is ignored; the to-do is found by its identifier and its place is taken
    // from the stored list.
    const ProjectPtr project = m_project ? liveProject(m_project->uniqueIdentifier()) : nullptr;
    const ProjectToDoPtr stored = project && toDo ? project->toDoForId(toDo->uniqueIdentifier()) : nullptr;
    if (!stored) {
        UserInterfaceServices::current().beep();
        reloadKeepingSelection();
        return false;
    }
    // Undone at the place the stored list held it.
    const QVariantMap values = stored->dictionary();
    const qint64 index = project->toDos().indexOf(stored);
    const QString projectId = project->uniqueIdentifier();
    if (!applyPresence(values, index, projectId, false))
        return false;
    m_undoStack.push(new SentCommand<bool>(
        tr("Delete To Do"), [this, values, index, projectId](bool present) { applyPresence(values, index, projectId, present); }, true, false));
    return true;
}

bool ToDoController_Server::removeToDo()
{
    const QList<ProjectToDoSpecPtr> selected = selectedToDos();
    if (selected.isEmpty())
        return false;
    // The macro makes one undo step of the whole selection. Undo runs backwards, so each recorded
    // index fits again: removing A and B from rows 1 and 2 records 1 for both, then B returns to 1
    // and A to 1 before it.
    m_undoStack.beginMacro(tr("Delete To Do"));
    for (const ProjectToDoSpecPtr &toDo : selected) {
        if (!removeInToDos(toDo, -1))
            break;
    }
    m_undoStack.endMacro();
    return true;
}

void ToDoController_Server::storedToDoChanged(const Notification &notification)
{
    if (m_applying || !m_project)
        return;
    for (const ProjectToDoPtr &toDo : m_project->toDos()) {
        // Compared by address, so a notification from another project's to-do matches nothing and
        // is dropped.
        if (toDo.get() == notification.object) {
            replaceToDoWithIdFromServer(toDo->uniqueIdentifier(), copyOf(*toDo, m_project->uniqueIdentifier()));
            return;
        }
    }
}

void ToDoController_Server::reloadLater()
{
    if (m_applying || m_reloadQueued)
        return;
    m_reloadQueued = true;
    // A zero timer runs once control is back in the event loop, when the list has changed. The
    // flag folds several notifications into one reload, and with this as context the call is
    // dropped if the controller is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_reloadQueued = false;
        reloadKeepingSelection();
    });
}

void ToDoController_Server::reloadKeepingSelection()
{
    // Taken before the reload replaces the rows, and selected again by identifier since the copies
    // are new objects.
    const ProjectToDoSpecPtr selected = selectedToDoSpec();
    // A project the model let go is no longer shown.
    if (m_project && !liveProject(m_project->uniqueIdentifier()))
        setStoredProject(nullptr);
    else
        reloadToDos();
    if (selected)
        selectToDo(selected->uniqueIdentifier());
}
