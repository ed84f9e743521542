#pragma once

#include <QList>

#include <memory>
#include <optional>

class JUVCalendar;
class NetClientGateway;
class ProjectSpec;
class TimedJobEvent;

// Brings a linked calendar's events and to-dos into its projects: calendar items are
// paired with the job events and to-dos that name them, calendar-side changes go to the
// data service, items without counterpart become new linked ones, and linked ones whose
// item is gone are deleted (after asking, when the user wants to be asked). An item goes
// to one project of the link only: the one whose job event or to-do names it, else the
// one its X- property names, else the first whose dates hold it.
//
// Field by field, a linked item's value that is still the one the program last wrote,
// while its job event or to-do differs, is older than the program's side (another user
// changed it): the pull journals the program's value for the push. Every other value
// that differs is the calendar's change and is taken, so that no side's change is lost.
// Nothing is deleted while it has a journal entry, because the project's dates moved, or
// unless every calendar of the store was read whole and holds it no longer.
// Main thread only; the shared journal, links and store.
namespace CalendarPull {

// True when the pull read everything it needed and the service took every change it sent,
// so that pulling again finds nothing more unless something changed since.
bool refreshJobEventsFromCalendarStore(const NetClientGateway &gateway, const JUVCalendar &link, bool allowDeletes);
bool refreshToDosFromCalendarStore(const NetClientGateway &gateway, const JUVCalendar &link, bool allowDeletes);

// The link's projects that take the calendar's changes: synchronised, and not only into
// the calendar; none when the service did not answer.
std::optional<QList<std::shared_ptr<ProjectSpec>>> pulledProjects(const NetClientGateway &gateway, const JUVCalendar &link);

// Prices a job event made of a calendar event as the job event preset of its name: rate,
// taxes and markup. False when no preset has the name.
bool priceAsPreset(TimedJobEvent &event);

} // namespace CalendarPull
