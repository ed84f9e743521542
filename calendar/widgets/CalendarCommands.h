#pragma once

class CalendarSyncDriver;

// The calendar menu's commands that take the calendars' side again, each after its
// question. Refresh and reset run a pass that deletes nothing; reset first empties the
// journal, so that nothing the program holds is sent. Refreshing the calendars makes the
// links again from the store, after a pass when the user asks for one. Cancel changes
// nothing.
namespace CalendarCommands {

void pullEvents(CalendarSyncDriver &driver);
void refreshSync(CalendarSyncDriver &driver);
void pullCalendars(CalendarSyncDriver &driver);

} // namespace CalendarCommands
