#include "foundation/io/FileIdentity.h"
#include "foundation/settings/Defaults.h"
#include "shell/ShellImages.h"
#include "shell/registry/SubsystemEntries.h"
#include "shell/tray/StatusItemController.h"
#include "timing/desktop/IdleSource.h"
#include "timing/idle/TimersRunningSheet.h"
#include "timing/idle/ZYRIdleTime.h"
#include "timing/quick/QuickTimerList.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "JobEventProjectBench.h"
#include "ManualTiming.h"

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <ctime>

using namespace Qt::StringLiterals;

// Time tracking at work: one second of ticks with 50 job event timers and 50 quick timers
// running, the timer item beside the clock and the idle sheet shown (goal under 5 ms of the
// main thread, no menu built again; beside it the same with the job event list painting its
// ticking rows); an idle sample of the X11 source (goal 0.2 ms); the
// autosave of 1,000 quick timer events (goal 50 ms, within 1.5 times libplist writing the
// same archive).
namespace {

constexpr int RunningJobEvents = 50;
constexpr int RunningQuickTimers = 50;
constexpr int SavedQuickTimers = 1000;

double threadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Input at every sample: watching goes on, and no sheet comes up by itself.
class BusyUser : public IdleSource
{
public:
    bool inputSinceLastSample() override { return true; }
    QString name() const override { return u"bench"_s; }
};

// The program's time tracking over the shown project: the registry with idle watching, the
// quick timers, the timer item beside the clock and the idle sheet, with timers running.
struct Ticking
{
    JobEventProjectBench::Shown shown;
    QWidget window;
    QuickTimerList &quickTimers = QuickTimerList::shared();
    ZYRIdleTime idle{quickTimers, std::make_unique<BusyUser>(), true, [this] { return &window; }};
    ScopedHook<RunningTimerRegistry> registry{idle};
    std::unique_ptr<TimersRunningSheet> sheet;
    int menusBuilt = 0;
    bool ready = false;

    Ticking()
    {
        if (!shown.ready)
            return;
        Defaults::standard().setValue(u"onlyAllowOneTimer"_s, false);
        Defaults::standard().setValue(u"IdleTimeValue"_s, 5);
        ShellImages::registerAll();
        SubsystemEntries &entries = SubsystemEntries::shared();
        entries.registerMenu(SubsystemEntries::Menu::QuickTimers, [this] {
            ++menusBuilt;
            return quickTimers.menuOfQuickEvents(idle.menuItemsOfRunningTimers(nullptr));
        });
        entries.registerText(SubsystemEntries::Text::RunningQuickTimerTime, [this] { return quickTimers.runningQuickTimerTime(); });
        int started = 0;
        for (const JobEventGroupSpecPtr &listed : shown.list->jobEvents()) {
            const auto timed = std::dynamic_pointer_cast<TimedJobEventSpec>(listed);
            if (!timed)
                continue;
            timed->startTimer(nullptr);
            if (++started == RunningJobEvents)
                break;
        }
        for (int i = 0; i < RunningQuickTimers; ++i) {
            auto quick = std::make_shared<QuickTimerEvent>();
            quick->setJobEventName(u"Call %1"_s.arg(i));
            quickTimers.insertInQuickTimerEvents(quick);
            quick->startTimer();
        }
        StatusItemController::setUpStatusItem(true);
        window.resize(640, 400);
        window.show();
        sheet = std::make_unique<TimersRunningSheet>(idle, &window);
        sheet->setIdleTimeText(u"0:05"_s);
        sheet->reloadData();
        sheet->show();
        // Whatever the starts scheduled settles first.
        runFor(1500);
        ready = idle.numberOfTimersRunning() == RunningJobEvents && quickTimers.runningTimers().size() == RunningQuickTimers;
        if (!ready)
            std::fprintf(stderr, "%lld job event and %lld quick timers run\n", qlonglong(idle.numberOfTimersRunning()),
                         qlonglong(quickTimers.runningTimers().size()));
    }
    ~Ticking()
    {
        sheet.reset();
        idle.stopAllTimers(nullptr);
        StatusItemController::setUpStatusItem(false);
        SubsystemEntries::resetShared();
    }
    Ticking(const Ticking &) = delete;
    Ticking &operator=(const Ticking &) = delete;

    // The event loop, idle between events as the program's.
    static void runFor(int milliseconds)
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

// Made by the first run, gone before the application.
std::unique_ptr<Ticking> &ticking()
{
    static std::unique_ptr<Ticking> made;
    return made;
}

void oneSecondOfTicks(benchmark::State &state)
{
    if (!ticking())
        ticking() = std::make_unique<Ticking>();
    Ticking &ticks = *ticking();
    if (!ticks.ready) {
        state.SkipWithError("the timers did not start");
        return;
    }
    // Time tracking's share alone, then with the job event list painting its ticking rows.
    const bool listShown = state.range(0) != 0;
    ticks.shown.view->setVisible(listShown);
    Ticking::runFor(1000);
    const QString name = listShown ? u"ticks with the list cpu"_s : u"ticks cpu"_s;
    for (auto _ : state) {
        const int menusBefore = ticks.menusBuilt;
        const double cpuBefore = threadCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        Ticking::runFor(1000);
        const double cpu = threadCpuSeconds() - cpuBefore;
        state.SetIterationTime(cpu);
        measuredSamples()[name].push_back(cpu);
        state.counters["menus built"] = ticks.menusBuilt - menusBefore;
        state.counters["wall s"] = double(timer.nsecsElapsed()) / 1e9;
    }
}
BENCHMARK(oneSecondOfTicks)->ArgName("list shown")->Arg(0)->Arg(1)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void x11IdleSample(benchmark::State &state)
{
    const std::unique_ptr<X11IdleSource> source = X11IdleSource::open();
    if (!source) {
        state.SkipWithError("no X11 display with the screen-saver extension (run under xvfb-run)");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(source->inputSinceLastSample());
}
BENCHMARK(x11IdleSample)->Unit(benchmark::kMicrosecond);

// --- The autosave, beside libplist --------------------------------------------------------

struct PlistFree
{
    void operator()(plist_t node) const { plist_free(node); }
};

struct SavedList
{
    QuickTimerList &list = QuickTimerList::shared();
    QuickTimerEventPtr running;

    SavedList()
    {
        QList<QuickTimerEventPtr> events;
        for (int i = 0; i < SavedQuickTimers; ++i) {
            auto event = std::make_shared<QuickTimerEvent>();
            event->setJobEventName(u"Meeting with the design team about page %1"_s.arg(i));
            event->setJobEventNotes(u"Agenda, minutes and the follow-up mail"_s);
            event->setJobEventTime(u"1:%1:%2"_s.arg(i % 60, 2, 10, QChar(u'0')).arg(i % 59, 2, 10, QChar(u'0')));
            events.append(event);
        }
        list.setQuickTimerEvents(events);
        running = events.last();
    }
    // A running timer's second changes the bytes, so that every save writes.
    void tick() { running->setSeconds((running->seconds() + 1) % 60U); }
};

SavedList &savedList()
{
    static SavedList saved;
    return saved;
}

void autosave(benchmark::State &state)
{
    SavedList &saved = savedList();
    for (auto _ : state) {
        saved.tick();
        QElapsedTimer timer;
        timer.start();
        const bool written = saved.list.saveQuickList();
        recordTime(state, u"autosave"_s, timer);
        if (!written)
            state.SkipWithError("the list was not written");
    }
}
BENCHMARK(autosave)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// libplist encoding the same archive and writing it the way the list does, atomically and
// synced to the disk.
void libplistWrite(benchmark::State &state)
{
    SavedList &saved = savedList();
    const QString path = QuickTimerList::pathForSaving() + u".libplist"_s;
    for (auto _ : state) {
        saved.tick();
        const QByteArray archive = saved.list.dataForSaving();
        plist_t parsed = nullptr;
        plist_from_memory(archive.constData(), uint32_t(archive.size()), &parsed);
        const std::unique_ptr<void, PlistFree> tree(parsed);
        QElapsedTimer timer;
        timer.start();
        char *bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(tree.get(), &bytes, &length);
        const bool written = bytes && saveFileAtomically(path, QByteArray::fromRawData(bytes, qsizetype(length)));
        plist_to_bin_free(bytes);
        recordTime(state, u"libplist write"_s, timer);
        if (!written)
            state.SkipWithError("libplist's archive was not written");
    }
}
BENCHMARK(libplistWrite)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void printGoals()
{
    const double ticks = warmMedian(u"ticks cpu"_s);
    const double withList = warmMedian(u"ticks with the list cpu"_s);
    if (ticks > 0)
        std::printf("one second of %d job event and %d quick timer ticks: %.2f ms of the main thread (goal 5 ms), %.2f ms with the job "
                    "event list shown\n",
                    RunningJobEvents, RunningQuickTimers, ticks * 1000, withList * 1000);
    const double save = warmMedian(u"autosave"_s);
    const double reference = warmMedian(u"libplist write"_s);
    if (save > 0 && reference > 0)
        std::printf("autosave of %d quick timer events: %.2f ms (goal 50 ms), %.2f times libplist's %.2f ms (goal 1.5)\n", SavedQuickTimers, save * 1000,
                    save / reference, reference * 1000);
}

} // namespace

int main(int argc, char **argv)
{
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        ticking().reset();
        printGoals();
    });
    return 0;
}
