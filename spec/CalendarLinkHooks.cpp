#include "spec/CalendarLinkHooks.h"

namespace {
const CalendarLinkHooks g_defaults;
const CalendarLinkHooks *g_current = nullptr;
} // namespace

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

const CalendarLinkHooks &CalendarLinkHooks::current()
{
    return g_current ? *g_current : g_defaults;
}

void CalendarLinkHooks::setCurrent(const CalendarLinkHooks *hooks)
{
    g_current = hooks;
}
