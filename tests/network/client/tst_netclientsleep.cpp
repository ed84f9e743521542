#include "NetTestSupport.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"
#include "model/hooks/ApplicationHooks.h"
#include "network/client/NetClientController.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QtTest>

namespace {

const QString FakeLogind = QStringLiteral("fake-logind");

// Sends logind's sleep signal from a connection of its own that owns logind's name.
bool prepareForSleep(bool sleeping)
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, FakeLogind);
    if (!bus.isConnected()
        || (!bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")) && !bus.registerService(QStringLiteral("org.freedesktop.login1"))))
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    return bus.send(signal);
}

class NetworkEdition : public ApplicationHooks
{
public:
    bool singleUserVersion() const override { return false; }
};

} // namespace

// Sleep and wake through logind's signal on a private system bus (see with-system-bus.sh):
// the client signs off before the machine sleeps, and a network client logs in again
// after it woke.
class TestNetClientSleep : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void signsOffAndComesBack_data();
    void signsOffAndComesBack();
};

void TestNetClientSleep::cleanup()
{
    ServerController::resetSharedInstance();
    for (const QString &key : {QStringLiteral("connectToRemoteServer"), QStringLiteral("remoteIP"), QStringLiteral("remotePort")})
        Defaults::standard().removeObjectForKey(key);
}

void TestNetClientSleep::signsOffAndComesBack_data()
{
    QTest::addColumn<bool>("inProcess");

    QTest::newRow("network client") << false;
    // The in-process service sleeps with the program: nothing to sign off from.
    QTest::newRow("in-process") << true;
}

void TestNetClientSleep::signsOffAndComesBack()
{
    QFETCH(bool, inProcess);

    NetworkEdition edition;
    ScopedHook<ApplicationHooks> editionHook(edition);
    ServerController &service = ServerController::sharedInstance();
    service.setupSameMachineService();
    const quint16 base = freeBasePort();
    QVERIFY(base != 0 && service.createAndSetUpServiceOnPort(base) && trustServiceAt(service.currentPort().toUShort()));
    Defaults::standard().setValue(QStringLiteral("connectToRemoteServer"), true);
    Defaults::standard().setValue(QStringLiteral("remoteIP"), QStringLiteral("127.0.0.1"));
    Defaults::standard().setValue(QStringLiteral("remotePort"), service.currentPort());
    NetClientController client(QStringLiteral("Ann"));
    QVERIFY(inProcess ? client.setUpForSameMachine() : client.connectToRemoteServer());
    QVERIFY(service.queryConnectedClient(client.clientId()));
    NetClientConnection *before = client.connection();

    QVERIFY(prepareForSleep(true));
    if (inProcess) {
        QTest::qWait(200);
        QCOMPARE(client.connection(), before);
        QVERIFY(service.queryConnectedClient(client.clientId()));
        return;
    }
    QTRY_VERIFY(!client.connection());
    QVERIFY(!client.isConnected());
    // Signed off, not left for the service's ping to find gone.
    QVERIFY(!service.queryConnectedClient(client.clientId()));

    QVERIFY(prepareForSleep(false));
    QTRY_VERIFY(client.isConnected());
    QVERIFY(service.queryConnectedClient(client.clientId()));
    QVERIFY(client.requestAllClients());
}

QTEST_GUILESS_MAIN(TestNetClientSleep)
#include "tst_netclientsleep.moc"
