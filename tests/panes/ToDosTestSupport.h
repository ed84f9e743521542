#pragma once

#include "ProjectsTestSupport.h"

#include "controls/shared/ChildWindows.h"
#include "controls/shared/SharedUndoStack.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/dates/Clock.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/projects/Project.h"
#include "model/projects/ProjectToDo.h"
#include "panes/projects/ProjectListController.h"
#include "panes/todos/ToDoController.h"
#include "panes/todos/ToDoListModel.h"
#include "shell/hooks/ShellInterfaceHooks.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <optional>

namespace ToDosTest {

inline QDateTime at(int day, int hour = 9)
{
    return QDateTime(QDate(2009, 3, day), QTime(hour, 0));
}

// The to-do pane over the real in-process service on a temporary data folder, with the
// client and project lists in front of it: one client with two projects, the first
// shown. Alerts are answered and recorded.
struct Fixture
{
    std::optional<QTemporaryDir> root;
    std::optional<FixedClock> clock;
    std::optional<ScopedHook<Clock>> clockHook;
    AnsweringAlerts alerts;
    std::optional<ScopedHook<UserInterfaceServices>> alertsHook;
    ShellInterfaceHooks shellHooks;
    std::optional<ScopedHook<InterfaceHooks>> shellHooksHook;
    std::unique_ptr<ClientListController> clients;
    std::unique_ptr<ProjectListController> projects;
    std::unique_ptr<ToDoController> pane;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QString client;
    QString first;
    QString second;

    bool start()
    {
        root.emplace();
        Defaults &defaults = Defaults::standard();
        for (const QString &key : {ToDoController::FilterStateKey, ToDoController::SelectedCalendarKey, QStringLiteral("permissionSettings"),
                                   ProjectListController::SortDescriptorKey})
            defaults.removeObjectForKey(key);
        defaults.setValue(DataFolder::RootDirectoryKey, root->path());
        defaults.setValue(AddressBook::kDirectoryDefaultsKey, root->filePath(QStringLiteral("Contacts")));
        AddressBook::resetSharedAddressBook();
        clock.emplace(at(15, 12));
        clockHook.emplace(*clock);
        alerts = {};
        alertsHook.emplace(alerts);
        shellHooksHook.emplace(shellHooks);
        sharedUndoStack().clear();
        ClientList::setUserIsCheckedout(false);
        clients = std::make_unique<ClientListController>();
        projects = std::make_unique<ProjectListController>();
        pane = std::make_unique<ToDoController>();
        tester = std::make_unique<QAbstractItemModelTester>(pane->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        if (!ProjectsTest::startService(*clients))
            return false;
        const auto made = ProjectsTest::makeClient(*clients, QStringLiteral("Smith"));
        if (!made)
            return false;
        client = made->uniqueIdentifier();
        first = ProjectsTest::makeProject(client, {QStringLiteral("Website"), {}, ProjectSpec::Open, at(1)});
        second = ProjectsTest::makeProject(client, {QStringLiteral("Brochure"), {}, ProjectSpec::Open, at(2)});
        if (first.isEmpty() || second.isEmpty())
            return false;
        projects->setCurrentClients({ClientListController::clientSpecForId(client)});
        if (!QTest::qWaitFor([this] { return projects->projects().size() == 2; }))
            return false;
        return choose(first);
    }

    void stop()
    {
        ChildWindows::ofMainWindow().closeChildWindows();
        sharedUndoStack().clear();
        ClientList::setUserIsCheckedout(false);
        tester.reset();
        pane.reset();
        projects.reset();
        clients.reset();
        ProjectsTest::stopService();
        // The stored projects hold the stored to-dos, whose table must outlive them.
        Project::removeAllProjects();
        ToDoController::resetRegistry();
        shellHooksHook.reset();
        alertsHook.reset();
        clockHook.reset();
        root.reset();
    }

    bool choose(const QString &projectId)
    {
        if (!projects->selectProject(ProjectListController::projectForId(projectId)))
            return false;
        return pane->currentProject() && pane->currentProject()->uniqueIdentifier() == projectId;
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
