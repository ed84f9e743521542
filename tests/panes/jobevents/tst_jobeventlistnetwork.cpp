#include "JobEventsTestSupport.h"
#include "NetTestSupport.h"

#include "controls/lists/JobEventOutlineView.h"
#include "controls/shared/SharedUndoStack.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientKeys.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ApplicationHooks.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/Project.h"
#include "network/client/JobEventRequestBatch.h"
#include "network/client/NetClientController.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/wire/NetClientConnection.h"
#include "network/wire/NetRequestBatch.h"
#include "panes/clients/ClientListController.h"
#include "panes/jobevents/JobEventListController.h"
#include "panes/jobevents/JobEventListModel.h"
#include "panes/projects/ProjectListController.h"
#include "shell/hooks/ShellInterfaceHooks.h"
#include "shell/registry/PaneRegistry.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QItemSelectionModel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

class NetworkEdition : public ApplicationHooks
{
public:
    bool singleUserVersion() const override { return false; }
};

QString names(const JobEventListController &list)
{
    QStringList shown;
    for (const JobEventGroupSpecPtr &event : list.jobEvents())
        shown.append(event->jobEventName());
    return shown.join(u',');
}

// The events as the service holds them, in its order: names, a group's children in
// brackets.
QString storedOutline(const NetClientGateway &gateway, const QString &project)
{
    return JobEventsTest::outline(gateway.jobEventSpecsForProjectWithId(project));
}

QStringList identifiers(const QList<JobEventGroupSpecPtr> &events)
{
    QStringList all;
    for (const JobEventGroupSpecPtr &event : JobEventGroupSpec::flattenChildrenEventsInEvents(events))
        all.append(event->uniqueIdentifier());
    all.sort();
    return all;
}

// The connection whose wait for a batch's answer ended without it gets its time-out back,
// so that the requests after it are answered.
NetClientConnection *unanswering = nullptr;
QtMessageHandler loggedBefore = nullptr;

void answerAgainAfterNoAnswer(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (unanswering && message.contains(u"no answer to applyRequests"_s))
        std::exchange(unanswering, nullptr)->setReplyTimeout(NetClientConnection::DefaultReplyTimeout);
    if (loggedBefore)
        loggedBefore(type, context, message);
}

} // namespace

// The network client's job event list against the data service in a process of its own
// over loopback TLS: its own changes and another user's come back as pushes, and a project
// another user removed leaves nothing behind.
class TestJobEventListNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void ownAndOtherUsersEvents();
    void laterChunkUnanswered_data();
    void laterChunkUnanswered();
    void refusedTimeIsShownAndReloaded_data();
    void refusedTimeIsShownAndReloaded();

private:
    std::optional<QTemporaryDir> m_root;
};

void TestJobEventListNetwork::init()
{
    m_root.emplace();
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->filePath(u"client"_s));
    Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    Defaults::standard().removeObjectForKey(ProjectSpec::JobEventsSortDescriptorsKey);
    AddressBook::resetSharedAddressBook();
}

void TestJobEventListNetwork::cleanup()
{
    NetClientController::resetSharedInstance();
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    JobEventGroup::removeAllJobEvents();
    JobEventListController::resetRegistry();
    AddressBook::resetSharedAddressBook();
    PaneRegistry::resetShared();
    m_root.reset();
}

void TestJobEventListNetwork::ownAndOtherUsersEvents()
{
    NetworkEdition edition;
    ScopedHook<ApplicationHooks> networkClient(edition);
    ShellInterfaceHooks shellHooks;
    ScopedHook<InterfaceHooks> hooks(shellHooks);
    QProcess service;
    const quint16 port = startService(service, m_root->filePath(u"server"_s), freeBasePort());
    QVERIFY(port != 0);
    ClientListController clients;
    ProjectListController projects;
    JobEventListController list;
    NetClientController &me = NetClientController::sharedInstance();
    QVERIFY(me.createConnectionWithPort(port, u"127.0.0.1"_s));
    QVERIFY(me.requestAllClients());

    me.gateway().createNewClientWithInfo({{ClientDetailsKeys::LastName, u"Berg"_s}});
    QTRY_VERIFY(!clients.nonGroupClients().isEmpty());
    const QString client = clients.nonGroupClients().first()->uniqueIdentifier();
    ProjectSpec fresh;
    QVERIFY(me.gateway().insertProjectOnServer(fresh, client, -1));
    projects.setCurrentClients({ClientListController::clientSpecForId(client)});
    QTRY_COMPARE(projects.projects().size(), 1);
    QVERIFY(projects.selectProject(projects.projects().first()));
    QTRY_VERIFY(list.currentProject());
    const QString project = list.currentProject()->uniqueIdentifier();

    // Mine come back as pushes at once.
    const QVariantMap mine{
        {u"jobEventName"_s, u"Mine"_s}, {u"uniqueIdentifier"_s, u"mine-id"_s}, {u"jobEventStartDate"_s, QDateTime(QDate(2009, 3, 2), QTime(9, 0))}};
    QVERIFY(me.gateway().insertJobEventOfTypeOnServer(JobEventGroupSpec::TimedType, mine, QString(), project));
    QTRY_COMPARE(names(list), u"Mine"_s);

    // Another user's, pushed at once: added, changed and removed.
    NetClientController other(u"Bea"_s);
    RecordingPushes absorbed(other.pushes());
    QVERIFY(other.createConnectionWithPort(port, u"127.0.0.1"_s));
    const QVariantMap theirs{
        {u"jobEventName"_s, u"Theirs"_s}, {u"uniqueIdentifier"_s, u"theirs-id"_s}, {u"jobEventStartDate"_s, QDateTime(QDate(2009, 3, 1), QTime(9, 0))}};
    QVERIFY(other.gateway().insertJobEventOfTypeOnServer(JobEventGroupSpec::FlatRateType, theirs, QString(), project));
    QTRY_COMPARE(names(list), u"Mine,Theirs"_s);
    QCOMPARE(JobEventListController::jobEventSpecForId(u"theirs-id"_s)->jobEventType(), uint(JobEventGroupSpec::FlatRateType));
    QVERIFY(other.gateway().jobEventWithId(u"theirs-id"_s, QString(), project, u"Permit"_s, u"jobEventName"_s));
    QTRY_COMPARE(names(list), u"Mine,Permit"_s);
    QVERIFY(other.gateway().insertJobEventOfTypeOnServer(JobEventGroupSpec::FlatRateType,
                                                         {{u"jobEventName"_s, u"Brief"_s}, {u"uniqueIdentifier"_s, u"brief-id"_s}}, QString(), project));
    QTRY_COMPARE(names(list), u"Mine,Permit,Brief"_s);
    QVERIFY(other.gateway().removeJobEventWithIdOnServer(u"brief-id"_s, 2, QString(), project));
    QTRY_COMPARE(names(list), u"Mine,Permit"_s);
    QVERIFY(!JobEventListController::jobEventSpecForId(u"brief-id"_s));
    // The load shows what the pushes showed.
    list.refreshJobEvents();
    QTRY_COMPARE(names(list), u"Permit,Mine"_s);

    // Their changes in a project the list does not show leave it as it was.
    ProjectSpec elsewhere;
    QVERIFY(other.gateway().insertProjectOnServer(elsewhere, client, -1));
    QVERIFY(other.gateway().insertJobEventOfTypeOnServer(
        JobEventGroupSpec::FlatRateType, {{u"jobEventName"_s, u"Away"_s}, {u"uniqueIdentifier"_s, u"away-id"_s}}, QString(), elsewhere.uniqueIdentifier()));
    QVERIFY(other.gateway().jobEventWithId(u"away-id"_s, QString(), elsewhere.uniqueIdentifier(), u"Away, renamed"_s, u"jobEventName"_s));
    // A request of mine after theirs: its answer comes after their pushes.
    QVERIFY(me.gateway().jobEventWithId(u"mine-id"_s, QString(), project, u"Noted"_s, u"jobEventNotes"_s));
    QCOMPARE(names(list), u"Permit,Mine"_s);
    QVERIFY(!JobEventListController::jobEventSpecForId(u"away-id"_s));

    // Removed by me: gone from the list and the registry.
    QVERIFY(me.gateway().removeJobEventWithIdOnServer(u"mine-id"_s, 1, QString(), project));
    QTRY_COMPARE(names(list), u"Permit"_s);
    QVERIFY(!JobEventListController::jobEventSpecForId(u"mine-id"_s));

    // Pushes that come while the other user leaves still find their recorder.
    other.disconnectFromServer();
    service.kill();
    service.waitForFinished();
}

void TestJobEventListNetwork::laterChunkUnanswered_data()
{
    QTest::addColumn<QString>("action");
    // What the service holds once all of it went: events at the top level, and in "Stage".
    QTest::addColumn<int>("topLevel");
    QTest::addColumn<int>("inStage");
    const int count = int(NetRequestBatch::ChunkRequests) + 10;
    QTest::newRow("paste into a group") << u"paste"_s << count + 1 << count + 1;
    QTest::newRow("delete") << u"delete"_s << 1 << 1;
    QTest::newRow("rows dropped into a group") << u"drop"_s << 1 << count + 1;
}

// The answer to the second chunk of a batch does not come in time, and the service carries
// it out all the same: the list shows what the service holds, the command tells that it
// failed, and the one undo step holds exactly what the service did, the unanswered chunk's
// part included (a drop records none).
void TestJobEventListNetwork::laterChunkUnanswered()
{
    QFETCH(QString, action);
    QFETCH(int, topLevel);
    QFETCH(int, inStage);
    NetworkEdition edition;
    ScopedHook<ApplicationHooks> networkClient(edition);
    ShellInterfaceHooks shellHooks;
    ScopedHook<InterfaceHooks> hooks(shellHooks);
    RecordedAlerts alerts;
    ScopedHook<UserInterfaceServices> alerted(alerts);
    QProcess service;
    const quint16 port = startService(service, m_root->filePath(u"server"_s), freeBasePort());
    QVERIFY(port != 0);
    const auto stopped = qScopeGuard([&service] {
        sharedUndoStack().clear();
        service.kill();
        service.waitForFinished();
    });
    ClientListController clients;
    ProjectListController projects;
    JobEventListController list;
    NetClientController &me = NetClientController::sharedInstance();
    QVERIFY(me.createConnectionWithPort(port, u"127.0.0.1"_s));
    QVERIFY(me.requestAllClients());
    me.gateway().createNewClientWithInfo({{ClientDetailsKeys::LastName, u"Berg"_s}});
    QTRY_VERIFY(!clients.nonGroupClients().isEmpty());
    const QString client = clients.nonGroupClients().first()->uniqueIdentifier();
    ProjectSpec fresh;
    QVERIFY(me.gateway().insertProjectOnServer(fresh, client, -1));
    projects.setCurrentClients({ClientListController::clientSpecForId(client)});
    QTRY_COMPARE(projects.projects().size(), 1);
    QVERIFY(projects.selectProject(projects.projects().first()));
    QTRY_VERIFY(list.currentProject());
    const QString project = list.currentProject()->uniqueIdentifier();

    // The group "Stage" holding "Part" first, then more events than a chunk carries.
    const QDateTime start(QDate(2009, 3, 2), QTime(9, 0));
    QVERIFY(me.gateway().insertJobEventOfTypeOnServer(
        JobEventGroupSpec::GroupType, {{u"jobEventName"_s, u"Stage"_s}, {u"uniqueIdentifier"_s, u"Stage-id"_s}, {u"jobEventStartDate"_s, start}}, QString(),
        project));
    QVERIFY(me.gateway().insertJobEventOfTypeOnServer(JobEventGroupSpec::FlatRateType,
                                                      {{u"jobEventName"_s, u"Part"_s}, {u"uniqueIdentifier"_s, u"Part-id"_s}, {u"jobEventStartDate"_s, start}},
                                                      u"Stage-id"_s, project));
    const int count = int(NetRequestBatch::ChunkRequests) + 10;
    JobEventRequestBatch added(me.gateway(), project);
    for (int i = 0; i < count; ++i) {
        const JobEventPtr made = JobEventFactory::jobEventByType(JobEventGroupSpec::FlatRateType);
        made->setJobEventName(u"E%1"_s.arg(i, 3, 10, QLatin1Char('0')));
        made->setJobEventStartDate(start.addDays(1).addSecs(60 * i));
        added.insert(jobEventSpec(*made)->data(), QString(), -1);
    }
    QCOMPARE(added.send().taken, QList<bool>(count, true));
    QTRY_COMPARE(list.countOfJobEvents(), count + 1);
    QItemSelection rows;
    JobEventListModel *model = list.model();
    rows.select(model->index(1, 0), model->index(count, 0));
    list.outlineView()->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(list.selectedJobEvents().size(), count);
    const QString before = storedOutline(me.gateway(), project);
    if (action == u"paste"_s)
        QVERIFY(list.copy());
    sharedUndoStack().clear();

    NetClientConnection *connection = me.gateway().server().connection();
    const auto restored = qScopeGuard([connection] {
        unanswering = nullptr;
        connection->setReplyTimeout(NetClientConnection::DefaultReplyTimeout);
        qInstallMessageHandler(loggedBefore);
    });
    loggedBefore = qInstallMessageHandler(answerAgainAfterNoAnswer);
    int batches = 0;
    QObject watching;
    QObject::connect(connection, &NetClientConnection::frameRead, &watching,
                     [&batches, connection](bool isReply, const QString &operation, const QCborArray &) {
                         if (isReply && operation == u"applyRequests:inProjectWithId:from:"_s && ++batches == 1) {
                             unanswering = connection;
                             connection->setReplyTimeout(0);
                         }
                     });
    bool done = false;
    if (action == u"paste"_s) {
        done = list.selectJobEvent(u"Stage-id"_s) && list.paste();
    } else if (action == u"delete"_s) {
        done = list.deleteJobEvent();
    } else {
        const std::unique_ptr<QMimeData> data(list.dragData(list.selectedJobEvents()));
        const QModelIndex stage = model->indexOf(JobEventListController::jobEventSpecForId(u"Stage-id"_s).get());
        done = model->canDropMimeData(data.get(), Qt::CopyAction, 0, 0, stage) && model->dropMimeData(data.get(), Qt::CopyAction, 0, 0, stage);
    }
    QVERIFY(!done);
    QVERIFY(!unanswering);

    const QList<JobEventGroupSpecPtr> stored = me.gateway().jobEventSpecsForProjectWithId(project);
    QCOMPARE(stored.size(), topLevel);
    const auto stage
        = std::find_if(stored.cbegin(), stored.cend(), [](const JobEventGroupSpecPtr &event) { return event->uniqueIdentifier() == u"Stage-id"_s; });
    QVERIFY(stage != stored.cend());
    QCOMPARE((*stage)->children().size(), inStage);
    QCOMPARE(identifiers(list.jobEvents()), identifiers(stored));
    QCOMPARE(alerts.titles, action == u"drop"_s ? QStringList() : QStringList{u"Server Error"_s});
    if (action == u"drop"_s) {
        QCOMPARE(sharedUndoStack().count(), 0);
        return;
    }
    QCOMPARE(sharedUndoStack().count(), 1);
    sharedUndoStack().undo();
    QCOMPARE(storedOutline(me.gateway(), project), before);
    QTRY_COMPARE(identifiers(list.jobEvents()), identifiers(me.gateway().jobEventSpecsForProjectWithId(project)));
}

void TestJobEventListNetwork::refusedTimeIsShownAndReloaded_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("refused");

    // Restricted: work checked in from a checked-out copy keeps its time.
    QTest::newRow("restricted user") << u"Cal"_s << true;
    QTest::newRow("unrestricted user") << u"Dee"_s << false;
}

// The time of a running timer sent from the pane for an event worked on in a checked-out
// copy: a restricted user is told that the server did not take it, the timer stops and the
// pane shows the stored time again; an unrestricted user's time is kept, without a word.
void TestJobEventListNetwork::refusedTimeIsShownAndReloaded()
{
    QFETCH(QString, user);
    QFETCH(bool, refused);
    NetworkEdition edition;
    ScopedHook<ApplicationHooks> networkClient(edition);
    ShellInterfaceHooks shellHooks;
    ScopedHook<InterfaceHooks> hooks(shellHooks);
    RecordedAlerts alerts;
    ScopedHook<UserInterfaceServices> alerted(alerts);

    // The server's data: Ada's project holds an hour on "Fitting", work checked in from a
    // checked-out copy; Cal and Dee are listed users with their own passwords, Cal restricted.
    ClientFixture data;
    const ClientPtr ada = addWorkgroupClient(data);
    const QString adaId = ada->uniqueIdentifier();
    Project project;
    project.setProjectName(u"Kitchen"_s);
    project.setClientIdentifier(adaId);
    JobEventPtr fitting = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    fitting->setJobEventName(u"Fitting"_s);
    fitting->setHours(1);
    fitting->setCheckedout(true);
    project.insertInJobEvents(fitting, 0);
    QVERIFY(QDir().mkpath(Project::projectSavePath()));
    QVERIFY(project.writeProjectToDisk());
    const QString projectId = project.uniqueIdentifier();
    const QString fittingId = fitting->uniqueIdentifier();
    ada->insertInProjectIds(projectId, 0);
    QVERIFY(ClientList::sharedInstance().writeToDisk());
    data.book().save();
    QList<std::shared_ptr<JUVPermissionUserSetting>> listed;
    for (const QString &name : {u"Cal"_s, u"Dee"_s}) {
        listed.append(std::make_shared<JUVPermissionUserSetting>());
        listed.last()->setName(name);
    }
    JUVPermissionsManager::sharedPermissionsManager().setPermissionUserSettings(listed);
    QVERIFY(JUVPermissionsManager::sharedPermissionsManager().writeToDisk());
    JUVPermissionsManager::resetSharedPermissionsManager();
    QVERIFY(giveOwnPasswords({u"Cal"_s, u"Dee"_s}));
    const QString serverHome = m_root->filePath(u"server"_s);
    {
        Defaults server(serverHome + u"/config/ZYR Software/Juvo.plist"_s);
        server.setValue(DataFolder::RootDirectoryKey, data.root());
        server.setValue(AddressBook::kDirectoryDefaultsKey, data.contactsFolder());
        server.setValue(u"restrictedConnectedUsers"_s, QVariantMap{{u"Cal"_s, true}, {u"Dee"_s, false}});
        QVERIFY(server.synchronize());
    }
    QProcess service;
    const quint16 port = startService(service, serverHome, freeBasePort());
    QVERIFY(port != 0);
    const auto stopped = qScopeGuard([&service] {
        Defaults::standard().removeObjectForKey(u"username"_s);
        service.terminate();
        service.waitForFinished(30'000);
    });
    // The client holds only what the service sends.
    fitting.reset();
    Project::removeAllProjects();
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    init();

    ClientListController clients;
    ProjectListController projects;
    JobEventListController list;
    // The user of the pane logs in by the name typed.
    Defaults::standard().setValue(u"username"_s, user);
    NetClientController &me = NetClientController::sharedInstance();
    me.setPasswordPrompt([user] { return std::optional<QString>(passwordOf(user)); });
    QVERIFY(me.createConnectionWithPort(port, u"127.0.0.1"_s));
    QVERIFY(me.requestAllClients());
    QTRY_VERIFY(!clients.nonGroupClients().isEmpty());
    projects.setCurrentClients({ClientListController::clientSpecForId(adaId)});
    QTRY_COMPARE(projects.projects().size(), 1);
    QVERIFY(projects.selectProject(projects.projects().first()));
    QTRY_COMPARE(names(list), u"Fitting"_s);

    // The pane's timer ran the event to nine hours.
    const auto shown = std::dynamic_pointer_cast<TimedJobEventSpec>(JobEventListController::jobEventSpecForId(fittingId));
    QVERIFY(shown);
    QCOMPARE(shown->hours(), 1u);
    shown->setHours(9);
    RunningTimerRegistry &timers = RunningTimerRegistry::current();
    timers.insertInRunningTimers(shown, -1);
    const auto notRunning = qScopeGuard([&timers, shown] { timers.removeInRunningTimers(shown, -1); });
    timers.updateServer();

    QCOMPARE(alerts.titles, refused ? QStringList{u"Time Not Saved"_s} : QStringList());
    // A refused timer stops: none of its time would be kept.
    QCOMPARE(timers.jobEventForId(fittingId) != nullptr, !refused);
    const uint kept = refused ? 1 : 9;
    QTRY_COMPARE(JobEventListController::jobEventSpecForId(fittingId)->hours(), kept);
    const QList<JobEventGroupSpecPtr> stored = me.gateway().jobEventSpecsForProjectWithId(projectId);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first()->hours(), kept);
}

QTEST_MAIN(TestJobEventListNetwork)
#include "tst_jobeventlistnetwork.moc"
