/*
 * Records how much of a payment goes to an invoice and keeps the links between the two sides in
 * step. An allocation is filled from a dictionary, either directly or through a keyed archive, and
 * both ways end in takeValuesFromDictionary. The class-wide table finds it by identifier, while
 * the payment and the invoice hold the shared pointers that keep it alive. Associating needs the
 * invoice identifier to be set first, and adding to a payment needs setPayment first; without them
 * those calls change no list.
 */
#include "model/accounts/JUVPaymentAllocation.h"

#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/objects/IdentifierRegistry.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/JUVPayment.h"
#include "model/accounts/PaymentKeys.h"
#include "model/store/StoredDictionary.h"
#include "model/store/StoredValues.h"

using namespace Qt::StringLiterals;
namespace PayK = PaymentKeys;

namespace {
const QString AllocationClassName = u"JUVPaymentAllocation"_s;
constexpr const char *AllocationOwner = "payment allocation";
} // namespace

JUVPaymentAllocation::JUVPaymentAllocation()
    : m_uniqueIdentifier(generateUniqueId())
{
}

JUVPaymentAllocation::~JUVPaymentAllocation()
{
    // Passes itself along with the key, because a later allocation of the same identifier may have
    // taken over the entry by now.
    table().remove(m_uniqueIdentifier, this);
}

IdentifierRegistry<JUVPaymentAllocation> &JUVPaymentAllocation::table()
{
    // Never freed, so allocations can leave it whenever they end.
    static auto *const allocations = new IdentifierRegistry<JUVPaymentAllocation>(IdentifierRegistry<JUVPaymentAllocation>::Guard::Unguarded);
    return *allocations;
}

PaymentAllocationPtr JUVPaymentAllocation::initWithDictionary(const QVariantMap &dictionary, AllocationLinking linking)
{
    // Held by a shared pointer from the start, since linking to an invoice or payment calls
    // shared_from_this. The values are read before the table entry is made, or the entry would
    // stand under the generated identifier.
    auto allocation = std::make_shared<JUVPaymentAllocation>();
    allocation->takeValuesFromDictionary(dictionary);
    if (linking == AllocationLinking::Stored)
        addPaymentAllocation(allocation.get());
    return allocation;
}

void JUVPaymentAllocation::takeValuesFromDictionary(const QVariantMap &dictionary)
{
    // A missing key leaves its field as it was, so a dictionary without an identifier keeps the
    // one generated by the constructor.
    const StoredDictionary stored(dictionary, AllocationOwner);
    if (stored.contains(PayK::Amount))
        m_amount = stored.decimal(PayK::Amount);
    if (const QString identifier = stored.string(PayK::UniqueIdentifier); !identifier.isNull()) {
        // The table is keyed by identifier: an entered allocation moves with its key.
        if (table().find(m_uniqueIdentifier) == this && identifier != m_uniqueIdentifier) {
            // Done while m_uniqueIdentifier still holds the old key. A copy, or an allocation
            // still being built, is not in the table and skips this step.
            table().remove(m_uniqueIdentifier, this);
            table().add(identifier, this);
        }
        m_uniqueIdentifier = identifier;
    }
    if (dictionary.contains(PayK::InvoiceIdentifier))
        m_invoiceIdentifier = stored.string(PayK::InvoiceIdentifier);
    if (dictionary.contains(PayK::Date))
        m_date = stored.date(PayK::Date);
}

QVariantMap JUVPaymentAllocation::dictionary() const
{
    // Unset fields are left out rather than written as empty values, so reading the result back
    // leaves them unset in a new object.
    QVariantMap dictionary;
    if (m_amount)
        dictionary.insert(PayK::Amount, QVariant::fromValue(*m_amount));
    if (!m_uniqueIdentifier.isNull())
        dictionary.insert(PayK::UniqueIdentifier, m_uniqueIdentifier);
    if (!m_invoiceIdentifier.isNull())
        dictionary.insert(PayK::InvoiceIdentifier, m_invoiceIdentifier);
    if (m_date.isValid())
        dictionary.insert(PayK::Date, m_date);
    return dictionary;
}

QString JUVPaymentAllocation::archiveClassName() const
{
    return AllocationClassName;
}

void JUVPaymentAllocation::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeValue(dictionary(), PayK::Dictionary);
}

bool JUVPaymentAllocation::initWithCoder(KeyedUnarchiver &coder)
{
    // Without a readable dictionary the object keeps its constructed values and the caller gets
    // false.
    const std::optional<QVariantMap> dictionary = StoredValues::decodeDictionary(coder, AllocationOwner);
    if (!dictionary)
        return false;
    takeValuesFromDictionary(*dictionary);
    return true;
}

void JUVPaymentAllocation::registerArchiveClass()
{
    Archivable::registerClass<JUVPaymentAllocation>(AllocationClassName);
}

void JUVPaymentAllocation::setPayment(JUVPayment *payment)
{
    // Clearing the payment with null keeps the date taken from the earlier one.
    m_payment = payment;
    if (payment)
        m_date = payment->dateReceived();
}

std::shared_ptr<ArchivedInvoice> JUVPaymentAllocation::invoice() const
{
    if (m_invoiceIdentifier.isEmpty())
        return nullptr;
    return ArchivedInvoice::archivedInvoiceForId(m_invoiceIdentifier);
}

std::shared_ptr<ArchivedInvoice> JUVPaymentAllocation::associateWithArchivedInvoice()
{
    const std::shared_ptr<ArchivedInvoice> found = invoice();
    if (!found)
        return nullptr;
    // Compared by identifier and not by object, so an invoice that already holds its own
    // allocation of this identifier gains no second one. The status is updated in both cases.
    if (indexOfObjectWithIdentifier(found->paymentAllocations(), m_uniqueIdentifier) < 0) {
        QList<PaymentAllocationPtr> allocations = found->paymentAllocations();
        allocations.append(shared_from_this());
        found->setPaymentAllocations(allocations);
        addPaymentAllocation(this);
    }
    found->updateStatus();
    return found;
}

std::shared_ptr<ArchivedInvoice> JUVPaymentAllocation::disassociateWithArchivedInvoice()
{
    const std::shared_ptr<ArchivedInvoice> found = invoice();
    // Leaves the table even when the invoice can't be found.
    removePaymentAllocationWithId(m_uniqueIdentifier);
    if (!found)
        return nullptr;
    found->removePaymentAllocationWithId(m_uniqueIdentifier);
    found->updateStatus();
    return found;
}

void JUVPaymentAllocation::addPaymentAllocationToPayment()
{
    if (!m_payment)
        return;
    // Compared by object here, so calling this twice inserts the allocation once.
    for (const PaymentAllocationPtr &allocation : m_payment->paymentAllocations()) {
        if (allocation.get() == this)
            return;
    }
    m_payment->insertObjectInPaymentAllocationsAtIndex(shared_from_this(), m_payment->paymentAllocations().size());
}

void JUVPaymentAllocation::removePaymentAllocationFromPayment()
{
    // The table entry goes first: the payment may hold the last shared pointer, so no member is
    // touched after its removal call.
    removePaymentAllocationWithId(m_uniqueIdentifier);
    if (m_payment)
        m_payment->removeObjectFromPaymentAllocations(this);
}

void JUVPaymentAllocation::addPaymentAllocation(JUVPaymentAllocation *allocation)
{
    if (allocation)
        table().add(allocation->uniqueIdentifier(), allocation);
}

void JUVPaymentAllocation::removePaymentAllocationWithId(const QString &identifier)
{
    table().remove(identifier);
}

JUVPaymentAllocation *JUVPaymentAllocation::paymentAllocationWithIdentifier(const QString &identifier)
{
    return table().find(identifier);
}

QVariant JUVPaymentAllocation::amountValue() const
{
    return m_amount ? QVariant::fromValue(*m_amount) : QVariant();
}

void JUVPaymentAllocation::setAmountValue(const QVariant &value)
{
    // An invalid value clears the amount, while a valid 0 is kept as an amount of zero.
    m_amount = value.isValid() ? std::optional<Decimal>(makeDecimalFromNumber(value)) : std::nullopt;
}
