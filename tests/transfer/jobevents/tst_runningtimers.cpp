/*
 * Tests the life of a timed job event copy: starting, ticking, rounding, stopping and editing its
 * dates and times. Most tests create a RecordingHooks, whose connection, interface and services
 * log what the copy asks of them, and then check those logs in order. A listed copy is the one
 * shown to the user. Starting it puts a second copy with the same identifier into the registry,
 * and that running copy ticks and passes its time back to the listed one. Edits of dates wait on
 * the copy until sendWaitingDates() turns them into requests, and the copy's own dates stay as
 * they were.
 */
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/TimedJobEvent.h"
#include "tests/transfer/RecordingHooks.h"
#include "tests/transfer/SpecTestSupport.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Goes through jobEventSpec() so that the tests get a copy made by the same conversion as any
// stored event. The cast yields null if that conversion ever returns another type, and the tests
// dereference the result without checking it.
std::shared_ptr<TimedJobEventSpec> timedCopy(const QString &name, uint hours = 0, uint minutes = 0, uint seconds = 0, const QDateTime &start = {},
                                             const QDateTime &end = {})
{
    TimedJobEvent stored;
    stored.setJobEventName(name);
    stored.setHours(hours);
    stored.setMinutes(minutes);
    stored.setSeconds(seconds);
    // An invalid date is not passed on, so an event made without dates keeps whatever the
    // TimedJobEvent constructor gave it.
    if (start.isValid())
        stored.setJobEventStartDate(start);
    if (end.isValid())
        stored.setJobEventEndDate(end);
    return std::dynamic_pointer_cast<TimedJobEventSpec>(jobEventSpec(stored));
}

// Dates are built in local time, so the expected days and clock times in the tables do not depend
// on converting from another zone.
QDateTime at(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::LocalTime);
}

struct Time
{
    uint hours, minutes, seconds;
};

// Takes the group type because both timed copies and the events decoded by JobEventSpecFactory are
// passed here.
Time timeOf(const JobEventGroupSpec &event)
{
    return {event.hours(), event.minutes(), event.seconds()};
}

// Pads minutes and seconds to two digits but not the hours, so 2, 5 and 8 give "2:05:08". Expected
// values in the tables must follow this form, as the comparison is between strings.
QString text(const Time &time)
{
    return QString::asprintf("%u:%02u:%02u", time.hours, time.minutes, time.seconds);
}

} // namespace

class TestRunningTimers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row. The defaults and
    // the notification center are shared by the whole process, so without it a step stored by one
    // row would still hold in the row that expects none. Tests also register observers that
    // capture their own local variables by reference, which must not outlive them.
    void init()
    {
        Defaults &defaults = Defaults::standard();
        for (const QString &key : {u"onlyAllowOneTimer"_s, u"autoRound"_s, u"roundTimeSelection"_s})
            defaults.removeObjectForKey(key);
        NotificationCenter::resetDefaultCenter();
    }

    // The rows cover no carry, one carry and two carries: at 0:59:59 the extra second fills the
    // minute, which in turn fills the hour.
    void tickCarriesIntoTheListCopy_data()
    {
        QTest::addColumn<uint>("hours");
        QTest::addColumn<uint>("minutes");
        QTest::addColumn<uint>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("second") << 2u << 5u << 7u << u"2:05:08"_s;
        QTest::newRow("minute") << 0u << 0u << 59u << u"0:01:00"_s;
        QTest::newRow("hour") << 0u << 59u << 59u << u"1:00:00"_s;
    }

    void tickCarriesIntoTheListCopy()
    {
        QFETCH(uint, hours);
        QFETCH(uint, minutes);
        QFETCH(uint, seconds);
        QFETCH(QString, expected);
        RecordingHooks hooks;
        const auto listed = timedCopy(u"call"_s);
        hooks.interface.show(listed);
        const auto running = timedCopy(u"call"_s, hours, minutes, seconds);
        // The shared identifier is the only link between the two objects. Without it the tick
        // would have no way to find the shown copy, and listed would stay at 0:00:00.
        running->setUniqueIdentifier(listed->uniqueIdentifier());

        // One direct call stands for one elapsed second, so the test needs neither a clock nor an
        // event loop.
        running->increment();
        QCOMPARE(text(timeOf(*running)), expected);
        QCOMPARE(text(timeOf(*listed)), expected);
        QVERIFY(listed->timerRunning());
        // A tick reloads the shown event once, by identifier, and triggers no other interface
        // call.
        QCOMPARE(hooks.interface.calls, QStringList{u"reload "_s + listed->uniqueIdentifier()});
    }

    // One table for the stored event and its copy, which must bill the same time.
    void storedEventAndCopyRoundAlike_data()
    {
        QTest::addColumn<QVariant>("step"); // invalid: no default stored
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // Rounding takes two steps: seconds go to the nearest minute, then minutes go up to the
        // next multiple of the step. Here 0:07:50 becomes 8 minutes, and the next multiple of 5 is
        // 10.
        QTest::newRow("up to 5") << QVariant(5) << u"0:07:50"_s << u"0:10:00"_s;
        QTest::newRow("seconds round the minute up") << QVariant(15) << u"0:07:31"_s << u"0:15:00"_s;
        QTest::newRow("seconds below half") << QVariant(15) << u"2:15:29"_s << u"2:15:00"_s;
        // The order matters: 40 seconds turn 30 minutes into 31, which is past the step and so
        // goes up to 45. Had the minutes been rounded first, 30 would have stayed.
        QTest::newRow("seconds push past a step") << QVariant(15) << u"0:30:40"_s << u"0:45:00"_s;
        QTest::newRow("seconds reach the hour") << QVariant(15) << u"0:59:30"_s << u"1:00:00"_s;
        QTest::newRow("into the next hour") << QVariant(5) << u"0:58:10"_s << u"1:00:00"_s;
        QTest::newRow("carries into hours") << QVariant(15) << u"1:59:00"_s << u"2:00:00"_s;
        QTest::newRow("whole hour stays") << QVariant(15) << u"2:00:00"_s << u"2:00:00"_s;
        // The 5 seconds are dropped before the step is applied, so an exact hour is not pushed on
        // to 1:15:00.
        QTest::newRow("whole hour and seconds") << QVariant(15) << u"1:00:05"_s << u"1:00:00"_s;
        QTest::newRow("later step stays") << QVariant(15) << u"2:15:00"_s << u"2:15:00"_s;
        QTest::newRow("past a step") << QVariant(15) << u"2:16:00"_s << u"2:30:00"_s;
        // Under half a minute rounds to zero minutes, and zero is already a multiple of the step,
        // so nothing is billed. From 30 seconds on, as in the next row, it becomes one minute and
        // therefore a full step of 15.
        QTest::newRow("nothing yet") << QVariant(15) << u"0:00:20"_s << u"0:00:00"_s;
        QTest::newRow("half a minute") << QVariant(15) << u"0:00:30"_s << u"0:15:00"_s;
        // The sign is ignored: 7 minutes with a step of -15 go up to 15, just as with 15.
        QTest::newRow("negative step by its size") << QVariant(-15) << u"0:07:00"_s << u"0:15:00"_s;
        QTest::newRow("negative step, whole hour") << QVariant(-15) << u"3:00:00"_s << u"3:00:00"_s;
        QTest::newRow("step -1 rounds seconds only") << QVariant(-1) << u"0:07:50"_s << u"0:08:00"_s;
        // A step of 0 must not reach a division or modulo. Only the seconds are rounded, so
        // 0:07:40 becomes 0:08:00.
        QTest::newRow("step 0 rounds seconds only") << QVariant(0) << u"0:07:40"_s << u"0:08:00"_s;
        // With nothing stored the step is 6, so a single minute is raised to 0:06:00.
        QTest::newRow("default step of 6") << QVariant() << u"0:01:00"_s << u"0:06:00"_s;
    }

    void storedEventAndCopyRoundAlike()
    {
        QFETCH(QVariant, step);
        QFETCH(QString, before);
        QFETCH(QString, after);
        if (step.isValid())
            Defaults::standard().setValue(u"roundTimeSelection"_s, step);
        const QStringList parts = before.split(u':');
        TimedJobEvent stored;
        stored.setHours(parts[0].toUInt());
        stored.setMinutes(parts[1].toUInt());
        stored.setSeconds(parts[2].toUInt());
        // The stored event rounds whenever asked, although init() has removed the "autoRound"
        // default.
        stored.autoRound();
        QCOMPARE(text({stored.hours(), stored.minutes(), stored.seconds()}), after);

        const auto copy = timedCopy(u"e"_s, parts[0].toUInt(), parts[1].toUInt(), parts[2].toUInt());
        // Without the "autoRound" default, false leaves the copy's time alone, while true rounds
        // regardless. The time must be unchanged after the first call for the second to start from
        // the same value.
        copy->autoRound(false);
        QCOMPARE(text(timeOf(*copy)), before);
        copy->autoRound(true);
        QCOMPARE(text(timeOf(*copy)), after);
    }

    // Follows one timer from start to stop. The event begins at 0:07:00, 65 ticks bring it to
    // 0:08:05, and stopping rounds that to 8 minutes and then up to the step of 15, giving
    // 0:15:00.
    void startRegistersARunningCopyAndStopRoundsAndSends()
    {
        TestClock clock;
        RecordingHooks hooks;
        Defaults::standard().setValue(u"autoRound"_s, 1);
        Defaults::standard().setValue(u"roundTimeSelection"_s, 15);
        const auto listed = timedCopy(u"call"_s, 0, 7, 0, at(1, 8, 0));
        hooks.interface.show(listed);
        const QString id = listed->uniqueIdentifier();
        int statusUpdates = 0;
        // The lambda counts into a local variable, so the test can tell that starting and stopping
        // each post one update.
        NotificationCenter::defaultCenter().addObserver(u"updateStatusMenuItem"_s, &hooks.registry, [&](const Notification &) { ++statusUpdates; });

        listed->startTimer(nullptr);
        // Permission is asked before the start is reported. The value false in the first request
        // means that the start is not forced, as there is no sender to carry a tag.
        QCOMPARE(hooks.connection.operations(), (QStringList{u"canChangeTimer"_s, u"startTime"_s}));
        QCOMPARE(hooks.connection.requests[0].value, QVariant(false));
        QCOMPARE(hooks.connection.requests[1].identifier, id);
        const TimedJobEventSpecPtr running = hooks.registry.jobEventForId(id);
        QVERIFY(running);
        // Two separate objects now share one identifier. Only the registered one owns an active
        // tick timer, while the listed one merely has its running flag set. If both ticked, each
        // second would count twice.
        QVERIFY(running != listed);
        QVERIFY(running->tickTimerActive());
        QVERIFY(!listed->tickTimerActive());
        QVERIFY(listed->timerRunning());
        QVERIFY(!listed->timerRunningOnRemoteMachine());
        // No log entries shown: the timer starts the event now.
        QCOMPARE(listed->jobEventStartDate(), kNow);
        QCOMPARE(statusUpdates, 1);

        // Ticks are made by hand, so the elapsed time comes from the number of calls and not from
        // the test clock.
        for (int i = 0; i < 65; ++i)
            running->increment();
        QCOMPARE(text(timeOf(*listed)), u"0:08:05"_s);

        // Emptying both logs lets the checks below use fixed positions for the requests made by
        // stopping.
        hooks.connection.requests.clear();
        hooks.interface.calls.clear();
        // The clock is moved separately because the end date is read from it, whereas the billed
        // time comes from the ticks. Both represent the same 65 seconds here.
        clock.clock.advanceSeconds(65);
        listed->stopTimer(nullptr);
        // Stopping reports through "startTime" as well, then sends the rounded time, and the end
        // date last.
        QCOMPARE(hooks.connection.operations(), (QStringList{u"startTime"_s, u"updateTime"_s, u"takeValue"_s}));
        // The time travels as an archived list of events, so it is decoded again to check what the
        // service would receive.
        const auto sent = JobEventSpecFactory::jobEventsWithData(hooks.connection.requests[1].value.toByteArray());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(text(timeOf(*sent.first())), u"0:15:00"_s);
        const Request &end = hooks.connection.requests[2];
        QCOMPARE(end.key, u"jobEventEndDate"_s);
        // The end date is the actual moment of stopping. Rounding changes the billed time but not
        // this date.
        QCOMPARE(end.value.toDateTime(), kNow.addSecs(65));
        QCOMPARE(hooks.registry.numberOfTimersRunning(), 0);
        QCOMPARE(text(timeOf(*listed)), u"0:15:00"_s);
        QVERIFY(!listed->timerRunning());
        // The test still holds the running copy after the registry has let go of it, so its tick
        // timer has to be stopped explicitly and not left to the destructor.
        QVERIFY(!running->tickTimerActive());
        QVERIFY(hooks.interface.calls.contains(u"reloadItem "_s + id));
        QCOMPARE(statusUpdates, 2);
    }

    // A second running copy of one event takes the first one's place; the first stops
    // ticking instead of running on unseen.
    void secondRunningCopyReplacesTheFirst()
    {
        RecordingHooks hooks;
        const auto listed = timedCopy(u"call"_s);
        // Copies made with copy() keep the identifier of the listed event, which is what makes the
        // registry treat them as rivals for one place.
        const auto first = std::dynamic_pointer_cast<TimedJobEventSpec>(listed->copy());
        const auto second = std::dynamic_pointer_cast<TimedJobEventSpec>(listed->copy());
        first->setTimerRunning(true);
        first->resumeTimer();
        QVERIFY(first->tickTimerActive());
        hooks.registry.insertInRunningTimers(first, -1);
        // Inserting the same copy again must not create a second entry, or a later removal could
        // leave one behind.
        hooks.registry.insertInRunningTimers(first, -1);
        QCOMPARE(hooks.registry.runningTimers().size(), 1);
        // The match is by identifier, not by object, so the second copy replaces the first
        // although they are different objects.
        hooks.registry.insertInRunningTimers(second, 0);
        QCOMPARE(hooks.registry.runningTimers(), QList<TimedJobEventSpecPtr>{second});
        QCOMPARE(hooks.registry.jobEventForId(listed->uniqueIdentifier()), second);
        QVERIFY(!first->tickTimerActive());
    }

    // The tag of the sending control decides whether the request is a forcing one: 13 asks with
    // true, 0 with false.
    void refusedChangeShowsTheSheet_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<bool>("force");
        QTest::newRow("plain control") << 0 << false;
        QTest::newRow("forcing control") << 13 << true;
    }

    void refusedChangeShowsTheSheet()
    {
        QFETCH(int, tag);
        QFETCH(bool, force);
        RecordingHooks hooks;
        // The service refuses in both rows, so even a forced request ends with the sheet. No
        // "startTime" follows, nothing is registered and the running flag stays off.
        hooks.connection.allowTimerChange = false;
        const auto listed = timedCopy(u"call"_s);
        QObject sender;
        // The tag is a dynamic property, so a plain QObject is enough as the sender.
        sender.setProperty("tag", tag);
        listed->startTimer(&sender);
        QCOMPARE(hooks.connection.operations(), QStringList{u"canChangeTimer"_s});
        QCOMPARE(hooks.connection.requests[0].value, QVariant(force));
        QCOMPARE(hooks.interface.calls, QStringList{u"timerSheet"_s});
        QCOMPARE(hooks.registry.numberOfTimersRunning(), 0);
        QVERIFY(!listed->timerRunning());
    }

    // A missing default acts like 1: a second start ends the first timer. Only a stored 0 lets
    // both run.
    void oneTimerRule_data()
    {
        QTest::addColumn<QVariant>("onlyAllowOneTimer");
        QTest::addColumn<int>("running");
        QTest::newRow("absent") << QVariant() << 1;
        QTest::newRow("one") << QVariant(1) << 1;
        QTest::newRow("several") << QVariant(0) << 2;
    }

    void oneTimerRule()
    {
        QFETCH(QVariant, onlyAllowOneTimer);
        QFETCH(int, running);
        TestClock clock;
        RecordingHooks hooks;
        if (onlyAllowOneTimer.isValid())
            Defaults::standard().setValue(u"onlyAllowOneTimer"_s, onlyAllowOneTimer);
        const auto a = timedCopy(u"A"_s);
        const auto b = timedCopy(u"B"_s);
        hooks.interface.show(a);
        hooks.interface.show(b);
        a->startTimer(nullptr);
        b->startTimer(nullptr);
        QCOMPARE(hooks.registry.numberOfTimersRunning(), running);
        QVERIFY(hooks.registry.jobEventForId(b->uniqueIdentifier()));
        // Under the one-timer rule the earlier event must also lose its running flag, or the list
        // would show two running timers while the registry holds one.
        QCOMPARE(a->timerRunning(), running == 2);
    }

    // startTimer() acts as a toggle on an event that is already running. The two "startTime"
    // requests are one for the start and one for the stop.
    void startingARunningTimerStopsIt()
    {
        TestClock clock;
        RecordingHooks hooks;
        const auto listed = timedCopy(u"call"_s);
        hooks.interface.show(listed);
        listed->handleToggleTimer();
        QCOMPARE(hooks.registry.numberOfTimersRunning(), 1);
        listed->startTimer(nullptr);
        QCOMPARE(hooks.registry.numberOfTimersRunning(), 0);
        QVERIFY(!listed->timerRunning());
        QCOMPARE(hooks.connection.operations().count(u"startTime"_s), 2);
    }

    // Unlike startTimer(), the script commands do not toggle. Stopping an idle timer beeps and
    // sends nothing, and a second start beeps and leaves the timer running. The count therefore
    // goes 1, then 2, and stays at 2 after the valid stop.
    void scriptCommandsBeepInsteadOfRepeating()
    {
        TestClock clock;
        RecordingHooks hooks;
        const auto listed = timedCopy(u"call"_s);
        hooks.interface.show(listed);
        listed->handleStopTimer();
        QCOMPARE(hooks.services.beeps, 1);
        QVERIFY(hooks.connection.requests.isEmpty());
        listed->handleStartTimer();
        listed->handleStartTimer();
        QCOMPARE(hooks.services.beeps, 2);
        QCOMPARE(hooks.registry.numberOfTimersRunning(), 1);
        listed->handleStopTimer();
        QCOMPARE(hooks.registry.numberOfTimersRunning(), 0);
        QCOMPARE(hooks.services.beeps, 2);
    }

    void timerOfAnotherMachine()
    {
        RecordingHooks hooks;
        const auto listed = timedCopy(u"call"_s);
        // The running flag is set but the registry holds no copy for this identifier, and that
        // combination is what counts as running elsewhere.
        listed->setTimerRunning(true);
        QVERIFY(listed->timerRunningOnRemoteMachine());
    }

    // The minute update is called on the running copy, but the new end date waits on the listed
    // one, which is where it must be sent from.
    void minuteUpdateSendsTheEndDateAfterTheDelay()
    {
        TestClock clock;
        RecordingHooks hooks;
        const auto listed = timedCopy(u"call"_s, 0, 0, 0, kNow.addSecs(-600));
        hooks.interface.show(listed);
        listed->startTimer(nullptr);
        const TimedJobEventSpecPtr running = hooks.registry.jobEventForId(listed->uniqueIdentifier());
        const void *sender = nullptr;
        // Only the address of the posting object is kept, for comparison with the running copy.
        NotificationCenter::defaultCenter().addObserver(u"udpateDockMenu"_s, nullptr, [&](const Notification &n) { sender = n.object; });
        hooks.connection.requests.clear();
        hooks.interface.calls.clear();
        clock.clock.advanceSeconds(60);
        const QDateTime endBefore = listed->jobEventEndDate();

        running->doMinuteUpdate();
        // Open edits are committed before the timeline is redrawn.
        QCOMPARE(hooks.interface.calls, (QStringList{u"commitEditing"_s, u"updateTimeline"_s}));
        QCOMPARE(sender, static_cast<const void *>(running.get()));
        QVERIFY(hooks.connection.requests.isEmpty());
        QVERIFY(listed->hasWaitingDates());
        // Sends the waiting date at once, so the test need not wait for the delay to pass.
        listed->sendWaitingDates();
        QCOMPARE(hooks.connection.requests.size(), 1);
        QCOMPARE(hooks.connection.requests[0].key, u"jobEventEndDate"_s);
        QCOMPARE(hooks.connection.requests[0].value.toDateTime(), kNow.addSecs(60));
        // Sending does not alter the copy: its end date changes only when the service answers.
        QCOMPARE(listed->jobEventEndDate(), endBefore);
    }

    void dateEditsMoveTheOtherDate_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QDateTime>("edited");
        QTest::addColumn<QList<QDateTime>>("sentStarts");
        QTest::addColumn<QList<QDateTime>>("sentEnds");
        const QList<QDateTime> none;
        QTest::newRow("start inside") << at(2, 10, 0) << at(2, 12, 0) << u"jobEventStartDate"_s << at(2, 9, 0) << QList<QDateTime>{at(2, 9, 0)} << none;
        // The new start on the 5th lies after the end on the 1st, so the end moves to the 5th and
        // keeps its clock time of 17:30.
        QTest::newRow("start past the end") << at(1, 8, 0) << at(1, 17, 30) << u"jobEventStartDate"_s << at(5, 9, 0) << QList<QDateTime>{at(5, 9, 0)}
                                            << QList<QDateTime>{at(5, 17, 30)};
        // The end's clock time is earlier than the new start's: a day later, never negative.
        QTest::newRow("start past an earlier clock time")
            << at(1, 8, 0) << at(1, 10, 45) << u"jobEventStartDate"_s << at(2, 15, 50) << QList<QDateTime>{at(2, 15, 50)} << QList<QDateTime>{at(3, 15, 45)};
        // Both dates move here. The start goes to the day of the new end and keeps 10:30. As 9:00
        // on that day would still be before it, the end is sent as 9:00 one day later, on the 2nd,
        // not as typed.
        QTest::newRow("end before the start") << at(2, 10, 30) << at(2, 12, 0) << u"jobEventEndDate"_s << at(1, 9, 0) << QList<QDateTime>{at(1, 10, 30)}
                                              << QList<QDateTime>{at(2, 9, 0)};
        QTest::newRow("end after the start") << at(2, 10, 30) << at(2, 12, 0) << u"jobEventEndDate"_s << at(2, 18, 0) << none << QList<QDateTime>{at(2, 18, 0)};
    }

    void dateEditsMoveTheOtherDate()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, key);
        QFETCH(QDateTime, edited);
        QFETCH(QList<QDateTime>, sentStarts);
        QFETCH(QList<QDateTime>, sentEnds);
        RecordingHooks hooks;
        const auto event = timedCopy(u"call"_s, 1, 0, 0, start, end);
        if (key == u"jobEventStartDate"_s)
            event->setJobEventStartDate(edited);
        else
            event->setJobEventEndDate(edited);
        // Setting a date only queues it. Nothing may reach the service before the waiting dates
        // are sent.
        QVERIFY(hooks.connection.requests.isEmpty());
        event->sendWaitingDates();

        QList<QDateTime> starts;
        QList<QDateTime> ends;
        // Sorts the requests by key, so that an unexpected extra date shows up as a longer list.
        // The parent is empty because the event belongs to no group.
        for (const Request &request : std::as_const(hooks.connection.requests)) {
            QCOMPARE(request.identifier, event->uniqueIdentifier());
            QVERIFY(request.parent.isEmpty());
            (request.key == u"jobEventStartDate"_s ? starts : ends).append(request.value.toDateTime());
        }
        QCOMPARE(starts, sentStarts);
        QCOMPARE(ends, sentEnds);
        // The edited date goes last, after the date it moved, each as an edit of the
        // job event list so that it can be undone.
        QCOMPARE(hooks.connection.requests.last().key, key);
        QCOMPARE(hooks.interface.calls.size(), hooks.connection.requests.size());
        QCOMPARE(hooks.interface.calls.last(), u"listTakeValue "_s + key);
        // The copy keeps its dates until the service answers.
        QCOMPARE(event->jobEventStartDate(), start);
        QCOMPARE(event->jobEventEndDate(), end);
    }

    void newestDateEditWins()
    {
        RecordingHooks hooks;
        const auto event = timedCopy(u"call"_s, 1, 0, 0, at(2, 10, 0), at(2, 12, 0));
        event->setJobEventStartDate(at(2, 9, 0));
        // A date given as text takes the same path as a QDateTime, and it replaces the 9:00 still
        // waiting, so one request goes out.
        event->setJobEventStartDate(u"2026-03-02 09:15:00 -0500"_s);
        event->sendWaitingDates();
        QCOMPARE(hooks.connection.requests.size(), 1);
        QCOMPARE(hooks.connection.requests[0].value.toDateTime(), at(2, 9, 15));

        hooks.connection.requests.clear();
        event->setJobEventStartDate(at(2, 14, 0)); // past the end: would move it too
        // This edit discards the waiting start together with the end it would have moved. The copy
        // still starts at 10:00, so an end of 13:00 is valid and is sent alone.
        event->setJobEventEndDate(at(2, 13, 0));
        event->sendWaitingDates();
        QCOMPARE(hooks.connection.operations(), QStringList{u"takeValue"_s});
        QCOMPARE(hooks.connection.requests[0].key, u"jobEventEndDate"_s);

        hooks.connection.requests.clear();
        // Qt Test fails the function if this warning does not appear, so the message is part of
        // what is checked.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"not a date for \"jobEventEndDate\""_s));
        event->setJobEventEndDate(u"tomorrow"_s);
        event->sendWaitingDates();
        QVERIFY(hooks.connection.requests.isEmpty());
    }

    // The event starts at 9:04:03, so parts missing from the typed text show up as 4 minutes or 3
    // seconds. "1.5" sets 1 hour and 0.5 × 60 = 30 minutes and keeps the seconds. A negative
    // fraction gives 0 minutes, and "2" replaces the hours alone.
    void timeTexts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("time");
        QTest::newRow("clock") << u"1:30:15"_s << u"1:30:15"_s;
        QTest::newRow("no hours") << u"0:05:09"_s << u"0:05:09"_s;
        QTest::newRow("decimal hours") << u"1.5"_s << u"1:30:03"_s;
        QTest::newRow("negative fraction") << u"1.-5"_s << u"1:00:03"_s;
        QTest::newRow("hours only keep the rest") << u"2"_s << u"2:04:03"_s;
    }

    void timeTexts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, time);
        const auto event = timedCopy(u"e"_s, 9, 4, 3);
        QVERIFY(event->takeValueForKey(typed, u"jobEventTime"_s));
        QCOMPARE(text(timeOf(*event)), time);
    }

    // Negative minutes are taken from the hours: 2:00 with -30 becomes 1:30. With no hour left to
    // borrow from, the time stops at zero, since the unsigned fields would otherwise wrap to huge
    // values.
    void negativeMinutesBorrowHours()
    {
        const auto event = timedCopy(u"e"_s, 2, 0, 0);
        event->setMinutes(-30);
        QCOMPARE(text(timeOf(*event)), u"1:30:00"_s);
        event->setHours(0);
        event->setMinutes(-5);
        QCOMPARE(text(timeOf(*event)), u"0:00:00"_s);
    }

    // Fractions are cut, not rounded: 5400.9 counts as 5400 seconds, which is 1:30:00. Hours are
    // not padded and may have two digits, as 36061 = 10 × 3600 + 60 + 1 shows.
    void stringFromTimeInterval_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fraction dropped") << 5400.9 << u"1:30:00"_s;
        QTest::newRow("seconds") << 59.0 << u"0:00:59"_s;
        QTest::newRow("ten hours") << 36061.0 << u"10:01:01"_s;
    }

    void stringFromTimeInterval()
    {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(TimedJobEventSpec::stringFromTimeInterval(seconds), expected);
    }
};

// Provides an event loop without a GUI. The moc file has to be included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestRunningTimers)
#include "tst_runningtimers.moc"
