/*
 * Turns the option chosen for a project's first sync into requests to the data service, edits of
 * the shared journal and, for every option but NoEvents, an initial pass of the driver. carryOut
 * runs the steps in a fixed order and returns at the first that fails, with the earlier steps left
 * done and the project not let go. The journal entries added or cleared here take effect in the
 * pass that follows, which pushes what the journal then holds for the project.
 */
#include "calendar/sync/FirstSyncChoice.h"

#include "calendar/Logging.h"
#include "calendar/journal/SyncJournal.h"
#include "calendar/links/JUVCalendarList.h"
#include "calendar/sync/CalendarSyncDriver.h"
#include "calendar/sync/PullCache.h"
#include "foundation/calendar/CalendarStore.h"
#include "model/projects/ProjectKeys.h"
#include "network/client/NetClientGateway.h"
#include "transfer/calendar/CalendarLinkHooks.h"
#include "transfer/calendar/SyncRecordKeys.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"

namespace FirstSyncChoice {

namespace {

    // The option doubles as the direction sent to the service: 0, 1 or 2, since carryOut calls
    // this only for BothWays, ToCalendar and FromCalendar.
    bool setSyncDirection(const NetClientGateway &gateway, const ProjectSpec &project, int direction)
    {
        return gateway.projectWithId(project.uniqueIdentifier(), project.clientIdentifier(), direction, ProjectKeys::SyncDirection);
    }

    // The project's calendar as the store has it now: a pass into a calendar that is gone
    // would find nothing and change nothing.
    bool calendarThere(const ProjectSpec &project)
    {
        const JUVCalendarPtr link = JUVCalendarList::sharedCalendarList().calendarWithId(project.calendarIdentifier());
        return link && CalendarStore::sharedCalendarStore().calendar(link->calendarIdentifier()).has_value();
    }

    Outcome failed(const ProjectSpec &project, const QString &step)
    {
        qCWarning(lcCalendar).noquote() << "the first sync of project" << project.uniqueIdentifier() << "stopped at" << step;
        return {step};
    }

} // namespace

Outcome carryOut(const NetClientGateway &gateway, CalendarSyncDriver &driver, const ProjectSpec &project, int option)
{
    const QString identifier = project.uniqueIdentifier();
    // NoEvents runs no pass, so it can be carried out even when the calendar is gone.
    if (option != NoEvents && !calendarThere(project))
        return failed(project, QObject::tr("finding the project's calendar"));
    switch (option) {
    case BothWays:
    case ToCalendar:
        if (!setSyncDirection(gateway, project, option))
            return failed(project, QObject::tr("setting the direction of sync"));
        if (!createAddSyncRecordsForExistingJobEvents(gateway, project))
            return failed(project, QObject::tr("noting the project's events for the calendar"));
        break;
    case FromCalendar:
        // Cleared before the pass: it pushes the entries it finds for the project, and one left
        // over would still be carried to the calendar.
        if (!deleteJobEventSyncRecords(identifier))
            return failed(project, QObject::tr("clearing the project's pending changes"));
        if (!disassociateJobEventsFromCalendarEvents(gateway, identifier))
            return failed(project, QObject::tr("unlinking the project's events"));
        if (!setSyncDirection(gateway, project, option))
            return failed(project, QObject::tr("setting the direction of sync"));
        break;
    case NoEvents:
        if (!disassociateJobEventsFromCalendarEvents(gateway, identifier))
            return failed(project, QObject::tr("unlinking the project's events"));
        if (!deleteJobEventSyncRecords(identifier))
            return failed(project, QObject::tr("clearing the project's pending changes"));
        // No pass follows to let the project go, so it is done here, and only after both steps
        // succeeded.
        driver.letGoProject(identifier);
        return {};
    default:
        break;
    }
    // With another pass running, this one only waits its turn, and a held project stays held until
    // it starts. A done outcome therefore tells of the steps above, not of a finished pass.
    driver.performInitialSync({identifier});
    return {};
}

bool createAddSyncRecordsForExistingJobEvents(const NetClientGateway &gateway, const ProjectSpec &project)
{
    // Read afresh: what the cache kept may lack events the user added a moment ago.
    PullCache::shared().forgetAll();
    const auto events = PullCache::shared().timedEvents(gateway, project.uniqueIdentifier());
    // No answer is told apart from an empty list: a project without timed events adds nothing and
    // still succeeds if the journal saves.
    if (!events)
        return false;
    const JUVCalendarPtr link = JUVCalendarList::sharedCalendarList().calendarWithId(project.calendarIdentifier());
    const CalendarLinkHooks &links = CalendarLinkHooks::current();
    for (const JobEventGroupSpecPtr &event : *events)
        links.addTypeSyncRecordForCalendar(event, project.uniqueIdentifier(), link);
    return SyncJournal::shared().writeToDisk();
}

bool disassociateJobEventsFromCalendarEvents(const NetClientGateway &gateway, const QString &projectIdentifier)
{
    // The service finds the linked events as it holds them, events the user added a moment
    // ago included, and writes the project once.
    return gateway.disassociateJobEventsInProject(projectIdentifier);
}

bool deleteJobEventSyncRecords(const QString &projectIdentifier)
{
    SyncJournal &journal = SyncJournal::shared();
    // A list of its own, so that removing entries from the journal does not disturb the loop.
    const QList<SyncRecordPtr> pending = journal.syncRecordsForSync();
    bool removed = false;
    for (const SyncRecordPtr &record : pending) {
        if (record->changeType() < SyncRecord::ToDoAdd && record->value(SyncRecordKeys::ProjectIdentifier).toString() == projectIdentifier) {
            journal.removeSyncRecord(record);
            removed = true;
        }
    }
    return !removed || journal.writeToDisk();
}

bool switchSyncOff(const NetClientGateway &gateway, const ProjectSpec &project)
{
    return gateway.projectWithId(project.uniqueIdentifier(), project.clientIdentifier(), false, ProjectKeys::SyncWithiCal);
}

} // namespace FirstSyncChoice
