#include "model/store/StoredDictionary.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/numbers/LeadingNumber.h"
#include "foundation/numbers/NumberVariant.h"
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

// Each reading looks its key up once: loading calls these for every value of every
// stored job event.
const QVariant *StoredDictionary::find(const QString &key) const
{
    const auto it = m_values.constFind(key);
    return it == m_values.cend() ? nullptr : &*it;
}

const QVariant *StoredDictionary::typed(const QString &key, int type) const
{
    return typed(key, find(key), type);
}

const QVariant *StoredDictionary::typed(const QString &key, const QVariant *value, int type) const
{
    if (value && value->typeId() != type) {
        reportWrongType(key, *value);
        return nullptr;
    }
    return value;
}

QString StoredDictionary::string(const QString &key) const
{
    const QVariant *value = typed(key, QMetaType::QString);
    return value ? value->toString() : QString();
}

std::optional<double> StoredDictionary::number(const QString &key, const QVariant *stored) const
{
    if (!stored)
        return std::nullopt;
    double value = 0;
    if (isNumber(*stored)) {
        value = numberValue(*stored);
    } else if (stored->typeId() == QMetaType::QString) {
        value = leadingDoubleValue(stored->toString());
    } else {
        reportWrongType(key, *stored);
        return std::nullopt;
    }
    // Not-a-number and infinities are no amount or count of this program.
    if (!std::isfinite(value)) {
        reportWrongType(key, *stored);
        return std::nullopt;
    }
    return value;
}

double StoredDictionary::real(const QString &key) const
{
    return number(key, find(key)).value_or(0.0);
}

qint64 StoredDictionary::integer(const QString &key) const
{
    const QVariant *stored = find(key);
    if (stored && (stored->typeId() == QMetaType::LongLong || stored->typeId() == QMetaType::Int))
        return stored->toLongLong(); // exact beyond the 53 bits of a double
    const double value = number(key, stored).value_or(0.0);
    if (value >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

float StoredDictionary::single(const QString &key) const
{
    const QVariant *stored = find(key);
    const std::optional<float> value = floatValue(number(key, stored).value_or(0.0));
    if (!value)
        reportWrongType(key, stored ? *stored : QVariant());
    return value.value_or(0.0F);
}

bool StoredDictionary::boolean(const QString &key) const
{
    const QVariant *stored = find(key);
    if (stored && stored->typeId() == QMetaType::QString) {
        // Texts answer YES for "Y", "y", "T", "t" or a leading non-zero digit.
        const QString text = stored->toString().trimmed();
        if (text.startsWith(u'Y') || text.startsWith(u'y') || text.startsWith(u'T') || text.startsWith(u't'))
            return true;
        return leadingIntValue(text) != 0;
    }
    return number(key, stored).value_or(0.0) != 0;
}

QDateTime StoredDictionary::date(const QString &key) const
{
    const QVariant *value = typed(key, QMetaType::QDateTime);
    return value ? value->toDateTime() : QDateTime();
}

QDateTime StoredDictionary::calendarDate(const QString &key) const
{
    const QVariant *stored = find(key);
    if (!stored)
        return {};
    if (stored->typeId() == QMetaType::QString) {
        const QDateTime parsed = CalendarDate::fromStoredText(stored->toString());
        if (!parsed.isValid())
            qCWarning(lcModel).noquote() << m_owner << "cannot read the stored" << key << stored->toString();
        return parsed;
    }
    const QVariant *value = typed(key, stored, QMetaType::QDateTime);
    return CalendarDate::calendarDate(value ? value->toDateTime() : QDateTime());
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
    const QVariant *stored = find(key);
    if (!stored)
        return std::nullopt;
    const QVariant *value = typed(key, stored, QMetaType::QVariantList);
    QStringList texts;
    for (const QVariant &element : value ? value->toList() : QVariantList()) {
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
