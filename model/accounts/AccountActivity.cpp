#include "model/accounts/AccountActivity.h"

#include "model/hooks/ClientListHooks.h"

QVariant decimalValue(const std::optional<Decimal> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

QVariant AccountActivity::numberValue() const
{
    const std::optional<qint64> n = number();
    return n ? QVariant(*n) : QVariant();
}

QVariant AccountActivity::amountValue() const
{
    return decimalValue(amount());
}

QVariant AccountActivity::amountForBalanceValue() const
{
    return decimalValue(amountForBalance());
}

QVariant AccountActivity::balanceValue() const
{
    return decimalValue(balance());
}

QVariant AccountActivity::displayBalanceValue() const
{
    return decimalValue(displayBalance());
}

QVariantMap AccountActivity::valuesForKeysWithNullMarkers(const QStringList &keys) const
{
    QVariantMap values;
    for (const QString &key : keys) {
        const QVariant value = valueForKey(key);
        const bool nil
            = (value.typeId() == QMetaType::QString && value.toString().isNull()) || (value.typeId() == QMetaType::QDateTime && !value.toDateTime().isValid());
        values.insert(key, nil ? QVariant() : value);
    }
    return values;
}

void AccountActivity::setClientSpec(const QString &clientIdentifier, const QString &clientName)
{
    m_clientSpecIdentifier = clientIdentifier;
    m_clientSpecName = clientName;
}

QString AccountActivity::billedClientName() const
{
    const QString own = clientIdentifier();
    if (!m_clientSpecName.trimmed().isEmpty() && !own.isEmpty() && m_clientSpecIdentifier == own)
        return m_clientSpecName;
    return ClientListHooks::current().clientName(own);
}
