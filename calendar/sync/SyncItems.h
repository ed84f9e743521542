#pragma once

#include "foundation/calendar/CalendarItem.h"

#include <QDateTime>
#include <QList>
#include <QString>

class NetClientGateway;
class NetRequestBatch;
class ProjectSpec;

// What the push and the pull share of the calendar side.
namespace SyncItems {

// The project a pushed item belongs to, so that the pull brings it to no other project
// of its calendar.
inline const QString ProjectProperty = QStringLiteral("X-JUVO-PROJECT");
// A digest of the values the program last wrote to the item: while it matches, nobody
// changed the item since, and the program's values are the newer ones.
inline const QString WrittenProperty = QStringLiteral("X-JUVO-WRITTEN");

void markWritten(CalendarItem &item);
bool unchangedSinceWritten(const CalendarItem &item);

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

// Adds the item, or writes it over the one of its UID: a save repeated after an
// interruption replaces what the first one made.
bool saveItem(const QString &calendar, CalendarItem &item, QString *error);

// Sends the project's requests in batches of a few hundred and answers, for each, whether the
// service took it. A batch the service refuses whole (one request its rules refuse, or too
// many repeats) is sent again in halves, down to a request alone, so that the others are
// still taken; a batch left unanswered is never sent again, and it and the rest count as
// not taken.
QList<bool> carryOut(const NetClientGateway &gateway, const NetRequestBatch &batch, const QString &projectIdentifier);

} // namespace SyncItems
