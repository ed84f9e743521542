#pragma once

#include "foundation/calendar/CalendarStore.h"

#include <QString>

#include <optional>

class Defaults;
class QMenu;
class QWidget;

// The calendar the user chose for the calendar actions of the job event and project lists
// when a project has no calendar of its own: kept by title in the user defaults.
namespace CalendarChoice {

inline const QString SelectedCalendarKey = QStringLiteral("selectedCalendar");

// The chosen title while the store has a calendar of that title, else the first
// calendar's; empty without calendars.
QString selectedCalendarTitle(Defaults &defaults);
// The store's calendar of that title, or nothing.
std::optional<CalendarStore::Calendar> calendarNamed(const QString &title);
// Adds the item to the store's calendar of that title; false, after a beep and the
// "Error" alert saying why, when there is no such calendar or the store refuses it.
bool addItem(const QString &calendarTitle, CalendarItem &item);
// A beep and the "Error" alert with the message.
void reportError(const QString &message);
// The store's calendars, the chosen one checked; picking one keeps its title.
QMenu *calendarMenu(Defaults &defaults, QWidget *parent);

} // namespace CalendarChoice
