/*
 * Holds a copy of a stored job event or group, together with the tree of its children. Values come
 * in from the stored event, a keyed archive or the packed form, and all three ways add children
 * through insertInChildren(), which links parent, delegate and project. Sums, taxes, hours and
 * timer state are computed here from the children, and some getters store their result in the
 * fields that the archives write. The setters for name, notes, paid state and start date leave the
 * copy as it is and send an edit through ConnectionHooks, addressed by identifiers.
 */
#include "transfer/jobevents/JobEventGroupSpec.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/dates/Clock.h"
#include "foundation/dates/DurationText.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/io/ZYRFTabularDataWriter.h"
#include "foundation/numbers/CurrencyRounding.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PackedValues.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/TransactionKeys.h"
#include "model/hooks/ConnectionHooks.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/RecurrenceEvent.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/Logging.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/projects/ProjectSpec.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <array>
#include <climits>

using namespace Qt::StringLiterals;
namespace K = JobEventKeys;

namespace {

// Shared by encodeWithCoder() and initWithCoder(); a change in one place alone would lose the flag
// on reading.
const QString TimerRunningKey = u"timerRunning"_s;
// Observable key whose change follows edits that observers refetch on.
const QString SetValueOnServerKey = u"setValueOnServer"_s;

// Clamps instead of wrapping, so a damaged number cannot turn into an unrelated one: −5 becomes 0,
// and 5,000,000,000 becomes 4,294,967,295.
uint toUnsigned(qint64 value)
{
    return uint(std::clamp<qint64>(value, 0, UINT_MAX));
}

// The signed counterpart: a number beyond the range of int ends at the nearest limit.
int toInt(qint64 value)
{
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

// The paid state travels as an unsigned 32-bit number with all bits set for invoiced.
int paidStateFromArchive(qint64 value)
{
    // Going through quint32 keeps the bits: 4,294,967,295 comes back as −1. toInt() would clamp it
    // to 2,147,483,647, which matches no state.
    return int(quint32(value));
}

} // namespace

// A new event gets a name, a fresh identifier and the current local time at once, so it can be
// addressed and shown before anything is filled in.
JobEventGroupSpec::JobEventGroupSpec()
    : m_jobEventName(QCoreApplication::translate("JobEventGroupSpec", "Untitled"))
    , m_uniqueIdentifier(zyrfGenerateUniqueId())
    , m_jobEventStartDate(Clock::current().now().toLocalTime())
{
}

// Generates no name, identifier or date, for a copy whose values are filled in afterwards.
JobEventGroupSpec::JobEventGroupSpec(Bare) { }

JobEventGroupSpec::~JobEventGroupSpec() = default;

// ---- Archives

void JobEventGroupSpec::setValuesFromJobEvent(const JobEventGroup &event)
{
    // A negative type of the stored event becomes 0, as the field is unsigned.
    m_jobEventType = uint(std::max(0, event.jobEventType()));
    m_jobEventName = event.jobEventName();
    m_jobEventNotes = event.jobEventNotes();
    m_jobEventStartDate = event.jobEventStartDate();
    m_jobEventEndDate = event.jobEventEndDate();
    m_lastModifiedDate = event.lastModifiedDate();
    m_uniqueIdentifier = event.uniqueIdentifier();
    m_jobEventTime = event.jobEventTime();
    m_hours = event.hours();
    m_minutes = event.minutes();
    m_seconds = event.seconds();
    m_jobEventContact = event.jobEventContact();
    m_jobEventRate = event.jobEventRate();
    m_jobEventEarnings = event.jobEventEarnings();
    m_quantity = event.quantity();
    m_jobEventPaid = event.jobEventPaid();
    m_markup = event.markup();
    m_markupRate = event.markupRate();
    m_timerRunning = event.timerRunning();
    m_expanded = event.expanded();
    m_checkedout = event.checkedout();
    m_discounted = int(event.discounted());
    m_discountRate = event.discountRate();
    m_nonBillable = event.nonBillable();
    m_isExpense = event.isExpense();
    m_iCalEventType = event.iCalEventType();
    m_iCalLinkType = event.iCalLinkType();
    m_calEventID = event.calEventID();
    // Emptied before the refill at the end, so calling this again on the same copy does not double
    // the children.
    m_children.clear();
    // Rules of its own: the stored ones change in place when their calendar event does,
    // and a copy may be read on another thread meanwhile.
    m_recurrences.clear();
    for (const ArchivablePtr &rule : event.recurrences()) {
        const auto stored = std::dynamic_pointer_cast<RecurrenceEvent>(rule);
        // A rule of another class is kept as the shared object it is, since only a RecurrenceEvent
        // can be duplicated here.
        m_recurrences.append(stored ? std::make_shared<RecurrenceEvent>(*stored) : rule);
    }
    m_recurrenceJobEventIds = event.recurrenceJobEventIds();
    // jobEventSpec() makes a copy of each stored child, and appending through insertInChildren()
    // links it to this one. That link needs this object to be owned by a shared_ptr already;
    // during construction weak_from_this() is still empty.
    for (const JobEventPtr &child : event.children())
        insertInChildren(jobEventSpec(*child), m_children.size());
}

QString JobEventGroupSpec::archiveClassName() const
{
    // writePacked() puts this name in front of the fields and readPacked() creates the object from
    // it, so a subclass must give its own.
    return u"JobEventGroupSpec"_s;
}

// Writes the fields as they stand, not the sums of the getters. For a group, the rate, quantity
// and hours are therefore those last loaded or last stored by a getter such as jobEventTime().
void JobEventGroupSpec::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(m_jobEventName, K::JobEventName);
    coder.encodeString(m_jobEventNotes, K::JobEventNotes);
    coder.encodeString(m_jobEventContact, K::JobEventContact);
    // initWithCoder() here does not read this text back, because jobEventTime() makes it anew from
    // the children.
    coder.encodeString(m_jobEventTime, K::JobEventTime);
    coder.encodeString(m_uniqueIdentifier, K::UniqueIdentifier);
    coder.encodeDate(m_jobEventStartDate, K::JobEventStartDate);
    coder.encodeDate(m_jobEventEndDate, K::JobEventEndDate);
    coder.encodeDate(m_lastModifiedDate, K::LastModifiedDate);
    coder.encodeObjectList(QList<ArchivablePtr>(m_children.cbegin(), m_children.cend()), K::Children);
    coder.encodeObjectList(m_recurrences, K::Recurrences);
    coder.encodeValue(m_recurrenceJobEventIds, K::RecurrenceJobEventIds);
    coder.encodeInt(m_jobEventType, K::JobEventType);
    coder.encodeDouble(m_jobEventRate, K::JobEventRate);
    coder.encodeDouble(m_jobEventEarnings, K::JobEventEarnings);
    coder.encodeDouble(m_markupRate, K::MarkupRate);
    coder.encodeInt(m_markup, K::Markup);
    coder.encodeInt(m_iCalEventType, K::ICalJobEventType);
    coder.encodeInt(m_iCalLinkType, K::ICalLinkType);
    coder.encodeString(m_calEventID, K::CalEventID);
    coder.encodeInt(m_discounted, K::Discounted);
    coder.encodeDouble(m_discountRate, K::DiscountRate);
    coder.encodeInt(m_hours, K::Hours);
    coder.encodeInt(m_minutes, K::Minutes);
    coder.encodeInt(m_seconds, K::Seconds);
    // The cast writes −1 as 4,294,967,295; paidStateFromArchive() undoes it on reading.
    coder.encodeInt(quint32(m_jobEventPaid), K::JobEventPaid);
    coder.encodeDouble(m_quantity, K::Quantity);
    coder.encodeBool(m_timerRunning, TimerRunningKey);
    coder.encodeBool(m_expanded, K::Expanded);
    coder.encodeBool(m_checkedout, K::Checkedout);
    coder.encodeBool(m_nonBillable, K::NonBillable);
    coder.encodeBool(m_isExpense, K::IsExpense);
}

// Fills the copy from a keyed archive, with the identifier read ahead of the children because the
// messages about them name it. The result is false as soon as the coder holds an error, and the
// copy may then be partly filled.
bool JobEventGroupSpec::initWithCoder(KeyedUnarchiver &coder)
{
    m_jobEventName = coder.decodeString(K::JobEventName);
    m_jobEventNotes = coder.decodeString(K::JobEventNotes);
    m_jobEventContact = coder.decodeString(K::JobEventContact);
    m_uniqueIdentifier = coder.decodeString(K::UniqueIdentifier);
    const QDateTime start = coder.decodeDate(K::JobEventStartDate);
    // An absent date stays invalid and is not passed through the calendar conversion; the end date
    // is treated alike.
    m_jobEventStartDate = start.isValid() ? CalendarDate::calendarDate(start) : QDateTime();
    const QDateTime end = coder.decodeDate(K::JobEventEndDate);
    m_jobEventEndDate = end.isValid() ? CalendarDate::calendarDate(end) : QDateTime();
    m_lastModifiedDate = coder.decodeDate(K::LastModifiedDate);
    m_recurrences = coder.decodeObjectList(K::Recurrences);
    m_recurrenceJobEventIds.clear();
    for (const QVariant &item : coder.decodeValue(K::RecurrenceJobEventIds).toList())
        m_recurrenceJobEventIds.append(item.toString());
    m_jobEventType = toUnsigned(coder.decodeInt(K::JobEventType));
    m_jobEventRate = coder.decodeDouble(K::JobEventRate);
    m_jobEventEarnings = coder.decodeDouble(K::JobEventEarnings);
    m_markupRate = coder.decodeDouble(K::MarkupRate);
    m_markup = toUnsigned(coder.decodeInt(K::Markup));
    m_iCalEventType = toInt(coder.decodeInt(K::ICalJobEventType));
    m_iCalLinkType = toInt(coder.decodeInt(K::ICalLinkType));
    setCalEventID(coder.decodeString(K::CalEventID));
    m_discounted = toInt(coder.decodeInt(K::Discounted));
    m_discountRate = coder.decodeFloat(K::DiscountRate);
    m_hours = toUnsigned(coder.decodeInt(K::Hours));
    m_minutes = toUnsigned(coder.decodeInt(K::Minutes));
    m_seconds = toUnsigned(coder.decodeInt(K::Seconds));
    m_jobEventPaid = paidStateFromArchive(coder.decodeInt(K::JobEventPaid));
    m_quantity = coder.decodeFloat(K::Quantity);
    m_timerRunning = coder.decodeBool(TimerRunningKey);
    m_expanded = coder.decodeBool(K::Expanded);
    m_checkedout = coder.decodeBool(K::Checkedout);
    m_nonBillable = coder.decodeBool(K::NonBillable);
    m_isExpense = coder.decodeBool(K::IsExpense);
    m_children.clear();
    for (const ArchivablePtr &object : coder.decodeObjectList(K::Children)) {
        auto child = std::dynamic_pointer_cast<JobEventGroupSpec>(object);
        // A foreign object among the children fails the whole archive, whereas children under an
        // event that is no group are merely logged and dropped.
        if (!child) {
            coder.fail(u"a child of job event %1 is no job event"_s.arg(m_uniqueIdentifier));
            break;
        }
        // The event itself still loads in this case. The packed form is stricter: readPacked()
        // reports an error for children under such an event.
        if (!expandable()) {
            qCWarning(lcSpec) << "job event" << m_uniqueIdentifier << "is no group; its archived children are ignored";
            break;
        }
        insertInChildren(child, m_children.size());
    }
    return !coder.hasError();
}

// Writes the tree depth first: kind, fields, number of children, then each child in the same form.
// A group with two plain children gives its own kind and fields, a 2, and two events that each end
// in a 0. The hidden keys apply to the whole tree.
void JobEventGroupSpec::writePacked(PackedWriter &out, const QSet<QString> &hidden) const
{
    out.text(archiveClassName());
    writePackedFields(out, hidden);
    // An event that holds none keeps none, as its archive does.
    const qsizetype children = expandable() ? m_children.size() : 0;
    out.count(quint64(children));
    for (qsizetype i = 0; i < children; ++i)
        m_children.at(i)->writePacked(out, hidden);
}

// The packed form has no keys, so the order and type of the calls below are the format itself. Any
// change here needs the same change in readPackedFields(), or each later field is read from the
// wrong place.
void JobEventGroupSpec::writePackedFields(PackedWriter &out, const QSet<QString> &hidden) const
{
    // A flat fee's or a payment's rate is its amount: hidden with the earnings.
    const bool amount = m_jobEventType == FlatRateType || m_jobEventType == PaymentType;
    // With the earnings hidden, a flat fee is sent with rate 0 and earnings 0, while an hourly
    // event keeps its rate. Hiding the rate alone leaves the earnings visible for every type.
    const bool rateHidden = hidden.contains(K::JobEventRate) || (amount && hidden.contains(K::JobEventEarnings));
    out.text(m_jobEventName);
    out.text(m_jobEventNotes);
    out.text(m_jobEventContact);
    out.text(m_uniqueIdentifier);
    out.date(m_jobEventStartDate);
    out.date(m_jobEventEndDate);
    out.date(m_lastModifiedDate);
    // A calendar's repeat rules are few: they travel as the archive they are.
    out.bytes(m_recurrences.isEmpty() ? QByteArray() : KeyedArchiver::archivedValue(KeyedArchiver::objectList(m_recurrences)));
    out.count(quint64(m_recurrenceJobEventIds.size()));
    for (const QString &identifier : m_recurrenceJobEventIds)
        out.text(identifier);
    out.count(m_jobEventType);
    // A hidden amount is sent as 0 rather than left out, because the reader finds its fields by
    // position.
    out.real(rateHidden ? 0 : m_jobEventRate);
    out.real(hidden.contains(K::JobEventEarnings) ? 0 : m_jobEventEarnings);
    out.real(m_markupRate);
    out.count(m_markup);
    out.integer(m_iCalEventType);
    out.integer(m_iCalLinkType);
    out.text(m_calEventID);
    out.integer(m_discounted);
    out.real(m_discountRate);
    out.count(m_hours);
    out.count(m_minutes);
    out.count(m_seconds);
    // Signed here, unlike in the keyed archive: −1 travels as −1 and is read with toInt(), without
    // paidStateFromArchive().
    out.integer(m_jobEventPaid);
    out.real(m_quantity);
    out.boolean(m_timerRunning);
    out.boolean(m_expanded);
    out.boolean(m_checkedout);
    out.boolean(m_nonBillable);
    out.boolean(m_isExpense);
}

// Reads one event and, by calling itself, its children. The kind is checked against a fixed list
// before an object is made, and a null result stands for an error anywhere in the tree, so a
// half-read group is not handed out.
JobEventGroupSpecPtr JobEventGroupSpec::readPacked(PackedReader &in, int depth)
{
    // Built once, on the first call: the factory's class names less the two that are not accepted
    // as events here.
    static const QStringList kinds = [] {
        QStringList names = JobEventSpecFactory::archiveClassNames();
        names.removeAll(u"UserLogSpec"_s);
        names.removeAll(RecurrenceEvent::archiveName());
        return names;
    }();
    const QString kind = in.text();
    // Checked before the kind is looked up, so that a failed read is not reported as an unknown
    // kind.
    if (in.hasError())
        return nullptr;
    // The depth limit bounds the recursion, and with it the stack, for data that nests without
    // end. Counted from 0, events at depths up to MaxDepth − 1 are accepted.
    if (!kinds.contains(kind) || depth >= PackedReader::MaxDepth) {
        in.fail(kinds.contains(kind) ? u"job events nest too deeply"_s : u"no job event kind: %1"_s.arg(kind));
        return nullptr;
    }
    auto event = std::dynamic_pointer_cast<JobEventGroupSpec>(Archivable::create(kind));
    if (!event) {
        in.fail(u"no job event kind: %1"_s.arg(kind));
        return nullptr;
    }
    // Virtual, so an object of a subclass such as FlatRateJobEventSpec reads its fields by its own
    // override.
    event->readPackedFields(in);
    // Each child takes a byte at least.
    const quint64 children = in.count();
    // The error set here also keeps the loop below from reading a single child.
    if (children > 0 && !event->expandable())
        in.fail(u"job event %1 is no group but holds events"_s.arg(event->m_uniqueIdentifier));
    // Testing for an error on each turn ends the loop at the first child that cannot be read,
    // however large the announced number is.
    for (quint64 i = 0; i < children && !in.hasError(); ++i) {
        if (const JobEventGroupSpecPtr child = readPacked(in, depth + 1))
            event->insertInChildren(child, event->m_children.size());
    }
    return in.hasError() ? nullptr : event;
}

// Takes the fields in exactly the order in which writePackedFields() puts them. A read error is
// left in the reader for readPacked() to find.
void JobEventGroupSpec::readPackedFields(PackedReader &in)
{
    m_jobEventName = in.text();
    m_jobEventNotes = in.text();
    m_jobEventContact = in.text();
    m_uniqueIdentifier = in.text();
    const QDateTime start = in.date();
    m_jobEventStartDate = start.isValid() ? CalendarDate::calendarDate(start) : QDateTime();
    const QDateTime end = in.date();
    m_jobEventEndDate = end.isValid() ? CalendarDate::calendarDate(end) : QDateTime();
    m_lastModifiedDate = in.date();
    const QByteArray recurrences = in.bytes();
    m_recurrences.clear();
    // No bytes stand for no rules, as the writer sends an empty array instead of an archive of an
    // empty list.
    if (!recurrences.isEmpty()) {
        QString error;
        // The list passed last names RecurrenceEvent as the class that the archive may contain.
        const std::optional<QVariant> rules = KeyedUnarchiver::unarchivedValue(recurrences, &error, {RecurrenceEvent::archiveName()});
        if (!rules || rules->typeId() != QMetaType::QVariantList) {
            in.fail(u"the repeat rules of job event %1 cannot be read: %2"_s.arg(m_uniqueIdentifier, error));
            // The remaining fields stay unread, which does no harm because readPacked() discards
            // an event once the reader has failed.
            return;
        }
        for (const QVariant &rule : rules->toList())
            m_recurrences.append(rule.value<ArchivablePtr>());
    }
    m_recurrenceJobEventIds.clear();
    const quint64 identifiers = in.count();
    for (quint64 i = 0; i < identifiers && !in.hasError(); ++i)
        m_recurrenceJobEventIds.append(in.text());
    // Limited before the cast to signed: 2^63 would turn negative there and be clamped to 0,
    // whereas this way it ends at 4,294,967,295. The plain numbers are read with count(0), the
    // plain count() being kept for numbers that say how many items follow.
    m_jobEventType = toUnsigned(qint64(std::min<quint64>(in.count(0), UINT_MAX)));
    m_jobEventRate = in.real();
    m_jobEventEarnings = in.real();
    m_markupRate = in.real();
    m_markup = toUnsigned(qint64(std::min<quint64>(in.count(0), UINT_MAX)));
    m_iCalEventType = toInt(in.integer());
    m_iCalLinkType = toInt(in.integer());
    setCalEventID(in.text());
    m_discounted = toInt(in.integer());
    m_discountRate = in.single();
    m_hours = toUnsigned(qint64(std::min<quint64>(in.count(0), UINT_MAX)));
    m_minutes = toUnsigned(qint64(std::min<quint64>(in.count(0), UINT_MAX)));
    m_seconds = toUnsigned(qint64(std::min<quint64>(in.count(0), UINT_MAX)));
    m_jobEventPaid = toInt(in.integer());
    m_quantity = in.single();
    m_timerRunning = in.boolean();
    m_expanded = in.boolean();
    m_checkedout = in.boolean();
    m_nonBillable = in.boolean();
    m_isExpense = in.boolean();
}

// Gives an empty array when archiving fails, after logging the reason; callers that send the
// result on must expect that.
QByteArray JobEventGroupSpec::data() const
{
    QString error;
    const QByteArray archive = KeyedArchiver::archivedData(*this, &error);
    if (archive.isEmpty())
        qCWarning(lcSpec).noquote() << "cannot archive the copy of job event" << m_uniqueIdentifier << error;
    return archive;
}

// A deep copy by way of the archive, children included. It keeps the same identifier, but the
// parent, delegate and project of this event are not archived and so are not carried over.
JobEventGroupSpecPtr JobEventGroupSpec::copy() const
{
    return JobEventSpecFactory::initWithData(data());
}

// ---- Tree

JobEventGroupSpecPtr JobEventGroupSpec::childAtIndex(qsizetype index) const
{
    // An index outside the list gives null, so callers can probe without asking for the count
    // first.
    return index >= 0 && index < m_children.size() ? m_children.at(index) : nullptr;
}

// Takes a child into the local tree and sends nothing to the service; insertInJobEventSpecs() is
// the way for that. A null child is ignored, and an index out of range, such as −1, appends. The
// child is not removed from a former parent.
void JobEventGroupSpec::insertInChildren(const JobEventGroupSpecPtr &child, qsizetype index)
{
    if (!child)
        return;
    // The link upwards is weak, so parent and child do not keep each other alive. It is empty if
    // this event is not owned by a shared_ptr.
    child->m_parent = weak_from_this();
    child->setDelegate(weak_from_this().lock());
    // Passed on to the child's own children too, so a whole subtree inserted at once belongs to
    // the same project.
    child->setProjectSpec(projectSpec());
    if (index < 0 || index > m_children.size())
        index = m_children.size();
    m_children.insert(index, child);
}

void JobEventGroupSpec::replaceObjectInChildrenAtIndex(qsizetype index, const JobEventGroupSpecPtr &child)
{
    // Nothing is replaced when the child is null or the index lies outside the list; unlike
    // insertInChildren(), this does not fall back to appending.
    if (!child || index < 0 || index >= m_children.size()) {
        qCWarning(lcSpec) << "job event" << m_uniqueIdentifier << "has no child at" << index << "to replace";
        return;
    }
    m_children[index] = child;
}

// Compares pointers, not identifiers: another copy of the same event does not match, and the list
// then stays as it is.
void JobEventGroupSpec::removeFromChildren(const JobEventGroupSpecPtr &child)
{
    m_children.removeOne(child);
}

// Each child keeps the project itself, because an edit sent from a child takes its project
// identifier from there.
void JobEventGroupSpec::setProjectSpec(const std::shared_ptr<ProjectSpec> &projectSpec)
{
    m_projectSpec = projectSpec;
    // as_const keeps the loop from detaching the implicitly shared list.
    for (const JobEventGroupSpecPtr &child : std::as_const(m_children))
        child->setProjectSpec(projectSpec);
}

// The children receive this same delegate, in place of the one that insertInChildren() gave them.
void JobEventGroupSpec::setDelegate(const std::shared_ptr<JobEventSpecDelegate> &delegate)
{
    m_delegate = delegate;
    for (const JobEventGroupSpecPtr &child : std::as_const(m_children))
        child->setDelegate(delegate);
}

// Sets the flag on the local tree; no edit is sent.
void JobEventGroupSpec::setCheckedout(bool checkedout)
{
    m_checkedout = checkedout;
    for (const JobEventGroupSpecPtr &child : std::as_const(m_children))
        child->setCheckedout(checkedout);
}

// An event counts as its own descendant. The walk goes up through the weak parent links and ends
// at the first event without a living parent; a null group matches nothing.
bool JobEventGroupSpec::isDescendantOfGroup(const JobEventGroupSpec *group) const
{
    if (this == group)
        return true;
    for (JobEventGroupSpecPtr above = parent(); above; above = above->parent()) {
        if (above.get() == group)
            return true;
    }
    return false;
}

bool JobEventGroupSpec::isDescendantOfGroupInArray(const QList<JobEventGroupSpecPtr> &groups) const
{
    return std::any_of(groups.cbegin(), groups.cend(), [this](const JobEventGroupSpecPtr &group) { return isDescendantOfGroup(group.get()); });
}

// Goes one level down, with the children ahead of the events: for A with children a1 and a2,
// followed by B, the result is a1, a2, A, B. Grandchildren are not included.
QList<JobEventGroupSpecPtr> JobEventGroupSpec::flattenChildrenEventsInEvents(const QList<JobEventGroupSpecPtr> &events)
{
    QList<JobEventGroupSpecPtr> flat;
    for (const JobEventGroupSpecPtr &event : events)
        flat.append(event->children());
    flat.append(events);
    return flat;
}

// ---- Timers

bool JobEventGroupSpec::timerRunning() const
{
    // Answers from the children and ignores m_timerRunning, which for a group is just the last
    // value set.
    return std::any_of(m_children.cbegin(), m_children.cend(), [](const JobEventGroupSpecPtr &child) { return child->timerRunning(); });
}

bool JobEventGroupSpec::checkTimerRunning() const
{
    // The qualified call asks the children even where a subclass overrides timerRunning().
    return JobEventGroupSpec::timerRunning();
}

// Passes a change upwards. The flag is stored first, because the delegate then works out its own
// state anew instead of taking this one: when one of two running children stops, the group still
// counts as running. If the delegate is itself a group, it tells its own delegate in turn.
void JobEventGroupSpec::setTimerRunning(bool running)
{
    m_timerRunning = running;
    if (const auto above = delegate())
        above->setTimerRunning(above->checkTimerRunning());
}

void JobEventGroupSpec::startTimer(QObject *)
{
    InterfaceHooks::current().runTimerNotSelectedSheet();
}

void JobEventGroupSpec::stopAllTimers(QObject *sender)
{
    // An event without children gets the call itself, whether or not it is running.
    if (m_children.isEmpty()) {
        startTimer(sender);
        return;
    }
    for (const JobEventGroupSpecPtr &child : std::as_const(m_children)) {
        // Children that report no running timer are left out, so that startTimer() does not set an
        // idle one going.
        if (child->timerRunning())
            child->startTimer(sender);
    }
}

void JobEventGroupSpec::resumeTimer()
{
    for (const JobEventGroupSpecPtr &child : std::as_const(m_children))
        child->resumeTimer();
}

void JobEventGroupSpec::invalidateTimer()
{
    for (const JobEventGroupSpecPtr &child : std::as_const(m_children))
        child->invalidateTimer();
}

// ---- Sums

namespace {
// Adds up one value over the direct children, 0 when there are none. A nested group answers
// through its own getters, which brings in the levels below. With taxableOnly, children whose
// taxable() is not 1 add nothing.
template<typename Value>
double sumOver(const QList<JobEventGroupSpecPtr> &children, Value value, bool taxableOnly = false)
{
    double sum = 0;
    for (const JobEventGroupSpecPtr &child : children) {
        if (!taxableOnly || child->taxable() == 1)
            sum += value(*child);
    }
    return sum;
}
} // namespace

// Computed on each call; m_jobEventEarnings is neither read nor updated, though the archives write
// that field.
double JobEventGroupSpec::jobEventEarnings() const
{
    return sumOver(m_children, [](const JobEventGroupSpec &c) { return c.jobEventEarnings(); });
}

double JobEventGroupSpec::jobEventEarningsWithoutDiscountApplied() const
{
    return sumOver(m_children, [](const JobEventGroupSpec &c) { return c.jobEventEarningsWithoutDiscountApplied(); });
}

double JobEventGroupSpec::markupAmount() const
{
    return sumOver(m_children, [](const JobEventGroupSpec &c) { return c.markupAmount(); });
}

// Each taxable child is taxed at its own rate in percent: 5 on earnings of 100 gives 5. The
// averaged rate of tax1() is not used for this.
double JobEventGroupSpec::earningsFromTaxes1() const
{
    return sumOver(
        m_children, [](const JobEventGroupSpec &c) { return double(c.tax1()) * c.jobEventEarnings() / 100; }, true);
}

double JobEventGroupSpec::earningsFromTaxes2() const
{
    // The setting decides whether the second tax is also charged on the first. For earnings of 100
    // with rates 5 and 10, the compound way gives 10 % of 105, that is 10.5, and the simple way
    // gives 10.
    if (compoundTaxes()) {
        return sumOver(
            m_children,
            [](const JobEventGroupSpec &c) {
                const double e = c.jobEventEarnings();
                return double(c.tax2()) / 100 * (e + e * double(c.tax1()) / 100);
            },
            true);
    }
    return sumOver(
        m_children, [](const JobEventGroupSpec &c) { return double(c.tax2()) * c.jobEventEarnings() / 100; }, true);
}

double JobEventGroupSpec::earningsFromCompoundedTaxes2() const
{
    return sumOver(
        m_children, [](const JobEventGroupSpec &c) { return c.earningsFromCompoundedTaxes2(); }, true);
}

// Continues the same figures: 100 with rates 5 and 10 comes to 115.5 with compound taxes and to
// 115 without.
double JobEventGroupSpec::jobEventEarningsPlusTax() const
{
    return earningsFromTaxes1() + earningsFromTaxes2() + jobEventEarnings();
}

// The mean over all children, those not taxable counting as 0: a child at 10 next to an untaxed
// one gives 5. The divisor is at least 1, so an empty group gives 0 instead of dividing by zero.
float JobEventGroupSpec::tax1() const
{
    const double sum = sumOver(
        m_children, [](const JobEventGroupSpec &c) { return double(c.tax1()); }, true);
    return float(sum / double(std::max<qsizetype>(1, m_children.size())));
}

float JobEventGroupSpec::tax2() const
{
    const double sum = sumOver(
        m_children, [](const JobEventGroupSpec &c) { return double(c.tax2()); }, true);
    return float(sum / double(std::max<qsizetype>(1, m_children.size())));
}

// Gives 1 as soon as one child is taxable, in the form that sumOver() compares against when this
// group is itself a child.
uint JobEventGroupSpec::taxable() const
{
    return std::any_of(m_children.cbegin(), m_children.cend(), [](const JobEventGroupSpecPtr &c) { return c->taxable() == 1; }) ? 1 : 0;
}

// What is still owed: children not yet billed count as well as invoiced ones, and those marked
// Paid are left out.
double JobEventGroupSpec::jobEventBalance() const
{
    double sum = 0;
    for (const JobEventGroupSpecPtr &child : m_children) {
        if (child->jobEventPaid() != Paid)
            sum += child->jobEventEarnings();
    }
    return sum;
}

// Although const, this stores the sum in m_quantity, so an archive written afterwards carries the
// current quantity.
float JobEventGroupSpec::quantity() const
{
    float sum = 0;
    for (const JobEventGroupSpecPtr &child : m_children)
        sum += child->quantity();
    m_quantity = sum;
    return sum;
}

// The plain mean of the children's rates, not weighted by time: 50 and 100 give 75, whatever their
// hours. The result is also stored for jobEventRateString(). An empty group returns 0 early,
// without a division, and leaves the stored rate untouched.
double JobEventGroupSpec::jobEventRate() const
{
    if (m_children.isEmpty())
        return 0;
    m_jobEventRate = sumOver(m_children, [](const JobEventGroupSpec &c) { return c.jobEventRate(); }) / double(m_children.size());
    return m_jobEventRate;
}

// A raw sum without any carry from the minutes: two children of 1 h 45 min give 2 hours here and
// 90 from minutes(). Callers that show a clock have to carry, as jobEventTime() does.
uint JobEventGroupSpec::hours() const
{
    uint sum = 0;
    for (const JobEventGroupSpecPtr &child : m_children)
        sum += child->hours();
    return sum;
}

uint JobEventGroupSpec::minutes() const
{
    uint sum = 0;
    for (const JobEventGroupSpecPtr &child : m_children)
        sum += child->minutes();
    return sum;
}

uint JobEventGroupSpec::seconds() const
{
    uint sum = 0;
    for (const JobEventGroupSpecPtr &child : m_children)
        sum += child->seconds();
    return sum;
}

// ---- States

void JobEventGroupSpec::refreshJobEventPaid()
{
    // Asks whether at least one direct child is in the given state.
    const auto any = [this](int state) {
        return std::any_of(m_children.cbegin(), m_children.cend(), [state](const JobEventGroupSpecPtr &c) { return c->jobEventPaid() == state; });
    };
    // With no children the group is Unbilled. Unbilled and Paid children together make it
    // Invoiced, as a state in between; Unbilled ones without a Paid one leave it Unbilled, even
    // beside Invoiced ones. Once none is Unbilled, a single Paid child makes the group Paid. This
    // sets the local field and sends no edit.
    if (m_children.isEmpty())
        m_jobEventPaid = Unbilled;
    else if (any(Unbilled))
        m_jobEventPaid = any(Paid) ? Invoiced : Unbilled;
    else
        m_jobEventPaid = any(Paid) ? Paid : Invoiced;
}

bool JobEventGroupSpec::containsUninvoicedChildren() const
{
    return std::any_of(m_children.cbegin(), m_children.cend(), [](const JobEventGroupSpecPtr &c) { return c->jobEventPaid() == Unbilled; });
}

// Blanks the stored rate and time of an expanded group. The change lasts until jobEventRate() or
// jobEventTime() computes the values and stores them again, so the blanked fields must be read
// before those getters run.
void JobEventGroupSpec::formatForInvoice()
{
    if (!expandable() || !m_expanded)
        return;
    m_jobEventRate = 0.0;
    m_jobEventTime = u""_s;
}

// ---- Texts

QString JobEventGroupSpec::jobEventRateString() const
{
    // Formats the stored rate, not the mean: for a group, jobEventRate() has to be called first to
    // bring it up to date, and after formatForInvoice() the text shows 0.
    return formattedCurrencyValue(m_jobEventRate);
}

QString JobEventGroupSpec::jobEventEarningsString() const
{
    return formattedCurrencyValue(jobEventEarnings());
}

QString JobEventGroupSpec::jobEventEarningsWithoutDiscountAppliedString() const
{
    return formattedCurrencyValue(jobEventEarningsWithoutDiscountApplied());
}

QString JobEventGroupSpec::jobEventStartDateAsString() const
{
    return CalendarDate::localizedShortFormatString(m_jobEventStartDate);
}

QString JobEventGroupSpec::timeUnitsName() const
{
    switch (m_jobEventType) {
    case MileageType:
        return QCoreApplication::translate("JobEventGroupSpec", "Mileage");
    case QuantityType:
        return QCoreApplication::translate("JobEventGroupSpec", "Quantity");
    default:
        return QCoreApplication::translate("JobEventGroupSpec", "Time");
    }
}

QString JobEventGroupSpec::jobEventTime() const
{
    // Reset first, because the loop adds to the fields themselves and a second call would
    // otherwise count each child twice.
    m_hours = 0;
    m_minutes = 0;
    m_quantity = 0;
    for (const JobEventGroupSpecPtr &child : m_children) {
        m_hours += child->hours();
        m_minutes += child->minutes();
        m_quantity += child->quantity();
    }
    // Turns spare minutes into hours: children of 1 h 45 min and 0 h 30 min add up to 1 h 75 min,
    // which becomes 2 h 15 min. The carried values stay in the fields.
    carryMinutes(m_hours, m_minutes);
    const bool decimal = showTimeInDecimal();
    const QString clock = decimal ? decimalHoursText(m_hours, m_minutes) : durationText(int(m_hours), int(m_minutes));
    // The quantity goes in front of the time, so one text shows both for a group that mixes timed
    // and counted events.
    m_jobEventTime = quantityPrefix(m_quantity) + clock;
    return m_jobEventTime;
}

// Nested like the tree, each child giving its own dictionary. Null texts and invalid dates are
// left out, but a text that is empty without being null is written. The numbers are the stored
// fields, so a group shows what its getters last stored there.
QVariantMap JobEventGroupSpec::dictionary() const
{
    QVariantMap d;
    QVariantList children;
    children.reserve(m_children.size());
    for (const JobEventGroupSpecPtr &child : m_children)
        children.append(child->dictionary());
    d.insert(K::Children, children);
    if (!m_jobEventName.isNull())
        d.insert(K::JobEventName, m_jobEventName);
    if (!m_jobEventNotes.isNull())
        d.insert(K::JobEventNotes, m_jobEventNotes);
    if (!m_jobEventContact.isNull())
        d.insert(K::JobEventContact, m_jobEventContact);
    if (m_jobEventStartDate.isValid())
        d.insert(K::JobEventStartDate, m_jobEventStartDate);
    if (m_jobEventEndDate.isValid())
        d.insert(K::JobEventEndDate, m_jobEventEndDate);
    d.insert(K::UniqueIdentifier, m_uniqueIdentifier);
    d.insert(K::JobEventType, qint64(m_jobEventType));
    d.insert(K::Hours, qint64(m_hours));
    d.insert(K::Minutes, qint64(m_minutes));
    d.insert(K::Seconds, qint64(m_seconds));
    d.insert(K::JobEventPaid, qint64(m_jobEventPaid));
    d.insert(K::JobEventRate, m_jobEventRate);
    d.insert(K::JobEventEarnings, m_jobEventEarnings);
    d.insert(K::Quantity, m_quantity);
    return d;
}

QString JobEventGroupSpec::tabDelimitedString() const
{
    return ZYRFTabularDataWriter::row(
        {jobEventStartDateAsString(), m_jobEventName, jobEventRateString(), jobEventTime(), jobEventEarningsString(), m_jobEventNotes});
}

// The amount is the negated earnings, so an event that earned 120.50 is announced as −120.50.
// Name, memo and date appear only when they are set.
QVariantMap JobEventGroupSpec::notificationDictionary() const
{
    QVariantMap d;
    // Exact to the cent: a single-precision number loses cents above 100,000.
    d.insert(TransactionKeys::Amount, QVariant::fromValue(Decimal::fromDouble(-jobEventEarnings()).rounded(2, Decimal::RoundingMode::Plain)));
    if (!m_jobEventName.isNull())
        d.insert(TransactionKeys::Name, m_jobEventName);
    if (!m_jobEventNotes.isNull())
        d.insert(TransactionKeys::Memo, m_jobEventNotes);
    if (m_jobEventStartDate.isValid())
        d.insert(TransactionKeys::Date, m_jobEventStartDate);
    return d;
}

// An unknown key is logged and gives an invalid value, so looking one up is not an error for the
// caller.
QVariant JobEventGroupSpec::valueForUndefinedKey(const QString &key) const
{
    qCInfo(lcSpec).noquote() << u"called nil key %1 on job event spec, returning nil"_s.arg(key);
    return {};
}

double JobEventGroupSpec::roundCurrency(double value)
{
    return zyrfRoundCurrencyValue(value, QLocale());
}

bool JobEventGroupSpec::compoundTaxes()
{
    // Read from the settings on each call, so a change takes effect with the next sum; any number
    // other than 1 means simple taxes.
    return Defaults::standard().integerForKey(u"compoundTaxes"_s) == 1;
}

bool JobEventGroupSpec::showTimeInDecimal()
{
    return Defaults::standard().boolForKey(u"showTimeInDecimal"_s);
}

// ---- Edits sent to the data service

QString JobEventGroupSpec::projectIdentifier() const
{
    // Empty when the copy is linked to no project; setAutofillJobEventName() relies on that to
    // look further up.
    const auto project = projectSpec();
    return project ? project->uniqueIdentifier() : QString();
}

QString JobEventGroupSpec::parentIdentifier() const
{
    const auto above = parent();
    return above ? above->uniqueIdentifier() : QString();
}

// Accepts a date or its stored text. What cannot be read is logged and returned as an invalid
// date, which callers must test for before using it.
QDateTime JobEventGroupSpec::dateForEdit(const QVariant &value, const QString &key) const
{
    const QDateTime date
        = value.metaType().id() == QMetaType::QDateTime ? CalendarDate::calendarDate(value.toDateTime()) : CalendarDate::fromStoredText(value.toString());
    if (!date.isValid())
        qCWarning(lcSpec) << "not a date for" << key << "of job event" << m_uniqueIdentifier << value;
    return date;
}

// The common way out for edits of a single value. The copy's own field is not changed. The
// announcement comes after the sending, since observers refetch on it and would otherwise ask for
// the old value.
void JobEventGroupSpec::sendEdit(const QVariant &value, const QString &key, bool withParent, bool announced) const
{
    ConnectionHooks::current().jobEventWithIdTakeValue(m_uniqueIdentifier, withParent ? parentIdentifier() : QString(), projectIdentifier(), value, key);
    if (announced)
        notifyKeyedPropertyValueChanged(this, SetValueOnServerKey);
}

// m_jobEventName keeps its old value, and no observer is told; setJobEventNameRetainer() sends the
// same edit with an announcement.
void JobEventGroupSpec::setJobEventName(const QString &name)
{
    sendEdit(name, K::JobEventName, false, false);
}

void JobEventGroupSpec::setJobEventNotes(const QString &notes)
{
    sendEdit(notes, K::JobEventNotes, false, false);
}

void JobEventGroupSpec::setJobEventPaid(int paid)
{
    sendEdit(paid, K::JobEventPaid, false, false);
}

void JobEventGroupSpec::setJobEventStartDate(const QVariant &date)
{
    const QDateTime start = dateForEdit(date, K::JobEventStartDate);
    // An unreadable date ends here, after the log line from dateForEdit(), and the stored event
    // keeps its start.
    if (start.isValid())
        sendEdit(start, K::JobEventStartDate, false, true);
}

// Unlike the start date, the end is set on this copy and not sent. An unreadable date leaves the
// old end in place.
void JobEventGroupSpec::setJobEventEndDate(const QVariant &date)
{
    if (const QDateTime end = dateForEdit(date, K::JobEventEndDate); end.isValid())
        m_jobEventEndDate = end;
}

void JobEventGroupSpec::setIsExpense(bool isExpense)
{
    // Runs before the edit is sent, so that editing still open in the popup is finished first.
    InterfaceHooks::current().commitPopupEditorEditing();
    sendEdit(isExpense, K::IsExpense, false, false);
}

void JobEventGroupSpec::setNonBillable(bool nonBillable)
{
    InterfaceHooks::current().commitPopupEditorEditing();
    sendEdit(nonBillable, K::NonBillable, false, false);
}

void JobEventGroupSpec::setJobEventNameRetainer(const QString &name)
{
    sendEdit(name, K::JobEventName, false, true);
}

void JobEventGroupSpec::setJobEventNotesRetainer(const QString &notes)
{
    sendEdit(notes, K::JobEventNotes, false, true);
}

void JobEventGroupSpec::setJobEventPaidRetainer(const QVariant &paid)
{
    sendEdit(paid, K::JobEventPaid, false, true);
}

void JobEventGroupSpec::setJobEventStartDateRetainer(const QVariant &date)
{
    // The qualified call uses the version of this class even where a subclass overrides it. That
    // version already announces the edit, so nothing is added here.
    JobEventGroupSpec::setJobEventStartDate(date);
}

void JobEventGroupSpec::setJobEventEarningsRetainer(const QVariant &earnings)
{
    sendEdit(earnings.toDouble(), K::JobEventEarnings, false, true);
}

// A change of type replaces the whole event on the service, so setting the type it already has
// must return early. Open editing is committed first, while the event it belongs to is still in
// place. The new type is stored locally too, and no values are passed along.
void JobEventGroupSpec::setJobEventType(uint type)
{
    if (type == m_jobEventType)
        return;
    InterfaceHooks::current().commitSelectedJobEventEditing();
    m_jobEventType = type;
    ConnectionHooks::current().replaceJobEventOnServerWithId(m_uniqueIdentifier, int(type), {}, parentIdentifier(), projectIdentifier());
}

// Scripts may not change the type: the value is dropped and a log line written.
void JobEventGroupSpec::setScriptJobEventType(uint)
{
    qCInfo(lcSpec) << "can't change event type with apple script";
}

// Completes an event from the preset with the given name. The preset's dictionary is the base, the
// event's own dates, time, quantity and any notes are laid over it, and the event is then replaced
// by one of the preset's type.
void JobEventGroupSpec::setAutofillJobEventName(const QString &name)
{
    const InterfaceHooks &interface = InterfaceHooks::current();
    const std::shared_ptr<JobEventGroup> preset = interface.jobEventPresetMatchingName(name);
    // Groups are not replaced, neither by a preset nor as one; in these cases, and without a
    // matching preset, the call is a plain change of name.
    if (m_jobEventType == GroupType || !preset || preset->jobEventType() == GroupType) {
        sendEdit(name, K::JobEventName, false, false);
        return;
    }
    QVariantMap d = preset->dictionary();
    // Removes the key for an unset date, so that a date of the preset itself does not slip into
    // the event.
    const auto putDate = [&d](const QString &key, const QDateTime &date) {
        if (date.isValid())
            d.insert(key, date);
        else
            d.remove(key);
    };
    putDate(K::JobEventStartDate, m_jobEventStartDate);
    putDate(K::JobEventEndDate, m_jobEventEndDate);
    // In seconds: 1 h 30 min 15 s gives 3600 + 1800 + 15 = 5415.
    d.insert(K::TimeInterval, double(hours()) * 3600 + double(minutes()) * 60 + double(seconds()));
    d.insert(K::Quantity, quantity());
    QString project = projectIdentifier();
    // A project with a fixed rate overrides the rate of the preset.
    if (const auto projectCopy = projectSpec(); projectCopy && projectCopy->useFixedRate())
        d.insert(K::JobEventRate, projectCopy->projectRate());
    // Notes already written win; an event without notes takes those of the preset, if it has them.
    if (!m_jobEventNotes.isEmpty())
        d.insert(K::JobEventNotes, m_jobEventNotes);
    // The project is looked for in three places: this copy, its parent, and last the project
    // currently shown in the list. If none has one, the identifier is sent empty.
    if (project.isEmpty()) {
        if (const auto above = parent())
            project = above->projectIdentifier();
    }
    if (project.isEmpty()) {
        qCInfo(lcSpec) << "wow, project id still nil, getting current project from Job Event List Controller";
        if (const auto current = interface.jobEventListCurrentProject())
            project = current->uniqueIdentifier();
    }
    ConnectionHooks::current().replaceJobEventOnServerWithId(m_uniqueIdentifier, preset->jobEventType(), d, parentIdentifier(), project);
}

// Sends the new event to the service as an archive and does not add it to m_children. Parent and
// project are set on it so that its later edits carry the right identifiers.
void JobEventGroupSpec::insertInJobEventSpecs(const JobEventGroupSpecPtr &jobEvent)
{
    if (!jobEvent)
        return;
    // shared_from_this() throws if this event is not owned by a shared_ptr, where
    // insertInChildren() would merely set an empty link.
    jobEvent->setParent(shared_from_this());
    jobEvent->setProjectSpec(projectSpec());
    ConnectionHooks::current().insertJobEventOnServer(jobEvent->data(), m_uniqueIdentifier, -1, projectIdentifier());
}

// Asks the service to remove the child and leaves m_children as it is; removeFromChildren()
// changes the local list. The parent identifier comes from the child, which may sit deeper than
// this event.
void JobEventGroupSpec::removeInChildren(const JobEventGroupSpecPtr &child)
{
    if (!child)
        return;
    ConnectionHooks::current().removeJobEventWithIdOnServer(child->uniqueIdentifier(), -1, child->parentIdentifier(), projectIdentifier());
}

void JobEventGroupSpec::handleToggleTimer()
{
    qCInfo(lcSpec) << "can't start timer on job event group";
    UserInterfaceServices::current().beep();
}

// Any key without a setter of its own is sent on as an edit, the one case here that includes the
// parent's identifier. The result is true for every key, so the caller takes the value as handled.
bool JobEventGroupSpec::setValueForUndefinedKey(const QVariant &value, const QString &key)
{
    qCInfo(lcSpec).noquote() << u"setting value for undefined key %1"_s.arg(key);
    sendEdit(value, key, true, true);
    return true;
}

// ---- Values for invoices and export rows

QVariant JobEventGroupSpec::jobEventStartDateAsStringForInvoice() const
{
    // When the children are listed on the invoice themselves, the group's own cell is an invalid
    // value, which prints as empty, so that nothing appears twice. The other cells below follow
    // the same rule.
    return listsChildrenOnInvoice() ? QVariant() : QVariant(jobEventStartDateAsString());
}

QVariant JobEventGroupSpec::jobEventTimeForInvoice() const
{
    return listsChildrenOnInvoice() ? QVariant() : QVariant(shortJobEventTime());
}

QVariant JobEventGroupSpec::decimalJobEventTimeForInvoice() const
{
    if (listsChildrenOnInvoice())
        return {};
    // Needs no carry: 2 h 45 min gives 2.75, and an uncarried 1 h 90 min gives 2.50. Seconds are
    // not counted, and the decimal point is the same in each locale.
    return QString::asprintf("%.2f", double(float(hours()) + float(minutes()) / 60));
}

QVariant JobEventGroupSpec::jobEventEarningsForInvoice() const
{
    if (listsChildrenOnInvoice())
        return {};
    // The amount before discount, unlike the earnings in jobEventEarningsString().
    return QVariant::fromValue(makeDecimalFromNumber(jobEventEarningsWithoutDiscountApplied()));
}

QVariant JobEventGroupSpec::jobEventRateForInvoice() const
{
    return listsChildrenOnInvoice() ? QVariant() : QVariant::fromValue(makeDecimalFromNumber(jobEventRate()));
}

// Shows times of day without dates, so an event that runs past midnight reads like one within a
// day. An unset date leaves its side of the hyphen empty.
QString JobEventGroupSpec::jobEventStartStopTimes() const
{
    const QLocale locale;
    return locale.toString(m_jobEventStartDate.time(), QLocale::ShortFormat) + u'-' + locale.toString(m_jobEventEndDate.time(), QLocale::ShortFormat);
}

Decimal JobEventGroupSpec::jobEventQuantity() const
{
    return makeDecimalFromNumber(QVariant(quantity()));
}

QString JobEventGroupSpec::tabDelimitedStringFromJobEventReportDictionary(const QVariantMap &report)
{
    // These two lists decide how a cell is converted, and a column in neither is treated as a
    // number. A new text or date column has to be added here as well as to the columns below.
    static const QStringList texts = {K::ReportName, K::ReportTimeAsString, K::ReportNotes};
    static const QStringList dates = {K::ReportStartDate, K::ReportEndDate};
    static const QStringList columns
        = {K::ReportName, K::ReportStartDate, K::ReportEndDate, K::ReportTimeAsString, K::ReportRate, K::ReportEarnings, K::Tax1, K::Tax2, K::ReportNotes};
    ZYRFTabularDataWriter writer;
    for (const QString &column : columns) {
        const QVariant value = report.value(column);
        QString cell;
        // A missing value still takes up a cell, which keeps the later ones under their headings.
        if (!value.isValid() || value.isNull())
            cell = QString();
        else if (texts.contains(column))
            cell = value.toString();
        else if (dates.contains(column))
            cell = CalendarDate::localizedShortFormatString(value.toDateTime());
        else
            cell = localizedString(makeDecimalFromNumber(value));
        writer.writeColumnValue(cell);
    }
    writer.writeNewRow();
    // An empty text stands in when the writer gives no string.
    return writer.string().value_or(QString());
}

ReportXmlElement JobEventGroupSpec::XMLReportNode() const
{
    // Tests for the invalid value of a listed group first, which would otherwise print as a number
    // instead of an empty text.
    const auto money = [](const QVariant &amount) { return amount.isValid() ? localizedString(amount.value<Decimal>()) : QString(); };
    return XMLReportNode({m_jobEventName, money(jobEventRateForInvoice()), jobEventStartDateAsStringForInvoice().toString(),
                          jobEventTimeForInvoice().toString(), money(jobEventEarningsForInvoice())});
}

// Names the five values in the same order as the texts given to XMLReportNode() and the element
// names there; the three lists must change together.
const QStringList &JobEventGroupSpec::XMLReportKeys()
{
    static const QStringList keys{u"jobEventName"_s, u"jobEventRateForInvoice"_s, u"jobEventStartDateAsStringForInvoice"_s, u"jobEventTimeForInvoice"_s,
                                  u"jobEventEarningsForInvoice"_s};
    return keys;
}

ReportXmlElement JobEventGroupSpec::XMLReportNode(const QStringList &texts)
{
    static const std::array<QString, 5> elements{u"jobeventname"_s, u"jobeventrate"_s, u"jobeventstartdate"_s, u"jobeventtime"_s, u"jobeventearnings"_s};
    ReportXmlElement node(u"jobeventinfo"_s);
    // Walks the element names, not the texts: value() gives an empty string past the end of a
    // short list, so the node has its five children in any case, and surplus texts are ignored.
    for (size_t i = 0; i < elements.size(); ++i)
        node.addChild(ReportXmlElement(elements[i], texts.value(qsizetype(i))));
    return node;
}
