/*
 * Writes a client list with a chosen version number to disk, lets a ServerController load it, and
 * checks the version in memory, the progress reported and the version left on disk. The shared
 * list and the clients are dropped before each load, so both loads start from the file and not
 * from objects still in memory.
 */
#include "tests/model/ClientTestSupport.h"

#include "foundation/UserInterfaceServices.h"
#include "network/ServerController.h"

#include <QtTest>

namespace {

class RecordingProgress : public UserInterfaceServices
{
public:
    void startProgress(const QString &text, int maximum) override { started.append({text, maximum}); }
    void advanceProgress(int steps) override { advanced += steps; }
    void stopProgress() override { ++stopped; }

    QList<QPair<QString, int>> started;
    int advanced = 0;
    int stopped = 0;
};

} // namespace

// The start-up load of the stored client list and its version upgrades.
class TestServerStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsAndUpgrades_data();
    void loadsAndUpgrades();
};

void TestServerStartup::loadsAndUpgrades_data()
{
    QTest::addColumn<int>("storedVersion");
    QTest::addColumn<int>("loadedVersion");
    QTest::addColumn<int>("writtenVersion");
    QTest::addColumn<bool>("progress");

    QTest::newRow("current") << 5 << 5 << 5 << false;
    QTest::newRow("version 4 upgrades") << 4 << 5 << 5 << true;
    // These pass through the application's own upgrade notices first and stay as they are.
    QTest::newRow("version 3 waits") << 3 << 3 << 3 << false;
}

void TestServerStartup::loadsAndUpgrades()
{
    QFETCH(int, storedVersion);
    QFETCH(int, loadedVersion);
    QFETCH(int, writtenVersion);
    QFETCH(bool, progress);

    ClientFixture fixture;
    ClientPtr client = Client::initWithAddressBookRecord(fixture.addPerson(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Acme"), false));
    ClientList::sharedInstance().insertInClients(client, 0);
    ClientList::sharedInstance().setVersionNumber(quint32(storedVersion));
    QVERIFY(ClientList::sharedInstance().writeToDisk());
    // Without this reset and the removal below, loadClientData would meet the list just built
    // here, and the stored version would prove nothing.
    ClientList::resetSharedInstance();
    Client::removeAllClients();

    RecordingProgress interface;
    UserInterfaceServices::setCurrent(&interface);
    ServerController service;
    service.loadClientData();
    // Unset before the checks: a failing QCOMPARE returns at once and would leave the hook
    // pointing at a destroyed local.
    UserInterfaceServices::setCurrent(nullptr);

    QCOMPARE(int(ClientList::sharedInstance().versionNumber()), loadedVersion);
    // Children count as well as clients. The same number must be the progress maximum and the sum
    // of the steps, so the bar ends exactly full.
    const int rows = int(ClientList::sharedInstance().clientsAndChildrenClients().size());
    QVERIFY(rows >= 1);
    QCOMPARE(interface.stopped, progress ? 1 : 0);
    if (progress) {
        QCOMPARE(interface.started.last(), qMakePair(QStringLiteral("Upgrading data..."), rows));
        QCOMPARE(interface.advanced, rows);
    }
    // What is on disk after the load.
    ClientList::resetSharedInstance();
    // Dropped again, so an upgrade that was made in memory but not written can't pass for a stored
    // one.
    Client::removeAllClients();
    QVERIFY(ClientList::sharedInstance().loadClients());
    QCOMPARE(int(ClientList::sharedInstance().versionNumber()), writtenVersion);
}

QTEST_GUILESS_MAIN(TestServerStartup)
#include "tst_serverstartup.moc"
