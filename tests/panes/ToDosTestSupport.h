#pragma once

#include "JobEventsTestSupport.h"

#include "controls/shared/ChildWindows.h"
#include "model/clients/ClientList.h"
#include "model/projects/Project.h"
#include "model/projects/ProjectToDo.h"
#include "panes/CalendarChoice.h"
#include "panes/todos/ToDoController.h"
#include "panes/todos/ToDoListModel.h"

namespace ToDosTest {

using JobEventsTest::at;

// The to-do pane beside the job event list's fixture: the real in-process service on a
// temporary data folder, one client with two projects, the first shown. Alerts are
// answered and recorded.
struct Fixture
{
    JobEventsTest::Fixture lists;
    std::unique_ptr<ToDoController> pane;
    std::unique_ptr<QAbstractItemModelTester> tester;
    AnsweringAlerts &alerts = lists.alerts;
    QString &first = lists.first;
    QString &second = lists.second;

    bool start()
    {
        Defaults &defaults = Defaults::standard();
        for (const QString &key : {ToDoController::FilterStateKey, CalendarChoice::SelectedCalendarKey})
            defaults.removeObjectForKey(key);
        ClientList::setUserIsCheckedout(false);
        // Registered before the project list chooses its first project.
        pane = std::make_unique<ToDoController>();
        tester = std::make_unique<QAbstractItemModelTester>(pane->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        return lists.start();
    }

    void stop()
    {
        ChildWindows::ofMainWindow().closeChildWindows();
        sharedUndoStack().clear();
        ClientList::setUserIsCheckedout(false);
        tester.reset();
        pane.reset();
        lists.stop();
        // The stored projects hold the stored to-dos, whose table must outlive them.
        Project::removeAllProjects();
        ToDoController::resetRegistry();
    }

    bool choose(const QString &projectId) { return lists.choose(projectId) && pane->currentProject()->uniqueIdentifier() == projectId; }
    ProjectListController &projects() { return *lists.projects; }
    void setClock(const QDateTime &now)
    {
        lists.clock.emplace(now);
        lists.clockHook.emplace(*lists.clock);
    }

    // A to-do the service stored in the shown project, through the pane; its identifier.
    QString add(const QString &name, int completed = 0, int priority = 0, const QString &notes = {})
    {
        auto toDo = std::make_shared<ProjectToDo>();
        toDo->setName(name);
        toDo->setCompleted(completed);
        toDo->setPriority(priority);
        if (!notes.isEmpty())
            toDo->setNotes(notes);
        return pane->insertInToDos(toDo, -1) ? toDo->uniqueIdentifier() : QString();
    }

    // The names of the listed rows, in table order.
    QStringList listed() const
    {
        QStringList names;
        for (const ProjectToDoSpecPtr &toDo : pane->toDos())
            names.append(toDo->name());
        return names;
    }

    // What the service holds of the shown project, in its order.
    QList<std::shared_ptr<ProjectToDo>> stored() const
    {
        return NetClientController::sharedInstance()
            .gateway()
            .toDosForProjectWithId(pane->currentProject()->uniqueIdentifier())
            .value_or(QList<std::shared_ptr<ProjectToDo>>());
    }
    std::shared_ptr<ProjectToDo> stored(const QString &identifier) const
    {
        for (const auto &toDo : stored()) {
            if (toDo->uniqueIdentifier() == identifier)
                return toDo;
        }
        return nullptr;
    }
};

} // namespace ToDosTest
