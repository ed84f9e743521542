#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// Manually timed benchmarks that remember their last time by name, so that main() can
// print them as ratios of one another.
inline QMap<QString, double> &measuredSeconds()
{
    static QMap<QString, double> measured;
    return measured;
}

// Every time taken under a name, in the order taken.
inline QMap<QString, std::vector<double>> &measuredSamples()
{
    static QMap<QString, std::vector<double>> samples;
    return samples;
}

inline void recordTime(benchmark::State &state, const QString &name, const QElapsedTimer &timer)
{
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(elapsed);
    measuredSeconds()[name] = elapsed;
    measuredSamples()[name].push_back(elapsed);
}

// The CPU time of the whole process, all its threads', or of its children waited for.
inline double cpuNow(int who = RUSAGE_SELF)
{
    struct rusage usage
    {
    };
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Kept beside a wall time under the same name: on a busy machine wall times wait on the
// disk and on other programs.
inline void recordCpu(const QString &name, double since, int who = RUSAGE_SELF)
{
    measuredSamples()[name + QStringLiteral(" cpu")].push_back(cpuNow(who) - since);
}

// The median of the times taken under the name, without the first when at least five
// follow it: a first pass pays for cold caches that the warm ones do not.
inline double warmMedian(const QString &name)
{
    std::vector<double> samples = measuredSamples().value(name);
    if (samples.size() >= 6)
        samples.erase(samples.begin());
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t middle = samples.size() / 2;
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

// The wall and CPU seconds of one run.
struct PassTime
{
    double wall = 0;
    double cpu = 0;
};

template<typename Run>
PassTime timedRun(Run &&run)
{
    const double cpu = cpuNow();
    QElapsedTimer timer;
    timer.start();
    run();
    return {double(timer.nsecsElapsed()) / 1e9, cpuNow() - cpu};
}

// One pass's time, printed by a child of `passesInItsOwnProcess`.
inline void printPass(const PassTime &time)
{
    std::printf("pass %.6f %.6f\n", time.wall, time.cpu);
    std::fflush(stdout);
}

// Passes run in a process of their own: this program started again with `arguments`,
// printing each pass with `printPass`. The samples are kept under `name`; false (with the
// reason) unless the child exited cleanly after `passes` of them.
inline bool passesInItsOwnProcess(const QStringList &arguments, const QString &name, int passes, QString *error)
{
    // Every child runs on the processor the first was started from: this machine's
    // processors differ in speed by half, and the two sides of a ratio on different ones
    // would measure the processors. The passes run on one thread.
    static const int processor = sched_getcpu();
    QProcess child;
    if (processor >= 0) {
        child.setChildProcessModifier([] {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(processor, &set);
            sched_setaffinity(0, sizeof set, &set);
        });
    }
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        *error = name + QStringLiteral(": the passes failed");
        return false;
    }
    // What the program itself prints there (the service's "finished init") is not a pass.
    std::vector<PassTime> taken;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() != 3 || words.at(0) != "pass")
            continue;
        bool wall = false;
        bool cpu = false;
        const PassTime time{words.at(1).toDouble(&wall), words.at(2).toDouble(&cpu)};
        if (!wall || !cpu) {
            *error = name + QStringLiteral(": a pass's time is unreadable");
            return false;
        }
        taken.push_back(time);
    }
    if (int(taken.size()) != passes) {
        *error = name + QStringLiteral(": %1 passes of %2").arg(taken.size()).arg(passes);
        return false;
    }
    for (const PassTime &time : taken) {
        measuredSamples()[name].push_back(time.wall);
        measuredSamples()[name + QStringLiteral(" cpu")].push_back(time.cpu);
    }
    measuredSeconds()[name] = measuredSamples()[name].back();
    return true;
}

inline double slowest(const QString &name)
{
    const std::vector<double> samples = measuredSamples().value(name);
    return samples.empty() ? 0 : *std::max_element(samples.cbegin(), samples.cend());
}

// Settings and caches of a benchmark run stay in a folder of their own.
class BenchmarkHome
{
public:
    BenchmarkHome()
    {
        for (const char *variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            qputenv(variable, m_home.path().toUtf8());
    }

private:
    QTemporaryDir m_home;
};

// Runs the benchmarks named on the command line under an application (a core application
// unless they lay out text), settings and caches in a folder of their own; `beforeExit`
// runs while both are still there.
template<class Application = QCoreApplication>
void runBenchmarksAtHome(int &argc, char **argv, const std::function<void()> &beforeExit = {})
{
    BenchmarkHome home;
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
}
