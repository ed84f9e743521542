#include "model/StoredValues.h"

#include "foundation/CurrencyText.h"
#include "foundation/KeyedUnarchiver.h"
#include "model/Logging.h"

#include <cmath>

namespace StoredValues {

namespace {

void reportWrongType(const QString &key, const QVariant &value, const char *owner)
{
    qCWarning(lcModel).noquote() << owner << "ignores the stored" << key << "of type" << value.typeName();
}

bool isNumberOrText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::QString:
        return true;
    default:
        return value.metaType() == QMetaType::fromType<Decimal>();
    }
}

} // namespace

std::optional<Decimal> decimal(const QVariantMap &values, const QString &key, const char *owner)
{
    const auto it = values.constFind(key);
    if (it == values.cend())
        return std::nullopt;
    const bool infinite = it->typeId() == QMetaType::Double && !std::isfinite(it->toDouble());
    const Decimal number = isNumberOrText(*it) && !infinite ? makeDecimalFromNumber(*it) : Decimal::notANumber();
    if (number.isNaN()) {
        reportWrongType(key, *it, owner);
        return std::nullopt;
    }
    return number;
}

std::optional<QVariantMap> map(const QVariantMap &values, const QString &key, const char *owner)
{
    const auto it = values.constFind(key);
    if (it == values.cend())
        return std::nullopt;
    if (it->typeId() != QMetaType::QVariantMap) {
        reportWrongType(key, *it, owner);
        return std::nullopt;
    }
    return it->toMap();
}

std::optional<QVariantMap> decodeDictionary(KeyedUnarchiver &coder, const char *owner)
{
    const QVariant value = coder.decodeValue(QStringLiteral("dictionary"));
    if (coder.hasError())
        return std::nullopt;
    if (value.typeId() != QMetaType::QVariantMap) {
        coder.fail(QStringLiteral("a %1 holds no dictionary").arg(QLatin1StringView(owner)));
        return std::nullopt;
    }
    return value.toMap();
}

QVariant toPropertyList(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toDouble();
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap converted = value.toMap();
        for (auto it = converted.begin(); it != converted.end(); ++it)
            *it = toPropertyList(*it);
        return converted;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList converted = value.toList();
        for (QVariant &element : converted)
            element = toPropertyList(element);
        return converted;
    }
    return value;
}

} // namespace StoredValues
