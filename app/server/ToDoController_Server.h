#pragma once

#include "foundation/objects/NotificationCenter.h"
#include "model/projects/Project.h"
#include "panes/todos/ToDoController.h"

class QUndoStack;
class ServerController;

// The to-do list of the server's administration window: the to-dos of one stored project,
// changed in the stored model itself with undo on the window's stack. Each change writes
// the project file and is pushed to every connected client; changes the connected clients
// make to the project are followed through the model's notifications.
class ToDoController_Server : public ToDoController
{
    Q_OBJECT

public:
    ToDoController_Server(ServerController &service, QUndoStack &undoStack, QObject *parent = nullptr);
    ~ToDoController_Server() override;

    // The stored project whose to-dos are listed, or none; the one shown already changes
    // nothing.
    void setStoredProject(const ProjectPtr &project);
    ProjectPtr storedProject() const { return m_project; }

    // The one change of one value of a stored to-do, as "To Do Change"; an unchanged
    // value changes and writes nothing. False for a to-do or project that is gone.
    bool toDoWithId(const QString &identifier, const QVariant &value, const QString &key, const QString &projectIdentifier) override;
    bool insertInToDos(const std::shared_ptr<ProjectToDo> &toDo, qint64 index) override;
    bool removeInToDos(const ProjectToDoSpecPtr &toDo, qint64 index) override;
    bool removeToDo() override;
    // Every cell may be edited: the server's own list is never restricted.
    bool shouldEditTableColumn(int column, bool optionHeld) override;
    // The server's list shows every to-do.
    void toDoFilterChanged(int state) override;

protected:
    QList<ProjectToDoSpecPtr> fetchToDos(const ProjectSpec &project) override;
    void sortProjectToDos(const QString &sortKey, const QString &projectIdentifier) override;

private:
    // The project of the identifier while the model still holds it.
    static ProjectPtr liveProject(const QString &identifier);
    bool isShown(const Project &project) const { return m_project.get() == &project; }
    // Sets the value without recording; false when nothing was set.
    bool applyChange(const QString &identifier, const QVariant &value, const QString &key, const QString &projectIdentifier);
    // Puts the to-do of the stored values into the project at the index (true) or takes it
    // out (false), without recording.
    bool applyPresence(const QVariantMap &values, qint64 index, const QString &projectIdentifier, bool present);
    void written(Project &project);
    // A change the pane did not make itself: the list is read again once the model is done.
    void storedToDoChanged(const Notification &notification);
    void reloadLater();
    void reloadKeepingSelection();

    ServerController &m_service;
    QUndoStack &m_undoStack;
    ProjectPtr m_project;
    ScopedObserver m_addedObserver;
    ScopedObserver m_removedObserver;
    ScopedObserver m_changedObserver;
    bool m_applying = false;
    bool m_reloadQueued = false;
};
