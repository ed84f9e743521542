/*
 * Turns lists of record dictionaries into calls on the service gateway, repeated for the projects
 * that the calendar links pull. Events and rules go through forEveryProject(), which walks the
 * shared link list, while the two calendar functions at the end change that list itself and write
 * it to disk. An added event keeps its record identifier as its calEventID, and later changes and
 * deletions name it by that identifier. Added rules are registered first and then take the path of
 * changed ones. Nothing is returned to the caller, and an event or rule list the service refuses
 * does not stop the ones after it.
 */
#include "calendar/changes/CalendarChangeSets.h"

#include "calendar/Logging.h"
#include "calendar/import/CalendarFileImport.h"
#include "calendar/links/JUVCalendarList.h"
#include "calendar/sync/CalendarPull.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/DataManager.h"
#include "foundation/plist/KeyedArchiver.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/RecurrenceEvent.h"
#include "model/jobevents/TimedJobEvent.h"
#include "network/client/NetClientGateway.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QSet>

namespace CalendarChangeSets {

namespace {

    namespace JK = JobEventKeys;

    // Record keys spelled out here; the others used below come from JobEventKeys.
    const QString CalendarIdentifierKey = QStringLiteral("calendarIdentifier");
    const QString TitleKey = QStringLiteral("title");

    // Gives an empty string for a missing key and for a value of another type alike, so callers
    // need only test isEmpty(). A number stored under "title", for example, counts as no title.
    QString text(const QVariantMap &record, const QString &key)
    {
        const QVariant value = record.value(key);
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    }

    // Events, rules and calendars all carry their identity under this one key, so the same helper
    // serves the three kinds of record.
    QString recordIdentifier(const QVariantMap &record)
    {
        return text(record, JK::ICalRecordIdentifier);
    }

    // The event travels as an archived spec, so the service works on a copy and the local object
    // may go once the call returns. False means the service did not take it.
    bool insert(const NetClientGateway &gateway, const JobEventGroup &event, const ProjectSpec &project)
    {
        return gateway.insertJobEventOnServer(KeyedArchiver::archivedData(*jobEventSpec(event)), QString(), -1, project.uniqueIdentifier());
    }

    // The events that start within the project's dates (a year either side of today for a
    // project without them) become its job events, each with the repeats of its rules.
    void addiCalEvents(const NetClientGateway &gateway, const ProjectSpec &project, const QList<QVariantMap> &events)
    {
        const auto [from, to] = CalendarFileImport::projectSpan(project);
        for (const QVariantMap &record : events) {
            // A missing start, or one that is not a date with a time, leaves the event out. So
            // does an empty identifier, since later changes could not find the job event without
            // it. A start equal to either bound passes.
            const QVariant start = record.value(JK::ICalStartDate);
            if (start.typeId() != QMetaType::QDateTime || start.toDateTime() < from || start.toDateTime() > to || recordIdentifier(record).isEmpty())
                continue;
            // Declared outside the block so that it outlives the guard: the event is built while
            // additions are closed, and the gateway calls below run after the guard has ended.
            std::shared_ptr<TimedJobEvent> event;
            {
                // The service's tables are its own, also when it runs in this process.
                const DataManager::ClosedToAdditions closed;
                event = std::make_shared<TimedJobEvent>();
                // The record fills the event first; the price, the identifier and the link type
                // are then set on top, so this order decides which values last.
                event->initWithiCalEventDictionary(record);
                CalendarPull::priceAsPreset(*event);
                // Linked to its calendar record, so the journal takes it for no new item.
                event->setCalEventID(recordIdentifier(record));
                event->setICalLinkType(1);
            }
            // A refused event is skipped together with its rules, which would otherwise be sent
            // for a job event the service does not have.
            if (!insert(gateway, *event, project)) {
                qCWarning(lcCalendar) << "the service did not take the calendar event" << event->uniqueIdentifier();
                continue;
            }
            // Its rules then: the service makes their repeats in the write that keeps them.
            if (!event->recurrences().isEmpty()) {
                QVariantList rules;
                for (const ArchivablePtr &rule : event->recurrences())
                    rules.append(QVariant::fromValue(rule));
                // The rules go as one list under a single key, as in
                // updateEventsChangedWithRecurrences(). The empty second argument is the place of
                // the parent's identifier, and this new event has been given no parent.
                gateway.jobEventWithId(event->uniqueIdentifier(), QString(), project.uniqueIdentifier(), KeyedArchiver::archivedValue(rules),
                                       JK::RecurrencesData);
            }
        }
    }

    // Hands each record over whole as the set of changes, with its identifier to find the job
    // event by. Old and new values are not compared here.
    void modifyiCalEvents(const NetClientGateway &gateway, const ProjectSpec &project, const QList<QVariantMap> &events)
    {
        for (const QVariantMap &record : events) {
            // Only the project that holds the job event takes the change.
            if (!recordIdentifier(record).isEmpty())
                gateway.processChanges(record, recordIdentifier(record), project.uniqueIdentifier());
        }
    }

    // The events the records name, with the repeats their rules made; the service finds
    // them whatever the project, so they are looked up once for all.
    QStringList doomediCalEvents(const NetClientGateway &gateway, const QList<QVariantMap> &events)
    {
        // Suppose record A names a job event with the repeats R1 and R2, of which only R1 has the
        // iCalEventType 0. The result is then R1, A: the repeats' unique identifiers come first,
        // followed by the record identifiers as given.
        QStringList identifiers;
        for (const QVariantMap &record : events) {
            if (!recordIdentifier(record).isEmpty())
                identifiers.append(recordIdentifier(record));
        }
        if (identifiers.isEmpty())
            return identifiers;
        // A lookup that fails counts as one without repeats, so the events the records name are
        // still returned for deletion.
        QStringList repeats;
        for (const JobEventGroupSpecPtr &event : gateway.jobEventSpecsForJobEventsWithIds(identifiers).value_or(QList<JobEventGroupSpecPtr>()))
            repeats += event->recurrenceJobEventIds();
        // Only the events a rule made go with their owner, whatever else the list names.
        QStringList doomed;
        if (!repeats.isEmpty()) {
            for (const JobEventGroupSpecPtr &repeat : gateway.jobEventSpecsForJobEventsWithIds(repeats).value_or(QList<JobEventGroupSpecPtr>())) {
                if (repeat->iCalEventType() == 0)
                    doomed.append(repeat->uniqueIdentifier());
            }
        }
        return doomed + identifiers;
    }

    // Each job event that owns one of the rules takes the rules it owns; the service makes
    // its repeats again. Job events owning none keep theirs.
    void updateEventsChangedWithRecurrences(const NetClientGateway &gateway, const ProjectSpec &project, const QList<RecurrenceEventPtr> &rules)
    {
        // Children are brought into one flat list with their parents, so a rule owned by a child
        // event finds its owner too. The parent's identifier is then sent along with the child's.
        const QList<JobEventGroupSpecPtr> events
            = JobEventGroupSpec::flattenChildrenEventsInEvents(gateway.jobEventSpecsForProjectWithId(project.uniqueIdentifier()));
        if (events.isEmpty()) {
            qCInfo(lcCalendar) << "client: no events for project, not going to change recurrences of events";
            return;
        }
        for (const JobEventGroupSpecPtr &event : events) {
            QVariantList owned;
            for (const RecurrenceEventPtr &rule : rules) {
                // The last entry of the owner list decides: a rule with the owners A, B belongs to
                // B here, not to A. The test for an empty list has to come first, as last() needs
                // at least one entry.
                if (!rule->owner().isEmpty() && rule->owner().last() == event->uniqueIdentifier())
                    owned.append(QVariant::fromValue(ArchivablePtr(rule)));
            }
            if (owned.isEmpty())
                continue;
            const QString parent = event->parent() ? event->parent()->uniqueIdentifier() : QString();
            if (!gateway.jobEventWithId(event->uniqueIdentifier(), parent, project.uniqueIdentifier(), KeyedArchiver::archivedValue(owned),
                                        JK::RecurrencesData))
                qCWarning(lcCalendar) << "the service did not take the repeat rules of" << event->uniqueIdentifier();
        }
    }

    // Calls apply for each project of each link, one link after the other. A link whose projects
    // cannot be fetched counts as having none, so the remaining links still get their turn.
    template<typename Apply>
    void forEveryProject(const NetClientGateway &gateway, Apply apply)
    {
        for (const JUVCalendarPtr &link : JUVCalendarList::sharedCalendarList().calendars()) {
            for (const ProjectSpecPtr &project : CalendarPull::pulledProjects(gateway, *link).value_or(QList<ProjectSpecPtr>()))
                apply(*link, *project);
        }
    }

} // namespace

void processAddedEvents(const NetClientGateway &gateway, const QList<QVariantMap> &events)
{
    // Here the link matters: a record goes only to projects of the link whose calendar it names.
    // The other callers ignore the link and offer their records or rules to every project visited.
    forEveryProject(gateway, [&](const JUVCalendar &link, const ProjectSpec &project) {
        QList<QVariantMap> matching;
        for (const QVariantMap &record : events) {
            if (text(record, CalendarIdentifierKey) == link.calendarIdentifier())
                matching.append(record);
        }
        addiCalEvents(gateway, project, matching);
    });
}

void processModifiedEvents(const NetClientGateway &gateway, const QList<QVariantMap> &events)
{
    forEveryProject(gateway, [&](const JUVCalendar &, const ProjectSpec &project) { modifyiCalEvents(gateway, project, events); });
}

void processDeletedEvents(const NetClientGateway &gateway, const QList<QVariantMap> &events)
{
    // Keeps the user from being asked about 0 events.
    if (events.isEmpty())
        return;
    const int answer = UserInterfaceServices::current().runAlert(
        UserInterfaceServices::AlertStyle::Critical, QStringLiteral("Delete Events"),
        QStringLiteral("%1 event(s) have been deleted from the calendar.  Do you want to delete these events if they are associated with any Juvo projects?")
            .arg(events.size()),
        {QStringLiteral("Do Not Delete"), QStringLiteral("Delete")});
    // Only the answer 1, the position of "Delete" when counting from 0, goes on. Up to this point
    // nothing has been looked up or sent.
    if (answer != 1)
        return;
    // Collected in full before the first deletion, because repeats are found through their owners,
    // and an owner may be gone after the first project's turn.
    const QStringList doomed = doomediCalEvents(gateway, events);
    if (doomed.isEmpty())
        return;
    forEveryProject(gateway, [&](const JUVCalendar &, const ProjectSpec &project) {
        for (const QString &identifier : doomed)
            gateway.deleteEventFromiCalSyncWithId(identifier, project.uniqueIdentifier());
    });
}

void processAddedRecurrences(const NetClientGateway &gateway, const QList<QVariantMap> &rules)
{
    // Registered before the call below, so that its lookup by record identifier can find these
    // rules and refill them rather than make second ones.
    for (const QVariantMap &record : rules)
        RecurrenceEvent::addRecurrenceEvent(RecurrenceEvent::initWithSyncRecord(record));
    processModifiedRecurrences(gateway, rules);
}

void processModifiedRecurrences(const NetClientGateway &gateway, const QList<QVariantMap> &rules)
{
    // Gathered over all records before any project is visited, so a job event owning two of the
    // changed rules receives both in one call.
    QList<RecurrenceEventPtr> changed;
    for (const QVariantMap &record : rules) {
        RecurrenceEventPtr rule = RecurrenceEvent::recurrenceEventForId(recordIdentifier(record));
        if (rule) {
            rule->setValuesFromSyncRecord(record);
        } else {
            // A rule reported as changed but not yet known is registered instead of skipped, so
            // the change still reaches its owner.
            rule = RecurrenceEvent::initWithSyncRecord(record);
            RecurrenceEvent::addRecurrenceEvent(rule);
        }
        changed.append(rule);
    }
    forEveryProject(gateway, [&](const JUVCalendar &, const ProjectSpec &project) { updateEventsChangedWithRecurrences(gateway, project, changed); });
}

void modifyCalendarForSyncChange(const QVariantMap &record)
{
    JUVCalendarList &links = JUVCalendarList::sharedCalendarList();
    const JUVCalendarPtr link = links.calendarWithId(recordIdentifier(record));
    // An unknown calendar or an empty title leaves the links as they are, and the file is not
    // written either.
    if (!link || text(record, TitleKey).isEmpty())
        return;
    link->setCalendarName(text(record, TitleKey));
    links.writeToDisk();
}

void addCalendarForSyncChange(const QVariantMap &record)
{
    JUVCalendarList &links = JUVCalendarList::sharedCalendarList();
    const QString identifier = recordIdentifier(record);
    // A second addition of the same calendar keeps the existing link and its name; a new title has
    // to come through modifyCalendarForSyncChange(). A missing title does not prevent the link,
    // which then starts with an empty name.
    if (identifier.isEmpty() || links.calendarWithId(identifier))
        return;
    links.addCalendar(std::make_shared<JUVCalendar>(identifier, text(record, TitleKey)));
    links.writeToDisk();
}

} // namespace CalendarChangeSets
