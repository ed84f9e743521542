#include "spec/PaymentSpec.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "model/JUVPayment.h"
#include "spec/Logging.h"

using namespace Qt::StringLiterals;

const QString PaymentSpec::ArchiveClassName = u"PaymentSpec"_s;

namespace {

const QString NotesKey = u"notes"_s;
const QString UniqueIdentifierKey = u"uniqueIdentifier"_s;
const QString AmountKey = u"amount"_s;
const QString RemainingAmountKey = u"remainingAmount"_s;
const QString DateReceivedKey = u"dateReceived"_s;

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
    coder.encodeString(m_notes, NotesKey);
    coder.encodeString(m_uniqueIdentifier, UniqueIdentifierKey);
    if (m_amount)
        coder.encodeDecimal(*m_amount, AmountKey);
    if (m_remainingAmount)
        coder.encodeDecimal(*m_remainingAmount, RemainingAmountKey);
    coder.encodeDate(m_dateReceived, DateReceivedKey);
}

bool PaymentSpec::initWithCoder(KeyedUnarchiver &coder)
{
    if (coder.containsValueForKey(NotesKey))
        m_notes = coder.decodeString(NotesKey);
    if (coder.containsValueForKey(UniqueIdentifierKey))
        m_uniqueIdentifier = coder.decodeString(UniqueIdentifierKey);
    m_amount = decodeAmount(coder, AmountKey);
    m_remainingAmount = decodeAmount(coder, RemainingAmountKey);
    m_dateReceived = coder.decodeDate(DateReceivedKey);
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
