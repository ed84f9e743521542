#include "spec/CalendarLinkHooks.h"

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

void CalendarLinkHooks::removeSyncRecord(const SyncRecordPtr &) const { }

void CalendarLinkHooks::addTypeSyncRecordForCalendar(const std::shared_ptr<JobEventGroupSpec> &, const JUVCalendarPtr &) const { }
