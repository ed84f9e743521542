/*
 * Starts the service as a separate process and drives it over loopback TLS, then checks its
 * answers, the pushes it sends and the files it leaves on disk. Low-level tests log in a
 * NetClientConnection and call the service through NetServerProxy, while others run the whole
 * NetClientController. The service, port and project id set up by initTestCase are shared by the
 * tests that need no restart or special settings. Tests that kill the service, fill its client
 * list or require a password start one of their own, so the shared one keeps an empty client list.
 */
#include "NetTestSupport.h"

#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/hooks/ApplicationHooks.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/projects/Project.h"
#include "network/client/NetClientController.h"
#include "network/wire/NetFrame.h"
#include "network/wire/NetRequestBatch.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A raw TLS peer that writes whatever the test gives it.
std::unique_ptr<QSslSocket> rawPeer(quint16 port)
{
    // The connection is only begun here: connectToHostEncrypted returns before the TLS handshake
    // is done, so the caller has to wait for isEncrypted().
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // This peer consults no trust store, so certificate checks are turned off; otherwise a
    // certificate unknown to the system would end the handshake before a byte is sent.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->setSslConfiguration(configuration);
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    return socket;
}

// Installed through ScopedHook by the tests that run a ProgramClient, and declared before that
// hook so that it outlives it.
class NetworkEdition : public ApplicationHooks
{
public:
    bool singleUserVersion() const override { return false; }
};

// A client of the program as the user runs it, with the pushes it received.
struct ProgramClient
{
    // The handlers are in place before any connection exists, so pushes that arrive while
    // connecting are recorded too. They capture this, so the object must stay where it was
    // constructed. The restart test counts on them still working after a reconnect.
    explicit ProgramClient(const QString &name)
        : client(name)
    {
        client.pushes().handle<NetClientOps::insertInClientSpecs>([this](NetPushContext &, const QByteArray &spec, qint64) {
            inserted.append(spec);
            return true;
        });
        client.pushes().handle<NetClientOps::setClients>([this](NetPushContext &, const QByteArray &data) {
            // A list can hold groups as well as single clients, so the archive class names of both
            // are passed for decoding.
            const std::optional<QVariant> clients = ZYREncrypt::decryptData(data, ZYREncrypt::password(ZYREncrypt::Role::ClientList),
                                                                            ClientSpec::archiveClassNames() + ClientGroupSpec::archiveClassNames());
            // A readable list without entries counts as 0 and data that gives no value as -1, so a
            // recorded 0 proves that a list arrived and was decoded.
            clientLists.append(clients ? int(clients->toList().size()) : -1);
            return true;
        });
    }

    NetClientController client;
    QList<QByteArray> inserted;
    // The number of clients of each list pushed; -1 for none (a list emptied).
    QList<int> clientLists;
};

} // namespace

// The service in a process of its own, a client over loopback TLS, and peers that misbehave.
class TestNetEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void loginRequestAndPush();
    void jobEventEditsReachTheProjectFile();
    void misbehavingPeersLeaveTheOthersServed_data();
    void misbehavingPeersLeaveTheOthersServed();
    void twoClientsLoseAndRegainTheService();
    void contactValuesOutliveARestart();
    void passwordTypedAfterTheLoginDeadline_data();
    void passwordTypedAfterTheLoginDeadline();
    void batchesBeyondTheLimitsAreRefusedWhole_data();
    void batchesBeyondTheLimitsAreRefusedWhole();

private:
    std::unique_ptr<NetClientConnection> login(const QString &clientId, quint16 port = 0);

    // Runs from initTestCase to cleanupTestCase, so whatever one test stores in its project is
    // there for the next.
    QProcess m_service;
    quint16 m_port = 0;
    QString m_projectId;
};

// The project and the settings must be on disk before the service starts, since a separate process
// cannot see this one's memory.
void TestNetEndToEnd::initTestCase()
{
    // A project file in the data folder the service will read, with one timed event.
    Project project;
    project.setProjectName(QStringLiteral("Remote"));
    JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    event->setJobEventName(QStringLiteral("Design"));
    project.insertInJobEvents(event, 0);
    QVERIFY(QDir().mkpath(Project::projectSavePath()));
    QVERIFY(project.writeProjectToDisk());
    m_projectId = project.uniqueIdentifier();
    QVERIFY(Defaults::standard().synchronize());

    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    m_port = startService(m_service, QString(), base);
    // The service may settle on a port after the requested one, so a range is accepted: with a
    // base of 5000 and, say, 10 tries, 5000 to 5009 pass. A result of 0 fails the lower bound.
    QVERIFY(m_port >= base && m_port < base + ServerController::PortTries);
}

void TestNetEndToEnd::cleanupTestCase()
{
    m_service.terminate();
    // Waiting lets the process end by itself, because destroying a QProcess that still runs kills
    // it. The wait also gives false if the process is already known to have finished, so an early
    // end of the service shows up here.
    QVERIFY(m_service.waitForFinished(10'000));
}

// Connects, then registers under the given id, and returns a connection only when both worked;
// each failure gives null, which callers must check. Port 0 stands for the shared service. The
// caller owns the result, and its registration goes when the connection does.
std::unique_ptr<NetClientConnection> TestNetEndToEnd::login(const QString &clientId, quint16 port)
{
    NetTrustStore trust(NetTrustStore::defaultPath());
    QString error;
    std::unique_ptr<NetTransport> transport = netConnectToService(QStringLiteral("127.0.0.1"), port ? port : m_port, trust, &error, 10'000);
    if (!transport) {
        qWarning() << error;
        return nullptr;
    }
    auto client = std::make_unique<NetClientConnection>(std::move(transport));
    // A missing answer and an error both become false here, so only an explicit yes counts as
    // logged in.
    if (!NetServerProxy(client.get()).registerConnectedClient(registrationData(clientId)).valueOr(false))
        return nullptr;
    return client;
}

void TestNetEndToEnd::loginRequestAndPush()
{
    std::unique_ptr<NetClientConnection> client = login(QStringLiteral("e2e-first"));
    QVERIFY(client);
    // Recording begins after the login, so the operations compared below are only those caused by
    // the requests that follow.
    RecordingPushes pushes(client->pushes());
    NetServerProxy server(client.get());
    QVERIFY(server.queryConnectedClient(QStringLiteral("e2e-first")).valueOr(false));
    QVERIFY(server.allClientsForClient(QStringLiteral("e2e-first")).valueOr(false));
    // The request itself is answered with a plain yes and the list travels as a push. That push is
    // already recorded when the answer is back, so no waiting is needed.
    QCOMPARE(pushes.operations(), QStringList{QStringLiteral("setClients:")});
    // No archive class names are passed, as the list expected here has no entries to decode.
    const std::optional<QVariant> clients
        = ZYREncrypt::decryptData(pushes.records.first().arguments.first().toByteArray(), ZYREncrypt::password(ZYREncrypt::Role::ClientList));
    QVERIFY(clients);
    QCOMPARE(clients->toList().size(), 0);
    QVERIFY(server.unregisterConnectedClientWithId(QStringLiteral("e2e-first")).valueOr(false));
}

void TestNetEndToEnd::jobEventEditsReachTheProjectFile()
{
    // Must come before the first spec is archived or decoded below.
    JobEventSpecFactory::registerArchiveClasses();
    std::unique_ptr<NetClientConnection> client = login(QStringLiteral("e2e-events"));
    QVERIFY(client);
    RecordingPushes pushes(client->pushes());
    NetServerProxy server(client.get());
    const QString me = QStringLiteral("e2e-events");

    JobEventPtr made = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
    made->setJobEventName(QStringLiteral("Fee"));
    // The event is given no parent and index -1, and ends up behind the existing one: the checks
    // below find it last, both in the pushed list and in the file.
    QVERIFY(server.insertJobEventOnServer(KeyedArchiver::archivedData(*jobEventSpec(*made)), QString(), -1, m_projectId, me).valueOr(false));
    QVERIFY(
        server.jobEventWithId(made->uniqueIdentifier(), QString(), m_projectId, QVariant(QStringLiteral("Paid on delivery")), JobEventKeys::JobEventNotes, me)
            .valueOr(false));
    // A number is no valid name, and the service has to say so. The default is true here, so a
    // lost answer fails the check instead of passing for a refusal.
    QVERIFY(!server.jobEventWithId(made->uniqueIdentifier(), QString(), m_projectId, QVariant(5), JobEventKeys::JobEventName, me).valueOr(true));
    QVERIFY(server.requestJobEventsForProjectWithId(m_projectId, me).valueOr(false));
    // The insert and the accepted edit push two operations each, the refused edit pushes nothing,
    // and the final request adds the list: five in all, in this order.
    QCOMPARE(pushes.operations(),
             (QStringList{QStringLiteral("insertInJobEvents:inParentWithId:atIndex:inProjectWithId:"), QStringLiteral("projectChanged:inClientWithId:"),
                          QStringLiteral("replaceJobEventWithId:inParentWithId:atIndex:withNewEvent:"), QStringLiteral("projectChanged:inClientWithId:"),
                          QStringLiteral("setJobEvents:forProjectSpecWithId:")}));
    const QList<JobEventGroupSpecPtr> events = JobEventSpecFactory::jobEventsWithData(pushes.records.last().arguments.at(0).toByteArray());
    // The "Design" event from initTestCase and the new "Fee" make two, which holds only as long as
    // no earlier test adds events to the shared project.
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.last()->jobEventNotes(), QStringLiteral("Paid on delivery"));

    // The service wrote what it answered.
    const ProjectPtr stored = Project::loadProjectWithId(m_projectId);
    QVERIFY(stored);
    QCOMPARE(stored->jobEvents().size(), 2);
    QCOMPARE(stored->jobEvents().last()->jobEventName(), QStringLiteral("Fee"));
    QCOMPARE(stored->jobEvents().last()->jobEventNotes(), QStringLiteral("Paid on delivery"));
}

void TestNetEndToEnd::misbehavingPeersLeaveTheOthersServed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closedByService");

    const QByteArray registration
        = NetFrame::request(1, QStringLiteral("registerConnectedClient:withInfoData:"), {registrationData(QStringLiteral("e2e-peer"))}).encode();
    const QByteArray request = NetFrame::request(2, QStringLiteral("queryConnectedClient:"), {QStringLiteral("e2e-peer")}).encode();
    // The size is passed because the literal starts with zero bytes, where a plain C string would
    // end. The first four bytes announce a body of 5, which "hello" fills exactly, so the length
    // is right and only the content is not a frame.
    QTest::newRow("garbage") << QByteArray("\x00\x00\x00\x05hello", 9) << true;
    // The announced length is 2147483647 but just 64 bytes follow, so the service has to close on
    // the length alone; waiting for the body would run into the test's timeout.
    QTest::newRow("a length far over the limit") << QByteArray::fromHex("7fffffff") + QByteArray(64, 'x') << true;
    // Announces 1048576 bytes and sends 1024, again without a complete frame, from a peer that has
    // not registered.
    QTest::newRow("a large frame before registering") << QByteArray::fromHex("00100000") + QByteArray(1024, 'x') << true;
    // This frame is well formed, but it is a reply, which travels from the service to a client and
    // not the other way.
    QTest::newRow("a frame clients do not send") << NetFrame::reply(1, QCborValue(true)).encode() << true;
    // Here the peer leaves by itself in the middle of its second frame, so the test does not wait
    // for the service to close.
    QTest::newRow("half a request, then gone") << registration + request.left(request.size() / 2) << false;
}

void TestNetEndToEnd::misbehavingPeersLeaveTheOthersServed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closedByService);

    // Ids of their own per row: the last row's clients may still be on their way out.
    const QString steady = QStringLiteral("e2e-steady ") + QString::fromLatin1(QTest::currentDataTag());
    std::unique_ptr<NetClientConnection> client = login(steady);
    QVERIFY(client);
    std::unique_ptr<QSslSocket> peer = rawPeer(m_port);
    // The handshake has to be finished first, so that the bytes reach the service as frame data on
    // an established connection.
    QTRY_VERIFY(peer->isEncrypted());
    peer->write(bytes);
    // In the other case abort() drops the connection at once along with anything unsent, so how
    // much the service has read is left open.
    if (closedByService)
        QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, 10'000);
    else
        peer->abort();

    // The client that logged in before the trouble must still be answered on its old connection.
    // The peer's id is then polled with true as the default, so only a real "not connected" ends
    // the wait.
    NetServerProxy server(client.get());
    QVERIFY(server.queryConnectedClient(steady).valueOr(false));
    // The peer's registration, if it got that far, went with its connection.
    QTRY_VERIFY(!server.queryConnectedClient(QStringLiteral("e2e-peer")).valueOr(true));
    // A new login shows that the service still accepts connections, and its query that it still
    // knows the steady client, which registered on another one.
    std::unique_ptr<NetClientConnection> another = login(QStringLiteral("e2e-another ") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(another);
    QVERIFY(NetServerProxy(another.get()).queryConnectedClient(steady).valueOr(false));
}

void TestNetEndToEnd::twoClientsLoseAndRegainTheService()
{
    NetworkEdition edition;
    ScopedHook<ApplicationHooks> editionHook(edition);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // The clients' own folder is fresh too: they have not met this service's certificate.
    QTemporaryDir clientFolder;
    QVERIFY(clientFolder.isValid());
    const QVariant root = Defaults::standard().objectForKey(DataFolder::RootDirectoryKey);
    // From here on this process uses clientFolder while the service is started on home, so client
    // and service share no files. The guard puts the old root back even when a check returns
    // early.
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, clientFolder.path());
    const auto restoreRoot = qScopeGuard([root] { Defaults::standard().setValue(DataFolder::RootDirectoryKey, root); });
    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    auto service = std::make_unique<QProcess>();
    const quint16 port = startService(*service, home.path(), base);
    QVERIFY(port != 0);
    // connectToRemoteServer takes no arguments, so the address and port are handed over in these
    // settings. They stay set until the end because the reconnects after the restart need them
    // too.
    Defaults::standard().setValue(QStringLiteral("connectToRemoteServer"), true);
    Defaults::standard().setValue(QStringLiteral("remoteIP"), QStringLiteral("127.0.0.1"));
    Defaults::standard().setValue(QStringLiteral("remotePort"), QString::number(port));

    ProgramClient ann(QStringLiteral("Ann"));
    ProgramClient bob(QStringLiteral("Bob"));
    QVERIFY(ann.client.connectToRemoteServer());
    QVERIFY(bob.client.connectToRemoteServer());
    // Connecting alone brings exactly one list, and it is empty.
    QCOMPARE(bob.clientLists, QList<int>{0});

    // The fresh data folder was loaded and upgraded; below All Clients, Ann's new client
    // reaches Bob as a push, and is in the list Bob asks for next.
    QVERIFY(ann.client.server().insertInClients(QByteArray(), 1, ann.client.clientId()).valueOr(false));
    // The push comes over Bob's own connection, independently of the answer Ann got, so it has to
    // be waited for.
    QTRY_COMPARE(bob.inserted.size(), 1);
    QVERIFY(!bob.inserted.first().isEmpty());
    QVERIFY(bob.client.requestAllClients());
    QCOMPARE(bob.clientLists.last(), 1);

    // The service gone is the connection lost, for both, and no request takes it for success.
    int statusChanges = 0;
    // The observer counts into a local variable by reference, so it is removed once both losses
    // have been seen. The later reconnects are therefore not counted.
    const NotificationCenter::ObserverId observer = NotificationCenter::defaultCenter().addObserver(NetClientController::ConnectionStatusChanged, nullptr,
                                                                                                    [&](const Notification &) { ++statusChanges; });
    // Killed rather than terminated, so the service gets no chance to say goodbye and the clients
    // must notice the broken connection themselves.
    service->kill();
    QVERIFY(service->waitForFinished(10'000));
    QTRY_VERIFY(!ann.client.isConnected());
    QTRY_VERIFY(!bob.client.isConnected());
    NotificationCenter::defaultCenter().removeObserver(observer);
    // One notification for each client: a loss reported twice, or only by one of them, would give
    // another number.
    QCOMPARE(statusChanges, 2);
    QVERIFY(!ann.client.requestAllClients());
    QVERIFY(!bob.client.server().insertInClients(QByteArray(), 0, bob.client.clientId()).ok());

    // Restarted on its data folder, the service is reached again and kept Ann's client; its
    // certificate is the one the clients accepted.
    service = std::make_unique<QProcess>();
    // The same base must lead to the same port again, as the clients' stored setting still names
    // it.
    QCOMPARE(startService(*service, home.path(), base), port);
    QVERIFY(bob.client.connectToRemoteServer());
    QVERIFY(bob.client.isConnected());
    QCOMPARE(bob.clientLists.last(), 1);
    QVERIFY(ann.client.connectToRemoteServer());
    QVERIFY(ann.client.server().insertInClients(QByteArray(), 1, ann.client.clientId()).valueOr(false));
    // The count goes on from the 1 before the restart, so Bob's handler has survived the change of
    // connection.
    QTRY_COMPARE(bob.inserted.size(), 2);

    for (const QString &key : {QStringLiteral("connectToRemoteServer"), QStringLiteral("remoteIP"), QStringLiteral("remotePort")})
        Defaults::standard().removeObjectForKey(key);
    ann.client.disconnectFromServer();
    bob.client.disconnectFromServer();
    service->terminate();
    QVERIFY(service->waitForFinished(10'000));
}

void TestNetEndToEnd::contactValuesOutliveARestart()
{
    ClientSpec::registerArchiveClasses();
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    auto service = std::make_unique<QProcess>();
    const quint16 port = startService(*service, home.path(), base);
    QVERIFY(port != 0);
    // The guard holds a reference to the pointer, not to the process, so it stops whichever
    // service is current, including the one started after the kill.
    const auto stop = qScopeGuard([&service] {
        service->terminate();
        service->waitForFinished(10'000);
    });
    const QString me = QStringLiteral("e2e-contacts");

    // The client the service's own list shows, with every value a peer may give it.
    const auto listed = [&](quint16 at) -> std::shared_ptr<ClientSpec> {
        // Each call logs in anew under a separate id and reads what the service pushes, so the
        // result never comes from this process's own objects. Failure at any step gives null.
        const QString reader = QStringLiteral("e2e-contacts-reader");
        std::unique_ptr<NetClientConnection> client = login(reader, at);
        if (!client)
            return nullptr;
        RecordingPushes pushes(client->pushes());
        if (!NetServerProxy(client.get()).allClientsForClient(reader).valueOr(false) || pushes.records.isEmpty())
            return nullptr;
        // Data that cannot be decoded turns into an empty list, which ends in the null result
        // below.
        const QVariantList specs = ZYREncrypt::decryptData(pushes.records.last().arguments.first().toByteArray(),
                                                           ZYREncrypt::password(ZYREncrypt::Role::ClientList), ClientSpec::archiveClassNames())
                                       .value_or(QVariant())
                                       .toList();
        // The first entry that really is a ClientSpec is taken, which is enough because the test
        // creates a single client.
        for (const QVariant &spec : specs) {
            if (auto client = std::dynamic_pointer_cast<ClientSpec>(spec.value<ArchivablePtr>()))
                return client;
        }
        return nullptr;
    };
    // All values are text, and some would show a conversion: "0150" read as a number would come
    // back as 150.
    const QList<std::pair<QString, QString>> values{
        {QStringLiteral("firstName"), QStringLiteral("Ann")},       {QStringLiteral("lastName"), QStringLiteral("Lund")},
        {QStringLiteral("clientCompany"), QStringLiteral("Fjord")}, {QStringLiteral("street"), QStringLiteral("Storgata 1")},
        {QStringLiteral("city"), QStringLiteral("Oslo")},           {QStringLiteral("state"), QStringLiteral("Viken")},
        {QStringLiteral("zipCode"), QStringLiteral("0150")},        {QStringLiteral("country"), QStringLiteral("Norway")},
        {QStringLiteral("phone"), QStringLiteral("+47 22 00")},     {QStringLiteral("email"), QStringLiteral("ann@fjord.no")},
        {QStringLiteral("VATNumber"), QStringLiteral("NO 123")},
    };
    // What a copy shows of each key.
    const auto shown = [](const ClientSpec &client, const QString &key) {
        // A key the copy answers itself wins; otherwise the address values are tried, then the
        // communication values. A key found nowhere gives an empty string, which matches none of
        // the expected values.
        const QVariant value = client.valueForKey(key);
        if (value.isValid())
            return value.toString();
        return client.addressProperties().value(key, client.communicationProperties().value(key)).toString();
    };

    {
        // The block closes this connection before the service is killed. Each edit inside it is
        // answered before the next is sent, so all of them are confirmed by then.
        std::unique_ptr<NetClientConnection> client = login(me, port);
        QVERIFY(client);
        NetServerProxy server(client.get());
        QVERIFY(server.insertInClients(QByteArray(), 1, me).valueOr(false));
        const std::shared_ptr<ClientSpec> made = listed(port);
        QVERIFY(made);
        for (const auto &[key, value] : values)
            QVERIFY2(server.clientWithId(made->uniqueIdentifier(), QVariant(value), key, me).valueOr(false), qPrintable(key));
    }

    // Killed at once after its answers: what it answered was on disk.
    service->kill();
    QVERIFY(service->waitForFinished(10'000));
    service = std::make_unique<QProcess>();
    QCOMPARE(startService(*service, home.path(), base), port);
    const std::shared_ptr<ClientSpec> kept = listed(port);
    QVERIFY(kept);
    for (const auto &[key, value] : values)
        QCOMPARE(shown(*kept, key), value);
}

void TestNetEndToEnd::passwordTypedAfterTheLoginDeadline_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("registered");

    QTest::newRow("right password") << QStringLiteral("s3cret") << true;
    QTest::newRow("wrong password") << QStringLiteral("guess") << false;
}

void TestNetEndToEnd::passwordTypedAfterTheLoginDeadline()
{
    QFETCH(QString, typed);
    QFETCH(bool, registered);

    NetworkEdition edition;
    ScopedHook<ApplicationHooks> editionHook(edition);
    // Alerts are collected instead of shown, so that the wrong password can be checked to raise
    // exactly one.
    RecordingAlerts alerts;
    ScopedHook<UserInterfaceServices> alertsHook(alerts);
    // A data folder of its own, which the service started below shares with the test.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    Defaults &defaults = Defaults::standard();
    const QVariant root = defaults.objectForKey(DataFolder::RootDirectoryKey);
    // Declared before the guard that stops the service, so it runs after it: the service has ended
    // by the time the settings are put back and written out.
    const auto restore = qScopeGuard([root, &defaults] {
        defaults.setValue(DataFolder::RootDirectoryKey, root);
        defaults.removeObjectForKey(ServerController::PasswordRequiredKey);
        defaults.removeObjectForKey(QStringLiteral("username"));
        defaults.synchronize();
    });
    defaults.setValue(DataFolder::RootDirectoryKey, folder.path());
    QVERIFY(ServerController::setServerPassword(QStringLiteral("s3cret")));
    defaults.setValue(ServerController::PasswordRequiredKey, true);
    defaults.setValue(QStringLiteral("username"), QStringLiteral("ann"));
    // The service reads these settings in its own process, so they must be written out before it
    // starts.
    QVERIFY(defaults.synchronize());
    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    QProcess service;
    const auto stop = qScopeGuard([&service] {
        service.terminate();
        service.waitForFinished(10'000);
    });
    // Long enough for the second connection's login, password hash included, under the
    // sanitizers on a busy machine; the prompt still answers only after the first is closed.
    const quint16 port = startService(service, QString(), base, {}, {}, 10'000);
    QVERIFY(port != 0);

    ProgramClient ann(QStringLiteral("Ann"));
    int prompts = 0;
    bool closedWhileAsking = false;
    // Called from inside createConnectionWithPort, which waits for the answer. qWaitFor keeps the
    // event loop running, so the client can notice the service closing the connection; if that
    // does not happen within 60 seconds, closedWhileAsking stays false and the test fails.
    ann.client.setPasswordPrompt([&]() -> std::optional<QString> {
        ++prompts;
        // The user answers only once the service gave up waiting for the login.
        closedWhileAsking = QTest::qWaitFor([&] { return !ann.client.isConnected(); }, 60'000);
        return typed;
    });
    // The first connection is gone when the prompt returns, so success here means the client
    // connected again and logged in with the typed password.
    QCOMPARE(ann.client.createConnectionWithPort(port, QStringLiteral("127.0.0.1")), registered);
    QVERIFY(closedWhileAsking);
    // What the user typed served the new connection: they were asked once.
    QCOMPARE(prompts, 1);
    QCOMPARE(ann.client.isConnected(), registered);
    QCOMPARE(alerts.alerts.size(), registered ? 0 : 1);
    // Without a registration the request must fail as well, not only the connection state.
    QCOMPARE(ann.client.requestAllClients(), registered);
    if (registered)
        QVERIFY(ann.client.server().validConnection().valueOr(false));
    ann.client.disconnectFromServer();
}

void TestNetEndToEnd::batchesBeyondTheLimitsAreRefusedWhole_data()
{
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("notesBytes");
    QTest::addColumn<QString>("refusal");
    // One request over the count limit with empty notes, so that the number of requests is what
    // gets refused.
    QTest::newRow("one request too many") << int(NetRequestBatch::MaxRequests) + 1 << 0
                                          << QStringLiteral("at most %1 requests").arg(NetRequestBatch::MaxRequests);
    // Three requests, each with notes of a third of the limit plus 1024 bytes. The division loses
    // at most 2 bytes in total, so the notes alone exceed the limit by at least 3070.
    QTest::newRow("too many bytes") << 3 << int(NetRequestBatch::MaxBytes) / 3 + 1024 << QStringLiteral("at most %1 bytes").arg(NetRequestBatch::MaxBytes);
}

// Everything a batch pushes its requester is queued at once when the batch is done, so the
// service takes no batch that could overflow the requester's send queue after it was
// applied: a larger one is refused whole with a reason the client reads, nothing of it is
// stored, and its requester stays connected.
void TestNetEndToEnd::batchesBeyondTheLimitsAreRefusedWhole()
{
    QFETCH(int, events);
    QFETCH(int, notesBytes);
    QFETCH(QString, refusal);
    JobEventSpecFactory::registerArchiveClasses();
    const QString me = QStringLiteral("e2e-batches");
    std::unique_ptr<NetClientConnection> client = login(me);
    QVERIFY(client);
    NetServerProxy server(client.get());
    // Counted first because other tests may have added events to the shared project; only the
    // difference matters.
    const qsizetype before = Project::loadProjectWithId(m_projectId)->jobEvents().size();

    NetRequestBatch batch;
    // One plain ASCII letter repeated, so a length in characters is at least that many bytes once
    // encoded.
    const QString notes(notesBytes, QLatin1Char('n'));
    for (int i = 0; i < events; ++i) {
        JobEventPtr made = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
        made->setJobEventName(QStringLiteral("Fee %1").arg(i));
        made->setJobEventNotes(notes);
        batch.add<NetServerOps::insertJobEventOnServer>(KeyedArchiver::archivedData(*jobEventSpec(*made)), QString(), qint64(-1), m_projectId, me);
    }
    // The whole batch goes out as one request and gets one answer.
    const auto answer = server.applyRequests(batch.encoded(), m_projectId, me);
    QVERIFY(!answer.ok());
    // The failure must be an answer from the service: a dropped connection would also not be ok,
    // but it would carry no reason.
    QVERIFY(!answer.unanswered());
    QVERIFY2(answer.error().contains(refusal), qPrintable(answer.error()));
    const ProjectPtr stored = Project::loadProjectWithId(m_projectId);
    QVERIFY(stored);
    // An unchanged count in the file shows that not even the first requests of the batch, which
    // were within the limits by themselves, were stored.
    QCOMPARE(stored->jobEvents().size(), before);
    QVERIFY(client->isConnected());
    QVERIFY(server.queryConnectedClient(me).valueOr(false));
    QVERIFY(server.unregisterConnectedClientWithId(me).valueOr(false));
}

QTEST_GUILESS_MAIN(TestNetEndToEnd)
#include "tst_netendtoend.moc"
