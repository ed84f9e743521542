#include "DataFolderBench.h"

#include "foundation/Hook.h"
#include "foundation/dates/Clock.h"
#include "foundation/io/SplicedFile.h"
#include "model/clients/AllClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Saves of a project of 16,000 job events killed at random moments: each round a child
// process loads the project as a start does, makes a random change (one that fits in place
// or one that makes the file be written whole), saves, and is killed somewhere in the save.
// Then the next start lists the projects folder and loads the project, which must be the
// last save or the one killed, and no file but the project and its redo log may be left.
// JUVO_KILL_ROUNDS sets the rounds (200), JUVO_KILL_SEED the first seed (1).
namespace {

constexpr int Groups = 200;
constexpr int Children = 20;
constexpr int TopLevel = 11'800;
// Rounds of each kind saved unkilled first, to learn how long a save takes.
constexpr int Timed = 2;

const QDateTime Start(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

QString madeProject()
{
    Project project;
    project.setProjectName(QStringLiteral("Killed saves"));
    fillWithEvents(project, Groups, Children, TopLevel);
    project.writeProjectToDisk();
    // Written before the first child forks, so that no thread of this process holds its lock.
    SplicedFile::settleNotes();
    const QString identifier = project.uniqueIdentifier();
    emptyModelTables();
    return identifier;
}

// What a start finds: the projects listed as the all-clients listing does, which sweeps
// what killed saves left, and the one project loaded. Its stored form, empty when it did
// not load.
QByteArray startAndLoad(const QString &identifier)
{
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    QByteArray stored;
    for (const ProjectPtr &project : list.allClient()->specProjects()) {
        if (project->uniqueIdentifier() == identifier)
            stored = PropertyList::toXml(project->dictionary());
    }
    emptyModelTables();
    return stored;
}

// The files of the projects folder that are neither the project nor its redo log.
QStringList leftovers(const QString &identifier)
{
    const QString file = identifier + u'.' + Project::FileExtension;
    QStringList left = QDir(Project::projectSavePath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.removeAll(file);
    left.removeAll(u'.' + file + QStringLiteral(".redo"));
    return left;
}

enum class Change { InPlace, Whole };

// In the child: loads the project, changes it, writes what it now holds to `expected`,
// tells the parent through the pipe and saves.
[[noreturn]] void changeAndSave(const QString &identifier, Change change, quint32 seed, int round, const QString &expected, int ready)
{
    FixedClock clock(Start.addSecs(round));
    const ScopedHook<Clock> clockHook(clock);
    const ProjectPtr project = Project::loadProjectWithId(identifier);
    if (!project)
        ::_exit(2);
    std::mt19937 random(seed);
    const QList<JobEventPtr> &events = project->jobEvents();
    const qsizetype at = qsizetype(random() % quint32(events.size()));
    if (change == Change::InPlace)
        events.at(at)->setJobEventNotes(QStringLiteral("Round %1").arg(round % 1000, 3, 10, QLatin1Char('0')));
    else
        project->insertInJobEvents(numberedEvent(JobEventGroup::TimedType, int(random() % 100'000)), at);
    QFile file(expected);
    if (!file.open(QIODevice::WriteOnly) || file.write(PropertyList::toXml(project->dictionary())) < 0 || !file.flush())
        ::_exit(2);
    file.close();
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1)
        ::_exit(2);
    const bool saved = project->writeProjectToDisk();
    // The note on the file spares the next child's save a whole write.
    SplicedFile::settleNotes();
    ::_exit(saved ? 0 : 1);
}

struct Round
{
    bool ran = false;
    bool killed = false;
    qint64 saveMicroseconds = 0;
};

// One round: the child saves, and is killed after `delay` microseconds unless negative.
Round runRound(const QString &identifier, Change change, quint32 seed, int round, const QString &expected, qint64 delay)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        changeAndSave(identifier, change, seed, round, expected, pipeEnds[1]);
    }
    ::close(pipeEnds[1]);
    Round result;
    char byte = 0;
    const bool ready = child > 0 && ::read(pipeEnds[0], &byte, 1) == 1;
    ::close(pipeEnds[0]);
    QElapsedTimer saving;
    saving.start();
    if (ready && delay >= 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ::kill(child, SIGKILL);
    }
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child) {
        result.saveMicroseconds = saving.nsecsElapsed() / 1000;
        result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        result.ran = ready && (result.killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    }
    return result;
}

void killedSaves(benchmark::State &state)
{
    const int rounds = benchCount("JUVO_KILL_ROUNDS", 200);
    const quint32 firstSeed = quint32(benchCount("JUVO_KILL_SEED", 1));
    for (auto _ : state) {
        const QTemporaryDir root;
        useDataFolder(root);
        const QString identifier = madeProject();
        const QString expected = root.filePath(QStringLiteral("expected.plist"));
        QByteArray last = startAndLoad(identifier);
        qint64 longest[2] = {0, 0};
        int killed = 0;
        int inPlaceKilled = 0;
        int leftBehind = 0;
        int newState = 0;
        std::mt19937 random(firstSeed);
        for (int round = 0; round < rounds + 2 * Timed; ++round) {
            const bool timing = round < 2 * Timed;
            const Change change = timing ? Change(round % 2) : Change(random() % 2);
            const qint64 delay = timing ? -1 : qint64(random() % quint32(longest[int(change)] * 3 / 2 + 1));
            QFile::remove(expected);
            const Round ran = runRound(identifier, change, firstSeed + quint32(round), round, expected, delay);
            if (!ran.ran) {
                state.SkipWithError(qPrintable(QStringLiteral("round %1: the save did not run").arg(round)));
                return;
            }
            if (timing)
                longest[int(change)] = std::max(longest[int(change)], ran.saveMicroseconds);
            killed += ran.killed;
            inPlaceKilled += ran.killed && change == Change::InPlace;
            QFile file(expected);
            const QByteArray saving = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            const QByteArray loaded = startAndLoad(identifier);
            if (loaded.isEmpty() || (loaded != last && loaded != saving)) {
                state.SkipWithError(qPrintable(QStringLiteral("round %1 (seed %2): the project loads as neither the last save nor the one killed")
                                                   .arg(round)
                                                   .arg(firstSeed + quint32(round))));
                return;
            }
            newState += loaded != last;
            last = loaded;
            const QStringList left = leftovers(identifier);
            leftBehind += int(left.size());
            if (!left.isEmpty()) {
                state.SkipWithError(qPrintable(QStringLiteral("round %1: left behind %2").arg(round).arg(left.join(u' '))));
                return;
            }
        }
        state.counters["rounds"] = rounds;
        state.counters["killed"] = killed;
        state.counters["killedInPlace"] = inPlaceKilled;
        state.counters["loadedNew"] = newState;
        state.counters["leftovers"] = leftBehind;
        state.counters["wholeSaveMs"] = double(longest[int(Change::Whole)]) / 1000;
        state.counters["inPlaceSaveMs"] = double(longest[int(Change::InPlace)]) / 1000;
    }
}

} // namespace

BENCHMARK(killedSaves)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
