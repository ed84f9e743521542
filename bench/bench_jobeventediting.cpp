#include "model/jobevents/TimedJobEvent.h"
#include "panes/jobevents/JobEventListModel.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QApplication>
#include <QFileInfo>
#include <QItemSelectionModel>

#include "JobEventProjectBench.h"
#include "ManualTiming.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;

// Editing the job event list of one project of 10,000 job events (100 groups of 20
// children and 8,000 top-level events) against the in-process service: a timer started
// from the list until the running copy shows and the service's event runs, and on until
// the service has written the start to disk; 1,000
// copied events pasted, and 1,000 deleted and the deletion undone, each until the outline
// is painted, arriving as one batch of pushes. Goals: 100 ms for the start, 1 s for each
// of the others.
namespace {

using namespace JobEventProjectBench;

constexpr int Many = 1000;

// Whether the service's own event runs its timer (the service is in process).
bool storedTimerRuns(const QString &identifier)
{
    const auto *stored = dynamic_cast<const TimedJobEvent *>(JobEventGroup::jobEventForId(identifier));
    return stored && stored->timerRunning();
}

// The list shown, counting the outline's changes: a whole new list, or rows put in or
// taken out one by one.
struct Edited : JobEventProjectBench::Shown
{
    Edited()
    {
        QObject::connect(list->model(), &QAbstractItemModel::modelReset, [this] { ++changes; });
        QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, [this] { ++changes; });
        QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, [this] { ++changes; });
    }
    // The top-level events of one kind, from the first after the groups on.
    void selectTopLevel(int count)
    {
        QItemSelection rows;
        const JobEventListModel *model = list->model();
        rows.select(model->index(Groups, 0), model->index(Groups + count - 1, 0));
        list->outlineView()->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    int changes = 0;
};

std::unique_ptr<Edited> &shownSlot()
{
    static std::unique_ptr<Edited> instance;
    return instance;
}

// The list shown, or nothing when it could not be.
Edited *shown(benchmark::State &state)
{
    if (!shownSlot())
        shownSlot() = std::make_unique<Edited>();
    if (!shownSlot()->ready) {
        state.SkipWithError("the list did not show the project");
        return nullptr;
    }
    return shownSlot().get();
}

void BM_StartTimer(benchmark::State &state)
{
    Edited *shownList = shown(state);
    if (!shownList)
        return;
    Edited &list = *shownList;
    const JobEventListModel *model = list.list->model();
    int at = 0;
    for (auto _ : state) {
        // A timed event among the top-level ones.
        JobEventGroupSpecPtr event;
        for (int tries = 0; tries < 10 && (!event || event->jobEventType() != JobEventGroupSpec::TimedType); ++tries)
            event = model->item(model->index(Groups + (at++ * 37) % TopLevel, 0));
        if (!event || event->jobEventType() != JobEventGroupSpec::TimedType) {
            state.SkipWithError("no timed event among the rows");
            break;
        }
        const QString identifier = event->uniqueIdentifier();
        list.list->selectJobEvent(identifier);
        const QDateTime saved = QFileInfo(list.projectFile).lastModified();
        QElapsedTimer timer;
        timer.start();
        list.list->startTimer();
        const bool running = waitFor([&] {
            const TimedJobEventSpecPtr copy = RunningTimerRegistry::current().jobEventForId(identifier);
            return copy && copy->timerRunning() && storedTimerRuns(identifier);
        });
        list.paint();
        recordTime(state, u"timer start"_s, timer);
        const bool written = waitFor([&] { return QFileInfo(list.projectFile).lastModified() != saved; });
        recordTime(state, u"timer start saved"_s, timer);
        if (!running || !written)
            state.SkipWithError("the timer did not start, or the project was not saved");
        state.PauseTiming();
        list.list->stopAllTimers();
        waitFor([&] { return RunningTimerRegistry::current().runningTimers().isEmpty() && !storedTimerRuns(identifier); });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartTimer)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_Paste(benchmark::State &state)
{
    Edited *shownList = shown(state);
    if (!shownList)
        return;
    Edited &list = *shownList;
    for (auto _ : state) {
        list.selectTopLevel(Many);
        list.list->copy();
        list.list->selectJobEvent(list.list->model()->item(list.list->model()->index(Groups, 0))->uniqueIdentifier());
        list.changes = 0;
        QElapsedTimer timer;
        timer.start();
        list.list->paste();
        list.paint();
        recordTime(state, u"paste"_s, timer);
        if (list.list->countOfJobEvents() != Groups + TopLevel + Many || list.changes != 1)
            state.SkipWithError("the pasted events did not arrive as one batch");
        // Back as it was.
        sharedUndoStack().undo();
        if (list.list->countOfJobEvents() != Groups + TopLevel)
            state.SkipWithError("the paste was not undone");
    }
}
BENCHMARK(BM_Paste)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_DeleteAndUndo(benchmark::State &state)
{
    Edited *shownList = shown(state);
    if (!shownList)
        return;
    Edited &list = *shownList;
    for (auto _ : state) {
        list.selectTopLevel(Many);
        list.changes = 0;
        QElapsedTimer timer;
        timer.start();
        list.list->deleteJobEvent();
        list.paint();
        recordTime(state, u"delete"_s, timer);
        if (list.list->countOfJobEvents() != Groups + TopLevel - Many || list.changes != 1)
            state.SkipWithError("the deletions did not arrive as one batch");
        list.changes = 0;
        timer.start();
        sharedUndoStack().undo();
        list.paint();
        recordTime(state, u"undo delete"_s, timer);
        if (list.list->countOfJobEvents() != Groups + TopLevel || list.changes != 1)
            state.SkipWithError("the undone deletions did not arrive as one batch");
    }
}
BENCHMARK(BM_DeleteAndUndo)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        for (const QString &name : {u"timer start"_s, u"timer start saved"_s, u"paste"_s, u"delete"_s, u"undo delete"_s})
            std::printf("%s: median %.2f ms, slowest %.2f ms\n", qPrintable(name), warmMedian(name) * 1000, slowest(name) * 1000);
        std::fflush(stdout);
        shownSlot().reset();
    });
}
