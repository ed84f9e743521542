#include "NetTestSupport.h"

#include "foundation/settings/Defaults.h"
#include "model/hooks/ApplicationHooks.h"
#include "network/client/NetClientController.h"

#include <QtTest>

namespace {

class NetworkEdition : public ApplicationHooks
{
public:
    bool singleUserVersion() const override { return false; }
};

} // namespace

// A network client without a fixed server finds the service over multicast DNS, through a
// private avahi-daemon on the loopback interface (see with-avahi.sh).
class TestNetClientDiscovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsAndLogsInToOneService_data();
    void findsAndLogsInToOneService();
};

void TestNetClientDiscovery::findsAndLogsInToOneService_data()
{
    QTest::addColumn<int>("services");

    QTest::newRow("one service") << 1;
    // Both are resolved; the one resolved second finds the client connected already.
    QTest::newRow("two services") << 2;
}

void TestNetClientDiscovery::findsAndLogsInToOneService()
{
    QFETCH(int, services);

    NetworkEdition edition;
    ScopedHook<ApplicationHooks> editionHook(edition);
    Defaults::standard().removeObjectForKey(QStringLiteral("connectToRemoteServer"));
    // Each service under a name of its own: the n-th finds its first n ports taken.
    std::vector<std::unique_ptr<QTcpServer>> occupied;
    std::vector<std::unique_ptr<ServerController>> servers;
    for (int i = 0; i < services; ++i) {
        const quint16 base = freeBasePort();
        QVERIFY(base != 0);
        for (int taken = 0; taken < i; ++taken) {
            occupied.push_back(std::make_unique<QTcpServer>());
            QVERIFY(occupied.back()->listen(QHostAddress::Any, quint16(base + taken)));
        }
        servers.push_back(std::make_unique<ServerController>());
        QVERIFY(servers.back()->createAndSetUpServiceOnPort(base));
        QCOMPARE(servers.back()->serverName(), ServerController::DefaultServerName + QString::number(i));
    }
    // The user trusts the service found.
    const TrustingUser user;
    const ScopedHook<NetTrustQuestion> answering(user);
    NetClientController client(QStringLiteral("Ann"));
    QList<QByteArray> clientLists;
    client.pushes().handle<NetClientOps::setClients>([&](NetPushContext &, const QByteArray &data) {
        clientLists.append(data);
        return true;
    });
    client.appFinishedLaunching();
    QVERIFY(!client.isSingleUserVersion());
    QTRY_VERIFY_WITH_TIMEOUT(client.isConnected(), 20'000);
    QTRY_COMPARE_WITH_TIMEOUT(client.discoveredServices().size(), services, 20'000);
    // Give the later resolution its chance to log in twice.
    QTest::qWait(500);

    ServerController *reached = nullptr;
    int registrations = 0;
    for (const std::unique_ptr<ServerController> &server : servers) {
        if (server->queryConnectedClient(client.clientId())) {
            ++registrations;
            reached = server.get();
        }
    }
    QCOMPARE(registrations, 1);
    QCOMPARE(client.currentPort(), reached->currentPort());
    QVERIFY(client.requestAllClients());
    QVERIFY(!clientLists.last().isEmpty());

    // The service leaving the network is the connection lost.
    reached->stopService();
    QTRY_VERIFY_WITH_TIMEOUT(!client.isConnected(), 20'000);
    QVERIFY(!client.requestAllClients());
    // With no service left on the network the client list empties.
    QCOMPARE(clientLists.last().isEmpty(), services == 1);
}

QTEST_GUILESS_MAIN(TestNetClientDiscovery)
#include "tst_netclientdiscovery.moc"
