/*
 * Checks what the billing pane hands to other programs: a tab-separated transaction file and a
 * transaction sent over D-Bus. init() starts the service and replaces the file dialog with a
 * chooser that answers with a path in the test's temporary folder, so exportIIF() runs without a
 * window and the tests read the file back. For the transaction, a FinancePeer on its own bus
 * connection records what arrives. Both exports are checked against activities put into the pane
 * directly and, for the paid mark and the client's name, against what the service holds.
 */
#include "BillingServiceTest.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/dates/Clock.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "panes/FileExport.h"
#include "panes/billing/BillingExports.h"
#include "panes/billing/BillingFilterModel.h"
#include "shell/exchange/InterAppCommunication.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace BillingTest;

namespace {

// The finance application on the private session bus: it owns its name and keeps what
// reaches it.
class FinancePeer : public QObject
{
    Q_OBJECT

public:
    // Uses a named connection of its own, apart from the one the test process shares, so that it
    // stands on the bus as a separate application.
    FinancePeer()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"finance"_s))
    {
        // Empty service and path match any sender, so the peer need not know where the signal
        // comes from. It listens before it takes its name, so nothing sent to a visible peer is
        // missed.
        m_bus.connect(QString(), QString(), InterAppCommunication::Interface, u"Notification"_s, this, SLOT(heard(QDBusMessage)));
        m_bus.registerService(InterAppCommunication::BusName);
    }
    // Gives up the connection by name, so the next test can open one called "finance" afresh.
    ~FinancePeer() override { QDBusConnection::disconnectFromBus(m_bus.name()); }

    // The user information of each transaction heard.
    QList<QVariantMap> transactions;

public Q_SLOTS:
    void heard(const QDBusMessage &message)
    {
        // Other notifications may use the same interface; only the ones that add a transaction are
        // kept.
        if (message.arguments().value(0).toString() != u"DNAddTransaction"_s)
            return;
        QVariantMap info;
        // A dictionary inside a D-Bus variant arrives still packed as a QDBusArgument and has to
        // be streamed out into the map.
        message.arguments().value(1).value<QDBusArgument>() >> info;
        transactions.append(info);
    }

private:
    QDBusConnection m_bus;
};

QString readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing file fails the comparisons instead
    // of stopping the test.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The helpers' activities are of "client-1"; the fixture's client is the service's.
void moveToClient(const AccountActivityPtr &activity, const QString &client)
{
    // Leaves alone any activity that was given another client on purpose, such as the unknown
    // "gone" in the data.
    if (activity->clientIdentifier() != u"client-1"_s)
        return;
    if (const auto document = std::dynamic_pointer_cast<ArchivedInvoice>(activity))
        document->setClientIdentifier(client);
    else if (const auto received = std::dynamic_pointer_cast<JUVPayment>(activity))
        received->setClientIdentifier(client);
}

} // namespace

// The billing pane's transaction file and finance transactions, over the real in-process
// service's clients: the file's lines, where it goes and what happens to a file already
// there, and the transaction on a private session bus.
class TestBillingExports : public BillingServiceTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void transactionFile_data();
    void transactionFile();
    void paidAsStored();
    void writtenWhereChosen();
    void transactionToFinance();
    void renamedClient();

private:
    // The paths the pane suggested to the file dialog, in order, gathered by the chooser of
    // init().
    QStringList m_suggested;
};

void TestBillingExports::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestBillingExports::init()
{
    // Comes first because the temporary folder used below belongs to the running fixture.
    startService();
    m_suggested.clear();
    const QString out = m_root->filePath(u"out"_s);
    // Answers with a name without an extension, while the tests read "out.iif": the export adds
    // the extension itself.
    FileExport::setChooser([this, out](QWidget *, const QString &, const QString &suggested, const QString &) {
        m_suggested.append(suggested);
        return out;
    });
}

void TestBillingExports::cleanup()
{
    // The chooser refers to this test's members, so it is removed before anything else is taken
    // down.
    FileExport::setChooser({});
    InterAppCommunication::resetSharedInstance();
    stopService();
}

// The rows are built before init() has started a service, so the client's real identifier is not
// known yet. The test puts it in later through moveToClient().
void TestBillingExports::transactionFile_data()
{
    QTest::addColumn<QList<AccountActivityPtr>>("activities");
    QTest::addColumn<QString>("lines");

    // Without activities the file is still written, with just the header and the closing line.
    QTest::newRow("empty pane") << QList<AccountActivityPtr>{} << QString();

    // Paid gives "Y", canceled "N"; the estimate, statement, reminder and payment no line.
    auto paid = document(u"March work"_s, u"1500"_s, AccountActivity::Paid, day(-10), day(20));
    auto canceled = document(u"Dropped"_s, u"80"_s, AccountActivity::Canceled, day(-9), day(21));
    auto estimate = document(u"Estimate"_s, u"30"_s, AccountActivity::Open, day(-8));
    estimate->setIsEstimate(true);
    // The day offsets count from March 15, 2009: ten days before is 3/5/09 and twenty after is
    // 4/4/09. Of the six activities only the two invoices give a line.
    QTest::newRow("paid, canceled, no estimates") << QList<AccountActivityPtr>{paid,
                                                                               estimate,
                                                                               canceled,
                                                                               document<ArchivedStatement>(u"S"_s, u"5"_s),
                                                                               reminder(u"R"_s, canceled),
                                                                               payment(u"M"_s, u"-40"_s)}
                                                  << u"TRNS\tINVOICE\t3/5/09\tAccounts Receivable\tSmith\t1,500.00\tMarch work\t4/4/09\tY\t\n"
                                                     u"TRNS\tINVOICE\t3/6/09\tAccounts Receivable\tSmith\t80.00\tDropped\t4/5/09\tN\t\n"_s;

    // No notes, no due date, a client the list does not know: "missing", never a blank.
    auto bare = document(QString(), u"100000.01"_s, AccountActivity::Open, day(-1));
    bare->setClientIdentifier(u"gone"_s);
    QTest::newRow("missing") << QList<AccountActivityPtr>{bare}
                             << u"TRNS\tINVOICE\t3/14/09\tAccounts Receivable\tmissing\t100,000.01\tmissing\tmissing\tN\t\n"_s;

    // Tabs and line breaks in notes would split columns and lines.
    QTest::newRow("tabs and line breaks") << QList<AccountActivityPtr>{document(u"a\tb\nc\r\nd\u2028e"_s, u"-12.5"_s, AccountActivity::Open, day(-2))}
                                          << u"TRNS\tINVOICE\t3/13/09\tAccounts Receivable\tSmith\t-12.50\ta b c  d e\tmissing\tN\t\n"_s;
}

void TestBillingExports::transactionFile()
{
    QFETCH(QList<AccountActivityPtr>, activities);
    QFETCH(QString, lines);
    for (const AccountActivityPtr &activity : activities)
        moveToClient(activity, m_smith);
    m_pane->setAccountActivities(pushed(activities));
    // Whatever the filters show.
    m_pane->filterAccountActivities(BillingFilterModel::Estimates, true);
    QVERIFY(m_pane->exportIIF());
    const QString expected = BillingExports::Header + lines + u"ENDTRNS"_s;
    QCOMPARE(readAll(m_root->filePath(u"out.iif"_s)), expected);
    // The dialog is offered a fixed name on the desktop, and is asked exactly once.
    QCOMPARE(m_suggested, QStringList{FileExport::desktopFolder() + u"/Invoices.iif"_s});
    QCOMPARE(m_alerts.titles, QStringList());
}

// PAID as the service stored it: an invoice its payment settled, one marked paid in the
// inspector and an open one, read back from the service with nothing set by hand.
void TestBillingExports::paidAsStored()
{
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    // All three begin open, so a "Y" in the file can only come from what happens to them
    // afterwards.
    for (const auto &[name, amount] : {std::pair{u"Settled"_s, u"100"_s}, {u"Marked"_s, u"40"_s}, {u"Owed"_s, u"25"_s}}) {
        auto made = document(name, amount, AccountActivity::Open, day(-4), day(26));
        made->setClientIdentifier(m_smith);
        QVERIFY(gateway.setArchivedInvoice(made, m_smith));
    }
    m_pane->setCurrentClients({ClientListController::clientSpecForId(m_smith)});
    // The identifiers used below are looked up among the listed activities, so all three have to
    // be there first.
    QTRY_COMPARE(m_pane->activities().size(), 3);
    const auto idOf = [this](const QString &name) {
        for (const AccountActivityPtr &activity : m_pane->activities()) {
            if (activity->notes() == name)
                return activity->uniqueIdentifier();
        }
        return QString();
    };
    // Received money is negative. The single allocation covers the invoice's full 100, which is
    // what settles it.
    QVERIFY(gateway.insertNewPayment(QVariantMap{{u"uniqueIdentifier"_s, u"cheque"_s},
                                                 {u"activityType"_s, AccountActivity::ActivityTypePayment},
                                                 {u"amount"_s, QVariant::fromValue(Decimal::fromInt(-100))},
                                                 {u"dateReceived"_s, day(-1)},
                                                 {u"paymentAllocations"_s,
                                                  QVariantList{QVariantMap{{u"uniqueIdentifier"_s, u"cheque-a"_s},
                                                                           {u"invoiceIdentifier"_s, idOf(u"Settled"_s)},
                                                                           {u"amount"_s, QVariant::fromValue(Decimal::fromInt(-100))}}}}},
                                     m_smith));
    // Sets the status to paid without any payment. The notes are sent along because the lines are
    // told apart by them at the end.
    QVERIFY(gateway.replaceAccountActivityWithId(idOf(u"Marked"_s), QVariantMap{{u"status"_s, 1}, {u"notes"_s, u"Marked"_s}}, m_smith));
    // Drops what the pane holds before fetching, so the statuses exported are the service's. Three
    // invoices and the payment make the four awaited.
    m_pane->setAccountActivities(std::nullopt);
    m_pane->fetchAccountActivityInfoFromServer();
    QTRY_COMPARE(m_pane->activities().size(), 4);
    QVERIFY(m_pane->exportIIF());
    QStringList paid;
    for (const QString &line : readAll(m_root->filePath(u"out.iif"_s)).split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        // A transaction line splits into ten fields, the last one empty because the line ends in a
        // tab. Field 6 holds the notes and field 8 the paid mark; the header and the closing line
        // do not pass this test.
        if (fields.size() == 10 && fields.first() == u"TRNS"_s)
            paid.append(fields.at(6) + u'=' + fields.at(8));
    }
    paid.sort();
    QCOMPARE(paid, (QStringList{u"Marked=Y"_s, u"Owed=N"_s, u"Settled=Y"_s}));
}

void TestBillingExports::writtenWhereChosen()
{
    const auto invoice = document(u"I"_s, u"10"_s);
    moveToClient(invoice, m_smith);
    m_pane->setAccountActivities(pushed({invoice}));
    const QString target = m_root->filePath(u"out.iif"_s);
    QFile existing(target);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    // Content the export would never write, so the file shows whether it was touched.
    existing.write("kept");
    existing.close();

    // Declined: the file stays as it was.
    m_alerts.answer = 0;
    QVERIFY(!m_pane->exportIIF());
    QCOMPARE(m_alerts.titles, QStringList{u"Replace \"out.iif\"?"_s});
    QCOMPARE(readAll(target), u"kept"_s);
    // Agreed: replaced.
    m_alerts.answer = 1;
    QVERIFY(m_pane->exportIIF());
    QVERIFY(readAll(target).startsWith(BillingExports::Header));

    // Cancelled in the file dialog: nothing asked, nothing written.
    m_alerts.titles.clear();
    // An empty path is how the dialog reports that it was cancelled.
    FileExport::setChooser([](QWidget *, const QString &, const QString &, const QString &) { return QString(); });
    QVERIFY(!m_pane->exportIIF());
    QCOMPARE(m_alerts.titles, QStringList());

    // A folder that is not there: the failure is told, not passed over.
    const QString nowhere = m_root->filePath(u"missing-folder/out"_s);
    FileExport::setChooser([nowhere](QWidget *, const QString &, const QString &, const QString &) { return nowhere; });
    QVERIFY(!m_pane->exportIIF());
    QCOMPARE(m_alerts.titles, QStringList{u"The File Could Not Be Saved"_s});
    QVERIFY(m_alerts.texts.last().contains(u"missing-folder"_s));
    // A folder in place of the file.
    QVERIFY(QDir(m_root->path()).mkdir(u"folder.iif"_s));
    const QString folder = m_root->filePath(u"folder.iif"_s);
    FileExport::setChooser([folder](QWidget *, const QString &, const QString &, const QString &) { return folder; });
    QVERIFY(!m_pane->exportIIF());
    // The titles were last cleared before the cancelled dialog, so this is the missing folder's
    // alert plus exactly one for the directory standing at the chosen path.
    QCOMPARE(m_alerts.titles.size(), 2);
}

void TestBillingExports::transactionToFinance()
{
    // Without a bus the transaction could not arrive, and the wait below would fail without saying
    // why.
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test runs on a private session bus");
    FinancePeer finance;
    // Drops any instance left from before, so that the next use starts anew with the peer already
    // on the bus.
    InterAppCommunication::resetSharedInstance();
    auto received = payment(u"cheque 1001"_s, u"-100000.01"_s, QDateTime(QDate(2009, 3, 10), QTime(9, 30), Qt::UTC));
    received->setClientIdentifier(m_smith);
    const auto invoice = document(u"I"_s, u"10"_s);
    moveToClient(invoice, m_smith);
    m_pane->setAccountActivities(pushed({invoice, received}));

    // A document has no transaction.
    QVERIFY(m_pane->selectActivityWithId(invoice->uniqueIdentifier()));
    // The call returns true here as well and only beeps, so its result does not tell whether
    // anything was sent. The single transaction awaited below, with the payment's details, shows
    // that the invoice sent none.
    QVERIFY(m_pane->makeTransactionInFenro(u"A-2"_s));
    QCOMPARE(m_alerts.beeps, 1);

    QVERIFY(m_pane->selectActivityWithId(received->uniqueIdentifier()));
    QVERIFY(m_pane->makeTransactionInFenro(u"A-2"_s));
    QTRY_COMPARE(finance.transactions.size(), 1);
    const QVariantMap sent = finance.transactions.first();
    QCOMPARE(sent.value(u"DNAccountIdentifier"_s).toString(), u"A-2"_s);
    // Money received is positive, its cents kept.
    QCOMPARE(sent.value(u"DNtransactionAmount"_s).toString(), u"100000.01"_s);
    QCOMPARE(sent.value(u"DNTransactionName"_s).toString(), u"Payment from Smith"_s);
    QCOMPARE(sent.value(u"DNtransactionMemo"_s).toString(), u"cheque 1001"_s);
    // The date travels as ISO text in UTC, matching the 9:30 UTC given to the payment.
    QCOMPARE(sent.value(u"DNtransactionDate"_s).toString(), u"2009-03-10T09:30:00Z"_s);
}

void TestBillingExports::renamedClient()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test runs on a private session bus");
    FinancePeer finance;
    InterAppCommunication::resetSharedInstance();
    auto received = payment(u"cheque 7"_s, u"-20"_s);
    received->setClientIdentifier(m_smith);
    const auto invoice = document(u"I"_s, u"10"_s);
    moveToClient(invoice, m_smith);
    m_pane->setAccountActivities(pushed({invoice, received}));
    QVERIFY(m_pane->selectActivityWithId(received->uniqueIdentifier()));
    const QString out = m_root->filePath(u"out.iif"_s);
    // The file and the transaction, each time named as the client list names the client now.
    const auto exported = [&] {
        // Removing the old file keeps the export from asking whether to replace it, which would
        // break the check at the end that no alert appeared.
        QFile::remove(out);
        const qsizetype heard = finance.transactions.size();
        // The signal arrives through the event loop, so the peer's count from before is kept and
        // the wait lasts until it has grown.
        return m_pane->exportIIF() && m_pane->makeTransactionInFenro(u"A-1"_s) && QTest::qWaitFor([&] { return finance.transactions.size() > heard; });
    };
    QVERIFY(exported());
    QVERIFY(readAll(out).contains(u"\tSmith\t"_s));
    QCOMPARE(finance.transactions.constLast().value(u"DNTransactionName"_s).toString(), u"Payment from Smith"_s);

    QVERIFY(NetClientController::sharedInstance().gateway().clientWithId(m_smith, u"Smith & Sons"_s, u"lastName"_s));
    // The new name reaches the client list only after the service reports the change, so it is
    // awaited before the pane is looked at.
    QTRY_COMPARE(ClientListController::clientSpecForId(m_smith)->clientName(), u"Smith & Sons"_s);
    // What the pane shows of the payment knows the new name before anything is exported.
    QCOMPARE(std::dynamic_pointer_cast<JUVPayment>(m_pane->selectedActivity())->clientName(), u"Smith & Sons"_s);
    QVERIFY(exported());
    // The ampersand has to come through unescaped, as the file is plain text.
    QVERIFY2(readAll(out).contains(u"\tSmith & Sons\t"_s), qPrintable(readAll(out)));
    QCOMPARE(finance.transactions.constLast().value(u"DNTransactionName"_s).toString(), u"Payment from Smith & Sons"_s);
    QCOMPARE(m_alerts.titles, QStringList());
}

QTEST_MAIN(TestBillingExports)
#include "tst_billingexports.moc"
