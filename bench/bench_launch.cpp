// The client's launch in the single-user edition, offscreen: from making the controller to
// the first painted main window, and to the client list the service pushes once it has
// loaded, on an empty data folder and on the large folder (200 clients, 2,000 projects,
// 200,000 job events). Beside it, the service's own load of the same folder. Goals: the
// window within 0.5 s; the list within 1.2 x the service's load.
#include "network/client/NetClientController.h"
#include "network/client/NetClientReceivers.h"
#include "network/service/ServerController.h"
#include "shell/main/AppController.h"
#include "shell/main/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>

#include "DataFolderBench.h"
#include "LargeDataFolder.h"
#include "ManualTiming.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Notes the client list's arrival.
class ListArrival : public ClientListReceiver
{
public:
    // Only the number of clients is kept, which is all the wait in launch needs.
    void setClients(const QList<ArchivablePtr> &clients) override { received = clients.size(); }
    void removeAllClients() override { received = 0; }
    // -1 means no list has come yet. An empty list sets 0, so a wait for at least 0 clients still
    // waits for the push itself.
    qsizetype received = -1;
};

// Notes the window's first paint.
class FirstPaint : public QObject
{
public:
    // The filter sees the paint event before the window does. It returns false so that the window
    // still gets the event and paints.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
    bool painted = false;
};

// Polls the condition between short turns of the event loop and gives up after 120 s. It returns
// the same way in both cases, so a caller must check the condition again where it matters.
void waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer limit;
    limit.start();
    while (!condition() && limit.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs one whole launch per iteration. The model tables and address book are emptied before the
// timer starts, and the receiver is installed before the controller exists, so no early push is
// missed.
void launch(benchmark::State &state, const QString &prefix, qsizetype expectedClients)
{
    for (auto _ : state) {
        emptyModelTables();
        AddressBook::resetSharedAddressBook();
        ListArrival list;
        ScopedHook<ClientListReceiver> installed(list);
        FirstPaint paint;
        QElapsedTimer timer;
        timer.start();
        {
            AppController controller({});
            // Installed before show, or the first paint could pass unseen.
            controller.window()->installEventFilter(&paint);
            controller.window()->show();
            controller.start();
            waitFor([&] { return paint.painted; });
            // Overwritten by each iteration, so the counter and the line printed at the end show
            // the last launch.
            measuredSeconds()[prefix + u"window"_s] = double(timer.nsecsElapsed()) / 1e9;
            waitFor([&] { return list.received >= expectedClients; });
            // The timer is not restarted after the window: a window at 0.3 s and a list 0.8 s
            // later give 1.1 s for the list.
            recordTime(state, prefix + u"list"_s, timer);
            if (list.received < expectedClients)
                state.SkipWithError("the client list never came");
            controller.applicationWillTerminate();
        }
        // Reset only once the controller is gone, so that the next iteration does not meet the
        // services of this one.
        NetClientController::resetSharedInstance();
        ServerController::resetSharedInstance();
    }
    state.counters["window_ms"] = measuredSeconds().value(prefix + u"window"_s) * 1000;
}

// Made once for the run.
LargeDataFolder::Fixture &largeFolder()
{
    // The folder is made once, but the two settings are written on each call, since the
    // empty-folder benchmark points them elsewhere.
    static LargeDataFolder::Fixture folder;
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, folder.root.path());
    Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, folder.root.filePath(u"Contacts"_s));
    return folder;
}

void BM_LaunchEmptyFolder(benchmark::State &state)
{
    static QTemporaryDir empty;
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, empty.path());
    Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, empty.filePath(u"Contacts"_s));
    // Zero clients are expected, so the first list to arrive, even an empty one, ends the wait.
    launch(state, u"empty-"_s, 0);
}

void BM_LaunchLargeFolder(benchmark::State &state)
{
    largeFolder();
    launch(state, u"large-"_s, LargeDataFolder::clientCount());
}

void BM_ServiceLoadLargeFolder(benchmark::State &state)
{
    largeFolder();
    for (auto _ : state) {
        emptyModelTables();
        AddressBook::resetSharedAddressBook();
        // Made before the timer starts, so only loadClientData is timed.
        ServerController service;
        QElapsedTimer timer;
        timer.start();
        service.loadClientData();
        recordTime(state, u"service"_s, timer);
    }
    emptyModelTables();
}

// Iterations are fixed because each one is a full launch or load, too long to leave the count to
// the library.
BENCHMARK(BM_LaunchEmptyFolder)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServiceLoadLargeFolder)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchLargeFolder)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // A platform chosen by the user is kept. The variable must be set before QApplication is made,
    // which reads it.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchmarkHome home;
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const QMap<QString, double> &measured = measuredSeconds();
    for (const QString &prefix : {u"empty-"_s, u"large-"_s}) {
        // A command-line filter may have left a benchmark out, so only what was measured is
        // printed.
        if (measured.contains(prefix + u"window"_s))
            std::printf("%sfolder: first painted window %.3f s (goal: within 0.5 s)\n", qPrintable(prefix), measured[prefix + u"window"_s]);
    }
    // A missing service time reads as 0, so this test also prevents a division by zero. A list at
    // 1.8 s against a load of 1.5 s prints 1.20.
    if (measured.value(u"service"_s) > 0 && measured.contains(u"large-list"_s))
        std::printf("large folder: client list %.2f x the service's load (goal: within 1.2 x)\n", measured[u"large-list"_s] / measured[u"service"_s]);
    return 0;
}
