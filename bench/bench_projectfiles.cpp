#include "foundation/DataFolder.h"
#include "foundation/Defaults.h"
#include "model/JobEventFactory.h"
#include "model/JobEventGroup.h"
#include "model/Project.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include "ManualTiming.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

// A data folder of 2,000 projects with 100 job events each (JUVO_BENCH_PROJECTS sets
// another count): the time to load every project file and to write them all, next to
// reading the same bytes with cat and parsing them with Python's plistlib.
namespace {

constexpr int EventsPerProject = 100;

int projectCount()
{
    const int count = qEnvironmentVariableIntValue("JUVO_BENCH_PROJECTS");
    return count > 0 ? count : 2000;
}

struct DataFolderFixture
{
    QTemporaryDir root;
    QStringList identifiers;
    QList<ProjectPtr> projects;

    DataFolderFixture()
    {
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, root.path());
        QDir().mkpath(Project::projectSavePath());
        for (int p = 0; p < projectCount(); ++p) {
            Project project;
            project.setProjectName(u"Project %1"_s.arg(p));
            project.setProjectNotes(u"Notes of project %1, with a few words to index."_s.arg(p));
            for (int e = 0; e < EventsPerProject; ++e) {
                const int type = e % 10 == 0 ? JobEventGroup::TimedType : (e % 3 == 0 ? JobEventGroup::QuantityType : JobEventGroup::FlatRateType);
                JobEventPtr event = JobEventFactory::jobEventByType(type);
                event->setJobEventName(u"Task %1"_s.arg(e % 17));
                event->setJobEventNotes(u"Done on day %1"_s.arg(e));
                event->setJobEventRate(25.0 + e);
                event->setJobEventPaid(e % 4 == 0 ? JobEventGroup::Paid : JobEventGroup::Unbilled);
                project.insertInJobEvents(event, e);
            }
            project.writeProjectToDisk();
            identifiers.append(project.uniqueIdentifier());
        }
        JobEventGroup::removeAllJobEvents();
    }

    QStringList files() const
    {
        QStringList paths;
        for (const QString &identifier : identifiers)
            paths.append(Project::projectSavePath() + u'/' + identifier + u".juvo"_s);
        return paths;
    }
};

DataFolderFixture &fixture()
{
    static DataFolderFixture folder;
    return folder;
}

void BM_CatFolder(benchmark::State &state)
{
    const QStringList files = fixture().files();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess cat;
        cat.setStandardOutputFile(QProcess::nullDevice());
        cat.start(u"cat"_s, files);
        cat.waitForFinished(-1);
        recordTime(state, u"cat"_s, timer);
    }
}

void BM_PythonPlistlib(benchmark::State &state)
{
    const QString script = u"import plistlib, sys\nfor path in sys.stdin.read().split('\\n'):\n    plistlib.load(open(path, 'rb'))\n"_s;
    const QByteArray paths = fixture().files().join(u'\n').toUtf8();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess python;
        python.start(u"python3"_s, {u"-c"_s, script});
        python.write(paths);
        python.closeWriteChannel();
        python.waitForFinished(-1);
        recordTime(state, u"plistlib"_s, timer);
        if (python.exitCode() != 0)
            state.SkipWithError("python3 failed");
    }
}

void BM_LoadAllProjects(benchmark::State &state)
{
    auto &folder = fixture();
    for (auto _ : state) {
        folder.projects.clear();
        JobEventGroup::removeAllJobEvents();
        QElapsedTimer timer;
        timer.start();
        for (const QString &identifier : std::as_const(folder.identifiers))
            folder.projects.append(Project::loadProjectWithId(identifier));
        recordTime(state, u"load"_s, timer);
    }
    state.counters["projects"] = double(folder.projects.size());
}

void BM_WriteAllProjects(benchmark::State &state)
{
    auto &folder = fixture();
    if (folder.projects.isEmpty()) {
        for (const QString &identifier : std::as_const(folder.identifiers))
            folder.projects.append(Project::loadProjectWithId(identifier));
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (const ProjectPtr &project : std::as_const(folder.projects))
            project->writeProjectToDisk();
        recordTime(state, u"write"_s, timer);
    }
}

BENCHMARK(BM_CatFolder)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonPlistlib)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAllProjects)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAllProjects)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchmarkHome home;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const QMap<QString, double> &measured = measuredSeconds();
    if (measured.value(u"cat"_s) > 0 && measured.value(u"plistlib"_s) > 0) {
        for (const QString &name : {u"load"_s, u"write"_s}) {
            if (measured.contains(name))
                std::printf("%s: %.2f x cat, %.2f x plistlib\n", qPrintable(name), measured[name] / measured[u"cat"_s],
                            measured[name] / measured[u"plistlib"_s]);
        }
    }
    return 0;
}
