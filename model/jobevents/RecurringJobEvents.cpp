/*
 * Expands repeat rules into timed job events, or counts the repeats without making them.
 * createdRecurringJobEvents walks the owner's rules, and jobEventsForRecurrenceEvent expands each
 * by stepping both dates through nextDate. countOfRecurringJobEvents applies the same checks and
 * occurrence count to dates the caller gives. Occurrences include the owner's own date, so a rule
 * of 5 makes 4 events.
 */
#include "model/jobevents/RecurringJobEvents.h"

#include "model/Logging.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace RecurringJobEvents {

namespace {

    bool knownFrequency(const QString &frequency)
    {
        // Has to match the branches of nextDate: a name known only here would pass the checks, yet
        // its repeats would all fall on the owner's own dates.
        static const QStringList known{u"daily"_s, u"weekly"_s, u"monthly"_s, u"yearly"_s};
        return known.contains(frequency);
    }

    // Beyond these the dates leave what QDateTime holds; no rule needs more.
    constexpr qint64 MaxInterval = 10000;

} // namespace

QDateTime nextDate(const QDateTime &date, const QString &frequency, qint64 interval)
{
    // An interval of 20000 is taken as 10000, which also keeps the casts to int below in range. A
    // negative interval steps back here; the callers in this namespace refuse any below 1.
    const qint64 step = qBound(-MaxInterval, interval, MaxInterval);
    if (frequency == u"daily"_s)
        return date.addDays(step);
    if (frequency == u"weekly"_s)
        return date.addDays(step * 7);
    if (frequency == u"monthly"_s)
        return date.addMonths(int(step));
    if (frequency == u"yearly"_s)
        return date.addYears(int(step));
    return date;
}

qint64 countOfEvents(const QDateTime &start, const QDateTime &end, const QString &frequency, qint64 interval, qint64 limit)
{
    // A rule that does not move on would count for ever.
    if (!knownFrequency(frequency) || interval < 1 || !start.isValid() || !end.isValid())
        return 0;
    qint64 count = 0;
    // A date equal to the end is not counted: daily from 1 May 9:00 to 4 May 9:00 gives 3. Since
    // the test is count <= limit, the result can reach limit + 1, which tells the caller that
    // there were more.
    for (QDateTime date = start; date.isValid() && date < end && count <= limit; date = nextDate(date, frequency, interval))
        ++count;
    return count;
}

namespace {

    // The occurrences the rule gives an event starting at `start`, its own included, before
    // the bound.
    qint64 unboundedOccurrences(const RecurrenceEvent &rule, const QDateTime &start)
    {
        // A count above 0 wins over an end date. With neither, the result is 0 or less and nothing
        // is made.
        if (rule.count() > 0 || !rule.until().isValid())
            return rule.count();
        return countOfEvents(start, rule.until(), rule.frequency(), rule.interval());
    }

    // The dates are the job event's own start and end, not the span of the rule.
    bool ruleRepeatsBetween(const RecurrenceEvent &rule, const QDateTime &start, const QDateTime &end)
    {
        return knownFrequency(rule.frequency()) && rule.interval() >= 1 && start.isValid() && end.isValid();
    }

} // namespace

QList<std::shared_ptr<TimedJobEvent>> jobEventsForRecurrenceEvent(const RecurrenceEvent &rule, const JobEventGroup &jobEvent)
{
    const QDateTime start = jobEvent.jobEventStartDate();
    const QDateTime end = jobEvent.jobEventEndDate();
    if (!ruleRepeatsBetween(rule, start, end)) {
        if (!knownFrequency(rule.frequency()) || rule.interval() < 1)
            qCInfo(lcModel).noquote() << "a repeat rule of frequency" << rule.frequency() << "and interval" << rule.interval() << "makes no job events";
        else
            qCInfo(lcModel).noquote() << "job event" << jobEvent.uniqueIdentifier() << "has no dates to repeat";
        return {};
    }
    qint64 count = unboundedOccurrences(rule, start);
    if (count > MaxOccurrences) {
        qCWarning(lcModel).noquote() << "a repeat rule of job event" << jobEvent.uniqueIdentifier() << "makes only its first" << MaxOccurrences
                                     << "occurrences";
        count = MaxOccurrences;
    }
    QList<std::shared_ptr<TimedJobEvent>> made;
    QDateTime previousStart = start;
    QDateTime previousEnd = end;
    // The owner is occurrence 0, so a count of 3 makes 2 events, and a count of 1 or less makes
    // none.
    for (qint64 k = 1; k < count; ++k) {
        // Stepping from the previous date means that a day cut to fit a short month stays cut:
        // monthly from 31 January in a common year gives 28 February, then 28 March. countOfEvents
        // steps the same way, so the two agree.
        const QDateTime nextStart = nextDate(previousStart, rule.frequency(), rule.interval());
        const QDateTime nextEnd = nextDate(previousEnd, rule.frequency(), rule.interval());
        // Dates that run out of range end the expansion; the repeats made so far are kept.
        if (!nextStart.isValid() || !nextEnd.isValid())
            break;
        auto repeat = std::make_shared<TimedJobEvent>();
        repeat->setJobEventName(jobEvent.jobEventName());
        repeat->setJobEventNotes(jobEvent.jobEventNotes());
        repeat->setJobEventRate(jobEvent.jobEventRate());
        // Set as they are: a repeat of an event starting at midnight starts at midnight.
        repeat->setPrimitiveJobEventStartDate(nextStart);
        repeat->setPrimitiveJobEventEndDate(nextEnd);
        repeat->setICalEventType(0);
        repeat->recalculateTotalTime();
        made.append(repeat);
        previousStart = nextStart;
        previousEnd = nextEnd;
    }
    return made;
}

QList<std::shared_ptr<TimedJobEvent>> createdRecurringJobEvents(const JobEventGroup &jobEvent)
{
    QList<std::shared_ptr<TimedJobEvent>> made;
    for (const ArchivablePtr &each : jobEvent.recurrences()) {
        // An entry that is null or of another class is passed over.
        if (const auto rule = std::dynamic_pointer_cast<RecurrenceEvent>(each))
            made += jobEventsForRecurrenceEvent(*rule, jobEvent);
        // One rule makes at most 999 repeats, so it takes several to get here: two of 999 make
        // 1998, cut to 1000.
        if (made.size() >= MaxOccurrences) {
            qCWarning(lcModel).noquote() << "the repeat rules of job event" << jobEvent.uniqueIdentifier() << "make only their first" << MaxOccurrences
                                         << "occurrences";
            made.resize(MaxOccurrences);
            break;
        }
    }
    return made;
}

qint64 countOfRecurringJobEvents(const JobEventGroup &jobEvent, const QDateTime &start, const QDateTime &end)
{
    qint64 count = 0;
    for (const ArchivablePtr &each : jobEvent.recurrences()) {
        const auto rule = std::dynamic_pointer_cast<RecurrenceEvent>(each);
        // Takes off the owner's own date after bounding: a count of 5 adds 4, and 5000 adds 999.
        // The max keeps a count of 0 from adding -1.
        if (rule && ruleRepeatsBetween(*rule, start, end))
            count += std::max<qint64>(0, std::min(unboundedOccurrences(*rule, start), MaxOccurrences) - 1);
        if (count >= MaxOccurrences)
            return MaxOccurrences;
    }
    return count;
}

} // namespace RecurringJobEvents
