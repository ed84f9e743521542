/*
 * Fills a temporary data folder with one client of many projects, brings up the same-machine
 * service and its client over it, and times selecting every row plus rendering the table. The
 * set-up happens once, on the benchmark's first call, and stays in a static slot that the
 * iterations share. The callback in main prints the times and then empties the slot, which takes
 * the panes down before the client and the service.
 */
#include "controls/lists/ProjectsTableView.h"
#include "foundation/contacts/AddressBook.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientList.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "panes/clients/ClientListController.h"
#include "panes/projects/ProjectListController.h"
#include "transfer/clients/ClientSpec.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include "DataFolderBench.h"
#include "ManualTiming.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

// Select All in the project list of one client with 20,000 projects (JUVO_BENCH_PROJECTS
// sets another number) over the in-process service, until the table is painted again, as
// "Invoice Open Projects" runs it: goal 100 ms. The projects are copies of one of three
// job events, written straight into the data folder.
namespace {

int projectCount()
{
    return benchCount("JUVO_BENCH_PROJECTS", 20'000);
}

struct Selection
{
    Selection()
    {
        useDataFolder(root);
        // An even event number gives a timed event, an odd one a flat-rate event.
        const QVariantMap stored = storedProjectOf(3, [](int e) { return numberedEvent(e % 2 ? JobEventGroup::FlatRateType : JobEventGroup::TimedType, e); });
        const ContactGroup group = ClientAddressBook::book().addGroup(ClientAddressBook::GroupName);
        ClientList::sharedInstance().loadClients();
        ContactCard person;
        person.firstName = u"Many"_s;
        person.lastName = u"Projects"_s;
        addClientWithProjects(group, person, stored, projectCount(), [](int p) { return u"Project %1"_s.arg(p); });
        saveDataFolder();

        ServerController::sharedInstance().setupSameMachineService();
        ServerController::sharedInstance().loadClientDataWhenLaunched();
        NetClientController::sharedInstance().setUpForSameMachine();
        QElapsedTimer limit;
        limit.start();
        // Each pass asks for the clients again and handles events for up to 5 ms. After 120 s the
        // loop gives up silently and leaves it to the benchmark's count check to notice.
        while ((!NetClientController::sharedInstance().requestAllClients() || clients->nonGroupClients().isEmpty()) && limit.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (const auto &each : clients->nonGroupClients()) {
            if (!each->isAllClient())
                client = each;
        }
        view->resize(900, 700);
        view->show();
        if (client)
            projects->setCurrentClients({client});
        QApplication::processEvents();
    }
    ~Selection()
    {
        // The QPointer turns null if the widget is already gone, and the delete then does nothing.
        delete view;
        projects.reset();
        clients.reset();
        NetClientController::resetSharedInstance();
        ServerController::resetSharedInstance();
    }

    // Declared first and so destroyed last: the folder outlives the panes and the service that the
    // destructor body stops.
    QTemporaryDir root;
    std::unique_ptr<ClientListController> clients = std::make_unique<ClientListController>();
    std::unique_ptr<ProjectListController> projects = std::make_unique<ProjectListController>();
    // Has to follow `projects`, as members are initialised in the order of their declaration.
    QPointer<QWidget> view = projects->paneView();
    std::shared_ptr<ClientSpec> client;
};

std::unique_ptr<Selection> &selectionSlot()
{
    static std::unique_ptr<Selection> instance;
    return instance;
}

void BM_SelectAllProjects(benchmark::State &state)
{
    if (!selectionSlot())
        selectionSlot() = std::make_unique<Selection>();
    Selection &list = *selectionSlot();
    if (list.projects->projects().size() != projectCount()) {
        state.SkipWithError("the service did not list every project");
        return;
    }
    for (auto _ : state) {
        // Clearing the selection before the timer starts makes each round go from none to all.
        list.projects->selectProjects({});
        QElapsedTimer timer;
        timer.start();
        list.projects->selectAllProjects();
        // Renders the viewport at once instead of leaving it to the event loop, so painting falls
        // within the measured time.
        list.projects->tableView()->viewport()->grab();
        recordTime(state, u"select all"_s, timer);
        if (list.projects->selectedProjects().size() != projectCount())
            state.SkipWithError("not every project was selected");
    }
}
BENCHMARK(BM_SelectAllProjects)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        std::printf("select all of %d projects: median %.1f ms, slowest %.1f ms\n", projectCount(), warmMedian(u"select all"_s) * 1000,
                    slowest(u"select all"_s) * 1000);
        std::fflush(stdout);
        // Emptied here so that no widget is left to static destruction after main returns.
        selectionSlot().reset();
    });
}
