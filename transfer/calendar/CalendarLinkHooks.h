#pragma once

#include "foundation/Hook.h"
#include "transfer/calendar/JUVCalendar.h"
#include "transfer/calendar/SyncRecord.h"

#include <QString>

#include <memory>

class JobEventGroupSpec;

// What value copies ask of calendar synchronisation: the calendar link records, their
// saved list and the journal of pending calendar changes. Calendar synchronisation
// installs its own hooks; the headless defaults know no calendars and keep no journal.
class CalendarLinkHooks : public Hook<CalendarLinkHooks>
{
public:
    virtual ~CalendarLinkHooks() = default;

    // The link record of the calendar with that identifier, respectively that name, or
    // null.
    virtual JUVCalendarPtr calendarWithId(const QString &calendarIdentifier) const;
    virtual JUVCalendarPtr calendarWithName(const QString &calendarName) const;
    // Saves every link record.
    virtual void writeCalendarListToDisk() const;

    // The journal's pending record of the job event or to-do, or null.
    virtual SyncRecordPtr findSyncRecordWithIdentifier(const QString &identifier) const;
    // The pending record, entered as a modification when the journal has none.
    virtual SyncRecordPtr syncRecordWithIdentifier(const QString &identifier) const;
    virtual void removeSyncRecord(const SyncRecordPtr &record) const;
    // Saves the journal.
    virtual void writeSyncRecords() const;
    // The project's sync was switched on or its calendar changed: a question about its
    // first sync follows, and until it is answered passes leave the project alone.
    virtual void firstSyncWillBeAsked(const QString &projectIdentifier) const;
    // Records that the job event of the project is to be added to the calendar (null
    // when the project has no link record).
    virtual void addTypeSyncRecordForCalendar(const std::shared_ptr<JobEventGroupSpec> &jobEvent, const QString &projectIdentifier,
                                              const JUVCalendarPtr &calendar) const;
};
