#include "model/store/StoredValues.h"

#include "foundation/plist/KeyedUnarchiver.h"

namespace StoredValues {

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
