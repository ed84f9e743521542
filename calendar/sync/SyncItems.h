#pragma once

#include "foundation/calendar/CalendarItem.h"
#include "foundation/calendar/CalendarStore.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class NetClientGateway;
class NetRequestBatch;
class ProjectSpec;

// What the push and the pull share of the calendar side.
namespace SyncItems {

// The project a pushed item belongs to, so that the pull brings it to no other project
// of its calendar.
inline const QString ProjectProperty = QStringLiteral("X-JUVO-PROJECT");
// A digest of each value the program last wrote to the item, field by field: while a
// field's matches, nobody changed that field since, and the program's value of it is the
// newer one. A field without one was never written by the program, or changed since.
inline const QString WrittenProperty = QStringLiteral("X-JUVO-WRITTEN");

// The values of an item the two sides keep apart: an event's first four, a to-do's
// summary, notes and last three.
enum class Field { Summary, Notes, Start, End, Due, Priority, Completed };

QList<Field> fieldsOf(CalendarItem::Kind kind);
// The fields whose values differ between two items of one kind.
QList<Field> differingFields(const CalendarItem &a, const CalendarItem &b);

// Marks every field of the item as written by the program: both sides hold its values.
void markWritten(CalendarItem &item);
// Marks the fields the program wrote over `before` to make `item`: those it was given and
// those whose values changed. The others keep the mark `before` had, so that a change
// another program made to them still reads as one.
void markWritten(CalendarItem &item, const CalendarItem &before, const QList<Field> &given);
bool unchangedSinceWritten(const CalendarItem &item, Field field);
// Whether the item's mark says the program last wrote this value (as the journal keeps
// it) to the field.
bool writtenWith(const CalendarItem &item, Field field, const QVariant &value);

// Times as calendar files keep them: to the second.
bool sameTime(const QDateTime &a, const QDateTime &b);

// Whether the project's span (its first day to the end of its due day, a year either side
// of today where a date is missing) holds the time.
bool spanHolds(const ProjectSpec &project, const QDateTime &time);

// The calendar of the store that holds the UID, the preferred one tried first; empty when
// none does.
QString calendarHolding(const QString &uid, const QString &preferred = {});
// Whether no calendar of the store holds the UID, every one read whole.
bool goneFromEveryCalendar(const QString &uid);

// While it lives, the store's reads of many files let the window in, as the service's
// answers do: a first pass reads every file of a large calendar.
CalendarStore::WaitingThrough lettingEventsIn();

// Adds the item, or writes it over the one of its UID: a save repeated after an
// interruption replaces what the first one made.
bool saveItem(const QString &calendar, CalendarItem &item, QString *error);

// Whether an earlier request of the service is still without its answer: what a pass would
// ask of a service that stopped answering would wait its whole time again, so what is left
// waits for the next pass instead.
bool stalled(const NetClientGateway &gateway);

// Sends the project's requests in batches of a few hundred and answers, for each, whether the
// service took it. A batch the service refuses whole (one request its rules refuse, or too
// many repeats) is sent again in halves, down to a request alone, so that the others are
// still taken; a batch left unanswered is never sent again, and it and the rest count as
// not taken (and answered, if given, is set false, as it is when the program quits or an
// earlier request is stalled).
QList<bool> carryOut(const NetClientGateway &gateway, const NetRequestBatch &batch, const QString &projectIdentifier, bool *answered = nullptr);
// Links the project's events to the calendar items of the UIDs at their places, a few
// thousand a request, and answers, for each, whether the service linked it. Events it refuses
// whole (one link its rules refuse) are sent again in halves, down to one event alone; with
// no answer, they and the rest count as not linked (and answered, if given, is set false).
QList<bool> linkEvents(const NetClientGateway &gateway, const QStringList &identifiers, const QStringList &uids, const QString &projectIdentifier,
                       bool *answered = nullptr);

} // namespace SyncItems
