/*
 * Drives one to-do pane through loading, filtering and sorting, and times each step together with
 * a forced paint of the table. The pane is made on first use and shared by the three benchmarks,
 * so each loads its own to-dos before measuring instead of relying on what the one before left.
 * When the runs are over, main prints the samples and drops the pane.
 */
#include "controls/lists/ToDoTableView.h"
#include "model/projects/ProjectToDo.h"
#include "panes/todos/ToDoController.h"
#include "panes/todos/ToDoListModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include "ManualTiming.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

// The to-do tab with 1,000 to-dos of one project, fed as the service's whole list: the
// list until the table is painted, the filter toggled between open and all with its
// repaint, and a click on a column's header with its repaint. Goals: 100 ms, 16 ms and
// 50 ms.
namespace {

constexpr int ToDoCount = 1000;

QList<ProjectToDoSpecPtr> project()
{
    QList<ProjectToDoSpecPtr> toDos;
    toDos.reserve(ToDoCount);
    static constexpr int Priorities[] = {0, 1, 5, 9};
    for (int number = 0; number < ToDoCount; ++number) {
        // The copies come from stored to-dos, as the service's list does.
        ProjectToDo stored;
        // 10007 is prime, so the 1,000 names are all different and come out of order: 0, 7919,
        // 5831 and so on. Sorting by name therefore has real work to do.
        stored.setName(u"To do %1"_s.arg((number * 7919) % 10007));
        // Numbers divisible by three are completed: 334 to-dos, which leaves 666 open for the
        // filter.
        stored.setCompleted(number % 3 == 0 ? 1 : 0);
        stored.setPriority(Priorities[number % 4]);
        // Only odd numbers count as having a due date, though a date is stored in all of them.
        stored.setHasDueDate(number % 2);
        stored.setDueDate(QDateTime(QDate(2009, 1, 1), QTime(9, 0)).addDays(number % 400));
        toDos.append(std::make_shared<ProjectToDoSpec>(stored));
    }
    return toDos;
}

struct Shown
{
    Shown()
    {
        view->resize(360, 700);
        view->show();
        QApplication::processEvents();
    }
    // Runs before the members are destroyed, so the view goes while its pane still lives. Had the
    // view been deleted elsewhere, the QPointer would be null and the delete harmless.
    ~Shown() { delete view; }
    // grab() renders the viewport into a pixmap before returning, so the painting is complete when
    // the timer is read.
    void paint() { pane.tableView()->viewport()->grab(); }

    ToDoController pane;
    QPointer<QWidget> view = pane.paneView();
};

// Hands out the pointer itself so that main can reset it; a widget left to static destruction
// would outlast the application.
std::unique_ptr<Shown> &shownSlot()
{
    static std::unique_ptr<Shown> instance;
    return instance;
}

Shown &shown()
{
    if (!shownSlot())
        shownSlot() = std::make_unique<Shown>();
    return *shownSlot();
}

void BM_FirstPaint(benchmark::State &state)
{
    Shown &list = shown();
    list.pane.toDoFilterChanged(ToDoController::AllToDos);
    for (auto _ : state) {
        state.PauseTiming();
        const QList<ProjectToDoSpecPtr> toDos = project();
        // Emptied outside the timer, so that each sample goes from no rows to 1,000 and not from
        // one full list to another.
        list.pane.setToDos({});
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        list.pane.setToDos(toDos);
        list.paint();
        recordTime(state, u"first paint"_s, timer);
        if (list.pane.toDos().size() != ToDoCount)
            state.SkipWithError("the to-dos were not all shown");
    }
}
BENCHMARK(BM_FirstPaint)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);

void BM_FilterToggle(benchmark::State &state)
{
    Shown &list = shown();
    list.pane.setToDos(project());
    bool open = false;
    for (auto _ : state) {
        // The first pass shows the open to-dos, the next all of them. The 20 samples, ten each
        // way, share one name, so the median covers both directions.
        open = !open;
        QElapsedTimer timer;
        timer.start();
        list.pane.toDoFilterChanged(open ? ToDoController::OpenOnly : ToDoController::AllToDos);
        list.paint();
        recordTime(state, u"toggle"_s, timer);
    }
}
BENCHMARK(BM_FilterToggle)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State &state)
{
    Shown &list = shown();
    list.pane.toDoFilterChanged(ToDoController::AllToDos);
    list.pane.setToDos(project());
    int click = 0;
    for (auto _ : state) {
        // Name, priority and completion in turn, each way.
        static constexpr int Columns[] = {ToDoListModel::NameColumn, ToDoListModel::PriorityColumn, ToDoListModel::CompletedColumn};
        // Halving the count keeps a column for two clicks: 0 and 1 give the name, 2 and 3 the
        // priority, 4 and 5 the completion, and 6 the name again.
        const int column = Columns[(click++ / 2) % 3];
        QElapsedTimer timer;
        timer.start();
        list.pane.tableColumnClicked(column);
        list.paint();
        recordTime(state, u"sort"_s, timer);
    }
}
BENCHMARK(BM_Sort)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        for (const QString &name : {u"first paint"_s, u"toggle"_s, u"sort"_s})
            std::printf("%s: median %.2f ms, slowest %.2f ms\n", qPrintable(name), warmMedian(name) * 1000, slowest(name) * 1000);
        std::fflush(stdout);
        shownSlot().reset();
    });
}
