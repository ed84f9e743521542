/*
 * Runs payments and document changes against one client's account and audits the result from disk.
 * Each test builds the account in init(), acts on it through the pane, the payment sheet or the
 * gateway, then calls checkAccount(), which rereads the stored files into a StoredAccount and
 * compares them with the pane. Documents carry positive amounts, payments and their allocations
 * negative ones, so plain sums give what is owed. Activities are found by their notes, which serve
 * as names here. The table rows check exact outcomes, while the seeded runs check only that the
 * account's rules hold after each step.
 */
#include "BillingServiceTest.h"

#include "controls/windows/ArrowPopupWindow.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/PropertyList.h"
#include "panes/billing/BillingActivityModel.h"
#include "panes/billing/NewPaymentWindowController.h"
#include "panes/billing/PaymentDraft.h"

#include <QDir>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace BillingTest;

namespace {

Decimal dec(const QString &text)
{
    return Decimal::fromString(text);
}

// Rounds to two decimals, the precision at which stored and shown amounts are compared.
Decimal cents(const Decimal &amount)
{
    return amount.rounded(2, Decimal::RoundingMode::Plain);
}

// The files' numbers are read as doubles, which cannot hold most cent values exactly. Rounding to
// cents brings a double close to 19.99 back to the decimal 19.99, so later sums and comparisons
// with zero are exact.
Decimal storedDecimal(const QVariant &value)
{
    return cents(Decimal::fromDouble(value.toDouble()));
}

// The account as the service wrote it: the documents' folders and the payments files read
// as plain property lists, apart from the model the service and the pane share.
struct StoredAccount
{
    // One stored invoice, statement or estimate. The estimate flag is kept beside the type because
    // balance() and broken() test both before they count a document or let it be paid.
    struct Document
    {
        QString name;
        QString type;
        Decimal amount;
        int status = 0;
        bool estimate = false;
        // The sum of the allocations that point at this document, filled in while the payments are
        // read. It is zero or negative in a sound account: a payment of 60 leaves -60 here, and
        // amount plus allocated is what is still owed.
        Decimal allocated = Decimal::fromInt(0);
    };
    // One stored payment. The amount is negative for money received, and each allocation pairs a
    // document's identifier with the negative part of the payment that goes to it.
    struct Payment
    {
        QString name;
        Decimal amount;
        QList<std::pair<QString, Decimal>> allocations;
    };

    // Keyed by unique identifier, which is how an allocation names the document it pays.
    QHash<QString, Document> documents;
    QList<Payment> payments;

    // The client's documents, and the payments, which the tests make for that client alone.
    static StoredAccount read(const QString &client)
    {
        StoredAccount account;
        const QDir invoices(ArchivedInvoice::savePath());
        // Statements and estimates are found in these folders too, so the client filter below is
        // the only one applied here. A folder without readable attributes gives an empty map and
        // drops out at that filter.
        for (const QString &folder : invoices.entryList({u"*.invoice"_s}, QDir::Dirs)) {
            const QVariantMap stored = PropertyList::readFile(invoices.filePath(folder + u"/Attributes"_s)).value_or(QVariant()).toMap();
            if (stored.value(u"clientIdentifier"_s).toString() != client)
                continue;
            Document document{stored.value(u"notes"_s).toString(), stored.value(u"activityType"_s).toString(), storedDecimal(stored.value(u"invoiceAmount"_s)),
                              stored.value(u"status"_s).toInt(), stored.value(u"isEstimate"_s).toBool()};
            account.documents.insert(stored.value(u"uniqueIdentifier"_s).toString(), document);
        }
        // The payments must be read after the documents, since each allocation is added to a
        // document that is already in the hash.
        const QDir folder(JUVPayment::savePath());
        for (const QString &file : folder.entryList({u"*.juvpayments"_s}, QDir::Files)) {
            // One file holds a list of payments. An unreadable file counts as an empty list, so a
            // lost payment shows up later as a wrong balance and not as a read error.
            for (const QVariant &each : PropertyList::readFile(folder.filePath(file)).value_or(QVariant()).toList()) {
                const QVariantMap stored = each.toMap();
                Payment payment{stored.value(u"notes"_s).toString(), storedDecimal(stored.value(u"amount"_s)), {}};
                for (const QVariant &allocation : stored.value(u"paymentAllocations"_s).toList()) {
                    const QVariantMap values = allocation.toMap();
                    const QString paid = values.value(u"invoiceIdentifier"_s).toString();
                    const Decimal amount = storedDecimal(values.value(u"amount"_s));
                    payment.allocations.append({paid, amount});
                    // An allocation may name a document that is not in the hash, for instance one
                    // that was deleted. It stays with the payment but is credited nowhere;
                    // indexing without this test would insert an empty document under that
                    // identifier.
                    if (account.documents.contains(paid))
                        account.documents[paid].allocated += amount;
                }
                account.payments.append(payment);
            }
        }
        return account;
    }

    // What the client owes, summed apart from the pane: invoices' and statements' amounts
    // unless canceled, less what was received.
    Decimal balance() const
    {
        Decimal sum = Decimal::fromInt(0);
        for (const Document &document : documents) {
            // A paid document still counts in full, because its payment is subtracted separately
            // below. The account of makeAccount() gives 100 + 50.50 + 5 = 155.50, leaving out the
            // canceled C and the estimate E.
            const bool counts = (document.type == AccountActivity::ActivityTypeInvoice || document.type == AccountActivity::ActivityTypeStatement)
                && !document.estimate && document.status != AccountActivity::Canceled;
            if (counts)
                sum += document.amount;
        }
        // Payments are negative, so adding them lowers the sum. It may fall below zero when the
        // client has paid more than the documents ask.
        for (const Payment &payment : payments)
            sum += payment.amount;
        return cents(sum);
    }

    // The first rule the stored account breaks; empty when it keeps them all.
    QString broken() const
    {
        // Payments are checked on their own first, then the documents they pay. The documents come
        // from a hash, so when several break a rule, which one is reported is not fixed.
        for (const Payment &payment : payments) {
            // Zero is refused along with positive amounts: a payment has to bring money in.
            if (payment.amount.compareWithZero() >= 0)
                return u"payment %1 receives %2"_s.arg(payment.name, payment.amount.toString());
            Decimal allocated = Decimal::fromInt(0);
            for (const auto &[paid, amount] : payment.allocations) {
                // Zero is allowed here, as a row that was added to a payment but got no money is
                // stored with a zero amount.
                if (amount.compareWithZero() > 0)
                    return u"payment %1 pays %2 out to %3"_s.arg(payment.name, amount.toString(), documents.value(paid).name);
                allocated += amount;
            }
            // Both sides are negative, so a negative difference means too much was allocated: -61
            // allocated of a payment of -60 gives -1. Allocating less than the payment is fine,
            // and the rest stays unallocated.
            if ((allocated - payment.amount).compareWithZero() < 0)
                return u"payment %1 of %2 allocates %3"_s.arg(payment.name, payment.amount.toString(), allocated.toString());
        }
        for (const Document &document : documents) {
            const Decimal owed = cents(document.amount + document.allocated);
            // The remaining rules concern paid documents only. An unpaid one may be canceled, an
            // estimate or of another type.
            if (document.allocated.isZero())
                continue;
            if (document.type != AccountActivity::ActivityTypeInvoice && document.type != AccountActivity::ActivityTypeStatement)
                return u"%1, a %2, is paid"_s.arg(document.name, document.type);
            if (document.estimate || document.status == AccountActivity::Canceled)
                return u"%1 is paid while canceled or an estimate"_s.arg(document.name);
            // A document of 100 with -100 allocated owes 0 and passes; with -150.50 allocated it
            // owes -50.50 and is reported as overpaid.
            if (owed.compareWithZero() < 0)
                return u"%1 of %2 is paid %3"_s.arg(document.name, document.amount.toString(), (-document.allocated).toString());
        }
        return {};
    }

    // "name:status" of the documents, by name.
    QString statuses() const
    {
        QStringList each;
        for (const Document &document : documents)
            each.append(u"%1:%2"_s.arg(document.name).arg(document.status));
        // The hash has no fixed order, so the entries are sorted to make the text comparable with
        // the expected one.
        each.sort();
        return each.join(u',');
    }
};

} // namespace

// Declared ahead because Script names the class in its signature, and the metatype declaration
// below has to stand at global scope before the type is used as a test column.
class TestBillingAllocations;
using Script = std::function<void(TestBillingAllocations &)>;

// Test data columns are stored through Qt's meta types, so the function type has to be known to
// them.
Q_DECLARE_METATYPE(Script)

// Allocations of payments along every path that makes or changes one (a new payment, its
// edit and trim, the amount of a document, its cancellation and deletion), each carried
// out through the billing pane, its payment sheet and the real in-process service; after
// each, the account as stored keeps its rules and the pane's balance is what the stored
// documents add up to. A seeded run mixes the same paths at random with payments a
// hostile peer sends as such.
class TestBillingAllocations : public BillingServiceTest
{
    Q_OBJECT

public:
    // Smith's invoices A (100) and B (50.50), a statement S with a fee of 5, a canceled
    // invoice C (20) and an estimate E (30); Jones's invoice J (10).
    void makeAccount();
    // The identifier the pane lists under that name, or a made-up one that matches nothing.
    QString idOf(const QString &name) const;
    // The listed activity whose notes equal the name, or null. It sees only what the pane
    // currently lists, so a name belonging to a client that is not shown is not found.
    AccountActivityPtr shown(const QString &name) const;
    // A payment of that (received, positive) amount sent as a peer may send it, its
    // allocations "name" → received amount; the service's refusal, empty when it took it.
    QString send(const QString &name, const QString &received, const QList<std::pair<QString, QString>> &allocations, bool replacing = false);
    // The sheet of a new payment, or of the payment named when given.
    NewPaymentWindowController *sheet(const QString &payment = {});
    // True when the pane committed the edit; false when nothing is listed under the name or the
    // edit was refused.
    bool editDocument(const QString &name, const QVariantMap &values);
    // Deletes through the pane and agrees to its question. Does nothing when the name cannot be
    // selected.
    void deleteActivity(const QString &name);
    // The stored account keeps its rules and the pane shows its balance.
    void checkAccount(const QString &step);

    // The second client, whose invoice J must never turn up among what Smith's payments are
    // offered.
    QString m_jones;

private Q_SLOTS:
    void init();
    void cleanup();
    void everyPath_data();
    void everyPath();
    void randomRun_data();
    void randomRun();
};

void TestBillingAllocations::init()
{
    // Typed and shown amounts such as "155.50" depend on the locale, so it is fixed whatever the
    // machine uses.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    startService();
    m_pane->paneView()->resize(760, 320);
    m_pane->setIsSelectedPane(true);
    // Comes last, as it needs the running service, its client list and the pane. A failure inside
    // it returns only from makeAccount(), but Qt Test then skips the test function.
    makeAccount();
}

void TestBillingAllocations::cleanup()
{
    stopService();
    ArchivedInvoice::removeAllInvoices();
}

void TestBillingAllocations::makeAccount()
{
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    const auto jones = ProjectsTest::makeClient(*m_clients, u"Jones"_s);
    QVERIFY(jones);
    m_jones = jones->uniqueIdentifier();
    // The third value is the status as a plain number: 0 is open and 2 canceled, while the 1
    // expected in later rows is paid.
    for (const auto &[name, amount, status] : {std::tuple{u"A"_s, u"100"_s, 0}, {u"B"_s, u"50.50"_s, 0}, {u"C"_s, u"20"_s, 2}}) {
        auto made = document(name, amount, status, day(-4));
        made->setClientIdentifier(m_smith);
        QVERIFY(gateway.setArchivedInvoice(made, m_smith));
    }
    auto statement = document<ArchivedStatement>(u"S"_s, u"5"_s, AccountActivity::Open, day(-3));
    statement->setClientIdentifier(m_smith);
    QVERIFY(gateway.setArchivedStatement(statement, m_smith));
    auto estimate = document(u"E"_s, u"30"_s, AccountActivity::Open, day(-3));
    estimate->setClientIdentifier(m_smith);
    QVERIFY(gateway.setArchivedEstimate(estimate, m_smith));
    auto foreign = document(u"J"_s, u"10"_s, AccountActivity::Open, day(-3));
    foreign->setClientIdentifier(m_jones);
    QVERIFY(gateway.setArchivedInvoice(foreign, m_jones));
    m_pane->setCurrentClients({ClientListController::clientSpecForId(m_smith)});
    // A, B, C, S and E make five; J belongs to Jones and is not listed. Waiting for them matters
    // because idOf() finds identifiers only among listed activities.
    QTRY_COMPARE(m_pane->activities().size(), 5);
}

QString TestBillingAllocations::idOf(const QString &name) const
{
    const AccountActivityPtr activity = shown(name);
    // A name of nothing listed stands for a document that is not there.
    return activity ? activity->uniqueIdentifier() : u"no-such-" + name;
}

AccountActivityPtr TestBillingAllocations::shown(const QString &name) const
{
    for (const AccountActivityPtr &activity : m_pane->activities()) {
        if (activity->notes() == name)
            return activity;
    }
    return nullptr;
}

QString TestBillingAllocations::send(const QString &name, const QString &received, const QList<std::pair<QString, QString>> &allocations, bool replacing)
{
    QVariantList sent;
    for (const auto &[paid, amount] : allocations) {
        // The caller gives received amounts as positive, and the sign is turned here: "100" is
        // sent as -100, and "-100" as +100, which would be money paid out.
        sent.append(QVariantMap{{u"uniqueIdentifier"_s, generateUniqueId()},
                                {u"invoiceIdentifier"_s, paid == u"J"_s ? u"J-unlisted"_s : idOf(paid)},
                                {u"amount"_s, QVariant::fromValue(-dec(amount))}});
    }
    // A replacement has to reach the stored payment, so that payment must be listed in the pane
    // under this name.
    const QString identifier = replacing ? idOf(name) : generateUniqueId();
    const QVariantMap payment{{u"uniqueIdentifier"_s, identifier},
                              {u"activityType"_s, AccountActivity::ActivityTypePayment},
                              {u"amount"_s, QVariant::fromValue(-dec(received))},
                              {u"dateReceived"_s, kNow},
                              {u"notes"_s, name},
                              {u"paymentAllocations"_s, sent}};
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    QString refusal;
    const bool taken
        = replacing ? gateway.replaceAccountActivityWithId(identifier, payment, m_smith, &refusal) : gateway.insertNewPayment(payment, m_smith, &refusal);
    // An empty string is the sign of success, so callers compare with an empty string or look for
    // words in the reason.
    return taken ? QString() : refusal;
}

NewPaymentWindowController *TestBillingAllocations::sheet(const QString &payment)
{
    if (payment.isEmpty()) {
        m_pane->makePayment();
    } else {
        // Editing acts on the selection, so the payment is selected first.
        m_pane->selectActivityWithId(idOf(payment));
        m_pane->edit();
    }
    NewPaymentWindowController *opened = m_pane->paymentController();
    // Null tells the caller that no sheet came up, for instance because the payment has gone.
    return opened->isOpen() ? opened : nullptr;
}

bool TestBillingAllocations::editDocument(const QString &name, const QVariantMap &values)
{
    QVariantMap edit = values;
    // The notes hold the name by which shown() finds the document, so the edit sends them along
    // with the changed values.
    edit.insert(u"notes"_s, name);
    const AccountActivityPtr document = shown(name);
    return document && m_pane->commitInvoiceEdit(document, edit);
}

void TestBillingAllocations::deleteActivity(const QString &name)
{
    if (!m_pane->selectActivityWithId(idOf(name)))
        return;
    // An answer of 1 agrees to the pane's question. It goes back to 0 right after, so that no
    // later question in the same test is agreed to by accident.
    m_alerts.answer = 1;
    m_pane->deleteSelectedActivity();
    m_alerts.answer = 0;
}

void TestBillingAllocations::checkAccount(const QString &step)
{
    // A script may have changed the clients shown. Choosing Smith again makes the pane's balance
    // comparable with the stored one, which covers Smith's documents only.
    m_pane->setCurrentClients({ClientListController::clientSpecForId(m_smith)});
    const StoredAccount stored = StoredAccount::read(m_smith);
    const QString broken = stored.broken();
    QVERIFY2(broken.isEmpty(), qPrintable(step + u": "_s + broken));
    // Retried because the pane may still be taking in what the service changed. A failure here
    // leaves only this method, so callers have to ask QTest::currentTestFailed().
    QTRY_COMPARE(cents(m_pane->clientBalance()), stored.balance());
}

void TestBillingAllocations::everyPath_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("statuses");
    QTest::addColumn<QString>("balance");
    // What the alerts said, in order.
    QTest::addColumn<QStringList>("told");
    using T = TestBillingAllocations;
    // The statuses of the untouched account: everything open but the canceled C.
    const QString open = u"A:0,B:0,C:2,E:0,S:0"_s;
    const QStringList none;

    // The amount field opens at the 155.50 owed. The first row takes all of A's 100, so the second
    // row to A gets zero. The whole 155.50 is still received, which leaves a balance of 0 although
    // only A is marked paid.
    QTest::newRow("new payment: two rows to A pay 100 of it, not more") << Script([](T &t) {
        NewPaymentWindowController *s = t.sheet();
        QVERIFY(s);
        QCOMPARE(s->amountField()->text(), u"155.50"_s);
        s->addPaymentAllocation();
        s->chooseInvoice(0, t.idOf(u"A"_s));
        s->addPaymentAllocation();
        s->chooseInvoice(1, t.idOf(u"A"_s));
        QVERIFY(s->draft().allocations().at(1).amount.isZero());
        QVERIFY(s->ok());
    }) << u"A:1,B:0,C:2,E:0,S:0"_s << u"0.00"_s << none;
    // A statement can be paid like an invoice: 155.50 less its 5 leaves 150.50, and S becomes
    // paid.
    QTest::newRow("new payment: the statement's fee") << Script([](T &t) {
        NewPaymentWindowController *s = t.sheet();
        s->typeAmount(u"5"_s);
        s->addPaymentAllocation();
        s->chooseInvoice(0, t.idOf(u"S"_s));
        QVERIFY(s->ok());
    }) << u"A:0,B:0,C:2,E:0,S:1"_s << u"150.50"_s << none;
    // Each of the three entries is turned away with its own alert, the negative amount and zero
    // with the same title. The field goes back to 155.50, and since the sheet is canceled nothing
    // is stored.
    QTest::newRow("new payment: a negative amount typed") << Script([](T &t) {
        NewPaymentWindowController *s = t.sheet();
        s->typeAmount(u"-100"_s);
        QCOMPARE(s->amountField()->text(), u"155.50"_s);
        s->typeAmount(u"abc"_s);
        s->typeAmount(u"0"_s);
        s->cancel();
    }) << open << u"155.50"_s << QStringList{u"Not a Payment"_s, u"Not an Amount"_s, u"Not a Payment"_s};
    // The entry is rounded to 100.00. No allocation is made, so the balance drops to 55.50 while
    // every document stays open.
    QTest::newRow("new payment: below the cent") << Script([](T &t) {
        NewPaymentWindowController *s = t.sheet();
        s->typeAmount(u"100.004"_s);
        QCOMPARE(s->amountField()->text(), u"100.00"_s);
        QVERIFY(s->ok());
    }) << open << u"55.50"_s << none;
    // The pane lists both clients here, six activities in all, and A is selected before the sheet
    // opens. Of the six, C is canceled, E an estimate and J another client's, which leaves three
    // to offer.
    QTest::newRow("new payment: neither canceled nor other clients' documents offered") << Script([](T &t) {
        t.m_pane->setCurrentClients({ClientListController::clientSpecForId(t.m_smith), ClientListController::clientSpecForId(t.m_jones)});
        QTRY_COMPARE(t.m_pane->activities().size(), 6);
        QVERIFY(t.m_pane->selectActivityWithId(t.idOf(u"A"_s)));
        NewPaymentWindowController *s = t.sheet();
        QStringList offered;
        for (const PaymentDraft::Invoice &invoice : s->draft().offeredInvoices())
            offered.append(t.m_pane->model()->activity(t.m_pane->model()->rowOfIdentifier(invoice.identifier))->notes());
        offered.sort();
        QCOMPARE(offered, (QStringList{u"A"_s, u"B"_s, u"S"_s}));
        s->cancel();
    }) << open << u"155.50"_s << none;
    // First the payment itself has the wrong sign, then only its allocation, so each check in the
    // service is met separately.
    QTest::newRow("sent: money paid out") << Script([](T &t) {
        QVERIFY(t.send(u"P"_s, u"-100"_s, {}).contains(u"above zero"_s));
        QVERIFY(t.send(u"P"_s, u"100"_s, {{u"A"_s, u"-100"_s}}).contains(u"pay money out"_s));
    }) << open << u"155.50"_s << none;
    // The two allocations add up to exactly the payment, so that rule is kept. Only their sum on A
    // breaks one: 150.50 against an amount of 100, though neither allocation alone exceeds it.
    QTest::newRow("sent: more than A owes") << Script([](T &t) {
        QVERIFY(t.send(u"P"_s, u"150.50"_s, {{u"A"_s, u"100"_s}, {u"A"_s, u"50.50"_s}}).contains(u"less than the 150.50 allocated"_s));
    }) << open << u"155.50"_s << none;
    // Here 60 and 1 are each within what A and B owe, but together they make 61 of a payment of
    // 60.
    QTest::newRow("sent: more than received") << Script([](T &t) {
        QVERIFY(t.send(u"P"_s, u"60"_s, {{u"A"_s, u"60"_s}, {u"B"_s, u"1"_s}}).contains(u"more than the 60.00"_s));
    }) << open << u"155.50"_s << none;
    QTest::newRow("sent: the canceled invoice, the estimate, another client's") << Script([](T &t) {
        QVERIFY(t.send(u"P"_s, u"20"_s, {{u"C"_s, u"20"_s}}).contains(u"canceled"_s));
        QVERIFY(!t.send(u"P"_s, u"20"_s, {{u"E"_s, u"20"_s}}).isEmpty());
        QVERIFY(!t.send(u"P"_s, u"10"_s, {{u"J"_s, u"10"_s}}).isEmpty());
    }) << open << u"155.50"_s << none;
    // The sheet cuts the typed 150 down to the payment's 60. The same change sent straight to the
    // service as a payment of 150 is refused, since A is only 100. The first payment stands, so
    // the balance is 155.50 - 60 = 95.50.
    QTest::newRow("edit: an allocation raised past the payment is trimmed") << Script([](T &t) {
        QCOMPARE(t.send(u"P"_s, u"60"_s, {{u"A"_s, u"60"_s}}), QString());
        NewPaymentWindowController *s = t.sheet(u"P"_s);
        QVERIFY(s);
        s->typeAllocationAmount(0, u"150"_s);
        QCOMPARE(s->draft().allocations().at(0).amount.toString(), u"-60"_s);
        QVERIFY(s->ok());
        QVERIFY(t.send(u"P"_s, u"150"_s, {{u"A"_s, u"150"_s}}, true).contains(u"owes"_s));
    }) << open << u"95.50"_s << none;
    // Lowering 150.50 to 60 takes away 90.50. With B's row selected, B gives up its 50.50 and
    // stops at zero, and the other 40 come off A, which keeps 60. Both invoices are open again.
    QTest::newRow("trim: a lowered payment crosses no zero") << Script([](T &t) {
        QCOMPARE(t.send(u"P"_s, u"150.50"_s, {{u"A"_s, u"100"_s}, {u"B"_s, u"50.50"_s}}), QString());
        NewPaymentWindowController *s = t.sheet(u"P"_s);
        s->allocationTable()->selectRow(1);
        s->typeAmount(u"60"_s);
        QCOMPARE(s->draft().allocations().at(0).amount.toString(), u"-60.00"_s);
        QVERIFY(s->draft().allocations().at(1).amount.isZero());
        s->showHideOtherInfo(true);
        grabLightAndDark(*s->window(), u"payment-sheet-trimmed"_s);
        QVERIFY(s->ok());
    }) << open << u"95.50"_s << none;
    // The pane's edit is refused with an alert, then the same amount is sent through two other
    // gateway calls. Those bypass the pane, so only one alert is expected.
    QTest::newRow("invoice amount: below its payments, refused with the reason") << Script([](T &t) {
        QCOMPARE(t.send(u"P"_s, u"100"_s, {{u"A"_s, u"100"_s}}), QString());
        QVERIFY(!t.editDocument(u"A"_s, {{u"invoiceAmount"_s, 40.0}}));
        QVERIFY(t.m_alerts.texts.last().contains(u"less than the 100.00 allocated"_s));
        QVERIFY(!NetClientController::sharedInstance().gateway().accountActivityWithId(t.idOf(u"A"_s), 40.0, u"invoiceAmount"_s, t.m_smith));
        QVERIFY(!NetClientController::sharedInstance().gateway().archivedInvoiceWithId(t.idOf(u"A"_s), t.m_smith, 40.0, u"invoiceAmount"_s));
    }) << u"A:1,B:0,C:2,E:0,S:0"_s << u"55.50"_s << QStringList{u"Server Error"_s};
    // A owes 40 after a payment of 60. Lowering its amount to 60 leaves nothing owed, so it
    // becomes paid: 60 + 50.50 + 5 - 60 = 55.50.
    QTest::newRow("invoice amount: down to its payments settles it") << Script([](T &t) {
        QCOMPARE(t.send(u"P"_s, u"60"_s, {{u"A"_s, u"60"_s}}), QString());
        QVERIFY(t.editDocument(u"A"_s, {{u"invoiceAmount"_s, 60.0}}));
    }) << u"A:1,B:0,C:2,E:0,S:0"_s << u"55.50"_s << none;
    // Canceling A takes its 100 out of the balance but keeps the payment: 50.50 + 5 - 100 =
    // -44.50. That the same payment can then be given to B shows its money was released.
    QTest::newRow("cancel: a paid invoice gives its payment back unallocated") << Script([](T &t) {
        QCOMPARE(t.send(u"P"_s, u"100"_s, {{u"A"_s, u"100"_s}}), QString());
        QVERIFY(t.editDocument(u"A"_s, {{u"status"_s, 2}}));
        // The money received may pay B now.
        QCOMPARE(t.send(u"P"_s, u"100"_s, {{u"B"_s, u"50.50"_s}}, true), QString());
    }) << u"A:2,B:1,C:2,E:0,S:0"_s << u"-44.50"_s << none;
    QTest::newRow("cancel: then no payment revives it") << Script([](T &t) {
        QVERIFY(t.editDocument(u"B"_s, {{u"status"_s, 2}}));
        QVERIFY(t.send(u"P"_s, u"50.50"_s, {{u"B"_s, u"50.50"_s}}).contains(u"canceled"_s));
    }) << u"A:0,B:2,C:2,E:0,S:0"_s << u"105.00"_s << none;
    QTest::newRow("delete: the payment opens A again") << Script([](T &t) {
        QCOMPARE(t.send(u"P"_s, u"100"_s, {{u"A"_s, u"100"_s}}), QString());
        t.deleteActivity(u"P"_s);
    }) << open << u"155.50"_s << QStringList{u"Delete Payment"_s};
    // The payment of 60 outlives its invoice and still counts: 50.50 + 5 - 60 - 10 = -14.50. The
    // second payment shows that the account still accepts new ones.
    QTest::newRow("delete: the invoice a payment paid") << Script([](T &t) {
        QCOMPARE(t.send(u"P"_s, u"60"_s, {{u"A"_s, u"60"_s}}), QString());
        t.deleteActivity(u"A"_s);
        QCOMPARE(t.send(u"Q"_s, u"10"_s, {{u"B"_s, u"10"_s}}), QString());
    }) << u"B:0,C:2,E:0,S:0"_s << u"-14.50"_s << QStringList{u"Delete Invoice"_s};
}

void TestBillingAllocations::everyPath()
{
    QFETCH(Script, script);
    QFETCH(QString, statuses);
    QFETCH(QString, balance);
    QFETCH(QStringList, told);
    script(*this);
    // A failed check inside the script returns only from the script, so the failure has to be
    // asked for before going on.
    if (QTest::currentTestFailed())
        return;
    // Comes before the comparisons because it also puts the pane back to Smith alone, whose
    // balance is expected below.
    checkAccount(QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(StoredAccount::read(m_smith).statuses(), statuses);
    QCOMPARE(localizedString(m_pane->clientBalance()), balance);
    QCOMPARE(m_alerts.titles, told);
}

void TestBillingAllocations::randomRun_data()
{
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : {1u, 7u, 42u, 2026u, 65537u})
        QTest::addRow("seed %u", seed) << seed;
}

// Random payments, edits, trims, amounts, cancellations and deletions, through the sheet
// and the inspector and as a hostile peer sends them; after each step the same rules.
void TestBillingAllocations::randomRun()
{
    QFETCH(quint32, seed);
    // A fixed seed yields the same sequence of numbers on each run, so a failing row can be run
    // again by its seed.
    QRandomGenerator random(seed);
    // Whole units below the limit and two padded digits of cents, such as "7.05". Zero can come up
    // as well, so refused amounts are part of the mix.
    const auto money = [&random](int most) { return u"%1.%2"_s.arg(random.bounded(most)).arg(random.bounded(100), 2, 10, QChar(u'0')); };
    // The order matters: the cases below draw from the first three or four entries to leave out
    // the estimate and the other client's invoice. Only the peer draws from all six.
    const QStringList documents{u"A"_s, u"B"_s, u"S"_s, u"C"_s, u"E"_s, u"J"_s};
    // The names of payments taken so far and not deleted, from which later steps choose one to
    // edit, replace or delete.
    QStringList paid;
    int made = 0;
    for (int step = 0; step < 30; ++step) {
        QString what;
        // What the sheet lets through, the service takes.
        const qsizetype refusals = m_alerts.titles.count(u"Server Error"_s);
        const auto anyPayment = [&]() { return paid.isEmpty() ? QString() : paid.at(random.bounded(int(paid.size()))); };
        switch (random.bounded(7)) {
        case 0: { // a new payment through the sheet
            NewPaymentWindowController *s = sheet();
            QVERIFY(s);
            s->typeAmount(money(200));
            // Between none and three allocations. About half keep the amount that choosing the
            // invoice gave them, and the others get one typed at random.
            for (int rows = random.bounded(4); rows > 0; --rows) {
                s->addPaymentAllocation();
                const int row = int(s->draft().allocations().size()) - 1;
                const QList<PaymentDraft::Invoice> &offered = s->draft().offeredInvoices();
                if (!offered.isEmpty())
                    s->chooseInvoice(row, offered.at(random.bounded(int(offered.size()))).identifier);
                if (random.bounded(2))
                    s->typeAllocationAmount(row, money(150));
            }
            // The counter advances even when the payment is then refused, so no two payments share
            // a name.
            const QString name = u"P%1"_s.arg(++made);
            s->notesField()->setPlainText(name);
            if (s->ok())
                paid.append(name);
            else
                s->cancel();
            // The sheet may turn an entry down itself, but what it passes on must not be refused
            // by the service.
            QCOMPARE(m_alerts.titles.count(u"Server Error"_s), refusals);
            what = u"sheet payment"_s;
            break;
        }
        case 1: { // a stored payment edited and trimmed through the sheet
            const QString name = anyPayment();
            NewPaymentWindowController *s = name.isEmpty() ? nullptr : sheet(name);
            // Nothing was changed, so the account check at the end of the loop is skipped too.
            if (!s)
                continue;
            const int rows = int(s->draft().allocations().size());
            if (rows > 0) {
                s->allocationTable()->selectRow(random.bounded(rows));
                s->typeAllocationAmount(random.bounded(rows), money(150));
            }
            // Selects again before the amount changes, so the trim meets a random selected row and
            // not only the one left from above.
            s->allocationTable()->selectRow(rows > 0 ? random.bounded(rows) : 0);
            s->typeAmount(money(200));
            if (!s->ok())
                s->cancel();
            QCOMPARE(m_alerts.titles.count(u"Server Error"_s), refusals);
            what = u"sheet edit of "_s + name;
            break;
        }
        case 2: { // a payment a hostile peer sends as such, new or replacing
            QList<std::pair<QString, QString>> allocations;
            // About one allocation in five and one payment in six carries a minus, and any
            // document may be named, so many of these must be refused. The refusal itself is not
            // checked here, only the account afterwards.
            for (int rows = random.bounded(4); rows > 0; --rows)
                allocations.append({documents.at(random.bounded(int(documents.size()))), (random.bounded(5) ? u""_s : u"-"_s) + money(160)});
            const QString replaced = random.bounded(2) ? anyPayment() : QString();
            const QString name = replaced.isEmpty() ? u"P%1"_s.arg(++made) : replaced;
            // A replacement keeps its name, which is in the list already. Only a new payment that
            // was taken is added.
            if (send(name, (random.bounded(6) ? u""_s : u"-"_s) + money(200), allocations, !replaced.isEmpty()).isEmpty() && replaced.isEmpty())
                paid.append(name);
            what = u"sent "_s + name;
            break;
        }
        case 3: // a document's amount
            // The result is ignored: the edit may be refused, or the document deleted earlier.
            // Either way the stored account has to keep its rules.
            editDocument(documents.at(random.bounded(3)), {{u"invoiceAmount"_s, money(160).toDouble()}});
            what = u"amount"_s;
            break;
        case 4: // a document canceled, opened or marked paid
            editDocument(documents.at(random.bounded(4)), {{u"status"_s, random.bounded(3)}});
            what = u"status"_s;
            break;
        case 5: { // a payment or a document deleted
            const QString name = random.bounded(3) ? anyPayment() : documents.at(random.bounded(3));
            deleteActivity(name);
            paid.removeAll(name);
            what = u"deleted "_s + name;
            break;
        }
        default: { // more to pay
            // Named after the step, so the name is unique within the run. Such invoices are
            // reached only through the sheet's offers, since they are not in the list of
            // documents.
            auto invoice = document(u"N%1"_s.arg(step), money(120), AccountActivity::Open, day(-1));
            invoice->setClientIdentifier(m_smith);
            QVERIFY(NetClientController::sharedInstance().gateway().setArchivedInvoice(invoice, m_smith));
            what = u"invoice"_s;
            break;
        }
        }
        checkAccount(u"step %1 (%2)"_s.arg(step).arg(what));
        if (QTest::currentTestFailed())
            return;
    }
}

QTEST_MAIN(TestBillingAllocations)
#include "tst_billingallocations.moc"
