/*
 * Holds a repeat rule and fills it from a sync record or an archive, both through setField, which
 * checks a value's kind before storing it. A bad value in a sync record is logged and skipped,
 * while one in an archive fails the decoding. A synced rule takes the record's identifier, but a
 * decoded one gets a new identifier. A table shared by the whole process finds registered rules by
 * identifier and keeps them alive until they are replaced or the table is cleared.
 */
#include "model/jobevents/RecurrenceEvent.h"

#include "foundation/SharedInstances.h"
#include "foundation/numbers/NumberVariant.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/Logging.h"
#include "model/jobevents/JobEventKeys.h"

#include <QHash>

#include <cmath>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

namespace RuleKeys {
    const QString KeyedValues = u"keyedValues"_s;
    const QString Count = u"count"_s;
    const QString Interval = u"interval"_s;
    const QString Frequency = u"frequency"_s;
    const QString Until = u"until"_s;
    const QString Owner = u"owner"_s;
} // namespace RuleKeys

QHash<QString, RecurrenceEventPtr> &registeredRules()
{
    static constinit SharedInstance<QHash<QString, RecurrenceEventPtr>> rules(SharedInstances::Stage::Tables);
    return rules.ensure();
}

// A whole number of any width, or a real without a fraction; a flag is none.
std::optional<qint64> wholeNumber(const QVariant &value)
{
    // A flag is ruled out here whatever isNumber says of it, since toLongLong would turn true into
    // 1.
    if (!isNumber(value) || value.typeId() == QMetaType::Bool)
        return std::nullopt;
    if (value.typeId() == QMetaType::Float || value.typeId() == QMetaType::Double) {
        const double real = value.toDouble();
        // From 2^53, about 9.007e15, a double no longer tells neighbouring whole numbers apart, so
        // the bound lies just below that. 3.0 passes as 3; 3.5 and infinity are refused.
        if (!std::isfinite(real) || std::trunc(real) != real || std::fabs(real) > 9.0e15)
            return std::nullopt;
        return qint64(real);
    }
    // A larger unsigned value does not fit the signed result.
    if (value.typeId() == QMetaType::ULongLong && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return value.toLongLong();
}

} // namespace

RecurrenceEvent::RecurrenceEvent()
    : m_uniqueIdentifier(generateUniqueId())
{
}

std::shared_ptr<RecurrenceEvent> RecurrenceEvent::initWithSyncRecord(const QVariantMap &record)
{
    auto rule = std::make_shared<RecurrenceEvent>();
    rule->setValuesFromSyncRecord(record);
    return rule;
}

bool RecurrenceEvent::setField(const QString &key, const QVariant &value)
{
    if (key == RuleKeys::Count || key == RuleKeys::Interval) {
        const std::optional<qint64> number = wholeNumber(value);
        if (!number)
            return false;
        (key == RuleKeys::Count ? m_count : m_interval) = *number;
        return true;
    }
    if (key == RuleKeys::Frequency) {
        if (value.typeId() != QMetaType::QString)
            return false;
        m_frequency = value.toString();
        return true;
    }
    if (key == RuleKeys::Until) {
        // An invalid variant is let through and clears the date, so that the rule no longer ends
        // at one; a valid variant must hold a valid date.
        if (value.isValid() && (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid()))
            return false;
        m_until = value.toDateTime();
        return true;
    }
    if (key == JobEventKeys::UniqueIdentifier) {
        // An empty identifier is refused, as addRecurrenceEvent would not register a rule that has
        // one.
        if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
            return false;
        m_uniqueIdentifier = value.toString();
        return true;
    }
    if (key == RuleKeys::Owner) {
        if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
            return false;
        // Collected apart, so that a list with one element of another kind leaves the earlier
        // owner as it was.
        QStringList owner;
        for (const QVariant &each : value.toList()) {
            if (each.typeId() != QMetaType::QString)
                return false;
            owner.append(each.toString());
        }
        m_owner = owner;
        return true;
    }
    return false;
}

void RecurrenceEvent::setValuesFromSyncRecord(const QVariantMap &record)
{
    // Without a usable identifier the rule keeps the one it has, which after initWithSyncRecord is
    // the constructor's new one.
    const auto identifier = record.constFind(JobEventKeys::ICalRecordIdentifier);
    if (identifier != record.cend() && identifier->typeId() == QMetaType::QString && !identifier->toString().isEmpty())
        m_uniqueIdentifier = identifier->toString();
    // Tells an undefined key from a bad value for the log, as setField returns false for both. A
    // new field has to be added here as well as in setField.
    static const QStringList fields{RuleKeys::Count, RuleKeys::Interval, RuleKeys::Frequency, RuleKeys::Until, RuleKeys::Owner};
    // Only what the record names is written, so a partial record leaves the other fields alone.
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        // The record's identifier alone keys the rule: a peer's own field never renames it.
        if (it.key() == JobEventKeys::ICalRecordIdentifier || it.key() == JobEventKeys::UniqueIdentifier)
            continue;
        if (!fields.contains(it.key()))
            qCInfo(lcModel).noquote() << "client:recurrence set value for undefined key" << it.key();
        else if (!setField(it.key(), it.value()))
            qCWarning(lcModel).noquote() << "skipping a recurrence's value of another kind for" << it.key();
    }
}

void RecurrenceEvent::addRecurrenceEvent(const RecurrenceEventPtr &rule)
{
    // Replaces a rule already registered under the same identifier. The key is copied now:
    // changing the rule's identifier later does not move its entry.
    if (rule && !rule->m_uniqueIdentifier.isEmpty())
        registeredRules().insert(rule->m_uniqueIdentifier, rule);
}

RecurrenceEventPtr RecurrenceEvent::recurrenceEventForId(const QString &identifier)
{
    // Null when no rule is registered under the identifier.
    return registeredRules().value(identifier);
}

void RecurrenceEvent::removeAllRecurrenceEvents()
{
    registeredRules().clear();
}

void RecurrenceEvent::registerArchiveClass()
{
    static std::once_flag once;
    // The flag lets archiveName ask for this on every call, from several threads too, while the
    // class is registered once.
    std::call_once(once, [] { Archivable::registerClass<RecurrenceEvent>(u"RecurrenceEvent"_s, {u"NSObject"_s}); });
}

QString RecurrenceEvent::archiveName()
{
    registerArchiveClass();
    return u"RecurrenceEvent"_s;
}

QString RecurrenceEvent::archiveClassName() const
{
    return archiveName();
}

void RecurrenceEvent::encodeWithCoder(KeyedArchiver &coder) const
{
    // The owner is not archived, and initWithCoder would skip it. A null frequency and an invalid
    // date are left out, so that they come back as the fields' defaults.
    QVariantMap values{{RuleKeys::Count, m_count}, {RuleKeys::Interval, m_interval}, {JobEventKeys::UniqueIdentifier, m_uniqueIdentifier}};
    if (!m_frequency.isNull())
        values.insert(RuleKeys::Frequency, m_frequency);
    if (m_until.isValid())
        values.insert(RuleKeys::Until, m_until);
    coder.encodeValue(values, RuleKeys::KeyedValues);
}

bool RecurrenceEvent::initWithCoder(KeyedUnarchiver &coder)
{
    const QVariant stored = coder.decodeValue(RuleKeys::KeyedValues);
    // Checked before the kind, so that the coder's own error is not replaced by the message below.
    if (coder.hasError())
        return false;
    if (stored.typeId() != QMetaType::QVariantMap) {
        coder.fail(u"a recurrence without its values"_s);
        return false;
    }
    const QVariantMap values = stored.toMap();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Only the archived fields; a null value leaves its field empty.
        static const QStringList archived{RuleKeys::Count, RuleKeys::Interval, RuleKeys::Frequency, RuleKeys::Until, JobEventKeys::UniqueIdentifier};
        if (!archived.contains(it.key()) || !it->isValid())
            continue;
        // One bad value fails the whole rule. The fields set before it stay set, so a rule that
        // failed to decode may be partly filled.
        if (!setField(it.key(), it.value())) {
            coder.fail(u"a recurrence's %1 of another kind"_s.arg(it.key()));
            return false;
        }
    }
    // Has to follow the loop, in which setField may have stored the archived identifier; done
    // earlier, the archived one would win.
    m_uniqueIdentifier = generateUniqueId();
    return true;
}
