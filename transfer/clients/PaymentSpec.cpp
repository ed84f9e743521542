/*
 * Copies a stored payment into a value object and carries it through a keyed archive and back. The
 * class registers itself by name when the program starts, data() writes the archive, and
 * initWithData reads it and accepts only that class. An amount that is not set stays distinct from
 * zero on the whole way.
 */
#include "transfer/clients/PaymentSpec.h"

#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/accounts/JUVPayment.h"
#include "model/accounts/PaymentKeys.h"
#include "transfer/Logging.h"

using namespace Qt::StringLiterals;
namespace PayK = PaymentKeys;

const QString PaymentSpec::ArchiveClassName = u"PaymentSpec"_s;

namespace {

// Statics in one source file are initialised from top to bottom, so this must stay below
// ArchiveClassName, which the registration reads.
const bool g_paymentSpecRegistered = (PaymentSpec::registerArchiveClass(), true);

// A missing key means the amount was never set, while a stored 0 comes back as 0.
std::optional<Decimal> decodeAmount(KeyedUnarchiver &coder, const QString &key)
{
    if (!coder.containsValueForKey(key))
        return std::nullopt;
    return coder.decodeDecimal(key);
}

} // namespace

PaymentSpec::PaymentSpec(const JUVPayment &payment)
    : m_notes(payment.notes())
    , m_uniqueIdentifier(payment.uniqueIdentifier())
    , m_amount(payment.amount())
    , m_remainingAmount(payment.remainingAmount())
    , m_dateReceived(payment.dateReceived())
{
}

void PaymentSpec::registerArchiveClass()
{
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<PaymentSpec>(ArchiveClassName);
}

// Only the two amounts are left out when unset; notes, identifier and date are handed to the coder
// in any case.
void PaymentSpec::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(m_notes, PayK::Notes);
    coder.encodeString(m_uniqueIdentifier, PayK::UniqueIdentifier);
    if (m_amount)
        coder.encodeDecimal(*m_amount, PayK::Amount);
    if (m_remainingAmount)
        coder.encodeDecimal(*m_remainingAmount, PayK::RemainingAmount);
    coder.encodeDate(m_dateReceived, PayK::DateReceived);
}

// Missing notes or identifier keep their current value, but missing amounts are reset to unset. On
// false, fields may already have changed.
bool PaymentSpec::initWithCoder(KeyedUnarchiver &coder)
{
    if (coder.containsValueForKey(PayK::Notes))
        m_notes = coder.decodeString(PayK::Notes);
    if (coder.containsValueForKey(PayK::UniqueIdentifier))
        m_uniqueIdentifier = coder.decodeString(PayK::UniqueIdentifier);
    m_amount = decodeAmount(coder, PayK::Amount);
    m_remainingAmount = decodeAmount(coder, PayK::RemainingAmount);
    m_dateReceived = coder.decodeDate(PayK::DateReceived);
    return !coder.hasError();
}

QByteArray PaymentSpec::data() const
{
    return KeyedArchiver::archivedData(*this);
}

// Returns null when the data cannot be read or holds something other than a payment, so callers
// must check the result.
std::shared_ptr<PaymentSpec> PaymentSpec::initWithData(const QByteArray &data)
{
    QString error;
    auto payment = std::dynamic_pointer_cast<PaymentSpec>(KeyedUnarchiver::unarchivedObject(data, {ArchiveClassName}, &error));
    if (!payment)
        qCWarning(lcSpec).noquote() << "cannot read a payment copy:" << (error.isEmpty() ? u"not a payment"_s : error);
    return payment;
}

QVariant PaymentSpec::amountValue() const
{
    return m_amount ? QVariant::fromValue(*m_amount) : QVariant();
}

QVariant PaymentSpec::remainingAmountValue() const
{
    return m_remainingAmount ? QVariant::fromValue(*m_remainingAmount) : QVariant();
}
