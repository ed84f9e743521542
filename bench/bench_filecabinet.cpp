#include "controls/lists/FileCabinetOutlineView.h"
#include "controls/shared/PaintedPictures.h"
#include "shell/cabinet/FileCabinetController.h"
#include "shell/cabinet/FileCabinetModel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Restoring the expansion of a file cabinet of 5,000 rows: 1,000 folders of four files
// each, every folder named in the stored expansion.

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

// The file cabinet pane refreshed as the program becomes active: one associated folder of
// 5,000 files, expanded, read from disk again with the desktop's icons and expanded again.
void BM_FileCabinet_refreshOnActivation(benchmark::State &state)
{
    constexpr int Files = 5000;
    QTemporaryDir root;
    const QString folder = root.filePath(u"Project Files"_s);
    QDir().mkpath(folder);
    for (int i = 0; i < Files; ++i) {
        QFile file(QDir(folder).filePath(u"Document %1.txt"_s.arg(i)));
        if (!file.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write the folder");
    }
    PaintedPictures pictures;
    ScopedHook<PictureHooks> installed(pictures);
    FileCabinetController cabinet;
    // As the service's answer would hand it over.
    const AssociatedFilePtr entry = AssociatedFile::initWithFilePath(folder);
    cabinet.addAssociatedFile(entry, 0);
    FileCabinetOutlineView *outline = cabinet.outlineView();
    outline->resize(300, 600);
    outline->show();
    outline->expand(cabinet.model()->index(0, 0));
    for (auto _ : state) {
        cabinet.refreshAssociatedFilesToThoseOnDisk();
        // Laid out and painted as the window shows it.
        outline->viewport()->repaint();
        if (!outline->isExpanded(cabinet.model()->index(0, 0)) || cabinet.model()->rowCount(cabinet.model()->index(0, 0)) != Files)
            state.SkipWithError("the expansion or the files were lost");
    }
    state.counters["files"] = Files;
}

} // namespace

BENCHMARK(BM_FileCabinet_restoreExpandedState)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileCabinet_refreshOnActivation)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
