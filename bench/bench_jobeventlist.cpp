#include "controls/lists/JobEventOutlineView.h"
#include "model/jobevents/JobEventGroup.h"
#include "panes/jobevents/JobEventListController.h"
#include "panes/jobevents/JobEventListModel.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWidget>

#include "JobEventProjectBench.h"
#include "ManualTiming.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

// The job event list of one project of 10,000 job events (100 groups of 20 children and
// 8,000 top-level events) over the in-process service: the project's events asked for
// until the service's push is shown and the outline painted, one replace push, a page of
// scrolling, the sorts by name and by start date, and a running timer's tick redrawing
// its row. Goals: 400 ms, 5 ms, 16 ms, 100 ms and 1 ms.
namespace {

using namespace JobEventProjectBench;

std::unique_ptr<Shown> &shownSlot()
{
    static std::unique_ptr<Shown> instance;
    return instance;
}

// The list shown, or nothing when it could not be.
Shown *shown(benchmark::State &state)
{
    if (!shownSlot())
        shownSlot() = std::make_unique<Shown>();
    if (!shownSlot()->ready) {
        state.SkipWithError("the list did not show the project");
        return nullptr;
    }
    return shownSlot().get();
}

// The project's events asked for again, as choosing the project does: the service archives
// them, pushes the whole list over the client connection, and the list shows it.
void BM_PushToFirstPaint(benchmark::State &state)
{
    Shown *list = shown(state);
    if (!list)
        return;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list->list->refreshJobEvents();
        const bool all = waitFor([list] { return list->showsAll(); });
        list->paint();
        recordTime(state, u"first paint"_s, timer);
        if (!all)
            state.SkipWithError("the job events were not all shown");
    }
}
BENCHMARK(BM_PushToFirstPaint)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// A fresh copy of one of the service's events, as its replace push brings one.
void BM_ReplacePush(benchmark::State &state)
{
    Shown *list = shown(state);
    if (!list)
        return;
    const JobEventListModel *model = list->list->model();
    int at = 0;
    for (auto _ : state) {
        const QString identifier = model->item(model->index(Groups + (at++ * 37) % TopLevel, 0))->uniqueIdentifier();
        const JobEventGroup *stored = JobEventGroup::jobEventForId(identifier);
        if (!stored) {
            state.SkipWithError("the service holds no such event");
            break;
        }
        const JobEventGroupSpecPtr replacement = jobEventSpec(*stored);
        QElapsedTimer timer;
        timer.start();
        list->list->replaceJobEvent(identifier, QString(), 0, replacement);
        list->paint();
        recordTime(state, u"replace"_s, timer);
    }
}
BENCHMARK(BM_ReplacePush)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ScrollByPages(benchmark::State &state)
{
    Shown *list = shown(state);
    if (!list)
        return;
    QScrollBar *scroller = list->list->outlineView()->verticalScrollBar();
    scroller->setValue(0);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        scroller->setValue(scroller->value() + scroller->pageStep());
        list->paint();
        recordTime(state, u"page"_s, timer);
    }
}
BENCHMARK(BM_ScrollByPages)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State &state, const QString &column, const QString &name)
{
    Shown *list = shown(state);
    if (!list)
        return;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list->list->columnClicked(column);
        list->paint();
        recordTime(state, name, timer);
    }
}
BENCHMARK_CAPTURE(BM_Sort, byName, u"jobEventName"_s, u"sort by name"_s)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort, byStartDate, u"jobEventStartDate"_s, u"sort by start date"_s)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// The first timed event on screen, from the top of the outline down.
TimedJobEventSpecPtr firstShownTimedEvent(JobEventOutlineView &outline, const JobEventListModel &model)
{
    for (int y = 0; y < outline.viewport()->height();) {
        const QModelIndex index = outline.indexAt(QPoint(4, y));
        if (!index.isValid())
            break;
        if (auto timed = std::dynamic_pointer_cast<TimedJobEventSpec>(model.item(index)))
            return timed;
        y = outline.visualRect(index).bottom() + 1;
    }
    return nullptr;
}

// What the viewport painted since it was last cleared.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *viewport) { viewport->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
    QRegion painted;
};

// The one-second tick of a running timer on a timed event shown in the list, until the
// dirty part of the outline is painted again.
void BM_TimerTick(benchmark::State &state)
{
    Shown *list = shown(state);
    if (!list)
        return;
    JobEventOutlineView *outline = list->list->outlineView();
    QApplication::processEvents();
    const TimedJobEventSpecPtr shownEvent = firstShownTimedEvent(*outline, *list->list->model());
    if (!shownEvent) {
        state.SkipWithError("no timed event is shown");
        return;
    }
    // Started once, through the service: it runs on through the repetitions.
    if (!RunningTimerRegistry::current().jobEventForId(shownEvent->uniqueIdentifier()))
        list->list->startTimer(shownEvent);
    waitFor([&shownEvent] {
        const TimedJobEventSpecPtr copy = RunningTimerRegistry::current().jobEventForId(shownEvent->uniqueIdentifier());
        return copy && copy->tickTimerActive();
    });
    const TimedJobEventSpecPtr running = RunningTimerRegistry::current().jobEventForId(shownEvent->uniqueIdentifier());
    if (!running || !running->tickTimerActive()) {
        state.SkipWithError("the timer did not start");
        return;
    }
    // The outline's pending layout and paint go first: the ticks start on a painted list.
    list->paint();
    QApplication::processEvents();
    QApplication::processEvents();
    PaintWatch watch(outline->viewport());
    for (auto _ : state) {
        const uint seconds = shownEvent->seconds();
        watch.painted = QRegion();
        QElapsedTimer timer;
        timer.start();
        // What the running copy's timer does each second.
        running->increment();
        QApplication::processEvents();
        recordTime(state, u"tick"_s, timer);
        const QRect row = outline->visualRect(list->list->model()->indexOf(shownEvent.get()));
        if (shownEvent->seconds() == seconds || !watch.painted.contains(row)) {
            state.SkipWithError("the tick did not repaint the timed event's row");
            break;
        }
    }
}
BENCHMARK(BM_TimerTick)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        for (const QString &name : {u"first paint"_s, u"replace"_s, u"page"_s, u"sort by name"_s, u"sort by start date"_s, u"tick"_s})
            std::printf("%s: median %.2f ms, slowest %.2f ms\n", qPrintable(name), warmMedian(name) * 1000, slowest(name) * 1000);
        std::fflush(stdout);
        for (const TimedJobEventSpecPtr &running : RunningTimerRegistry::current().runningTimers())
            running->invalidateTimer();
        shownSlot().reset();
    });
}
