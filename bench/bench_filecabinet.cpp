#include "controls/lists/FileCabinetOutlineView.h"

#include <QApplication>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

// Restoring the expansion of a file cabinet of 5,000 rows: 1,000 folders of four files
// each, every folder named in the stored expansion.
namespace {

constexpr int Folders = 1000;
constexpr int FilesPerFolder = 4;

class Cabinet : public FileCabinetDataSource
{
public:
    QVariant uniqueValueForObservedObject(const QModelIndex &item) const override { return item.data(); }
    void addNewFile() override { }
    void deleteFile() override { }
    void showPopUpInspectorAtPoint(const QPoint &) override { }
};

void BM_FileCabinet_restoreExpandedState(benchmark::State &state)
{
    QStandardItemModel model;
    QVariantList values;
    for (int folder = 0; folder < Folders; ++folder) {
        auto *item = new QStandardItem(u"Folder %1"_s.arg(folder));
        for (int file = 0; file < FilesPerFolder; ++file)
            item->appendRow(new QStandardItem(u"File %1.%2"_s.arg(folder).arg(file)));
        model.appendRow(item);
        values.append(item->text());
    }
    Cabinet cabinet;
    FileCabinetOutlineView outline;
    outline.setModel(&model);
    outline.setDataSource(&cabinet);
    outline.resize(400, 600);
    outline.show();
    for (auto _ : state) {
        state.PauseTiming();
        outline.collapseAll();
        state.ResumeTiming();
        outline.restoreExpandedStateWithArray(values);
        // The rows as the view shows them afterwards, laid out.
        benchmark::DoNotOptimize(outline.indexBelow(model.index(Folders - 1, 0)));
    }
    state.counters["rows"] = Folders * (FilesPerFolder + 1);
}

} // namespace

BENCHMARK(BM_FileCabinet_restoreExpandedState)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
