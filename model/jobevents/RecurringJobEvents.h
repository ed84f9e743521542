#pragma once

#include "model/jobevents/RecurrenceEvent.h"
#include "model/jobevents/TimedJobEvent.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

// The job events a repeat rule makes from the job event that owns it: one timed job event
// per repeat after the first, marked as made by a rule. Expansion is bounded, so that no
// rule, however long or hostile, makes more than MaxOccurrences events or runs on.
namespace RecurringJobEvents {

// The repeats one rule makes at most, the owner's own date included.
constexpr qint64 MaxOccurrences = 1000;

// The date moved on by the interval's days, weeks, months or years; unchanged for any
// other frequency.
QDateTime nextDate(const QDateTime &date, const QString &frequency, qint64 interval);
// How many dates from the start, each the next of the one before, lie before the end;
// counting stops once it passes `limit`.
qint64 countOfEvents(const QDateTime &start, const QDateTime &end, const QString &frequency, qint64 interval, qint64 limit = MaxOccurrences);
// The repeats of the template after its own, in order: its name, notes and rate, dates
// stepped from the previous repeat's. None for a rule of another frequency, an interval
// below 1, or a template without dates (each logged); a rule of more than MaxOccurrences
// repeats makes the first MaxOccurrences (logged).
QList<std::shared_ptr<TimedJobEvent>> jobEventsForRecurrenceEvent(const RecurrenceEvent &rule, const JobEventGroup &jobEvent);
// The repeats of every rule of the job event, in rule order; MaxOccurrences at most.
QList<std::shared_ptr<TimedJobEvent>> createdRecurringJobEvents(const JobEventGroup &jobEvent);
// How many repeats createdRecurringJobEvents makes at most once the job event spans these
// dates, without making them.
qint64 countOfRecurringJobEvents(const JobEventGroup &jobEvent, const QDateTime &start, const QDateTime &end);

} // namespace RecurringJobEvents
