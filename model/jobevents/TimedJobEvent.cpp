/*
 * Logs the starts and stops of an hourly event's timer and works out its time, earnings, dates and
 * per-user report. Starting and stopping append entries to the log, then pass the running state up
 * to the parent or the delegate. Earnings come from the hours and minutes fields, while the
 * per-user report pairs the starts and stops in the log, so the two can differ. That pairing
 * follows list order, so entries must stay oldest first. Both ways of loading append to the log
 * and therefore expect a freshly made event.
 */
#include "model/jobevents/TimedJobEvent.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/dates/Clock.h"
#include "foundation/dates/DurationText.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/numbers/LeadingNumber.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/settings/Defaults.h"
#include "model/Logging.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/RecurrenceEvent.h"
#include "model/jobevents/SavedJobEvents.h"
#include "model/jobevents/UserLog.h"
#include "model/store/StoredDictionary.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;
namespace K = JobEventKeys;

namespace {

const QString RoundTimeSelection = u"roundTimeSelection"_s;
const QString ShowTimeInDecimal = u"showTimeInDecimal"_s;

// A typed part of a time: negative values count as 0.
uint typedCount(qint64 value)
{
    // The upper bound is INT_MAX although the result is unsigned, because the time texts later
    // cast these counts to int.
    return uint(std::clamp<qint64>(value, 0, INT_MAX));
}

// The fraction a text stands for when a decimal mark is put in front of it, in units of
// sixty ("5" is half an hour, 30 minutes).
uint sixtieths(const QString &fraction)
{
    // Text "25" becomes ".25" and gives 15. The value is capped while still a double, since
    // converting one beyond the integer's range is undefined; zero, negative and NaN values fail
    // the comparison and give 0.
    const double value = leadingDoubleValue(QString(u'.' + fraction)) * 60;
    return value > 0 ? typedCount(qint64(std::min(value, double(INT_MAX)))) : 0;
}

bool shortTimeStyleUses24Hours()
{
    return UserLog::shortTimeFormatString().contains(u"HH"_s, Qt::CaseInsensitive);
}

QString clockText(const QDateTime &date)
{
    // An unset date gives an empty text instead of a made-up time.
    if (!date.isValid())
        return {};
    // Only hours above 12 are reduced, so 13:05 becomes "1:05" and noon stays "12". The precision
    // in the format pads minutes to two digits but leaves the hour unpadded.
    int hour = date.time().hour();
    if (hour > 12 && !shortTimeStyleUses24Hours())
        hour -= 12;
    return QString::asprintf("%.1d:%.2d", hour, date.time().minute());
}

} // namespace

TimedJobEvent::TimedJobEvent(const QString &identifier)
    : JobEvent(identifier)
{
    m_jobEventType = TimedType;
}

QString TimedJobEvent::archiveClassName() const
{
    return u"TimedJobEvent"_s;
}

void TimedJobEvent::initWithiCalEventDictionary(const QVariantMap &dictionary)
{
    // Both dates go straight into the fields, not through setJobEventStartDate(). A calendar event
    // that starts at midnight therefore keeps that time, and neither date shifts the other. A date
    // that cannot be read leaves the field as it was.
    const StoredDictionary stored(dictionary, "TimedJobEvent");
    const QDateTime start = stored.date(K::ICalStartDate);
    if (start.isValid())
        m_jobEventStartDate = CalendarDate::calendarDate(start);
    const QDateTime end = stored.date(K::ICalEndDate);
    if (end.isValid())
        m_jobEventEndDate = CalendarDate::calendarDate(end);
    setJobEventName(stored.string(K::ICalSummary));
    setJobEventNotes(stored.string(K::ICalDescription));
    // Without a record identifier the event keeps the one it was constructed with.
    const QString identifier = stored.string(K::ICalRecordIdentifier);
    if (!identifier.isEmpty())
        setUniqueIdentifier(identifier);
    QList<ArchivablePtr> recurrences;
    // The dictionary holds only recurrence identifiers. One that matches no known recurrence is
    // dropped, so the list never holds a null pointer.
    for (const QString &recurrence : stored.strings(K::Recurrences).value_or(QStringList())) {
        if (ArchivablePtr found = RecurrenceEvent::recurrenceEventForId(recurrence))
            recurrences.append(found);
    }
    setRecurrences(recurrences);
    // Runs last, when the dates and recurrences are in place.
    recalculateTotalTime();
}

// ---- Timer log

void TimedJobEvent::insertInUserLog(const UserLogPtr &entry, qsizetype index)
{
    // Null entries are refused here because the report and the stored form dereference each entry
    // unchecked.
    if (!entry)
        return;
    // An index outside the list appends instead of failing: with three entries, -1 and 7 both
    // become 3.
    if (index < 0 || index > m_userLog.size())
        index = m_userLog.size();
    m_userLog.insert(index, entry);
}

void TimedJobEvent::removeInUserLog(const UserLogPtr &entry, qsizetype)
{
    m_userLog.removeOne(entry);
}

void TimedJobEvent::replaceObjectInUserLogAtIndex(qsizetype index, const UserLogPtr &entry)
{
    if (entry && index >= 0 && index < m_userLog.size())
        m_userLog[index] = entry;
}

bool TimedJobEvent::loadUserLog()
{
    for (qsizetype i = 0; i < m_userLog.size(); ++i)
        replaceObjectInUserLogAtIndex(i, m_userLog.at(i));
    return !m_userLog.isEmpty();
}

// ---- Timer

void TimedJobEvent::setTimerRunning(bool running)
{
    // The flag is stored before anyone above is told, so a parent or delegate that looks at this
    // event sees the new state. What goes upward is the state the parent or delegate reports for
    // itself, not the argument: stopping this timer does not by itself declare the whole group or
    // project stopped.
    m_timerRunning = running;
    if (m_parent)
        m_parent->setTimerRunning(m_parent->timerRunning());
    else if (m_delegate)
        m_delegate->setTimerRunning(m_delegate->checkTimerRunning());
}

void TimedJobEvent::startTimer(QObject *sender, const QString &user, const QString &userId)
{
    // Only the very first start sets the start date; later starts find a log that is not empty and
    // leave it alone. This has to come before the new entry is inserted.
    if (m_userLog.isEmpty())
        setJobEventStartDate(Clock::current().now());
    if (m_timerRunning) {
        stopTimer(sender, user, userId);
        return;
    }
    const UserLogPtr entry = UserLog::initWithTimerStarted();
    entry->setUser(user);
    entry->setUserId(userId);
    // The entry is logged before the state goes upward, so whoever reacts to the change already
    // finds it in the log.
    insertInUserLog(entry, m_userLog.size());
    setTimerRunning(true);
}

void TimedJobEvent::stopTimer(QObject *, const QString &user, const QString &userId)
{
    // Only the pointer is dropped. The timer belongs to someone else, and it is neither stopped
    // nor deleted here.
    m_timer = nullptr;
    // There is no check that the timer runs. A second stop adds another entry and moves the end
    // date again, but the report ignores that entry because no start is open.
    const UserLogPtr entry = UserLog::initWithTimerStopped();
    entry->setUser(user);
    entry->setUserId(userId);
    insertInUserLog(entry, m_userLog.size());
    setJobEventEndDate(Clock::current().now());
    setTimerRunning(false);
}

void TimedJobEvent::autoRound(bool)
{
    // The rounded time is computed from all three fields before the seconds are cleared, as they
    // can still add a minute.
    const Time rounded = roundedTime(m_hours, m_minutes, m_seconds);
    m_seconds = 0;
    setHours(rounded.hours);
    setMinutes(rounded.minutes);
}

TimedJobEvent::Time TimedJobEvent::roundedTime(uint hours, uint minutes, uint seconds)
{
    // With a step of 6, 1:10:30 counts as 11 minutes and rises to 12, giving 1:12. At 1:58:00 the
    // minutes rise to 60, which carries to 2:00.
    quint64 m = quint64(minutes) + (seconds >= 30 ? 1 : 0);
    const Defaults &defaults = Defaults::standard();
    const qint64 stored = defaults.objectForKey(RoundTimeSelection).isValid() ? defaults.integerForKey(RoundTimeSelection) : 6;
    // Negating in unsigned arithmetic gives the size of even the smallest 64-bit value, which has
    // no positive signed counterpart.
    const quint64 step = stored < 0 ? quint64(0) - quint64(stored) : quint64(stored);
    if (step > 0 && m % step != 0)
        m = (m / step + 1) * step;
    const quint64 h = quint64(hours) + m / 60;
    return {uint(std::min<quint64>(h, UINT_MAX)), uint(m % 60)};
}

void TimedJobEvent::increment()
{
    // Goes through the setter rather than the field, so that a minute past 59 carries into the
    // hours.
    setMinutes(m_minutes + 1);
}

// ---- Time and earnings

QString TimedJobEvent::jobEventTime() const
{
    // Reading the time also normalises the stored hours and minutes, then caches the text,
    // although the method is const.
    carryMinutes(m_hours, m_minutes);
    m_jobEventTime = quantityPrefix(m_quantity) + durationText(int(m_hours), int(m_minutes));
    return m_jobEventTime;
}

// Splits the text twice, at colons and then at the decimal mark. "1:30" has no decimal mark, so
// the second pass only reads the leading 1 again and the 30 minutes stand. "1.5" gives 1 hour in
// both passes and 30 minutes from sixtieths(). Parts missing from the text keep the event's
// current values.
void TimedJobEvent::setJobEventTime(const QString &time)
{
    uint hours = m_hours;
    uint minutes = m_minutes;
    uint seconds = m_seconds;
    const QStringList clock = time.split(u':');
    hours = typedCount(leadingIntValue(clock.at(0)));
    if (clock.size() > 1)
        minutes = typedCount(leadingIntValue(clock.at(1)));
    if (clock.size() > 2)
        seconds = typedCount(leadingIntValue(clock.at(2)));

    // Splitting at an empty separator would cut the text into single characters, hence the
    // fallback to a point.
    QString mark = QLocale().decimalPoint();
    if (mark.isEmpty())
        mark = u"."_s;
    const QStringList decimal = time.split(mark);
    hours = typedCount(leadingIntValue(decimal.at(0)));
    if (decimal.size() > 1)
        minutes = sixtieths(decimal.at(1));
    if (decimal.size() > 2)
        seconds = sixtieths(decimal.at(2));

    // Hours first, so that minutes and seconds past their range carry upward ("1:75"
    // is 2:15).
    setHours(hours);
    setMinutes(minutes);
    setSeconds(seconds);
    m_jobEventTime = durationText(int(m_hours), int(m_minutes), int(m_seconds));
}

QString TimedJobEvent::updatedJobEventTime() const
{
    return QString::asprintf("%d:%02d:%02d", int(m_hours), int(m_minutes), int(m_seconds));
}

// Uses hours and minutes only; seconds earn nothing. The discount is taken from the amount after
// markup. At a rate of 50, 1:30 earns 75; a 10 percent markup makes it 82.5, and a 10 percent
// discount then leaves 74.25.
double TimedJobEvent::jobEventEarnings() const
{
    const double rate = m_jobEventRate;
    m_jobEventEarnings = double(m_minutes) / 60 * rate + rate * double(m_hours);
    m_jobEventEarnings = roundCurrency(m_jobEventEarnings);
    if (m_markup == 1)
        m_jobEventEarnings = m_jobEventEarnings + double(m_markupRate) * m_jobEventEarnings / 100;
    if (m_discounted == 1)
        m_jobEventEarnings = m_jobEventEarnings - double(m_discountRate) / 100 * m_jobEventEarnings;
    return m_jobEventEarnings;
}

// ---- Dates

void TimedJobEvent::setJobEventStartDate(const QDateTime &date)
{
    // An invalid date is ignored, so this method cannot clear the start.
    if (!date.isValid())
        return;
    // Reading a stored start keeps it as it was stored.
    const QDateTime start = m_loading ? CalendarDate::calendarDate(date) : startDateTaken(date);
    if (m_jobEventEndDate.isValid() && start > m_jobEventEndDate) {
        const auto [movedStart, movedEnd] = spanMovedPastItsEnd(m_jobEventStartDate, m_jobEventEndDate, start);
        // The start is stored first because setting the end compares it with the start; with the
        // old start still in place it would be judged against the wrong day.
        m_jobEventStartDate = movedStart;
        setJobEventEndDate(movedEnd);
    } else {
        m_jobEventStartDate = start;
    }
    didChangeValueForKey(K::JobEventStartDate);
}

QDateTime TimedJobEvent::startDateTaken(const QDateTime &date)
{
    const QDateTime start = CalendarDate::calendarDate(date);
    if (start.time() != QTime(0, 0, 0))
        return start;
    // Whole seconds only: the milliseconds of the current time are dropped.
    const QTime now = Clock::current().now().toLocalTime().time();
    return QDateTime(start.date(), QTime(now.hour(), now.minute(), now.second()), Qt::LocalTime);
}

// Only the day of the new start is used when an old start exists. With 09:00 to 17:00 on the 3rd,
// a start on the 5th at 10:00 gives 09:00 to 17:00 on the 5th. A span over midnight, 22:00 to
// 02:00, ends up with both dates at 02:00, since the end would otherwise precede the start.
std::pair<QDateTime, QDateTime> TimedJobEvent::spanMovedPastItsEnd(const QDateTime &oldStart, const QDateTime &oldEnd, const QDateTime &start)
{
    QDateTime movedStart = oldStart.isValid() ? oldStart : start;
    movedStart.setDate(start.date());
    QDateTime movedEnd = movedStart;
    movedEnd.setTime(oldEnd.time());
    // An end before the start takes the start back to it, as setting the end does.
    return {qMin(movedStart, movedEnd), movedEnd};
}

void TimedJobEvent::forceSetJobEventStartDate(const QDateTime &date)
{
    m_jobEventStartDate = CalendarDate::calendarDate(date);
}

void TimedJobEvent::calculateEndDateFromTime()
{
    // Widened to 64 bits before multiplying, so large hour counts do not wrap. A time of 1:30 adds
    // 5400 seconds; the seconds field is left out.
    setJobEventEndDate(m_jobEventStartDate.addSecs(qint64(m_hours) * 3600 + qint64(m_minutes) * 60));
}

QString TimedJobEvent::newTimeFromStartDate(const QDateTime &start, const QDateTime &end)
{
    // Halves go to the even minute in the default rounding mode: 90 seconds give 2 minutes, and so
    // do 150. If either date is invalid the difference is 0.
    const qint64 total = qint64(std::nearbyint(double(start.msecsTo(end)) / 60000));
    const qint64 hours = total / 60;
    const qint64 minutes = total % 60;
    if (!Defaults::standard().boolForKey(ShowTimeInDecimal))
        return durationText(int(hours), int(minutes)) + u":0"_s;
    return decimalHoursText(hours, minutes);
}

QString TimedJobEvent::newTimeFromStartAndEndDates() const
{
    return newTimeFromStartDate(m_jobEventStartDate, m_jobEventEndDate);
}

QString TimedJobEvent::jobEventStartTime() const
{
    return clockText(m_jobEventStartDate);
}

QString TimedJobEvent::jobEventEndTime() const
{
    return clockText(m_jobEventEndDate);
}

QString TimedJobEvent::nameWithProjectAndClientNames() const
{
    const QString project = m_project ? m_project->projectName() : QString();
    const QString client = m_project ? m_project->projectClientName() : QString();
    // All three texts are filled in by one call, so a "%1" inside a name is not replaced in turn.
    // Without a project both of its names are empty and the brackets remain.
    return u"%1 (%2 - %3)"_s.arg(m_jobEventName, project, client);
}

// ---- Timer log summary

QVariant TimedJobEvent::userLogReportDictionaries() const
{
    // The hash has no dependable order, so the list beside it remembers users in the order of
    // their first start.
    QHash<QString, QVariantMap> byUser;
    QStringList order;
    // Users whose last entry is a start; a stop closes it, so two stops in a row
    // do not count the same run twice.
    QSet<QString> running;
    for (const UserLogPtr &entry : m_userLog) {
        const QString user = entry->user();
        if (entry->timerAction() == UserLog::TimerStarted) {
            QVariantMap summary = byUser.value(user);
            // The total, name and rate are set once, at a user's first start. Later starts replace
            // only the start date, so a start that follows an unclosed start begins the run anew.
            if (summary.isEmpty()) {
                summary.insert(K::ReportTotalTimeInterval, QVariant::fromValue(Decimal::fromInt(0)));
                summary.insert(K::ReportName, user);
                summary.insert(K::ReportRate, QVariant::fromValue(makeDecimalFromNumber(jobEventRate())));
            }
            summary.insert(K::ReportStartDate, entry->userLogDate());
            // Entries with a null user never reach the summaries.
            if (!user.isNull()) {
                if (!byUser.contains(user))
                    order.append(user);
                byUser.insert(user, summary);
                running.insert(user);
            }
        } else if (entry->timerAction() == UserLog::TimerStopped) {
            auto it = byUser.find(user);
            if (it == byUser.end() || !running.contains(user)) {
                qCWarning(lcModel, "server:found end user log with no beginning, ignoring");
                continue;
            }
            // Closing the run here is what makes a second stop fail the check above.
            running.remove(user);
            const QDateTime start = it->value(K::ReportStartDate).toDateTime();
            const double total = it->value(K::ReportTotalTimeInterval).value<Decimal>().toDouble() + double(start.msecsTo(entry->userLogDate())) / 1000;
            // The running total is cut to whole minutes at each stop, not once at the end. Two
            // runs of 90 seconds give 60, then 60 + 90 = 150 cut to 120. A run still open adds
            // nothing, though its user is listed.
            it->insert(K::ReportTotalTimeInterval, QVariant::fromValue(Decimal::fromInt(qint64(total / 60) * 60)));
        }
    }
    QVariantList summaries;
    for (const QString &user : std::as_const(order))
        summaries.append(byUser.value(user));
    return summaries;
}

// ---- Stored form

void TimedJobEvent::storedOwnFields(StoredFields &values) const
{
    JobEvent::storedOwnFields(values);
    // The entries are passed on wrapped, and UserLogEntries can turn them into dictionaries. The
    // occurrence date is left out when unset.
    values.emplace_back(K::UserLog, QVariant::fromValue(UserLogEntries{m_userLog}));
    if (m_occurrenceDate.isValid())
        values.emplace_back(K::OccurrenceDate, m_occurrenceDate);
}

void TimedJobEvent::storedOwnState(StoredState &state) const
{
    // Covers the same two values as storedOwnFields(); keep the two in step when adding a field.
    JobEvent::storedOwnState(state);
    state.add(m_userLog);
    state.add(m_occurrenceDate);
}

bool TimedJobEvent::readsLeafValue(const QString &key) const
{
    // Names the keys that loadWithDictionary() reads at this level, on top of those of the base
    // class.
    return JobEvent::readsLeafValue(key) || key == K::UserLog || key == K::OccurrenceDate;
}

void TimedJobEvent::loadWithDictionary(const QVariantMap &dictionary)
{
    JobEvent::loadWithDictionary(dictionary);
    const StoredDictionary stored(dictionary, "TimedJobEvent", StoredDictionary::Listed);
    for (const QVariant &item : stored.array(K::UserLog)) {
        auto entry = std::make_shared<UserLog>();
        if (item.typeId() != QMetaType::QVariantMap || !entry->loadWithDictionary(item.toMap())) {
            // An entry without a readable date would invent a time; it is left out.
            qCWarning(lcModel) << "skipping an unreadable timer log entry of job event" << m_uniqueIdentifier;
            continue;
        }
        // Appending keeps the stored order, on which the report's pairing depends.
        insertInUserLog(entry, m_userLog.size());
    }
    setOccurrenceDate(stored.date(K::OccurrenceDate));
}

void TimedJobEvent::encodeWithCoder(KeyedArchiver &coder) const
{
    JobEvent::encodeWithCoder(coder);
    coder.encodeObjectList(QList<ArchivablePtr>(m_userLog.cbegin(), m_userLog.cend()), K::UserLog);
    coder.encodeDate(m_occurrenceDate, K::OccurrenceDate);
    // Derived text, written for whoever reads the archive; initWithCoder() does not read it back
    // here.
    coder.encodeString(nameWithProjectAndClientNames(), K::NameWithProjectAndClientNames);
}

bool TimedJobEvent::initWithCoder(KeyedUnarchiver &coder)
{
    if (!JobEvent::initWithCoder(coder))
        return false;
    for (const ArchivablePtr &object : coder.decodeObjectList(K::UserLog)) {
        // An object of another class casts to null and is skipped, so one stray object does not
        // cost the rest of the log.
        if (auto entry = std::dynamic_pointer_cast<UserLog>(object))
            insertInUserLog(entry, m_userLog.size());
        else
            qCWarning(lcModel) << "skipping an archived timer log entry that is no entry";
    }
    setOccurrenceDate(coder.decodeDate(K::OccurrenceDate));
    // Checked after the last read, so an error in the log or the date also fails the whole event.
    return !coder.hasError();
}
