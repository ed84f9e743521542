/*
 * Stores invoices, statements, reminders and payments for one client, then checks the balance,
 * status, overdue figures and document collections the client derives from them. The fixture links
 * each document to the client by identifier only, so the client has to find the documents itself
 * when a collection or figure is asked for. Tests that need the status or balance call
 * updateClientStatus once the data is in place and read the figures afterwards. Clients and
 * documents also live in class-wide tables shared by the whole process, and a simulated restart
 * empties both before the client is loaded again from its record. Due dates are set relative to
 * kClientTestNow, so what counts as overdue does not depend on the day of the run.
 */
#include "ClientTestSupport.h"

#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/PropertyList.h"

#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The three dates fix an order the tests lean on: an invoice on the 1st, a payment on the 5th, and
// a later document on the 7th.
const QDateTime March1(QDate(2009, 3, 1), QTime(9, 0), Qt::LocalTime);
const QDateTime March5(QDate(2009, 3, 5), QTime(9, 0), Qt::LocalTime);
const QDateTime March7(QDate(2009, 3, 7), QTime(9, 0), Qt::LocalTime);

// A client entered into the class-wide table, whose documents and payments are stored
// the way the data service stores them: the document in its folder, its identifier in
// the client's list, the payment in the payments file.
struct AccountFixture : ClientFixture
{
    // The base fixture and the client member are both complete before this body runs, so the table
    // receives a finished client.
    AccountFixture() { Client::addClient(client); }

    // Status and client identifier are set before writeToDisk, so the stored copy carries both. A
    // test that changes the returned document afterwards, for example with setIsEstimate, has to
    // write it again.
    template<class T = ArchivedInvoice>
    std::shared_ptr<T> document(double amount, const QDateTime &date, const QDateTime &due = {}, int status = AccountActivity::Open)
    {
        auto stored = ClientFixture::storedDocument<T>(amount, date, due);
        stored->setStatus(status);
        stored->setClientIdentifier(client->uniqueIdentifier());
        stored->writeToDisk();
        // The client gets the identifier, not the object, so its collections are built by looking
        // the document up.
        client->insertInInvoiceIds(stored->uniqueIdentifier(), -1);
        return stored;
    }

    // Amounts are signed text: a payment of 60 is passed as "-60" and lowers the running balance.
    // Text also keeps the digits exact where a double could not.
    PaymentPtr pay(const QString &amount, const QDateTime &date, const QString &notes = {})
    {
        PaymentPtr made = ClientFixture::payment(amount, date, notes);
        client->insertObjectInPaymentsAtIndex(made, -1);
        client->writePaymentsToDisk();
        return made;
    }

    // What the client reads at the next start: its record, documents and payments.
    ClientPtr reloaded()
    {
        // The record is taken before the tables are emptied. Afterwards the result can only come
        // from this record and the stored files; the fixture's own client member still points to
        // the old object, so tests must go on with the returned one.
        const QVariantMap record = client->dictionary();
        Client::removeAllClients();
        ArchivedInvoice::removeAllInvoices();
        return Client::loadWithDictionary(record);
    }

    std::shared_ptr<Client> client = std::make_shared<Client>();
};

} // namespace

// Qt Test runs the private slots as tests and calls a slot with the same name plus _data first to
// fill its rows. A new test has to be declared as a slot here to run at all.
class TestClientAccount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runningBalance_data();
    void runningBalance();
    void status_data();
    void status();
    void collectionsByKind();
    void documentEditsAnnounced();
    void removedDocumentStaysGone();
    void openDocumentsSummary_data();
    void openDocumentsSummary();
    void summaryMissingReadsDocuments();
    void summaryKeptUntilInvoicesAreRead();
    void invoiceValues();
    void displayFigures();
};

// The locales differ in grouping, decimal sign and fraction digits, while the expected balances
// are plain decimal text. A calculation that went through localized text would miss them.
void TestClientAccount::runningBalance_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("invoiceAmount");
    QTest::addColumn<QString>("paymentAmount");
    QTest::addColumn<QStringList>("expected");

    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("invoice, then part payment") << us << 100.0 << u"-60.00"_s << QStringList{u"100"_s, u"40"_s};
    // 1234.56 - 234.56 = 1000, in a locale where the point groups thousands and the comma marks
    // the fraction.
    QTest::newRow("German grouping") << QLocale(QLocale::German, QLocale::Germany) << 1234.56 << u"-234.56"_s << QStringList{u"1234.56"_s, u"1000"_s};
    QTest::newRow("Swiss grouping") << QLocale(QLocale::German, QLocale::Switzerland) << 1234567.85 << u"-0.05"_s
                                    << QStringList{u"1234567.85"_s, u"1234567.8"_s};
    QTest::newRow("French spaces") << QLocale(QLocale::French, QLocale::France) << 9876.5 << u"-1000.25"_s << QStringList{u"9876.5"_s, u"8876.25"_s};
    // The expected balances are whole yen: 100.4 counts as 100, and after the payment 40 is left.
    // Rounding the payment to -61 before subtracting would give 39 instead.
    QTest::newRow("yen has no fraction digits") << QLocale(QLocale::Japanese, QLocale::Japan) << 100.4 << u"-60.5"_s << QStringList{u"100"_s, u"40"_s};
    // Beyond a double's 15 digits: exact only without a detour through text or double.
    QTest::newRow("more digits than a double holds") << us << 1.01 << u"-9876543210987654.32"_s << QStringList{u"1.01"_s, u"-9876543210987653.31"_s};
}

void TestClientAccount::runningBalance()
{
    QFETCH(QLocale, locale);
    QFETCH(double, invoiceAmount);
    QFETCH(QString, paymentAmount);
    QFETCH(QStringList, expected);
    AccountFixture fixture;
    // Set before anything is stored or computed, so that every amount passes through the code
    // under the row's locale.
    QLocale::setDefault(locale);
    // The payment is stored before the invoice although it is dated later. The invoice must still
    // come first in the activities, so the order has to follow the dates and not the order of
    // entry.
    fixture.pay(paymentAmount, March5);
    fixture.document(invoiceAmount, March1);

    const QList<AccountActivityPtr> activities = fixture.client->accountActivities();
    QCOMPARE(activities.size(), 2);
    QCOMPARE(activities.first()->activityType(), AccountActivity::ActivityTypeInvoice);
    QCOMPARE(activities.size(), expected.size());
    // Every activity carries the balance reached after it, so an invoice of 100 and a payment of
    // 60 give 100, then 40.
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(*activities[i]->balance(), Decimal::fromString(expected[i]));
    // The client's own balance must agree with that of the last activity.
    fixture.client->updateClientStatus();
    QCOMPARE(*fixture.client->balance(), Decimal::fromString(expected.last()));
}

// The rows fix which condition wins. An overdue invoice gives 5 even without projects; an open
// project or an unpaid balance gives 4; with nothing owed, listed projects give 2 and no projects
// give 1.
void TestClientAccount::status_data()
{
    QTest::addColumn<bool>("projectListed");
    QTest::addColumn<int>("loadedProject"); // -1 none, else its status
    QTest::addColumn<double>("invoice"); // 0: none
    QTest::addColumn<int>("dueInDays"); // 0: no due date
    QTest::addColumn<QString>("payment"); // empty: none
    QTest::addColumn<QString>("later"); // a document after the payment
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("balance");

    QTest::newRow("no projects") << false << -1 << 0.0 << 0 << QString() << QString() << 1 << u"0"_s;
    QTest::newRow("listed, none loaded, nothing owed") << true << -1 << 0.0 << 0 << QString() << QString() << 2 << u"0"_s;
    QTest::newRow("open project") << true << int(Project::Open) << 0.0 << 0 << QString() << QString() << 4 << u"0"_s;
    // 100 - 60 leaves 40, which keeps the status at 4 although the project is settled. The next
    // row pays the full 100 and drops to 2.
    QTest::newRow("settled project, unpaid balance") << true << int(Project::Settled) << 100.0 << 10 << u"-60"_s << QString() << 4 << u"40"_s;
    QTest::newRow("settled project, paid up") << true << int(Project::Settled) << 100.0 << 10 << u"-100"_s << QString() << 2 << u"0"_s;
    QTest::newRow("overdue unpaid invoice whatever the projects") << false << -1 << 100.0 << -1 << QString() << QString() << 5 << u"100"_s;
    // In the last three rows a document dated after the payment must leave the balance alone:
    // counting the canceled invoice or the estimate of 70 would give 110 instead of 40.
    QTest::newRow("reminder after the payment") << true << -1 << 100.0 << 10 << u"-60"_s << u"reminder"_s << 4 << u"40"_s;
    QTest::newRow("canceled invoice after the payment") << true << -1 << 100.0 << 10 << u"-60"_s << u"canceled"_s << 4 << u"40"_s;
    QTest::newRow("estimate after the payment") << true << -1 << 100.0 << 10 << u"-60"_s << u"estimate"_s << 4 << u"40"_s;
}

void TestClientAccount::status()
{
    QFETCH(bool, projectListed);
    QFETCH(int, loadedProject);
    QFETCH(double, invoice);
    QFETCH(int, dueInDays);
    QFETCH(QString, payment);
    QFETCH(QString, later);
    QFETCH(int, status);
    QFETCH(QString, balance);
    AccountFixture fixture;
    Client &client = *fixture.client;
    // Only an identifier is listed and no project is stored under it, which gives the case of a
    // known project that is not loaded.
    if (projectListed)
        client.insertInProjectIds(generateUniqueId(), 0);
    if (loadedProject >= 0) {
        const ProjectPtr project = ClientFixture::storedProject(u"Work"_s);
        project->setProjectStatus(loadedProject);
        client.insertInProjects(project, 0);
    }
    // Zero days stands for no due date and passes an invalid QDateTime; -1 puts the due date a day
    // before the test's present, 10 puts it ahead.
    if (invoice != 0)
        fixture.document(invoice, March1, dueInDays ? kClientTestNow.addDays(dueInDays) : QDateTime());
    if (!payment.isEmpty())
        fixture.pay(payment, March5);
    if (later == u"reminder"_s)
        fixture.document<InvoiceReminder>(0, March7);
    else if (later == u"canceled"_s)
        fixture.document(70, March7, {}, AccountActivity::Canceled);
    else if (later == u"estimate"_s) {
        // The helper has already written this document as an ordinary invoice, so the estimate
        // flag needs a second write to reach the stored copy.
        const auto estimate = fixture.document(70, March7);
        estimate->setIsEstimate(true);
        estimate->writeToDisk();
    }

    client.updateClientStatus();
    QCOMPARE(client.clientStatus(), status);
    QCOMPARE(*client.balance(), Decimal::fromString(balance));
    QCOMPARE(client.hasUnpaidBalance(), Decimal::fromString(balance).isPositive());
    // The expected overdue figures are derived from the status: the one row with status 5 has a
    // single overdue invoice of 100. A further overdue row with another amount would need its own
    // column.
    QCOMPARE(*client.numberOverdueInvoices(), status == 5 ? 1 : 0);
    QCOMPARE(*client.overdueBalance(), Decimal::fromInt(status == 5 ? 100 : 0));
}

// One identifier list feeds all four collections; the document's class and its estimate flag
// decide where it goes. The fifth identifier has no document and drops out, which leaves four
// activities.
void TestClientAccount::collectionsByKind()
{
    AccountFixture fixture;
    const auto invoice = fixture.document(100, March1);
    auto estimate = fixture.document(50, March1);
    estimate->setIsEstimate(true);
    estimate->writeToDisk();
    const auto statement = fixture.document<ArchivedStatement>(5, March5);
    const auto reminder = fixture.document<InvoiceReminder>(0, March7);
    fixture.client->insertInInvoiceIds(generateUniqueId(), -1); // a document that is gone

    Client &client = *fixture.client;
    QCOMPARE(client.invoices().size(), 1);
    QCOMPARE(client.invoices().first()->uniqueIdentifier(), invoice->uniqueIdentifier());
    QCOMPARE(client.estimates().size(), 1);
    QCOMPARE(client.estimates().first()->uniqueIdentifier(), estimate->uniqueIdentifier());
    QCOMPARE(client.statements().size(), 1);
    QCOMPARE(client.statements().first()->uniqueIdentifier(), statement->uniqueIdentifier());
    QCOMPARE(client.invoiceReminders().size(), 1);
    QCOMPARE(client.invoiceReminders().first()->uniqueIdentifier(), reminder->uniqueIdentifier());
    QCOMPARE(client.invoiceForId(invoice->uniqueIdentifier()), client.invoices().first());
    QCOMPARE(client.accountActivities().size(), 4);
    // The rebuilt documents are the client's and entered into the document table.
    QCOMPARE(ArchivedInvoice::archivedInvoiceForId(invoice->uniqueIdentifier()), client.invoices().first());
    QCOMPARE(client.invoices().first()->clientIdentifier(), client.uniqueIdentifier());

    // The payments file is read on first use.
    fixture.pay(u"-10"_s, March5, u"cash"_s);
    // This client shares nothing with the first but the payments identifier, so the payment it
    // returns has to come from the file that pay() wrote.
    Client fresh;
    fresh.setPaymentsIdentifier(client.paymentsIdentifier());
    QCOMPARE(fresh.payments().size(), 1);
    QCOMPARE(fresh.payments().first()->notes(), u"cash"_s);
}

void TestClientAccount::documentEditsAnnounced()
{
    AccountFixture fixture;
    Client &client = *fixture.client;
    // All three observers append to one list, so the final comparison checks the order of the
    // notifications as well as their names. A replacement is announced under the key "invoices",
    // not as an addition plus a removal.
    QStringList names;
    ScopedObserver added(ChangeNotifications::RelationshipValueAdded, &client, [&names](const Notification &n) { names.append(n.name); });
    ScopedObserver replaced(u"invoices"_s, &client, [&names](const Notification &n) { names.append(n.name); });
    ScopedObserver removed(ChangeNotifications::RelationshipValueRemoved, &client, [&names](const Notification &n) { names.append(n.name); });

    // Stored without any link to the client, so the client identifier checked below must have been
    // set by insertInInvoices.
    const auto invoice = ClientFixture::storedDocument(100, March1);
    client.insertInInvoices(invoice, 0);
    QCOMPARE(invoice->clientIdentifier(), client.uniqueIdentifier());
    auto replacement = std::make_shared<ArchivedInvoice>();
    // Sharing the identifier makes the replacement take the old object's place in the document
    // table, and lets the old invoice's folder path still name the right folder in the checks
    // below.
    replacement->setUniqueIdentifier(invoice->uniqueIdentifier());
    replacement->setInvoiceAmount(120);
    client.replaceObjectInInvoicesAtIndex(0, replacement);
    QCOMPARE(ArchivedInvoice::archivedInvoiceForId(invoice->uniqueIdentifier()), replacement);
    // Replacing keeps the stored folder where it is.
    QVERIFY(QFileInfo::exists(*invoice->folderPath()));
    client.removeInInvoices(replacement, 0);
    QVERIFY(client.invoices().isEmpty());
    QVERIFY(!QFileInfo::exists(*invoice->folderPath()));
    QCOMPARE(names, (QStringList{ChangeNotifications::RelationshipValueAdded, u"invoices"_s, ChangeNotifications::RelationshipValueRemoved}));
}

void TestClientAccount::removedDocumentStaysGone()
{
    AccountFixture fixture;
    const auto estimate = fixture.document(50, March1);
    estimate->setIsEstimate(true);
    estimate->writeToDisk();
    Client &client = *fixture.client;
    QCOMPARE(client.estimates().size(), 1);

    // An emptied list is rebuilt from the identifiers: a listed document comes back.
    client.removeInEstimates(client.estimates().first(), 0);
    QCOMPARE(client.estimates().size(), 1);
    client.removeInEstimates(client.estimates().first(), 0);
    // Dropping the identifier is what makes the removal last, also across a restart. The call
    // returns true when the identifier was listed and false on the second try.
    QVERIFY(client.removeFromInvoiceIds(estimate->uniqueIdentifier()));
    QVERIFY(client.estimates().isEmpty());
    QVERIFY(!client.removeFromInvoiceIds(estimate->uniqueIdentifier()));
    QVERIFY(fixture.reloaded()->estimates().isEmpty());
}

void TestClientAccount::openDocumentsSummary_data()
{
    QTest::addColumn<QDateTime>("due");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("overdueInvoices");
    QTest::addColumn<int>("overdueStatements");
    QTest::addColumn<QString>("overdueBalance");

    QTest::newRow("invoice due earlier today") << kClientTestNow.addSecs(-3600) << u"Invoice"_s << 1 << 0 << u"80.5"_s;
    // The boundary is inclusive and works on the time of day: due exactly now is overdue, due 60
    // seconds later is not.
    QTest::newRow("invoice due now") << kClientTestNow << u"Invoice"_s << 1 << 0 << u"80.5"_s;
    QTest::newRow("invoice due later today") << kClientTestNow.addSecs(60) << u"Invoice"_s << 0 << 0 << u"0"_s;
    QTest::newRow("no type is an invoice") << kClientTestNow.addDays(-3) << QString() << 1 << 0 << u"80.5"_s;
    // A statement has its own count, but its amount goes into the same overdue balance as that of
    // invoices.
    QTest::newRow("statement") << kClientTestNow.addDays(-3) << u"Statement"_s << 0 << 1 << u"80.5"_s;
    QTest::newRow("no due date") << QDateTime() << u"Invoice"_s << 0 << 0 << u"0"_s;
}

void TestClientAccount::openDocumentsSummary()
{
    QFETCH(QDateTime, due);
    QFETCH(QString, type);
    QFETCH(int, overdueInvoices);
    QFETCH(int, overdueStatements);
    QFETCH(QString, overdueBalance);
    AccountFixture fixture;
    QVariantMap entry{{u"uniqueIdentifier"_s, generateUniqueId()}, {u"invoiceAmount"_s, 80.5}};
    if (due.isValid())
        entry.insert(u"dueDate"_s, due);
    // A null type leaves the key out of the entry altogether, which is the "no type is an invoice"
    // row.
    if (!type.isNull())
        entry.insert(u"type"_s, type);
    // The second entry falls due in five days and must add nothing; if it counted, the balance
    // would be 1080.5 instead of 80.5.
    const QVariantList summary{entry, QVariantMap{{u"dueDate"_s, kClientTestNow.addDays(5)}, {u"invoiceAmount"_s, 1000}}};
    // The record as the clients file holds it; no document exists, none is read.
    const QVariantMap record{{u"addressBookId"_s, u"C1"_s}, {u"openInvoicesInfo"_s, summary}};
    QVERIFY(!PropertyList::toXml(record).isEmpty());
    const ClientPtr client = Client::loadWithDictionary(record);
    QCOMPARE(*client->numberOverdueInvoices(), overdueInvoices);
    QCOMPARE(*client->numberOverdueStatements(), overdueStatements);
    QCOMPARE(*client->overdueBalance(), Decimal::fromString(overdueBalance));
}

void TestClientAccount::summaryMissingReadsDocuments()
{
    AccountFixture fixture;
    // No invoice, an overdue statement with a late fee: the summary is nil, so a
    // restart computes the overdue balance from the documents.
    fixture.document<ArchivedStatement>(12.5, March1, kClientTestNow.addDays(-2));
    fixture.client->updateClientStatus();
    fixture.client->reloadInvoices();
    QVERIFY(!fixture.client->dictionary().contains(u"openInvoicesInfo"_s));

    const ClientPtr reloaded = fixture.reloaded();
    QVERIFY(!reloaded->openInvoicesInfo());
    QCOMPARE(*reloaded->overdueBalance(), Decimal::fromString(u"12.5"_s));
}

void TestClientAccount::summaryKeptUntilInvoicesAreRead()
{
    AccountFixture fixture;
    const auto invoice = fixture.document(80, March1, kClientTestNow.addDays(-1));
    // Past its due date but paid, so it stays out of the summary; otherwise the figures below
    // would be 2 and 100 instead of 1 and 80.
    fixture.document(20, March1, kClientTestNow.addDays(-1), AccountActivity::Paid);
    // Called for its effect: it makes the client read its invoices before the record with the
    // summary is taken.
    fixture.client->invoices();
    const QVariantList summary = fixture.client->dictionary().value(u"openInvoicesInfo"_s).toList();
    QCOMPARE(summary.size(), 1);
    QCOMPARE(summary.first().toMap().value(u"uniqueIdentifier"_s).toString(), invoice->uniqueIdentifier());

    // A restart takes the figures from the summary, and writing the record again before
    // the invoices are read keeps the summary.
    const ClientPtr reloaded = fixture.reloaded();
    QCOMPARE(*reloaded->numberOverdueInvoices(), 1);
    QCOMPARE(*reloaded->overdueBalance(), Decimal::fromInt(80));
    QCOMPARE(reloaded->dictionary().value(u"openInvoicesInfo"_s).toList().size(), 1);
}

void TestClientAccount::invoiceValues()
{
    AccountFixture fixture;
    fixture.pay(u"-30"_s, March1, u"cheque 12"_s);
    fixture.document(200, QDateTime(QDate(2009, 3, 3), QTime(9, 0))); // B
    fixture.document(50, QDateTime(QDate(2009, 3, 4), QTime(9, 0))); // A, the newest
    auto estimate = fixture.document(999, March7);
    estimate->setIsEstimate(true);
    estimate->writeToDisk();

    fixture.client->updateInvoiceValues();
    const QVariantMap values = fixture.client->invoiceValues();
    // -30 + 200 + 50 = 220. The estimate of 999 has the latest date, yet it counts neither here
    // nor as the newest invoice, so the previous invoice is the one of 200.
    QCOMPARE(values.value(u"balance"_s).value<Decimal>(), Decimal::fromInt(220));
    QCOMPARE(values.value(u"previousInvoiceAmount"_s).value<Decimal>(), Decimal::fromInt(200));
    QCOMPARE(values.value(u"lastPaymentAmount"_s).value<Decimal>(), Decimal::fromInt(-30));
    QCOMPARE(values.value(u"lastPaymentNotes"_s).toString(), u"cheque 12"_s);
    QCOMPARE(values.value(u"lastPaymentDate"_s).toDateTime(), March1);

    // Without payments the walk reaches the oldest document.
    AccountFixture unpaid;
    unpaid.document(10, March1);
    unpaid.document(20, March5);
    unpaid.client->updateInvoiceValues();
    QCOMPARE(unpaid.client->invoiceValues().value(u"previousInvoiceAmount"_s).value<Decimal>(), Decimal::fromInt(10));
    QVERIFY(!unpaid.client->invoiceValues().contains(u"lastPaymentAmount"_s));
}

void TestClientAccount::displayFigures()
{
    AccountFixture fixture;
    Client &client = *fixture.client;
    client.setLastName(u"Doe"_s);
    client.setFirstName(u"John"_s);
    // Zero is shown as nothing: the display getters return an empty optional, for the balance and
    // for the overdue count alike.
    client.setBalance(0);
    QVERIFY(!client.displayBalance());
    QCOMPARE(client.color(), QColor(Qt::black));
    client.setNumberOverdueInvoices(0);
    QVERIFY(!client.displayNumberOverdueInvoices());

    fixture.document(1234.5, March1, kClientTestNow.addDays(-1));
    client.updateClientStatus();
    QCOMPARE(*client.displayBalance(), Decimal::fromString(u"1234.5"_s));
    QCOMPARE(*client.displayNumberOverdueInvoices(), 1);
    QCOMPARE(client.color(), QColor(Qt::red));
    QCOMPARE(client.clientStatusImage(), u"red.tif"_s);
    QCOMPARE(client.tableViewToolTipForBalance(), u"Doe, John has a balance of 1,234.50."_s);
    QCOMPARE(client.tableViewToolTipForOverdueInvoices(), u"Doe, John has 1 overdue invoices."_s);
    // Looking the value up by key must give the same result as calling the getter.
    QCOMPARE(client.valueForKey(u"displayBalance"_s).value<Decimal>(), Decimal::fromString(u"1234.5"_s));

    client.setBalance(QVariant::fromValue(Decimal::fromInt(5)));
    // The status is set by hand while 5 is still owed, which shows that the image follows the
    // stored status and not the balance.
    client.setClientStatus(Client::Settled);
    QCOMPARE(client.clientStatusImage(), u"green.tif"_s);
    client.setClientStatus(Client::NeverComputed);
    QCOMPARE(client.clientStatusImage(), u"yellow.tif"_s);
    client.setClientStatus(Client::NoProjects);
    QCOMPARE(client.clientStatusImage(), QString());
}

// Runs the tests under QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestClientAccount)
#include "tst_clientaccount.moc"
