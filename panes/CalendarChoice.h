#pragma once

#include "foundation/calendar/CalendarStore.h"

#include <QString>

#include <optional>

class Defaults;
class ProjectSpec;
class QMenu;
class QWidget;

// The calendar the user chose for the calendar actions of the job event, project and
// to-do lists when a project has no calendar of its own: kept by identifier in the user
// defaults, since two calendars may share a title.
namespace CalendarChoice {

inline const QString SelectedCalendarKey = QStringLiteral("selectedCalendar");

// The chosen calendar while the store has it, else the first; nothing without calendars.
// A title kept there by an older version names the first calendar of that title once,
// and that calendar's identifier is kept instead.
std::optional<CalendarStore::Calendar> selectedCalendar(Defaults &defaults);
// The store's calendar the project is linked to, else the chosen one.
std::optional<CalendarStore::Calendar> calendarForProject(const ProjectSpec *project, Defaults &defaults);
// Adds the item to the calendar; false, after a beep and the "Error" alert saying why,
// when there is no calendar (none, or none that could be listed) or the store refuses the
// item.
bool addItem(const std::optional<CalendarStore::Calendar> &calendar, CalendarItem &item);
// A beep and the "Error" alert with the message.
void reportError(const QString &message);
// The store's calendars, the chosen one checked; picking one keeps its identifier.
QMenu *calendarMenu(Defaults &defaults, QWidget *parent);

} // namespace CalendarChoice
