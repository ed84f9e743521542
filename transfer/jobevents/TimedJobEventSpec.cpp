/*
 * Keeps the elapsed time of one hourly job event, prices it, and runs its timer. Starting a timer
 * makes a private copy, which the shared RunningTimerRegistry holds; that copy ticks each second
 * and writes its time into the list's entry with the same identifier. Stopping rounds both copies
 * if asked, sends the time through the registry and only then unregisters the copy. Date edits
 * wait in a queue behind a single-shot timer and leave through the interface hooks. The log, name
 * and occurrence date also go through a keyed archive and a packed form read in writing order.
 */
#include "transfer/jobevents/TimedJobEventSpec.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/dates/Clock.h"
#include "foundation/dates/DurationText.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/LeadingNumber.h"
#include "foundation/objects/KeyPredicate.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PackedValues.h"
#include "foundation/settings/Defaults.h"
#include "model/hooks/ConnectionHooks.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/TimedJobEvent.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/UserLogSpec.h"

#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;
namespace K = JobEventKeys;

namespace {
const QString OnlyAllowOneTimer = u"onlyAllowOneTimer"_s;
const QString AutoRoundKey = u"autoRound"_s;
const QString UdpateDockMenu = u"udpateDockMenu"_s;
// The tag of the control that takes a timer over from another user.
constexpr int ForceTimerTag = 13;
constexpr int TickMilliseconds = 1000;
constexpr int MinuteUpdateMilliseconds = 60000;
// The delay before a date edit is sent: single precision 0.85 s widened.
const int DateSendMilliseconds = int(std::lround(double(0.85f) * 1000));

bool forcesTimer(const QObject *sender)
{
    // A null sender, or one without a "tag" property (which reads as 0), does not force.
    return sender && sender->property("tag").toInt() == ForceTimerTag;
}

std::shared_ptr<TimedJobEventSpec> asTimed(const JobEventGroupSpecPtr &jobEvent)
{
    // Gives null for a null pointer and for events of other kinds, so callers need just one check.
    return std::dynamic_pointer_cast<TimedJobEventSpec>(jobEvent);
}
} // namespace

TimedJobEventSpec::TimedJobEventSpec()
{
    m_jobEventType = TimedType;
}

TimedJobEventSpec::TimedJobEventSpec(Bare bare)
    : JobEventSpec(bare)
{
}

TimedJobEventSpec::~TimedJobEventSpec() = default;

void TimedJobEventSpec::setValuesFromJobEvent(const JobEventGroup &event)
{
    JobEventSpec::setValuesFromJobEvent(event);
    // Cleared before the type check, so a copy refilled from an event that is not timed keeps no
    // old log entries.
    m_userLog.clear();
    if (const auto *timed = dynamic_cast<const TimedJobEvent *>(&event)) {
        m_userLog = userLogSpecs(*timed);
        m_nameWithProjectAndClientNames = timed->nameWithProjectAndClientNames();
        m_occurrenceDate = timed->occurrenceDate();
    }
}

QString TimedJobEventSpec::archiveClassName() const
{
    return u"TimedJobEventSpec"_s;
}

void TimedJobEventSpec::encodeWithCoder(KeyedArchiver &coder) const
{
    JobEventSpec::encodeWithCoder(coder);
    coder.encodeObjectList(QList<ArchivablePtr>(m_userLog.cbegin(), m_userLog.cend()), K::UserLog);
    coder.encodeString(m_nameWithProjectAndClientNames, K::NameWithProjectAndClientNames);
    coder.encodeDate(m_occurrenceDate, K::OccurrenceDate);
}

bool TimedJobEventSpec::initWithCoder(KeyedUnarchiver &coder)
{
    if (!JobEventSpec::initWithCoder(coder))
        return false;
    m_userLog.clear();
    for (const ArchivablePtr &object : coder.decodeObjectList(K::UserLog)) {
        auto entry = std::dynamic_pointer_cast<UserLogSpec>(object);
        // One foreign object fails the whole copy, since a log with an entry left out would look
        // complete.
        if (!entry) {
            coder.fail(u"the timer log of job event %1 holds something other than log entries"_s.arg(m_uniqueIdentifier));
            return false;
        }
        m_userLog.append(entry);
    }
    // An archive without this key leaves the name as it was.
    if (coder.containsValueForKey(K::NameWithProjectAndClientNames))
        m_nameWithProjectAndClientNames = coder.decodeString(K::NameWithProjectAndClientNames);
    m_occurrenceDate = coder.decodeDate(K::OccurrenceDate);
    return !coder.hasError();
}

void TimedJobEventSpec::writePackedFields(PackedWriter &out, const QSet<QString> &hidden) const
{
    JobEventSpec::writePackedFields(out, hidden);
    // The packed form carries no keys: readPackedFields must read the count, then user, date and
    // action for each entry, then the name and occurrence date, in just this order. A field added
    // here has to be added there at the same place.
    out.count(quint64(m_userLog.size()));
    for (const UserLogSpecPtr &entry : m_userLog) {
        out.text(entry->user());
        out.date(entry->userLogDate());
        out.integer(entry->timerAction());
    }
    out.text(m_nameWithProjectAndClientNames);
    out.date(m_occurrenceDate);
}

void TimedJobEventSpec::readPackedFields(PackedReader &in)
{
    JobEventSpec::readPackedFields(in);
    m_userLog.clear();
    // An entry takes three bytes at least.
    const quint64 entries = in.count(3);
    // Stops at the first read error, so a wrong count cannot go on appending entries after the
    // data has run out.
    for (quint64 i = 0; i < entries && !in.hasError(); ++i) {
        const QString user = in.text();
        const QDateTime date = in.date();
        const qint64 action = in.integer();
        m_userLog.append(std::make_shared<UserLogSpec>(user, date, int(action)));
    }
    m_nameWithProjectAndClientNames = in.text();
    m_occurrenceDate = in.date();
}

QVariantMap TimedJobEventSpec::dictionary() const
{
    QVariantMap d = JobEventSpec::dictionary();
    QVariantList log;
    log.reserve(m_userLog.size());
    for (const UserLogSpecPtr &entry : m_userLog)
        log.append(entry->dictionary());
    d.insert(K::UserLog, log);
    // An invalid date is left out, while the log is present even when empty.
    if (m_occurrenceDate.isValid())
        d.insert(K::OccurrenceDate, m_occurrenceDate);
    return d;
}

QString TimedJobEventSpec::timeText(bool withSeconds) const
{
    // Changes the fields although the method is const: 1 h 59 min 75 s becomes 2 h 0 min 15 s
    // before the text is made.
    carrySeconds(m_hours, m_minutes, m_seconds);
    // The decimal form is made from hours and minutes alone, so withSeconds makes no difference to
    // it.
    if (showTimeInDecimal())
        m_jobEventTime = decimalHoursText(m_hours, m_minutes);
    else if (withSeconds)
        m_jobEventTime = durationText(int(m_hours), int(m_minutes), int(m_seconds));
    else
        m_jobEventTime = durationText(int(m_hours), int(m_minutes));
    return m_jobEventTime;
}

QString TimedJobEventSpec::jobEventTime() const
{
    return timeText(true);
}

QString TimedJobEventSpec::shortJobEventTime() const
{
    return timeText(false);
}

double TimedJobEventSpec::jobEventEarnings() const
{
    const double rate = m_jobEventRate;
    // Seconds are not charged. For 1 h 30 min at 50, the base is 75; a markup of 10 percent gives
    // 82.5, and a discount of 10 percent, taken from the marked-up sum, leaves 74.25.
    double earnings = roundCurrency(double(m_minutes) / 60 * rate + rate * double(m_hours));
    if (markupApplies())
        earnings = earnings + earnings * m_markupRate / 100;
    if (discounted() == 1)
        earnings = earnings - double(m_discountRate) / 100 * earnings;
    return roundCurrency(earnings);
}

double TimedJobEventSpec::markupAmount() const
{
    if (!markupApplies())
        return 0;
    const double rate = m_jobEventRate;
    // Starts from the unrounded price of the time, whereas jobEventEarnings rounds that price
    // before it adds the markup. With 1 h 30 min at 50 and 10 percent this is 7.5.
    const double amount = (double(m_minutes) / 60 * rate + rate * double(m_hours)) * m_markupRate / 100;
    // Whole cents, halves to even, of the amount as it reads (0.295 is a half).
    return Decimal::fromDouble(amount).rounded(2, Decimal::RoundingMode::Bankers).toDouble();
}

// ---- Timers

void TimedJobEventSpec::startTimer(QObject *sender)
{
    const QString identifier = m_uniqueIdentifier;
    const InterfaceHooks &interface = InterfaceHooks::current();
    const ConnectionHooks &connection = ConnectionHooks::current();
    // Asked before anything changes, and also when the call will end up stopping the timer, so a
    // refusal leaves both the copy and the registry as they were.
    if (!connection.canChangeTimerForEventWithId(identifier, {}, forcesTimer(sender))) {
        interface.runTimerNotSelectedSheet();
        return;
    }
    // Acts as a toggle: starting a running event stops it.
    if (m_timerRunning) {
        stopTimer(sender);
        interface.reloadJobEventWithId(identifier);
        return;
    }
    RunningTimerRegistry &registry = RunningTimerRegistry::current();
    const Defaults &defaults = Defaults::standard();
    // A default that was never set counts as on, so only a stored value other than 1 allows
    // several timers.
    const bool onlyOneTimer = !defaults.objectForKey(OnlyAllowOneTimer).isValid() || defaults.integerForKey(OnlyAllowOneTimer) == 1;
    const TimedJobEventSpecPtr last = registry.lastObject();
    // The single timer gives way only to a different event. stopAllTimers also ends the quick
    // timers; the other branch ends them when no registered copy runs yet.
    if (onlyOneTimer && registry.numberOfTimersRunning() > 0 && last && last->uniqueIdentifier() != identifier)
        registry.stopAllTimers(sender);
    else if (registry.numberOfTimersRunning() == 0)
        registry.stopAllQuickTimers();

    // The archive leaves the timers and waiting dates behind.
    const TimedJobEventSpecPtr running = asTimed(copy());
    if (!running)
        return;
    running->setProjectSpec(projectSpec());
    // The flag has to be set before resumeTimer, which returns at once without it.
    running->setTimerRunning(true);
    running->resumeTimer();
    // This copy only gets the flag and no tick of its own; the time is counted in the private
    // copy.
    setTimerRunning(true);
    if (interface.userLogListUserLog().isEmpty())
        m_jobEventStartDate = CalendarDate::calendarDate(Clock::current().now());
    registry.insertInRunningTimers(running, -1);
    connection.startTimeOnJobEventWithId(identifier, {});
    interface.reloadJobEventWithId(identifier);
}

void TimedJobEventSpec::stopTimer(QObject *)
{
    const QString identifier = m_uniqueIdentifier;
    const bool round = Defaults::standard().integerForKey(AutoRoundKey) == 1;
    // Rounding comes before updateServer, so that the time sent is the rounded one.
    autoRound(round);
    setTimerRunning(false);
    invalidateTimer();
    ConnectionHooks::current().startTimeOnJobEventWithId(identifier, {});
    RunningTimerRegistry &registry = RunningTimerRegistry::current();
    const TimedJobEventSpecPtr running = registry.jobEventForId(identifier);
    // The registered copy is the one updateServer sends, so it needs the same rounding and has to
    // stop ticking too.
    if (running) {
        running->autoRound(round);
        running->invalidateTimer();
        running->setTimerRunning(false);
    }
    // Must run before the removal, as it sends only registered copies. If the service refuses this
    // one, updateServer has already dropped it and the removal below finds nothing; with no
    // registered copy, the removal returns at once.
    registry.updateServer();
    registry.removeInRunningTimers(running, -1);
    // Goes out directly, without the delay that date edits have.
    setJobEventEndDateOnServer(CalendarDate::calendarDate(Clock::current().now()));
    const InterfaceHooks &interface = InterfaceHooks::current();
    // The ticks set the flag on the list's entry, so it has to be cleared there as well.
    if (const JobEventGroupSpecPtr listed = interface.jobEventListEntry(identifier)) {
        listed->setTimerRunning(false);
        interface.reloadItem(listed);
    }
}

void TimedJobEventSpec::resumeTimer()
{
    // A second call while the tick is active does nothing; a second timer would drop the first and
    // restart its second.
    if (!m_timerRunning || tickTimerActive())
        return;
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(TickMilliseconds);
    // This class is a gadget and not a QObject, so the timer itself is the connection's context.
    // The copy owns the timer, so the captured pointer cannot outlive the copy.
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { increment(); });
    m_timer->start();
    m_serverTimer = std::make_unique<QTimer>();
    m_serverTimer->setInterval(MinuteUpdateMilliseconds);
    QObject::connect(m_serverTimer.get(), &QTimer::timeout, m_serverTimer.get(), [this] { doMinuteUpdate(); });
    m_serverTimer->start();
}

void TimedJobEventSpec::invalidateTimer()
{
    m_timer.reset();
    m_serverTimer.reset();
}

bool TimedJobEventSpec::tickTimerActive() const
{
    return m_timer && m_timer->isActive();
}

void TimedJobEventSpec::increment()
{
    m_timerRunning = true;
    m_seconds += 1;
    // Carried before the fields are passed on, so the list's entry gets seconds and minutes below
    // 60.
    carrySeconds(m_hours, m_minutes, m_seconds);
    const InterfaceHooks &interface = InterfaceHooks::current();
    // Looked up anew at each tick, so an entry replaced by another object still receives the time.
    // Without an entry the count goes on in this copy alone.
    const JobEventGroupSpecPtr listed = interface.jobEventListEntry(m_uniqueIdentifier);
    if (!listed)
        return;
    if (const auto timed = asTimed(listed)) {
        timed->setMinutes(int(m_minutes));
        timed->setHours(m_hours);
        timed->setSeconds(m_seconds);
    }
    listed->setTimerRunning(true);
    interface.reloadJobEventWithId(listed->uniqueIdentifier());
}

void TimedJobEventSpec::doMinuteUpdate()
{
    const InterfaceHooks &interface = InterfaceHooks::current();
    interface.commitSelectedJobEventEditing();
    // Moves the end date along with the running timer. The call is an ordinary date edit, so it
    // waits in the listed copy's queue before it is sent.
    if (const auto listed = asTimed(interface.jobEventListEntry(m_uniqueIdentifier)))
        listed->setJobEventEndDate(CalendarDate::calendarDate(Clock::current().now()));
    interface.updateTimeline();
    NotificationCenter::defaultCenter().post(UdpateDockMenu, this);
}

void TimedJobEventSpec::autoRound(bool round)
{
    if (!round)
        return;
    // The stored event's rounding, so that the copy shows what the service bills.
    const TimedJobEvent::Time rounded = TimedJobEvent::roundedTime(m_hours, m_minutes, m_seconds);
    setHours(rounded.hours);
    setMinutes(int(rounded.minutes));
    // The seconds went into the rounding above and must not be counted again.
    setSeconds(0);
}

bool TimedJobEventSpec::checkTimerRunning() const
{
    const QList<JobEventGroupSpecPtr> listed = InterfaceHooks::current().jobEventListJobEvents();
    // Answers for the whole job event list, not for this event alone.
    return std::any_of(listed.cbegin(), listed.cend(), [](const JobEventGroupSpecPtr &jobEvent) { return jobEvent->timerRunning(); });
}

bool TimedJobEventSpec::timerRunningOnRemoteMachine() const
{
    // The flag is set but no copy is registered here, so the timer must be running on another
    // client.
    return m_timerRunning && !RunningTimerRegistry::current().jobEventForId(m_uniqueIdentifier);
}

void TimedJobEventSpec::setMinutes(int minutes)
{
    qint64 hours = m_hours;
    qint64 value = minutes;
    // With 2 h on the copy, -10 minutes becomes 1 h 50 min. With 0 h the borrowing would go below
    // zero, so the time ends at 0 h 0 min. Minutes above 59 are kept as given; timeText carries
    // them later.
    while (value < 0) {
        value += 60;
        hours -= 1;
    }
    if (hours < 0) {
        hours = 0;
        value = 0;
    }
    m_hours = uint(hours);
    m_minutes = uint(value);
}

// ---- Date edits

void TimedJobEventSpec::setJobEventStartDate(const QVariant &date)
{
    // A date that dateForEdit turns down comes back invalid, and then nothing is queued.
    if (const QDateTime start = dateForEdit(date, K::JobEventStartDate); start.isValid())
        editDate(K::JobEventStartDate, start);
}

void TimedJobEventSpec::setJobEventEndDate(const QVariant &date)
{
    if (const QDateTime end = dateForEdit(date, K::JobEventEndDate); end.isValid())
        editDate(K::JobEventEndDate, end);
}

void TimedJobEventSpec::editDate(const QString &key, const QDateTime &date)
{
    // Only the sends of the newest edit stay queued.
    m_waitingSends.clear();
    const bool editsStart = key == K::JobEventStartDate;
    QDateTime start = editsStart ? date : m_jobEventStartDate;
    QDateTime end = editsStart ? m_jobEventEndDate : date;
    const QDateTime other = editsStart ? m_jobEventEndDate : m_jobEventStartDate;
    // Without a valid other date there is nothing to cross. Equal dates do not cross either.
    const bool crosses = other.isValid() && (editsStart ? date > other : date < other);
    if (crosses) {
        // The other date moves onto the edited date's day at its own clock time.
        const int dh = other.time().hour() - date.time().hour();
        const int dm = other.time().minute() - date.time().minute();
        QDateTime moved = date;
        if (dh >= 1)
            moved = moved.addSecs(qint64(dh) * 3600);
        moved = moved.addSecs(qint64(dm) * 60);
        (editsStart ? end : start) = moved;
        // An end left before its start moves on by whole days.
        while (end < start)
            end = end.addDays(1);
    }
    // The temporary dates show the edit while it waits; a date that was neither edited nor moved
    // keeps its former value. The stored date fields are not changed here.
    m_tempStartDate = editsStart || crosses ? start : m_tempStartDate;
    m_tempEndDate = !editsStart || crosses ? end : m_tempEndDate;
    if (crosses)
        m_waitingSends.append(editsStart ? DateSend{K::JobEventEndDate, end} : DateSend{K::JobEventStartDate, start});
    // Uses start and end rather than the date passed in, because an edited end may have been
    // shifted by whole days above. A moved date is queued ahead of the edited one.
    m_waitingSends.append(editsStart ? DateSend{key, start} : DateSend{key, end});
    if (!m_dateSendTimer) {
        m_dateSendTimer = std::make_unique<QTimer>();
        m_dateSendTimer->setSingleShot(true);
        m_dateSendTimer->setInterval(DateSendMilliseconds);
        QObject::connect(m_dateSendTimer.get(), &QTimer::timeout, m_dateSendTimer.get(), [this] { sendWaitingDates(); });
    }
    // Starting an active timer restarts it, so each new edit waits the full 850 ms again.
    m_dateSendTimer->start();
}

void TimedJobEventSpec::sendWaitingDates()
{
    if (m_dateSendTimer)
        m_dateSendTimer->stop();
    // The queue is emptied before the first send, so an edit made during sending starts a fresh
    // queue and is not lost when this loop ends.
    const QList<DateSend> sends = std::exchange(m_waitingSends, {});
    for (const DateSend &send : sends)
        sendDate(send.key, send.date);
}

void TimedJobEventSpec::sendDate(const QString &key, const QDateTime &date)
{
    // Delayed and direct date sends both end here, addressed by identifier and key.
    InterfaceHooks::current().jobEventListTakeValue(m_uniqueIdentifier, {}, projectIdentifier(), date, key);
}

void TimedJobEventSpec::setJobEventStartDateOnServer(const QDateTime &date)
{
    sendDate(K::JobEventStartDate, date);
}

void TimedJobEventSpec::setJobEventEndDateOnServer(const QDateTime &date)
{
    sendDate(K::JobEventEndDate, date);
}

QString TimedJobEventSpec::newTimeFromStartAndEndDates() const
{
    // Reads the stored dates, not the temporary ones of an edit that still waits.
    return TimedJobEvent::newTimeFromStartDate(m_jobEventStartDate, m_jobEventEndDate);
}

// ---- Script commands

void TimedJobEventSpec::handleToggleTimer()
{
    // Script commands pass no sender, so they cannot force a timer over from another user.
    if (m_timerRunning)
        stopTimer(nullptr);
    else
        startTimer(nullptr);
}

void TimedJobEventSpec::handleStartTimer()
{
    // The check is needed because startTimer would stop a running timer.
    if (m_timerRunning)
        UserInterfaceServices::current().beep();
    else
        startTimer(nullptr);
}

void TimedJobEventSpec::handleStopTimer()
{
    // stopTimer does not check the flag itself; on an idle event it would still round the time and
    // send a new end date.
    if (m_timerRunning)
        stopTimer(nullptr);
    else
        UserInterfaceServices::current().beep();
}

// ---- Time texts

void TimedJobEventSpec::setJobEventTime(const QString &time)
{
    // Fields missing from the text keep their present values: "2:15" sets 2 h 15 min and leaves
    // the seconds alone.
    int minutes = int(m_minutes);
    uint seconds = m_seconds;
    const QStringList clock = time.split(u':');
    if (clock.size() > 1)
        minutes = std::max(0, leadingIntValue(clock.at(1)));
    if (clock.size() > 2)
        seconds = uint(std::max(0, leadingIntValue(clock.at(2))));
    const QStringList decimal = time.split(u'.');
    // The hours are the leading whole number in both forms.
    const uint hours = uint(std::max(0, leadingIntValue(decimal.value(0))));
    if (decimal.size() > 1) {
        // The digits after the point are read as a fraction of an hour and cut to whole minutes:
        // "1.5" gives 30 minutes, and "1.99" gives 59.
        const double fraction = leadingDoubleValue(QString(u"0."_s + decimal.at(1)));
        minutes = std::max(0, int(fraction * 60));
    }
    // The minutes are at least 0 by now, so setMinutes borrows nothing and the order of these
    // calls does not matter.
    setMinutes(minutes);
    setHours(hours);
    setSeconds(seconds);
    m_jobEventTime = QString::asprintf("%.0d:%.2d:%.2d", int(m_hours), int(m_minutes), int(m_seconds));
}

QString TimedJobEventSpec::stringFromTimeInterval(double seconds)
{
    // Fractions of a second are cut off: 3725.9 becomes 3725 and reads "1:02:05".
    const qint64 t = qint64(seconds);
    return QString::asprintf("%lld:%02lld:%02lld", t / 3600, (t % 3600) / 60, t % 60);
}

KeyPredicate TimedJobEventSpec::timedEventsPredicate()
{
    return KeyPredicate::withFormat(u"jobEventType==%@"_s, {int(TimedType)});
}
