/*
 * Stores a client list under a chosen version number, empties the in-memory tables, runs the load
 * or the upgrade, and compares what is then in memory and on disk. Recorders installed as hooks
 * take the progress, alert and upgrade calls and can answer an alert with a fixed button. The
 * shared client list, the class-wide client and invoice tables and the Defaults keys outlive a
 * single data row, so a test clears them around the step it examines. The last test goes further
 * and lets the load happen inside a running event loop, which has to end by a quit.
 */
#include "tests/model/ClientTestSupport.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "network/maintenance/UpdateController.h"
#include "network/service/ServerController.h"

#include <QtTest>

namespace {

// Counts finished progress windows in stopped, which the upgrade test compares with the number it
// expects. The entries of started stay in call order, so last() is the most recent window.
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

// Answers the notice with one button and records what the shell was asked to do.
class NoticeAnswer
    : public UserInterfaceServices
    , public UpgradeHooks
{
public:
    // Returns the preset button whatever buttons are offered; -1 is the answer for a window closed
    // without a choice. Titles pile up, so their number is the number of alerts, while
    // shownButtons holds the latest alert's buttons.
    int runAlert(AlertStyle, const QString &title, const QString &, const QStringList &buttons, int) override
    {
        titles.append(title);
        shownButtons = buttons;
        return button;
    }
    void upgradeToJuvo3() const override { ++templateUpgrades; }
    void openProductPage(const QUrl &address) const override { opened.append(address); }
    void quitApplication() const override { ++quits; }

    int button = 0;
    QStringList titles;
    QStringList shownButtons;
    // Mutable because the upgrade hooks are const methods and still have to record their calls.
    mutable int templateUpgrades = 0;
    mutable QList<QUrl> opened;
    mutable int quits = 0;
};

// Drops every loaded table so that what follows reads the files.
void forgetLoadedData()
{
    // The list and the two class-wide tables are reset separately; resetting the list alone would
    // leave clients and invoices in memory for a later lookup to find.
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    ArchivedInvoice::removeAllInvoices();
}

// Version-3 data: Ann has the invoice "101" of 250.00 of 3 March, paid or open, and
// perhaps a payment already.
struct OldInvoiceData
{
    // Builds the data in memory, writes it, then forgets it and loads it again, so the upgrade
    // works on objects read from files. The member ann is left over from before the write and
    // serves for its identifier.
    OldInvoiceData(int version, int status, bool hasPayment, const QString &number = QStringLiteral("101"))
    {
        ArchivedInvoice::registerArchiveClasses();
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        ann->setLastName(QStringLiteral("Lee"));
        Client::addClient(ann);
        list.insertInClients(ann, -1);
        auto invoice = ClientFixture::storedDocument(250.00, QDateTime(QDate(2009, 3, 3), QTime(10, 0)));
        invoice->setInvoiceNumberText(number);
        invoice->setStatus(status);
        invoice->setClientIdentifier(ann->uniqueIdentifier());
        invoice->writeToDisk();
        invoiceId = invoice->uniqueIdentifier();
        // The link goes both ways: the invoice carries Ann's identifier and Ann carries the
        // invoice's. Hers is added ahead of the list's write so that it can be stored with her.
        ann->insertInInvoiceIds(invoiceId, -1);
        if (hasPayment) {
            ann->insertObjectInPaymentsAtIndex(ClientFixture::payment(QStringLiteral("-10"), kClientTestNow), -1);
            // The payments have a write call of their own, made here before the loaded data is
            // dropped.
            ann->writePaymentsToDisk();
        }
        // Set right before the write, so the file carries the version the test asks for, whatever
        // number the list had after loading.
        list.setVersionNumber(quint32(version));
        list.writeToDisk();
        forgetLoadedData();
        ClientList::sharedInstance().loadClients();
    }

    // Ann as stored now.
    ClientPtr storedAnn() const
    {
        // Replaces the shared list as well, so a version number read after this call comes from
        // disk too. The result is a new object found by identifier, and null when the stored list
        // has no such client.
        forgetLoadedData();
        ClientList::sharedInstance().loadClients();
        return std::dynamic_pointer_cast<Client>(ClientList::sharedInstance().clientWithId(ann->uniqueIdentifier()));
    }

    // Declared before ann, so the fixture is constructed first and destroyed after her.
    ClientFixture data;
    ClientPtr ann = std::make_shared<Client>();
    QString invoiceId;
};

} // namespace

// The start-up load of the stored client list and its version upgrades.
class TestServerStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsAndUpgrades_data();
    void loadsAndUpgrades();
    void updateNoticeAnswers_data();
    void updateNoticeAnswers();
    void paymentsFromPastInvoices_data();
    void paymentsFromPastInvoices();
    void launchAndQuit_data();
    void launchAndQuit();
};

void TestServerStartup::loadsAndUpgrades_data()
{
    QTest::addColumn<int>("storedVersion");
    // loadedVersion is the number in memory right after the load; writtenVersion is the one read
    // back after the list has been written and loaded again.
    QTest::addColumn<int>("loadedVersion");
    QTest::addColumn<int>("writtenVersion");
    QTest::addColumn<int>("progressWindows");

    QTest::newRow("current") << 5 << 5 << 5 << 0;
    QTest::newRow("version 4 upgrades") << 4 << 5 << 5 << 1;
    // Search items first, then the upgrade of version 4.
    QTest::newRow("version 3 upgrades") << 3 << 5 << 5 << 2;
    // No client list yet: the address book's sync makes one of version 3.
    QTest::newRow("fresh data folder") << 0 << 5 << 5 << 2;
}

void TestServerStartup::loadsAndUpgrades()
{
    QFETCH(int, storedVersion);
    QFETCH(int, loadedVersion);
    QFETCH(int, writtenVersion);
    QFETCH(int, progressWindows);

    ClientFixture fixture;
    // Both flags are compared after the load, and a leftover from an earlier run would fail the
    // rows that expect them unset, such as version 4. The removal at the end is not enough,
    // because a failed check returns before reaching it.
    Defaults::standard().removeObjectForKey(QStringLiteral("indexedDataForSpotlightComplete"));
    Defaults::standard().removeObjectForKey(QStringLiteral("UpgradeToJuvo3Complete"));
    // Version 0 writes nothing, so the load finds a folder without a client list.
    if (storedVersion != 0) {
        ClientPtr client = Client::initWithAddressBookRecord(fixture.addPerson(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Acme"), false));
        ClientList::sharedInstance().insertInClients(client, 0);
        ClientList::sharedInstance().setVersionNumber(quint32(storedVersion));
        QVERIFY(ClientList::sharedInstance().writeToDisk());
        ClientList::resetSharedInstance();
        Client::removeAllClients();
    }

    RecordingProgress interface;
    NoticeAnswer shell;
    ServerController service;
    {
        // The alert and progress role goes to interface and the upgrade role to shell, so the
        // runAlert() of shell is not in use here.
        ScopedHook<UserInterfaceServices> progressHook(interface);
        ScopedHook<UpgradeHooks> shellHook(shell);
        service.loadClientData();
    }
    // True for 3 and also for 0, since a fresh folder starts at version 3. Those rows expect one
    // template upgrade and both flags set; versions 4 and 5 expect neither.
    const bool fromVersion3 = storedVersion < 4;
    QCOMPARE(shell.templateUpgrades, fromVersion3 ? 1 : 0);
    QCOMPARE(Defaults::standard().boolForKey(QStringLiteral("UpgradeToJuvo3Complete")), fromVersion3);
    QCOMPARE(Defaults::standard().boolForKey(QStringLiteral("indexedDataForSpotlightComplete")), fromVersion3);
    const bool progress = progressWindows > 0;

    QCOMPARE(int(ClientList::sharedInstance().versionNumber()), loadedVersion);
    const int rows = int(ClientList::sharedInstance().clientsAndChildrenClients().size());
    QCOMPARE(interface.stopped, progressWindows);
    // The guard keeps last() off an empty list. With two windows the last one is the version 4
    // upgrade, whose maximum must equal the number of rows in the loaded list.
    if (progress)
        QCOMPARE(interface.started.last(), qMakePair(QStringLiteral("Upgrading data..."), rows));
    // A client can be added to the loaded list, below All Clients, and is stored.
    ClientPtr added = std::make_shared<Client>();
    added->setLastName(QStringLiteral("Roe"));
    ClientList::sharedInstance().insertInClients(added, -1);
    QVERIFY(ClientList::sharedInstance().writeToDisk());
    // What is on disk after the load.
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    QVERIFY(ClientList::sharedInstance().loadClients());
    QCOMPARE(int(ClientList::sharedInstance().versionNumber()), writtenVersion);
    QVERIFY(ClientList::sharedInstance().clientWithId(added->uniqueIdentifier()));
    Defaults::standard().removeObjectForKey(QStringLiteral("indexedDataForSpotlightComplete"));
    Defaults::standard().removeObjectForKey(QStringLiteral("UpgradeToJuvo3Complete"));
}

void TestServerStartup::updateNoticeAnswers_data()
{
    // The index of the pressed button in the order compared below: 0 goes onward, 1 quits, 2 quits
    // and opens the page, and -1 means no button.
    QTest::addColumn<int>("button");
    // The version expected on disk afterwards. The starting version is 1 in each row, so 1 here
    // means that the load left the data alone.
    QTest::addColumn<int>("storedVersion");
    QTest::addColumn<bool>("opensPage");
    QTest::addColumn<bool>("quits");

    // The address book's sync follows and raises the data to 3 at once.
    QTest::newRow("onward") << 0 << 3 << false << false;
    QTest::newRow("quit to edit the job events") << 1 << 1 << false << true;
    QTest::newRow("quit and get the earlier version") << 2 << 1 << true << true;
    QTest::newRow("window closed") << -1 << 1 << false << true;
}

void TestServerStartup::updateNoticeAnswers()
{
    QFETCH(int, button);
    QFETCH(int, storedVersion);
    QFETCH(bool, opensPage);
    QFETCH(bool, quits);

    ClientFixture fixture;
    // Gives the notice a known address, which the row for button 2 expects to see opened. It is
    // removed again before the comparisons, because a failing one would return and leave it
    // behind.
    Defaults::standard().setValue(ServerController::ProductPageAddressKey, QStringLiteral("https://example.org/earlier"));
    ClientList::sharedInstance().loadClients();
    ClientList::sharedInstance().setVersionNumber(1);
    QVERIFY(ClientList::sharedInstance().writeToDisk());
    forgetLoadedData();

    NoticeAnswer shell;
    shell.button = button;
    {
        // One object takes both roles here, so the answer to the alert and the quit or page
        // request that follows land in the same recorder.
        ScopedHook<UserInterfaceServices> alertHook(shell);
        ScopedHook<UpgradeHooks> shellHook(shell);
        // Created after the hooks, so it is destroyed before they are.
        ServerController service;
        service.loadClientData();
    }
    Defaults::standard().removeObjectForKey(ServerController::ProductPageAddressKey);
    QCOMPARE(shell.titles, QStringList{QStringLiteral("2.2 Update Project->Job Events Dynamic Linking")});
    QCOMPARE(
        shell.shownButtons,
        (QStringList{QStringLiteral("Onward with 2.2!"), QStringLiteral("Quit, I need to edit my job events"), QStringLiteral("Quit and take me to get 2.1")}));
    QCOMPARE(shell.opened, opensPage ? QList<QUrl>{QUrl(QStringLiteral("https://example.org/earlier"))} : QList<QUrl>{});
    QCOMPARE(shell.quits, quits ? 1 : 0);
    // Nothing past the notice runs: the data is not upgraded further.
    QCOMPARE(shell.templateUpgrades, 0);
    forgetLoadedData();
    QVERIFY(ClientList::sharedInstance().loadClients());
    QCOMPARE(int(ClientList::sharedInstance().versionNumber()), storedVersion);
}

void TestServerStartup::paymentsFromPastInvoices_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hasPayment");
    QTest::addColumn<QString>("storedNumber");
    // The number expected after the upgrade. Leading digits are lowered by one and what follows
    // them is dropped, so "101" and "101-A" both end as "100".
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("payments");
    QTest::addColumn<int>("versionAfter");

    const QString number = QStringLiteral("101");
    const QStringList none;
    const QStringList earlier{QStringLiteral("-10 2009-03-11")};
    // The stored invoice is of 250.00 on 3 March, and its payment is expected as -250 dated one
    // day later.
    const QStringList paid{QStringLiteral("-250 2009-03-04")};
    QTest::newRow("paid invoice") << 3 << 1 << false << number << QStringLiteral("100") << paid << 4;
    QTest::newRow("open invoice") << 3 << 0 << false << number << QStringLiteral("100") << none << 4;
    // An earlier payment stops the conversion for this client: the invoice stays "101" and no -250
    // is added, yet the list still moves to version 4.
    QTest::newRow("client with a payment") << 3 << 1 << true << number << number << earlier << 4;
    QTest::newRow("second run on version 4") << 4 << 1 << false << number << number << none << 4;
    // A number that does not start with digits keeps its text.
    QTest::newRow("number with a prefix") << 3 << 1 << false << QStringLiteral("A-101") << QStringLiteral("A-101") << paid << 4;
    QTest::newRow("number with a suffix") << 3 << 0 << false << QStringLiteral("101-A") << QStringLiteral("100") << none << 4;
    QTest::newRow("empty number") << 3 << 0 << false << QString() << QString() << none << 4;
}

void TestServerStartup::paymentsFromPastInvoices()
{
    QFETCH(int, version);
    QFETCH(int, status);
    QFETCH(bool, hasPayment);
    QFETCH(QString, storedNumber);
    QFETCH(QString, number);
    QFETCH(QStringList, payments);
    QFETCH(int, versionAfter);

    OldInvoiceData old(version, status, hasPayment, storedNumber);
    // All Clients lists Ann's invoice too; converting it there would number it twice.
    QVERIFY(ClientList::sharedInstance().allClient());
    UpdateController::createPaymentsFromPastInvoices();

    // Has to come before the version check, because it reloads the list from disk.
    const ClientPtr ann = old.storedAnn();
    QVERIFY(ann);
    QCOMPARE(int(ClientList::sharedInstance().versionNumber()), versionAfter);
    const QList<ArchivedInvoicePtr> invoices = ann->invoices();
    QCOMPARE(invoices.size(), 1);
    QCOMPARE(invoices.first()->invoiceNumber(), number);
    // Each payment becomes text such as "-250 2009-03-04". A missing amount turns into
    // not-a-number, so it shows up as a mismatch.
    QStringList stored;
    for (const PaymentPtr &payment : ann->payments())
        stored.append(payment->amount().value_or(Decimal::notANumber()).toString() + u' ' + payment->dateReceived().date().toString(Qt::ISODate));
    QCOMPARE(stored, payments);
    QCOMPARE(UpdateController::clientAlreadyHasPaymentsAdded(*ann), !payments.isEmpty());
}

void TestServerStartup::launchAndQuit_data()
{
    QTest::addColumn<int>("storedVersion");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("notices");

    QTest::newRow("current data") << 5 << 0 << 0;
    // The notice's quit ends the running loop, which it could not before the loop ran.
    QTest::newRow("declined upgrade notice") << 1 << 1 << 1;
}

// Setting up the service and asking for the load must not load yet; the client appears once exec()
// runs. The check for a missing client before the loop pins that order down.
void TestServerStartup::launchAndQuit()
{
    QFETCH(int, storedVersion);
    QFETCH(int, button);
    QFETCH(int, notices);

    ClientFixture fixture;
    ClientPtr ann = Client::initWithAddressBookRecord(fixture.addPerson(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Acme"), false));
    ClientList::sharedInstance().insertInClients(ann, 0);
    ClientList::sharedInstance().setVersionNumber(quint32(storedVersion));
    QVERIFY(ClientList::sharedInstance().writeToDisk());
    forgetLoadedData();

    NoticeAnswer notice;
    notice.button = button;
    // The upgrade hooks are not given to notice, so a quit chosen in the alert is not just counted
    // there but has to end the event loop.
    ScopedHook<UserInterfaceServices> alertHook(notice);
    ServerController service;
    service.setupSameMachineService();
    QVERIFY(service.isOnline());
    service.loadClientDataWhenLaunched();
    QVERIFY(!ClientList::sharedInstance().clientWithId(ann->uniqueIdentifier()));

    bool ranOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, QCoreApplication::instance(), [&ranOut] {
        ranOut = true;
        QCoreApplication::quit();
    });
    // Ends the loop after 20 seconds if no quit arrives, and ranOut then tells this apart from a
    // proper quit.
    watchdog.start(20'000);
    if (notices == 0)
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit); // queued after the load
    QCoreApplication::exec();

    QVERIFY(!ranOut);
    QCOMPARE(notice.titles.size(), notices);
    // Quitting stopped the service.
    QVERIFY(!service.isOnline());
    if (notices == 0)
        QVERIFY(ClientList::sharedInstance().clientWithId(ann->uniqueIdentifier()));
    forgetLoadedData();
    QVERIFY(ClientList::sharedInstance().loadClients());
    // Neither row changes the stored version: 5 is current, and the declined notice leaves 1.
    QCOMPARE(int(ClientList::sharedInstance().versionNumber()), storedVersion);
}

// Runs on a QCoreApplication, whose event loop launchAndQuit() starts and ends.
QTEST_GUILESS_MAIN(TestServerStartup)
#include "tst_serverstartup.moc"
