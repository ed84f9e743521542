/*
 * Holds the fields of a job event and the tree that groups form: a group works out time, rate,
 * earnings and taxes from its children on request, and passes settings such as discount and paid
 * state down to them. Notifying setters run through didChangeValueForKey() to objectChanged(),
 * which stamps the event and climbs to its parents; m_loading holds the stamp still while a
 * dictionary or archive is read. Inserting a child links it to its group and owner and enters it
 * in a class-wide table of raw pointers, which removal and the destructor must clear.
 */
#include "model/jobevents/JobEventGroup.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/dates/Clock.h"
#include "foundation/dates/DurationText.h"
#include "foundation/io/ZYRFTabularDataWriter.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/DataManager.h"
#include "foundation/objects/IdentifierRegistry.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "model/Logging.h"
#include "model/hooks/DataServiceHooks.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/RecurrenceEvent.h"
#include "model/jobevents/SavedJobEvents.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/ProjectLoading.h"
#include "model/store/StoredDictionary.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;
namespace K = JobEventKeys;

namespace {

// Stored counts are unsigned; a damaged file may hold anything.
uint toUnsigned(qint64 value)
{
    // Clamping keeps a stored -5 from wrapping to a count of over four billion: it becomes 0.
    return uint(std::clamp<qint64>(value, 0, UINT_MAX));
}

int toInt(qint64 value)
{
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

QDateTime currentMinute()
{
    QDateTime now = Clock::current().now().toLocalTime();
    // Seconds and milliseconds are dropped, so 10:15:42.300 becomes 10:15:00.
    now.setTime(QTime(now.time().hour(), now.time().minute(), 0));
    return now;
}

// One flag for each thread, so a load on one thread does not change how events are made on
// another.
thread_local bool t_madeForLoad = false;

} // namespace

// Remembers the flag's earlier value while setting it, so guards can nest: an inner one puts back
// true and the outermost puts back false.
JobEventGroup::MadeForLoad::MadeForLoad()
    : m_previous(std::exchange(t_madeForLoad, true))
{
}

JobEventGroup::MadeForLoad::~MadeForLoad()
{
    t_madeForLoad = m_previous;
}

JobEventGroup::JobEventGroup(const QString &identifier)
    : m_jobEventName(QCoreApplication::translate("JobEventGroup", "Untitled"))
    , m_jobEventNotes(u""_s)
    , m_uniqueIdentifier(identifier.isNull() ? zyrfGenerateUniqueId() : identifier)
{
    // Local-time conversions a project's load would make for every event, only for the
    // load to replace them; no one sees the event before its load is done.
    if (t_madeForLoad && ProjectLoading::projectsAreLoading()) {
        // Whoever makes an event this way must call loadWithDictionary() next: it clears the mark,
        // settles the dates and sets the modification stamp that the early return skips.
        m_defaultDatesPending = true;
        return;
    }
    m_jobEventStartDate = currentMinute();
    m_jobEventEndDate = m_jobEventStartDate;
    // A new event counts as changed when it is made, so it is never stored without a stamp.
    objectChanged();
}

JobEventGroup::~JobEventGroup()
{
    // The table does not own its events, so an entry left behind would point at freed memory.
    jobEventsDict().remove(m_uniqueIdentifier, this);
    // Children that outlive their group (held elsewhere) must not point at it.
    detachDescendantsFrom(this);
}

// Clears only links that point at the owner, so a child already placed elsewhere keeps its new
// ones. The walk covers the whole subtree because setDelegate() and setProject() give the same
// pointer to the deeper levels too.
void JobEventGroup::detachDescendantsFrom(const JobEventGroup *owner)
{
    for (const JobEventPtr &child : std::as_const(m_children)) {
        if (child->m_parent == owner)
            child->m_parent = nullptr;
        if (child->m_delegate == owner)
            child->m_delegate = nullptr;
        if (child->m_project == owner)
            child->m_project = nullptr;
        child->detachDescendantsFrom(owner);
    }
}

// Lists the subtree depth first, without the event itself: children A and B, with A1 below A, give
// A, A1, B. The pointers are borrowed and last only as long as the tree keeps the events.
QList<JobEventGroup *> JobEventGroup::descendants() const
{
    QList<JobEventGroup *> all;
    for (const JobEventPtr &child : m_children) {
        all.append(child.get());
        all.append(child->descendants());
    }
    return all;
}

// ---- The class-wide table

IdentifierRegistry<JobEventGroup> &JobEventGroup::jobEventsDict()
{
    // Never freed, so events can leave it whenever they end.
    static auto *table = new IdentifierRegistry<JobEventGroup>(IdentifierRegistry<JobEventGroup>::Guard::Unguarded);
    return *table;
}

void JobEventGroup::addJobEvent(JobEventGroup *event)
{
    // While additions are barred the event is simply not entered, so being in a tree does not
    // prove that jobEventForId() can find it.
    if (event && DataManager::allowAdditionToStaticDictionaries())
        jobEventsDict().add(event->uniqueIdentifier(), event);
}

void JobEventGroup::removeJobEvent(JobEventGroup *event)
{
    if (!event)
        return;
    auto &table = jobEventsDict();
    // Only its own entry: another event may hold the identifier by now.
    table.remove(event->uniqueIdentifier(), event);
    // A removed group takes its whole subtree with it, so no edit reaches any of it.
    for (JobEventGroup *below : event->descendants())
        table.remove(below->uniqueIdentifier(), below);
}

void JobEventGroup::replaceJobEvent(JobEventGroup *event, JobEventGroup *replacement)
{
    auto &table = jobEventsDict();
    if (event) {
        // loadChildren() replaces each child with itself. Its descendants stay in the tree then,
        // so their entries must stay as well.
        if (event != replacement) {
            for (JobEventGroup *below : event->descendants())
                table.remove(below->uniqueIdentifier(), below);
        }
        // The old entry leaves before the new one enters, since both events may carry the same
        // identifier.
        table.remove(event->uniqueIdentifier(), event);
    }
    if (replacement && DataManager::allowAdditionToStaticDictionaries())
        table.add(replacement->uniqueIdentifier(), replacement);
}

JobEventGroup *JobEventGroup::jobEventForId(const QString &identifier)
{
    return jobEventsDict().find(identifier);
}

void JobEventGroup::removeAllJobEvents()
{
    // Only the table is emptied; the events stay with whoever holds them.
    jobEventsDict().clear();
}

QByteArray JobEventGroup::data() const
{
    JobEventFactory::registerArchiveClasses();
    QString error;
    const QByteArray archive = KeyedArchiver::archivedData(*this, &error);
    // A failure is logged and comes back as an empty array, so callers must check for that before
    // they store the result.
    if (archive.isEmpty())
        qCWarning(lcModel).noquote() << "cannot archive job event" << m_uniqueIdentifier << error;
    return archive;
}

// ---- Stored form

void JobEventGroup::loadWithDictionary(const QVariantMap &dictionary)
{
    const StoredDictionary stored(dictionary, "JobEventGroup", StoredDictionary::Listed);
    // While this is up, objectChanged() leaves the event's stamp alone, so the setters below do
    // not make a freshly read event look edited.
    m_loading = true;
    m_keptValues = unknownStoredValues(dictionary);
    // Read only by the kinds that hold them: a kind that does not read one keeps it as
    // stored.
    for (const QString *leafOnly : {&K::Tax1, &K::Tax2, &K::Taxable, &K::UserLog, &K::OccurrenceDate}) {
        // A plain group claims none of these keys, so a tax stored on a group is kept as it was;
        // JobEvent claims the three tax keys and reads them itself.
        if (const QVariant *value = stored.value(*leafOnly); value && !readsLeafValue(*leafOnly))
            m_keptValues.insert(*leafOnly, *value);
    }
    setJobEventName(stored.string(K::JobEventName));
    setJobEventNotes(stored.string(K::JobEventNotes));
    setJobEventContact(stored.string(K::JobEventContact));
    setJobEventRate(stored.real(K::JobEventRate));
    setJobEventEarnings(stored.real(K::JobEventEarnings));
    setMarkupRate(stored.single(K::MarkupRate));
    setNonBillable(stored.integer(K::NonBillable) != 0);
    setIsExpense(stored.boolean(K::IsExpense));

    // One total, so that minutes (and seconds) past their range carry upward, held to the
    // range the written interval reads back in: a larger time would shrink on the next load.
    double interval = stored.real(K::TimeInterval);
    if (!stored.contains(K::TimeInterval)) {
        // For example, 1 h, 75 min and 30 s make 3600 + 4500 + 30 = 8130, which is split below
        // into 2 h 15 min 30 s.
        interval = double(toUnsigned(stored.integer(K::Hours))) * 3600 + double(toUnsigned(stored.integer(K::Minutes))) * 60
            + double(toUnsigned(stored.integer(K::Seconds)));
    }
    // A negative interval counts as 0.
    const qint64 t = qint64(std::clamp(interval, 0.0, double(INT_MAX)));
    setHours(uint(t / 3600));
    setMinutes(uint(t % 3600 / 60));
    setSeconds(uint(t % 60));

    // A group's -1 is the state its children give (a mix), not an invoiced mark that the
    // setter keeps as paid: it comes back as it was written.
    const int paid = toInt(stored.integer(K::JobEventPaid));
    setJobEventPaid(paid);
    if (expandable())
        m_jobEventPaid = paid;
    setMarkup(toUnsigned(stored.integer(K::Markup)));
    m_checkedout = stored.boolean(K::Checkedout);
    // Set directly, because setShareOverNetwork() would post a notification for each event loaded.
    m_shareOverNetwork = toUnsigned(stored.integer(K::ShareOverNetwork));
    m_quantity = stored.single(K::Quantity);
    m_expanded = stored.boolean(K::Expanded);
    m_jobEventType = toInt(stored.integer(K::JobEventType));
    setDiscounted(toUnsigned(stored.integer(K::Discounted)));
    setDiscountRate(stored.single(K::DiscountRate));

    const QString identifier = stored.string(K::UniqueIdentifier);
    // An event stored without an identifier keeps the one it was made with.
    if (!identifier.isEmpty())
        setUniqueIdentifier(identifier);

    const QDateTime end = stored.calendarDate(K::JobEventEndDate);
    const QDateTime start = stored.calendarDate(K::JobEventStartDate);
    // Stored dates in order replace the new event's whatever they were; otherwise the
    // setters below start from them.
    if (std::exchange(m_defaultDatesPending, false) && !(end.isValid() && start.isValid() && start <= end)) {
        m_jobEventStartDate = currentMinute();
        m_jobEventEndDate = m_jobEventStartDate;
    }
    // With the end set first, a stored start that lies after it wins: an end of 9:00 and a start
    // of 10:00 load as 10:00 for both, because the start setter pushes the end along.
    if (end.isValid())
        setJobEventEndDate(end);
    if (start.isValid())
        setJobEventStartDate(start);

    const QDateTime lastModified = stored.date(K::LastModifiedDate);
    // An event stored without a valid stamp counts as modified at the time of loading.
    setLastModifiedDate(lastModified.isValid() ? lastModified : Clock::current().now());

    const QVariantList children = stored.array(K::Children);
    if (!children.isEmpty() && !expandable())
        qCWarning(lcModel) << "job event" << m_uniqueIdentifier << "is no group; its stored children are ignored";
    for (const QVariant &child : children) {
        if (!expandable())
            break;
        if (child.typeId() != QMetaType::QVariantMap) {
            qCWarning(lcModel) << "skipping a stored child of job event" << m_uniqueIdentifier << "that is no dictionary";
            continue;
        }
        // The child comes back with its own subtree already loaded, so insertInChildren() can
        // measure its full height and refuse it when the tree would get too deep. A child of
        // unknown type is null and is left out.
        if (JobEventPtr event = JobEventFactory::jobEventWithDictionary(child.toMap()))
            insertInChildren(event, m_children.size());
    }
    m_loading = false;

    if (stored.contains(K::RecurrencesData))
        readRecurrencesData(stored.data(K::RecurrencesData));
    // A missing list reads as an empty one, which creates no Recurring block for an event that has
    // none.
    setRecurrenceJobEventIds(stored.strings(K::RecurrenceJobEventIds).value_or(QStringList()));
    setICalEventType(toInt(stored.integer(K::ICalJobEventType)));
    setCalEventID(stored.string(K::CalEventID));
    if (stored.contains(K::ICalLinkType))
        setICalLinkType(toInt(stored.integer(K::ICalLinkType)));
}

// Reads the list whole or not at all: a single item of another type makes it unreadable, and the
// raw bytes are then kept instead of a partial list.
void JobEventGroup::readRecurrencesData(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    QString error;
    const auto value = KeyedUnarchiver::unarchivedValue(data, &error, {RecurrenceEvent::archiveName()});
    QList<ArchivablePtr> recurrences;
    // The value is tested for presence first, since a failed read leaves nothing to ask for a
    // type.
    bool readable = value.has_value() && value->typeId() == QMetaType::QVariantList;
    if (readable) {
        for (const QVariant &item : value->toList()) {
            if (item.typeId() != qMetaTypeId<ArchivablePtr>()) {
                readable = false;
                break;
            }
            recurrences.append(item.value<ArchivablePtr>());
        }
    }
    if (!readable) {
        // Kept as it is, so that saving the event does not lose what it could not read.
        qCWarning(lcModel).noquote() << "keeping the unreadable recurrences of job event" << m_uniqueIdentifier << error;
        // The list and the raw bytes exclude each other: the list is emptied here, and
        // setRecurrences() clears the bytes when it stores a readable list.
        recurring().recurrences.clear();
        recurring().undecodedData = data;
        return;
    }
    setRecurrences(recurrences);
}

QString JobEventGroup::archiveClassName() const
{
    return u"JobEventGroup"_s;
}

// Writes the fields as they stand, without calling the summing getters. For a group, the hours,
// minutes, quantity, rate and paid state are therefore the values last set or worked out.
void JobEventGroup::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(m_jobEventName, K::JobEventName);
    coder.encodeDate(m_jobEventStartDate, K::JobEventStartDate);
    coder.encodeDate(m_jobEventEndDate, K::JobEventEndDate);
    coder.encodeString(m_jobEventContact, K::JobEventContact);
    coder.encodeString(m_jobEventNotes, K::JobEventNotes);
    coder.encodeString(m_uniqueIdentifier, K::UniqueIdentifier);
    coder.encodeObjectList(QList<ArchivablePtr>(m_children.cbegin(), m_children.cend()), K::Children);
    coder.encodeString(m_jobEventTime, K::JobEventTime);
    coder.encodeDate(m_lastModifiedDate, K::LastModifiedDate);
    coder.encodeObjectList(recurrences(), K::Recurrences);
    coder.encodeValue(recurrenceJobEventIds(), K::RecurrenceJobEventIds);
    coder.encodeBool(m_checkedout, K::Checkedout);
    coder.encodeBool(m_nonBillable, K::NonBillable);
    coder.encodeBool(m_isExpense, K::IsExpense);
    coder.encodeInt(m_jobEventType, K::JobEventType);
    coder.encodeInt(m_markup, K::Markup);
    coder.encodeInt(m_hours, K::Hours);
    coder.encodeInt(m_minutes, K::Minutes);
    coder.encodeInt(m_seconds, K::Seconds);
    coder.encodeInt(m_jobEventPaid, K::JobEventPaid);
    coder.encodeInt(m_shareOverNetwork, K::ShareOverNetwork);
    coder.encodeInt(m_discounted, K::Discounted);
    coder.encodeInt(m_iCalEventType, K::ICalJobEventType);
    coder.encodeDouble(m_quantity, K::Quantity);
    coder.encodeDouble(m_discountRate, K::DiscountRate);
    coder.encodeDouble(m_jobEventRate, K::JobEventRate);
    coder.encodeDouble(m_markupRate, K::MarkupRate);
    // Beyond the classic keys, so that an archived event comes back whole.
    coder.encodeBool(m_expanded, K::Expanded);
    coder.encodeString(m_calEventID, K::CalEventID);
    // Written only for an event type other than 0; initWithCoder() tests for the key and otherwise
    // leaves the link type as it was.
    if (m_iCalEventType != 0)
        coder.encodeInt(m_iCalLinkType, K::ICalLinkType);
}

bool JobEventGroup::initWithCoder(KeyedUnarchiver &coder)
{
    // As in the dictionary load, this keeps the setters from stamping the event.
    m_loading = true;
    setJobEventName(coder.decodeString(K::JobEventName));
    setJobEventNotes(coder.decodeString(K::JobEventNotes));
    setJobEventContact(coder.decodeString(K::JobEventContact));
    // The end first, as in the stored form, so a start after the default end stays put.
    const QDateTime end = coder.decodeDate(K::JobEventEndDate);
    if (end.isValid())
        setJobEventEndDate(end);
    const QDateTime start = coder.decodeDate(K::JobEventStartDate);
    if (start.isValid())
        setJobEventStartDate(start);
    const QString identifier = coder.decodeString(K::UniqueIdentifier);
    if (!identifier.isEmpty())
        setUniqueIdentifier(identifier);
    setJobEventType(toInt(coder.decodeInt(K::JobEventType)));
    setCheckedout(coder.decodeBool(K::Checkedout));
    // The order matters, because setMinutes() and setSeconds() add their overflow to what is
    // already there. Stored values of 1 h, 75 min and 90 s go through 2 h 15 min and end as 2 h 16
    // min 30 s; setting the hours last would lose the carry.
    setHours(toUnsigned(coder.decodeInt(K::Hours)));
    setMinutes(toUnsigned(coder.decodeInt(K::Minutes)));
    setSeconds(toUnsigned(coder.decodeInt(K::Seconds)));
    setJobEventRate(coder.decodeDouble(K::JobEventRate));
    setMarkupRate(coder.decodeFloat(K::MarkupRate));
    // As in the stored form: a group's -1 comes back as it was written.
    const int paid = toInt(coder.decodeInt(K::JobEventPaid));
    setJobEventPaid(paid);
    if (expandable())
        m_jobEventPaid = paid;
    setMarkup(toUnsigned(coder.decodeInt(K::Markup)));
    m_quantity = coder.decodeFloat(K::Quantity);
    setDiscounted(toUnsigned(coder.decodeInt(K::Discounted)));
    setDiscountRate(coder.decodeFloat(K::DiscountRate));
    setNonBillable(coder.decodeBool(K::NonBillable));
    setIsExpense(coder.decodeBool(K::IsExpense));
    m_shareOverNetwork = toUnsigned(coder.decodeInt(K::ShareOverNetwork));
    m_expanded = coder.decodeBool(K::Expanded);
    const QDateTime lastModified = coder.decodeDate(K::LastModifiedDate);
    // Without a valid archived stamp the event keeps the one it already has.
    if (lastModified.isValid())
        setLastModifiedDate(lastModified);
    setRecurrences(coder.decodeObjectList(K::Recurrences));
    QStringList identifiers;
    for (const QVariant &item : coder.decodeValue(K::RecurrenceJobEventIds).toList())
        identifiers.append(item.toString());
    setRecurrenceJobEventIds(identifiers);
    setICalEventType(toInt(coder.decodeInt(K::ICalJobEventType)));
    setCalEventID(coder.decodeString(K::CalEventID));
    if (coder.containsValueForKey(K::ICalLinkType))
        setICalLinkType(toInt(coder.decodeInt(K::ICalLinkType)));
    // Children last: the group's own flags above pass down to any children it holds.
    for (const ArchivablePtr &object : coder.decodeObjectList(K::Children)) {
        auto child = std::dynamic_pointer_cast<JobEventGroup>(object);
        // An object of another class, or a child of an event that is no group, costs only that
        // child; too much depth, below, fails the whole archive.
        if (!child || !expandable()) {
            qCWarning(lcModel) << "skipping an archived child of job event" << m_uniqueIdentifier;
            continue;
        }
        // Refused whole rather than cut off at the depth a project file holds.
        if (!canHold(*child)) {
            coder.fail(u"job events nested deeper than a project file holds"_s);
            return false;
        }
        insertInChildren(child, m_children.size());
    }
    m_loading = false;
    // On false the event may be only partly filled, so the caller should drop it.
    return !coder.hasError();
}

// ---- Tree

int JobEventGroup::maxLevels()
{
    // Each level of events nests two deep in a stored file, a children array and a dictionary
    // within it, and two more levels are set aside first. A depth limit of 100 would allow (100 -
    // 2) / 2 = 49 levels.
    return (PropertyListLimits().maxDepth - 2) / 2;
}

int JobEventGroup::level() const
{
    // Counting starts at 1, so an event without a parent is on level 1. height() also gives 1 for
    // an event without children, and canHold() relies on both.
    int level = 1;
    for (const JobEventGroup *above = m_parent; above; above = above->m_parent)
        ++level;
    return level;
}

int JobEventGroup::height() const
{
    int below = 0;
    for (const JobEventPtr &child : m_children)
        below = std::max(below, child->height());
    return below + 1;
}

bool JobEventGroup::canHold(const JobEventGroup &child) const
{
    // The sum is the level of the deepest event after the insertion: a group on level 2 taking a
    // child of height 3 reaches level 5.
    return level() + child.height() <= maxLevels();
}

JobEventPtr JobEventGroup::childAtIndex(qsizetype index) const
{
    return index >= 0 && index < m_children.size() ? m_children.at(index) : nullptr;
}

// Links the child, registers it with the owner, gives it the project's discount and only then adds
// it to the list and the class-wide table. A refused child is left unchanged, since all the checks
// come before the first link is set.
void JobEventGroup::insertInChildren(const JobEventPtr &child, qsizetype index)
{
    if (!child)
        return;
    if (!expandable()) {
        qCWarning(lcModel) << "job event" << m_uniqueIdentifier << "is no group and takes no children";
        return;
    }
    // Walks from this group up to the root. Placing an ancestor, or the group itself, below it
    // would close a loop, and level() and height() would then never end.
    for (const JobEventGroup *above = this; above; above = above->m_parent) {
        if (above == child.get()) {
            qCWarning(lcModel) << "refusing to insert job event" << child->m_uniqueIdentifier << "below itself";
            return;
        }
    }
    if (!canHold(*child)) {
        qCWarning(lcModel) << "refusing to insert job event" << child->m_uniqueIdentifier << "deeper than a project file holds";
        return;
    }
    // setDelegate() and setProject() reach the child's whole subtree, while setParent() concerns
    // only the child, whose own children keep it as their parent.
    child->setDelegate(this);
    child->setParent(this);
    if (m_delegate)
        m_delegate->registerJobEvent(child.get());
    child->setProject(m_delegate);
    takePlacedDiscount(*child);
    // An index out of range, such as -1, means the end. It is corrected before use so that the
    // notification below reports the child's real place.
    if (index < 0 || index > m_children.size())
        index = m_children.size();
    m_children.insert(index, child);
    addJobEvent(child.get());
    // Sent once the child is in both the list and the table, so that observers find the finished
    // state.
    notifyKeyedRelationshipValueAdded(this, K::Children, QVariant::fromValue(child), quint32(index));
    objectChanged();
}

// The child decides over the index: if the index does not lead to it, the child is looked up, and
// one that is not in the list gives -1 and is refused. With a null child the index alone decides.
void JobEventGroup::removeInChildren(const JobEventPtr &child, qsizetype index)
{
    if (child && (index < 0 || index >= m_children.size() || m_children.at(index) != child))
        index = m_children.indexOf(child);
    if (index < 0 || index >= m_children.size()) {
        qCWarning(lcModel) << "job event" << m_uniqueIdentifier << "has no such child to remove";
        return;
    }
    // This copy keeps the event alive after it has left the list, for the unlinking steps that
    // follow.
    const JobEventPtr removed = m_children.at(index);
    // Sent while the child is still in its place, the reverse of the order used on insertion.
    notifyKeyedRelationshipValueRemoved(this, K::Children, QVariant::fromValue(removed), quint32(index));
    m_children.removeAt(index);
    removeJobEvent(removed.get());
    if (m_delegate) {
        // removeJobEvent() has cleared the subtree from the class-wide table, but the owner has to
        // be told of each descendant by itself.
        m_delegate->unregisterJobEvent(removed.get());
        for (JobEventGroup *below : removed->descendants())
            m_delegate->unregisterJobEvent(below);
    }
    // Links are cleared only where they still point at this group, so a child that has been placed
    // elsewhere in the meantime keeps its new ones.
    if (removed->m_parent == this)
        removed->m_parent = nullptr;
    if (removed->m_delegate == this)
        removed->m_delegate = nullptr;
    if (removed->m_project == this)
        removed->m_project = nullptr;
    removed->detachDescendantsFrom(this);
    objectChanged();
}

void JobEventGroup::replaceObjectInChildrenAtIndex(qsizetype index, const JobEventPtr &child)
{
    if (!child || index < 0 || index >= m_children.size()) {
        qCWarning(lcModel) << "job event" << m_uniqueIdentifier << "has no child at" << index << "to replace";
        return;
    }
    // Keeps the replaced child alive until its links have been cleared. It may be the same event
    // as the new child.
    const JobEventPtr old = m_children.at(index);
    replaceJobEvent(old.get(), child.get());
    child->setParent(this);
    child->setDelegate(this);
    if (m_delegate)
        m_delegate->registerJobEvent(child.get());
    child->setProject(m_delegate);
    takePlacedDiscount(*child);
    m_children[index] = child;
    // For a child that replaces itself, the links just set must stay.
    if (old != child) {
        if (old->m_parent == this)
            old->m_parent = nullptr;
        old->detachDescendantsFrom(this);
    }
    if (!ProjectLoading::projectsAreLoading())
        notifyKeyedRelationshipValueAdded(this, K::Children, QVariant::fromValue(child), quint32(index));
}

// Gives a newly placed child the discount that the owner of the outermost group reports for that
// group. Without an owner or a discount the child keeps its own values; otherwise the setters
// carry the discount through its whole subtree.
void JobEventGroup::takePlacedDiscount(JobEventGroup &child) const
{
    const JobEventGroup *top = this;
    while (top->m_parent)
        top = top->m_parent;
    if (!top->m_delegate)
        return;
    if (const std::optional<Discount> discount = top->m_delegate->discountFor(*top)) {
        child.setDiscounted(discount->discounted);
        child.setDiscountRate(discount->rate);
    }
}

bool JobEventGroup::loadChildren()
{
    // Replacing each child with itself leaves the list as it is but renews the parent, delegate,
    // project, discount and table entry, and registers the child again with this group's delegate.
    for (qsizetype i = 0; i < m_children.size(); ++i)
        replaceObjectInChildrenAtIndex(i, m_children.at(i));
    return !m_children.isEmpty();
}

// Gives the whole subtree the same delegate, so a grandchild answers to it directly and not
// through the group in between.
void JobEventGroup::setDelegate(JobEventOwner *delegate)
{
    for (const JobEventPtr &child : std::as_const(m_children))
        child->setDelegate(delegate);
    m_delegate = delegate;
}

void JobEventGroup::setProject(JobEventOwner *project)
{
    m_project = project;
    for (const JobEventPtr &child : std::as_const(m_children))
        child->setProject(project);
}

// A group keeps no register of its own: the call passes from delegate to delegate, and ends here
// when there is none.
void JobEventGroup::registerJobEvent(JobEventGroup *event)
{
    if (m_delegate)
        m_delegate->registerJobEvent(event);
}

void JobEventGroup::unregisterJobEvent(JobEventGroup *event)
{
    if (m_delegate)
        m_delegate->unregisterJobEvent(event);
}

bool JobEventGroup::checkTimerRunning() const
{
    return timerRunning();
}

QString JobEventGroup::projectName() const
{
    return m_delegate ? m_delegate->projectName() : QString();
}

QString JobEventGroup::projectClientName() const
{
    return m_delegate ? m_delegate->projectClientName() : QString();
}

// ---- Change tracking

void JobEventGroup::objectChanged()
{
    if (!m_loading) {
        // Whole seconds: stored forms keep no fractions, and a reloaded stamp must
        // compare equal to the one in memory.
        const QDateTime now = Clock::current().now();
        // A time of 12:00:05.730 is stamped as 12:00:05.000.
        m_lastModifiedDate = now.addMSecs(-now.time().msec());
    }
    // Passed on even while this event is loading, since each parent goes by its own flag. An edit
    // to one leaf thus stamps the groups above it as well.
    if (m_parent)
        m_parent->objectChanged();
}

void JobEventGroup::didChangeValueForKey(const QString &key)
{
    // During a project load neither observers nor stamps are touched. m_loading alone is weaker:
    // it stops the event's stamp but not the notification below.
    if (ProjectLoading::projectsAreLoading())
        return;
    notifyKeyedPropertyValueChanged(this, key);
    objectChanged();
}

// Only the two money fields take nil as 0; false tells the caller that the key was not handled.
bool JobEventGroup::setNilValueForKey(const QString &key)
{
    if (key == K::JobEventRate) {
        setJobEventRate(0);
        return true;
    }
    if (key == K::JobEventEarnings) {
        setJobEventEarnings(0);
        return true;
    }
    qCDebug(lcModel) << "ignoring nil for" << key;
    return false;
}

// ---- Fields

void JobEventGroup::setJobEventName(const QString &name)
{
    m_jobEventName = name;
    didChangeValueForKey(K::JobEventName);
}

void JobEventGroup::setJobEventNotes(const QString &notes)
{
    m_jobEventNotes = notes;
    didChangeValueForKey(K::JobEventNotes);
}

void JobEventGroup::setJobEventContact(const QString &contact)
{
    m_jobEventContact = contact;
    didChangeValueForKey(K::JobEventContact);
}

void JobEventGroup::setUniqueIdentifier(const QString &identifier)
{
    // Qt treats a null and an empty string as equal, so their null states are compared too, and a
    // change from one to the other still goes through.
    if (identifier == m_uniqueIdentifier && identifier.isNull() == m_uniqueIdentifier.isNull())
        return;
    // An event already in the table moves to its new identifier.
    auto &table = jobEventsDict();
    // Comparing the pointer shows whether the entry is this event's own. If not, the event is only
    // renamed and does not enter the table.
    const bool entered = table.find(m_uniqueIdentifier) == this;
    if (entered)
        table.remove(m_uniqueIdentifier, this);
    m_uniqueIdentifier = identifier;
    if (entered)
        table.add(identifier, this);
}

void JobEventGroup::setJobEventStartDate(const QDateTime &date)
{
    if (!date.isValid())
        return;
    m_jobEventStartDate = CalendarDate::calendarDate(date);
    // A start past the end pushes the end along: 9:00 to 10:00 with the start set to 11:00 becomes
    // 11:00 to 11:00. The end setter then finds both equal and changes nothing more.
    if (m_jobEventEndDate.isValid() && m_jobEventStartDate > m_jobEventEndDate)
        setJobEventEndDate(m_jobEventStartDate);
    didChangeValueForKey(K::JobEventStartDate);
}

void JobEventGroup::setJobEventEndDate(const QDateTime &date)
{
    if (!date.isValid())
        return;
    m_jobEventEndDate = CalendarDate::calendarDate(date);
    // An end before the start pulls the start back to it. A start that is not valid, as while the
    // dates are pending, is left alone.
    if (m_jobEventStartDate.isValid() && m_jobEventEndDate < m_jobEventStartDate)
        m_jobEventStartDate = m_jobEventEndDate;
    didChangeValueForKey(K::JobEventEndDate);
}

void JobEventGroup::setJobEventStartAndEndDate(const QDateTime &date)
{
    // Both dates are written directly, with no notification and no modification stamp.
    m_jobEventStartDate = CalendarDate::calendarDate(date);
    m_jobEventEndDate = m_jobEventStartDate;
}

// Fills the fields without notifying, stamping or passing anything to children. Minutes are not
// carried into hours as setMinutes() would do, so the caller must pass them already below 60.
void JobEventGroup::storePlainValues(const PlainValues &values)
{
    m_jobEventRate = values.rate;
    m_jobEventEarnings = values.earnings;
    m_quantity = values.quantity;
    // A group answers invoiced for children both unbilled and paid; a leaf is paid.
    m_jobEventPaid = values.paid == Invoiced && !expandable() ? Paid : values.paid;
    m_minutes = values.minutes;
    m_timerRunning = values.timerRunning;
}

void JobEventGroup::setPrimitiveJobEventStartDate(const QDateTime &date)
{
    // Skips the ordering of the two dates that the normal setter does, along with its
    // notification, so the caller must see to it that the start is not after the end.
    m_jobEventStartDate = CalendarDate::calendarDate(date);
}

void JobEventGroup::setPrimitiveJobEventEndDate(const QDateTime &date)
{
    m_jobEventEndDate = CalendarDate::calendarDate(date);
}

void JobEventGroup::setRecurrences(const QList<ArchivablePtr> &recurrences)
{
    // Nothing to store and no block yet: creating one would only cost memory. An existing block is
    // still updated, so that an empty list clears it.
    if (recurrences.isEmpty() && !m_recurring)
        return;
    recurring().recurrences = recurrences;
    recurring().undecodedData.clear();
}

void JobEventGroup::setRecurrenceJobEventIds(const QStringList &identifiers)
{
    if (identifiers.isEmpty() && !m_recurring)
        return;
    recurring().jobEventIds = identifiers;
}

JobEventGroup::Recurring &JobEventGroup::recurring()
{
    // Created on first use, so an event without recurrences holds just a null pointer.
    if (!m_recurring)
        m_recurring = std::make_unique<Recurring>();
    return *m_recurring;
}

bool JobEventGroup::readsLeafValue(const QString &) const
{
    return false;
}

double JobEventGroup::jobEventRate() const
{
    // Leaves early so that the average below never divides by 0.
    if (m_children.isEmpty())
        return 0;
    double sum = 0;
    for (const JobEventPtr &child : m_children)
        sum += child->jobEventRate();
    // The field takes the sum and the caller gets the average: child rates of 50 and 70 store 120
    // and return 60. jobEventRateString() formats the field.
    m_jobEventRate = sum;
    return sum / double(m_children.size());
}

void JobEventGroup::setJobEventRate(double rate)
{
    m_jobEventRate = rate;
    didChangeValueForKey(K::JobEventRate);
}

double JobEventGroup::jobEventEarnings() const
{
    // A nested group answers with its own sum, so non-billable events are left out at each level;
    // a group without children earns 0.
    double sum = 0;
    for (const JobEventPtr &child : m_children) {
        if (!child->nonBillable())
            sum += child->jobEventEarnings();
    }
    return sum;
}

void JobEventGroup::setJobEventEarnings(double earnings)
{
    m_jobEventEarnings = earnings;
    didChangeValueForKey(K::JobEventEarnings);
}

double JobEventGroup::jobEventEarningsWithoutDiscountApplied() const
{
    double sum = 0;
    for (const JobEventPtr &child : m_children) {
        if (!child->nonBillable())
            sum += child->jobEventEarningsWithoutDiscountApplied();
    }
    return sum;
}

void JobEventGroup::setJobEventEarningsWithoutDiscountApplied(double earnings)
{
    m_jobEventEarningsWithoutDiscountApplied = earnings;
    didChangeValueForKey(K::JobEventEarnings);
}

void JobEventGroup::setDiscountRate(float rate)
{
    // The children's own rates are overwritten, down through the whole subtree. Nothing is
    // announced or stamped, so placing a child can set its discount without a change being
    // recorded for it.
    m_discountRate = rate;
    for (const JobEventPtr &child : std::as_const(m_children))
        child->setDiscountRate(rate);
}

void JobEventGroup::setShareOverNetwork(uint share)
{
    m_shareOverNetwork = share;
    // Posted on each call, even when the value stays the same.
    NotificationCenter::defaultCenter().post(K::UsersUseCustomJobEvents, this,
                                             {{K::UsersUseCustomJobEventsState, DataServiceHooks::current().connectedUsersUseServerJobEvents()}});
}

void JobEventGroup::setDiscounted(uint discounted)
{
    m_discounted = discounted;
    for (const JobEventPtr &child : std::as_const(m_children))
        child->setDiscounted(discounted);
}

// Derives a group's state from its children: all unbilled gives Unbilled, and one paid beside one
// unbilled gives Invoiced. An invoiced child sets neither flag, so paid and invoiced together give
// Paid.
int JobEventGroup::jobEventPaid() const
{
    bool unbilled = false;
    bool paid = false;
    for (const JobEventPtr &child : m_children) {
        const int state = child->jobEventPaid();
        unbilled = unbilled || state == Unbilled;
        paid = paid || state == Paid;
    }
    if (m_children.isEmpty())
        m_jobEventPaid = Unbilled;
    else if (unbilled && !paid)
        m_jobEventPaid = Unbilled;
    else if (paid && !unbilled)
        m_jobEventPaid = Paid;
    else
        m_jobEventPaid = Invoiced; // a mix, or every child invoiced
    return m_jobEventPaid;
}

void JobEventGroup::setJobEventPaid(int paid)
{
    // The stored model keeps invoiced events as paid.
    m_jobEventPaid = paid == Invoiced ? Paid : paid;
    // Children get the converted value, so marking a group as invoiced makes the events below it
    // paid.
    for (const JobEventPtr &child : std::as_const(m_children))
        child->setJobEventPaid(m_jobEventPaid);
    didChangeValueForKey(K::JobEventPaid);
}

// Adds up hours alone, without the children's minutes: two children of 1 h 40 min give 2 here and
// 80 from minutes(). The carry is left to jobEventTime().
uint JobEventGroup::hours() const
{
    uint sum = 0;
    for (const JobEventPtr &child : m_children)
        sum += child->hours();
    // Each call overwrites the field, so an amount given to setHours() on a group lasts only until
    // the hours are next asked for.
    m_hours = sum;
    return sum;
}

void JobEventGroup::setHours(uint hours)
{
    m_hours = hours;
    didChangeValueForKey(K::Hours);
}

uint JobEventGroup::minutes() const
{
    uint sum = 0;
    for (const JobEventPtr &child : m_children)
        sum += child->minutes();
    m_minutes = sum;
    return sum;
}

void JobEventGroup::setMinutes(uint minutes)
{
    // Full hours are added to those already held: at 1 h, setMinutes(75) gives 2 h 15 min. Code
    // that sets both must therefore set the hours first.
    m_hours += minutes / 60;
    m_minutes = minutes % 60;
    didChangeValueForKey(K::Minutes);
}

void JobEventGroup::setSeconds(uint seconds)
{
    // Full minutes go through setMinutes(), which may carry on into hours: at 1 h 59 min, 90
    // seconds give 2 h 0 min 30 s.
    if (seconds >= 60)
        setMinutes(m_minutes + seconds / 60);
    m_seconds = seconds % 60;
}

float JobEventGroup::quantity() const
{
    float sum = 0;
    for (const JobEventPtr &child : m_children)
        sum += child->quantity();
    m_quantity = sum;
    return sum;
}

// Builds the text from the direct children and stores the parts on the way. Quantities count only
// for children of the quantity type, while quantity() adds up those of each child.
QString JobEventGroup::jobEventTime() const
{
    uint hours = 0;
    uint minutes = 0;
    float quantity = 0;
    for (const JobEventPtr &child : m_children) {
        hours += child->hours();
        minutes += child->minutes();
        if (child->jobEventType() == QuantityType)
            quantity += child->quantity();
    }
    carryMinutes(hours, minutes);
    // These fields now hold carried values, whereas hours() and minutes() store plain sums; the
    // call made last decides what they contain.
    m_hours = hours;
    m_minutes = minutes;
    m_quantity = quantity;
    m_jobEventTime = quantityPrefix(quantity) + durationText(int(hours), int(minutes));
    return m_jobEventTime;
}

void JobEventGroup::setJobEventTime(const QString &time)
{
    m_jobEventTime = time;
    didChangeValueForKey(K::JobEventTime);
}

void JobEventGroup::recalculateTotalTime()
{
    // An end before the start counts as no time. From 9:00:00 to 11:30:45 is 9045 seconds, set as
    // 2 h 30 min 45 s.
    const qint64 t = std::max<qint64>(0, m_jobEventStartDate.msecsTo(m_jobEventEndDate) / 1000);
    // Hours go first because setMinutes() adds to them.
    setHours(toUnsigned(t / 3600));
    setMinutes(uint(t % 3600 / 60));
    setSeconds(uint(t % 60));
}

bool JobEventGroup::timerRunning() const
{
    // Without children the flag itself answers; otherwise one running child is enough.
    if (m_children.isEmpty())
        return m_timerRunning;
    m_timerRunning = std::any_of(m_children.cbegin(), m_children.cend(), [](const JobEventPtr &child) { return child->timerRunning(); });
    return m_timerRunning;
}

void JobEventGroup::setTimerRunning(bool running)
{
    m_timerRunning = running;
    // The delegate looks at its events again and takes the result, so stopping one timer does not
    // mark a group as stopped while a sibling runs. If the delegate is a group, its own setter
    // repeats this one level up.
    if (m_delegate)
        m_delegate->setTimerRunning(m_delegate->checkTimerRunning());
}

void JobEventGroup::setCheckedout(bool checkedout)
{
    m_checkedout = checkedout;
    for (const JobEventPtr &child : std::as_const(m_children))
        child->setCheckedout(checkedout);
}

void JobEventGroup::setNonBillable(bool nonBillable)
{
    m_nonBillable = nonBillable;
    for (const JobEventPtr &child : std::as_const(m_children))
        child->setNonBillable(nonBillable);
}

bool JobEventGroup::isExpense() const
{
    return false;
}

void JobEventGroup::setIsExpense(bool isExpense)
{
    // The value is kept for archiving and for the children, although a plain group's isExpense()
    // answers false.
    m_isExpense = isExpense;
    for (const JobEventPtr &child : std::as_const(m_children))
        child->setIsExpense(isExpense);
}

// ---- Group answers

uint JobEventGroup::taxable() const
{
    // A group has no tax setting of its own; its tax amounts are worked out from the children
    // below.
    return 0;
}

float JobEventGroup::tax1() const
{
    return 0;
}

float JobEventGroup::tax2() const
{
    return 0;
}

double JobEventGroup::jobEventBalance() const
{
    double sum = 0;
    for (const JobEventPtr &child : m_children) {
        if (child->jobEventPaid() != Paid)
            sum += child->jobEventEarnings();
    }
    return sum;
}

double JobEventGroup::markupAmount() const
{
    double sum = 0;
    for (const JobEventPtr &child : m_children)
        sum += child->markupAmount();
    return sum;
}

double JobEventGroup::earningsFromTaxes1() const
{
    double sum = 0;
    for (const JobEventPtr &child : m_children) {
        // Left unrounded here: a child with a rate of 5 and earnings of 200 adds 10. The
        // compounded tax instead adds up the children's own answers, which JobEvent has already
        // rounded.
        if (child->taxable() == 1)
            sum += double(child->tax1()) * child->jobEventEarnings() / 100;
    }
    return sum;
}

double JobEventGroup::earningsFromTaxes2() const
{
    double sum = 0;
    for (const JobEventPtr &child : m_children) {
        if (child->taxable() == 1)
            sum += double(child->tax2()) * child->jobEventEarnings() / 100;
    }
    return sum;
}

double JobEventGroup::earningsFromCompoundedTaxes2() const
{
    double sum = 0;
    for (const JobEventPtr &child : m_children) {
        if (child->taxable() == 1)
            sum += child->earningsFromCompoundedTaxes2();
    }
    return sum;
}

QString JobEventGroup::jobEventEarningsString() const
{
    // Formats the stored field and starts no calculation, so the text shows the earnings last set
    // or cached.
    return formattedCurrencyValue(m_jobEventEarnings);
}

QString JobEventGroup::jobEventRateString() const
{
    return formattedCurrencyValue(m_jobEventRate);
}

QString JobEventGroup::jobEventEarningsWithoutDiscountAppliedString() const
{
    return formattedCurrencyValue(jobEventEarningsWithoutDiscountApplied());
}

QString JobEventGroup::tabDelimitedString() const
{
    return ZYRFTabularDataWriter::row({CalendarDate::localizedShortFormatString(m_jobEventStartDate), m_jobEventName, jobEventRateString(), jobEventTime(),
                                       jobEventEarningsString(), m_jobEventNotes});
}

QString JobEventGroup::jobEventTypeImage() const
{
    return {};
}

bool JobEventGroup::ratesEditable() const
{
    return false;
}

bool JobEventGroup::expandable() const
{
    return true;
}

QList<UserLogPtr> JobEventGroup::userLog() const
{
    return {};
}

QVariant JobEventGroup::userLogReportDictionaries() const
{
    return {};
}

// Builds the row for this event and, through its children, for the whole subtree. The figures come
// from the getters, so a group reports current sums and not what its fields last held.
JobEventReportRow JobEventGroup::reportRow() const
{
    JobEventReportRow row;
    // A nil text leaves its entry out.
    const auto text = [&row](QString &field, const QString &value, JobEventReportRow::Field bit) {
        // An empty text is still entered; only a null one is marked absent.
        if (value.isNull())
            row.absent |= bit;
        else
            field = value;
    };
    text(row.name, m_jobEventName, JobEventReportRow::Name);
    row.earnings = makeDecimalFromNumber(jobEventEarnings());
    row.rate = makeDecimalFromNumber(jobEventRate());
    text(row.timeAsString, jobEventTime(), JobEventReportRow::TimeAsString);
    row.quantity = Decimal::fromFloat(quantity());
    // Minutes past 59 need no carry here: 2 h and 80 min give 7200 + 4800 = 12000. Multiplying the
    // hours as 64 bits keeps large totals from wrapping.
    row.totalTimeValue = Decimal::fromInt(qint64(hours()) * 3600 + qint64(minutes()) * 60);
    row.userLog = userLogReportDictionaries();
    if (!row.userLog.isValid())
        row.absent |= JobEventReportRow::UserLog;
    row.type = m_jobEventType;
    row.startDate = m_jobEventStartDate;
    row.endDate = m_jobEventEndDate;
    text(row.notes, m_jobEventNotes, JobEventReportRow::Notes);
    row.tax1 = makeDecimalFromNumber(earningsFromTaxes1());
    row.tax2 = makeDecimalFromNumber(earningsFromTaxes2());
    row.taxable = taxable();
    row.children.reserve(m_children.size());
    for (const JobEventPtr &child : m_children)
        row.children.append(child->reportRow());
    return row;
}

QVariantMap JobEventGroup::reportDictionary() const
{
    return reportRow().dictionary();
}

// ---- Sort comparisons

int JobEventGroup::timeSortValue() const
{
    // Minutes and quantity share one scale, and the fraction is cut off: 1 h 30 min with a
    // quantity of 2.5 gives 92.
    return int(float(hours() * 60 + minutes()) + quantity());
}

// The time comparisons ask the receiver for both values through this method; here the other event
// simply answers for itself.
int JobEventGroup::timeSortValueFor(const JobEventGroup &event) const
{
    return event.timeSortValue();
}

JobEventGroup::Comparison JobEventGroup::comparisonNamed(const QString &name)
{
    using Ordering::compare;
    // Built on the first call and shared by later ones.
    static const auto table
        = Ordering::Table<JobEventGroup>()
              .add(u"jobEventName"_s, &JobEventGroup::jobEventName, Ordering::compareTexts)
              .add(u"jobEventNotes"_s, &JobEventGroup::jobEventNotes, Ordering::compareTexts)
              .add(u"jobEventStartDate"_s, &JobEventGroup::jobEventStartDate, Ordering::natural)
              .add(u"jobEventRate"_s, &JobEventGroup::jobEventRate, Ordering::natural)
              .add(u"jobEventEarnings"_s, &JobEventGroup::jobEventEarnings, Ordering::natural)
              // The receiver's kind decides how both times read.
              .add(u"jobEventTimeAscending:"_s,
                   [](const JobEventGroup &receiver, const JobEventGroup &other) {
                       // The other event comes first here, so the result is the reverse of
                       // comparing receiver with other. Swapping the arguments would turn the sort
                       // order round.
                       return compare(receiver.timeSortValueFor(other), receiver.timeSortValueFor(receiver));
                   })
              .add(u"jobEventTimeDescending:"_s,
                   [](const JobEventGroup &receiver, const JobEventGroup &other) {
                       return compare(receiver.timeSortValueFor(receiver), receiver.timeSortValueFor(other));
                   })
              // The paid state orders the other way round.
              .add(u"jobEventPaidAscending:"_s,
                   [](const JobEventGroup &receiver, const JobEventGroup &other) { return compare(receiver.jobEventPaid(), other.jobEventPaid()); })
              .add(u"jobEventPaidDescending:"_s,
                   [](const JobEventGroup &receiver, const JobEventGroup &other) { return compare(other.jobEventPaid(), receiver.jobEventPaid()); });
    return table.named(name);
}

void JobEventGroup::sortJobEvents(QList<JobEventPtr> &events, Comparison comparison)
{
    // Without a comparison the list keeps its order.
    if (!comparison)
        return;
    // The sort is stable, so events that compare equal stay in the order they had, and an earlier
    // sort by another field still shows among them.
    std::stable_sort(events.begin(), events.end(), [comparison](const JobEventPtr &a, const JobEventPtr &b) { return comparison(*a, *b) < 0; });
}
