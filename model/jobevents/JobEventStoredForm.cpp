/*
 * Checks the dictionary form of job events before loading and produces it for saving. For loading,
 * storedFormError walks the tree and describes the first bad value, while unknownStoredValues
 * collects the entries no kind reads; both look their keys up through storedKindOf. For saving,
 * storedFields gathers key and value pairs from storedOwnFields and the children, and dictionary
 * turns the pairs into a map. storedOwnState lists the members behind those values, so a newly
 * saved member has to be added to both lists, and its key to the table of kinds.
 */
#include "model/jobevents/JobEventGroup.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/numbers/LeadingNumber.h"
#include "foundation/numbers/NumberVariant.h"
#include "foundation/plist/KeyedArchiver.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/SavedJobEvents.h"
#include "model/jobevents/UserLog.h"
#include "model/store/StoredDictionary.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

// What a stored job event's dictionary may hold before loading it: each key's type, the
// children and the timer log, checked through the whole tree; and the values a save
// writes, with the members they are made of.

using namespace Qt::StringLiterals;
namespace K = JobEventKeys;

// A timer log is carried as its entries and expanded into dictionaries only here. The type test
// must come before the cast, because constData is untyped. Whatever else is held is wrapped by its
// own type, and a QVariant stays as it is instead of being nested in another.
QVariant StoredField::toVariant() const
{
    if (const auto *held = std::get_if<QVariant>(&value); held && held->metaType() == QMetaType::fromType<UserLogEntries>())
        return static_cast<const UserLogEntries *>(held->constData())->dictionaries();
    return std::visit([](const auto &held) { return QVariant::fromValue(held); }, value);
}

namespace {

// Single is a Number that must also fit a float. CalendarDate accepts a text or a valid QDateTime,
// while Date asks only for the QDateTime type.
enum class StoredKind { Text, Number, Single, CalendarDate, Date, Data, Texts, Events, Log };

// Every key loading reads, as it reads it: numbers also from texts (their leading number),
// calendar dates also from their stored text.
const QHash<QString, StoredKind> &storedKinds()
{
    // Built on first use and not to be changed afterwards, since storedKindOf hands out and
    // remembers the addresses of these values.
    static const QHash<QString, StoredKind> kinds{
        {K::JobEventName, StoredKind::Text},
        {K::JobEventNotes, StoredKind::Text},
        {K::JobEventContact, StoredKind::Text},
        {K::UniqueIdentifier, StoredKind::Text},
        {K::CalEventID, StoredKind::Text},
        {K::JobEventRate, StoredKind::Number},
        {K::JobEventEarnings, StoredKind::Number},
        {K::NonBillable, StoredKind::Number},
        {K::IsExpense, StoredKind::Number},
        {K::TimeInterval, StoredKind::Number},
        {K::Hours, StoredKind::Number},
        {K::Minutes, StoredKind::Number},
        {K::Seconds, StoredKind::Number},
        {K::JobEventPaid, StoredKind::Number},
        {K::Markup, StoredKind::Number},
        {K::Checkedout, StoredKind::Number},
        {K::ShareOverNetwork, StoredKind::Number},
        {K::Expanded, StoredKind::Number},
        {K::JobEventType, StoredKind::Number},
        {K::Discounted, StoredKind::Number},
        {K::ICalJobEventType, StoredKind::Number},
        {K::ICalLinkType, StoredKind::Number},
        {K::Taxable, StoredKind::Number},
        {K::MarkupRate, StoredKind::Single},
        {K::Quantity, StoredKind::Single},
        {K::DiscountRate, StoredKind::Single},
        {K::Tax1, StoredKind::Single},
        {K::Tax2, StoredKind::Single},
        {K::JobEventStartDate, StoredKind::CalendarDate},
        {K::JobEventEndDate, StoredKind::CalendarDate},
        {K::LastModifiedDate, StoredKind::Date},
        {K::OccurrenceDate, StoredKind::Date},
        {K::RecurrencesData, StoredKind::Data},
        {K::RecurrenceJobEventIds, StoredKind::Texts},
        {K::Children, StoredKind::Events},
        {K::UserLog, StoredKind::Log},
    };
    return kinds;
}

// The kind loading reads under the key, or null where no kind of event reads it. A file's
// reader makes one copy of each key for all its dictionaries, so the last answers are kept
// by where the key's characters lie: held, those cannot change or go, and a load's lookups
// are mostly a comparison of addresses.
const StoredKind *storedKindOf(const QString &key)
{
    struct Answer
    {
        QString key;
        // Null is an answer as well, meaning that no kind reads the key. A place not yet filled is
        // recognised by its null key instead.
        const StoredKind *kind = nullptr;
    };
    // Room for many more than the keys of a kind, so that few of them share a place.
    thread_local std::array<Answer, 256> answers;
    // Each thread has its own table, so no lock is needed. When two keys fall on one place the
    // later replaces the earlier, which costs a hash lookup next time but cannot give a wrong
    // kind.
    Answer &answer = answers[StoredDictionary::placeOfKey(key, 8)];
    // The length is compared too, because a shorter text can begin at the same address. An equal
    // text stored elsewhere simply misses and goes to the hash.
    if (!answer.key.isNull() && answer.key.constData() == key.constData() && answer.key.size() == key.size())
        return answer.kind;
    const auto &kinds = storedKinds();
    const auto found = kinds.constFind(key);
    const StoredKind *kind = found == kinds.cend() ? nullptr : &*found;
    // Characters the copy does not own (raw data) could go and others take their place.
    if (key.capacity() > 0)
        answer = {key, kind};
    return kind;
}

// Values that are neither text nor number become NAN, so the single finite test refuses wrong
// types, infinities and NaN alike. A text such as "45 min" counts as 45.
std::optional<double> storedNumber(const QVariant &value)
{
    const double number = value.typeId() == QMetaType::QString ? leadingDoubleValue(value.toString()) : isNumber(value) ? numberValue(value) : NAN;
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

// A missing value arrives as an invalid QVariant, matches neither type and is refused.
bool readsAsCalendarDate(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return CalendarDate::fromStoredText(value.toString()).isValid();
    return value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid();
}

// Returns an empty text for a good entry, otherwise the end of a message that the caller puts
// behind the entry's position, as in "userLog[2].userId is no text". Only the date is required;
// the other three are checked when present.
QString logEntryError(const QVariant &entry)
{
    if (entry.typeId() != QMetaType::QVariantMap)
        return u"is no dictionary"_s;
    const QVariantMap values = entry.toMap();
    if (!readsAsCalendarDate(values.value(K::UserLogDate)))
        return K::UserLogDate + u" is missing or unreadable"_s;
    for (const QString &key : {K::User, K::UserId}) {
        if (values.contains(key) && values.value(key).typeId() != QMetaType::QString)
            return key + u" is no text"_s;
    }
    if (values.contains(K::TimerAction) && !storedNumber(values.value(K::TimerAction)))
        return K::TimerAction + u" is no number"_s;
    return {};
}

} // namespace

// Goes by the key alone: a known key with a bad value is left to storedFormError. Only this level
// is searched, as the children lie under a known key and are not entered.
QVariantMap JobEventGroup::unknownStoredValues(const QVariantMap &dictionary)
{
    QVariantMap unknown;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        if (!storedKindOf(it.key()))
            unknown.insert(it.key(), it.value());
    }
    return unknown;
}

// Returns an empty text when the whole tree can be loaded, otherwise the first fault found. Each
// level puts its own position in front of the message from below, so a bad value two levels down
// reads "children[0].children[2].quantity is no number a float holds".
QString JobEventGroup::storedFormError(const QVariantMap &dictionary)
{
    const auto typed = dictionary.constFind(K::JobEventType);
    // A missing type counts as 0, but one that is present and unreadable leaves this empty and is
    // refused below.
    const std::optional<double> code = typed != dictionary.cend() ? storedNumber(*typed) : 0.0;
    // The range is tested first because converting a double that an int cannot hold is undefined.
    // A fraction is cut off, so 4.7 becomes 4.
    const int type = code && *code >= INT_MIN && *code <= INT_MAX ? int(*code) : -1;
    constexpr int Kinds[] = {TimedType, FlatRateType, QuantityType, PaymentType, GroupType, MileageType};
    if (std::find(std::cbegin(Kinds), std::cend(Kinds), type) == std::cend(Kinds))
        return K::JobEventType + u" names no kind of job event"_s;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        const StoredKind *kind = storedKindOf(it.key());
        // An unknown key is no error; unknownStoredValues collects such entries.
        if (!kind)
            continue;
        const QVariant &value = it.value();
        // Made only for the value refused: this walk reads every value of every event.
        const auto wrong = [&it, &value]() -> QString { return it.key() + u" has the wrong type "_s + QString::fromLatin1(value.typeName()); };
        switch (*kind) {
        case StoredKind::Text:
            if (value.typeId() != QMetaType::QString)
                return wrong();
            break;
        case StoredKind::Number:
            if (!storedNumber(value))
                return wrong();
            break;
        case StoredKind::Single: {
            const std::optional<double> number = storedNumber(value);
            // A finite double can still be too large: 1e39 passes storedNumber but exceeds the
            // largest float, about 3.4e38.
            if (!number || !floatValue(*number))
                return it.key() + u" is no number a float holds"_s;
            break;
        }
        case StoredKind::CalendarDate:
            if (!readsAsCalendarDate(value))
                return it.key() + u" is no readable date"_s;
            break;
        case StoredKind::Date:
            if (value.typeId() != QMetaType::QDateTime)
                return wrong();
            break;
        case StoredKind::Data:
            if (value.typeId() != QMetaType::QByteArray)
                return wrong();
            break;
        case StoredKind::Texts: {
            if (value.typeId() != QMetaType::QVariantList)
                return wrong();
            const QVariantList texts = value.toList();
            for (qsizetype i = 0; i < texts.size(); ++i) {
                if (texts[i].typeId() != QMetaType::QString)
                    return it.key() + u'[' + QString::number(i) + u"] is no text"_s;
            }
            break;
        }
        case StoredKind::Events: {
            if (value.typeId() != QMetaType::QVariantList)
                return wrong();
            const QVariantList children = value.toList();
            // An empty list is accepted for every kind, since storedFields writes the children
            // entry even when there are none.
            if (!children.isEmpty() && type != GroupType)
                return it.key() + u" of a job event that is no group"_s;
            for (qsizetype i = 0; i < children.size(); ++i) {
                const QString error = children[i].typeId() == QMetaType::QVariantMap ? storedFormError(children[i].toMap()) : u"is no dictionary"_s;
                if (!error.isEmpty())
                    return it.key() + u'[' + QString::number(i) + u"]."_s + error;
            }
            break;
        }
        case StoredKind::Log: {
            if (value.typeId() != QMetaType::QVariantList)
                return wrong();
            const QVariantList entries = value.toList();
            for (qsizetype i = 0; i < entries.size(); ++i) {
                if (const QString error = logEntryError(entries[i]); !error.isEmpty())
                    return it.key() + u'[' + QString::number(i) + u"]."_s + error;
            }
            break;
        }
        }
    }
    return {};
}

// Inserting replaces, so if a key occurs twice among the fields the later value wins.
QVariantMap JobEventGroup::dictionary() const
{
    StoredFields values;
    storedFields(values);
    QVariantMap d;
    for (const StoredField &stored : values)
        d.insert(*stored.key, stored.toVariant());
    return d;
}

// Each child is turned into its complete dictionary here, which recurses through the whole tree.
// The children entry comes after the event's own fields, out of key order, and finds its sorted
// place only in the map.
void JobEventGroup::storedFields(StoredFields &values) const
{
    storedOwnFields(values);
    QVariantList children;
    children.reserve(m_children.size());
    for (const JobEventPtr &child : m_children)
        children.append(child->dictionary());
    values.emplace_back(K::Children, QVariant(children));
}

void JobEventGroup::storedOwnFields(StoredFields &values) const
{
    // The key is held by address, not copied, so it must outlive the collected fields. The
    // constants do, but a key built on the spot would not.
    const auto add = [&values](const QString &key, auto &&value) { values.emplace_back(key, std::forward<decltype(value)>(value)); };
    // In key order, as the stored dictionary has them.
    if (!m_calEventID.isNull())
        add(K::CalEventID, m_calEventID);
    add(K::Checkedout, m_checkedout);
    // Widening a float to double is exact, so narrowing it again on loading gives back the same
    // rate.
    add(K::DiscountRate, double(m_discountRate));
    add(K::Discounted, qint64(m_discounted));
    add(K::Expanded, m_expanded);
    add(K::ICalJobEventType, qint64(m_iCalEventType));
    // The link type is written only beside a calendar event type other than 0.
    if (m_iCalEventType != 0)
        add(K::ICalLinkType, qint64(m_iCalLinkType));
    add(K::IsExpense, m_isExpense);
    if (!m_jobEventContact.isNull())
        add(K::JobEventContact, m_jobEventContact);
    add(K::JobEventEarnings, jobEventEarnings());
    // Left out when unset: the check before loading accepts a missing date but refuses one it
    // cannot read.
    if (m_jobEventEndDate.isValid())
        add(K::JobEventEndDate, m_jobEventEndDate);
    // Tests for null, not for empty, so an empty name is still written and stays distinct from one
    // that was never set.
    if (!m_jobEventName.isNull())
        add(K::JobEventName, m_jobEventName);
    if (!m_jobEventNotes.isNull())
        add(K::JobEventNotes, m_jobEventNotes);
    add(K::JobEventPaid, qint64(m_jobEventPaid));
    add(K::JobEventRate, m_jobEventRate);
    if (m_jobEventStartDate.isValid())
        add(K::JobEventStartDate, m_jobEventStartDate);
    add(K::JobEventType, qint64(m_jobEventType));
    if (m_lastModifiedDate.isValid())
        add(K::LastModifiedDate, m_lastModifiedDate);
    add(K::Markup, qint64(m_markup));
    add(K::MarkupRate, double(m_markupRate));
    add(K::NonBillable, m_nonBillable);
    add(K::Quantity, double(m_quantity));
    if (m_recurring && !m_recurring->jobEventIds.isEmpty())
        add(K::RecurrenceJobEventIds, QVariant(m_recurring->jobEventIds));
    // Recurrence objects take precedence and are archived anew. Bytes kept undecoded are written
    // back unchanged only when there are no such objects, so saving does not lose them. An archive
    // that comes out empty adds no entry.
    if (m_recurring && !m_recurring->recurrences.isEmpty()) {
        QVariantList recurrences;
        for (const ArchivablePtr &recurrence : m_recurring->recurrences)
            recurrences.append(QVariant::fromValue(recurrence));
        const QByteArray archive = KeyedArchiver::archivedValue(recurrences);
        if (!archive.isEmpty())
            add(K::RecurrencesData, QVariant(archive));
    } else if (m_recurring && !m_recurring->undecodedData.isEmpty()) {
        add(K::RecurrencesData, QVariant(m_recurring->undecodedData));
    }
    add(K::ShareOverNetwork, qint64(m_shareOverNetwork));
    // Converted to double before multiplying, so a large count of hours cannot overflow an
    // integer. 2 hours, 15 minutes and 30 seconds give 7200 + 900 + 30 = 8130.
    add(K::TimeInterval, double(m_hours) * 3600 + double(m_minutes) * 60 + double(m_seconds));
    // Unlike the other texts this one is always written, with null turned into an empty text.
    add(K::UniqueIdentifier, m_uniqueIdentifier.isNull() ? u""_s : m_uniqueIdentifier);
    // The map's own keys, which live as long as the event and are never changed after loading.
    for (auto it = m_keptValues.cbegin(); it != m_keptValues.cend(); ++it)
        add(it.key(), it.value());
}

// Adds the members without the conditions storedOwnFields applies, so each value keeps its place
// in the order whether it is set or not. Children are not covered here.
void JobEventGroup::storedOwnState(StoredState &state) const
{
    state.add(m_calEventID);
    state.add(m_checkedout);
    state.add(double(m_discountRate));
    state.add(qint64(m_discounted));
    state.add(m_expanded);
    state.add(qint64(m_iCalEventType));
    state.add(qint64(m_iCalLinkType));
    state.add(m_isExpense);
    state.add(m_jobEventContact);
    state.add(jobEventEarnings());
    state.add(m_jobEventEndDate);
    state.add(m_jobEventName);
    state.add(m_jobEventNotes);
    state.add(qint64(m_jobEventPaid));
    state.add(m_jobEventRate);
    state.add(m_jobEventStartDate);
    state.add(qint64(m_jobEventType));
    state.add(m_lastModifiedDate);
    state.add(qint64(m_markup));
    state.add(double(m_markupRate));
    state.add(m_nonBillable);
    state.add(double(m_quantity));
    // Recurrences are objects of their own that change in place, archived afresh by each save.
    if (m_recurring) {
        state.add(m_recurring->jobEventIds);
        if (!m_recurring->recurrences.isEmpty())
            state.addUnsure();
        state.add(m_recurring->undecodedData);
    } else {
        // The same values a present but empty m_recurring would add, so both cases give the same
        // sequence.
        state.add(QStringList());
        state.add(QByteArray());
    }
    state.add(qint64(m_shareOverNetwork));
    // Added separately, so 1 hour and 60 minutes differ here although both are saved as 3600
    // seconds.
    state.add(qint64(m_hours));
    state.add(qint64(m_minutes));
    state.add(qint64(m_seconds));
    state.add(m_uniqueIdentifier);
    state.add(m_keptValues);
}

// Drops what belongs to one particular event, its dates and its identifier, and keeps the rest.
// Only the top level is stripped: the dictionaries of children keep their own dates and
// identifiers.
QVariantMap JobEventGroup::customJobEventDictionary() const
{
    QVariantMap d = dictionary();
    d.remove(K::JobEventStartDate);
    d.remove(K::JobEventEndDate);
    d.remove(K::UniqueIdentifier);
    return d;
}
