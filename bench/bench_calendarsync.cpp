#include "tests/calendar/RandomCalendarSync.h"

#include "calendar/sync/SyncItems.h"
#include "foundation/calendar/ICalendarCodec.h"
#include "transfer/calendar/SyncRecordKeys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimeZone>
#include <QTimer>

#include "ProcessTree.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

// Calendar synchronisation over the data service in-process and a calendar store on a
// folder of its own.
namespace {

constexpr int Seeds = 200;
constexpr int Rounds = 30;
constexpr int LinkedEvents = 500;
constexpr int CalendarToDos = 1'000;

// Runs the event loop until the driver's watcher has told what changed in the calendars,
// as the program's would between passes.
void letWatcherTell()
{
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
}

// The Nth of many times spread over the session's month, March 2009.
QDateTime spreadTime(int i)
{
    return QDateTime(QDate(2009, 3, 2 + i % 26), QTime(7 + (i / 26) % 12, (i / 312) % 60));
}

// Writes the item's file into the session's calendar as another program would, without
// the store and its syncs.
bool writeItemFile(const CalendarSyncSession &session, const CalendarItem &item)
{
    QFile file(QDir(session.calendars.path()).filePath(session.calendar + u'/' + item.uid + CalendarStore::kItemExtension));
    return file.open(QIODevice::WriteOnly) && file.write(ICalendarCodec::write(item)) > 0;
}

// The summary of the item as another program reads its file, so that the check leaves the
// store's reads as the program's passes left them.
QString itemFileSummary(const CalendarSyncSession &session, const QString &uid)
{
    QFile file(QDir(session.calendars.path()).filePath(session.calendar + u'/' + uid + CalendarStore::kItemExtension));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<QList<CalendarItem>> items = ICalendarCodec::read(file.readAll());
    return items ? items->first().summary : QString();
}

CalendarItem eventItem(int i)
{
    CalendarItem item;
    item.uid = QStringLiteral("bench-event-%1").arg(i);
    item.summary = QStringLiteral("Meeting %1").arg(i);
    item.notes = QStringLiteral("Notes of the meeting, a line as people write them (%1).").arg(i);
    item.start = spreadTime(i);
    item.end = item.start.addSecs(3600);
    return item;
}

// A calendar of `events` events and CalendarToDos to-dos that no project holds yet.
bool writeForeignCalendar(const CalendarSyncSession &session, int events)
{
    for (int i = 0; i < events; ++i) {
        if (!writeItemFile(session, eventItem(i)))
            return false;
    }
    for (int i = 0; i < CalendarToDos; ++i) {
        CalendarItem task;
        task.kind = CalendarItem::ToDo;
        task.uid = QStringLiteral("bench-task-%1").arg(i);
        task.summary = QStringLiteral("Task %1").arg(i);
        task.due = spreadTime(i);
        if (!writeItemFile(session, task))
            return false;
    }
    return true;
}

// The events of addModelEvents, while the tables are closed to additions.
void addClosedModelEvents(const ProjectPtr &project, int count, bool linked)
{
    for (int i = 0; i < count; ++i) {
        auto event = std::make_shared<TimedJobEvent>();
        event->setJobEventName(QStringLiteral("Meeting %1").arg(i));
        event->setJobEventNotes(QStringLiteral("Notes of the meeting, a line as people write them (%1).").arg(i));
        event->setPrimitiveJobEventStartDate(spreadTime(i));
        event->setPrimitiveJobEventEndDate(spreadTime(i).addSecs(3600));
        event->setMinutes(60);
        if (linked) {
            event->setCalEventID(QStringLiteral("bench-event-%1").arg(i));
            event->setICalLinkType(1);
            event->setICalEventType(1);
        }
        project->insertInJobEvents(event, project->jobEvents().size());
    }
}

// `count` timed job events added to the project's stored model, as a project held them
// before it was linked; linked to items of their UIDs when asked. They enter the table of
// job events by identifier, as a project's events do when the service loads it, so that the
// service finds the ones a request names.
void addModelEvents(const ProjectPtr &project, int count, bool linked)
{
    {
        const DataManager::ClosedToAdditions closed;
        addClosedModelEvents(project, count, linked);
    }
    for (const JobEventPtr &event : project->jobEvents())
        JobEventGroup::addJobEvent(event.get());
    project->writeProjectToDisk();
}

int timedEventCount(const ProjectPtr &project)
{
    return int(CalendarSyncSession::timedEvents(project).size());
}

// The time of the requests a pass sends, from each one's writing to its reply, the pushes
// that come before the reply included; a request sent while one waits counts with it.
class RequestTime
{
public:
    explicit RequestTime(NetClientConnection *connection)
    {
        m_sent = QObject::connect(connection, &NetClientConnection::requestSent, [this] {
            if (m_waiting++ == 0)
                m_timer.start();
        });
        m_read = QObject::connect(connection, &NetClientConnection::frameRead, [this](bool isReply) {
            if (isReply && m_waiting > 0 && --m_waiting == 0)
                m_nanoseconds += m_timer.nsecsElapsed();
        });
    }
    ~RequestTime()
    {
        QObject::disconnect(m_sent);
        QObject::disconnect(m_read);
    }
    RequestTime(const RequestTime &) = delete;
    RequestTime &operator=(const RequestTime &) = delete;

    double seconds() const { return double(m_nanoseconds) / 1e9; }

private:
    QMetaObject::Connection m_sent;
    QMetaObject::Connection m_read;
    QElapsedTimer m_timer;
    int m_waiting = 0;
    qint64 m_nanoseconds = 0;
};

// Runs the pass as the iteration's time; the requests the connection sent meanwhile. With
// `requestSeconds`, the time of the requests is left out of the pass's and added there.
template<typename Pass>
int timedPass(benchmark::State &state, CalendarSyncSession &session, Pass pass, double *requestSeconds = nullptr)
{
    int frames = 0;
    const QMetaObject::Connection counting = QObject::connect(session.client->connection(), &NetClientConnection::frameHandled, [&frames] { ++frames; });
    const RequestTime requests(session.client->connection());
    QElapsedTimer timer;
    timer.start();
    pass();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(requestSeconds ? seconds - requests.seconds() : seconds);
    if (requestSeconds)
        *requestSeconds += requests.seconds();
    QObject::disconnect(counting);
    return frames;
}

// Long random rounds of edits on both sides with passes broken anywhere: a run fails on
// the first seed after which events and items, or to-dos and tasks, do not pair one to
// one, a pair's values differ, a field only one side changed lost that change, or a
// further pass changes something.
void randomRounds(benchmark::State &state)
{
    for (auto _ : state) {
        for (quint32 seed = 1; seed <= quint32(Seeds); ++seed) {
            CalendarSyncSession session;
            RandomCalendarSync rounds(session, seed);
            for (int round = 0; round < Rounds; ++round)
                rounds.round();
            const QString wrong = rounds.check();
            if (!wrong.isEmpty()) {
                state.SkipWithError(qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(wrong)));
                return;
            }
        }
    }
    state.counters["seeds"] = Seeds;
    state.counters["rounds"] = Rounds;
}

// A pass when neither side changed, over a project of linked events: range(0) 0 a pass
// over what changed (the calendars answered from what the store kept of them), 1 a full
// pass (the timer's and the commands', which looks at every file).
void passWithoutChanges(benchmark::State &state)
{
    const bool full = state.range(0) == 1;
    CalendarSyncSession session;
    for (int i = 0; i < LinkedEvents; ++i)
        session.addJobEvent(session.site, QStringLiteral("Event %1").arg(i), QDateTime(QDate(2009, 3, 2 + i % 26), QTime(8 + i % 9, 0)));
    CalendarSyncDriver driver([&session] { return session.gateway(); });
    driver.sync();
    letWatcherTell();
    // Reads what the first pass wrote once its stamps can be trusted.
    driver.sync();
    for (auto _ : state) {
        if (full)
            driver.sync();
        else
            driver.syncChanges();
    }
    state.counters["events"] = LinkedEvents;
}

// Runs `pass` as the first pass after an empty project was linked to a calendar of
// `events` events and 1,000 to-dos; false, the bench skipped, unless every event and to-do
// became the project's.
template<typename Pass>
bool firstPassIntoEmptyProject(benchmark::State &state, int events, Pass pass)
{
    CalendarSyncSession session;
    if (!writeForeignCalendar(session, events)) {
        state.SkipWithError("could not write the calendar");
        return false;
    }
    CalendarSyncDriver driver([&session] { return session.gateway(); });
    pass(session, driver);
    if (timedEventCount(session.site) != events || session.site->toDos().size() != CalendarToDos) {
        state.SkipWithError("the pass did not bring every event and to-do");
        return false;
    }
    return true;
}

// The first pass into an empty project of a calendar of range(0) events, and the peak of
// the process's resident memory during it.
void pullCalendarIntoEmptyProject(benchmark::State &state)
{
    const int events = int(state.range(0));
    int requests = 0;
    qint64 peakKiB = -1;
    for (auto _ : state) {
        if (!firstPassIntoEmptyProject(state, events, [&](CalendarSyncSession &session, CalendarSyncDriver &driver) {
                const bool reset = resetPeakMemory();
                requests = timedPass(state, session, [&driver] { driver.performInitialSync(); });
                peakKiB = reset ? statusKiB("VmHWM:") : -1;
            }))
            return;
    }
    state.counters["events"] = double(events);
    state.counters["requests"] = requests;
    state.counters["peak_mb"] = double(peakKiB) / 1024;
}

// The longest the program's event loop waits during the first pass of a calendar of
// range(0) events, started from the loop as the program starts it: another thread asks the
// loop every millisecond to note the time, and the stall is the longest any such request
// waited to be served. held_s adds up the stretches longer than 50 ms between two requests
// served: how long the window could not answer the user promptly.
void firstPassStall(benchmark::State &state)
{
    const int events = int(state.range(0));
    double stallMs = 0;
    double heldSeconds = 0;
    for (auto _ : state) {
        if (!firstPassIntoEmptyProject(state, events, [&](CalendarSyncSession &, CalendarSyncDriver &driver) {
                std::atomic<bool> running{true};
                std::atomic<qint64> longest{0};
                QElapsedTimer clock;
                clock.start();
                // Read and written on the loop's thread only.
                qint64 lastServed = 0;
                qint64 held = 0;
                std::thread asking([&] {
                    while (running) {
                        const qint64 asked = clock.nsecsElapsed();
                        QMetaObject::invokeMethod(
                            QCoreApplication::instance(),
                            [&longest, &clock, &lastServed, &held, asked] {
                                const qint64 served = clock.nsecsElapsed();
                                if (lastServed > 0 && served - lastServed > 50'000'000)
                                    held += served - lastServed;
                                lastServed = served;
                                const qint64 waited = served - asked;
                                qint64 seen = longest;
                                while (waited > seen && !longest.compare_exchange_weak(seen, waited)) { }
                            },
                            Qt::QueuedConnection);
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                });
                QEventLoop loop;
                QTimer::singleShot(0, &loop, [&] {
                    driver.performInitialSync();
                    // Lets the requests asked during the pass be served before the loop ends.
                    QTimer::singleShot(50, &loop, &QEventLoop::quit);
                });
                loop.exec();
                running = false;
                asking.join();
                QCoreApplication::processEvents();
                stallMs = double(longest) / 1e6;
                heldSeconds = double(held) / 1e9;
            }))
            return;
        state.SetIterationTime(stallMs / 1e3);
    }
    state.counters["events"] = double(events);
    state.counters["stall_ms"] = stallMs;
    state.counters["held_s"] = heldSeconds;
}

// The full pass after another program deleted a repeating item whose range(0) occurrences
// the project held, beside 2,000 other items: each missing occurrence is weighed for
// deletion against what the calendar holds.
void deletedSeries(benchmark::State &state)
{
    const int occurrences = int(state.range(0));
    constexpr int Others = 2'000;
    for (auto _ : state) {
        CalendarSyncSession session;
        QFile series(QDir(session.calendars.path()).filePath(session.calendar + QStringLiteral("/series") + CalendarStore::kItemExtension));
        if (!writeForeignCalendar(session, Others) || !series.open(QIODevice::WriteOnly)
            || series.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Another//Program//EN\r\nBEGIN:VEVENT\r\nUID:series\r\nSUMMARY:Tick\r\n"
                            "DTSTART:20090302T060000Z\r\nDTEND:20090302T060100Z\r\nRRULE:FREQ=MINUTELY;COUNT="
                            + QByteArray::number(occurrences) + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                <= 0) {
            state.SkipWithError("could not write the calendar");
            return;
        }
        series.close();
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        driver.performInitialSync();
        letWatcherTell();
        if (timedEventCount(session.site) != Others + occurrences || !series.remove()) {
            state.SkipWithError("the first pass did not bring the series");
            return;
        }
        letWatcherTell();
        timedPass(state, session, [&driver] { driver.sync(); });
        if (timedEventCount(session.site) != Others) {
            state.SkipWithError("the pass did not delete the series' job events");
            return;
        }
    }
    state.counters["occurrences"] = occurrences;
}

// The pass that pushes a project of range(0) timed job events, each journalled as an
// addition, into an empty calendar.
void pushProjectIntoEmptyCalendar(benchmark::State &state)
{
    const int events = int(state.range(0));
    int requests = 0;
    for (auto _ : state) {
        CalendarSyncSession session;
        addModelEvents(session.site, events, false);
        const JUVCalendarPtr link = JUVCalendarList::sharedCalendarList().calendars().first();
        for (const JobEventPtr &event : CalendarSyncSession::timedEvents(session.site))
            session.journalHooks.addTypeSyncRecordForCalendar(jobEventSpec(*event), session.site->uniqueIdentifier(), link);
        SyncJournal::shared().writeToDisk();
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        requests = timedPass(state, session, [&driver] { driver.sync(); });
        if (session.items().size() != events || !SyncJournal::shared().syncRecordsForSync().isEmpty()) {
            state.SkipWithError(qPrintable(QStringLiteral("the pass did not push every job event: %1 items, %2 records left")
                                               .arg(session.items().size())
                                               .arg(SyncJournal::shared().syncRecordsForSync().size())));
            return;
        }
    }
    state.counters["events"] = double(events);
    state.counters["requests"] = requests;
}

// A project of range(0) job events linked to as many items, synchronised once: the pass
// after one change on the calendar's side (range(1) 0) or the program's (1). range(2) 0 is
// the pass over what changed that the program runs after either (the watcher's signal and
// the edit's entry), 1 a full pass. The requests are timed apart, beside the pass: the one
// that made the program's change (edit_ms), and those the pass sends, which the pass's
// time leaves out (request_ms).
void oneChange(benchmark::State &state)
{
    const int events = int(state.range(0));
    const bool programSide = state.range(1) == 1;
    const bool full = state.range(2) == 1;
    CalendarSyncSession session;
    addModelEvents(session.site, events, true);
    for (int i = 0; i < events; ++i) {
        CalendarItem item = eventItem(i);
        item.extraProperties.insert(SyncItems::ProjectProperty, session.site->uniqueIdentifier());
        SyncItems::markWritten(item);
        writeItemFile(session, item);
    }
    CalendarSyncDriver driver([&session] { return session.gateway(); });
    driver.sync();
    driver.sync();
    const QList<JobEventPtr> timed = CalendarSyncSession::timedEvents(session.site);
    int round = 0;
    int requests = 0;
    double editSeconds = 0;
    double requestSeconds = 0;
    for (auto _ : state) {
        ++round;
        const int i = (round * 7919) % events;
        const QString name = QStringLiteral("Changed %1").arg(round);
        if (programSide) {
            QElapsedTimer edit;
            edit.start();
            session.editJobEvent(session.site, timed.at(i)->uniqueIdentifier(), name, JobEventKeys::JobEventName);
            editSeconds += double(edit.nsecsElapsed()) / 1e9;
        } else {
            CalendarItem item = eventItem(i);
            item.summary = name;
            item.extraProperties.insert(SyncItems::ProjectProperty, session.site->uniqueIdentifier());
            writeItemFile(session, item);
        }
        letWatcherTell();
        requests = timedPass(
            state, session,
            [&driver, full] {
                if (full)
                    driver.sync();
                else
                    driver.syncChanges();
            },
            &requestSeconds);
        if (timed.at(i)->jobEventName() != name || itemFileSummary(session, eventItem(i).uid) != name) {
            state.SkipWithError("the change did not reach the other side");
            return;
        }
    }
    state.counters["events"] = double(events);
    state.counters["requests"] = requests;
    state.counters["request_ms"] = benchmark::Counter(requestSeconds * 1e3, benchmark::Counter::kAvgIterations);
    if (programSide)
        state.counters["edit_ms"] = benchmark::Counter(editSeconds * 1e3, benchmark::Counter::kAvgIterations);
}

// An edit of a linked job event journalled while the journal holds range(0) pending
// additions: the journal's share of the edit, apart from the request that carries it.
void journalEdit(benchmark::State &state)
{
    const int pending = int(state.range(0));
    CalendarSyncSession session;
    addModelEvents(session.site, pending + 1, false);
    const JUVCalendarPtr link = JUVCalendarList::sharedCalendarList().calendars().first();
    const QList<JobEventPtr> timed = CalendarSyncSession::timedEvents(session.site);
    for (int i = 0; i < pending; ++i)
        session.journalHooks.addTypeSyncRecordForCalendar(jobEventSpec(*timed.at(i)), session.site->uniqueIdentifier(), link);
    SyncJournal::shared().writeToDisk();
    const JobEventGroupSpecPtr edited = jobEventSpec(*timed.at(pending));
    edited->setCalEventID(QStringLiteral("bench-item"));
    int round = 0;
    for (auto _ : state) {
        const SyncRecordPtr record = SyncJournal::shared().syncRecordWithIdentifier(edited->uniqueIdentifier());
        record->setChangeType(SyncRecord::JobEventModify);
        record->setValue(edited->calEventID(), SyncRecordKeys::CalEventID);
        record->changedValue(QStringLiteral("Name %1").arg(++round), JobEventKeys::JobEventName);
        record->changedValue(link->calendarIdentifier(), SyncRecordKeys::Calendar);
        SyncJournal::shared().writeToDisk();
    }
    state.counters["pending"] = pending;
}

// Rules meant to cost the most: the span read is a project's year.
void hostileRule(benchmark::State &state)
{
    static const QList<QByteArray> rules{"FREQ=SECONDLY", "FREQ=SECONDLY;COUNT=1000000000", "FREQ=MINUTELY;INTERVAL=1;BYSECOND=0,15,30,45",
                                         "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", "FREQ=DAILY;INTERVAL=1000000;COUNT=1000000000"};
    const QByteArray &rule = rules.at(state.range(0));
    const QByteArray data = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Another//Program//EN\r\nBEGIN:VEVENT\r\nUID:hostile\r\nSUMMARY:Hostile\r\n"
                            "DTSTART:19700101T000000Z\r\nDTEND:19700101T000001Z\r\nRRULE:"
        + rule + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const QDateTime from(QDate(2009, 1, 1), QTime(0, 0), QTimeZone::utc());
    qsizetype found = 0;
    for (auto _ : state)
        found = ICalendarCodec::occurrences(data, from, from.addYears(1)).value_or(QList<CalendarOccurrence>()).size();
    state.SetLabel(rule.toStdString());
    state.counters["occurrences"] = double(found);
}

} // namespace

BENCHMARK(pullCalendarIntoEmptyProject)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(firstPassStall)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(deletedSeries)->Arg(300)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(pushProjectIntoEmptyCalendar)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(oneChange)
    ->ArgNames({"events", "program", "full"})
    ->ArgsProduct({{10'000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3);
BENCHMARK(journalEdit)->Arg(0)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
BENCHMARK(hostileRule)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(randomRounds)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(passWithoutChanges)->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
