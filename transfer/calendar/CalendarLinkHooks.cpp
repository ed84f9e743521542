/*
 * Stands in when calendar synchronisation has installed no hooks: look-ups find nothing, and
 * saving, removing or announcing does nothing, so callers need no test for whether synchronisation
 * is present.
 */
#include "transfer/calendar/CalendarLinkHooks.h"

JUVCalendarPtr CalendarLinkHooks::calendarWithId(const QString &) const
{
    return nullptr;
}

JUVCalendarPtr CalendarLinkHooks::calendarWithName(const QString &) const
{
    return nullptr;
}

void CalendarLinkHooks::writeCalendarListToDisk() const { }

SyncRecordPtr CalendarLinkHooks::findSyncRecordWithIdentifier(const QString &) const
{
    return nullptr;
}

// Never null, unlike findSyncRecordWithIdentifier(). Each call makes a separate record, so changes
// to one are not seen in the next.
SyncRecordPtr CalendarLinkHooks::syncRecordWithIdentifier(const QString &identifier) const
{
    // Kept nowhere: without a journal the change is simply not synchronised.
    return std::make_shared<SyncRecord>(identifier, SyncRecord::JobEventModify);
}

void CalendarLinkHooks::removeSyncRecord(const SyncRecordPtr &) const { }

void CalendarLinkHooks::writeSyncRecords() const { }

void CalendarLinkHooks::firstSyncWillBeAsked(const QString &) const { }

void CalendarLinkHooks::addTypeSyncRecordForCalendar(const std::shared_ptr<JobEventGroupSpec> &, const QString &, const JUVCalendarPtr &) const { }
