/*
 * Answers calendar lookups from the shared link list and sync record requests from the shared
 * journal, adding no fields of its own. Most methods forward a single call. The ones with logic
 * are syncRecordWithIdentifier(), which makes a record up when the journal gives none, and
 * addTypeSyncRecordForCalendar(), which has a record made and then either ties it to a calendar or
 * takes it back.
 */
#include "calendar/CalendarJournalHooks.h"

#include "calendar/sync/FirstSyncHolds.h"

#include "calendar/Logging.h"
#include "calendar/journal/SyncJournal.h"
#include "calendar/links/JUVCalendarList.h"
#include "foundation/calendar/CalendarStore.h"
#include "network/client/NetClientJournal.h"
#include "transfer/calendar/SyncRecordKeys.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

void CalendarJournalHooks::load()
{
    JUVCalendarList::sharedCalendarList().loadFromDisk();
    SyncJournal::shared().loadSyncData();
}

void CalendarJournalHooks::save()
{
    JUVCalendarList::sharedCalendarList().writeToDisk();
    SyncJournal::shared().writeWholeFile();
}

JUVCalendarPtr CalendarJournalHooks::calendarWithId(const QString &calendarIdentifier) const
{
    return JUVCalendarList::sharedCalendarList().calendarWithId(calendarIdentifier);
}

JUVCalendarPtr CalendarJournalHooks::calendarWithName(const QString &calendarName) const
{
    return JUVCalendarList::sharedCalendarList().calendarWithName(calendarName);
}

void CalendarJournalHooks::writeCalendarListToDisk() const
{
    JUVCalendarList::sharedCalendarList().writeToDisk();
}

SyncRecordPtr CalendarJournalHooks::findSyncRecordWithIdentifier(const QString &identifier) const
{
    return SyncJournal::shared().findSyncRecordWithIdentifier(identifier);
}

// The caller gets a record in every case and needs no null check, unlike with
// findSyncRecordWithIdentifier(), which passes on what the journal returns.
SyncRecordPtr CalendarJournalHooks::syncRecordWithIdentifier(const QString &identifier) const
{
    if (const SyncRecordPtr record = SyncJournal::shared().syncRecordWithIdentifier(identifier))
        return record;
    // Kept nowhere, as the journal keeps nothing for an item without identifier.
    return std::make_shared<SyncRecord>(identifier, SyncRecord::JobEventModify);
}

void CalendarJournalHooks::removeSyncRecord(const SyncRecordPtr &record) const
{
    SyncJournal::shared().removeSyncRecord(record);
}

void CalendarJournalHooks::writeSyncRecords() const
{
    SyncJournal::shared().writeToDisk();
}

void CalendarJournalHooks::addTypeSyncRecordForCalendar(const std::shared_ptr<JobEventGroupSpec> &jobEvent, const QString &projectIdentifier,
                                                        const JUVCalendarPtr &calendar) const
{
    if (!jobEvent)
        return;
    // The store can only be asked with both a calendar and an event identifier; when either is
    // missing the event goes on as a new one.
    if (calendar && !jobEvent->calEventID().isEmpty() && CalendarStore::sharedCalendarStore().item(calendar->calendarIdentifier(), jobEvent->calEventID()))
        return;
    // Made before the calendar is checked, so the path without a calendar has to take it back at
    // the end.
    const SyncRecordPtr record = NetClientJournal::addTypeSyncRecord(*jobEvent, projectIdentifier);
    if (calendar) {
        record->changedValue(calendar->calendarIdentifier(), SyncRecordKeys::Calendar);
        return;
    }
    qCWarning(lcCalendar).noquote() << QStringLiteral("couldn't find calendar for project %1.  We are not going to try to add this event without a "
                                                      "calendar. Try doing a refresh sync.")
                                           .arg(projectIdentifier);
    // Takes back the record made above: left in place, it would stand for an addition with no
    // calendar to go to.
    removeSyncRecord(record);
}

void CalendarJournalHooks::firstSyncWillBeAsked(const QString &projectIdentifier) const
{
    FirstSyncHolds::shared().changed(projectIdentifier);
}
