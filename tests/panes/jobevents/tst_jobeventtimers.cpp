/*
 * Drives the timer commands of the job event list and checks their effect in the places that must
 * agree: the registry of running timers, the list's own copies of the events and what the service
 * has stored. Each test works on a newly started fixture and must leave no timer behind, because
 * the registry is shared by the tests. Results that come back through the service are awaited with
 * the QTRY macros, which keep the event loop running until they arrive.
 */
#include "JobEventsTestSupport.h"

#include "controls/lists/JobEventOutlineView.h"
#include "foundation/plist/PropertyList.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/Project.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using JobEventsTest::Fixture;

// Timers from the job event list against the real in-process service: starting and
// stopping the selected event, starting without a selection, stopping all, rounding by
// hand and the service's toggle push.
class TestJobEventTimers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_fixture.start());
        // With 0 a second timer does not stop the first; stopAllTimers() relies on two running at
        // once.
        Defaults::standard().setValue(u"onlyAllowOneTimer"_s, 0);
    }
    void cleanup()
    {
        // Qt Test calls cleanup() after a failed check too, so a test that returned early still
        // has its timers stopped, while the fixture is still up. A timer left in the registry
        // would upset the counts of the next test.
        RunningTimerRegistry::current().stopAllTimers(nullptr);
        Defaults::standard().removeObjectForKey(u"onlyAllowOneTimer"_s);
        m_fixture.stop();
    }
    void startAndStopTheSelected();
    void startWithoutSelection();
    void startWithoutSelectionNeedsATimedEvent();
    void stopAllTimers();
    void roundTime_data();
    void roundTime();
    void togglePush();

private:
    JobEventListController &list() { return *m_fixture.list; }
    // The timer actions of the event's log as the shown project's file holds them.
    QList<int> storedTimerActions(const QString &id) const;
    Fixture m_fixture;
};

QList<int> TestJobEventTimers::storedTimerActions(const QString &id) const
{
    // Only the file of the fixture's first project is read, so an event of the second gives an
    // empty list. An unreadable file does too, which fails the caller's comparison instead of
    // stopping the run.
    const QString path = QDir(Project::projectSavePath()).filePath(m_fixture.first + u'.' + Project::FileExtension);
    QList<int> actions;
    for (const QVariant &event : PropertyList::readFile(path).value_or(QVariant()).toMap().value(u"jobEvents"_s).toList()) {
        if (event.toMap().value(u"uniqueIdentifier"_s) != id)
            continue;
        for (const QVariant &entry : event.toMap().value(u"userLog"_s).toList())
            actions.append(entry.toMap().value(u"timerAction"_s).toInt());
    }
    return actions;
}

void TestJobEventTimers::startAndStopTheSelected()
{
    const QString id = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s);
    QVERIFY(list().selectJobEvent(id));
    // Created after the selection, so that only signals caused by the timer are recorded.
    QSignalSpy logged(&list(), &JobEventListController::selectedTimedJobEventChanged);
    list().startTimer();
    // The registry must know the timer as soon as startTimer() returns; the list's copy may follow
    // later.
    QVERIFY(RunningTimerRegistry::current().jobEventForId(id));
    QTRY_VERIFY(Fixture::shown(id)->timerRunning());
    QVERIFY(!logged.isEmpty());
    // The start is saved by the service as it comes, not with the next update of times.
    QCOMPARE(storedTimerActions(id), QList<int>{UserLog::TimerStarted});
    // The same command on an event whose timer runs stops it. The log keeps the start and gains a
    // stop as its second entry.
    list().startTimer();
    QTRY_VERIFY(!RunningTimerRegistry::current().jobEventForId(id));
    QTRY_VERIFY(!Fixture::shown(id)->timerRunning());
    QTRY_VERIFY(!m_fixture.stored(id)->timerRunning());
    QCOMPARE(storedTimerActions(id), (QList<int>{UserLog::TimerStarted, UserLog::TimerStopped}));
}

void TestJobEventTimers::startWithoutSelection()
{
    // An event that sorts after the new one: the outline's last row is not the new event.
    const QString later = m_fixture.add(JobEventGroupSpec::TimedType, u"Later"_s, {{u"jobEventStartDate"_s, JobEventsTest::at(28)}});
    list().outlineView()->clearSelection();
    list().startTimer();
    QTRY_COMPARE(list().countOfJobEvents(), 2);
    QCOMPARE(RunningTimerRegistry::current().numberOfTimersRunning(), 1);
    // The count of 1 checked above guarantees that first() has an element.
    const TimedJobEventSpecPtr running = RunningTimerRegistry::current().runningTimers().first();
    QVERIFY(running->uniqueIdentifier() != later);
    QVERIFY(Fixture::shown(running->uniqueIdentifier()));
    QVERIFY(!Fixture::shown(later)->timerRunning());
    QCOMPARE(list().jobEvents().last()->uniqueIdentifier(), later);
    QVERIFY(m_fixture.alerts.titles.isEmpty());
}

void TestJobEventTimers::startWithoutSelectionNeedsATimedEvent()
{
    QVERIFY(
        NetClientController::sharedInstance().gateway().projectWithId(m_fixture.first, m_fixture.client, ProjectSpec::RetainerList, u"projectDisplayCode"_s));
    // The change is made at the service, so the test waits until the project list has it;
    // refreshing earlier could still show the old display code.
    QTRY_COMPARE(ProjectListController::projectForId(m_fixture.first)->projectDisplayCode(), int(ProjectSpec::RetainerList));
    list().refreshCurrentProject();
    list().startTimer();
    // The payment the retainer list adds runs no timer.
    QTRY_COMPARE(list().countOfJobEvents(), 1);
    // With no timed event to start, the user gets a single alert and the registry stays empty.
    QCOMPARE(m_fixture.alerts.titles, QStringList{u"Timer"_s});
    QCOMPARE(RunningTimerRegistry::current().numberOfTimersRunning(), 0);
}

void TestJobEventTimers::stopAllTimers()
{
    const QString first = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s);
    QVERIFY(list().selectJobEvent(first));
    list().startTimer();
    // Choosing the other project leaves the first timer running, so one of the two now belongs to
    // a project out of view.
    QVERIFY(m_fixture.choose(m_fixture.second));
    const QString second = m_fixture.add(JobEventGroupSpec::TimedType, u"Print"_s);
    QVERIFY(list().selectJobEvent(second));
    list().startTimer();
    QCOMPARE(RunningTimerRegistry::current().numberOfTimersRunning(), 2);
    // Also the timer of the project not shown.
    list().stopAllTimers();
    QCOMPARE(RunningTimerRegistry::current().numberOfTimersRunning(), 0);
    QTRY_VERIFY(!m_fixture.stored(first)->timerRunning());
    QTRY_VERIFY(!m_fixture.stored(second)->timerRunning());
}

void TestJobEventTimers::roundTime_data()
{
    // The event lasts 1:07:30, and rounding goes up to the next full step: 67.5 minutes become 75
    // (01:15) with step 15 and 120 (02:00) with step 60, where the nearest hour would be 01:00.
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("timed");
    QTest::newRow("quarter hours") << 15 << u"01:15"_s;
    QTest::newRow("step 0: nothing") << 0 << u"01:07"_s;
    QTest::newRow("hours") << 60 << u"02:00"_s;
}

void TestJobEventTimers::roundTime()
{
    QFETCH(int, step);
    QFETCH(QString, timed);
    const QString id = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s, {{u"hours"_s, 1}, {u"minutes"_s, 7}, {u"seconds"_s, 30}});
    const QString parts = m_fixture.add(JobEventGroupSpec::QuantityType, u"Parts"_s, {{u"quantity"_s, 2.5}});
    // Both events are selected, so the command itself has to pass over the quantity event.
    list().outlineView()->selectAll();
    list().roundTime(step);
    // The step is remembered as the last choice even when it is 0 and changes no time.
    QCOMPARE(Defaults::standard().integerForKey(JobEventListController::RoundTimeSelectionKey), step);
    const auto text = [](const JobEventGroupSpecPtr &event) {
        return u"%1:%2"_s.arg(int(event->hours()), 2, 10, QLatin1Char('0')).arg(int(event->minutes()), 2, 10, QLatin1Char('0'));
    };
    QTRY_COMPARE(text(m_fixture.stored(id)), timed);
    // Only timed events are rounded.
    QCOMPARE(m_fixture.stored(parts)->quantity(), 2.5f);
    // A rounding is one entry to undo; step 0 must not leave an empty one.
    QCOMPARE(sharedUndoStack().count(), step > 0 ? 1 : 0);
}

void TestJobEventTimers::togglePush()
{
    // The client's last project holds its last event.
    QVERIFY(m_fixture.choose(m_fixture.second));
    const QString id = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s);
    // The service toggles the client's last event on the requester's side: the list's copy.
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    gateway.startTimerOnClientWithId(m_fixture.client);
    QTRY_VERIFY(RunningTimerRegistry::current().jobEventForId(id));
    QTRY_VERIFY(Fixture::shown(id)->timerRunning());
    // Sent only after the start has reached both the registry and the list, as the same call now
    // has to find a running timer in order to stop it.
    gateway.startTimerOnClientWithId(m_fixture.client);
    QTRY_VERIFY(!RunningTimerRegistry::current().jobEventForId(id));
    QTRY_VERIFY(!Fixture::shown(id)->timerRunning());
}

QTEST_MAIN(TestJobEventTimers)
#include "tst_jobeventtimers.moc"
