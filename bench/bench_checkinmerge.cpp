/*
 * Times SyncController::syncClients on a three-way merge: the project as stored, a copy changed
 * offline and a copy changed on the server. One Bench, built at first use, holds the stored and
 * offline states as plain dictionaries, so each run can load new objects from them. In a run the
 * server side is rebuilt first, then the returned and snapshot projects are loaded, and only then
 * does the timer start. The run counts as valid only if the merge is accepted with exactly 100
 * conflicts.
 */
#include "foundation/objects/DataManager.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/projects/Project.h"
#include "model/projects/ProjectKeys.h"
#include "network/checkout/SyncController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include "ManualTiming.h"
#include "NetBenchSupport.h"

#include <benchmark/benchmark.h>

// The check-in merge of a project of 10,000 job events with 1,000 changed offline and
// 1,000 changed on the server, a tenth of them on both sides (conflicts sent back); the
// merge writes the project file. Each run starts from the same server project.
namespace {

constexpr int EventCount = 10'000;

// Takes the merge's callbacks without doing any work, so the time measured is the merge's own.
class SilentService : public SyncController::Service
{
public:
    void projectRemoved(const QString &, const QString &, qsizetype) override { }
    void projectAdded(Project &, const QString &, qsizetype) override { }
    void showConflictingEvents(const QByteArray &remote, const QByteArray &, int, const QString &) override { benchmark::DoNotOptimize(remote.size()); }
};

struct Bench
{
    // Members are built in this order before the constructor's body runs, and root's folder lasts
    // until the static Bench is destroyed at exit.
    BenchmarkHome home;
    QTemporaryDir root;
    QVariantMap stored;
    QVariantMap offline;
    QString clientId = Client::uniqueClientId();

    Bench()
    {
        // The root must be set before the save paths below are asked for and created.
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, root.path());
        QDir().mkpath(DataFolder::savePath());
        QDir().mkpath(Project::projectSavePath());
        JobEventFactory::registerArchiveClasses();
        Project::registerArchiveClass();
        ProjectToDo::registerArchiveClass();

        // The client the project belongs to, as the server holds it.
        auto client = std::make_shared<Client>();
        // The project and both carriers use this same identifier, which ties the two sides of the
        // merge to one client.
        client->setUniqueIdentifier(clientId);
        ClientList::sharedInstance().insertInClients(client, -1);

        Project project;
        project.setProjectName(QStringLiteral("Large"));
        project.setClientIdentifier(clientId);
        const QDateTime start(QDate(2009, 1, 5), QTime(9, 0), Qt::LocalTime);
        {
            const DataManager::ClosedToAdditions closed;
            for (int i = 0; i < EventCount; ++i) {
                JobEventPtr event = benchJobEvent(i, start);
                event->setLastModifiedDate(start);
                project.insertInJobEvents(event, i);
            }
        }
        stored = project.dictionary();
        // Offline: every tenth event changed.
        offline = stored;
        // The list is a copy, so writing to it leaves stored as it was. Events 0, 10, ... 9990
        // change, dated 7 January against the stored 5 January.
        QVariantList events = offline.value(ProjectKeys::JobEvents).toList();
        for (int i = 0; i < EventCount; i += 10)
            events[i] = changed(events.at(i).toMap(), QStringLiteral("offline"), start.addDays(2));
        offline.insert(ProjectKeys::JobEvents, events);
    }

    static QVariantMap changed(QVariantMap event, const QString &notes, const QDateTime &when)
    {
        event.insert(JobEventKeys::JobEventNotes, notes);
        event.insert(JobEventKeys::LastModifiedDate, when);
        return event;
    }

    // The guard lives until the loaded project has been returned, so it covers the whole load.
    static ProjectPtr detached(const QVariantMap &dictionary)
    {
        const DataManager::ClosedToAdditions closed;
        return Project::loadWithDictionary(dictionary);
    }

    static ClientPtr carrier(const QString &identifier, const ProjectPtr &project)
    {
        auto client = std::make_shared<Client>();
        client->setUniqueIdentifier(identifier);
        client->setProjects({project});
        client->setProjectsIds({project->uniqueIdentifier()});
        return client;
    }

    // The server's project, with its own 1,000 changes: 900 events no one else touched
    // and 100 of those changed offline.
    void resetServer()
    {
        // The tables are emptied before loading, since the last run left its merged project and
        // events there under the same identifiers.
        Project::removeAllProjects();
        JobEventGroup::removeAllJobEvents();
        ProjectPtr project = Project::loadWithDictionary(stored);
        const QDateTime when = QDateTime(QDate(2009, 1, 8), QTime(9, 0), Qt::LocalTime);
        const QList<JobEventPtr> &events = project->jobEvents();
        for (int i = 0; i < EventCount; ++i) {
            // Events 5, 15, ... 8995 are the server's own 900. Events 9000, 9010, ... 9990 are
            // multiples of ten, so they also changed offline and make the 100 conflicts. The other
            // 900 offline changes, 0 to 8990, meet no server change.
            if ((i < 9000 && i % 10 == 5) || (i >= 9000 && i % 10 == 0)) {
                events.at(i)->setJobEventNotes(QStringLiteral("server"));
                events.at(i)->setLastModifiedDate(when);
            }
        }
        Project::addProject(project);
    }
};

Bench &bench()
{
    static Bench instance;
    return instance;
}

void checkInMerge(benchmark::State &state)
{
    Bench &b = bench();
    SilentService service;
    for (auto _ : state) {
        b.resetServer();
        const ProjectPtr returned = Bench::detached(b.offline);
        const QList<ClientPtr> clients{Bench::carrier(b.clientId, returned)};
        // The snapshot is the common starting point, loaded from the unchanged dictionary.
        const QList<ClientPtr> snapshot{Bench::carrier(b.clientId, Bench::detached(b.stored))};
        QElapsedTimer timer;
        timer.start();
        const SyncController::Result result = SyncController::syncClients(clients, {returned}, snapshot, QStringLiteral("client"), service);
        recordTime(state, QStringLiteral("merge"), timer);
        if (!result.accepted || result.conflicts != 100)
            state.SkipWithError("the merge did not go as set up");
    }
    state.counters["events"] = EventCount;
}

} // namespace

// With manual time the reset and the loads before the timer stay out of the result.
BENCHMARK(checkInMerge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Before the class-wide tables go at exit, which the clients still point into.
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    Project::removeAllProjects();
    return 0;
}
