#include "tests/calendar/RandomCalendarSync.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

// Calendar synchronisation over the data service in-process and a calendar store on a
// folder of its own.
namespace {

constexpr int Seeds = 10;
constexpr int Rounds = 30;
constexpr int LinkedEvents = 500;

// Long random rounds of edits on both sides with passes broken anywhere: a run fails on
// the first seed after which events and items, or to-dos and tasks, do not pair one to
// one, or a further pass changes something.
void randomRounds(benchmark::State &state)
{
    for (auto _ : state) {
        for (quint32 seed = 1; seed <= quint32(Seeds); ++seed) {
            CalendarSyncSession session;
            RandomCalendarSync rounds(session, seed);
            for (int round = 0; round < Rounds; ++round)
                rounds.round();
            const QString wrong = rounds.check();
            if (!wrong.isEmpty()) {
                state.SkipWithError(qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(wrong)));
                return;
            }
        }
    }
    state.counters["seeds"] = Seeds;
    state.counters["rounds"] = Rounds;
}

// A full pass when neither side changed, over a project of linked events.
void passWithoutChanges(benchmark::State &state)
{
    CalendarSyncSession session;
    for (int i = 0; i < LinkedEvents; ++i)
        session.addJobEvent(session.site, QStringLiteral("Event %1").arg(i), QDateTime(QDate(2009, 3, 2 + i % 26), QTime(8 + i % 9, 0)));
    CalendarSyncDriver driver([&session] { return session.gateway(); });
    driver.sync();
    for (auto _ : state)
        driver.sync();
    state.counters["events"] = LinkedEvents;
}

} // namespace

BENCHMARK(randomRounds)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(passWithoutChanges)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
