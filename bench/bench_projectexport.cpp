/*
 * Times making an export text from a project list's selection together with saving it. A fixture
 * built once writes one client's projects to a temporary data folder, starts the service and
 * client controllers, and pumps the event loop until the panes hold the data. Both benchmarks
 * share that fixture through one slot, so its cost falls outside the timed passes. The samples are
 * kept under format names, which main uses again for its summary before it empties the slot.
 */
#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/Project.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "panes/FileExport.h"
#include "panes/clients/ClientListController.h"
#include "panes/projects/ProjectListController.h"
#include "transfer/clients/ClientSpec.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include "DataFolderBench.h"
#include "ManualTiming.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

// The project list's export of the job events of 100 selected projects holding 200,000
// events (JUVO_BENCH_EVENTS sets another number a project) over the in-process service:
// the events asked for, written as tab-separated or QIF text and saved to a file.
// Goal: 2 s.
namespace {

// Serves both as the number of projects written and as the number the wait and ready() look for,
// so the two must stay one constant.
constexpr int ProjectCount = 100;

int eventsPerProject()
{
    return benchCount("JUVO_BENCH_EVENTS", 2000);
}

JobEventPtr makeEvent(int e)
{
    // The test for tens comes first, so 30 is timed although 3 divides it; 9 is a quantity and 7 a
    // flat rate. Each run of 30 events has 3 timed, 9 quantity and 18 flat-rate ones.
    const int type = e % 10 == 0 ? JobEventGroup::TimedType : (e % 3 == 0 ? JobEventGroup::QuantityType : JobEventGroup::FlatRateType);
    JobEventPtr event = JobEventFactory::jobEventByType(type);
    event->setJobEventName(u"Task %1"_s.arg(e % 17));
    // The tab and the line break are also what separates fields and rows in tab-separated text, so
    // the export meets them inside a value.
    event->setJobEventNotes(u"Done on day %1,\twith a few words\nto export."_s.arg(e));
    // Dates repeat after 3,000 events: event 3000 falls on 5 January 2009 again, as event 0 does.
    event->setJobEventStartDate(QDateTime(QDate(2009, 1, 5).addDays(e % 3000), QTime(9, 0)));
    event->setJobEventRate(25.0 + e % 100);
    event->setMarkupRate(e % 5 ? 0 : 10);
    return event;
}

// One client with the projects, written straight to disk from one project the model made.
struct Folder
{
    QTemporaryDir root;

    Folder()
    {
        useDataFolder(root);
        const QVariantMap stored = storedProjectOf(eventsPerProject(), makeEvent);
        const ContactGroup group = ClientAddressBook::book().addGroup(ClientAddressBook::GroupName);
        ClientList::sharedInstance().loadClients();
        ContactCard person;
        person.firstName = u"Ada"_s;
        person.lastName = u"Lane"_s;
        addClientWithProjects(group, person, stored, ProjectCount, [](int p) { return u"Project %1"_s.arg(p); });
        saveDataFolder();
    }
};

// The project list of the client with every project selected, over the in-process service.
struct Selected
{
    Selected()
    {
        // Static, so the folder is written once and its temporary directory outlives this object.
        static Folder folder;
        ServerController::sharedInstance().setupSameMachineService();
        ServerController::sharedInstance().loadClientDataWhenLaunched();
        NetClientController::sharedInstance().setUpForSameMachine();
        QElapsedTimer limit;
        limit.start();
        // The request is repeated until it is accepted, and the loop then waits for clients to
        // arrive. Both need the event loop to run. The 120 seconds are shared with the wait for
        // projects below: if clients take 50, projects have 70 left.
        while ((!NetClientController::sharedInstance().requestAllClients() || clients->nonGroupClients().isEmpty()) && limit.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // After a timeout first() below would have no element to return; leaving here selects
        // nothing, and ready() reports it.
        if (clients->nonGroupClients().isEmpty())
            return;
        projects->setCurrentClients({std::dynamic_pointer_cast<ClientSpec>(clients->nonGroupClients().first())});
        while (projects->projects().size() < ProjectCount && limit.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        projects->selectAllProjects();
    }
    // Members are destroyed only after this body has run, so without the explicit resets the panes
    // would outlive both controllers.
    ~Selected()
    {
        // The panes go before the service they listen to.
        projects.reset();
        clients.reset();
        NetClientController::resetSharedInstance();
        ServerController::resetSharedInstance();
    }
    // The constructor cannot return a failure, so a timeout in either wait shows up here as a
    // selection short of 100.
    bool ready() const { return projects->selectedProjects().size() == ProjectCount; }

    std::unique_ptr<ClientListController> clients = std::make_unique<ClientListController>();
    std::unique_ptr<ProjectListController> projects = std::make_unique<ProjectListController>();
    QTemporaryDir out;
};

// Made on first use, dropped before the application goes.
std::unique_ptr<Selected> &selectedSlot()
{
    static std::unique_ptr<Selected> instance;
    return instance;
}

Selected &selected()
{
    if (!selectedSlot())
        selectedSlot() = std::make_unique<Selected>();
    return *selectedSlot();
}

// The export as the user's choice of file runs it: the text made, then written.
void exportAs(benchmark::State &state, bool qif)
{
    // Fetched before the loop, so a first call that builds the fixture is not timed.
    Selected &list = selected();
    if (!list.ready()) {
        state.SkipWithError("the projects never came");
        return;
    }
    const QString path = list.out.filePath(qif ? u"Job Events.qif"_s : u"Job Events.txt"_s);
    // Must match the names listed in main, or the summary finds no samples.
    const QString name = qif ? u"QIF"_s : u"tab-separated"_s;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QByteArray> text = qif ? list.projects->qifStringFromSelectedProjects() : list.projects->tabDelimitedFromSelectedProjects();
        // An empty optional stops here, so nothing is written and the pass counts as failed.
        const bool written = text && FileExport::writeFile(path, *text);
        recordTime(state, name, timer);
        if (!written)
            state.SkipWithError("the export was not written");
    }
    state.counters["events"] = double(ProjectCount) * eventsPerProject();
    state.counters["bytes"] = double(QFileInfo(path).size());
}

void BM_ExportTabSeparated(benchmark::State &state)
{
    exportAs(state, false);
}
// Manual time makes the library use the time reported for each pass instead of its own clock, and
// the fixed count keeps it from choosing how many passes to run.
BENCHMARK(BM_ExportTabSeparated)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ExportQIF(benchmark::State &state)
{
    exportAs(state, true);
}
BENCHMARK(BM_ExportQIF)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application is constructed, so this has to come first.
    // A value already in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        for (const QString &name : {u"tab-separated"_s, u"QIF"_s})
            std::printf("%s: median %.1f ms, slowest %.1f ms\n", qPrintable(name), warmMedian(name) * 1000, slowest(name) * 1000);
        std::fflush(stdout);
        // Left to static destruction, the panes and controllers would go only after main returns.
        selectedSlot().reset();
    });
}
