#pragma once

#include "foundation/calendar/CalendarItem.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/projects/ProjectToDo.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"
#include "transfer/projects/ProjectToDoSpec.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// A one-time import of a calendar's events or to-dos into a project: a calendar of the
// store, by its identifier, or the data of an .ics file the user picked. What comes back is new
// to the project and not yet inserted; the caller inserts it. Each item's UID becomes the
// copy's calendar item identifier, so a second import skips what the first brought.
namespace CalendarFileImport {

// An item's start and end as a job event has them: an all-day item from midnight of its
// first day to midnight after its last.
QDateTime startOf(const CalendarItem &item);
QDateTime endOf(const CalendarItem &item);

// A new timed job event of the occurrence, naming its item (and the occurrence of a
// repeating one); a new to-do of the item, in the project. Neither is registered.
std::shared_ptr<TimedJobEvent> jobEventOf(const CalendarOccurrence &occurrence);
std::shared_ptr<ProjectToDo> toDoOf(const CalendarItem &item, const ProjectSpec &project);

// The span events are read in: the project's first day to the end of its due day; a
// missing date is a year before, respectively after, today.
std::pair<QDateTime, QDateTime> projectSpan(const ProjectSpec &project);

// Timed job events, one an occurrence in the project's span, leaving out those the
// project holds (the same calendar item and start, or the same start and name). Nothing,
// with the reason, when the data is not iCalendar.
std::optional<QList<std::shared_ptr<TimedJobEvent>>> jobEventsFromData(const QByteArray &data, const ProjectSpec &project,
                                                                       const QList<JobEventGroupSpecPtr> &existing, QString *error = nullptr);
std::optional<QList<std::shared_ptr<TimedJobEvent>>> jobEventsFromCalendar(const QString &calendarIdentifier, const ProjectSpec &project,
                                                                           const QList<JobEventGroupSpecPtr> &existing, QString *error = nullptr);

// To-dos, leaving out those whose calendar item the project holds.
std::optional<QList<std::shared_ptr<ProjectToDo>>> toDosFromData(const QByteArray &data, const ProjectSpec &project, const QList<ProjectToDoSpecPtr> &existing,
                                                                 QString *error = nullptr);
std::optional<QList<std::shared_ptr<ProjectToDo>>> toDosFromCalendar(const QString &calendarIdentifier, const ProjectSpec &project,
                                                                     const QList<ProjectToDoSpecPtr> &existing, QString *error = nullptr);

} // namespace CalendarFileImport
