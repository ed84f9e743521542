#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

// Manually timed benchmarks that remember their last time by name, so that main() can
// print them as ratios of one another.
inline QMap<QString, double> &measuredSeconds()
{
    static QMap<QString, double> measured;
    return measured;
}

inline void recordTime(benchmark::State &state, const QString &name, const QElapsedTimer &timer)
{
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(elapsed);
    measuredSeconds()[name] = elapsed;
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
