#include "tests/network/RandomCheckIn.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

// Long random check-ins of a project of groups: 50 seeds of 2,000 steps each of edits,
// moves in and out of groups, deletes and new events on both sides. A run fails on the
// first seed whose merge loses, repeats or misplaces an event.
namespace {

constexpr int Seeds = 50;
constexpr int Steps = 2'000;

void randomCheckIns(benchmark::State &state)
{
    for (auto _ : state) {
        for (quint32 seed = 1; seed <= quint32(Seeds); ++seed) {
            if (const std::optional<QString> fault = RandomCheckIn::run(seed, Steps)) {
                state.SkipWithError(qPrintable(*fault));
                return;
            }
        }
    }
    state.counters["seeds"] = Seeds;
    state.counters["steps"] = Steps;
}

} // namespace

BENCHMARK(randomCheckIns)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
