#include "network/service/JobEventPeerKeys.h"

#include "foundation/numbers/NumberVariant.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/jobevents/JobEventKeys.h"

#include <QDateTime>
#include <QHash>

#include <climits>
#include <cmath>

namespace {

namespace K = JobEventKeys;

// The kinds of value a peer may give a key of a job event.
enum class EventPeerValue { Text, Number, Count, Flag, Date, ClearableDate, PaidState };

// The keys a peer may change on a job event, with the kind of value each takes. Identity,
// kind, timer state, check-out marks, stamps and the stored relations are the service's own.
const QHash<QString, EventPeerValue> &jobEventPeerKeys()
{
    static const QHash<QString, EventPeerValue> keys{
        {K::JobEventName, EventPeerValue::Text},
        {K::JobEventNotes, EventPeerValue::Text},
        {K::JobEventContact, EventPeerValue::Text},
        {K::JobEventTime, EventPeerValue::Text},
        {K::JobEventStartDate, EventPeerValue::Date},
        {K::JobEventEndDate, EventPeerValue::Date},
        {K::JobEventRate, EventPeerValue::Number},
        {K::JobEventEarnings, EventPeerValue::Number},
        {K::MarkupRate, EventPeerValue::Number},
        {K::Quantity, EventPeerValue::Number},
        {K::Tax1, EventPeerValue::Number},
        {K::Tax2, EventPeerValue::Number},
        {K::Hours, EventPeerValue::Count},
        {K::Minutes, EventPeerValue::Count},
        {K::Seconds, EventPeerValue::Count},
        {K::Markup, EventPeerValue::Flag},
        {K::Taxable, EventPeerValue::Flag},
        {K::NonBillable, EventPeerValue::Flag},
        {K::IsExpense, EventPeerValue::Flag},
        {K::Expanded, EventPeerValue::Flag},
        {K::JobEventPaid, EventPeerValue::PaidState},
        // The calendar item the event is linked to, sent once the calendar saved it.
        {K::CalEventID, EventPeerValue::Text},
        {K::ICalLinkType, EventPeerValue::Flag},
        // Cleared once the event's repeating calendar item is gone and it stands alone.
        {K::OccurrenceDate, EventPeerValue::ClearableDate},
    };
    return keys;
}

// Numbers as archives carry them; a flag is no number here.
bool isWholeNumber(const QVariant &value)
{
    const int type = value.typeId();
    return isNumber(value) && type != QMetaType::Bool && type != QMetaType::Float && type != QMetaType::Double;
}

bool isRealNumber(const QVariant &value)
{
    return isNumber(value) && value.typeId() != QMetaType::Bool && std::isfinite(value.toDouble());
}

} // namespace

// Nil clears a text; anything else must be of the key's own kind.
bool fitsJobEventKey(const QString &key, const QVariant &value)
{
    const auto it = jobEventPeerKeys().constFind(key);
    if (it == jobEventPeerKeys().cend())
        return false;
    switch (*it) {
    case EventPeerValue::Text:
        return !value.isValid() || value.typeId() == QMetaType::QString;
    case EventPeerValue::Date:
        return value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid();
    case EventPeerValue::ClearableDate:
        return !value.isValid() || (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid());
    case EventPeerValue::Number:
        return isRealNumber(value);
    case EventPeerValue::Count:
        return isWholeNumber(value) && value.toLongLong() >= 0 && value.toLongLong() <= INT_MAX;
    case EventPeerValue::Flag:
        return value.typeId() == QMetaType::Bool || (isWholeNumber(value) && (value.toLongLong() == 0 || value.toLongLong() == 1));
    case EventPeerValue::PaidState:
        return isWholeNumber(value) && value.toLongLong() >= JobEventGroup::Invoiced && value.toLongLong() <= JobEventGroup::Paid;
    }
    return false;
}
