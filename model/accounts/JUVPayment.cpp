/*
 * Turns a payment into its stored dictionary and back, and keeps it tied to the allocations that
 * spread it over invoices. A stored payment shares its allocation objects with the invoices, while
 * an archived one is read as a copy without links. Allocations point back to their payment with a
 * plain pointer, so every path that adds, drops or destroys them here keeps that pointer in step.
 * Amounts keep the sign they are stored with, negative for money received, and are negated only
 * for comparison and for the finance transaction.
 */
#include "model/accounts/JUVPayment.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/dates/Clock.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/objects/IdentifierRegistry.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/settings/DataFolder.h"
#include "model/Logging.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/FormatText.h"
#include "model/accounts/PaymentKeys.h"
#include "model/accounts/TransactionKeys.h"
#include "model/store/StoredDictionary.h"
#include "model/store/StoredValues.h"

#include <QDir>

using namespace Qt::StringLiterals;
namespace PayK = PaymentKeys;

namespace {

constexpr const char *PaymentOwner = "payment";

// One spelling for archiveClassName, the registration and the list of class names, which have to
// agree.
const QString PaymentClassName = u"JUVPayment"_s;
Decimal zeroAmount()
{
    return Decimal::fromInt(0);
}

} // namespace

// These are the values a dictionary falls back on: readDictionary overwrites only what it finds,
// so a payment read without an identifier keeps this generated one.
JUVPayment::JUVPayment()
    : m_uniqueIdentifier(generateUniqueId())
    , m_amount(zeroAmount())
    , m_dateReceived(Clock::current().now())
{
}

JUVPayment::~JUVPayment()
{
    // An invoice can hold the same allocation and outlive the payment, so the back pointer is
    // cleared to keep it from dangling. An allocation that has since gone to another payment is
    // left alone.
    for (const PaymentAllocationPtr &allocation : std::as_const(m_paymentAllocations)) {
        if (allocation->payment() == this)
            allocation->setPayment(nullptr);
    }
}

PaymentPtr JUVPayment::initWithDictionary(const QVariantMap &dictionary, AllocationLinking linking, QList<std::shared_ptr<ArchivedInvoice>> *linkedInvoices)
{
    auto payment = std::make_shared<JUVPayment>();
    payment->readDictionary(dictionary, linking, linkedInvoices);
    return payment;
}

// Reads the plain values first and the allocations last. Each allocation gets its payment before
// it is joined to an invoice; with Copy linking the loop stops short of the class-wide lookup and
// of the invoices.
void JUVPayment::readDictionary(const QVariantMap &dictionary, AllocationLinking linking, QList<std::shared_ptr<ArchivedInvoice>> *linkedInvoices)
{
    const StoredDictionary stored(dictionary, PaymentOwner);
    if (dictionary.contains(PayK::Notes))
        m_notes = stored.string(PayK::Notes);
    // A wrongly typed amount or date keeps the new payment's value, as an absent one does.
    if (const std::optional<Decimal> amount = stored.decimal(PayK::Amount))
        m_amount = amount;
    if (dictionary.contains(PayK::RemainingAmount))
        m_remainingAmount = stored.decimal(PayK::RemainingAmount);
    // A null identifier would leave the payment unaddressable, so the generated one stays.
    if (const QString identifier = stored.string(PayK::UniqueIdentifier); !identifier.isNull())
        m_uniqueIdentifier = identifier;
    if (dictionary.contains(PayK::DateReceived)) {
        if (const QDateTime received = stored.date(PayK::DateReceived); received.isValid())
            m_dateReceived = received;
    }
    if (dictionary.contains(PayK::Balance))
        m_balance = stored.decimal(PayK::Balance);
    if (dictionary.contains(PayK::ClientIdentifier))
        m_clientIdentifier = stored.string(PayK::ClientIdentifier);

    m_paymentAllocations.clear();
    const QVariantList allocations = stored.array(PayK::PaymentAllocations);
    for (const QVariant &element : allocations) {
        if (element.typeId() != QMetaType::QVariantMap) {
            qCWarning(lcModel).noquote() << "payment" << m_uniqueIdentifier << "ignores an allocation that is no dictionary";
            continue;
        }
        const QVariantMap values = element.toMap();
        PaymentAllocationPtr allocation;
        if (linking == AllocationLinking::Stored) {
            // The invoice read before may hold this allocation already: both sides share it.
            const QString identifier = StoredDictionary(values, PaymentOwner).string(PayK::UniqueIdentifier);
            JUVPaymentAllocation *entered = JUVPaymentAllocation::paymentAllocationWithIdentifier(identifier);
            // An entry is shared only while it has no payment or already has this one. If the
            // invoice was read first and entered allocation "A", the payment takes that same
            // object and lays its own stored values over it. If another payment holds "A", that
            // object is not touched, and a separate one is made from the dictionary below.
            if (entered && (!entered->payment() || entered->payment() == this)) {
                allocation = entered->shared_from_this();
                allocation->takeValuesFromDictionary(values);
            } else if (entered) {
                qCWarning(lcModel).noquote() << "payment" << m_uniqueIdentifier << "and another payment both hold the allocation" << identifier;
            }
        }
        if (!allocation)
            allocation = JUVPaymentAllocation::initWithDictionary(values, linking);
        insertObjectInPaymentAllocationsAtIndex(allocation, m_paymentAllocations.size());
        if (linking != AllocationLinking::Stored)
            continue;
        // Null when no invoice was joined. Two allocations of one invoice report it once, so the
        // caller has a single entry to write.
        const std::shared_ptr<ArchivedInvoice> invoice = allocation->associateWithArchivedInvoice();
        if (invoice && linkedInvoices && !linkedInvoices->contains(invoice))
            linkedInvoices->append(invoice);
    }
}

// Values that are not set are left out instead of being written as null. On reading, the
// constructor's value then stands in: a payment without an amount comes back with zero. The
// allocations key is written even for an empty list.
QVariantMap JUVPayment::dictionary() const
{
    QVariantMap dictionary;
    if (!m_notes.isNull())
        dictionary.insert(PayK::Notes, m_notes);
    if (m_amount)
        dictionary.insert(PayK::Amount, QVariant::fromValue(*m_amount));
    if (m_remainingAmount)
        dictionary.insert(PayK::RemainingAmount, QVariant::fromValue(*m_remainingAmount));
    if (!m_uniqueIdentifier.isNull())
        dictionary.insert(PayK::UniqueIdentifier, m_uniqueIdentifier);
    if (m_dateReceived.isValid())
        dictionary.insert(PayK::DateReceived, m_dateReceived);
    if (m_balance)
        dictionary.insert(PayK::Balance, QVariant::fromValue(*m_balance));
    dictionary.insert(PayK::ActivityType, activityType());
    if (!m_clientIdentifier.isNull())
        dictionary.insert(PayK::ClientIdentifier, m_clientIdentifier);
    QVariantList allocations;
    for (const PaymentAllocationPtr &allocation : m_paymentAllocations)
        allocations.append(allocation->dictionary());
    dictionary.insert(PayK::PaymentAllocations, allocations);
    return dictionary;
}

QString JUVPayment::archiveClassName() const
{
    return PaymentClassName;
}

void JUVPayment::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeValue(dictionary(), PayK::Dictionary);
}

bool JUVPayment::initWithCoder(KeyedUnarchiver &coder)
{
    const std::optional<QVariantMap> dictionary = StoredValues::decodeDictionary(coder, PaymentOwner);
    if (!dictionary)
        return false;
    // Copy linking joins no invoice, so there is no list to hand over. The display text is not
    // stored and is rebuilt afterwards.
    readDictionary(*dictionary, AllocationLinking::Copy, nullptr);
    refreshAttributedInfo();
    return true;
}

void JUVPayment::registerArchiveClasses()
{
    Archivable::registerClass<JUVPayment>(PaymentClassName);
    JUVPaymentAllocation::registerArchiveClass();
}

QStringList JUVPayment::archiveClassNames()
{
    return {PaymentClassName, u"JUVPaymentAllocation"_s};
}

QString JUVPayment::savePath()
{
    return QDir(DataFolder::savePath()).filePath(u"Payments"_s);
}

KeyPredicate JUVPayment::paymentPredicate()
{
    return KeyPredicate::withFormat(u"activityType==%@"_s, {ActivityTypePayment});
}

void JUVPayment::setPaymentAllocations(const QList<PaymentAllocationPtr> &allocations)
{
    // Allocations that leave the list lose their back pointer before the list is rebuilt; those
    // that stay are skipped, as are those another payment has taken over.
    for (const PaymentAllocationPtr &allocation : std::as_const(m_paymentAllocations)) {
        if (allocation->payment() == this && !allocations.contains(allocation))
            allocation->setPayment(nullptr);
    }
    m_paymentAllocations.clear();
    for (const PaymentAllocationPtr &allocation : allocations) {
        if (!allocation)
            continue;
        allocation->setPayment(this);
        m_paymentAllocations.append(allocation);
    }
}

void JUVPayment::insertObjectInPaymentAllocationsAtIndex(const PaymentAllocationPtr &allocation, qsizetype index)
{
    if (!allocation)
        return;
    allocation->setPayment(this);
    // With two allocations, index 2 already means the end, and -1 or 3 is turned into 2.
    if (index < 0 || index > m_paymentAllocations.size())
        index = m_paymentAllocations.size();
    m_paymentAllocations.insert(index, allocation);
}

bool JUVPayment::removeObjectFromPaymentAllocations(const JUVPaymentAllocation *allocation)
{
    for (qsizetype i = 0; i < m_paymentAllocations.size(); ++i) {
        // Compares the object, not its identifier, so a copy with the same identifier does not
        // match.
        if (m_paymentAllocations.at(i).get() == allocation) {
            // The local pointer keeps the allocation alive after it leaves the list, so its back
            // pointer can still be cleared.
            const PaymentAllocationPtr removed = m_paymentAllocations.takeAt(i);
            if (removed->payment() == this)
                removed->setPayment(nullptr);
            return true;
        }
    }
    return false;
}

Decimal JUVPayment::payments() const
{
    Decimal sum = zeroAmount();
    for (const PaymentAllocationPtr &allocation : m_paymentAllocations) {
        const std::optional<Decimal> amount = allocation->amount();
        // Allocations without an amount are skipped, and so is NaN, which would turn the whole sum
        // into NaN: -60, none and -40 give -100.
        if (amount && !amount->isNaN())
            sum += *amount;
    }
    return sum;
}

QList<std::shared_ptr<ArchivedInvoice>> JUVPayment::unlinkAllocations()
{
    QList<std::shared_ptr<ArchivedInvoice>> changed;
    for (const PaymentAllocationPtr &allocation : std::as_const(m_paymentAllocations)) {
        const std::shared_ptr<ArchivedInvoice> invoice = allocation->disassociateWithArchivedInvoice();
        if (invoice && !changed.contains(invoice))
            changed.append(invoice);
    }
    return changed;
}

QString JUVPayment::clientName() const
{
    return billedClientName();
}

void JUVPayment::setDateReceived(const QDateTime &date)
{
    // Takes the date even when it is invalid; dictionary() then leaves the key out.
    m_dateReceived = date;
    // The allocations carry the date they were received.
    for (const PaymentAllocationPtr &allocation : std::as_const(m_paymentAllocations)) {
        if (allocation->payment() == this)
            allocation->setDate(date);
    }
}

std::optional<Decimal> JUVPayment::amountForBalance() const
{
    // Gives a value in every case: a payment without an amount counts as zero in the balance.
    return m_amount.value_or(zeroAmount());
}

bool JUVPayment::overdue() const
{
    // A payment with no allocations at all is not reported, whatever its amount.
    if (m_paymentAllocations.isEmpty())
        return false;
    const Decimal allocated = atCurrencyPrecision(payments());
    // Negated so that a full allocation cancels out. An amount of -100.00 gives 100.00 here:
    // allocations of -100.00 add up to zero and answer false, while -60.00 leaves 40.00 and
    // answers true. Both sides are rounded before they are added, so differences lost at currency
    // precision do not count.
    Decimal received = -m_amount.value_or(zeroAmount());
    if (received.isNaN())
        received = zeroAmount();
    return !(allocated + atCurrencyPrecision(received)).isZero();
}

QString JUVPayment::typeName() const
{
    return tr("Payment");
}

QString JUVPayment::headerText() const
{
    return fillFormat(tr("%@ :: %@"), {typeName(), localizedString(m_amount.value_or(zeroAmount()))});
}

QString JUVPayment::shortDateString() const
{
    return CalendarDate::localizedShortFormatString(date());
}

AccountActivity::Image JUVPayment::image() const
{
    return {u"Payments.png"_s, QSize(20, 20)};
}

QColor JUVPayment::textColor() const
{
    return QColor(Qt::black);
}

QString JUVPayment::deleteMessageTitle() const
{
    return tr("Delete Payment");
}

QString JUVPayment::deleteMessage() const
{
    return tr("Are you sure you want to delete the selected payment?  This action can not be undone.");
}

QString JUVPayment::previewTabViewIdentifier() const
{
    return u"PDFTabViewItem"_s;
}

void JUVPayment::refreshAttributedBalance()
{
    // Uses the invoices' own balance text, so both kinds of activity read alike. setBalance stores
    // only the number, so this has to run after it for the shown text to follow.
    setAttributedBalance(ArchivedInvoice::balanceText(m_dateReceived, m_balance));
}

void JUVPayment::refreshAttributedInfo()
{
    // Refreshes the balance text too, so one call, as in initWithCoder, brings both texts up to
    // date.
    refreshAttributedBalance();
    AttributedText info(fillFormat(tr("%@\n"), {typeName()}), ArchivedInvoice::mainTitleAttributes());
    info.append(localizedString(m_amount.value_or(zeroAmount())), ArchivedInvoice::subTitleAttributes());
    setAttributedInfo(info);
}

QVariantMap JUVPayment::recordInfo() const
{
    QVariantMap info{{PayK::UniqueIdentifier, m_uniqueIdentifier}, {PayK::ActivityType, activityType()}};
    if (!m_clientIdentifier.isNull())
        info.insert(PayK::ClientIdentifier, m_clientIdentifier);
    return info;
}

QVariantMap JUVPayment::statementInfo() const
{
    return valuesForKeysWithNullMarkers(PayK::StatementInfo);
}

QVariantMap JUVPayment::notificationDictionary() const
{
    // The sign is turned for the receiver: a payment stored as -100.00 is handed over as 100.00.
    // Memo and date are added only when the payment has them.
    QVariantMap transaction{
        {TransactionKeys::Amount, QVariant::fromValue(-m_amount.value_or(zeroAmount()))},
    };
    // Never a dangling "Payment from " when no client name is known.
    const QString name = clientName().trimmed();
    transaction.insert(TransactionKeys::Name, name.isEmpty() ? tr("Payment from") : fillFormat(u"%@ %@"_s, {tr("Payment from"), name}));
    if (!m_notes.isNull())
        transaction.insert(TransactionKeys::Memo, m_notes);
    if (m_dateReceived.isValid())
        transaction.insert(TransactionKeys::Date, m_dateReceived);
    return transaction;
}

void JUVPayment::setAmountValue(const QVariant &value)
{
    // An invalid variant clears the amount, which differs from setting zero: dictionary() writes a
    // zero but leaves out a cleared amount.
    m_amount = value.isValid() ? std::optional<Decimal>(makeDecimalFromNumber(value)) : std::nullopt;
}

void JUVPayment::setRemainingAmountValue(const QVariant &value)
{
    m_remainingAmount = value.isValid() ? std::optional<Decimal>(makeDecimalFromNumber(value)) : std::nullopt;
}
