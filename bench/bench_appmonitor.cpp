// The application monitor at scale: 300 applications, 20,000 window nodes and 200,000
// intervals. Goals: a poll with no change, the tray's refresh included, under 1 ms; a poll
// after a switch under 5 ms; "AppUseLog" saved and read each under 1 s and within 1.5
// times libplist's read of the same archive (its writer took more than ten minutes over
// this archive, so no save is timed beside it); ten minutes of unchanged polls under 0.05 % of
// a core.
#include "calendar/StoredList.h"
#include "foundation/dates/Clock.h"
#include "timing/monitor/ZYRAppMonitorController.h"

#include <plist/plist.h>

#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>

#include "ManualTiming.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int Applications = 300;
constexpr int Windows = 20'000;
constexpr int Intervals = 200'000;

class ScriptedSource : public ActiveWindowSource
{
public:
    std::optional<FrontWindow> front;
    DesktopEntries entries;
    std::optional<FrontWindow> frontWindow() override { return front; }
    const DesktopEntries &desktopEntries() const override { return entries; }
};

FrontWindow frontOf(int application, int window)
{
    FrontWindow front;
    front.appName = u"org.example.App%1"_s.arg(application);
    front.title = u"App %1"_s.arg(application);
    front.windowTitle = u"Document %1.odt"_s.arg(window);
    front.pid = 1000 + application;
    return front;
}

QList<ArchivablePtr> largeTree()
{
    const QDateTime start(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC);
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::darkBlue);
    QList<ZYRAppMonitorPtr> applications;
    int made = 0;
    for (int a = 0; a < Applications; ++a) {
        auto application = ZYRAppMonitor::forApplication(u"org.example.App%1"_s.arg(a), u"App %1"_s.arg(a), icon);
        const int windows = Windows / Applications + (a < Windows % Applications ? 1 : 0);
        for (int w = 0; w < windows; ++w, ++made) {
            const ZYRAppMonitorPtr window = application->createChildForWindowWithTitle(u"Document %1"_s.arg(made));
            QList<ZYRAppUseLogPtr> logs;
            for (int i = 0; i < Intervals / Windows; ++i) {
                auto log = std::make_shared<ZYRAppUseLog>();
                log->setStartDate(start.addSecs(qint64(made) * 600 + i * 60));
                log->setEndDate(log->startDate().addSecs(45));
                logs.append(log);
            }
            window->setUseLogs(logs);
        }
        applications.append(application);
    }
    return QList<ArchivablePtr>(applications.cbegin(), applications.cend());
}

struct Monitor
{
    QTemporaryDir dir;
    ScriptedSource *source = nullptr;
    std::unique_ptr<ZYRAppMonitorController> controller;

    Monitor()
    {
        ZYRAppMonitor::clearRegistry();
        ZYRAppMonitor::registerArchiveClasses();
        const QString path = dir.filePath(u"AppUseLog"_s);
        StoredList::write(path, largeTree());
        auto scripted = std::make_unique<ScriptedSource>();
        source = scripted.get();
        controller = std::make_unique<ZYRAppMonitorController>(std::move(scripted), QString(), path);
    }

    // What the item beside the clock asks after each poll.
    void trayRefresh()
    {
        benchmark::DoNotOptimize(controller->activeTime());
        const ZYRAppMonitorPtr active = controller->activeAppMonitor();
        benchmark::DoNotOptimize(active ? QPixmap::fromImage(active->image()) : QPixmap());
        delete controller->menuShowingAppMonitorsUse();
    }
};

void BM_PollUnchanged(benchmark::State &state)
{
    Monitor monitor;
    monitor.source->front = frontOf(150, 10'000);
    monitor.controller->checkActiveApplication();
    for (auto _ : state) {
        monitor.controller->checkActiveApplication();
        monitor.trayRefresh();
    }
}
BENCHMARK(BM_PollUnchanged)->Unit(benchmark::kMicrosecond);

void BM_PollAfterSwitch(benchmark::State &state)
{
    Monitor monitor;
    int turn = 0;
    for (auto _ : state) {
        ++turn;
        monitor.source->front = frontOf(turn % 2 ? 10 : 290, turn % 2 ? 700 : 19'500);
        monitor.controller->checkActiveApplication();
        monitor.trayRefresh();
    }
}
BENCHMARK(BM_PollAfterSwitch)->Unit(benchmark::kMicrosecond);

void BM_SaveAppUseLog(benchmark::State &state)
{
    Monitor monitor;
    for (auto _ : state) {
        QFile::remove(monitor.dir.filePath(u"AppUseLog"_s));
        benchmark::DoNotOptimize(monitor.controller->saveMonitorData());
    }
}
BENCHMARK(BM_SaveAppUseLog)->Unit(benchmark::kMillisecond);

void BM_ReadAppUseLog(benchmark::State &state)
{
    ZYRAppMonitor::registerArchiveClasses();
    const QByteArray data = StoredList::toData(largeTree());
    for (auto _ : state) {
        QString error;
        benchmark::DoNotOptimize(StoredList::fromData(data, ZYRAppMonitor::archiveClassNames(), &error));
    }
    state.counters["bytes"] = double(data.size());
}
BENCHMARK(BM_ReadAppUseLog)->Unit(benchmark::kMillisecond);

// The reference: libplist parsing the same archive into its own tree.
void BM_ReadAppUseLogLibplist(benchmark::State &state)
{
    ZYRAppMonitor::registerArchiveClasses();
    const QByteArray data = StoredList::toData(largeTree());
    for (auto _ : state) {
        plist_t root = nullptr;
        plist_from_memory(data.constData(), uint32_t(data.size()), &root);
        benchmark::DoNotOptimize(root);
        plist_free(root);
    }
}
BENCHMARK(BM_ReadAppUseLogLibplist)->Unit(benchmark::kMillisecond);

// Ten minutes of one poll a second on an unchanging desktop, run back to back: the CPU
// they take as a share of the ten minutes.
void BM_TenIdleMinutes(benchmark::State &state)
{
    Monitor monitor;
    monitor.source->front = frontOf(150, 10'000);
    monitor.controller->checkActiveApplication();
    double share = 0;
    for (auto _ : state) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        for (int second = 0; second < 600; ++second) {
            monitor.controller->checkActiveApplication();
            monitor.trayRefresh();
        }
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const auto cpu = [](const rusage &usage) {
            return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        };
        share = (cpu(after) - cpu(before)) / 600.0 * 100.0;
    }
    state.counters["percentOfCore"] = share;
}
BENCHMARK(BM_TenIdleMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings, data and caches in a folder of the run's own, never the user's.
    runBenchmarksAtHome<QApplication>(argc, argv);
    return 0;
}
