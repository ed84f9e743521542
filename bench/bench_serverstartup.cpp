// The data service starting on a large data folder: 200 clients with 10 projects each
// (2,000 projects) of 100 job events (200,000 job events). The start-up load reads the
// clients file, matches the clients with the address book and loads every client's
// projects, as the first project requests of the connected users ask for them; next to it,
// libplist merely parses the same property-list files (the floor; the goal is within 1.5×
// of it, as medians of five warm passes of each, each side in a process of its own).
// JUVO_BENCH_CLIENTS sets another number of clients.
#include "foundation/contacts/AddressBook.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/Project.h"
#include "network/service/ServerController.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include "DataFolderBench.h"
#include "LargeDataFolder.h"
#include "ManualTiming.h"

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using LargeDataFolder::clientCount;
using LargeDataFolder::EventsPerProject;
using LargeDataFolder::ProjectsPerClient;
using DataFolderFixture = LargeDataFolder::Fixture;

DataFolderFixture &fixture()
{
    static DataFolderFixture folder;
    return folder;
}

constexpr int Passes = 6;

struct PlistFree
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// One pass of the service's start-up load.
void startupPass(ServerController &service)
{
    service.loadClientData();
    for (const ClientPtr &client : ClientList::sharedInstance().realClients())
        client->loadProjects();
}

// Whether every project and event of the folder loaded.
bool loadedWhole()
{
    qsizetype projects = 0;
    qsizetype events = 0;
    for (const ClientPtr &client : ClientList::sharedInstance().realClients()) {
        projects += client->projects().size();
        for (const ProjectPtr &project : client->projects())
            events += project->jobEvents().size();
    }
    return projects == qsizetype(clientCount()) * ProjectsPerClient && events == projects * EventsPerProject;
}

// One pass of libplist parsing every file; the trees are freed once the pass is timed.
bool libplistPass(const QStringList &files, std::vector<PlistPtr> &trees)
{
    trees.reserve(size_t(files.size()));
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        plist_t root = nullptr;
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
        trees.emplace_back(root);
    }
    return std::count(trees.cbegin(), trees.cend(), nullptr) == 0;
}

// The passes of one side ("startup" or "libplist") on the data folder at root, in this
// process: each pass's wall and CPU seconds on a line of their own.
int runPasses(const QString &side, const QString &root)
{
    useDataFolder(root);
    const QStringList files = LargeDataFolder::propertyListFiles();
    for (int pass = 0; pass < Passes; ++pass) {
        // What the pass makes is made ready before it and freed after it, untimed.
        emptyModelTables();
        AddressBook::resetSharedAddressBook();
        bool whole = false;
        PassTime time;
        if (side == u"startup"_s) {
            ServerController service;
            time = timedRun([&service] { startupPass(service); });
            whole = loadedWhole();
        } else {
            std::vector<PlistPtr> trees;
            time = timedRun([&] { whole = libplistPass(files, trees); });
        }
        if (!whole) {
            std::fprintf(stderr, "%s: the folder did not load whole\n", qPrintable(side));
            return 1;
        }
        printPass(time);
    }
    emptyModelTables();
    return 0;
}

// Each side runs its passes in a process of its own, as the service starts in one: freeing
// libplist's trees leaves the allocator in a state in which a load that came after them in
// the same process took up to three quarters longer, and ours leaves one in which libplist's
// next parse is faster than it is alone.
void timeSideInItsOwnProcess(benchmark::State &state, const QString &side)
{
    const LargeDataFolder::Fixture &folder = fixture();
    for (auto _ : state) {
        QString error;
        if (!passesInItsOwnProcess({u"--passes"_s, side, folder.root.path()}, side, Passes, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        state.SetIterationTime(warmMedian(side));
    }
    state.counters["files"] = double(folder.propertyListFiles.size());
    state.counters["MB"] = double(folder.bytes) / 1e6;
}

void BM_LibplistParse(benchmark::State &state)
{
    timeSideInItsOwnProcess(state, u"libplist"_s);
}

void BM_ServiceStartupLoad(benchmark::State &state)
{
    timeSideInItsOwnProcess(state, u"startup"_s);
}

// One run of six passes each, in a process of its own: the medians are of the five warm ones.
BENCHMARK(BM_LibplistParse)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServiceStartupLoad)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--passes") == 0) {
        QCoreApplication app(argc, argv);
        return runPasses(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    runBenchmarksAtHome(argc, argv);
    const double ours = warmMedian(u"startup"_s);
    const double theirs = warmMedian(u"libplist"_s);
    if (ours > 0 && theirs > 0)
        std::printf("service start-up load, medians of the warm passes: %.0f ms (CPU %.0f ms), libplist parsing the same files %.0f ms (CPU %.0f ms): "
                    "%.2f x (goal: within 1.5 x)\n",
                    ours * 1000, warmMedian(u"startup cpu"_s) * 1000, theirs * 1000, warmMedian(u"libplist cpu"_s) * 1000, ours / theirs);
    return 0;
}
