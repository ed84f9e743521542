/*
 * Sets up a job event list in a known state, with the service, the client list and the project
 * list behind it, and takes it all down again. A test calls start(), goes on only if it returns
 * true, and calls stop() at the end. Between them add() stores events through the gateway,
 * choose() switches project, and stored() and shown() give the service's and the list's copy of an
 * event for comparison. Much of the state is shared by the process, so both ends clear it.
 */
#pragma once

#include "ProjectsTestSupport.h"

#include "controls/shared/SharedUndoStack.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/dates/Clock.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/jobevents/JobEventGroup.h"
#include "panes/jobevents/JobEventListController.h"
#include "panes/jobevents/JobEventListModel.h"
#include "panes/projects/ProjectListController.h"
#include "shell/hooks/ShellInterfaceHooks.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <optional>

namespace JobEventsTest {

// A moment in March 2009, at nine unless told otherwise; the fixture's clock stands at at(15, 12),
// noon on the 15th.
inline QDateTime at(int day, int hour = 9)
{
    return QDateTime(QDate(2009, 3, day), QTime(hour, 0));
}

// The events by name in their order, the children of a group that has some in brackets.
inline QString outline(const QList<JobEventGroupSpecPtr> &events)
{
    // A group A holding B and C, followed by D, gives "A[B,C],D". Children of children are not
    // listed.
    QStringList names;
    for (const JobEventGroupSpecPtr &event : events) {
        QString name = event->jobEventName();
        if (!event->children().isEmpty()) {
            QStringList children;
            for (const JobEventGroupSpecPtr &child : event->children())
                children.append(child->jobEventName());
            name += u'[' + children.join(u',') + u']';
        }
        names.append(name);
    }
    return names.join(u',');
}

// The job event list over the real in-process service on a temporary data folder, with
// the client and project lists in front of it: one client with two projects, the first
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
    std::unique_ptr<JobEventListController> list;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QString client;
    QString first;
    QString second;

    // Returns false at the first step that fails and leaves what was made so far in place for
    // stop() to reset.
    bool start()
    {
        root.emplace();
        Defaults &defaults = Defaults::standard();
        // The standard defaults are shared by the process, so sorting, columns, permissions or
        // presets kept by an earlier test would otherwise carry over into this one.
        for (const QString &key :
             {ProjectSpec::JobEventsSortDescriptorsKey, QStringLiteral("ZYRTableView Persistent Columns SavedJobEventOutlineView"),
              QStringLiteral("permissionSettings"), ProjectListController::SortDescriptorKey, JobEventListController::EditDatesWithCalendarKey,
              CustomJobEvents::SavedPresetsDefault, CustomJobEvents::DefaultRateInfoDefault, QStringLiteral("roundTimeSelection")})
            defaults.removeObjectForKey(key);
        // Both folders must be set before the service starts and before the shared address book is
        // reset, so that they point into the temporary folder.
        defaults.setValue(DataFolder::RootDirectoryKey, root->path());
        defaults.setValue(AddressBook::kDirectoryDefaultsKey, root->filePath(QStringLiteral("Contacts")));
        QFile::remove(CustomJobEvents::savePath());
        CustomJobEvents::reset();
        AddressBook::resetSharedAddressBook();
        clock.emplace(at(15, 12));
        clockHook.emplace(*clock);
        alerts = {};
        alertsHook.emplace(alerts);
        shellHooksHook.emplace(shellHooks);
        sharedUndoStack().clear();
        // The client list has to exist before the service starts, since startService() waits for
        // it to fill.
        clients = std::make_unique<ClientListController>();
        projects = std::make_unique<ProjectListController>();
        list = std::make_unique<JobEventListController>();
        // Watches the model from before its first rows arrive, and reports a broken model rule as
        // a test failure.
        tester = std::make_unique<QAbstractItemModelTester>(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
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
        // Stands in for a selection in the client list; the projects then take time to appear,
        // hence the wait for both.
        projects->setCurrentClients({ClientListController::clientSpecForId(client)});
        if (!QTest::qWaitFor([this] { return projects->projects().size() == 2; }))
            return false;
        return choose(first);
    }

    void stop()
    {
        sharedUndoStack().clear();
        // The tester goes before the list whose model it watches, and the panes go before the
        // service. The hooks are then released in the reverse of the order they were set, and the
        // folder goes last, when nothing here works on it any more.
        tester.reset();
        list.reset();
        projects.reset();
        clients.reset();
        ProjectsTest::stopService();
        JobEventListController::resetRegistry();
        JobEventGroup::removeAllJobEvents();
        InterfaceHooks::current().setPermissionSettings({});
        CustomJobEvents::reset();
        shellHooksHook.reset();
        alertsHook.reset();
        clockHook.reset();
        root.reset();
    }

    bool choose(const QString &projectId)
    {
        if (!projects->selectProject(ProjectListController::projectForId(projectId)))
            return false;
        // The selection reaches the list through the event loop, and there may be no current
        // project until then, so null is tested first.
        return QTest::qWaitFor([&] { return list->currentProject() && list->currentProject()->uniqueIdentifier() == projectId; });
    }

    // A job event the service stored in the shown project (or the group); its identifier
    // is the name followed by "-id".
    QString add(int type, const QString &name, const QVariantMap &values = {}, const QString &parentId = {})
    {
        // The name and identifier replace any given in `values`, while a start date given there is
        // kept and otherwise becomes 3 March at nine. As the identifier comes from the name,
        // "Call" giving "Call-id", names must differ within a test.
        QVariantMap dictionary = values;
        const QString id = name + QStringLiteral("-id");
        dictionary.insert(QStringLiteral("jobEventName"), name);
        dictionary.insert(QStringLiteral("uniqueIdentifier"), id);
        if (!dictionary.contains(QStringLiteral("jobEventStartDate")))
            dictionary.insert(QStringLiteral("jobEventStartDate"), at(3));
        const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
        // A project must already be shown, as after a successful start() or choose().
        const QString projectId = list->currentProject()->uniqueIdentifier();
        if (!gateway.insertJobEventOfTypeOnServer(type, dictionary, parentId, projectId))
            return {};
        // Storing is not enough: the event must also have come back to the list. An empty string
        // means it was refused or did not arrive in time.
        return QTest::qWaitFor([&] { return JobEventListController::jobEventSpecForId(id) != nullptr; }) ? id : QString();
    }

    // The service's own copy of the event, fetched afresh.
    JobEventGroupSpecPtr stored(const QString &id) const
    {
        // Asks the gateway rather than the list's registry, so a change that reached just one side
        // shows up. A failed or empty fetch gives null.
        const auto fetched = NetClientController::sharedInstance().gateway().jobEventSpecsForJobEventsWithIds({id});
        return fetched && !fetched->isEmpty() ? fetched->first() : nullptr;
    }

    static JobEventGroupSpecPtr shown(const QString &id) { return JobEventListController::jobEventSpecForId(id); }
};

} // namespace JobEventsTest
