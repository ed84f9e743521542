#include "model/store/StoredDictionary.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/numbers/LeadingNumber.h"
#include "foundation/numbers/NumberVariant.h"
#include "model/Logging.h"

#include <QHash>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

// Numbers for the keys that readings look for, so that a listed dictionary finds a key by
// comparing numbers. Only keys looked for get one, never a file's other keys, and only so
// many: a reading with a key beyond them walks the map as an unlisted one does.
class StoredDictionary::KeyNumbers
{
public:
    static KeyNumbers &ofThisThread()
    {
        thread_local KeyNumbers numbers;
        return numbers;
    }

    int count() const { return int(m_numbers.size()); }

    // The key's number; when it has none, a new one if `give` and room is left, else -1.
    int number(const QString &key, bool give)
    {
        Recent *recent = recentFor(key);
        if (recent && (recent->number >= 0 || (recent->count == count() && !give)))
            return recent->number;
        int number = m_numbers.value(key, -1);
        if (number < 0 && give && count() < MaxNumbers) {
            number = count();
            m_numbers.insert(key, number);
        }
        if (!recent && key.constData()) {
            if (m_kept == MaxKept) {
                // Mostly the keys of files read before: they go, to be kept again when met.
                m_recent.fill(Recent());
                m_kept = 0;
            }
            recent = &m_recent[slotOf(key)];
            while (recent->at)
                recent = &m_recent[(size_t(recent - m_recent.data()) + 1) % m_recent.size()];
            ++m_kept;
            recent->at = key.constData();
            recent->size = key.size();
            recent->text = key.capacity() > 0 ? key : QString(key.constData(), key.size());
        }
        if (recent) {
            recent->number = number;
            recent->count = count();
        }
        return number;
    }

private:
    // A file's reader makes one copy of each key for all its dictionaries, and the readings'
    // keys are constants: answers are kept by where the key's characters lie. A kept copy
    // that shares them holds them, so they cannot change or go; characters it does not own
    // (raw data) are compared as well.
    struct Recent
    {
        const QChar *at = nullptr;
        qsizetype size = 0;
        QString text;
        int number = -1;
        // The keys numbered when a key without a number was kept.
        int count = 0;
    };

    size_t slotOf(const QString &key) const { return placeOfKey(key, 10); }

    Recent *recentFor(const QString &key)
    {
        if (!key.constData())
            return nullptr;
        for (size_t slot = slotOf(key);; slot = (slot + 1) % m_recent.size()) {
            Recent &recent = m_recent[slot];
            if (!recent.at)
                return nullptr;
            if (recent.at == key.constData() && recent.size == key.size()
                && (recent.text.constData() == recent.at || std::memcmp(recent.at, recent.text.constData(), size_t(recent.size) * sizeof(QChar)) == 0))
                return &recent;
        }
    }

public:
    // The last listing made on the thread, for the same dictionary listed again (a kind
    // after the kind it builds on): the copy held keeps the map from changing or going,
    // so the values listed stay where they were.
    struct Listing
    {
        QVariantMap values;
        std::array<const QVariant *, 64> listed{};
        int numbered = 0;
    };
    Listing last;

private:
    static constexpr int MaxNumbers = 4096;
    QHash<QString, int> m_numbers;
    // Open addressing, at most half full.
    std::array<Recent, 1024> m_recent;
    static constexpr int MaxKept = 512;
    int m_kept = 0;
};

StoredDictionary::StoredDictionary(const QVariantMap &values, const char *owner)
    : m_values(values)
    , m_owner(owner)
{
}

StoredDictionary::StoredDictionary(const QVariantMap &values, const char *owner, Listing)
    : StoredDictionary(values, owner)
{
    m_numbers = &KeyNumbers::ofThisThread();
    KeyNumbers::Listing &last = m_numbers->last;
    if (!values.isEmpty() && values.isSharedWith(last.values)) {
        m_listed = last.listed;
        m_numbered = last.numbered;
        return;
    }
    m_numbered = std::min(m_numbers->count(), int(m_listed.size()));
    m_listed.fill(nullptr);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int number = m_numbers->number(it.key(), false);
        if (number >= 0 && number < m_numbered)
            m_listed[size_t(number)] = &it.value();
    }
    last = {values, m_listed, m_numbered};
}

void StoredDictionary::reportWrongType(const QString &key, const QVariant &value) const
{
    qCWarning(lcModel).noquote() << m_owner << "ignores the stored" << key << "of type" << value.typeName();
}

// Each reading looks its key up once: loading calls these for every value of every
// stored job event.
const QVariant *StoredDictionary::find(const QString &key) const
{
    // Another thread's numbers are not this one's to use.
    if (m_numbers && m_numbers == &KeyNumbers::ofThisThread()) {
        // A key numbered when the dictionary was listed is there only if it was listed.
        const int number = m_numbers->number(key, true);
        if (number >= 0 && number < m_numbered)
            return m_listed[size_t(number)];
    }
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
    const QVariant *it = find(key);
    if (!it)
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
