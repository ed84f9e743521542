// Project files as a user with a large data folder meets them, each paired with libplist
// parsing or writing the very same files in the same run (a load and libplist's parse each
// in a process of its own):
//   - loading a data folder of 100 to 2,000 projects of 100 job events (the cost per
//     project must stay flat as the folder grows);
//   - loading and saving one project of 10,000, 100,000 and 200,000 job events, and the
//     peak memory of that load against the file's size;
//   - what a loaded project holds once saved, against the file's size;
//   - a project of 2,000 groups of 10 job events loaded, saved whole (afresh, and first
//     after its load), and saved again after one change;
//   - starting (and stopping) a timer in a project of 17,000 timed job events, each with
//     a timer log, and saving it durably: first after the load and later, beside
//     `timew start` on as many records.
// Between a load and its first save or timer start the event loop runs, as in the program
// while the user or a client has not yet asked for more: it takes the loaded events in for
// the first save then, and the bench prints what that took apart from the load and the save.
// JUVO_BENCH_PROJECTS and JUVO_BENCH_EVENTS (comma-separated counts) and JUVO_BENCH_GROUPS
// set other sizes.
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/Project.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

#include "DataFolderBench.h"
#include "ManualTiming.h"
#include "ProcessTree.h"

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int EventsPerProject = 100;
constexpr int TimerProjectEvents = 17'000;

QList<int> countsFromEnvironment(const char *name, QList<int> fallback)
{
    const QString text = qEnvironmentVariable(name);
    QList<int> counts;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        if (part.toInt() > 0)
            counts.append(part.toInt());
    }
    return counts.isEmpty() ? fallback : counts;
}

const QList<int> &folderSizes()
{
    static const QList<int> sizes = countsFromEnvironment("JUVO_BENCH_PROJECTS", {100, 500, 1000, 2000});
    return sizes;
}

const QList<int> &eventCounts()
{
    static const QList<int> counts = countsFromEnvironment("JUVO_BENCH_EVENTS", {10'000, 100'000, 200'000});
    return counts;
}

JobEventPtr makeEvent(int e)
{
    const int type = e % 10 == 0 ? JobEventGroup::TimedType : (e % 3 == 0 ? JobEventGroup::QuantityType : JobEventGroup::FlatRateType);
    JobEventPtr event = JobEventFactory::jobEventByType(type);
    event->setJobEventName(u"Task %1"_s.arg(e % 17));
    event->setJobEventNotes(u"Done on day %1, with a few words to index."_s.arg(e));
    event->setJobEventRate(25.0 + e % 100);
    event->setJobEventPaid(e % 4 == 0 ? JobEventGroup::Paid : JobEventGroup::Unbilled);
    return event;
}

// A project of the given number of events, the last one timed, written to the folder.
QString writeProject(int events, const QString &name)
{
    Project project;
    project.setProjectName(name);
    project.setProjectNotes(u"Notes of %1."_s.arg(name));
    for (int e = 0; e < events; ++e)
        project.insertInJobEvents(makeEvent(e == events - 1 ? 0 : e), e);
    project.writeProjectToDisk();
    JobEventGroup::removeAllJobEvents();
    return project.uniqueIdentifier();
}

QString projectFile(const QString &identifier)
{
    return Project::projectSavePath() + u'/' + identifier + u".juvo"_s;
}

// Runs the event loop after a load, as the program does until the user's next command or a
// client's next request comes, for as long as the project's events are being taken in for
// its first save; what that took is kept under the name given.
void runEventLoopAfterLoad(const Project &project, const QString &name)
{
    const double cpu = cpuNow();
    QElapsedTimer timer;
    timer.start();
    while (project.takingInLoaded())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    measuredSamples()[name].push_back(double(timer.nsecsElapsed()) / 1e9);
    recordCpu(name, cpu);
}

// One save of the project, its wall and CPU time recorded under the name.
void timedSave(benchmark::State &state, Project &project, const QString &name)
{
    const double cpu = cpuNow();
    QElapsedTimer timer;
    timer.start();
    const bool written = project.writeProjectToDisk();
    recordTime(state, name, timer);
    recordCpu(name, cpu);
    if (!written)
        state.SkipWithError("the project could not be saved");
}

// The data folder lives in a temporary root for the whole run.
struct DataRoot
{
    QTemporaryDir root;
    DataRoot()
    {
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, root.path());
        QDir().mkpath(Project::projectSavePath());
    }
};

DataRoot &dataRoot()
{
    static DataRoot root;
    return root;
}

// --- libplist, the reference ----------------------------------------------------------

struct PlistFree
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

PlistPtr libplistParse(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    plist_t root = nullptr;
    plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
    return PlistPtr(root);
}

// Written the way the program writes: whole, atomically and synced to the disk.
bool libplistWrite(plist_t root, const QString &path)
{
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    QSaveFile file(path);
    const bool written = xml && file.open(QIODevice::WriteOnly) && file.write(xml, length) == qint64(length) && file.commit();
    plist_to_xml_free(xml);
    return written;
}

// --- Each side in a process of its own ---------------------------------------------

constexpr int LoadPasses = 6;

// What a pass made, freed once the pass is timed.
struct PassMade
{
    std::vector<PlistPtr> trees;
    QList<ProjectPtr> projects;
};

// One pass of a side over the projects named: "folder" loads each as the program's list
// does, "project" loads the one project, "libplist" parses each file. False unless whole
// ("project": with `expected` events at the top).
bool sidePass(const QString &kind, const QStringList &identifiers, int expected, PassMade &made)
{
    if (kind == u"libplist"_s) {
        for (const QString &identifier : identifiers)
            made.trees.push_back(libplistParse(projectFile(identifier)));
        return std::count(made.trees.cbegin(), made.trees.cend(), nullptr) == 0;
    }
    if (kind == u"folder"_s) {
        for (const QString &identifier : identifiers)
            made.projects.append(Project::projectForId(identifier));
    } else {
        made.projects.append(Project::loadProjectWithId(identifiers.value(0)));
    }
    return std::count(made.projects.cbegin(), made.projects.cend(), nullptr) == 0
        && (kind != u"project"_s || made.projects.constFirst()->jobEvents().size() == expected);
}

// The passes of one side in this process, each pass's wall and CPU seconds on a line of
// their own.
int runSidePasses(const QString &kind, const QString &root, const QString &listFile, int expected)
{
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, root);
    QFile list(listFile);
    if (!list.open(QIODevice::ReadOnly))
        return 1;
    const QStringList identifiers = QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (int pass = 0; pass < LoadPasses; ++pass) {
        bool whole = false;
        PassTime time;
        {
            PassMade made;
            time = timedRun([&] { whole = sidePass(kind, identifiers, expected, made); });
        }
        Project::removeAllProjects();
        JobEventGroup::removeAllJobEvents();
        if (!whole) {
            std::fprintf(stderr, "%s: a pass did not load whole\n", qPrintable(kind));
            return 1;
        }
        printPass(time);
    }
    return 0;
}

// A load and libplist's parse of the same files each run their passes in a process of their
// own, as the program loads in one: freeing libplist's trees leaves the allocator in a state
// in which a load after them in the same process ran up to three quarters longer, and a
// load leaves one in which libplist's next parse ran a third faster. The samples are kept
// under `name`.
void timeSideInItsOwnProcess(benchmark::State &state, const QString &kind, const QString &name, const QStringList &identifiers, int expected = 0)
{
    const QString listFile = dataRoot().root.filePath(u"passes"_s);
    for (auto _ : state) {
        QFile list(listFile);
        if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write(identifiers.join(u'\n').toUtf8()) < 0) {
            state.SkipWithError("the list of projects could not be written");
            return;
        }
        list.close();
        QString error;
        if (!passesInItsOwnProcess({u"--passes"_s, kind, dataRoot().root.path(), listFile, QString::number(expected)}, name, LoadPasses, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        state.SetIterationTime(warmMedian(name));
    }
    QFile::remove(listFile);
}

// --- Folder load --------------------------------------------------------------------

struct Folder
{
    QStringList identifiers;

    Folder()
    {
        dataRoot();
        // One project is made through the model; the others are copies of its stored
        // form with identifiers of their own, written straight to disk.
        const int largest = *std::max_element(folderSizes().cbegin(), folderSizes().cend());
        const QString first = writeProject(EventsPerProject, u"Project 0"_s);
        const QVariantMap stored = PropertyList::readFile(projectFile(first)).value_or(QVariant()).toMap();
        identifiers.append(first);
        for (int p = 1; p < largest; ++p) {
            const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            const QVariantMap copy = renamedProjectCopy(stored, identifier, u"Project %1"_s.arg(p));
            QFile file(projectFile(identifier));
            if (file.open(QIODevice::WriteOnly))
                file.write(PropertyList::toXml(copy));
            identifiers.append(identifier);
        }
    }
};

Folder &folder()
{
    static Folder made;
    return made;
}

void BM_FolderLoad(benchmark::State &state)
{
    const QStringList identifiers = folder().identifiers.first(state.range(0));
    timeSideInItsOwnProcess(state, u"folder"_s, u"folder load %1"_s.arg(state.range(0)), identifiers);
    state.counters["projects"] = double(identifiers.size());
}

void BM_FolderLibplistParse(benchmark::State &state)
{
    const QStringList identifiers = folder().identifiers.first(state.range(0));
    timeSideInItsOwnProcess(state, u"libplist"_s, u"folder libplist %1"_s.arg(state.range(0)), identifiers);
    state.counters["projects"] = double(identifiers.size());
}

// --- One large project --------------------------------------------------------------

QMap<int, QString> &bigProjects()
{
    static QMap<int, QString> made;
    return made;
}

// Made when first asked for, and the previous size's file removed, so that the folder
// holds one large project at a time.
QString bigProject(int events)
{
    dataRoot();
    auto &made = bigProjects();
    if (!made.contains(events)) {
        for (const QString &identifier : std::as_const(made))
            QFile::remove(projectFile(identifier));
        made.clear();
        made.insert(events, writeProject(events, u"Large %1"_s.arg(events)));
    }
    return made.value(events);
}

QMap<int, qint64> &fileSizes()
{
    static QMap<int, qint64> sizes;
    return sizes;
}

struct Memory
{
    qint64 peakKiB = -1;
    qint64 savedKiB = -1;
};

QMap<int, Memory> &memory()
{
    static QMap<int, Memory> measured;
    return measured;
}

// The peak memory of loading the project, and what it holds once loaded and saved,
// measured in a process of its own so that memory this one freed earlier cannot hide it.
Memory loadMemory(const QString &identifier)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {u"--load-memory"_s, dataRoot().root.path(), identifier});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    return {figures.value(0).toLongLong(), figures.value(1).toLongLong()};
}

void BM_ProjectLoad(benchmark::State &state)
{
    const int events = int(state.range(0));
    const QString identifier = bigProject(events);
    fileSizes()[events] = QFileInfo(projectFile(identifier)).size();
    timeSideInItsOwnProcess(state, u"project"_s, u"load %1"_s.arg(events), {identifier}, events);
    memory()[events] = loadMemory(identifier);
    // The child's save left its note in its own cache folder, which went with it: saved here
    // again, so that the next load finds the file as noted, as the program's next start does.
    JobEventGroup::removeAllJobEvents();
    if (const ProjectPtr again = Project::loadProjectWithId(identifier); !again || !again->writeProjectToDisk())
        state.SkipWithError("the project could not be saved again");
    JobEventGroup::removeAllJobEvents();
}

void BM_ProjectLibplistParse(benchmark::State &state)
{
    const int events = int(state.range(0));
    timeSideInItsOwnProcess(state, u"libplist"_s, u"libplist parse %1"_s.arg(events), {bigProject(events)});
}

// The first save after the load and the event loop's take-in.
void BM_ProjectSave(benchmark::State &state)
{
    const int events = int(state.range(0));
    ProjectPtr project = Project::loadProjectWithId(bigProject(events));
    runEventLoopAfterLoad(*project, u"take-in %1"_s.arg(events));
    for (auto _ : state) {
        timedSave(state, *project, u"save %1"_s.arg(events));
    }
    project.reset();
    JobEventGroup::removeAllJobEvents();
}

void BM_ProjectLibplistWrite(benchmark::State &state)
{
    const int events = int(state.range(0));
    const QString path = projectFile(bigProject(events));
    const PlistPtr tree = libplistParse(path);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool written = tree && libplistWrite(tree.get(), path + u".libplist"_s);
        recordTime(state, u"libplist write %1"_s.arg(events), timer);
        if (!written)
            state.SkipWithError("libplist could not write the file");
    }
    QFile::remove(path + u".libplist"_s);
}

// --- A project of groups, saved whole and after one change ---------------------------

int groupCount()
{
    return benchCount("JUVO_BENCH_GROUPS", 2'000);
}

// The stored form of a project of groups of ten events, and its file on disk.
struct GroupedProject
{
    QString identifier;
    QVariantMap stored;

    GroupedProject()
    {
        dataRoot();
        Project project;
        project.setProjectName(u"Grouped"_s);
        for (int g = 0; g < groupCount(); ++g) {
            JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
            group->setJobEventName(u"Group %1"_s.arg(g));
            for (int e = 0; e < GroupSize; ++e)
                group->insertInChildren(makeEvent(g * GroupSize + e + 1), e);
            project.insertInJobEvents(group, g);
        }
        project.writeProjectToDisk();
        identifier = project.uniqueIdentifier();
        stored = project.dictionary();
        JobEventGroup::removeAllJobEvents();
    }

    static constexpr int GroupSize = 10;
};

GroupedProject &groupedProject()
{
    static GroupedProject made;
    return made;
}

// Each pass makes the project afresh from its values, so that its save writes every event.
void BM_GroupedFirstSave(benchmark::State &state)
{
    const GroupedProject &grouped = groupedProject();
    for (auto _ : state) {
        JobEventGroup::removeAllJobEvents();
        const ProjectPtr project = Project::loadWithDictionary(grouped.stored);
        timedSave(state, *project, u"grouped first save"_s);
    }
    JobEventGroup::removeAllJobEvents();
}

void BM_GroupedLibplistWrite(benchmark::State &state)
{
    const QString path = projectFile(groupedProject().identifier);
    const PlistPtr tree = libplistParse(path);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool written = tree && libplistWrite(tree.get(), path + u".libplist"_s);
        recordTime(state, u"grouped libplist write"_s, timer);
        if (!written)
            state.SkipWithError("libplist could not write the file");
    }
    QFile::remove(path + u".libplist"_s);
}

// Each pass loads the project from its file, as libplist parses it.
void BM_GroupedLoad(benchmark::State &state)
{
    timeSideInItsOwnProcess(state, u"project"_s, u"grouped load"_s, {groupedProject().identifier}, groupCount());
}

void BM_GroupedLibplistParse(benchmark::State &state)
{
    timeSideInItsOwnProcess(state, u"libplist"_s, u"grouped libplist parse"_s, {groupedProject().identifier});
}

// Each pass loads the project from its file, lets the event loop run, and times its first
// save, which finds every event as the file holds it.
void BM_GroupedSaveAfterLoad(benchmark::State &state)
{
    const QString identifier = groupedProject().identifier;
    for (auto _ : state) {
        JobEventGroup::removeAllJobEvents();
        const ProjectPtr project = Project::loadProjectWithId(identifier);
        if (!project || project->jobEvents().size() != groupCount()) {
            state.SkipWithError("the project did not load whole");
            return;
        }
        runEventLoopAfterLoad(*project, u"grouped take-in"_s);
        timedSave(state, *project, u"grouped save after load"_s);
    }
    JobEventGroup::removeAllJobEvents();
}

// Loaded from its file, then one event deep in a group changed before each save.
void BM_GroupedSaveAfterOneChange(benchmark::State &state)
{
    JobEventGroup::removeAllJobEvents();
    ProjectPtr project = Project::loadProjectWithId(groupedProject().identifier);
    if (!project || project->jobEvents().size() != groupCount()) {
        state.SkipWithError("the project did not load whole");
        return;
    }
    project->writeProjectToDisk();
    int edit = 0;
    for (auto _ : state) {
        const JobEventPtr &group = project->jobEvents().at(edit * 7919 % groupCount());
        group->children().at(edit % GroupedProject::GroupSize)->setJobEventNotes(u"Changed %1"_s.arg(edit));
        ++edit;
        timedSave(state, *project, u"grouped save after one change"_s);
    }
    project.reset();
    JobEventGroup::removeAllJobEvents();
}

// --- Timer start and save -----------------------------------------------------------

// Every event timed, each with a timer log of one entry, as a project kept by the timer.
QString &timerProject()
{
    static QString identifier = [] {
        dataRoot();
        Project project;
        project.setProjectName(u"Timed"_s);
        for (int e = 0; e < TimerProjectEvents; ++e) {
            JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
            event->setJobEventName(u"Task %1"_s.arg(e % 17));
            event->setJobEventNotes(u"Done on day %1."_s.arg(e));
            event->setJobEventRate(25.0 + e % 100);
            const UserLogPtr entry = UserLog::initWithTimerStopped();
            entry->setUser(u"ann"_s);
            entry->setUserLogDate(QDateTime(QDate(2020, 1, 1).addDays(e / 8), QTime(9 + e % 8, 0), Qt::UTC));
            static_cast<TimedJobEvent *>(event.get())->insertInUserLog(entry, 0);
            project.insertInJobEvents(event, e);
        }
        project.writeProjectToDisk();
        JobEventGroup::removeAllJobEvents();
        return project.uniqueIdentifier();
    }();
    return identifier;
}

// Each pass loads the project, lets the event loop run, then starts or stops its timer and
// saves durably ten times: the first of these as the first command after the load, the
// others later.
void BM_TimerStartAndSave(benchmark::State &state)
{
    const QString identifier = timerProject();
    for (auto _ : state) {
        JobEventGroup::removeAllJobEvents();
        ProjectPtr project = Project::loadProjectWithId(identifier);
        if (!project || project->jobEvents().size() != TimerProjectEvents) {
            state.SkipWithError("the project did not load whole");
            return;
        }
        runEventLoopAfterLoad(*project, u"timer take-in"_s);
        double total = 0;
        for (int start = 0; start < 10; ++start) {
            const double cpu = cpuNow();
            QElapsedTimer timer;
            timer.start();
            project->startTimer(nullptr, u"ann"_s, u"A1"_s);
            const bool written = project->writeProjectToDisk();
            const double elapsed = double(timer.nsecsElapsed()) / 1e9;
            const QString which = start == 0 ? u"timer first"_s : u"timer later"_s;
            measuredSamples()[which].push_back(elapsed);
            recordCpu(which, cpu);
            total += elapsed;
            if (!written)
                state.SkipWithError("the project could not be saved");
        }
        state.SetIterationTime(total);
    }
    JobEventGroup::removeAllJobEvents();
}

// `timew start` on a database of as many records, as another tracker's start costs.
void BM_TimewStart(benchmark::State &state)
{
    QTemporaryDir database;
    QDir(database.path()).mkpath(u"data"_s);
    QFile(database.filePath(u"timewarrior.cfg"_s)).open(QIODevice::WriteOnly);
    QMap<QString, QByteArray> months;
    const QDateTime first(QDate(2020, 1, 1), QTime(9, 0), Qt::UTC);
    for (int r = 0; r < TimerProjectEvents; ++r) {
        const QDateTime start = first.addSecs(qint64(r) * 3 * 3600);
        months[start.toString(u"yyyy-MM"_s)] += "inc " + start.toString(u"yyyyMMddTHHmmssZ"_s).toLatin1() + " - "
            + start.addSecs(3600).toString(u"yyyyMMddTHHmmssZ"_s).toLatin1() + " # \"Task " + QByteArray::number(r % 17) + "\"\n";
    }
    for (auto it = months.cbegin(); it != months.cend(); ++it) {
        QFile file(database.filePath(u"data/"_s + it.key() + u".data"_s));
        if (file.open(QIODevice::WriteOnly))
            file.write(it.value());
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TIMEWARRIORDB"_s, database.path());
    int task = 0;
    for (auto _ : state) {
        QProcess timew;
        timew.setProcessEnvironment(environment);
        const double cpu = cpuNow(RUSAGE_CHILDREN);
        QElapsedTimer timer;
        timer.start();
        // Starts come less than a second apart: the open interval is cut short, not refused.
        timew.start(u"timew"_s, {u"start"_s, u"Task %1"_s.arg(task++ % 17), u":yes"_s, u":adjust"_s});
        const bool ran = timew.waitForFinished(-1) && timew.exitStatus() == QProcess::NormalExit && timew.exitCode() == 0;
        recordTime(state, u"timew start"_s, timer);
        recordCpu(u"timew start"_s, cpu, RUSAGE_CHILDREN);
        if (!ran) {
            state.SkipWithError("timew could not be run (is timewarrior installed?)");
            return;
        }
    }
}

void registerBenchmarks()
{
    for (int size : folderSizes()) {
        // Six passes each in a process of its own, the ratio of the warm ones' medians.
        benchmark::RegisterBenchmark("BM_FolderLibplistParse", BM_FolderLibplistParse)
            ->Arg(size)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_FolderLoad", BM_FolderLoad)->Arg(size)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    for (int events : eventCounts()) {
        // Named so that a filter of the load takes libplist's parse along; six passes
        // each in a process of its own, the ratio of the warm ones' medians.
        benchmark::RegisterBenchmark("BM_ProjectLoadLibplistParse", BM_ProjectLibplistParse)
            ->Arg(events)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ProjectLoad", BM_ProjectLoad)->Arg(events)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ProjectLibplistWrite", BM_ProjectLibplistWrite)
            ->Arg(events)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ProjectSave", BM_ProjectSave)->Arg(events)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    // Six passes of each below (the load and the parse each in a process of its own): the
    // medians are of the five warm ones.
    benchmark::RegisterBenchmark("BM_GroupedLibplistParse", BM_GroupedLibplistParse)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_GroupedLoad", BM_GroupedLoad)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_GroupedLibplistWrite", BM_GroupedLibplistWrite)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_GroupedSaveAfterLoad", BM_GroupedSaveAfterLoad)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_GroupedFirstSave", BM_GroupedFirstSave)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_GroupedSaveAfterOneChange", BM_GroupedSaveAfterOneChange)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_TimewStart", BM_TimewStart)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_TimerStartAndSave", BM_TimerStartAndSave)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
}

void printGoals()
{
    const QMap<QString, double> &measured = measuredSeconds();
    const auto ratio
        = [&](const QString &ours, const QString &theirs) { return measured.value(theirs) > 0 ? measured.value(ours) / measured.value(theirs) : 0.0; };
    std::printf("\nGoals (ours / libplist on the same files), medians of the warm passes:\n");
    double firstPerProject = 0;
    for (int size : folderSizes()) {
        const double load = warmMedian(u"folder load %1"_s.arg(size));
        const double parse = warmMedian(u"folder libplist %1"_s.arg(size));
        if (load <= 0 || parse <= 0)
            continue;
        const double perProject = load / size * 1000;
        if (firstPerProject == 0)
            firstPerProject = perProject;
        std::printf("  folder of %5d projects: %.2f x libplist (goal 1.0; CPU %.2f x), %.2f ms a project, %.2f x the smallest folder's (goal flat)\n", size,
                    load / parse, warmMedian(u"folder load %1 cpu"_s.arg(size)) / warmMedian(u"folder libplist %1 cpu"_s.arg(size)), perProject,
                    perProject / firstPerProject);
    }
    for (int events : eventCounts()) {
        const double load = warmMedian(u"load %1"_s.arg(events));
        const double parse = warmMedian(u"libplist parse %1"_s.arg(events));
        if (load > 0 && parse > 0)
            std::printf("  %6d events: load %.0f ms (CPU %.0f ms), %.2f x libplist's parse (%.0f ms, CPU %.0f ms; goal 1.5), medians of the warm passes\n",
                        events, load * 1000, warmMedian(u"load %1 cpu"_s.arg(events)) * 1000, load / parse, parse * 1000,
                        warmMedian(u"libplist parse %1 cpu"_s.arg(events)) * 1000);
        if (measured.contains(u"save %1"_s.arg(events)) && measured.contains(u"libplist write %1"_s.arg(events)))
            std::printf("  %6d events: save %.2f x libplist write (goal 1.5)\n", events, ratio(u"save %1"_s.arg(events), u"libplist write %1"_s.arg(events)));
        if (measured.contains(u"save %1"_s.arg(events)))
            std::printf(
                "  %6d events: first save after the load %.0f ms (CPU %.0f ms); before it the event loop took the events in for %.0f ms (CPU %.0f ms)\n",
                events, measured.value(u"save %1"_s.arg(events)) * 1000, warmMedian(u"save %1 cpu"_s.arg(events)) * 1000,
                warmMedian(u"take-in %1"_s.arg(events)) * 1000, warmMedian(u"take-in %1 cpu"_s.arg(events)) * 1000);
        const Memory held = memory().value(events);
        const double fileKiB = double(fileSizes().value(events)) / 1024;
        if (held.peakKiB > 0 && fileKiB > 0)
            std::printf("  %6d events: file %.0f MiB; load peak %.0f MiB, %.2f x (goal 3); loaded and saved %.0f MiB, %.2f x (goal 2.5)\n", events,
                        fileKiB / 1024, double(held.peakKiB) / 1024, double(held.peakKiB) / fileKiB, double(held.savedKiB) / 1024,
                        double(held.savedKiB) / fileKiB);
    }
    std::printf("\nA project of groups, and saves, medians of the warm passes:\n");
    const double groupedLoad = warmMedian(u"grouped load"_s);
    const double groupedParse = warmMedian(u"grouped libplist parse"_s);
    if (groupedLoad > 0 && groupedParse > 0)
        std::printf("  %d groups of %d events: load %.0f ms (CPU %.0f ms), %.2f x libplist's parse (%.0f ms, CPU %.0f ms; goal 0.6)\n", groupCount(),
                    GroupedProject::GroupSize, groupedLoad * 1000, warmMedian(u"grouped load cpu"_s) * 1000, groupedLoad / groupedParse, groupedParse * 1000,
                    warmMedian(u"grouped libplist parse cpu"_s) * 1000);
    const double firstSave = warmMedian(u"grouped first save"_s);
    const double saveAfterLoad = warmMedian(u"grouped save after load"_s);
    const double libplistWrite = warmMedian(u"grouped libplist write"_s);
    const double oneChange = warmMedian(u"grouped save after one change"_s);
    if (firstSave > 0 && libplistWrite > 0)
        std::printf("  %d groups of %d events: first save %.0f ms (CPU %.0f ms), %.2f x libplist writing the file (%.0f ms; goal 1.0)\n", groupCount(),
                    GroupedProject::GroupSize, firstSave * 1000, warmMedian(u"grouped first save cpu"_s) * 1000, firstSave / libplistWrite,
                    libplistWrite * 1000);
    if (saveAfterLoad > 0 && libplistWrite > 0)
        std::printf("  %d groups of %d events: first save after a load %.0f ms (CPU %.0f ms), %.2f x libplist writing the file (goal 1.0); the event "
                    "loop's take-in before it %.0f ms (CPU %.0f ms)\n",
                    groupCount(), GroupedProject::GroupSize, saveAfterLoad * 1000, warmMedian(u"grouped save after load cpu"_s) * 1000,
                    saveAfterLoad / libplistWrite, warmMedian(u"grouped take-in"_s) * 1000, warmMedian(u"grouped take-in cpu"_s) * 1000);
    if (firstSave > 0 && oneChange > 0)
        std::printf("  %d groups of %d events: save after one change %.1f ms (CPU %.1f ms), %.2f x the first save (goal 0.5)\n", groupCount(),
                    GroupedProject::GroupSize, oneChange * 1000, warmMedian(u"grouped save after one change cpu"_s) * 1000, oneChange / firstSave);
    const double timew = warmMedian(u"timew start"_s);
    for (const QString &which : {u"timer first"_s, u"timer later"_s}) {
        if (measuredSamples().value(which).empty())
            continue;
        std::printf("  %s timer start or stop with its durable save after a load, %d events: median %.1f ms (CPU %.1f ms), slowest %.1f ms (goal "
                    "under 10, and below timew)\n",
                    which == u"timer first"_s ? "first" : "later", TimerProjectEvents, warmMedian(which) * 1000, warmMedian(which + u" cpu"_s) * 1000,
                    slowest(which) * 1000);
    }
    if (!measuredSamples().value(u"timer take-in"_s).empty())
        std::printf("  the event loop's take-in after the timer project's load: median %.1f ms (CPU %.1f ms)\n", warmMedian(u"timer take-in"_s) * 1000,
                    warmMedian(u"timer take-in cpu"_s) * 1000);
    if (timew > 0)
        std::printf("  timew start on %d records: median %.1f ms (CPU %.1f ms)\n", TimerProjectEvents, timew * 1000, warmMedian(u"timew start cpu"_s) * 1000);
}

} // namespace

// Loads one project of the given data root and prints the peak resident memory the load
// added, then the resident memory it adds once taken in by the event loop and saved, in KiB.
int measureLoadMemory(const QString &root, const QString &identifier)
{
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, root);
    const qint64 before = statusKiB("VmRSS:");
    const ProjectPtr project = Project::loadProjectWithId(identifier);
    if (!project)
        return 1;
    const qint64 peak = statusKiB("VmHWM:") - before;
    runEventLoopAfterLoad(*project, u"take-in"_s);
    if (!project->writeProjectToDisk())
        return 1;
    std::printf("%lld %lld\n", static_cast<long long>(peak), static_cast<long long>(statusKiB("VmRSS:") - before));
    return 0;
}

int main(int argc, char **argv)
{
    BenchmarkHome home;
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--load-memory") == 0)
        return measureLoadMemory(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 6 && qstrcmp(argv[1], "--passes") == 0)
        return runSidePasses(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]), QByteArray(argv[5]).toInt());
    benchmark::Initialize(&argc, argv);
    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printGoals();
    return 0;
}
