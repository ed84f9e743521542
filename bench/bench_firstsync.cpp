#include "tests/calendar/CalendarSyncSupport.h"

#include "calendar/sync/CalendarSyncDriver.h"
#include "calendar/sync/FirstSyncChoice.h"
#include "calendar/widgets/FirstSyncQuestions.h"
#include "calendar/widgets/InitialSyncOptionsController.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/projects/ProjectKeys.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include "ManualTiming.h"

#include <benchmark/benchmark.h>

// The first sync of a project over the data service in-process and a calendar store on a
// folder of its own.
namespace {

QDateTime spreadTime(int i)
{
    return QDateTime(QDate(2009, 3, 2 + i % 26), QTime(7 + (i / 26) % 12, (i / 312) % 60));
}

// `count` timed job events in the project's stored model, linked to items of their UIDs
// when asked, as a project held them before its sync was switched on.
void addModelEvents(const ProjectPtr &project, int count, bool linked)
{
    {
        const DataManager::ClosedToAdditions closed;
        for (int i = 0; i < count; ++i) {
            auto event = std::make_shared<TimedJobEvent>();
            event->setJobEventName(QStringLiteral("Meeting %1").arg(i));
            event->setPrimitiveJobEventStartDate(spreadTime(i));
            event->setPrimitiveJobEventEndDate(spreadTime(i).addSecs(3600));
            event->setMinutes(60);
            if (linked) {
                event->setCalEventID(QStringLiteral("bench-event-%1").arg(i));
                event->setICalLinkType(1);
            }
            project->insertInJobEvents(event, project->jobEvents().size());
        }
    }
    for (const JobEventPtr &event : project->jobEvents())
        JobEventGroup::addJobEvent(event.get());
    project->writeProjectToDisk();
}

// Both ways into an empty calendar: from OK (range(1) 0) to the end of the first pass;
// beside it (1) the pass that pushes the same events journalled one by one, as edits do.
void firstSyncBothWays(benchmark::State &state)
{
    const int events = int(state.range(0));
    const bool choice = state.range(1) == 0;
    for (auto _ : state) {
        CalendarSyncSession session;
        addModelEvents(session.site, events, false);
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        const std::shared_ptr<ProjectSpec> project = session.gateway().projectForProjectWithId(session.site->uniqueIdentifier());
        QElapsedTimer timer;
        timer.start();
        if (choice) {
            if (!FirstSyncChoice::carryOut(session.gateway(), driver, *project, FirstSyncChoice::BothWays).done()) {
                state.SkipWithError("the choice was not carried out");
                return;
            }
        } else {
            const JUVCalendarPtr link = JUVCalendarList::sharedCalendarList().calendars().first();
            for (const JobEventPtr &event : CalendarSyncSession::timedEvents(session.site))
                session.journalHooks.addTypeSyncRecordForCalendar(jobEventSpec(*event), session.site->uniqueIdentifier(), link);
            SyncJournal::shared().writeToDisk();
            driver.sync();
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (session.items().size() != events || !SyncJournal::shared().syncRecordsForSync().isEmpty()) {
            state.SkipWithError("the pass did not push every job event");
            return;
        }
    }
    state.counters["events"] = double(events);
}

// One request an event writes the whole project each time, minutes for 10,000 events: the
// first of them are timed and the time scaled to all.
constexpr int SampledRequests = 250;

// Unlinking range(0) linked events for the choices from the calendar and none: in the one
// request that unlinks a project's events (range(1) 0), beside one request an event (1),
// sampled.
void disassociate(benchmark::State &state)
{
    const int events = int(state.range(0));
    const bool batched = state.range(1) == 0;
    for (auto _ : state) {
        CalendarSyncSession session;
        addModelEvents(session.site, events, true);
        const QString project = session.site->uniqueIdentifier();
        QList<JobEventPtr> timed = CalendarSyncSession::timedEvents(session.site);
        QElapsedTimer timer;
        timer.start();
        bool taken = true;
        if (batched) {
            taken = FirstSyncChoice::disassociateJobEventsFromCalendarEvents(session.gateway(), project);
            state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        } else {
            timed = timed.first(std::min<qsizetype>(SampledRequests, timed.size()));
            for (const JobEventPtr &event : std::as_const(timed))
                taken = session.gateway().jobEventWithId(event->uniqueIdentifier(), QString(), project, qint64(0), JobEventKeys::ICalLinkType) && taken;
            state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9 * double(events) / double(timed.size()));
            state.counters["sampled"] = double(timed.size());
        }
        const QList<JobEventPtr> after = CalendarSyncSession::timedEvents(session.site).first(timed.size());
        if (!taken || std::any_of(after.cbegin(), after.cend(), [](const JobEventPtr &event) { return event->iCalLinkType() != 0; })) {
            state.SkipWithError("an event stayed linked");
            return;
        }
    }
    state.counters["events"] = double(events);
}

// From the switch to the question on screen, the notification's half second included.
void questionShows(benchmark::State &state)
{
    for (auto _ : state) {
        CalendarSyncSession session;
        const QString project = session.site->uniqueIdentifier();
        session.gateway().projectWithId(project, session.ann->uniqueIdentifier(), false, ProjectKeys::SyncWithiCal);
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        QWidget window;
        window.show();
        FirstSyncQuestions questions(
            driver, [&session] { return session.gateway(); }, [&window] { return &window; });
        QElapsedTimer timer;
        double seconds = -1;
        QObject::connect(&questions, &FirstSyncQuestions::questionShown, [&] {
            seconds = double(timer.nsecsElapsed()) / 1e9;
            if (InitialSyncOptionsController *question = questions.openQuestion())
                question->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        });
        QEventLoop loop;
        QObject::connect(&questions, &FirstSyncQuestions::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        timer.start();
        session.gateway().projectForProjectWithId(project)->setSyncWithiCal(true);
        loop.exec();
        if (seconds < 0) {
            state.SkipWithError("no question showed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

} // namespace

BENCHMARK(firstSyncBothWays)->ArgsProduct({{10'000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(disassociate)->ArgsProduct({{10'000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(questionShows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings, data and caches in a folder of the run's own, never the user's.
    runBenchmarksAtHome<QApplication>(argc, argv);
    return 0;
}
