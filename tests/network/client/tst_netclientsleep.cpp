#include "NetTestSupport.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"
#include "model/hooks/ApplicationHooks.h"
#include "network/client/NetClientController.h"
#include "network/client/NetSleepWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QtTest>

#include <array>

#include <poll.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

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

// logind's manager as far as the delay lock goes: each Inhibit answers the write end of a
// pipe whose read end it keeps, so the test sees when the client lets the lock go.
class FakeLogindManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~FakeLogindManager() override
    {
        for (int fd : std::as_const(readEnds))
            ::close(fd);
    }

    // Whether the last lock handed out was let go: its every copy closed.
    bool lastReleased() const
    {
        if (readEnds.isEmpty())
            return false;
        pollfd poll{readEnds.last(), POLLIN, 0};
        return ::poll(&poll, 1, 0) == 1 && (poll.revents & POLLHUP);
    }

    QStringList calls;
    QList<int> readEnds;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        calls.append(what + u' ' + mode);
        Q_UNUSED(who)
        Q_UNUSED(why)
        int ends[2];
        if (::pipe(ends) != 0)
            return {};
        readEnds.append(ends[0]);
        QDBusUnixFileDescriptor lock(ends[1]);
        ::close(ends[1]);
        return lock;
    }
};

// Serves the fake manager under logind's name, on the connection the signals come from.
bool serveLogind(FakeLogindManager &manager)
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, FakeLogind);
    return bus.isConnected()
        && (bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")) || bus.registerService(QStringLiteral("org.freedesktop.login1")))
        && bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots);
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
    void sleepWaitsForTheHandlers();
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

// The delay lock is held from the start, still held while the handlers of the sleep run,
// let go once they ran, and taken again after the wake.
void TestNetClientSleep::sleepWaitsForTheHandlers()
{
    if (!QDBusUnixFileDescriptor::isSupported())
        QSKIP("this platform passes no file descriptors over D-Bus");
    FakeLogindManager manager;
    QVERIFY(serveLogind(manager));
    auto watchers = std::make_unique<std::array<NetSleepWatcher, 2>>();
    QTRY_VERIFY(NetSleepWatcher::holdsDelayLock());
    QCOMPARE(manager.calls, QStringList{u"sleep delay"_s});
    QVERIFY(!manager.lastReleased());

    // Two watchers, as the shell and the connection have: the lock stays until both ran.
    QList<bool> heldWhileTold;
    for (NetSleepWatcher &watcher : *watchers) {
        connect(&watcher, &NetSleepWatcher::willSleep, this, [&] { heldWhileTold.append(NetSleepWatcher::holdsDelayLock() && !manager.lastReleased()); });
    }
    QVERIFY(prepareForSleep(true));
    QTRY_COMPARE(heldWhileTold, (QList<bool>{true, true}));
    QTRY_VERIFY(manager.lastReleased());
    QVERIFY(!NetSleepWatcher::holdsDelayLock());

    QVERIFY(prepareForSleep(false));
    QTRY_COMPARE(manager.calls.size(), 2);
    QTRY_VERIFY(NetSleepWatcher::holdsDelayLock());
    QVERIFY(!manager.lastReleased());
    // The last watcher gone, nothing is held.
    watchers.reset();
    QVERIFY(!NetSleepWatcher::holdsDelayLock());
    QTRY_VERIFY(manager.lastReleased());
}

QTEST_GUILESS_MAIN(TestNetClientSleep)
#include "tst_netclientsleep.moc"
