// The data service starting on a large data folder: 200 clients with 10 projects each
// (2,000 projects) of 100 job events (200,000 job events). The start-up load reads the
// clients file, matches the clients with the address book and loads every client's
// projects, as the first project requests of the connected users ask for them; next to it,
// libplist merely parses the same property-list files (the floor; the goal is within 1.5×
// of it, as medians of five warm passes of each).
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

void BM_ServiceStartupLoad(benchmark::State &state)
{
    fixture();
    qsizetype projects = 0;
    qsizetype events = 0;
    for (auto _ : state) {
        emptyModelTables();
        AddressBook::resetSharedAddressBook();
        ServerController service;
        const double cpu = cpuNow();
        QElapsedTimer timer;
        timer.start();
        service.loadClientData();
        for (const ClientPtr &client : ClientList::sharedInstance().realClients())
            client->loadProjects();
        recordTime(state, u"startup"_s, timer);
        recordCpu(u"startup"_s, cpu);
        projects = 0;
        events = 0;
        for (const ClientPtr &client : ClientList::sharedInstance().realClients()) {
            projects += client->projects().size();
            for (const ProjectPtr &project : client->projects())
                events += project->jobEvents().size();
        }
    }
    if (projects != qsizetype(clientCount()) * ProjectsPerClient || events != projects * EventsPerProject)
        state.SkipWithError("the folder did not load whole");
    state.counters["projects"] = double(projects);
    state.counters["events"] = double(events);
    emptyModelTables();
}

struct PlistFree
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

void BM_LibplistParse(benchmark::State &state)
{
    const QStringList &files = fixture().propertyListFiles;
    for (auto _ : state) {
        std::vector<PlistPtr> trees;
        trees.reserve(size_t(files.size()));
        const double cpu = cpuNow();
        QElapsedTimer timer;
        timer.start();
        for (const QString &path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            plist_t root = nullptr;
            plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
            trees.emplace_back(root);
        }
        recordTime(state, u"libplist"_s, timer);
        recordCpu(u"libplist"_s, cpu);
        if (std::count(trees.cbegin(), trees.cend(), nullptr) > 0 || qsizetype(trees.size()) != files.size())
            state.SkipWithError("libplist could not parse a file");
    }
    state.counters["files"] = double(files.size());
    state.counters["MB"] = double(fixture().bytes) / 1e6;
}

// Six passes each: the medians are of the five warm ones.
BENCHMARK(BM_LibplistParse)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServiceStartupLoad)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    runBenchmarksAtHome(argc, argv);
    const double ours = warmMedian(u"startup"_s);
    const double theirs = warmMedian(u"libplist"_s);
    if (ours > 0 && theirs > 0)
        std::printf("service start-up load, medians of the warm passes: %.0f ms (CPU %.0f ms), libplist parsing the same files %.0f ms (CPU %.0f ms): "
                    "%.2f x (goal: within 1.5 x)\n",
                    ours * 1000, warmMedian(u"startup cpu"_s) * 1000, theirs * 1000, warmMedian(u"libplist cpu"_s) * 1000, ours / theirs);
    return 0;
}
