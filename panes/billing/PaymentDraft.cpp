/*
 * Holds the editable copy of a payment and its split over invoices. Payment and allocation amounts
 * are negative while invoice balances count as positive, so a balance plus an allocation is what
 * stays open. setInvoices has to run before an invoice can be chosen, because only documents it
 * accepted can be looked up. Changes to a row first limit it to what its invoice has open, and
 * then trimExcess takes back whatever exceeds the payment. dictionary finally writes out the rows
 * that have an invoice.
 */
#include "panes/billing/PaymentDraft.h"

#include "foundation/objects/UniqueIdentifier.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/JUVPayment.h"
#include "model/accounts/PaymentKeys.h"

using namespace Qt::StringLiterals;
namespace PayK = PaymentKeys;

// The amount is taken over unchanged, so it must already carry the stored sign: -100 for 100
// received.
PaymentDraft PaymentDraft::newPayment(const QString &clientIdentifier, const Decimal &amount, const QDateTime &received)
{
    PaymentDraft draft;
    draft.m_uniqueIdentifier = generateUniqueId();
    draft.m_clientIdentifier = clientIdentifier;
    draft.m_amount = amount;
    draft.m_dateReceived = received;
    return draft;
}

// Allocations are copied twice: m_allocations is edited, while m_stored keeps the state at
// loading, which openRemainder needs. Missing amounts count as zero.
PaymentDraft PaymentDraft::fromPayment(const JUVPayment &payment)
{
    PaymentDraft draft;
    draft.m_uniqueIdentifier = payment.uniqueIdentifier();
    draft.m_clientIdentifier = payment.clientIdentifier();
    draft.m_amount = payment.amount().value_or(Decimal::fromInt(0));
    draft.m_dateReceived = payment.dateReceived();
    draft.m_notes = payment.notes();
    for (const PaymentAllocationPtr &stored : payment.paymentAllocations()) {
        const Allocation allocation{stored->uniqueIdentifier(), stored->invoiceIdentifier(), stored->amount().value_or(Decimal::fromInt(0))};
        draft.m_allocations.append(allocation);
        draft.m_stored.insert(allocation.uniqueIdentifier, {allocation.invoiceIdentifier, allocation.amount});
    }
    return draft;
}

// Sorts the activities into m_invoices, all documents this payment may refer to, and m_offered,
// those the menu lists. For a new payment only open documents are offered; when editing, all
// accepted ones are.
void PaymentDraft::setInvoices(const QList<AccountActivityPtr> &activities, bool editing)
{
    m_offered.clear();
    m_invoices.clear();
    for (const AccountActivityPtr &activity : activities) {
        // Null for an activity that is not an archived invoice; such entries are skipped below.
        const auto *document = dynamic_cast<const ArchivedInvoice *>(activity.get());
        const QString type = activity->activityType();
        if (!document || (type != AccountActivity::ActivityTypeInvoice && type != AccountActivity::ActivityTypeStatement))
            continue;
        // A list of several clients shows others' documents too; a canceled one bills nothing.
        if ((!m_clientIdentifier.isEmpty() && document->clientIdentifier() != m_clientIdentifier) || document->isCancelled())
            continue;
        const Invoice invoice{document->uniqueIdentifier(), document->allocateDisplayInfo(), document->amount().value_or(Decimal::fromInt(0)),
                              document->unpaidBalance(), document->status()};
        m_invoices.insert(invoice.identifier, invoice);
        // Nothing new goes to a paid document.
        if (editing || invoice.status == AccountActivity::Open)
            m_offered.append(invoice);
    }
    // A row whose document was not accepted keeps its amount but loses its invoice, so dictionary
    // leaves it out until an invoice is chosen.
    for (Allocation &allocation : m_allocations) {
        if (!m_invoices.contains(allocation.invoiceIdentifier))
            allocation.invoiceIdentifier.clear();
    }
}

// Null for an empty or unknown identifier. The pointer leads into m_invoices and must not be kept
// across setInvoices.
const PaymentDraft::Invoice *PaymentDraft::invoice(const QString &identifier) const
{
    const auto found = m_invoices.constFind(identifier);
    return found == m_invoices.cend() ? nullptr : &*found;
}

// Gives, as zero or more, what this row could still pay on its invoice. With a balance of 40 and
// -60 stored by this payment, 100 is free; another row now giving -30 leaves 70. The argument must
// be the element of m_allocations itself, because the row is told from the others by its address
// and a copy would be counted against itself.
Decimal PaymentDraft::openRemainder(const Allocation &allocation) const
{
    const Invoice *paid = invoice(allocation.invoiceIdentifier);
    if (!paid)
        return Decimal::fromInt(0);
    Decimal remainder = paid->unpaidBalance;
    // What this payment allocated to the invoice when it was stored is part of what the
    // invoice counts as paid already; what its other rows give it now is not free.
    for (auto stored = m_stored.cbegin(); stored != m_stored.cend(); ++stored) {
        if (stored->first == allocation.invoiceIdentifier)
            remainder -= stored->second;
    }
    for (const Allocation &other : m_allocations) {
        if (&other != &allocation && other.invoiceIdentifier == allocation.invoiceIdentifier)
            remainder += other.amount;
    }
    // Other rows may already take more than is open; the result then stops at zero.
    return remainder.compareWithZero() < 0 ? Decimal::fromInt(0) : remainder;
}

// Without a valid selected row the allocations stay as they are and only the difference changes.
// Otherwise that row gives way first: lowering -100 to -80 with a single row of -100 makes the row
// -80.
void PaymentDraft::setAmount(const Decimal &amount, int selected)
{
    m_amount = amount;
    if (selected >= 0 && selected < m_allocations.size()) {
        applyAmountRule(selected);
        trimExcess(selected);
    }
}

int PaymentDraft::addAllocation()
{
    // The new row takes what is left: the whole payment if it is the first, or -40 if -60 of -100
    // is allocated.
    m_allocations.append({generateUniqueId(), QString(), difference().value_or(m_amount)});
    return int(m_allocations.size() - 1);
}

void PaymentDraft::removeAllocation(int row)
{
    if (row >= 0 && row < m_allocations.size())
        m_allocations.removeAt(row);
}

// Proposes the invoice's whole open remainder and then trims it to the payment. With -100
// received, another row at -30 and 90 open, the row becomes -90, exceeds the payment by 20 and
// ends at -70.
void PaymentDraft::chooseInvoice(int row, const QString &invoiceIdentifier)
{
    if (row < 0 || row >= m_allocations.size())
        return;
    Allocation &allocation = m_allocations[row];
    // Set before the amount, because openRemainder looks up the invoice through this field.
    allocation.invoiceIdentifier = invoice(invoiceIdentifier) ? invoiceIdentifier : QString();
    allocation.amount = -openRemainder(allocation);
    if (allocation.invoiceIdentifier.isEmpty())
        allocation.amount = m_amount;
    trimExcess(row);
}

void PaymentDraft::setAllocationAmount(int row, const Decimal &amount)
{
    if (row < 0 || row >= m_allocations.size())
        return;
    m_allocations[row].amount = amount;
    applyAmountRule(row);
    trimExcess(row);
}

// The caller must have checked the row. A row without an invoice takes the whole payment amount,
// and trimExcess then makes room for the others.
void PaymentDraft::applyAmountRule(int row)
{
    Allocation &allocation = m_allocations[row];
    if (allocation.invoiceIdentifier.isEmpty()) {
        allocation.amount = m_amount;
        return;
    }
    // With 70 open, -50 stays because 20 remains, while -90 would give -20 and is cut to -70.
    const Decimal remainder = openRemainder(allocation);
    // More than the invoice still owes, or money paid out rather than received.
    if (allocation.amount.compareWithZero() > 0 || (remainder + allocation.amount).compareWithZero() < 0)
        allocation.amount = -remainder;
}

// With -70 received and rows of -80 and -50, the excess is 60. If the second row is being worked
// on, it gives 50 and ends at zero, and the first gives the remaining 10 and ends at -70.
void PaymentDraft::trimExcess(int row)
{
    const std::optional<Decimal> rest = difference();
    // A positive difference: the allocations take more than the payment brought. It is
    // taken back from the row being worked on first, then from the others in order, each
    // down to zero at most, so that no row turns into money paid out.
    if (!rest || rest->compareWithZero() <= 0)
        return;
    Decimal excess = *rest;
    QList<int> order{row};
    for (int other = 0; other < m_allocations.size(); ++other) {
        if (other != row)
            order.append(other);
    }
    for (const int each : std::as_const(order)) {
        Decimal &amount = m_allocations[each].amount;
        if (excess.compareWithZero() <= 0)
            break;
        // A row at zero or above has nothing to give back.
        if (amount.compareWithZero() >= 0)
            continue;
        const Decimal taken = (amount + excess).compareWithZero() > 0 ? -amount : excess;
        amount += taken;
        excess -= taken;
    }
}

// Negative while money is unallocated, zero when all is allocated. No value at all means there are
// no rows, which addAllocation and trimExcess treat differently from zero.
std::optional<Decimal> PaymentDraft::difference() const
{
    if (m_allocations.isEmpty())
        return std::nullopt;
    Decimal allocated = Decimal::fromInt(0);
    for (const Allocation &allocation : m_allocations)
        allocated += allocation.amount;
    return m_amount - allocated;
}

// Amounts keep their stored sign, and each allocation gets the payment's date received.
QVariantMap PaymentDraft::dictionary() const
{
    QVariantList allocations;
    for (const Allocation &allocation : m_allocations) {
        if (allocation.invoiceIdentifier.isEmpty())
            continue;
        allocations.append(QVariantMap{{PayK::UniqueIdentifier, allocation.uniqueIdentifier},
                                       {PayK::InvoiceIdentifier, allocation.invoiceIdentifier},
                                       {PayK::Amount, QVariant::fromValue(allocation.amount)},
                                       {PayK::Date, m_dateReceived}});
    }
    QVariantMap dictionary{{PayK::UniqueIdentifier, m_uniqueIdentifier},
                           {PayK::ActivityType, AccountActivity::ActivityTypePayment},
                           {PayK::Amount, QVariant::fromValue(m_amount)},
                           {PayK::DateReceived, m_dateReceived},
                           {PayK::PaymentAllocations, allocations}};
    if (!m_clientIdentifier.isEmpty())
        dictionary.insert(PayK::ClientIdentifier, m_clientIdentifier);
    // Only null notes are left out; a text that is empty but not null is still written.
    if (!m_notes.isNull())
        dictionary.insert(PayK::Notes, m_notes);
    return dictionary;
}
