/*
 * Checks the time, dates, timer and log of a TimedJobEvent, and the forms in which the event and
 * its UserLog entries are stored. Time runs on a fixed clock that is set back before each test, so
 * a timer takes no real waiting and its dates can be compared exactly. Hours, minutes and seconds
 * are compared as one value, with helpers that move them in and out of an event. Locale, defaults
 * and the register of recurrence rules are shared by the whole process, so they are reset in init
 * or at the end of the test that fills them.
 */
#include "ModelTestSupport.h"

#include "foundation/dates/Clock.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/RecurrenceEvent.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/ProjectLoading.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// All test dates fall in March 2009 and in local time, so a test names just the day and the time.
QDateTime at(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2009, 3, day), QTime(hour, minute, second), Qt::LocalTime);
}

// Groups the three parts so that one QCOMPARE covers them. The comparison operator is needed for
// that, and toString below lets a failure print both values.
struct Time
{
    uint hours, minutes, seconds;
    friend bool operator==(const Time &a, const Time &b) { return a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds; }
};

// QCOMPARE finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Time. Qt Test frees the text with delete[], which is why it is copied with qstrdup.
char *toString(const Time &time)
{
    return qstrdup(QByteArray(QByteArray::number(time.hours) + ':' + QByteArray::number(time.minutes) + ':' + QByteArray::number(time.seconds)).constData());
}

Time timeOf(const TimedJobEvent &event)
{
    return {event.hours(), event.minutes(), event.seconds()};
}

void setTime(TimedJobEvent &event, const Time &time)
{
    event.setHours(time.hours);
    event.setMinutes(time.minutes);
    event.setSeconds(time.seconds);
}

// An action of 1 makes a start entry and any other value a stop entry. The date replaces the one
// set at creation, so entries can be placed anywhere in the day.
UserLogPtr entry(int action, const QString &user, const QDateTime &date)
{
    UserLogPtr log = action == 1 ? UserLog::initWithTimerStarted() : UserLog::initWithTimerStopped();
    log->setUser(user);
    log->setUserLogDate(date);
    return log;
}

} // namespace

// Lets QVariant hold a Time, which the data columns and QFETCH need. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Time)

class TestTimedJobEvent : public QObject
{
    Q_OBJECT

private:
    // m_clock refers to a member of m_time, so m_time must stay declared first: members are
    // initialised in the order of their declaration.
    TestClock m_time;
    FixedClock &m_clock = m_time.clock;

private Q_SLOTS:
    // Qt Test calls this before each test and each data row. It undoes the locale set by the
    // parsing and clock text tests and the decimal setting left by timeBetweenDates.
    void init()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_clock.setNow(kNow);
        Defaults::standard().removeObjectForKey(u"roundTimeSelection"_s);
        Defaults::standard().removeObjectForKey(u"showTimeInDecimal"_s);
    }

    void parsesTypedTimes_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Time>("before");
        QTest::addColumn<Time>("expected");
        const Time zero{0, 0, 0};
        QTest::newRow("clock") << u"en_US"_s << u"1:30"_s << zero << Time{1, 30, 0};
        QTest::newRow("clock with seconds") << u"en_US"_s << u"1:30:15"_s << zero << Time{1, 30, 15};
        // The fraction is a part of an hour: 0.5 times 60 gives 30 minutes, and 0.25 gives 15.
        QTest::newRow("decimal half") << u"en_US"_s << u"1.5"_s << zero << Time{1, 30, 0};
        QTest::newRow("decimal quarter") << u"en_US"_s << u"1.25"_s << zero << Time{1, 15, 0};
        // The decimal sign is that of the default locale, so German text uses a comma.
        QTest::newRow("decimal comma") << u"de_DE"_s << u"1,5"_s << zero << Time{1, 30, 0};
        // A single whole number replaces just the hours; the 45 minutes and 50 seconds set before
        // stay.
        QTest::newRow("hours only keep the rest") << u"en_US"_s << u"2"_s << Time{3, 45, 50} << Time{2, 45, 50};
        QTest::newRow("minutes carry") << u"en_US"_s << u"1:75"_s << zero << Time{2, 15, 0};
        QTest::newRow("minutes carry from zero") << u"en_US"_s << u"0:90"_s << zero << Time{1, 30, 0};
        // Carrying goes through every part: 90 seconds leave 30 and add a minute, 59 plus 1 makes
        // 60 minutes, and these become one hour.
        QTest::newRow("seconds carry") << u"en_US"_s << u"0:59:90"_s << zero << Time{1, 0, 30};
        QTest::newRow("negative counts as 0") << u"en_US"_s << u"-1:-30"_s << zero << Time{0, 0, 0};
        // Text that is not a number counts as 0 hours. Like any entry without a colon or fraction,
        // it leaves minutes and seconds alone.
        QTest::newRow("text") << u"en_US"_s << u"soon"_s << Time{1, 2, 3} << Time{0, 2, 3};
    }

    void parsesTypedTimes()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(Time, before);
        QFETCH(Time, expected);
        // The locale has to be set before the text is parsed, since the parser reads the default
        // one.
        QLocale::setDefault(QLocale(locale));
        TimedJobEvent event;
        setTime(event, before);
        event.setJobEventTime(text);
        QCOMPARE(timeOf(event), expected);
        // The stored interval is the total in seconds, after carrying: 1:30:15 is stored as 5415.
        QCOMPARE(event.dictionary().value(u"timeInterval"_s).toDouble(), double(expected.hours * 3600 + expected.minutes * 60 + expected.seconds));
        // This text leaves the hours without a leading zero and shows seconds, unlike
        // jobEventTime, which gives 01:05.
        QCOMPARE(event.updatedJobEventTime(), QString::asprintf("%u:%02u:%02u", expected.hours, expected.minutes, expected.seconds));
    }

    void timeTextCarriesAndShowsQuantity()
    {
        TimedJobEvent event;
        event.setHours(1);
        event.setMinutes(5);
        QCOMPARE(event.jobEventTime(), u"01:05"_s);
        event.setQuantity(2.5f);
        QCOMPARE(event.jobEventTime(), u"(2.5) 01:05"_s);
        // One call adds one minute, so 5 becomes 6.
        event.increment();
        QCOMPARE(event.minutes(), 6u);
    }

    void startDateRules()
    {
        TimedJobEvent event;
        // The forced setter skips the rules of the normal start setter, so each case begins from
        // known dates.
        event.forceSetJobEventStartDate(at(1, 9, 0));
        event.setJobEventEndDate(at(1, 18, 0));

        // A day chosen in a calendar (midnight) takes the current time of day.
        event.setJobEventStartDate(at(1, 0, 0));
        QCOMPARE(event.jobEventStartDate(), at(1, 14, 5, 27));
        QCOMPARE(event.jobEventEndDate(), at(1, 18, 0));

        // Moving to a later day keeps both times of day.
        event.forceSetJobEventStartDate(at(1, 9, 0));
        event.setPrimitiveJobEventEndDate(at(1, 10, 30));
        // Only the day of the new date is used here. The start keeps 09:00 instead of taking
        // 11:00, and the end moves by the same three days and keeps 10:30.
        event.setJobEventStartDate(at(4, 11, 0));
        QCOMPARE(event.jobEventStartDate(), at(4, 9, 0));
        QCOMPARE(event.jobEventEndDate(), at(4, 10, 30));

        // An earlier start is taken as it is; the end setter pulls the start back.
        event.setJobEventStartDate(at(3, 8, 15));
        QCOMPARE(event.jobEventStartDate(), at(3, 8, 15));
        // The new end lies before the start on the 3rd, so the start is set to the end and the
        // event never has a negative length.
        event.setJobEventEndDate(at(2, 17, 0));
        QCOMPARE(event.jobEventStartDate(), at(2, 17, 0));

        event.calculateEndDateFromTime(); // no time: the end is the start
        QCOMPARE(event.jobEventEndDate(), at(2, 17, 0));
        event.setHours(2);
        event.setMinutes(10);
        // The seconds do not reach the end date: 17:00 plus 2:10:50 gives 19:10 exactly.
        event.setSeconds(50);
        event.calculateEndDateFromTime();
        QCOMPARE(event.jobEventEndDate(), at(2, 19, 10));
    }

    // Loading must not pass the start through the setter that gives a midnight date the current
    // time, or an event stored at 00:00 would change whenever it is read.
    void storedMidnightStartSurvivesReading()
    {
        TimedJobEvent event;
        event.forceSetJobEventStartDate(at(1, 0, 0));
        event.setPrimitiveJobEventEndDate(at(1, 1, 0));
        TimedJobEvent loaded;
        loaded.loadWithDictionary(event.dictionary());
        QCOMPARE(loaded.jobEventStartDate(), at(1, 0, 0));
        QCOMPARE(loaded.jobEventEndDate(), at(1, 1, 0));
    }

    void timerStartsAndStopsOnTheModel()
    {
        RecordingOwner project;
        auto event = std::make_shared<TimedJobEvent>();
        project.adopt(event);
        event->forceSetJobEventStartDate(at(1, 9, 0));
        event->setPrimitiveJobEventEndDate(at(1, 18, 0));

        // With an empty log the timer replaces the planned start of 09:00 by the current time.
        // Later calls find entries in the log and leave the start alone.
        event->startTimer(nullptr, u"ann"_s, u"C1"_s);
        QCOMPARE(event->jobEventStartDate(), kNow); // the first start sets the start date
        QVERIFY(event->timerRunning());
        QCOMPARE(project.timerStates, QList<bool>{true});
        QCOMPARE(event->userLog().size(), 1);
        QCOMPARE(event->userLog().at(0)->timerAction(), 1);
        QCOMPARE(event->userLog().at(0)->userId(), u"C1"_s);

        m_clock.advanceSeconds(600);
        // The same call stops a running timer, even for another user. The stop is logged under
        // bob, who made it, and the end date becomes the current time.
        event->startTimer(nullptr, u"bob"_s, u"C2"_s); // a running timer stops
        QVERIFY(!event->timerRunning());
        QCOMPARE(event->jobEventEndDate(), kNow.addSecs(600));
        QCOMPARE(event->jobEventStartDate(), kNow); // the log was not empty
        QCOMPARE(event->userLog().size(), 2);
        QCOMPARE(event->userLog().at(1)->timerAction(), 0);
        QCOMPARE(event->userLog().at(1)->user(), u"bob"_s);
        QCOMPARE(project.timerStates, (QList<bool>{true, false}));
    }

    void timerLogSummary()
    {
        TimedJobEvent event;
        event.setJobEventRate(40);
        // Starts and stops are paired by user, not by position: bob's stop is added last but still
        // belongs to his start at 10:05. Ann's stop at 11:50 and eve's at 11:55 have no open
        // start.
        for (const UserLogPtr &log :
             {entry(1, u"ann"_s, at(1, 10, 0)), entry(1, u"bob"_s, at(1, 10, 5)), entry(0, u"ann"_s, at(1, 11, 10, 30)), entry(0, u"ann"_s, at(1, 11, 50)),
              entry(0, u"eve"_s, at(1, 11, 55)), entry(1, u"ann"_s, at(1, 12, 0)), entry(0, u"ann"_s, at(1, 12, 20)), entry(0, u"bob"_s, at(1, 10, 6, 59))})
            event.insertInUserLog(log, event.userLog().size());
        // One warning is expected for each of the two unmatched stops. They must be announced
        // before the report is made, and the test fails if one of them does not come.
        QTest::ignoreMessage(QtWarningMsg, "server:found end user log with no beginning, ignoring");
        QTest::ignoreMessage(QtWarningMsg, "server:found end user log with no beginning, ignoring");
        const QVariantList summaries = event.userLogReportDictionaries().toList();
        // Eve has no complete pair and gets no summary at all.
        QCOMPARE(summaries.size(), 2);
        const QVariantMap ann = summaries.at(0).toMap();
        QCOMPARE(ann.value(u"name"_s).toString(), u"ann"_s);
        // Seconds are cut from each pair, not rounded: 70 minutes 30 seconds count as 70, and with
        // the later 20 minutes this makes 5400 seconds. Bob's 1 minute 59 seconds give 60.
        QCOMPARE(ann.value(u"totalTimeInterval"_s).value<Decimal>().toString(), u"5400"_s); // 70 + 20 minutes
        QCOMPARE(ann.value(u"rate"_s).value<Decimal>().toString(), u"40"_s);
        const QVariantMap bob = summaries.at(1).toMap();
        QCOMPARE(bob.value(u"totalTimeInterval"_s).value<Decimal>().toString(), u"60"_s);

        // A start that is never stopped adds nothing.
        TimedJobEvent open;
        open.insertInUserLog(entry(1, u"ann"_s, at(1, 9, 0)), 0);
        QCOMPARE(open.userLogReportDictionaries().toList().value(0).toMap().value(u"totalTimeInterval"_s).value<Decimal>().toString(), u"0"_s);
    }

    void timerLogOperations()
    {
        TimedJobEvent event;
        const UserLogPtr first = entry(1, u"a"_s, at(1, 9, 0));
        const UserLogPtr second = entry(0, u"a"_s, at(1, 10, 0));
        // The result tells whether the log has entries: false here, and true further down once one
        // is in it.
        QVERIFY(!event.loadUserLog());
        event.insertInUserLog(second, 0);
        event.insertInUserLog(first, 0);
        QCOMPARE(event.userLog(), (QList<UserLogPtr>{first, second}));
        // Index 1 belongs to the second entry, yet the first one goes, because the entry passed in
        // decides.
        event.removeInUserLog(first, 1); // that very entry, whatever the index
        QCOMPARE(event.userLog(), QList<UserLogPtr>{second});
        event.replaceObjectInUserLogAtIndex(0, first);
        QCOMPARE(event.userLog(), QList<UserLogPtr>{first});
        QVERIFY(event.loadUserLog());
        QVERIFY(first->startDateAsString().startsWith(u"9:00"_s)); // the short time style
        QVERIFY(first->endDateAsString().isNull());
        QVERIFY(second->startDateAsString().isNull());
        QVERIFY(second->endDateAsString().contains(u"10:00"_s));
    }

    void userLogStoredForm()
    {
        // The date is stored in UTC and compared as a moment, so 15:00 UTC equals 10:00 local
        // time, five hours behind. The stored map has no user keys, and writing the entry out
        // again must not add empty ones.
        const QVariantMap stored{{u"userLogDate"_s, QDateTime(QDate(2009, 3, 1), QTime(15, 0), QTimeZone::utc())}, {u"timerAction"_s, qint64(1)}};
        UserLog log;
        QVERIFY(log.loadWithDictionary(stored));
        QVERIFY(log.user().isNull());
        QVERIFY(log.userId().isNull());
        QCOMPARE(log.userLogDate(), at(1, 10, 0));
        QCOMPARE(log.dictionary(), stored);

        UserLog absent;
        // A date may also be text with an offset. A missing action reads as 0, a stop, but an
        // entry without a date fails to load.
        QVERIFY(absent.loadWithDictionary({{u"userLogDate"_s, u"2009-03-01 10:00:00 -0500"_s}}));
        QCOMPARE(absent.timerAction(), 0);
        QVERIFY(!UserLog().loadWithDictionary({{u"timerAction"_s, 0}}));

        // An entry whose date cannot be read is left out of the event's log.
        TimedJobEvent event;
        // The list holds one good entry, one with an unreadable date and a number that is no
        // dictionary. The bad ones are dropped without failing the whole event.
        event.loadWithDictionary(
            {{u"jobEventType"_s, 0}, {u"userLog"_s, QVariantList{stored, QVariantMap{{u"userLogDate"_s, u"never"_s}}, 5}}, {u"occurrenceDate"_s, kNow}});
        QCOMPARE(event.userLog().size(), 1);
        QCOMPARE(event.occurrenceDate(), kNow);
        QCOMPARE(event.dictionary().value(u"userLog"_s).toList(), QVariantList{stored});
    }

    void userLogArchiveLeavesOutTheConnection()
    {
        UserLog log;
        log.setUser(u"ann"_s);
        log.setUserId(u"C1"_s);
        log.setTimerAction(0);
        // The archive carries the user name, action and date but not the userId, which comes back
        // null.
        const UserLogPtr copy = UserLog::initWithData(KeyedArchiver::archivedData(log));
        QVERIFY(copy);
        QCOMPARE(copy->user(), u"ann"_s);
        QVERIFY(copy->userId().isNull());
        QCOMPARE(copy->timerAction(), 0);
        QCOMPARE(copy->userLogDate(), log.userLogDate());
    }

    void readsCalendarEvents()
    {
        const auto rule = std::make_shared<RecurrenceEvent>();
        rule->setUniqueIdentifier(u"R1"_s);
        // The event finds its rules by identifier while it is being read, so R1 must be registered
        // first. R2 is not registered and is left out of the result.
        RecurrenceEvent::addRecurrenceEvent(rule);
        TimedJobEvent event;
        {
            event.initWithiCalEventDictionary({{u"start date"_s, at(2, 9, 15)},
                                               {u"end date"_s, at(2, 11, 45, 30)},
                                               {u"summary"_s, u"Standup"_s},
                                               {u"description"_s, u"daily"_s},
                                               {u"recordIdentifier"_s, u"EV-1"_s},
                                               {u"recurrences"_s, QVariantList{u"R1"_s, u"R2"_s}}});
        }
        QCOMPARE(event.jobEventStartDate(), at(2, 9, 15));
        QCOMPARE(event.jobEventEndDate(), at(2, 11, 45, 30));
        QCOMPARE(event.jobEventName(), u"Standup"_s);
        QCOMPARE(event.jobEventNotes(), u"daily"_s);
        QCOMPARE(event.uniqueIdentifier(), u"EV-1"_s);
        QCOMPARE(event.recurrences(), QList<ArchivablePtr>{rule});
        RecurrenceEvent::removeAllRecurrenceEvents();
        // The dictionary gives no duration. The time comes from the two dates: 09:15:00 to
        // 11:45:30 is 2:30:30.
        QCOMPARE(timeOf(event), (Time{2, 30, 30}));
    }

    void timeBetweenDates_data()
    {
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        // Seconds are rounded to the nearest minute: 5380 are 89 minutes 40 seconds and give 90
        // minutes, while 89 seconds give 1 minute. The last part is always a single 0 in these
        // texts.
        QTest::newRow("clock") << false << 5380 << u"01:30:0"_s;
        QTest::newRow("rounds to the minute") << false << 89 << u"00:01:0"_s;
        QTest::newRow("decimal") << true << 5400 << u"1.5"_s;
        // Trailing zeros are dropped but the decimal point stays, so two hours read as "2.".
        QTest::newRow("decimal whole") << true << 7200 << u"2."_s;
        // Rounding to the minute comes first: 4000 seconds become 67 minutes, and 67 / 60 is 1.12.
        // Dividing the seconds directly would give 1.11.
        QTest::newRow("decimal two places") << true << 4000 << u"1.12"_s;
    }

    void timeBetweenDates()
    {
        QFETCH(bool, decimal);
        QFETCH(int, seconds);
        QFETCH(QString, text);
        Defaults::standard().setValue(u"showTimeInDecimal"_s, decimal);
        TimedJobEvent event;
        event.forceSetJobEventStartDate(at(1, 9, 0));
        event.setPrimitiveJobEventEndDate(at(1, 9, 0).addSecs(seconds));
        QCOMPARE(event.newTimeFromStartAndEndDates(), text);
    }

    void clockTextsFollowTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // The 12-hour text carries no AM or PM, and neither form puts a zero before a single-digit
        // hour.
        QTest::newRow("12-hour") << u"en_US"_s << u"9:05"_s << u"2:30"_s;
        QTest::newRow("24-hour") << u"de_DE"_s << u"9:05"_s << u"14:30"_s;
    }

    void clockTextsFollowTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QLocale::setDefault(QLocale(locale));
        TimedJobEvent event;
        event.forceSetJobEventStartDate(at(1, 9, 5));
        event.setPrimitiveJobEventEndDate(at(1, 14, 30));
        QCOMPARE(event.jobEventStartTime(), start);
        QCOMPARE(event.jobEventEndTime(), end);
    }

    void storedFormKeepsTheLog()
    {
        auto event = std::make_shared<TimedJobEvent>();
        // The timer works here without an owning project, so the log and dates depend on the event
        // alone.
        event->startTimer(nullptr, u"ann"_s, u"C1"_s);
        m_clock.advanceSeconds(90);
        event->stopTimer(nullptr, u"ann"_s, u"C1"_s);
        event->setOccurrenceDate(at(3, 9, 0));
        const QVariantMap stored = event->dictionary();
        QCOMPARE(stored.value(u"userLog"_s).toList().size(), 2);
        JobEventPtr loaded;
        {
            // The loading scope covers just the factory call and has ended before the loaded event
            // is compared.
            ProjectLoading::Scope loading;
            loaded = JobEventFactory::jobEventWithDictionary(stored);
        }
        QCOMPARE(loaded->dictionary(), stored);

        // The second way of storing goes through the keyed archive. The factory returns the base
        // type, so a cast is needed to reach the log and the occurrence date.
        const JobEventPtr copy = JobEventFactory::initWithData(event->data());
        QVERIFY(copy);
        const auto timed = std::dynamic_pointer_cast<TimedJobEvent>(copy);
        QCOMPARE(timed->userLog().size(), 2);
        QCOMPARE(timed->occurrenceDate(), at(3, 9, 0));
        QCOMPARE(timed->userLog().at(1)->userLogDate(), kNow.addSecs(90));
    }
};

QTEST_GUILESS_MAIN(TestTimedJobEvent)
#include "tst_timedjobevent.moc"
