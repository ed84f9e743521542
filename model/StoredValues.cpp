#include "model/StoredValues.h"

#include "foundation/CurrencyText.h"
#include "foundation/KeyedUnarchiver.h"
#include "model/Logging.h"

#include <cmath>
#include <limits>

namespace StoredValues {

namespace {

void reportWrongType(const QString &key, const QVariant &value, const char *owner)
{
    qCWarning(lcModel).noquote() << owner << "ignores the stored" << key << "of type" << value.typeName();
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return value.metaType() == QMetaType::fromType<Decimal>();
    }
}

// The value under the key when it has the type, else nothing (logged unless absent).
template<class Test>
std::optional<QVariant> typed(const QVariantMap &values, const QString &key, const char *owner, Test test)
{
    const auto it = values.constFind(key);
    if (it == values.cend())
        return std::nullopt;
    if (!test(*it)) {
        reportWrongType(key, *it, owner);
        return std::nullopt;
    }
    return *it;
}

auto hasType(int type)
{
    return [type](const QVariant &value) { return value.typeId() == type; };
}

bool isNumberOrText(const QVariant &value)
{
    return isNumber(value) || value.typeId() == QMetaType::QString;
}

} // namespace

QString string(const QVariantMap &values, const QString &key, const char *owner)
{
    const auto value = typed(values, key, owner, hasType(QMetaType::QString));
    return value ? value->toString() : QString();
}

QDateTime date(const QVariantMap &values, const QString &key, const char *owner)
{
    const auto value = typed(values, key, owner, hasType(QMetaType::QDateTime));
    return value ? value->toDateTime() : QDateTime();
}

QByteArray data(const QVariantMap &values, const QString &key, const char *owner)
{
    const auto value = typed(values, key, owner, hasType(QMetaType::QByteArray));
    return value ? value->toByteArray() : QByteArray();
}

std::optional<Decimal> decimal(const QVariantMap &values, const QString &key, const char *owner)
{
    const auto value = typed(values, key, owner, isNumberOrText);
    if (!value)
        return std::nullopt;
    if (value->typeId() == QMetaType::Double && !std::isfinite(value->toDouble()))
        return Decimal::notANumber();
    return makeDecimalFromNumber(*value);
}

std::optional<double> real(const QVariantMap &values, const QString &key, const char *owner)
{
    const auto value = typed(values, key, owner, isNumberOrText);
    if (!value)
        return std::nullopt;
    if (value->metaType() == QMetaType::fromType<Decimal>())
        return value->value<Decimal>().toDouble();
    if (value->typeId() == QMetaType::QString)
        return Decimal::fromString(value->toString().trimmed()).toDouble();
    return value->toDouble();
}

std::optional<qint64> integer(const QVariantMap &values, const QString &key, const char *owner)
{
    const auto value = typed(values, key, owner, isNumberOrText);
    if (!value)
        return std::nullopt;
    if (value->typeId() == QMetaType::LongLong || value->typeId() == QMetaType::Int || value->typeId() == QMetaType::Bool)
        return value->toLongLong();
    if (value->typeId() == QMetaType::QString)
        return leadingInteger(value->toString());
    const double number = *real(values, key, owner);
    if (std::isnan(number))
        return 0;
    if (number >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (number <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(number);
}

std::optional<bool> boolean(const QVariantMap &values, const QString &key, const char *owner)
{
    const auto value = typed(values, key, owner, isNumberOrText);
    if (!value)
        return std::nullopt;
    if (value->typeId() == QMetaType::QString) {
        const QString text = value->toString().trimmed();
        if (text.startsWith(u'Y') || text.startsWith(u'y') || text.startsWith(u'T') || text.startsWith(u't'))
            return true;
        return leadingInteger(text) != 0;
    }
    return *real(values, key, owner) != 0;
}

std::optional<QVariantMap> map(const QVariantMap &values, const QString &key, const char *owner)
{
    const auto value = typed(values, key, owner, hasType(QMetaType::QVariantMap));
    return value ? std::optional<QVariantMap>(value->toMap()) : std::nullopt;
}

std::optional<QVariantList> list(const QVariantMap &values, const QString &key, const char *owner)
{
    const auto value = typed(values, key, owner, [](const QVariant &v) {
        return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
    });
    return value ? std::optional<QVariantList>(value->toList()) : std::nullopt;
}

std::optional<QStringList> strings(const QVariantMap &values, const QString &key, const char *owner)
{
    const std::optional<QVariantList> elements = list(values, key, owner);
    if (!elements)
        return std::nullopt;
    QStringList texts;
    for (const QVariant &element : *elements) {
        if (element.typeId() == QMetaType::QString)
            texts.append(element.toString());
        else
            reportWrongType(key, element, owner);
    }
    return texts;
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

qint64 leadingInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    qint64 value = 0;
    constexpr qint64 limit = std::numeric_limits<qint64>::max();
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const int digit = text.at(i).unicode() - u'0';
        if (value > (limit - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : limit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

} // namespace StoredValues
