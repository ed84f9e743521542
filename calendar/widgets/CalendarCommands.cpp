/*
 * Puts a question before each command and goes on only when the user agrees. pullEvents() and
 * refreshSync() share confirmed(), where any answer but the first button makes them return at
 * once; both end in performInitialSync(), the second after emptying the shared journal.
 * pullCalendars() offers three ways out and either refreshes the links directly or gives
 * refreshCalendars() to the driver to run after a pass.
 */
#include "calendar/widgets/CalendarCommands.h"

#include "calendar/Logging.h"
#include "calendar/journal/SyncJournal.h"
#include "calendar/links/JUVCalendarList.h"
#include "calendar/sync/CalendarSyncDriver.h"
#include "foundation/interface/UserInterfaceServices.h"

#include <QCoreApplication>

namespace CalendarCommands {

namespace {

    // The string arrives through a variable, so the translation tools cannot collect it here;
    // callers mark their literals with QT_TRANSLATE_NOOP under this same context.
    QString text(const char *source)
    {
        return QCoreApplication::translate("CalendarCommands", source);
    }

    bool confirmed(const char *title, const char *message)
    {
        // Neither deletes anything: OK is the default, Cancel the way out.
        return UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, text(title), text(message), {text("OK"), text("Cancel")},
                                                         1)
            == 0;
    }

    void refreshCalendars()
    {
        const int links = int(JUVCalendarList::sharedCalendarList().refreshFromStore().size());
        qCInfo(lcCalendar) << "calendar links refreshed:" << links;
    }

} // namespace

void pullEvents(CalendarSyncDriver &driver)
{
    if (!confirmed(QT_TRANSLATE_NOOP("CalendarCommands", "Refresh Events from Calendar?"),
                   QT_TRANSLATE_NOOP("CalendarCommands",
                                     "Are you sure you want to reset your project events with those from Calendar? Juvo won't delete any "
                                     "existing events but it will re-import the events from Calendar and this may result in duplicates.")))
        return;
    driver.performInitialSync();
}

void refreshSync(CalendarSyncDriver &driver)
{
    if (!confirmed(QT_TRANSLATE_NOOP("CalendarCommands", "Reset from Calendar?"),
                   QT_TRANSLATE_NOOP("CalendarCommands",
                                     "Are you sure you want to reset your project events and calendars with those from Calendar? Juvo won't "
                                     "delete any existing events but it will re-import the events from Calendar and this may result in "
                                     "duplicates.")))
        return;
    // Emptied before the pass starts, or the pass would still see the old records. A failed save
    // is only logged, and the pass runs all the same.
    SyncJournal &journal = SyncJournal::shared();
    journal.removeAllRecords();
    if (!journal.writeWholeFile())
        qCWarning(lcCalendar) << "could not save the emptied calendar journal";
    driver.performInitialSync();
}

void pullCalendars(CalendarSyncDriver &driver)
{
    // The values are the button positions in the list below, so both must keep the same order: 0
    // syncs first, 1 cancels, 2 refreshes alone.
    enum { SyncAndRefresh, Cancel, JustRefresh };
    const int answer = UserInterfaceServices::current().runAlert(
        UserInterfaceServices::AlertStyle::Critical, text(QT_TRANSLATE_NOOP("CalendarCommands", "Refresh Calendars")),
        text(QT_TRANSLATE_NOOP("CalendarCommands",
                               "Do you want to sync any changes since your last sync before refreshing your calendars? If you do not "
                               "then changes made to events since your last sync will not be reflected in Calendar.")),
        {text(QT_TRANSLATE_NOOP("CalendarCommands", "Sync and Refresh Calendars")), text(QT_TRANSLATE_NOOP("CalendarCommands", "Cancel")),
         text(QT_TRANSLATE_NOOP("CalendarCommands", "Just Refresh Calendars"))},
        Cancel);
    // Cancel matches neither branch, so it falls through without touching anything.
    if (answer == SyncAndRefresh)
        driver.syncThen(&refreshCalendars);
    else if (answer == JustRefresh)
        refreshCalendars();
}

} // namespace CalendarCommands
