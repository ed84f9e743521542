#pragma once

#include "transfer/calendar/CalendarLinkHooks.h"

// What value copies and the client connection ask of calendar synchronisation, answered
// from the shared link list and journal. The program installs one for its life; load()
// reads both files and save() writes them.
class CalendarJournalHooks : public CalendarLinkHooks
{
public:
    static void load();
    static void save();

    JUVCalendarPtr calendarWithId(const QString &calendarIdentifier) const override;
    JUVCalendarPtr calendarWithName(const QString &calendarName) const override;
    void writeCalendarListToDisk() const override;

    SyncRecordPtr findSyncRecordWithIdentifier(const QString &identifier) const override;
    SyncRecordPtr syncRecordWithIdentifier(const QString &identifier) const override;
    void removeSyncRecord(const SyncRecordPtr &record) const override;
    void writeSyncRecords() const override;
    void firstSyncWillBeAsked(const QString &projectIdentifier) const override;
    // Events whose calendar item is in the calendar already are left alone.
    void addTypeSyncRecordForCalendar(const std::shared_ptr<JobEventGroupSpec> &jobEvent, const QString &projectIdentifier,
                                      const JUVCalendarPtr &calendar) const override;
};
