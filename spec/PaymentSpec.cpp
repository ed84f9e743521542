#include "spec/PaymentSpec.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "model/JUVPayment.h"
#include "model/PaymentKeys.h"
#include "spec/Logging.h"

using namespace Qt::StringLiterals;
namespace K = PaymentKeys;

const QString PaymentSpec::ArchiveClassName = u"PaymentSpec"_s;

namespace {

const bool g_registered = (PaymentSpec::registerArchiveClass(), true);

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

void PaymentSpec::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(m_notes, K::Notes);
    coder.encodeString(m_uniqueIdentifier, K::UniqueIdentifier);
    if (m_amount)
        coder.encodeDecimal(*m_amount, K::Amount);
    if (m_remainingAmount)
        coder.encodeDecimal(*m_remainingAmount, K::RemainingAmount);
    coder.encodeDate(m_dateReceived, K::DateReceived);
}

bool PaymentSpec::initWithCoder(KeyedUnarchiver &coder)
{
    if (coder.containsValueForKey(K::Notes))
        m_notes = coder.decodeString(K::Notes);
    if (coder.containsValueForKey(K::UniqueIdentifier))
        m_uniqueIdentifier = coder.decodeString(K::UniqueIdentifier);
    m_amount = decodeAmount(coder, K::Amount);
    m_remainingAmount = decodeAmount(coder, K::RemainingAmount);
    m_dateReceived = coder.decodeDate(K::DateReceived);
    return !coder.hasError();
}

QByteArray PaymentSpec::data() const
{
    return KeyedArchiver::archivedData(*this);
}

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
