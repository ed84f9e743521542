// The report's rows at the size of a large data folder: 200,000 job event rows of 2,000
// names consolidated (goal: under 100 ms), and the two job event pies' rows with their
// "Others" made from them.
#include "foundation/numbers/Decimal.h"
#include "reports/builder/ReportRows.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {
constexpr int Rows = 200'000;
constexpr int Names = 2'000;

const QList<JobEventReportRow> &rows()
{
    static const QList<JobEventReportRow> made = [] {
        QList<JobEventReportRow> list;
        list.reserve(Rows);
        for (int i = 0; i < Rows; ++i) {
            const int type = i % 3 == 0 ? JobEventGroupSpec::FlatRateType : JobEventGroupSpec::TimedType;
            // Every other name in capitals, so case is ignored as often as not.
            const QString name = i % 2 ? u"Task %1"_s.arg(i % Names) : u"TASK %1"_s.arg(i % Names);
            JobEventReportRow row;
            row.name = name;
            row.earnings = Decimal::fromParts(false, quint64(i % 9973) * 25, 0, -2);
            row.totalTimeValue = Decimal::fromInt((i % 480) * 60);
            row.type = type;
            row.taxable = i % 5 == 0;
            row.timeAsString = u"1:00"_s;
            list.append(std::move(row));
        }
        return list;
    }();
    return made;
}

void BM_Consolidate(benchmark::State &state)
{
    const QList<JobEventReportRow> &input = rows();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReportRows::consolidate(input));
    state.SetItemsProcessed(state.iterations() * Rows);
}

void BM_JobEventPies(benchmark::State &state)
{
    const QList<JobEventReportRow> &input = rows();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReportRows::jobEventPieRows(input, ReportRows::Pie::Earnings, ReportRows::DefaultSliceLimit));
        benchmark::DoNotOptimize(ReportRows::jobEventPieRows(input, ReportRows::Pie::Time, ReportRows::DefaultSliceLimit));
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

} // namespace

BENCHMARK(BM_Consolidate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobEventPies)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
