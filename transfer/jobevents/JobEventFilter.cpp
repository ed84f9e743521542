/*
 * Turns a choice of job events into three forms: a dictionary, the archived bytes of that
 * dictionary, and a predicate over the events' keys. data() archives what dictionary() builds;
 * fromData() unpacks it and leaves the checks of keys, types and sizes to fromDictionary().
 * Reading is all or nothing: one entry that does not fit refuses the whole filter. Fields left
 * empty are skipped in both the dictionary and the predicate, so an absent key and an empty choice
 * mean the same.
 */
#include "transfer/jobevents/JobEventFilter.h"

#include "foundation/numbers/NumberVariant.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/jobevents/JobEventKeys.h"

#include <QSet>

using namespace Qt::StringLiterals;

const QString JobEventFilter::StartDateKey = u"startDate"_s;
const QString JobEventFilter::EndDateKey = u"endDate"_s;
const QString JobEventFilter::JobEventTypesKey = u"jobEventTypes"_s;
const QString JobEventFilter::PaidStatesKey = u"paidStates"_s;
const QString JobEventFilter::JobEventIdsKey = u"jobEventIds"_s;

namespace {

QVariantList filterNumbers(const QList<int> &values)
{
    QVariantList list;
    for (int value : values)
        list.append(value);
    return list;
}

// The distinct numbers in the order first given; nothing past the cap. The list a peer
// sends is walked once, however long, and the list kept stays short.
std::optional<QList<int>> filterWholeNumbers(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList values = value.toList();
    // Tested before the walk, which bounds the work even for a list of repeats: 10,000 times the
    // same number passes and leaves one entry, while 10,001 are refused.
    if (values.size() > JobEventFilter::MaxListed)
        return std::nullopt;
    QList<int> result;
    QSet<int> seen;
    for (const QVariant &each : values) {
        const std::optional<int> number = wholeNumberValue(each);
        if (!number)
            return std::nullopt;
        if (!seen.contains(*number)) {
            seen.insert(*number);
            result.append(*number);
            // The cap counts distinct values, so the 33rd different number refuses the list.
            if (result.size() > JobEventFilter::MaxChoices)
                return std::nullopt;
        }
    }
    return result;
}

std::optional<QStringList> filterTexts(const QVariant &value)
{
    // Both list types are taken, since toList() converts either; a single text on its own is
    // refused.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    const QVariantList values = value.toList();
    if (values.size() > JobEventFilter::MaxListed)
        return std::nullopt;
    QStringList result;
    QSet<QString> seen;
    for (const QVariant &each : values) {
        // Entries must be strings already: a number is not turned into text but refuses the list.
        if (each.typeId() != QMetaType::QString)
            return std::nullopt;
        const QString text = each.toString();
        if (!seen.contains(text)) {
            seen.insert(text);
            result.append(text);
            if (result.size() > JobEventFilter::MaxIdentifiers)
                return std::nullopt;
        }
    }
    return result;
}

// Any one of the values under the key.
KeyPredicate filterAnyOf(const QString &key, const QVariantList &values)
{
    QList<KeyPredicate> choices;
    for (const QVariant &value : values)
        choices.append(KeyPredicate::comparison(key, KeyPredicate::Operator::Equal, value));
    return KeyPredicate::disjunction(choices);
}

} // namespace

// Writes no key for an unset date or an empty list; fromDictionary() then leaves that field at its
// default, so it comes back unset. The caps are applied on reading, not here.
QVariantMap JobEventFilter::dictionary() const
{
    QVariantMap dictionary;
    if (startDate.isValid())
        dictionary.insert(StartDateKey, startDate);
    if (endDate.isValid())
        dictionary.insert(EndDateKey, endDate);
    if (!jobEventTypes.isEmpty())
        dictionary.insert(JobEventTypesKey, filterNumbers(jobEventTypes));
    if (!paidStates.isEmpty())
        dictionary.insert(PaidStatesKey, filterNumbers(paidStates));
    if (!jobEventIds.isEmpty())
        dictionary.insert(JobEventIdsKey, QVariant(jobEventIds).toList());
    return dictionary;
}

std::optional<JobEventFilter> JobEventFilter::fromDictionary(const QVariantMap &dictionary)
{
    JobEventFilter filter;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        const QVariant &value = it.value();
        if (it.key() == StartDateKey || it.key() == EndDateKey) {
            // An invalid date is refused here because predicate() takes one to mean no bound,
            // which would widen the choice without notice.
            if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
                return std::nullopt;
            (it.key() == StartDateKey ? filter.startDate : filter.endDate) = value.toDateTime();
        } else if (it.key() == JobEventTypesKey || it.key() == PaidStatesKey) {
            const std::optional<QList<int>> list = filterWholeNumbers(value);
            if (!list)
                return std::nullopt;
            (it.key() == JobEventTypesKey ? filter.jobEventTypes : filter.paidStates) = *list;
        } else if (it.key() == JobEventIdsKey) {
            const std::optional<QStringList> list = filterTexts(value);
            if (!list)
                return std::nullopt;
            filter.jobEventIds = *list;
        } else {
            // Skipping an unknown key would drop a condition the sender meant and let more events
            // through.
            return std::nullopt;
        }
    }
    return filter;
}

QByteArray JobEventFilter::data() const
{
    return KeyedArchiver::archivedValue(dictionary());
}

std::optional<JobEventFilter> JobEventFilter::fromData(const QByteArray &data)
{
    // A plain dictionary: no class of the program's may be named in it.
    const std::optional<QVariant> value = KeyedUnarchiver::unarchivedValue(data);
    // Covers both bytes that cannot be unpacked and an archive whose root is another value, such
    // as a list.
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return fromDictionary(value->toMap());
}

// Each field that is set adds one term and all terms must hold, while within a list one match is
// enough. Types 1 and 2 with a start date read as: starts at or after that date, and is of type 1
// or 2.
KeyPredicate JobEventFilter::predicate() const
{
    QList<KeyPredicate> all;
    if (startDate.isValid())
        all.append(KeyPredicate::comparison(JobEventKeys::JobEventStartDate, KeyPredicate::Operator::GreaterOrEqual, startDate));
    if (endDate.isValid())
        all.append(KeyPredicate::comparison(JobEventKeys::JobEventStartDate, KeyPredicate::Operator::LessOrEqual, endDate));
    if (!jobEventTypes.isEmpty())
        all.append(filterAnyOf(JobEventKeys::JobEventType, filterNumbers(jobEventTypes)));
    if (!paidStates.isEmpty())
        all.append(filterAnyOf(JobEventKeys::JobEventPaid, filterNumbers(paidStates)));
    // A choice of texts is matched as a set: one probe per event, however many are chosen.
    if (!jobEventIds.isEmpty())
        all.append(filterAnyOf(JobEventKeys::UniqueIdentifier, QVariant(jobEventIds).toList()));
    return KeyPredicate::conjunction(all);
}
