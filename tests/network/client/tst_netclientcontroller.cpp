/*
 * Drives a NetClientController against a ServerController living in the same process, reached
 * either directly or over TLS on loopback, and checks both ends after each step. Most tests start
 * the service, set the defaults or handlers the case needs, build a Session and then connect it by
 * a launch or a direct call. What the client did is read from its return values, the notifications
 * and alerts the Session recorded, and the service's map of connected clients. Defaults, shared
 * instances and files outlive a test function, so cleanup() has to undo them before the next row
 * runs. Handlers go in before connecting, because the login itself already uses them.
 */
#include "NetTestSupport.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ApplicationHooks.h"
#include "network/client/NetClientController.h"

#include <QFile>
#include <QtTest>

namespace {

// The edition the shell would say it runs.
class Edition : public ApplicationHooks
{
public:
    explicit Edition(bool singleUser)
        : m_singleUser(singleUser)
    {
    }
    bool singleUserVersion() const override { return m_singleUser; }

private:
    bool m_singleUser;
};

// Alerts shown to the user, by title; every alert answers its default button.
class RecordingAlerts : public UserInterfaceServices
{
public:
    // Keeps the title alone, so a test can tell which alert came up but not what it said. It
    // returns at once, so no test waits for a user.
    int runAlert(AlertStyle, const QString &title, const QString &, const QStringList &, int) override
    {
        titles.append(title);
        return 0;
    }
    QStringList titles;
};

// How often each notification of the connection was posted.
class PostedNotifications
{
public:
    // Registers one observer per name, with no particular sender, so posts from every client alive
    // at the time are added together. The lambdas hold this object's address, which is why the
    // destructor has to take the observers out again.
    PostedNotifications()
    {
        for (const QString &name :
             {NetClientController::ConnectionEstablished, NetClientController::ConnectedToRemoteServer, NetClientController::ConnectionStatusChanged})
            m_ids.append(NotificationCenter::defaultCenter().addObserver(name, nullptr, [this](const Notification &posted) { ++counts[posted.name]; }));
    }
    ~PostedNotifications()
    {
        for (NotificationCenter::ObserverId id : std::as_const(m_ids))
            NotificationCenter::defaultCenter().removeObserver(id);
    }
    int established() const { return counts.value(NetClientController::ConnectionEstablished); }
    int remote() const { return counts.value(NetClientController::ConnectedToRemoteServer); }
    int statusChanges() const { return counts.value(NetClientController::ConnectionStatusChanged); }

    // Keyed by notification name. A name that was never posted has no entry and reads as 0 through
    // value().
    QHash<QString, int> counts;

private:
    QList<NotificationCenter::ObserverId> m_ids;
};

// A client of the edition given, with the alerts and notifications it causes.
struct Session
{
    explicit Session(bool singleUser)
        : edition(singleUser)
        , editionHook(edition)
        , alertsHook(alerts)
    {
    }

    // Member order matters here: each hook is handed the object declared just before it, so that
    // object must be built before the hook and destroyed after it.
    Edition edition;
    ScopedHook<ApplicationHooks> editionHook;
    RecordingAlerts alerts;
    ScopedHook<UserInterfaceServices> alertsHook;
    // Declared before the client because constructing a client already posts a status change,
    // which is to be counted. Tests therefore compare statusChanges() with a value taken earlier
    // rather than with zero.
    PostedNotifications posted;
    // Built last and destroyed first, so the edition and alert hooks are in place for the client's
    // whole life, its destructor included.
    NetClientController client{QStringLiteral("Ann")};
};

// How a row expects, or is told, to reach the service. None stands for no connection at all.
enum class Route { InProcess, Network, None };

// The defaults the tests write, removed by cleanup() after every row. A test that sets another key
// must add it here, or the value leaks into the tests that follow.
const QStringList ConnectionDefaults{QStringLiteral("connectToRemoteServer"), QStringLiteral("remoteIP"),         QStringLiteral("remotePort"),
                                     QStringLiteral("restrictedPermission"),  QStringLiteral("passwordRequired"), QStringLiteral("username")};

} // namespace

// The metatype declarations have to stand at global scope, so the unnamed namespace is closed
// before them and opened again afterwards. They let QTest carry these types in data columns.
Q_DECLARE_METATYPE(Route)
Q_DECLARE_METATYPE(NetConnectFailure::Kind)

namespace {

void addTransportRows()
{
    QTest::addColumn<Route>("route");

    QTest::newRow("in-process") << Route::InProcess;
    QTest::newRow("network") << Route::Network;
}

} // namespace

// The client's connection to the service: the choice at launch, login, refusal, reconnecting,
// a lost service and disconnecting, against the service in this process over both transports.
class TestNetClientController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void registrationDictionary();
    void choiceAtLaunch_data();
    void choiceAtLaunch();
    void refusedRegistrationIsAFailure_data();
    void refusedRegistrationIsAFailure();
    void passwordLogin_data();
    void passwordLogin();
    void reconnectsAndDisconnects_data();
    void reconnectsAndDisconnects();
    void lostServiceIsReported();
    void failureToConnectIsShown_data();
    void failureToConnectIsShown();
    void sameMachine_data();
    void sameMachine();
    void workgroupOptionsAfterLogin_data();
    void workgroupOptionsAfterLogin();
    void disconnectEmptiesTheClientList();

private:
    // The shared service, vended in-process and listening on loopback TLS.
    ServerController &startService();
    void pointDefaultsAt(const ServerController &service);
};

// Qt Test calls this after each test function and after each data row, also when the row failed,
// so no test has to tidy up at its own end.
void TestNetClientController::cleanup()
{
    // The shared client goes first, while the service it may be connected to still exists.
    NetClientController::resetSharedInstance();
    ServerController::resetSharedInstance();
    ClientList::setUserIsCheckedout(false);
    ClientList::resetSharedInstance();
    QFile::remove(ClientList::filePath());
    QFile::remove(QDir(DataFolder::savePath()).filePath(ServerController::PasswordFileName));
    for (const QString &key : ConnectionDefaults)
        Defaults::standard().removeObjectForKey(key);
}

ServerController &TestNetClientController::startService()
{
    // The same shared instance serves both routes, so a test can inspect one map of clients
    // whichever transport its row takes.
    ServerController &service = ServerController::sharedInstance();
    service.setupSameMachineService();
    const quint16 base = freeBasePort();
    // The conditions run in order and stop at the first failure: a free port was found, the
    // service took it, and its certificate is trusted by this process. A failure only warns and
    // the service is still returned, so in-process rows can go on while network rows fail at their
    // own connect.
    if (base == 0 || !service.createAndSetUpServiceOnPort(base) || !trustServiceAt(service.currentPort().toUShort()))
        qWarning() << "the service does not listen:" << service.serviceError();
    return service;
}

// Needs a service that is already listening, since the port is read from it. Together the three
// values make a network launch connect to a fixed server.
void TestNetClientController::pointDefaultsAt(const ServerController &service)
{
    Defaults::standard().setValue(QStringLiteral("connectToRemoteServer"), true);
    Defaults::standard().setValue(QStringLiteral("remoteIP"), QStringLiteral("127.0.0.1"));
    Defaults::standard().setValue(QStringLiteral("remotePort"), service.currentPort());
}

void TestNetClientController::registrationDictionary()
{
    // The network edition: the single-user edition is never restricted.
    Edition network(false);
    // Installed before the clients are made, and removed when the test function returns.
    ScopedHook<ApplicationHooks> editionHook(network);
    Defaults::standard().setValue(QStringLiteral("restrictedPermission"), true);
    PostedNotifications posted;
    NetClientController first(QStringLiteral("Ann Example"));
    NetClientController second(QStringLiteral("Ann Example"));
    const QVariantMap registration = first.clientDictionary();
    QCOMPARE(registration.value(QStringLiteral("clientName")).toString(), QStringLiteral("Ann Example"));
    QCOMPARE(registration.value(QStringLiteral("restrictedPermission")), QVariant(true));
    QCOMPARE(first.clientId().size(), 36);
    // Each launch is a new requester, whatever its name.
    QVERIFY(first.clientId() != second.clientId());
    // Starting out unconnected is announced.
    QCOMPARE(posted.statusChanges(), 2);

    // Asked for only after the count above, because creating the shared client may post a status
    // change of its own. The test gives it no name, yet it must have one.
    NetClientController &shared = NetClientController::sharedInstance();
    QCOMPARE(&NetClientController::sharedInstance(), &shared);
    QVERIFY(!shared.connectedClientName().isEmpty());
}

void TestNetClientController::choiceAtLaunch_data()
{
    QTest::addColumn<bool>("singleUser");
    QTest::addColumn<bool>("checkedOut");
    QTest::addColumn<bool>("fixedServer");
    QTest::addColumn<Route>("route");

    // The first two rows also configure a fixed server, which is listening, so they show that the
    // edition or the checked-out state wins over a usable network address.
    QTest::newRow("single-user edition") << true << false << true << Route::InProcess;
    QTest::newRow("checked-out copy") << false << true << true << Route::InProcess;
    QTest::newRow("fixed server") << false << false << true << Route::Network;
    QTest::newRow("no fixed server") << false << false << false << Route::None;
}

void TestNetClientController::choiceAtLaunch()
{
    QFETCH(bool, singleUser);
    QFETCH(bool, checkedOut);
    QFETCH(bool, fixedServer);
    QFETCH(Route, route);

    ServerController &service = startService();
    QVERIFY(service.isOnline());
    if (fixedServer)
        pointDefaultsAt(service);
    // The list is written while the flag is set, and the flag is then cleared in memory. The later
    // check that userIsCheckedout() equals checkedOut can thus hold only if the launch reads the
    // state back from disk.
    if (checkedOut) {
        ClientList::setUserIsCheckedout(true);
        QVERIFY(ClientList::sharedInstance().writeToDisk());
        ClientList::setUserIsCheckedout(false);
    }
    Session session(singleUser);
    NetClientController &client = session.client;
    const PostedNotifications &posted = session.posted;
    client.appFinishedLaunching();

    const QMap<QString, ServerController::ConnectedClient> &clients = service.connectedClients();
    // A checked-out copy counts as single-user here although its edition hook answers false.
    QCOMPARE(client.isSingleUserVersion(), route == Route::InProcess);
    QCOMPARE(ClientList::userIsCheckedout(), checkedOut);
    QCOMPARE(posted.established(), route == Route::None ? 0 : 1);
    QCOMPARE(posted.remote(), route == Route::Network ? 1 : 0);
    // A checked-out copy differs from the single-user edition in this one point: it has singleUser
    // false and route InProcess, so one connection is established and yet isConnected() is
    // expected to be false.
    QCOMPARE(client.isConnected(), singleUser || route == Route::Network);
    // Without a route there is no connection to look into, so the row ends here, before
    // connection() is dereferenced below.
    if (route == Route::None) {
        QVERIFY(clients.isEmpty());
        QVERIFY(!client.requestAllClients());
        return;
    }
    QVERIFY(clients.contains(client.clientId()));
    const QVariantMap registration = clients.value(client.clientId()).registration;
    QCOMPARE(registration.value(QStringLiteral("singleUserVersion")).toBool(), route == Route::InProcess);
    QCOMPARE(registration.value(QStringLiteral("clientName")).toString(), QStringLiteral("Ann"));
    // Tells the transports apart: only the in-process one is direct.
    QCOMPARE(client.connection()->transport()->isDirect(), route == Route::InProcess);
    if (route == Route::Network)
        QCOMPARE(client.currentPort(), service.currentPort());
    QVERIFY(client.requestAllClients());
}

void TestNetClientController::refusedRegistrationIsAFailure_data()
{
    addTransportRows();
}

void TestNetClientController::refusedRegistrationIsAFailure()
{
    QFETCH(Route, route);

    ServerController &service = startService();
    // Answers every registration with false, so the transport comes up and the login alone fails.
    // It must be in place before the launch, which registers straight away.
    service.dispatch().handle<NetServerOps::registerConnectedClient>([](NetRequestContext &, const QByteArray &) { return false; });
    pointDefaultsAt(service);
    // The defaults point at the network in both rows; the single-user edition is what sends the
    // in-process row the other way.
    Session session(route == Route::InProcess);
    NetClientController &client = session.client;
    const PostedNotifications &posted = session.posted;
    client.appFinishedLaunching();

    QCOMPARE(posted.established(), 0);
    QCOMPARE(posted.remote(), 0);
    QCOMPARE(session.alerts.titles, QStringList{QStringLiteral("Server Registration")});
    QVERIFY(!client.connection());
    QVERIFY(!client.requestAllClients());
    QVERIFY(service.connectedClients().isEmpty());
    if (route == Route::Network)
        QVERIFY(!client.isConnected());
}

void TestNetClientController::passwordLogin_data()
{
    QTest::addColumn<bool>("prompted");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QStringList>("alerts");

    const QStringList refusal{QStringLiteral("Server Registration")};
    QTest::newRow("right password") << true << QStringLiteral("s3cret") << true << QStringList();
    QTest::newRow("wrong password") << true << QStringLiteral("guess") << false << refusal;
    // Cancelling the prompt, or nothing to prompt with, drops the connection quietly.
    QTest::newRow("cancelled") << true << QString() << false << QStringList();
    QTest::newRow("no prompt") << false << QString() << false << QStringList();
}

void TestNetClientController::passwordLogin()
{
    QFETCH(bool, prompted);
    QFETCH(QString, typed);
    QFETCH(bool, registered);
    QFETCH(QStringList, alerts);

    ServerController &service = startService();
    QVERIFY(ServerController::setServerPassword(QStringLiteral("s3cret")));
    // Makes the client ask for a password at login. It is set before the Session exists, so the
    // client finds it whenever it reads its defaults.
    Defaults::standard().setValue(QStringLiteral("passwordRequired"), true);
    Defaults::standard().setValue(QStringLiteral("username"), QStringLiteral("ann"));
    Session session(false);
    NetClientController &client = session.client;
    const PostedNotifications &posted = session.posted;
    int prompts = 0;
    if (prompted) {
        client.setPasswordPrompt([&]() -> std::optional<QString> {
            ++prompts;
            return typed.isNull() ? std::nullopt : std::optional<QString>(typed);
        });
    }

    QCOMPARE(client.createConnectionWithPort(service.currentPort().toUShort(), QStringLiteral("127.0.0.1")), registered);
    // Exactly one prompt, also for the wrong password: a refusal ends the attempt and does not ask
    // again.
    QCOMPARE(prompts, prompted ? 1 : 0);
    QCOMPARE(session.alerts.titles, alerts);
    QCOMPARE(posted.established(), registered ? 1 : 0);
    QCOMPARE(client.isConnected(), registered);
    QCOMPARE(service.connectedClients().contains(client.clientId()), registered);
    // The password went to the service but is kept neither here nor there.
    QVERIFY(!client.clientDictionary().contains(QStringLiteral("password")));
    if (registered) {
        QCOMPARE(client.clientDictionary().value(QStringLiteral("username")).toString(), QStringLiteral("ann"));
        QVERIFY(!service.connectedClients().value(client.clientId()).registration.contains(QStringLiteral("password")));
    }
}

void TestNetClientController::reconnectsAndDisconnects_data()
{
    addTransportRows();
}

void TestNetClientController::reconnectsAndDisconnects()
{
    QFETCH(Route, route);

    ServerController &service = startService();
    Session session(false);
    NetClientController &client = session.client;
    const PostedNotifications &posted = session.posted;
    // Both rows run the network edition, so the route comes from the call made here and not from a
    // choice at launch.
    const auto connect = [&] {
        return route == Route::InProcess ? client.setUpForSameMachine()
                                         : client.createConnectionWithPort(service.currentPort().toUShort(), QStringLiteral("127.0.0.1"));
    };
    QVERIFY(connect());
    // Connecting again within the launch keeps the same id: the registration the service
    // still holds must not make the new one a duplicate.
    QVERIFY(connect());
    // Every successful connect is announced, the second one included, so two logins give two posts
    // even though the service ends up with one client.
    QCOMPARE(posted.established(), 2);
    QVERIFY(session.alerts.titles.isEmpty());
    // Compares the whole key list, so a leftover second entry would fail too. It retries because
    // the service may notice the end of the first connection only once events are processed.
    QTRY_COMPARE(service.connectedClients().keys(), QStringList{client.clientId()});

    const int changesBefore = posted.statusChanges();
    client.disconnectFromServer();
    QVERIFY(!client.isConnected());
    QVERIFY(posted.statusChanges() > changesBefore);
    QVERIFY(!client.requestAllClients());
    // Signed off before the connection closed, not found gone at the next ping.
    QVERIFY(service.connectedClients().isEmpty());
}

void TestNetClientController::lostServiceIsReported()
{
    // A service of its own instead of the shared one, so that the test can destroy it in the
    // middle of a session.
    auto service = std::make_unique<ServerController>();
    const quint16 base = freeBasePort();
    QVERIFY(base != 0 && service->createAndSetUpServiceOnPort(base) && trustServiceAt(service->currentPort().toUShort()));
    Session session(false);
    NetClientController &client = session.client;
    const PostedNotifications &posted = session.posted;
    QVERIFY(client.createConnectionWithPort(service->currentPort().toUShort(), QStringLiteral("127.0.0.1")));
    QVERIFY(client.isConnected());

    const int changesBefore = posted.statusChanges();
    service.reset();
    // The loss arrives as an event on the client's side, so the check has to keep the event loop
    // running until it does.
    QTRY_VERIFY(!client.isConnected());
    // The loss is announced once, not once for each layer that notices it.
    QCOMPARE(posted.statusChanges(), changesBefore + 1);
    QVERIFY(!client.requestAllClients());
    // Nothing listens there any more: connecting again fails and is no login.
    QVERIFY(!client.createConnectionWithPort(quint16(base), QStringLiteral("127.0.0.1")));
    QCOMPARE(posted.established(), 1);
}

void TestNetClientController::failureToConnectIsShown_data()
{
    QTest::addColumn<QString>("remoteIP");
    QTest::addColumn<bool>("fixedServer");
    QTest::addColumn<bool>("reporter");
    QTest::addColumn<NetConnectFailure::Kind>("kind");

    using Kind = NetConnectFailure::Kind;
    // Each of the three causes runs with and without a reporter, which makes six rows. The suffix
    // keeps their names apart, as in "fixed server, no address, as an alert".
    for (const bool reporter : {false, true}) {
        const char *by = reporter ? ", to the reporter" : ", as an alert";
        QTest::addRow("fixed address, nothing listens%s", by) << QStringLiteral("127.0.0.1") << true << reporter << Kind::Refused;
        QTest::addRow("fixed server, no address%s", by) << QString() << true << reporter << Kind::NoAddress;
        // No daemon to look with: nothing would ever be found.
        QTest::addRow("no fixed server, no daemon to look for one%s", by) << QString() << false << reporter << Kind::NoDiscovery;
    }
}

// A launch that cannot reach a server never stays silent: the failure, with its reason,
// goes to the reporter the interface installed, else to an alert.
void TestNetClientController::failureToConnectIsShown()
{
    QFETCH(QString, remoteIP);
    QFETCH(bool, fixedServer);
    QFETCH(bool, reporter);
    QFETCH(NetConnectFailure::Kind, kind);

    // No system bus, so no Avahi daemon, whatever the machine runs.
    const QByteArray systemBus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    // A failing check returns from the function at once, so the variable is restored by a scope
    // guard and not by a last statement. A null value means it was not set before, and it is then
    // unset again.
    const auto restore = qScopeGuard([&] {
        if (systemBus.isNull())
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        else
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus);
    });
    if (fixedServer) {
        Defaults::standard().setValue(QStringLiteral("connectToRemoteServer"), true);
        if (!remoteIP.isEmpty())
            Defaults::standard().setValue(QStringLiteral("remoteIP"), remoteIP);
        // The port was found free and no service is started in this test, so a connection to it is
        // refused.
        Defaults::standard().setValue(QStringLiteral("remotePort"), QString::number(freeBasePort()));
    }
    Session session(false);
    NetClientController &client = session.client;
    QList<NetConnectFailure> reported;
    if (reporter)
        client.setFailureReporter([&reported](const NetConnectFailure &failure) { reported.append(failure); });
    client.appFinishedLaunching();

    // The failure may come after appFinishedLaunching() has returned, hence the wait of up to ten
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(client.lastConnectionFailure().kind, kind, 10'000);
    QVERIFY(!client.isConnected());
    QVERIFY(!client.lastConnectionFailure().text.isEmpty());
    // A reporter replaces the alert: it gets the failure exactly once, with the same kind and text
    // as lastConnectionFailure(), and no alert appears.
    if (reporter) {
        QCOMPARE(reported.size(), 1);
        QCOMPARE(reported.first().kind, kind);
        QCOMPARE(reported.first().text, client.lastConnectionFailure().text);
        QVERIFY(session.alerts.titles.isEmpty());
    } else {
        QCOMPARE(session.alerts.titles, QStringList{QStringLiteral("Could Not Connect")});
    }
}

void TestNetClientController::sameMachine_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<bool>("same");

    // Both ends share this machine's identity; the loopback address would say so of any host.
    QTest::newRow("in-process") << Route::InProcess << QString() << true;
    QTest::newRow("network, this machine") << Route::Network << QString() << true;
    QTest::newRow("network, another machine") << Route::Network << QStringLiteral("0123abcd") << false;
    QTest::newRow("network, no identity") << Route::Network << QStringLiteral("") << false;
    QTest::newRow("not connected") << Route::None << QString() << false;
}

void TestNetClientController::sameMachine()
{
    QFETCH(Route, route);
    QFETCH(QString, reported);
    QFETCH(bool, same);

    // The rows that expect a match compare this identifier at both ends, so they mean something
    // only on a machine that has one.
    QVERIFY(!ServerController::machineIdentifier().isEmpty());
    ServerController &service = startService();
    // A null value leaves the service's own answer in place. Otherwise the service reports the
    // row's text: with "0123abcd" the client must answer false although it connected to 127.0.0.1.
    if (!reported.isNull())
        service.dispatch().handle<NetServerOps::machineIdentifier>([reported](NetRequestContext &) { return reported; });
    Session session(false);
    if (route == Route::InProcess)
        QVERIFY(session.client.setUpForSameMachine());
    else if (route == Route::Network)
        QVERIFY(session.client.createConnectionWithPort(service.currentPort().toUShort(), QStringLiteral("127.0.0.1")));
    QCOMPARE(session.client.clientServerOnSameMachine(), same);
    // Also called in the row that never connected, where it must do no harm. Afterwards the answer
    // is false whatever it was before.
    session.client.disconnectFromServer();
    QVERIFY(!session.client.clientServerOnSameMachine());
}

void TestNetClientController::workgroupOptionsAfterLogin_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QStringList>("handed");

    // The order counts, because the received calls are compared as a list: job events first, then
    // to-do items.
    const QStringList both{QStringLiteral("setUsesServerJobEvents:archivedCustomJobEvents:"), QStringLiteral("setUsesServerToDoItems:")};
    QTest::newRow("network client") << Route::Network << true << both;
    // The single-user edition keeps its own presets and to-dos.
    QTest::newRow("in-process") << Route::InProcess << true << QStringList();
    // A service without the preset options leaves the client's presets alone; the to-do
    // option it always answers (off until the administrator sets it).
    QTest::newRow("service without the preset options") << Route::Network << false << QStringList{QStringLiteral("setUsesServerToDoItems:")};
}

void TestNetClientController::workgroupOptionsAfterLogin()
{
    QFETCH(Route, route);
    QFETCH(bool, offered);
    QFETCH(QStringList, handed);

    ServerController &service = startService();
    const QByteArray presets = QByteArrayLiteral("archived presets");
    if (offered) {
        service.dispatch().handle<NetServerOps::usersUseCustomJobEvents>([](NetRequestContext &) { return true; });
        service.dispatch().handle<NetServerOps::serverCustomJobEvents>([presets](NetRequestContext &) { return presets; });
        service.dispatch().handle<NetServerOps::usersUseServerToDoItems>([](NetRequestContext &) { return false; });
    } else {
        // An older service, which serves neither preset request.
        service.dispatch().setGuard([](NetRequestContext &, const QString &selector, const QCborArray &) -> std::optional<QString> {
            if (selector == QStringLiteral("serverCustomJobEvents") || selector == QStringLiteral("usersUseCustomJobEvents"))
                return QStringLiteral("%1 is not supported by this service.").arg(selector);
            return std::nullopt;
        });
    }
    Session session(false);
    QStringList received;
    QVariantList values;
    // Both handlers are installed before connecting, since the options are handed over during the
    // login and compared right after it without waiting.
    session.client.pushes().handle<NetClientOps::setUsesServerJobEvents>([&](NetPushContext &, bool uses, const QByteArray &archived) {
        received.append(QStringLiteral("setUsesServerJobEvents:archivedCustomJobEvents:"));
        values << uses << archived;
    });
    session.client.pushes().handle<NetClientOps::setUsesServerToDoItems>([&](NetPushContext &, bool uses) {
        received.append(QStringLiteral("setUsesServerToDoItems:"));
        values << uses;
    });
    QVERIFY(route == Route::InProcess ? session.client.setUpForSameMachine()
                                      : session.client.createConnectionWithPort(service.currentPort().toUShort(), QStringLiteral("127.0.0.1")));

    QCOMPARE(received, handed);
    // With the presets offered the values are true, the archived bytes and false for the to-dos;
    // without them only that last false remains. An empty list needs no check, as values are added
    // only together with a received name.
    if (!handed.isEmpty())
        QCOMPARE(values, (offered ? QVariantList{true, presets, false} : QVariantList{false}));
}

void TestNetClientController::disconnectEmptiesTheClientList()
{
    ServerController &service = startService();
    Session session(false);
    QList<QByteArray> clientLists;
    // Records the raw data of each list, so the number of calls and the content of each can both
    // be checked.
    session.client.pushes().handle<NetClientOps::setClients>([&](NetPushContext &, const QByteArray &data) {
        clientLists.append(data);
        return true;
    });
    QVERIFY(session.client.createConnectionWithPort(service.currentPort().toUShort(), QStringLiteral("127.0.0.1")));
    // The login's list came from the service, through the handler installed before it.
    QCOMPARE(clientLists.size(), 1);
    QVERIFY(!clientLists.first().isEmpty());

    // Disconnecting hands an empty list to the same handler before it returns, so whoever shows
    // the clients is left with none and not with the last list from the service.
    session.client.disconnectFromServer();
    QCOMPARE(clientLists.size(), 2);
    QVERIFY(clientLists.last().isEmpty());
}

// Runs with a core application only: sockets and timers get their event loop, and no display is
// needed.
QTEST_GUILESS_MAIN(TestNetClientController)
#include "tst_netclientcontroller.moc"
