#include "controls/lists/ProjectsTableView.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "panes/clients/ClientListController.h"
#include "panes/projects/ProjectListController.h"
#include "panes/projects/ProjectListModel.h"
#include "spec/clients/ClientSpec.h"
#include "spec/projects/ProjectFilter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPointer>
#include <QWidget>

#include "LargeDataFolder.h"
#include "ManualTiming.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

// The project list of All Clients over the in-process service of the large data folder
// (200 clients, 2,000 projects): the list asked for until the table is painted, a filter
// toggle, a search keystroke and the sort by number, each until the table is painted
// again. Goals: 300 ms, 50 ms, 16 ms and 50 ms.
namespace {

struct Shown
{
    Shown()
    {
        static LargeDataFolder::Fixture folder;
        ServerController::sharedInstance().setupSameMachineService();
        ServerController::sharedInstance().loadClientDataWhenLaunched();
        NetClientController::sharedInstance().setUpForSameMachine();
        QElapsedTimer limit;
        limit.start();
        while ((!NetClientController::sharedInstance().requestAllClients() || clients.clients().isEmpty()) && limit.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        all = std::dynamic_pointer_cast<ClientSpec>(clients.clients().first());
        view->resize(900, 700);
        view->show();
        QApplication::processEvents();
    }
    ~Shown()
    {
        // The panes go before the service they listen to.
        delete view;
        projects.reset();
        clientList.reset();
        NetClientController::resetSharedInstance();
        ServerController::resetSharedInstance();
    }
    void paint() { list.tableView()->viewport()->grab(); }

    std::unique_ptr<ClientListController> clientList = std::make_unique<ClientListController>();
    std::unique_ptr<ProjectListController> projects = std::make_unique<ProjectListController>();
    ClientListController &clients = *clientList;
    ProjectListController &list = *projects;
    QPointer<QWidget> view = list.paneView();
    std::shared_ptr<ClientSpec> all;
};

// Made on first use, dropped before the application goes.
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

void BM_AllClientsToFirstPaint(benchmark::State &state)
{
    Shown &list = shown();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list.list.setCurrentClients({list.all});
        list.paint();
        recordTime(state, u"first paint"_s, timer);
        if (list.list.projects().size() < 2000)
            state.SkipWithError("the projects never came");
    }
}
BENCHMARK(BM_AllClientsToFirstPaint)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_FilterToggle(benchmark::State &state)
{
    Shown &list = shown();
    list.list.setCurrentClients({list.all});
    bool on = false;
    for (auto _ : state) {
        on = !on;
        QElapsedTimer timer;
        timer.start();
        list.list.filterProjects(ProjectFilter::ShowThisYear, on);
        list.paint();
        recordTime(state, u"filter toggle"_s, timer);
    }
    list.list.filterProjects(ProjectFilter::ShowAll, true);
}
BENCHMARK(BM_FilterToggle)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State &state)
{
    Shown &list = shown();
    list.list.setCurrentClients({list.all});
    const QStringList texts{u"p"_s, u"pr"_s, u"pro"_s, u"proj"_s, u"pro"_s, u""_s};
    qsizetype at = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list.list.beginSearch(texts.at(at++ % texts.size()), ProjectListController::NameSearch);
        list.paint();
        recordTime(state, u"keystroke"_s, timer);
    }
}
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

void BM_SortByNumber(benchmark::State &state)
{
    Shown &list = shown();
    list.list.setCurrentClients({list.all});
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list.list.columnClicked(u"projectNumber"_s);
        list.paint();
        recordTime(state, u"sort by number"_s, timer);
    }
}
BENCHMARK(BM_SortByNumber)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        for (const QString &name : {u"first paint"_s, u"filter toggle"_s, u"keystroke"_s, u"sort by number"_s})
            std::printf("%s: median %.1f ms, slowest %.1f ms\n", qPrintable(name), warmMedian(name) * 1000, slowest(name) * 1000);
        std::fflush(stdout);
        shownSlot().reset();
    });
}
