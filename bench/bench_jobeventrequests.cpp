/*
 * Times how long a client waits for one project's whole event list. A single lazily built fixture
 * holds the service and the project, and both connection benchmarks pass their own client into one
 * shared routine, which installs a push handler, logs in and then repeats the request. The handler
 * and the timed loop share two local counters, by which each answer is checked. The third
 * benchmark uses only the fixture's project and builds the archive directly.
 */
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/projects/Project.h"
#include "network/service/ServerController.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

#include <QDir>
#include <QTemporaryDir>

#include "ManualTiming.h"
#include "NetBenchSupport.h"

#include <benchmark/benchmark.h>

// The job events of a project of 10,000 events as a client asks for them: the request,
// the push of every event's copy and the client reading the copies back, over loopback TLS
// and in-process, next to the service's share alone (copying and archiving the events).
namespace {

constexpr int EventCount = 10'000;

// A project of every kind of event, a tenth of them in groups of ten.
ProjectPtr largeProject()
{
    // Of every 100 events 90 go in at the top level and 10 into a group, so the project's own list
    // ends with 9,000 events and 100 groups, 9,100 entries.
    auto project = std::make_shared<Project>();
    project->setProjectName(QStringLiteral("Large"));
    const QDateTime start(QDate(2009, 1, 5), QTime(9, 0), Qt::LocalTime);
    JobEventPtr group;
    for (int i = 0; i < EventCount; ++i) {
        JobEventPtr event = benchJobEvent(i, start);
        event->setHours(uint(i % 8));
        event->setMinutes(uint(i % 60));
        if (i % 100 >= 90) {
            // The group is made at the first of its ten events and kept across the passes that
            // follow: i = 290 makes "Phase 2", which takes events 290 to 299.
            if (i % 100 == 90) {
                group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
                group->setJobEventName(QStringLiteral("Phase %1").arg(i / 100));
                project->insertInJobEvents(group, project->jobEvents().size());
            }
            group->insertInChildren(event, group->children().size());
        } else {
            project->insertInJobEvents(event, project->jobEvents().size());
        }
    }
    Project::addProject(project);
    return project;
}

struct Bench
{
    // Declared first and so destroyed last: the folder outlasts the service and the project.
    QTemporaryDir root;
    ServerController service;
    ProjectPtr project;

    Bench()
    {
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, root.path());
        QDir().mkpath(DataFolder::savePath());
        JobEventFactory::registerArchiveClasses();
        JobEventSpecFactory::registerArchiveClasses();
        project = largeProject();
        service.setupSameMachineService();
        service.createAndSetUpServiceOnPort(freeLoopbackPort());
    }
};

Bench &bench()
{
    // Built at the first call, which each benchmark makes before its timed loop, and kept for all
    // repetitions.
    static Bench instance;
    return instance;
}

void requestJobEvents(benchmark::State &state, std::unique_ptr<NetClientConnection> client, const QString &clientId)
{
    if (!client) {
        state.SkipWithError("no connection");
        return;
    }
    qsizetype received = 0;
    qsizetype bytes = 0;
    // Must be in place before the first request, as the decoding done here supplies the count the
    // loop checks.
    client->pushes().handle<NetClientOps::setJobEvents>([&](NetPushContext &, const QByteArray &data, const QString &) {
        bytes = data.size();
        received = JobEventSpecFactory::jobEventsWithData(data).size();
        return true;
    });
    NetServerProxy server(client.get());
    if (!server.registerConnectedClient(benchRegistration(clientId)).valueOr(false)) {
        state.SkipWithError("no login");
        return;
    }
    const QString projectId = bench().project->uniqueIdentifier();
    // Counts top-level entries, 9,100 here, not the 10,000 events.
    const qsizetype expected = bench().project->jobEvents().size();
    for (auto _ : state) {
        // Cleared so that an earlier pass's count cannot stand in for a push that did not come.
        received = 0;
        const bool answered = server.requestJobEventsForProjectWithId(projectId, clientId).valueOr(false);
        // Read without waiting: the push has to be handled by the time the request returns.
        if (!answered || received != expected) {
            state.SkipWithError("the job events did not arrive");
            return;
        }
    }
    // The size of the last push alone, in millions of bytes.
    state.counters[QStringLiteral("MB").toStdString()] = double(bytes) / 1e6;
}

void BM_RequestJobEvents10000Tls(benchmark::State &state)
{
    requestJobEvents(state, connectOverTls(bench().service), QStringLiteral("tls"));
}
BENCHMARK(BM_RequestJobEvents10000Tls)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_RequestJobEvents10000InProcess(benchmark::State &state)
{
    requestJobEvents(state, bench().service.connectInProcess(), QStringLiteral("in-process"));
}
BENCHMARK(BM_RequestJobEvents10000InProcess)->Unit(benchmark::kMillisecond)->Repetitions(3);

// The service's share: the copies of the events and their archive, without any connection.
void BM_JobEventSpecsArchive10000(benchmark::State &state)
{
    const Project &project = *bench().project;
    for (auto _ : state)
        benchmark::DoNotOptimize(JobEventSpecFactory::dataWithJobEvents(jobEventSpecs(project)).size());
}
BENCHMARK(BM_JobEventSpecsArchive10000)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    runBenchmarksAtHome(argc, argv);
    return 0;
}
