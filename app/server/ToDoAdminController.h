#pragma once

#include "model/clients/ClientListEntry.h"
#include "model/projects/Project.h"

#include <QWidget>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QUndoStack;
class ServerController;
class ToDoController_Server;

// The to-dos pane of the administration window: the projects of the clients selected in
// the server's outline, with their job events, and the to-dos of the project chosen there.
class ToDoAdminController : public QWidget
{
    Q_OBJECT

public:
    enum Column { ProjectNameColumn, DueDateColumn, ColumnCount };

    ToDoAdminController(ServerController &service, QUndoStack &undoStack, QWidget *parent = nullptr);
    ~ToDoAdminController() override;

    // The clients the outline's selection stands for: their loaded projects are listed,
    // the last one chosen.
    void clientSelectionChanged(const QList<ClientEntryPtr> &clients);

    QLabel *clientNameField() const { return m_clientNameField; }
    QTreeWidget *outlineView() const { return m_outline; }
    ToDoController_Server &toDoList() const { return *m_toDos; }
    const QList<ProjectPtr> &projects() const { return m_projects; }
    // The project of the selected entry, whatever its depth; none without a selection.
    ProjectPtr selectedProject() const;

private:
    void addJobEvents(QTreeWidgetItem &parent, const QList<JobEventPtr> &events);
    void outlineSelectionChanged();

    QList<ProjectPtr> m_projects;
    QLabel *m_clientNameField = nullptr;
    QTreeWidget *m_outline = nullptr;
    ToDoController_Server *m_toDos = nullptr;
};
