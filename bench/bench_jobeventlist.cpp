#include "controls/lists/JobEventOutlineView.h"
#include "model/jobevents/JobEventFactory.h"
#include "panes/jobevents/JobEventListController.h"
#include "panes/jobevents/JobEventListModel.h"
#include "spec/InterfaceHooks.h"
#include "spec/ValueCopies.h"
#include "spec/jobevents/RunningTimerRegistry.h"
#include "spec/jobevents/TimedJobEventSpec.h"
#include "spec/projects/ProjectSpec.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include "ManualTiming.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

// The job event list of one project of 10,000 job events (100 groups of 20 children and
// 8,000 top-level events), fed as the service's whole-list push: the push until the
// outline is painted, one replace push, a page of scrolling, the sorts by name and by
// start date, and a running timer's tick redrawing its row. Goals: 400 ms, 5 ms, 16 ms,
// 100 ms and 1 ms.
namespace {

constexpr int Groups = 100;
constexpr int Children = 20;
constexpr int TopLevel = 8000;

JobEventGroupSpecPtr copyOf(int type, int number)
{
    QVariantMap dictionary{{u"jobEventName"_s, u"Job event %1"_s.arg((number * 7919) % 10007)},
                           {u"uniqueIdentifier"_s, u"event-%1"_s.arg(number)},
                           {u"jobEventRate"_s, 40.0 + number % 60},
                           {u"hours"_s, number % 9},
                           {u"jobEventStartDate"_s, QDateTime(QDate(2009, 1, 1), QTime(9, 0)).addSecs(qint64(number % 4000) * 3600)}};
    const JobEventPtr event = JobEventFactory::jobEventByType(type, dictionary);
    return jobEventSpec(*event);
}

QList<JobEventGroupSpecPtr> project()
{
    QList<JobEventGroupSpecPtr> events;
    int number = 0;
    for (int group = 0; group < Groups; ++group) {
        JobEventGroupSpecPtr parent = copyOf(JobEventGroupSpec::GroupType, number++);
        for (int child = 0; child < Children; ++child)
            parent->insertInChildren(copyOf(JobEventGroupSpec::TimedType, number++), child);
        events.append(parent);
    }
    for (int each = 0; each < TopLevel; ++each)
        events.append(copyOf(each % 3 == 0 ? JobEventGroupSpec::FlatRateType : JobEventGroupSpec::TimedType, number++));
    return events;
}

struct Shown
{
    Shown()
    {
        view->resize(900, 700);
        view->show();
        list.setCurrentProject(current, false);
        QApplication::processEvents();
    }
    ~Shown() { delete view; }
    void paint() { list.outlineView()->viewport()->grab(); }
    // A fresh whole list, as the service sends one.
    void push() { list.setJobEvents(project(), current->uniqueIdentifier()); }

    std::shared_ptr<ProjectSpec> current = std::make_shared<ProjectSpec>();
    JobEventListController list;
    QPointer<QWidget> view = list.paneView();
};

std::unique_ptr<Shown> &shownSlot()
{
    static std::unique_ptr<Shown> instance;
    return instance;
}

Shown &shown()
{
    if (!shownSlot()) {
        shownSlot() = std::make_unique<Shown>();
        shownSlot()->push();
    }
    return *shownSlot();
}

void BM_PushToFirstPaint(benchmark::State &state)
{
    Shown &list = shown();
    for (auto _ : state) {
        state.PauseTiming();
        QList<JobEventGroupSpecPtr> events = project();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        list.list.setJobEvents(events, list.current->uniqueIdentifier());
        list.paint();
        recordTime(state, u"first paint"_s, timer);
        if (list.list.countOfJobEvents() != Groups + TopLevel)
            state.SkipWithError("the job events were not all shown");
    }
}
BENCHMARK(BM_PushToFirstPaint)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_ReplacePush(benchmark::State &state)
{
    Shown &list = shown();
    int at = 0;
    for (auto _ : state) {
        const JobEventGroupSpecPtr replacement = copyOf(JobEventGroupSpec::TimedType, Groups * (Children + 1) + (at++ * 37) % TopLevel);
        QElapsedTimer timer;
        timer.start();
        list.list.replaceJobEvent(replacement->uniqueIdentifier(), QString(), 0, replacement);
        list.paint();
        recordTime(state, u"replace"_s, timer);
    }
}
BENCHMARK(BM_ReplacePush)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ScrollByPages(benchmark::State &state)
{
    Shown &list = shown();
    QScrollBar *scroller = list.list.outlineView()->verticalScrollBar();
    scroller->setValue(0);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        scroller->setValue(scroller->value() + scroller->pageStep());
        list.paint();
        recordTime(state, u"page"_s, timer);
    }
}
BENCHMARK(BM_ScrollByPages)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State &state, const QString &column, const QString &name)
{
    Shown &list = shown();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list.list.columnClicked(column);
        list.paint();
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
    Shown &list = shown();
    JobEventOutlineView *outline = list.list.outlineView();
    const ScopedHook<InterfaceHooks> hooks(*list.list.interfaceHooks());
    QApplication::processEvents();
    const TimedJobEventSpecPtr shownEvent = firstShownTimedEvent(*outline, *list.list.model());
    if (!shownEvent) {
        state.SkipWithError("no timed event is shown");
        return;
    }
    // Started once: it runs on through the repetitions, as stopping it needs the service.
    if (!RunningTimerRegistry::current().jobEventForId(shownEvent->uniqueIdentifier()))
        list.list.startTimer(shownEvent);
    const TimedJobEventSpecPtr running = RunningTimerRegistry::current().jobEventForId(shownEvent->uniqueIdentifier());
    if (!running || !running->tickTimerActive()) {
        state.SkipWithError("the timer did not start");
        return;
    }
    // The outline's pending layout and paint go first: the ticks start on a painted list.
    list.paint();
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
        const QRect row = outline->visualRect(list.list.model()->indexOf(shownEvent.get()));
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
