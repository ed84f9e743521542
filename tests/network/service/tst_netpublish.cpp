/*
 * Sets up a service whose first port is taken, browses for its type, resolves the match and logs
 * in at the resolved address. The browser's callback keeps the matching service and starts the
 * resolve, whose result lands in a local list that the test polls. The login uses nothing but that
 * address and port, so it fails if the announcement and the listener disagree.
 */
#include "NetTestSupport.h"

#include "foundation/net/NetService.h"
#include "foundation/net/NetServiceBrowser.h"

#include <QtTest>

// The network service announced over multicast DNS, through a private avahi-daemon on the
// loopback interface: found by type, named after its try, resolved to its port, and a
// client logs in at the address it resolved to.
class TestNetPublish : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void publishedServiceIsFoundAndReached();
};

void TestNetPublish::publishedServiceIsFoundAndReached()
{
    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    QTcpServer occupied;
    // Occupying the base port pushes the service to base + 1: the name must end in 1, and the
    // resolved port must be the one it really took.
    QVERIFY(occupied.listen(QHostAddress::Any, base));
    ServerController service;
    QVERIFY(service.createAndSetUpServiceOnPort(base));
    QCOMPARE(service.serverName(), QStringLiteral("JuvoServer1"));

    NetServiceBrowser browser;
    std::unique_ptr<NetService> found;
    QList<NetService::Address> addresses;
    connect(&browser, &NetServiceBrowser::serviceFound, this, [&](NetService *each, bool) {
        if (each->name() != service.serverName()) {
            // The callback owns what the browser hands it, so services with other names are
            // deleted here.
            delete each;
            return;
        }
        found.reset(each);
        connect(each, &NetService::didResolveAddress, this, [&](const QList<NetService::Address> &resolved) { addresses = resolved; });
        each->resolveWithTimeout(5000);
    });
    browser.searchForServicesOfType(ServerController::ServiceType, QString());
    QTRY_VERIFY_WITH_TIMEOUT(!addresses.isEmpty(), 15'000);
    QCOMPARE(addresses.first().second, quint16(base + 1));

    NetTrustStore trust(NetTrustStore::defaultPath());
    QString error;
    const TrustingUser user;
    const ScopedHook<NetTrustQuestion> answering(user);
    std::unique_ptr<NetTransport> transport = netConnectToService(addresses.first().first.toString(), addresses.first().second, trust, &error, 10'000);
    QVERIFY2(transport, qPrintable(error));
    NetClientConnection client(std::move(transport));
    QVERIFY(NetServerProxy(&client).registerConnectedClient(registrationData(QStringLiteral("found"))).valueOr(false));
    browser.stop();
}

QTEST_GUILESS_MAIN(TestNetPublish)
#include "tst_netpublish.moc"
