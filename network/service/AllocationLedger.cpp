/*
 * Works out whether a set of changes to a client's payments, allocations and documents would leave
 * the accounts consistent. The constructor copies the client's present figures, the setters and
 * removeAllocation() change only that copy, and refusal() judges the result once all changes are
 * in, so their order does not lead to a refusal halfway. Only payments and documents marked as
 * touched are judged, which lets old inconsistencies elsewhere stand. Document amounts count as
 * positive, payments and allocations as negative.
 */
#include "network/service/AllocationLedger.h"

#include "foundation/numbers/CurrencyRounding.h"
#include "foundation/numbers/CurrencyText.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/JUVPayment.h"
#include "model/clients/Client.h"

namespace {

Decimal zero()
{
    return Decimal::fromInt(0);
}

// Compared at the currency's precision, so that binary amounts a cent apart in their last
// digits do not count as owing or overpaid.
int signAtCurrencyPrecision(const Decimal &amount)
{
    // With two fraction digits, -0.004 rounds to 0 and has no sign, while -0.01 still counts as
    // negative.
    return amount.rounded(currencyFractionDigits(), Decimal::RoundingMode::Plain).compareWithZero();
}

} // namespace

// Nothing is marked as touched here, so a ledger without changes refuses nothing. A missing amount
// counts as zero.
AllocationLedger::AllocationLedger(Client &client)
{
    for (const QList<ArchivedInvoicePtr> &documents : {client.invoices(), client.statements()}) {
        for (const ArchivedInvoicePtr &document : documents)
            m_documents.insert(document->uniqueIdentifier(), documentOf(*document));
    }
    for (const PaymentPtr &payment : client.payments()) {
        m_payments.insert(payment->uniqueIdentifier(), payment->amount().value_or(zero()));
        for (const PaymentAllocationPtr &allocation : payment->paymentAllocations())
            m_entries.append(
                {allocation->uniqueIdentifier(), payment->uniqueIdentifier(), allocation->invoiceIdentifier(), allocation->amount().value_or(zero())});
    }
}

AllocationLedger::Document AllocationLedger::documentOf(const ArchivedInvoice &document)
{
    const QString type = document.activityType();
    const bool payable
        = !document.isEstimate() && !document.isReminder() && (type == AccountActivity::ActivityTypeInvoice || type == AccountActivity::ActivityTypeStatement);
    return {document.allocateDisplayInfo(), document.amount().value_or(zero()), document.status(), payable};
}

void AllocationLedger::touchEntry(const Entry &entry)
{
    m_touchedPayments.insert(entry.payment);
    m_touchedDocuments.insert(entry.document);
}

// Replaces the payment with all its allocations: entries that the new version no longer holds
// disappear. The documents they paid need no check, since they only lose an allocation. The new
// entries are marked as changed, so paymentRefusal() also checks what they point to.
void AllocationLedger::setPayment(const JUVPayment &payment)
{
    const QString identifier = payment.uniqueIdentifier();
    m_entries.removeIf([&identifier](const Entry &entry) { return entry.payment == identifier; });
    m_payments.insert(identifier, payment.amount().value_or(zero()));
    m_touchedPayments.insert(identifier);
    for (const PaymentAllocationPtr &allocation : payment.paymentAllocations()) {
        const Entry entry{allocation->uniqueIdentifier(), identifier, allocation->invoiceIdentifier(), allocation->amount().value_or(zero()), true};
        m_entries.append(entry);
        touchEntry(entry);
    }
}

void AllocationLedger::setPaymentAmount(const QString &paymentId, const Decimal &amount)
{
    m_payments.insert(paymentId, amount);
    m_touchedPayments.insert(paymentId);
}

// An identifier that matches no entry changes and touches nothing.
void AllocationLedger::setAllocationAmount(const QString &allocationId, const Decimal &amount)
{
    for (Entry &entry : m_entries) {
        if (entry.allocation == allocationId) {
            entry.amount = amount;
            entry.changed = true;
            touchEntry(entry);
        }
    }
}

// Touches neither side: without a negative entry, both the payment and the document have less
// allocated, which cannot push either over its limit.
void AllocationLedger::removeAllocation(const QString &allocationId)
{
    m_entries.removeIf([&allocationId](const Entry &entry) { return entry.allocation == allocationId; });
}

void AllocationLedger::setDocument(const ArchivedInvoice &document)
{
    m_documents.insert(document.uniqueIdentifier(), documentOf(document));
    m_touchedDocuments.insert(document.uniqueIdentifier());
}

// An unknown document is not added, as its title and kind are not known; touching it is harmless
// because documentRefusal() passes over it.
void AllocationLedger::setDocumentAmount(const QString &documentId, const Decimal &amount)
{
    if (const auto found = m_documents.find(documentId); found != m_documents.end())
        found->amount = amount;
    m_touchedDocuments.insert(documentId);
}

void AllocationLedger::setDocumentStatus(const QString &documentId, int status)
{
    if (const auto found = m_documents.find(documentId); found != m_documents.end())
        found->status = status;
    m_touchedDocuments.insert(documentId);
}

// Payments come first, and the first refusal found is the one returned. A changed entry touches
// both its sides, so an allocation to an unknown document is caught by the payment's check.
std::optional<QString> AllocationLedger::refusal() const
{
    for (const QString &payment : m_touchedPayments) {
        if (std::optional<QString> refused = paymentRefusal(payment))
            return refused;
    }
    for (const QString &document : m_touchedDocuments) {
        if (std::optional<QString> refused = documentRefusal(document))
            return refused;
    }
    return std::nullopt;
}

std::optional<QString> AllocationLedger::paymentRefusal(const QString &paymentId) const
{
    // Stored amounts are negative: a payment of 100.00 received is -100.00.
    const Decimal received = m_payments.value(paymentId, zero());
    // A payment the ledger does not hold reads as zero and is refused here too.
    if (signAtCurrencyPrecision(received) >= 0)
        return tr("A payment must receive an amount above zero; this one receives %1.").arg(localizedString(-received));
    Decimal allocated = zero();
    for (const Entry &entry : m_entries) {
        if (entry.payment != paymentId)
            continue;
        // Without this, a positive entry could offset others in the sum: -150.00 and +50.00 would
        // pass for a payment of -100.00.
        if (signAtCurrencyPrecision(entry.amount) > 0)
            return tr("An allocation of a payment cannot pay money out (%1).").arg(localizedString(-entry.amount));
        const auto document = m_documents.constFind(entry.document);
        // Entries copied from the client are exempt, so an old allocation to a document that is
        // gone does not block an unrelated change to its payment.
        if (entry.changed && (document == m_documents.cend() || !document->payable))
            return tr("The payment is allocated to a document that is no invoice or statement of this client.");
        allocated += entry.amount;
    }
    // Both sums are negative, so allocating too much gives a negative difference: -60.00 and
    // -50.00 against -100.00 leave -10.00. Allocating less than was received is allowed.
    if (signAtCurrencyPrecision(allocated - received) < 0)
        return tr("The payment allocates %1, more than the %2 it received.").arg(localizedString(-allocated), localizedString(-received));
    return std::nullopt;
}

std::optional<QString> AllocationLedger::documentRefusal(const QString &documentId) const
{
    const auto document = m_documents.constFind(documentId);
    Decimal allocated = zero();
    for (const Entry &entry : m_entries) {
        if (entry.document == documentId)
            allocated += entry.amount;
    }
    // With nothing allocated, the document's kind, status and amount do not matter, so an unpaid
    // invoice can be canceled.
    if (document == m_documents.cend() || signAtCurrencyPrecision(allocated) == 0)
        return std::nullopt;
    if (!document->payable)
        return tr("Payments are allocated to %1, which is no invoice or statement.").arg(document->title);
    if (document->status == AccountActivity::Canceled)
        return tr("%1 is canceled: no payment may be allocated to it.").arg(document->title);
    // The allocations are negative, so the sum is what remains owed: 80.00 with -90.00 allocated
    // gives -10.00 and is refused, while exactly -80.00 gives zero and passes.
    if (signAtCurrencyPrecision(document->amount + allocated) < 0)
        return tr("%1 owes %2, less than the %3 allocated to it.").arg(document->title, localizedString(document->amount), localizedString(-allocated));
    return std::nullopt;
}
