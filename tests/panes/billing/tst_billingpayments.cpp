/*
 * Checks how payments in a billing pane are divided among invoices, sent, edited and deleted. The
 * rule tests work on a bare PaymentDraft with invoices built in memory, and two sheet tests open a
 * NewPaymentWindowController over a plain window with a lambda in place of sending. The others
 * start the service, store invoices through its gateway, act through the pane and wait for the
 * pushed list before they compare statuses and balances. Documents carry positive amounts and
 * payments negative ones, so the balances checked here are plain sums: 100 + 50.50 - 100 = 50.50.
 */
#include "AlertKeys.h"
#include "BillingServiceTest.h"

#include "controls/windows/ArrowPopupWindow.h"
#include "controls/windows/WindowedInterfaceServices.h"
#include "model/accounts/TransactionKeys.h"
#include "panes/billing/BillingActivityModel.h"
#include "panes/billing/BillingFilterModel.h"
#include "panes/billing/BillingInspectorView.h"
#include "panes/billing/NewPaymentWindowController.h"
#include "panes/billing/PaymentDraft.h"
#include "panes/jobevents/JobEventListController.h"
#include "panes/projects/ProjectListController.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace BillingTest;

namespace {

using Script = std::function<void(PaymentDraft &)>;

Decimal dec(const char16_t *text)
{
    // Amounts are read from text, so a value such as 50.50 never passes through a binary
    // floating-point number and can be compared exactly.
    return Decimal::fromString(QStringView(text));
}

// Open invoices of 60 (I60) and 100 with 30 of it paid (I100), a paid invoice (P) and a
// canceled one (C).
QList<AccountActivityPtr> candidates()
{
    auto i60 = document(u"I60"_s, u"60"_s);
    i60->setUniqueIdentifier(u"I60"_s);
    auto i100 = document(u"I100"_s, u"100"_s);
    i100->setUniqueIdentifier(u"I100"_s);
    auto paidPart = std::make_shared<JUVPaymentAllocation>();
    // The same identifier as the allocation in storedPayment(): the 30 paid on I100 and the edited
    // payment's own share are one and the same.
    paidPart->setUniqueIdentifier(u"stored-allocation"_s);
    paidPart->setInvoiceIdentifier(u"I100"_s);
    paidPart->setAmount(dec(u"-30"));
    i100->setPaymentAllocations({paidPart});
    auto paid = document(u"P"_s, u"40"_s, AccountActivity::Paid);
    paid->setUniqueIdentifier(u"P"_s);
    auto canceled = document(u"C"_s, u"20"_s, AccountActivity::Canceled);
    canceled->setUniqueIdentifier(u"C"_s);
    // The payment M is mixed in on purpose: setInvoices() gets a client's whole activity list and
    // has to pass over what is not an invoice.
    return {i60, i100, paid, canceled, payment(u"M"_s, u"-5"_s)};
}

// "invoice:amount" of each allocation, "-" for none.
QString allocationsText(const PaymentDraft &draft)
{
    // Rows keep the draft's order, so the expected texts also fix which allocation comes first:
    // "I60:-60,-:-40" is an assigned row followed by an unassigned one.
    QStringList parts;
    for (const PaymentDraft::Allocation &allocation : draft.allocations())
        parts.append(u"%1:%2"_s.arg(allocation.invoiceIdentifier.isEmpty() ? u"-"_s : allocation.invoiceIdentifier, allocation.amount.toString()));
    return parts.join(u',');
}

// A stored payment of -30 allocated to I100.
std::shared_ptr<JUVPayment> storedPayment(const QString &invoiceIdentifier)
{
    auto stored = payment(u"S"_s, u"-30"_s);
    auto allocation = std::make_shared<JUVPaymentAllocation>();
    allocation->setUniqueIdentifier(u"stored-allocation"_s);
    // Callers pass I100, which candidates() holds, or an identifier it lacks, to see what becomes
    // of a reference to an invoice that is not listed.
    allocation->setInvoiceIdentifier(invoiceIdentifier);
    allocation->setAmount(dec(u"-30"));
    stored->setPaymentAllocations({allocation});
    return stored;
}

} // namespace

// QTest::addColumn and QFETCH carry a Script through QVariant, which needs the type declared. The
// macro specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Script)

// Payments from the billing pane: the allocation rules of a payment being entered, the
// payment sheet, and payments, edits, notes and deletions carried out by the real
// in-process service over its encrypted payloads, each shown as the service pushes it
// back, with PNG grabs of the sheet collapsed and open.
class TestBillingPayments : public BillingServiceTest
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init() before and cleanup() after each test function, and once per row where a
    // matching _data slot supplies rows. A _data slot is not run as a test; it fills the table
    // that QFETCH reads from.
    void init();
    void cleanup();
    void allocationRules_data();
    void allocationRules();
    void offeredInvoices();
    void cancelLeavesNothing();
    void confirmedPaymentSettlesInvoice();
    void paySelectedInvoices();
    void severalClientsRefused();
    void reducedAllocationReopens();
    void deleting_data();
    void deleting();
    void deleteQuestionLeftWithoutAClick_data();
    void deleteQuestionLeftWithoutAClick();
    void refusedRequests();
    void documentEdit();
    void paidInvoiceReachesTheOtherPanes();
    void notes();
    void financeTransaction();
    void sheetCollapse();
    void popUpsPointIntoTheVisibleTable_data();
    void popUpsPointIntoTheVisibleTable();
    void popUpsStayBesideTheirRowOnScreen_data();
    void popUpsStayBesideTheirRowOnScreen();

private:
    // Hides the base's function of the same name, which it calls first. A test that calls the
    // base's directly, as paidInvoiceReachesTheOtherPanes() does, gets no Jones and has to show
    // and select the pane itself.
    void startService();
    // Smith's invoices A (100) and B (50.50), added through the service.
    void makeInvoices();
    // Null when no listed activity has these notes. Callers that dereference the result at once
    // rely on an earlier wait for the list to hold it.
    AccountActivityPtr shownNamed(const QString &name) const;

    // Identifier of the second client, filled by startService(); severalClientsRefused() stores an
    // invoice under it.
    QString m_jones;
};

void TestBillingPayments::init()
{
    prepare();
}

void TestBillingPayments::cleanup()
{
    // The service stops first, since one still running could fill the table again after it was
    // emptied. A test that has already stopped the service itself comes through here too, so
    // stopping twice has to remain possible.
    stopService();
    // The documents the service left in the class-wide table go before the allocations'
    // table does at exit.
    ArchivedInvoice::removeAllInvoices();
}

// Smith and Jones, the pane shown and selected.
void TestBillingPayments::startService()
{
    BillingServiceTest::startService();
    // The pop-up and click tests need a pane that is laid out and visible. The size is the one
    // used by the frames in popUpsStayBesideTheirRowOnScreen_data().
    m_pane->paneView()->resize(760, 320);
    m_pane->paneView()->show();
    m_pane->setIsSelectedPane(true);
    const auto jones = ProjectsTest::makeClient(*m_clients, u"Jones"_s);
    QVERIFY(jones);
    m_jones = jones->uniqueIdentifier();
}

void TestBillingPayments::makeInvoices()
{
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    for (const auto &[name, amount] : {std::pair{u"A"_s, u"100"_s}, std::pair{u"B"_s, u"50.50"_s}}) {
        // Different day offsets, -4 for A and -3 for B, keep the two from sharing a date, as the
        // shown names are compared in order below.
        auto made = document(name, amount, AccountActivity::Open, day(name == u"A"_s ? -4 : -3));
        made->setClientIdentifier(m_smith);
        QVERIFY(gateway.setArchivedInvoice(made, m_smith));
    }
    // The client is chosen once both invoices are stored, and the wait ends when both are listed,
    // so callers may look up A and B straight afterwards.
    m_pane->setCurrentClients({ClientListController::clientSpecForId(m_smith)});
    QTRY_COMPARE(shown(*m_pane), u"A,B"_s);
}

AccountActivityPtr TestBillingPayments::shownNamed(const QString &name) const
{
    // The name given to document() or payment() is looked for in the notes. The first match wins,
    // so names within one test must differ, and an activity whose notes are edited is no longer
    // found under its old name.
    for (const AccountActivityPtr &activity : m_pane->activities()) {
        if (activity->notes() == name)
            return activity;
    }
    return nullptr;
}

void TestBillingPayments::allocationRules_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("allocations");
    // An empty text stands for no difference at all, which is not the same as 0: 0 means the
    // payment is fully allocated, empty that there is no allocation to compare it with.
    QTest::addColumn<QString>("difference");
    // The scripts are kept in the table and run after this function has returned, so they capture
    // their helpers by value; captured by reference, fresh and opened would be gone by then.
    const auto fresh = [](const char16_t *amount) { return PaymentDraft::newPayment(u"client-1"_s, dec(amount), kNow); };
    // A new payment of 100 received, offered the candidates.
    const auto opened = [=](PaymentDraft &d) {
        // The draft is replaced as a whole and knows its invoices before an allocation is added,
        // so that choosing I60 or I100 can find what is open on it.
        d = fresh(u"-100");
        d.setInvoices(candidates(), false);
    };
    // I60 takes its full 60. The difference is the payment less its allocations: -100 - (-60) =
    // -40.
    QTest::newRow("100 paid against 60: -60, rest -40") << false << Script([=](PaymentDraft &d) {
        opened(d);
        d.chooseInvoice(d.addAllocation(), u"I60"_s);
    }) << u"I60:-60"_s << u"-40"_s;
    // The new row has no invoice yet and takes the whole rest of -40, so -100 + 60 + 40 leaves 0.
    QTest::newRow("a second allocation starts at the rest") << false << Script([=](PaymentDraft &d) {
        opened(d);
        d.chooseInvoice(d.addAllocation(), u"I60"_s);
        d.addAllocation();
    }) << u"I60:-60,-:-40"_s << u"0"_s;
    // 30 of I100 is paid already, so 70 of its 100 is open: the row becomes -70 and -30 of the
    // payment is left.
    QTest::newRow("choosing gives the open remainder") << false << Script([=](PaymentDraft &d) {
        opened(d);
        d.chooseInvoice(d.addAllocation(), u"I100"_s);
    }) << u"I100:-70"_s << u"-30"_s;
    // -75 goes past the 60 open on I60, so the row goes back to -60; the typed amount is not kept.
    QTest::newRow("more than the invoice resets") << false << Script([=](PaymentDraft &d) {
        opened(d);
        d.chooseInvoice(d.addAllocation(), u"I60"_s);
        d.setAllocationAmount(0, dec(u"-75"));
    }) << u"I60:-60"_s << u"-40"_s;
    // Rows have the payment's sign. A typed 10 is not turned into -10 but dropped for the full
    // -60.
    QTest::newRow("the wrong sign resets") << false << Script([=](PaymentDraft &d) {
        opened(d);
        d.chooseInvoice(d.addAllocation(), u"I60"_s);
        d.setAllocationAmount(0, dec(u"10"));
    }) << u"I60:-60"_s << u"-40"_s;
    // A smaller share with the right sign is a valid part payment: -100 + 12.34 = -87.66 is left
    // to allocate.
    QTest::newRow("less than the invoice stays") << false << Script([=](PaymentDraft &d) {
        opened(d);
        d.chooseInvoice(d.addAllocation(), u"I60"_s);
        d.setAllocationAmount(0, dec(u"-12.34"));
    }) << u"I60:-12.34"_s << u"-87.66"_s;
    // I100 could take 70, but after the 60 for I60 the payment has 40 left. The second row is
    // therefore cut to -40, and the difference, worked out after the cut, is 0.
    QTest::newRow("the excess is trimmed, the difference worked out again") << false << Script([=](PaymentDraft &d) {
        opened(d);
        d.chooseInvoice(d.addAllocation(), u"I60"_s);
        d.chooseInvoice(d.addAllocation(), u"I100"_s);
    }) << u"I60:-60,I100:-40"_s << u"0"_s;
    // The 0 is the index of the selected row, the one to give way. Its -60 no longer fits into a
    // payment of 50 and shrinks to -50.
    QTest::newRow("a lower payment trims the selected") << false << Script([=](PaymentDraft &d) {
        opened(d);
        d.chooseInvoice(d.addAllocation(), u"I60"_s);
        d.setAmount(dec(u"-50"), 0);
    }) << u"I60:-50"_s << u"0"_s;
    // A row without an invoice does not keep the typed -30; it goes back to everything the payment
    // has left, here the whole -100.
    QTest::newRow("without an invoice it follows the payment") << false << Script([=](PaymentDraft &d) {
        opened(d);
        d.setAllocationAmount(d.addAllocation(), dec(u"-30"));
    }) << u"-:-100"_s << u"0"_s;
    // Index 5 is past the end of a list that is already empty and must change nothing. With no row
    // left the difference is absent, not -100.
    QTest::newRow("removed allocations leave the rest") << false << Script([=](PaymentDraft &d) {
        opened(d);
        d.chooseInvoice(d.addAllocation(), u"I60"_s);
        d.removeAllocation(0);
        d.removeAllocation(5);
    }) << QString() << QString();
    QTest::newRow("no allocations, no difference") << false << Script([=](PaymentDraft &d) { d = fresh(u"-100"); }) << QString() << QString();
    // The 30 paid on I100 came from this very payment, so the edit may count it as open again: 70
    // + 30 = 100. Counted as another payment's, it would hold the row at -70.
    QTest::newRow("an edited payment may take back its own share") << true << Script([](PaymentDraft &d) {
        d = PaymentDraft::fromPayment(*storedPayment(u"I100"_s));
        d.setInvoices(candidates(), true);
        d.setAmount(dec(u"-100"), 0);
        d.setAllocationAmount(0, dec(u"-100"));
    }) << u"I100:-100"_s << u"0"_s;
    // No candidate is called gone, so setInvoices() clears the reference but keeps the row and its
    // -30, and the payment stays fully allocated.
    QTest::newRow("an invoice no longer listed is unassigned") << true << Script([](PaymentDraft &d) {
        d = PaymentDraft::fromPayment(*storedPayment(u"gone"_s));
        d.setInvoices(candidates(), true);
    }) << u"-:-30"_s << u"0"_s;
}

void TestBillingPayments::allocationRules()
{
    QFETCH(Script, script);
    QFETCH(QString, allocations);
    QFETCH(QString, difference);
    PaymentDraft draft;
    script(draft);
    QCOMPARE(allocationsText(draft), allocations);
    const std::optional<Decimal> rest = draft.difference();
    QCOMPARE(rest ? rest->toString() : QString(), difference);
    // Only allocations that pay an invoice travel.
    const QVariantList sent = draft.dictionary().value(u"paymentAllocations"_s).toList();
    // Counted from the draft itself: for "I60:-60,-:-40" one of two rows names an invoice, so the
    // dictionary must hold one entry.
    qsizetype assigned = 0;
    for (const PaymentDraft::Allocation &allocation : draft.allocations())
        assigned += allocation.invoiceIdentifier.isEmpty() ? 0 : 1;
    QCOMPARE(sent.size(), assigned);
}

void TestBillingPayments::offeredInvoices()
{
    const auto names = [](const PaymentDraft &draft) {
        QStringList identifiers;
        for (const PaymentDraft::Invoice &invoice : draft.offeredInvoices())
            identifiers.append(invoice.identifier);
        return identifiers.join(u',');
    };
    PaymentDraft fresh = PaymentDraft::newPayment(u"client-1"_s, dec(u"-10"), kNow);
    // A new payment is offered what can still be paid: I60 and the partly paid I100, but neither
    // the paid P nor the payment M.
    fresh.setInvoices(candidates(), false);
    QCOMPARE(names(fresh), u"I60,I100"_s);
    PaymentDraft edited = PaymentDraft::fromPayment(*storedPayment(u"I100"_s));
    // With the editing flag set, P is offered as well. An invoice settled by the edited payment is
    // itself Paid and would otherwise be missing from the choices.
    edited.setInvoices(candidates(), true);
    // A canceled document is offered to no payment.
    QCOMPARE(names(edited), u"I60,I100,P"_s);
}

void TestBillingPayments::cancelLeavesNothing()
{
    startService();
    makeInvoices();
    m_pane->makePayment();
    NewPaymentWindowController *sheet = m_pane->paymentController();
    QVERIFY(sheet->isOpen());
    // The balance, received.
    QCOMPARE(sheet->amountField()->text(), u"150.50"_s);
    sheet->cancel();
    QVERIFY(!sheet->isOpen());
    // Asks the service again, as the list on screen proves little here: a payment sent in spite of
    // the cancel would come back as a third activity.
    m_pane->fetchAccountActivityInfoFromServer();
    QTRY_COMPARE(m_pane->activities().size(), 2);
    QCOMPARE(m_pane->clientBalance(), dec(u"150.50"));
}

void TestBillingPayments::confirmedPaymentSettlesInvoice()
{
    startService();
    makeInvoices();
    m_pane->makePayment();
    NewPaymentWindowController *sheet = m_pane->paymentController();
    // Typed without a sign, as the sheet shows received money as positive; the stored payment is
    // -100. Had the proposed 150.50 been left standing, A's 100 would leave 50.50 unallocated
    // instead of 0.00.
    sheet->typeAmount(u"100"_s);
    sheet->addPaymentAllocation();
    sheet->chooseInvoice(0, shownNamed(u"A"_s)->uniqueIdentifier());
    QCOMPARE(sheet->differenceField()->text(), u"Unallocated: 0.00"_s);
    QVERIFY(sheet->ok());
    QVERIFY(!sheet->isOpen());
    // One payment, selected; A paid as the service says, B still open.
    QTRY_COMPARE(m_pane->activities().size(), 3);
    QCOMPARE(m_pane->selectedActivity()->activityType(), AccountActivity::ActivityTypePayment);
    QCOMPARE(shownNamed(u"A"_s)->status(), int(AccountActivity::Paid));
    QCOMPARE(shownNamed(u"B"_s)->status(), int(AccountActivity::Open));
    QCOMPARE(m_pane->clientBalance(), dec(u"50.50"));
    // The client list holds a balance of its own apart from the pane's, so it gets its own wait.
    QTRY_COMPARE(ClientListController::clientSpecForId(m_smith)->balance().value_or(Decimal()), dec(u"50.50"));
}

void TestBillingPayments::paySelectedInvoices()
{
    startService();
    makeInvoices();
    // 30 of A paid already.
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    // Goes straight to the gateway, past the sheet. The notes "part" give the payment a name in
    // the list, and its allocation points at the identifier A has in the pane.
    QVERIFY(gateway.insertNewPayment(QVariantMap{{u"activityType"_s, AccountActivity::ActivityTypePayment},
                                                 {u"uniqueIdentifier"_s, u"part"_s},
                                                 {u"amount"_s, QVariant::fromValue(dec(u"-30"))},
                                                 {u"dateReceived"_s, day(-2)},
                                                 {u"notes"_s, u"part"_s},
                                                 {u"paymentAllocations"_s,
                                                  QVariantList{QVariantMap{{u"uniqueIdentifier"_s, u"part-a"_s},
                                                                           {u"invoiceIdentifier"_s, shownNamed(u"A"_s)->uniqueIdentifier()},
                                                                           {u"amount"_s, QVariant::fromValue(dec(u"-30"))}}}}},
                                     m_smith));
    // The part payment has to be listed before A is paid, so that its 30 is known when the
    // remainder is worked out.
    QTRY_COMPARE(m_pane->activities().size(), 3);
    QVERIFY(m_pane->selectAccountActivities({shownNamed(u"A"_s), shownNamed(u"B"_s)}));
    m_pane->addPaymentForSelectedInvoice();
    QTRY_COMPARE(m_pane->activities().size(), 4);
    // The open remainders, not the whole amounts.
    const auto paid = std::dynamic_pointer_cast<JUVPayment>(m_pane->selectedActivity());
    QVERIFY(paid);
    // 70 still open on A and 50.50 on B; the whole amounts would have given -150.50.
    QCOMPARE(paid->amount().value_or(Decimal()), dec(u"-120.50"));
    QStringList allocated;
    for (const PaymentAllocationPtr &allocation : paid->paymentAllocations())
        allocated.append(allocation->amount().value_or(Decimal()).toString());
    // Compared in order, A's share before B's. As text the decimal drops its trailing zero, hence
    // -50.5.
    QCOMPARE(allocated, (QStringList{u"-70"_s, u"-50.5"_s}));
    QCOMPARE(shownNamed(u"A"_s)->status(), int(AccountActivity::Paid));
    QCOMPARE(shownNamed(u"B"_s)->status(), int(AccountActivity::Paid));
    // 150.50 - 30 - 120.50 = 0.
    QCOMPARE(m_pane->clientBalance(), dec(u"0"));

    // Nothing open to pay: a beep, nothing sent.
    QVERIFY(m_pane->selectAccountActivities({shownNamed(u"B"_s)}));
    m_pane->addPaymentForSelectedInvoice();
    QCOMPARE(m_alerts.beeps, 1);
    QCOMPARE(m_pane->activities().size(), 4);
}

void TestBillingPayments::severalClientsRefused()
{
    startService();
    makeInvoices();
    auto jonesInvoice = document(u"J"_s, u"10"_s);
    jonesInvoice->setClientIdentifier(m_jones);
    QVERIFY(NetClientController::sharedInstance().gateway().setArchivedInvoice(jonesInvoice, m_jones));
    // Both clients are in view, so the list holds Smith's A and B together with Jones's J.
    m_pane->setCurrentClients({ClientListController::clientSpecForId(m_smith), ClientListController::clientSpecForId(m_jones)});
    QTRY_COMPARE(m_pane->activities().size(), 3);
    // A payment belongs to one client, and two chosen clients leave it undecided which.
    QVERIFY(!m_pane->canAddPayment());
    QVERIFY(m_pane->selectAccountActivities({shownNamed(u"A"_s), shownNamed(u"J"_s)}));
    m_pane->addPaymentForSelectedInvoice();
    QCOMPARE(m_alerts.titles, QStringList{u"Invoices of Several Clients"_s});
    // Read from the service again: three activities and 100 + 50.50 + 10 = 160.50 show that
    // neither client received a payment.
    m_pane->fetchAccountActivityInfoFromServer();
    QTRY_COMPARE(m_pane->activities().size(), 3);
    QCOMPARE(m_pane->clientBalance(), dec(u"160.50"));
}

void TestBillingPayments::reducedAllocationReopens()
{
    startService();
    makeInvoices();
    QVERIFY(m_pane->selectAccountActivities({shownNamed(u"A"_s)}));
    m_pane->addPaymentForSelectedInvoice();
    QTRY_COMPARE(m_pane->activities().size(), 3);
    QCOMPARE(shownNamed(u"A"_s)->status(), int(AccountActivity::Paid));
    // Opened from the list, the allocation lowered, confirmed.
    m_pane->edit();
    NewPaymentWindowController *sheet = m_pane->paymentController();
    QVERIFY(sheet->isOpen());
    QVERIFY(sheet->isEditing());
    // 40 of A's 100 stays allocated, so 60 is open again and A can no longer be Paid. The other 60
    // of the payment is left unallocated.
    sheet->typeAllocationAmount(0, u"40"_s);
    QVERIFY(sheet->ok());
    QTRY_COMPARE(shownNamed(u"A"_s)->status(), int(AccountActivity::Open));
    // Still three: the edited payment replaces the stored one and is not added beside it.
    QCOMPARE(m_pane->activities().size(), 3);
    // The payment still received 100.
    QCOMPARE(m_pane->clientBalance(), dec(u"50.50"));
}

void TestBillingPayments::deleting_data()
{
    // The answer is the index of the chosen button, with -1 for an alert closed without one. Just
    // 1 may delete; 0 and -1 have to leave the payment alone.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("Cancel") << 0 << false;
    QTest::newRow("the alert closed") << -1 << false;
    QTest::newRow("Delete") << 1 << true;
}

void TestBillingPayments::deleting()
{
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    startService();
    makeInvoices();
    QVERIFY(m_pane->selectAccountActivities({shownNamed(u"A"_s)}));
    m_pane->addPaymentForSelectedInvoice();
    QTRY_COMPARE(m_pane->activities().size(), 3);
    QCOMPARE(shownNamed(u"A"_s)->status(), int(AccountActivity::Paid));
    m_alerts.answer = answer;
    m_pane->deleteSelectedActivity();
    QCOMPARE(m_alerts.titles.size(), 1);
    // The count is taken from a fresh answer of the service, so a payment that vanished from the
    // list alone would show up again here.
    m_pane->fetchAccountActivityInfoFromServer();
    QTRY_COMPARE(m_pane->activities().size(), deleted ? 2 : 3);
    // A payment deleted shows its invoice open again.
    QCOMPARE(shownNamed(u"A"_s)->status(), int(deleted ? AccountActivity::Open : AccountActivity::Paid));
    // Without the payment both invoices are owed again, 100 + 50.50; with it 100 is taken off.
    QCOMPARE(m_pane->clientBalance(), deleted ? dec(u"150.50") : dec(u"50.50"));
}

void TestBillingPayments::deleteQuestionLeftWithoutAClick_data()
{
    QTest::addColumn<AlertExit>("exit");
    // Return is among the rows because it presses an alert's default button: the expected choice
    // of Cancel means that a stray Return must not delete.
    QTest::newRow("Return") << AlertExit::Return;
    QTest::newRow("Escape") << AlertExit::Escape;
    QTest::newRow("closed") << AlertExit::Close;
}

// The program's real alert, left by a key or a close, keeps the payment.
void TestBillingPayments::deleteQuestionLeftWithoutAClick()
{
    QFETCH(AlertExit, exit);
    startService();
    makeInvoices();
    QVERIFY(m_pane->selectAccountActivities({shownNamed(u"A"_s)}));
    m_pane->addPaymentForSelectedInvoice();
    QTRY_COMPARE(m_pane->activities().size(), 3);
    // Declared before the hook that refers to it, so it is destroyed after the hook. The hook puts
    // the real alerts in place of the test's own for the rest of this function.
    WindowedInterfaceServices windowed;
    const ScopedHook<UserInterfaceServices> asking(windowed);
    // Has to exist before the question is asked: the alert is expected to be over by the time
    // deleteSelectedActivity() returns, so whatever leaves it must already be waiting.
    AlertLeaver leaver(exit);
    m_pane->deleteSelectedActivity();
    QVERIFY(leaver.left());
    QCOMPARE(leaver.chosen, u"Cancel"_s);
    m_pane->fetchAccountActivityInfoFromServer();
    QCOMPARE(m_pane->activities().size(), 3);
    QCOMPARE(shownNamed(u"A"_s)->status(), int(AccountActivity::Paid));
}

void TestBillingPayments::refusedRequests()
{
    startService();
    makeInvoices();
    // A payment of another client's invoice, a replacement of no activity and a deletion
    // of one already gone: each refused, alerted and listed afresh.
    const QVariantMap foreign{{u"uniqueIdentifier"_s, u"foreign"_s},
                              {u"activityType"_s, AccountActivity::ActivityTypePayment},
                              {u"clientIdentifier"_s, m_smith},
                              {u"amount"_s, QVariant::fromValue(dec(u"-5"))},
                              {u"dateReceived"_s, kNow},
                              {u"paymentAllocations"_s,
                               QVariantList{QVariantMap{{u"uniqueIdentifier"_s, u"foreign-a"_s}, {u"invoiceIdentifier"_s, u"nobody's"_s}, {u"amount"_s, -5}}}}};
    // Empties the pane's list, so the two activities awaited below can have come from the service
    // alone and prove that a refusal fetches the list again.
    m_pane->setAccountActivities(std::nullopt);
    QVERIFY(!m_pane->handlePaymentDictionary(foreign, false));
    QCOMPARE(m_alerts.titles, QStringList{u"Server Error"_s});
    QTRY_COMPARE(m_pane->activities().size(), 2);
    // The same dictionary sent as an edit: the identifier "foreign" was refused a moment ago, so
    // there is no stored payment to replace.
    QVERIFY(!m_pane->handlePaymentDictionary(foreign, true));
    QCOMPARE(m_alerts.titles.size(), 2);
    QVERIFY(!shownNamed(u"foreign"_s));
    QCOMPARE(m_pane->clientBalance(), dec(u"150.50"));
}

void TestBillingPayments::documentEdit()
{
    startService();
    makeInvoices();
    QVERIFY(m_pane->selectAccountActivities({shownNamed(u"B"_s)}));
    m_pane->edit();
    BillingInspectorView *inspector = m_pane->inspectorView();
    QVERIFY(inspector);
    auto *amount = qobject_cast<QLineEdit *>(inspector->fieldWithTag(BillingInspectorView::AmountTag));
    // Text that is no amount is refused before anything is sent; the inspector stays.
    amount->setText(u"abc"_s);
    inspector->commitInvoiceEdit();
    QCOMPARE(m_alerts.titles, QStringList{u"Not an Amount"_s});
    QVERIFY(m_pane->inspectorView());
    // Emptied so that the later comparison with a single title sees the service's refusal alone.
    m_alerts.titles.clear();
    amount->setText(u"75.25"_s);
    grabLightAndDark(*inspector, u"billing-document-inspector"_s);
    inspector->commitInvoiceEdit();
    // The new amount is awaited in the pushed list, not read from the inspector; B going from
    // 50.50 to 75.25 lifts the balance to 175.25.
    QTRY_COMPARE(shownNamed(u"B"_s)->amount().value_or(Decimal()), dec(u"75.25"));
    QCOMPARE(m_pane->clientBalance(), dec(u"175.25"));
    // A number the service does not take: refused and listed afresh, nothing shown as saved.
    QVERIFY(!m_pane->commitInvoiceEdit({{u"invoiceNumber"_s, u"not a number"_s}, {u"notes"_s, u"B"_s}}));
    QCOMPARE(m_alerts.titles, QStringList{u"Server Error"_s});
    QTRY_COMPARE(shownNamed(u"B"_s)->invoiceNumber(), QString());
}

// Each status chosen for an invoice reaches the job event list and the project list
// (the project's status, paid state and the totals under the table) through the
// service's pushes.
void TestBillingPayments::paidInvoiceReachesTheOtherPanes()
{
    std::unique_ptr<ProjectListController> projects;
    std::unique_ptr<JobEventListController> events;
    // Both controllers are made inside the callback, while the base sets up the service, and
    // released in the matching callback of stopService() at the end.
    BillingServiceTest::startService([&] {
        projects = std::make_unique<ProjectListController>();
        events = std::make_unique<JobEventListController>();
    });
    m_pane->paneView()->show();
    m_pane->setIsSelectedPane(true);
    // Smith's project with one invoiced event and one paid already, and the invoice of
    // the first: the project is settled.
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    const QString project = ProjectsTest::makeProject(m_smith, {u"Site"_s, QString(), ProjectSpec::Open, QDateTime()});
    QVERIFY(!project.isEmpty());
    projects->setCurrentClients({ClientListController::clientSpecForId(m_smith)});
    QTRY_COMPARE(projects->projects().size(), 1);
    QVERIFY(projects->selectProject(projects->projects().first()));
    // The service's answer to a new event is the list's, which shows the project now.
    QTRY_VERIFY(events->currentProject());
    // Two flat rates of 100 make up the 200.00 of earnings seen later. The event is inserted first
    // and its jobEventPaid field set by a second request, which needs the event to exist.
    for (const auto &[id, paid] : {std::pair{u"work-id"_s, JobEventGroupSpec::Invoiced}, std::pair{u"done-id"_s, JobEventGroupSpec::Paid}}) {
        QVERIFY(gateway.insertJobEventOfTypeOnServer(JobEventGroupSpec::FlatRateType,
                                                     QVariantMap{{u"jobEventName"_s, id}, {u"uniqueIdentifier"_s, id}, {u"jobEventRate"_s, 100.0}}, QString(),
                                                     project));
        QVERIFY(gateway.jobEventWithId(id, QString(), project, int(paid), u"jobEventPaid"_s));
    }
    auto invoice = document(u"A"_s, u"100"_s, AccountActivity::Open, day(-4));
    invoice->setClientIdentifier(m_smith);
    // These identifiers tie the invoice to its event and project; a status chosen for it later has
    // no other way to reach them.
    invoice->setJobEventIDs({u"work-id"_s});
    invoice->setProjectIDs({project});
    QVERIFY(gateway.setArchivedInvoice(invoice, m_smith));
    m_pane->setCurrentClients({ClientListController::clientSpecForId(m_smith)});
    QTRY_VERIFY(shownNamed(u"A"_s));
    // The stored model keeps an invoiced event as billed, as a paid one.
    const auto workPaid = [] { return JobEventListController::jobEventSpecForId(u"work-id"_s)->jobEventPaid(); };
    const auto projectStatus = [&] { return projects->projects().isEmpty() ? -1 : projects->projects().first()->projectStatus(); };
    // -2 stands for an empty list because -1 is a real paid state here, the one expected after the
    // cancellation; an empty list must not pass for it.
    const auto paidStatus = [&] { return projects->projects().isEmpty() ? -2 : projects->projects().first()->projectPaidStatus(); };
    // The balance of unbilled work, then the earnings, as the field under the table shows them.
    const QLabel *totals = projects->paneView()->findChild<QLabel *>(u"projectTotalField"_s);
    QVERIFY(totals);
    // The invoice has to have settled its event before the first status is chosen, as the steps
    // below start from a billed event.
    QTRY_COMPARE(workPaid(), int(JobEventGroupSpec::Paid));

    // Each status chosen in the document inspector: its events and project in the other
    // panes as the service pushes them.
    const auto choose = [&](int status) {
        // Selected again for each status, as the list may have been replaced by a push since the
        // last one.
        QVERIFY(m_pane->selectAccountActivities({shownNamed(u"A"_s)}));
        m_pane->edit();
        BillingInspectorView *inspector = m_pane->inspectorView();
        QVERIFY(inspector);
        auto *box = inspector->findChild<QComboBox *>();
        QVERIFY(box && box->isEnabled());
        // The status value serves as the row of the box, so the box must list the statuses in the
        // order of their numbers.
        box->setCurrentIndex(status);
        inspector->commitInvoiceEdit();
        QTRY_COMPARE(shownNamed(u"A"_s)->status(), status);
    };
    // Paid: its events were billed already and stay so.
    choose(AccountActivity::Paid);
    // Marking A as paid by hand brings in no money: without a payment the client still owes the
    // 100.
    QCOMPARE(m_pane->clientBalance(), dec(u"100"));
    QCOMPARE(workPaid(), int(JobEventGroupSpec::Paid));
    // Canceled: its event is unbilled again, the project open and its work owed.
    choose(AccountActivity::Canceled);
    QTRY_COMPARE(workPaid(), int(JobEventGroupSpec::Unbilled));
    QTRY_COMPARE(projectStatus(), int(ProjectSpec::Open));
    QCOMPARE(paidStatus(), -1);
    // Of the two events worth 100 each, work-id is unbilled and done-id paid: 100 is owed out of
    // 200 earned. Once A is paid again the first figure falls to 0.00 and the second stays.
    QCOMPARE(totals->text(), u"100.00/200.00"_s);
    // Paid once more: billed, and the project settled.
    choose(AccountActivity::Paid);
    QTRY_COMPARE(workPaid(), int(JobEventGroupSpec::Paid));
    QTRY_COMPARE(projectStatus(), int(ProjectSpec::Closed));
    QCOMPARE(paidStatus(), 1);
    QCOMPARE(totals->text(), u"0.00/200.00"_s);
    // The event the invoice does not name has to come through all three changes untouched.
    QCOMPARE(JobEventListController::jobEventSpecForId(u"done-id"_s)->jobEventPaid(), int(JobEventGroupSpec::Paid));
    QVERIFY(m_alerts.titles.isEmpty());
    // The event list goes before the project list, the reverse of the order in which they were
    // made. Left to the end of the function, both would outlive the service.
    stopService([&] {
        events.reset();
        projects.reset();
    });
}

void TestBillingPayments::notes()
{
    startService();
    makeInvoices();
    QVERIFY(m_pane->selectAccountActivities({shownNamed(u"A"_s)}));
    // Kept because the notes are about to change, after which shownNamed() would no longer find
    // this invoice as A.
    const QString id = shownNamed(u"A"_s)->uniqueIdentifier();
    // A plain click edits nothing; Alt-click on the notes opens them.
    QWidget *viewport = m_pane->tableView()->viewport();
    const int row = m_pane->tableView()->selectionModel()->selectedRows().first().row();
    // The selected row is counted in the filtered model the table shows, so the index is taken
    // from that model too; a source model's row could name another activity.
    const QRect cell = m_pane->tableView()->visualRect(m_pane->filterModel()->index(row, BillingActivityModel::NotesColumn));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, cell.center());
    // Looked for from the top-level window down, as the editor need not be a child of the table
    // itself.
    QVERIFY(!m_pane->tableView()->window()->findChild<ZYRPopUpTextView *>());
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::AltModifier, cell.center());
    auto *notes = m_pane->tableView()->window()->findChild<ZYRPopUpTextView *>();
    QVERIFY(notes);
    QCOMPARE(notes->toPlainText(), u"A"_s);
    notes->setPlainText(u"A, sent in March"_s);
    // Closing is what saves the text; setPlainText() alone changes the editor and nothing else.
    notes->windowWillClose();
    // Each poll selects the invoice again by identifier, so the check also holds once a push has
    // replaced the listed objects.
    QTRY_VERIFY(m_pane->selectActivityWithId(id) && m_pane->selectedActivity()->notes() == u"A, sent in March"_s);
}

void TestBillingPayments::financeTransaction()
{
    // No service runs here: the lambda takes the place of sending and reports success.
    NewPaymentWindowController sheet([](const QVariantMap &, bool) { return true; }, &*m_defaults);
    QWidget window;
    window.resize(400, 300);
    PaymentDraft draft = PaymentDraft::newPayment(u"client-1"_s, dec(u"-1234.56"), kNow);
    draft.setNotes(u"cheque 12"_s);
    sheet.showPayment(draft, {}, false, u"Smith"_s, u"notes"_s, QPoint(20, 20), &window);
    // The finance entry is seen from the receiver's side, so the payment of -1234.56 becomes a
    // positive 1234.56, the client's name goes into its title and the notes into its memo.
    QVariantMap transaction = sheet.financeTransaction();
    // The cents stay: a decimal, sent as its text.
    QCOMPARE(transaction.value(TransactionKeys::Amount).value<Decimal>(), dec(u"1234.56"));
    QCOMPARE(transaction.value(TransactionKeys::Name).toString(), u"Payment from Smith"_s);
    QCOMPARE(transaction.value(TransactionKeys::Memo).toString(), u"cheque 12"_s);
    QCOMPARE(transaction.value(TransactionKeys::Date).toDateTime(), kNow);
    QCOMPARE(transaction.value(u"DNTransactionCategory"_s).toString(), u"Salary"_s);
    // The category is read from the defaults at each call, so the change shows without opening the
    // sheet again. Salary is what an unset key gives.
    m_defaults->setValue(NewPaymentWindowController::CategoryKey, u"Consulting"_s);
    QCOMPARE(sheet.financeTransaction().value(u"DNTransactionCategory"_s).toString(), u"Consulting"_s);
    // Without the finance application, nothing to tick.
    QVERIFY(!sheet.financeCheckBox()->isEnabled());
    sheet.cancel();
    QCOMPARE(NewPaymentWindowController::editablePropertyTagForIdentifier(u"date"_s), 2);
    QCOMPARE(NewPaymentWindowController::editablePropertyTagForIdentifier(u"notes"_s), 3);
    QCOMPARE(NewPaymentWindowController::editablePropertyTagForIdentifier(u"status"_s), 1);
}

void TestBillingPayments::sheetCollapse()
{
    QWidget window;
    window.resize(500, 400);
    window.show();
    // Counts the calls to the sending callback: still 0 after the cancel, 1 after the confirmed
    // sheet.
    int sent = 0;
    NewPaymentWindowController sheet(
        [&sent](const QVariantMap &, bool) {
            ++sent;
            return true;
        },
        &*m_defaults);
    PaymentDraft draft = PaymentDraft::newPayment(u"client-1"_s, dec(u"-100"), kNow);
    draft.setInvoices(candidates(), false);
    // Absent: small.
    sheet.showPayment(draft, candidates(), false, u"Smith"_s, {}, QPoint(40, 40), &window);
    QVERIFY(!sheet.allocationsShown());
    const int small = sheet.inspectorView()->height();
    grabLightAndDark(*sheet.window(), u"payment-sheet-collapsed"_s);
    sheet.allocationButton()->click();
    QVERIFY(sheet.allocationsShown());
    // The sheet grows by exactly the height of the allocation part, so the fields above it keep
    // their room.
    QCOMPARE(sheet.inspectorView()->height(), small + NewPaymentWindowController::AllocationHeight);
    QVERIFY(m_defaults->boolForKey(NewPaymentWindowController::ShowAllocateKey));
    sheet.addPaymentAllocation();
    sheet.chooseInvoice(0, u"I60"_s);
    // The sheet shows the rest without its sign: the draft's difference is -100 + 60 = -40.
    QCOMPARE(sheet.differenceField()->text(), u"Unallocated: 40.00"_s);
    grabLightAndDark(*sheet.window(), u"payment-sheet-open"_s);
    sheet.cancel();
    QCOMPARE(sent, 0);
    // Chosen once, it opens with the allocations.
    sheet.showPayment(draft, candidates(), false, u"Smith"_s, {}, QPoint(40, 40), &window);
    QVERIFY(sheet.allocationsShown());
    QVERIFY(sheet.ok());
    QCOMPARE(sent, 1);
}

void TestBillingPayments::popUpsPointIntoTheVisibleTable_data()
{
    // Added to the list side's minimum width, so 0 is the tightest split the splitter allows and
    // 180 leaves more of the columns in view.
    QTest::addColumn<int>("widerThanNarrowest"); // the split's list side, beyond its narrowest
    QTest::addColumn<bool>("scrolledToTheEnd");
    QTest::newRow("narrow split") << 0 << false;
    QTest::newRow("narrow split scrolled to the end") << 0 << true;
    QTest::newRow("wide split") << 180 << false;
}

// However narrow the split, the document inspector, the information pop-up and the
// payment sheet point into the cell they were opened for, inside the part of the table
// shown, never over the preview beside it.
void TestBillingPayments::popUpsPointIntoTheVisibleTable()
{
    QFETCH(int, widerThanNarrowest);
    QFETCH(bool, scrolledToTheEnd);
    startService();
    makeInvoices();
    QVERIFY(m_pane->selectAccountActivities({shownNamed(u"A"_s)}));
    m_pane->addPaymentForSelectedInvoice();
    QTRY_COMPARE(m_pane->activities().size(), 3);
    const int listWidth = m_pane->splitView()->widget(0)->minimumWidth() + widerThanNarrowest;
    m_pane->splitView()->setSizes({listWidth, m_pane->splitView()->width() - listWidth});
    // The splitter passes its sizes on through layout events; the comparison of widths below makes
    // sure that the split was really taken before positions are measured.
    QCoreApplication::processEvents();
    auto *table = m_pane->tableView();
    QCOMPARE(table->width(), listWidth);
    QWidget *window = table->window();
    // The visible part of the table in window coordinates, the same ones a pop-up's point() uses.
    // The name hides the helper shown() for the rest of this function.
    const QRect shown(table->viewport()->mapTo(window, QPoint()), table->viewport()->size());

    AccountActivityPtr payment;
    for (const AccountActivityPtr &activity : m_pane->activities()) {
        if (activity->activityType() == AccountActivity::ActivityTypePayment)
            payment = activity;
    }
    QVERIFY(payment);
    // Where each pop-up points, and into which column.
    const auto pointsInto = [&](const QPointer<ArrowPopupWindow> &popup, int column) {
        QVERIFY(popup);
        const QPoint point = popup->point().toPoint();
        QVERIFY2(shown.contains(point), qPrintable(u"%1,%2 outside the table's %3 points"_s.arg(point.x()).arg(point.y()).arg(shown.width())));
        // The point is taken back into the viewport and resolved to a cell, so a pop-up that is
        // inside the table but at the wrong row or column fails as well.
        const QModelIndex cell = table->indexAt(table->viewport()->mapFrom(window, point));
        QCOMPARE(cell.column(), column);
        QCOMPARE(cell.row(), table->selectionModel()->selectedRows().first().row());
    };
    // An invoice and a payment, as edit() opens a different window for each: the document
    // inspector or the payment sheet.
    for (const AccountActivityPtr &activity : {shownNamed(u"B"_s), payment}) {
        const bool isPayment = activity == payment;
        QVERIFY(m_pane->selectAccountActivities({activity}));
        // Set after the selection, which may scroll the table itself.
        if (scrolledToTheEnd)
            table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
        m_pane->edit();
        pointsInto(isPayment ? m_pane->paymentController()->window() : m_pane->inspectorWindow(), BillingActivityModel::StatusColumn);
        // A failed check inside pointsInto leaves just the lambda, so the failure has to be asked
        // for here or the loop would carry on with a missing or misplaced pop-up.
        if (QTest::currentTestFailed())
            return;
        if (isPayment) {
            m_pane->paymentController()->cancel();
            continue;
        }
        m_pane->closePopupInspector();
        // Scrolled to the end once more, so that getInfo() starts from the same position as edit()
        // did.
        if (scrolledToTheEnd)
            table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
        QVERIFY(m_pane->getInfo());
        // The information pop-up belongs to the date cell, unlike the inspector, which points at
        // the status.
        pointsInto(m_pane->inspectorWindow(), BillingActivityModel::DateColumn);
        if (QTest::currentTestFailed())
            return;
        m_pane->closePopupInspector();
    }
}

void TestBillingPayments::popUpsStayBesideTheirRowOnScreen_data()
{
    // On an area 1280 wide, an x of -760 stands for 520, and a window 760 wide then ends exactly
    // at the right edge.
    QTest::addColumn<QRect>("frame"); // the pane's window in the available area; negative: from its far edge
    QTest::newRow("middle") << QRect(200, 200, 760, 320);
    QTest::newRow("top-left corner") << QRect(0, 0, 760, 320);
    QTest::newRow("right edge") << QRect(-760, 300, 760, 320);
    QTest::newRow("bottom edge") << QRect(200, -320, 760, 320);
    QTest::newRow("bottom-right corner") << QRect(-760, -320, 760, 320);
}

// Where the window manager places windows as asked (a virtual X server without one), the
// document inspector and the payment sheet open with their arrow at the selected row's
// status cell and lie wholly on the screen, wherever the pane's window stands.
void TestBillingPayments::popUpsStayBesideTheirRowOnScreen()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("placement needs a real window system");
    QFETCH(QRect, frame);
    startService();
    makeInvoices();
    QVERIFY(m_pane->selectAccountActivities({shownNamed(u"A"_s)}));
    m_pane->addPaymentForSelectedInvoice();
    QTRY_COMPARE(m_pane->activities().size(), 3);

    QWidget *window = m_pane->paneView()->window();
    QVERIFY(placeOnScreen(*window, frame));
    // The area without panels and docks. The frames are given relative to it, and the pop-ups are
    // held to it below.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();

    AccountActivityPtr payment;
    for (const AccountActivityPtr &activity : m_pane->activities()) {
        if (activity->activityType() == AccountActivity::ActivityTypePayment)
            payment = activity;
    }
    QVERIFY(payment);
    // The row's name becomes part of a file name, so its spaces turn into hyphens: "right edge"
    // gives billing-placement-document-right-edge.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    for (const AccountActivityPtr &activity : {shownNamed(u"B"_s), payment}) {
        const bool isPayment = activity == payment;
        QVERIFY(m_pane->selectAccountActivities({activity}));
        m_pane->edit();
        // Guarded pointer: it becomes null if closing deletes the pop-up, which the last check of
        // the loop relies on.
        const QPointer<ArrowPopupWindow> popup = isPayment ? m_pane->paymentController()->window() : m_pane->inspectorWindow();
        QVERIFY(popup);
        // A window has no dependable position until it is on the screen, so nothing is measured
        // before that.
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        // The arrow points into the selected row's status cell, and the pop-up lies beside it.
        auto *table = m_pane->tableView();
        const int row = table->selectionModel()->selectedRows().first().row();
        const QRect cell = table->visualRect(m_pane->filterModel()->index(row, BillingActivityModel::StatusColumn));
        const QRect cellOnScreen(table->viewport()->mapToGlobal(cell.topLeft()), cell.size());
        // point() is relative to the pane's window; cell and pop-up are compared in screen
        // coordinates, so both are mapped there.
        const QPoint target = window->mapToGlobal(popup->point().toPoint());
        QVERIFY(cellOnScreen.contains(target));
        // How far the frame may be from its target: the arrow's height and 12 pixels of leeway. An
        // arrow 14 high would allow 26.
        const int reach = int(popup->arrowHeight()) + 12;
        // Polled because a move by the window system can arrive late. The frame, grown by the
        // reach on all four sides, must take in the target; a pop-up pushed back from a screen
        // edge still has to pass.
        QTRY_VERIFY2(popup->frameGeometry().adjusted(-reach, -reach, reach, reach).contains(target),
                     qPrintable(u"pop-up at %1,%2 %3x%4 for the point %5,%6"_s.arg(popup->frameGeometry().x())
                                    .arg(popup->frameGeometry().y())
                                    .arg(popup->frameGeometry().width())
                                    .arg(popup->frameGeometry().height())
                                    .arg(target.x())
                                    .arg(target.y())));
        QVERIFY2(available.contains(popup->frameGeometry()), "outside the screen");
        QScreen *screen = QGuiApplication::primaryScreen();
        // The pop-up is a window of its own, so the picture is taken of the screen; a grab of
        // either widget would not show how the two lie together.
        grabLightAndDark([&] { return screen->grabWindow(0, available.x(), available.y(), available.width(), available.height()).toImage(); },
                         u"billing-placement-%1-%2"_s.arg(isPayment ? u"payment"_s : u"document"_s, tag));
        if (isPayment)
            m_pane->paymentController()->cancel();
        else
            m_pane->closePopupInspector();
        // The old pop-up has to be gone, deleted or hidden, before the next one opens, or it could
        // still be in the next picture.
        QTRY_VERIFY(!popup || !popup->isVisible());
    }
}

// Supplies main(), with a QApplication for the widgets. The moc output is included below because
// the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestBillingPayments)

#include "tst_billingpayments.moc"
