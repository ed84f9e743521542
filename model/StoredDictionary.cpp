#include "model/StoredDictionary.h"

#include "foundation/CalendarDate.h"
#include "foundation/CurrencyText.h"
#include "foundation/DecimalUtils.h"
#include "foundation/LeadingNumber.h"
#include "foundation/NumberVariant.h"
#include "model/Logging.h"

#include <cmath>
#include <limits>

StoredDictionary::StoredDictionary(const QVariantMap &values, const char *owner)
    : m_values(values)
    , m_owner(owner)
{
}

void StoredDictionary::reportWrongType(const QString &key, const QVariant &value) const
{
    qCWarning(lcModel).noquote() << m_owner << "ignores the stored" << key << "of type" << value.typeName();
}

const QVariant *StoredDictionary::typed(const QString &key, int type) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return nullptr;
    if (it->typeId() != type) {
        reportWrongType(key, *it);
        return nullptr;
    }
    return &*it;
}

QString StoredDictionary::string(const QString &key) const
{
    const QVariant *value = typed(key, QMetaType::QString);
    return value ? value->toString() : QString();
}

std::optional<double> StoredDictionary::number(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    double value = 0;
    if (isNumber(*it)) {
        value = it->toDouble();
    } else if (it->typeId() == QMetaType::QString) {
        value = leadingDoubleValue(it->toString());
    } else {
        reportWrongType(key, *it);
        return std::nullopt;
    }
    // Not-a-number and infinities are no amount or count of this program.
    if (!std::isfinite(value)) {
        reportWrongType(key, *it);
        return std::nullopt;
    }
    return value;
}

double StoredDictionary::real(const QString &key) const
{
    return number(key).value_or(0.0);
}

qint64 StoredDictionary::integer(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it != m_values.cend() && (it->typeId() == QMetaType::LongLong || it->typeId() == QMetaType::Int))
        return it->toLongLong(); // exact beyond the 53 bits of a double
    const double value = real(key);
    if (value >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

float StoredDictionary::single(const QString &key) const
{
    const std::optional<float> value = floatValue(real(key));
    if (!value)
        reportWrongType(key, m_values.value(key));
    return value.value_or(0.0F);
}

bool StoredDictionary::boolean(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it != m_values.cend() && it->typeId() == QMetaType::QString) {
        // Texts answer YES for "Y", "y", "T", "t" or a leading non-zero digit.
        const QString text = it->toString().trimmed();
        if (text.startsWith(u'Y') || text.startsWith(u'y') || text.startsWith(u'T') || text.startsWith(u't'))
            return true;
        return leadingIntValue(text) != 0;
    }
    return real(key) != 0;
}

QDateTime StoredDictionary::date(const QString &key) const
{
    const QVariant *value = typed(key, QMetaType::QDateTime);
    return value ? value->toDateTime() : QDateTime();
}

QDateTime StoredDictionary::calendarDate(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return {};
    if (it->typeId() == QMetaType::QString) {
        const QDateTime parsed = CalendarDate::fromStoredText(it->toString());
        if (!parsed.isValid())
            qCWarning(lcModel).noquote() << m_owner << "cannot read the stored" << key << it->toString();
        return parsed;
    }
    return CalendarDate::calendarDate(date(key));
}

QByteArray StoredDictionary::data(const QString &key) const
{
    const QVariant *value = typed(key, QMetaType::QByteArray);
    return value ? value->toByteArray() : QByteArray();
}

QVariantList StoredDictionary::array(const QString &key) const
{
    const QVariant *value = typed(key, QMetaType::QVariantList);
    return value ? value->toList() : QVariantList();
}

std::optional<QStringList> StoredDictionary::strings(const QString &key) const
{
    if (!m_values.contains(key))
        return std::nullopt;
    QStringList texts;
    for (const QVariant &element : array(key)) {
        if (element.typeId() == QMetaType::QString)
            texts.append(element.toString());
        else
            reportWrongType(key, element);
    }
    return texts;
}

std::optional<Decimal> StoredDictionary::decimal(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    const bool readable
        = (isNumber(*it) && std::isfinite(it->toDouble())) || it->typeId() == QMetaType::QString || it->metaType() == QMetaType::fromType<Decimal>();
    const Decimal number = readable ? makeDecimalFromNumber(*it) : Decimal::notANumber();
    if (number.isNaN()) {
        reportWrongType(key, *it);
        return std::nullopt;
    }
    return number;
}

std::optional<QVariantMap> StoredDictionary::map(const QString &key) const
{
    const QVariant *value = typed(key, QMetaType::QVariantMap);
    return value ? std::optional<QVariantMap>(value->toMap()) : std::nullopt;
}
