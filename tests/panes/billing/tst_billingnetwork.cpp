/*
 * Drives a billing pane in this process against a data service started as a separate process, with
 * two further logged-in clients acting as other users. Set-up builds the shared state in a fixed
 * order: folders, hooks, service, pane, connection, clients, invoices, then the logins. Changes go
 * out through a client's gateway, and the checks read the result back from the pane after a fresh
 * fetch. The service runs for the whole test case, so the first test works on Jones only and
 * leaves Smith's account to the second, whose rows each expect it untouched.
 */
#include "BillingTestSupport.h"
#include "NetTestSupport.h"
#include "ProjectsTestSupport.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ApplicationHooks.h"
#include "network/client/NetClientController.h"
#include "network/rules/JUVPermissionsManager.h"
#include "panes/clients/ClientListController.h"
#include "shell/registry/PaneRegistry.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace BillingTest;

namespace {

// Answers the edition question with no, so that code asking ApplicationHooks sees a multi-user
// edition. It takes effect only while m_editionHook holds it.
class NetworkEdition : public ApplicationHooks
{
public:
    bool singleUserVersion() const override { return false; }
};

Decimal dec(const char16_t *text)
{
    return Decimal::fromString(QStringView(text));
}

// The part of a payment that goes to one invoice. Amounts carry the payment's sign: money received
// is negative, so paying 30 of an invoice is passed as -30.
QVariantMap allocation(const QString &identifier, const QString &invoice, const Decimal &amount)
{
    return {{u"uniqueIdentifier"_s, identifier}, {u"invoiceIdentifier"_s, invoice}, {u"amount"_s, QVariant::fromValue(amount)}, {u"date"_s, day(-2)}};
}

// A payment as the payment sheet sends it.
QVariantMap paymentInfo(const QString &identifier, const QString &client, const Decimal &amount, const QVariantList &allocations)
{
    // The notes repeat the identifier, because shownNamed() and statuses() tell rows apart by
    // their notes; without it the payment could not be looked up as SP or P.
    return {{u"activityType"_s, AccountActivity::ActivityTypePayment},
            {u"uniqueIdentifier"_s, identifier},
            {u"clientIdentifier"_s, client},
            {u"amount"_s, QVariant::fromValue(amount)},
            {u"dateReceived"_s, day(-2)},
            {u"notes"_s, identifier},
            {u"paymentAllocations"_s, allocations}};
}

// "name:status" of each row the pane shows, in its order.
QString statuses(const BillingWindowController &pane)
{
    QStringList rows;
    for (const AccountActivityPtr &activity : pane.arrangedActivities())
        rows.append(u"%1:%2"_s.arg(activity->notes()).arg(activity->status()));
    // Sorted by text, so the expected strings hold whatever order the pane arranges its rows in:
    // A, then B, then P.
    rows.sort();
    return rows.join(u',');
}

// One value for each kind of change tried as the forbidden user. A new value needs a case in
// send() and a row in forbiddenChangesAreRefused_data(), or it is not tried.
enum class Request {
    Payment,
    PaymentValue,
    PaymentReplaced,
    PaymentDeleted,
    InvoiceDeleted,
    InvoiceMarkedPaid,
    InvoiceRemoved,
    InvoiceReplaced,
    NewInvoice,
    InvoiceInserted,
    Statement,
    Reminder,
    Estimate,
    NextInvoiceNumber,
};

} // namespace

// Lets QTest carry a Request in a data column. The macro specialises a template of Qt's, so it
// stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Request)

// The billing pane of a network client against the data service in a process of its own
// over loopback TLS: another user pays two invoices, edits the payment and deletes an
// invoice, and the pane follows the service's word on each; a user whose rules forbid
// billing is refused every request that changes an account, and nothing stored or shown
// changes.
class TestBillingNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void anotherUsersPaymentEditAndDeletion();
    void forbiddenChangesAreRefused_data();
    void forbiddenChangesAreRefused();

private:
    // A user listed on the service, logged in with its own password, whose pushes are
    // only noted.
    std::unique_ptr<NetClientController> logIn(const QString &name, std::unique_ptr<RecordingPushes> &pushes);
    // The pane shows the client afresh, as the service has it now.
    void showClient(const QString &client, qsizetype count);
    // The identifier of a new open invoice, named by its notes.
    QString makeInvoice(const QString &client, const QString &name, const QString &amount);
    AccountActivityPtr shownNamed(const QString &name) const;
    // Sends the request as the user of the gateway; whether it was taken.
    bool send(Request request, const NetClientGateway &gateway);

    std::optional<QTemporaryDir> m_root;
    // The pane is given a pointer to these settings, so they are released only after m_pane.
    std::optional<Defaults> m_paneDefaults;
    NetworkEdition m_edition;
    std::optional<ScopedHook<ApplicationHooks>> m_editionHook;
    RecordingAlerts m_alerts;
    std::optional<ScopedHook<UserInterfaceServices>> m_alertsHook;
    QProcess m_service;
    quint16 m_port = 0;
    std::unique_ptr<ClientListController> m_clients;
    std::unique_ptr<BillingWindowController> m_pane;
    std::unique_ptr<NetClientController> m_bea;
    std::unique_ptr<NetClientController> m_rick;
    // Each recorder is made from its client's own pushes object, so clean-up drops the recorder
    // before the client.
    std::unique_ptr<RecordingPushes> m_beaPushes;
    std::unique_ptr<RecordingPushes> m_rickPushes;
    QString m_smith;
    QString m_jones;
    QString m_s1;
    QString m_s2;
};

// A failed QVERIFY here ends the set-up at once, and Qt Test then skips the test functions, so
// these can rely on both clients, both invoices and both logins.
void TestBillingNetwork::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_root.emplace();
    const QString serverHome = m_root->filePath(u"server"_s);
    const QString serverFolder = m_root->filePath(u"server/folder"_s);
    // The service's users: Bea may do everything, Rick's rules forbid billing, invoices and
    // estimates.
    QVERIFY(listServiceUsers(serverHome, serverFolder,
                             {{u"Bea"_s, {}}, {u"Rick"_s, {{u"clientBilling"_s, true}, {u"createInvoices"_s, true}, {u"createEstimates"_s, true}}}}));
    Defaults &defaults = Defaults::standard();
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->filePath(u"client"_s));
    defaults.setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    AddressBook::resetSharedAddressBook();

    // Both hooks are in place before the service and the controllers start, so that nothing asks
    // for the edition or raises an alert earlier than they can answer.
    m_editionHook.emplace(m_edition);
    m_alertsHook.emplace(m_alerts);
    m_port = startService(m_service, serverHome, freeBasePort());
    QVERIFY(m_port != 0);
    m_clients = std::make_unique<ClientListController>();
    m_paneDefaults.emplace(m_root->filePath(u"pane.plist"_s));
    m_pane = std::make_unique<BillingWindowController>(&*m_paneDefaults);
    m_pane->paneView()->resize(760, 320);
    m_pane->paneView()->show();
    m_pane->setIsSelectedPane(true);

    // The pane's user is no listed user: it needs no password and no rule forbids it.
    NetClientController &me = NetClientController::sharedInstance();
    me.setPasswordPrompt([] { return QString(); });
    QVERIFY(me.createConnectionWithPort(m_port, u"127.0.0.1"_s));
    QVERIFY(me.requestAllClients());
    const auto smith = ProjectsTest::makeClient(*m_clients, u"Smith"_s);
    const auto jones = ProjectsTest::makeClient(*m_clients, u"Jones"_s);
    QVERIFY(smith && jones);
    m_smith = smith->uniqueIdentifier();
    m_jones = jones->uniqueIdentifier();

    // Smith owes 80 (S1, 30 of it paid by SP) and 40 (S2).
    m_s1 = makeInvoice(m_smith, u"S1"_s, u"80"_s);
    m_s2 = makeInvoice(m_smith, u"S2"_s, u"40"_s);
    QVERIFY(!m_s1.isEmpty() && !m_s2.isEmpty());
    // 80 + 40 - 30 leaves Smith with a balance of 90, the figure forbiddenChangesAreRefused()
    // checks after each row. S1 stays open, with 50 unpaid.
    QVERIFY(me.gateway().insertNewPayment(paymentInfo(u"SP"_s, m_smith, dec(u"-30"), {allocation(u"SP-S1"_s, m_s1, dec(u"-30"))}), m_smith));

    m_bea = logIn(u"Bea"_s, m_beaPushes);
    m_rick = logIn(u"Rick"_s, m_rickPushes);
    QVERIFY(m_bea && m_rick);
}

// Takes things down against the order of set-up: recorders, clients, pane, then the service, and
// last the hooks and folders the others used.
void TestBillingNetwork::cleanupTestCase()
{
    m_rickPushes.reset();
    m_rick.reset();
    m_beaPushes.reset();
    m_bea.reset();
    m_pane.reset();
    m_clients.reset();
    NetClientController::resetSharedInstance();
    // Killed and waited for, so that the process no longer holds files in the temporary folder
    // when m_root removes it.
    m_service.kill();
    m_service.waitForFinished();
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    AddressBook::resetSharedAddressBook();
    PaneRegistry::resetShared();
    m_alertsHook.reset();
    m_editionHook.reset();
    m_paneDefaults.reset();
    m_root.reset();
}

std::unique_ptr<NetClientController> TestBillingNetwork::logIn(const QString &name, std::unique_ptr<RecordingPushes> &pushes)
{
    auto user = std::make_unique<NetClientController>(name);
    pushes = std::make_unique<RecordingPushes>(user->pushes());
    // The name is captured by value, because the prompt can outlive this call's argument.
    user->setPasswordPrompt([name] { return passwordOf(name); });
    if (!user->createConnectionWithPort(m_port, u"127.0.0.1"_s))
        return nullptr;
    return user;
}

// Sets the client, asks for its rows and waits until exactly this many are listed. The count takes
// in payments as well as invoices: Smith's S1, S2 and SP make 3.
void TestBillingNetwork::showClient(const QString &client, qsizetype count)
{
    m_pane->setCurrentClients({ClientListController::clientSpecForId(client)});
    m_pane->fetchAccountActivityInfoFromServer();
    QTRY_COMPARE(m_pane->activities().size(), count);
}

// Stored through the pane's own connection, which no rule restricts. An empty result means that
// the service did not take the invoice.
QString TestBillingNetwork::makeInvoice(const QString &client, const QString &name, const QString &amount)
{
    auto made = document(name, amount, AccountActivity::Open, day(-4));
    made->setClientIdentifier(client);
    return NetClientController::sharedInstance().gateway().setArchivedInvoice(made, client) ? made->uniqueIdentifier() : QString();
}

AccountActivityPtr TestBillingNetwork::shownNamed(const QString &name) const
{
    for (const AccountActivityPtr &activity : m_pane->activities()) {
        if (activity->notes() == name)
            return activity;
    }
    return nullptr;
}

// Follows Jones's balance through three changes by Bea: 150.50 is owed, the payment brings it to
// 0, lowering an allocation leaves it at 0, and deleting an invoice takes it to -100.
void TestBillingNetwork::anotherUsersPaymentEditAndDeletion()
{
    const QString a = makeInvoice(m_jones, u"A"_s, u"100"_s);
    const QString b = makeInvoice(m_jones, u"B"_s, u"50.50"_s);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    showClient(m_jones, 2);
    QCOMPARE(m_pane->clientBalance(), dec(u"150.50"));
    const NetClientGateway bea = m_bea->gateway();

    // Bea pays both open invoices: the service tells every user of the client's new
    // balance, and the pane lists the payment with both invoices paid.
    const QVariantMap paid = paymentInfo(u"P"_s, m_jones, dec(u"-150.50"), {allocation(u"P-A"_s, a, dec(u"-100")), allocation(u"P-B"_s, b, dec(u"-50.50"))});
    QVERIFY(bea.insertNewPayment(paid, m_jones));
    QTRY_COMPARE(ClientListController::clientSpecForId(m_jones)->balance().value_or(Decimal()), dec(u"0"));
    showClient(m_jones, 3);
    // Status 1 is a paid invoice; 0 stands on an open invoice and on the payment itself.
    QCOMPARE(statuses(*m_pane), u"A:1,B:1,P:0"_s);
    QCOMPARE(m_pane->clientBalance(), dec(u"0"));

    // She lowers A's part to 40: A shows open again, the payment still received 150.50.
    QVariantMap edited = paid;
    // The copy keeps the amount of -150.50 and changes only the allocations, which now sum to
    // -90.50.
    edited.insert(u"paymentAllocations"_s, QVariantList{allocation(u"P-A"_s, a, dec(u"-40")), allocation(u"P-B"_s, b, dec(u"-50.50"))});
    QVERIFY(bea.replaceAccountActivityWithId(u"P"_s, edited, m_jones));
    showClient(m_jones, 3);
    QTRY_COMPARE(statuses(*m_pane), u"A:0,B:1,P:0"_s);
    // 100 less the 40 still allocated is 60 unpaid on A, while the client's balance stays 0
    // because the payment counts in full.
    QCOMPARE(std::dynamic_pointer_cast<ArchivedInvoice>(shownNamed(u"A"_s))->unpaidBalance(), dec(u"60"));
    QCOMPARE(m_pane->clientBalance(), dec(u"0"));

    // She deletes A: gone from the pane, whose balance agrees with the client list's.
    QVERIFY(bea.deleteActivityWithInfo(shownNamed(u"A"_s)->recordInfo(), m_jones));
    // Only B's 50.50 is left to charge against the 150.50 received: 50.50 - 150.50 = -100.
    QTRY_COMPARE(ClientListController::clientSpecForId(m_jones)->balance().value_or(Decimal()), dec(u"-100"));
    showClient(m_jones, 2);
    QVERIFY(!shownNamed(u"A"_s));
    QCOMPARE(m_pane->clientBalance(), dec(u"-100"));
    QCOMPARE(m_pane->clientOwesText(), u"You owe:"_s);
    QVERIFY(m_alerts.alerts.isEmpty());
}

void TestBillingNetwork::forbiddenChangesAreRefused_data()
{
    QTest::addColumn<Request>("request");
    QTest::newRow("a payment") << Request::Payment;
    QTest::newRow("a payment's amount") << Request::PaymentValue;
    QTest::newRow("a payment replaced") << Request::PaymentReplaced;
    QTest::newRow("a payment deleted") << Request::PaymentDeleted;
    QTest::newRow("an invoice deleted") << Request::InvoiceDeleted;
    QTest::newRow("an invoice marked paid") << Request::InvoiceMarkedPaid;
    QTest::newRow("an invoice removed") << Request::InvoiceRemoved;
    QTest::newRow("an invoice replaced") << Request::InvoiceReplaced;
    QTest::newRow("a new invoice") << Request::NewInvoice;
    QTest::newRow("an invoice inserted") << Request::InvoiceInserted;
    QTest::newRow("a statement") << Request::Statement;
    QTest::newRow("a reminder") << Request::Reminder;
    QTest::newRow("an estimate") << Request::Estimate;
    QTest::newRow("the next invoice number") << Request::NextInvoiceNumber;
}

// Reads S1 and SP from the pane's list, so the pane must show Smith's rows before the call. Each
// request would alter a stored record or the next number if it were taken.
bool TestBillingNetwork::send(Request request, const NetClientGateway &gateway)
{
    const AccountActivityPtr open = shownNamed(u"S1"_s);
    const AccountActivityPtr stored = shownNamed(u"SP"_s);
    auto fresh = document(u"new"_s, u"999"_s);
    fresh->setClientIdentifier(m_smith);
    switch (request) {
    case Request::Payment:
        return gateway.insertNewPayment(paymentInfo(u"R"_s, m_smith, dec(u"-40"), {allocation(u"R-S2"_s, m_s2, dec(u"-40"))}), m_smith);
    case Request::PaymentValue:
        return gateway.accountActivityWithId(stored->uniqueIdentifier(), QVariant::fromValue(dec(u"-999")), u"amount"_s, m_smith);
    case Request::PaymentReplaced:
        return gateway.replaceAccountActivityWithId(
            stored->uniqueIdentifier(), paymentInfo(stored->uniqueIdentifier(), m_smith, dec(u"-999"), {allocation(u"SP-S1"_s, m_s1, dec(u"-80"))}), m_smith);
    case Request::PaymentDeleted:
        return gateway.deleteActivityWithInfo(stored->recordInfo(), m_smith);
    case Request::InvoiceDeleted:
        return gateway.deleteActivityWithInfo(open->recordInfo(), m_smith);
    case Request::InvoiceMarkedPaid:
        return gateway.archivedInvoiceWithId(m_s2, m_smith, true, u"paid"_s);
    case Request::InvoiceRemoved:
        return gateway.removeArchivedInvoiceOnServerWithId(m_s2, m_smith, false);
    case Request::InvoiceReplaced: {
        // Carries S1's identifier, so the request replaces the invoice of 80 by one of 1 and is
        // not a new invoice.
        auto cheaper = document(u"S1"_s, u"1"_s);
        cheaper->setUniqueIdentifier(m_s1);
        cheaper->setClientIdentifier(m_smith);
        return gateway.setArchivedInvoice(cheaper, m_smith);
    }
    case Request::NewInvoice:
        return gateway.setArchivedInvoice(fresh, m_smith);
    case Request::InvoiceInserted:
        return gateway.insertInvoiceOnServer(KeyedArchiver::archivedData(*fresh), *ClientListController::clientSpecForId(m_smith));
    case Request::Statement: {
        auto statement = document<ArchivedStatement>(u"statement"_s, u"999"_s);
        statement->setClientIdentifier(m_smith);
        return gateway.setArchivedStatement(statement, m_smith);
    }
    case Request::Reminder: {
        auto made = reminder(u"reminder"_s, std::dynamic_pointer_cast<ArchivedInvoice>(open));
        made->setClientIdentifier(m_smith);
        return gateway.setInvoiceReminder(made, m_smith);
    }
    case Request::Estimate:
        // The flag is set only here, so the other cases send the same document as an invoice.
        fresh->setIsEstimate(true);
        return gateway.setArchivedEstimate(fresh, m_smith);
    case Request::NextInvoiceNumber:
        return gateway.setNextInvoiceNumber(9999);
    }
    // Reached only by a value without a case. Counting it as taken makes the caller's check fail,
    // where false would pass for a refusal.
    return true;
}

void TestBillingNetwork::forbiddenChangesAreRefused()
{
    QFETCH(Request, request);
    showClient(m_smith, 3);
    const QString shownBefore = statuses(*m_pane);
    // Holds at the start of each row only because the rows before it changed nothing.
    QCOMPARE(shownBefore, u"S1:0,S2:0,SP:0"_s);
    const QMap<QString, QByteArray> before = fileStamps({m_root->filePath(u"server/folder"_s)});
    const QVariant nextNumber = NetClientController::sharedInstance().gateway().nextInvoiceNumber().value_or(QVariant());

    QVERIFY(!send(request, m_rick->gateway()));

    // Nothing stored changed, the next number is the same, and the pane, fetched afresh,
    // shows what it showed.
    QCOMPARE(fileStamps({m_root->filePath(u"server/folder"_s)}), before);
    QCOMPARE(NetClientController::sharedInstance().gateway().nextInvoiceNumber().value_or(QVariant()), nextNumber);
    showClient(m_smith, 3);
    QCOMPARE(statuses(*m_pane), shownBefore);
    QCOMPARE(m_pane->clientBalance(), dec(u"90"));
    QCOMPARE(ClientListController::clientSpecForId(m_smith)->balance().value_or(Decimal()), dec(u"90"));
}

// Makes the main function with a widget application. The class is declared in this source, so the
// output of moc is included after it.
QTEST_MAIN(TestBillingNetwork)
#include "tst_billingnetwork.moc"
