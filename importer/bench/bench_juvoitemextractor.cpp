// The whole extraction of a search item file as the indexer runs it (the plug-in loaded
// through KFileMetaData's collection, reading the file into a SimpleExtractionResult), for
// items of 200 and 10,000 job event names, beside libplist alone parsing the same bytes.
// Goals: 0.5 ms and 15 ms a file.
#include <KFileMetaData/ExtractorCollection>
#include <KFileMetaData/SimpleExtractionResult>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <plist/plist.h>

using namespace KFileMetaData;

namespace {
const QString ItemType = QStringLiteral("application/x-juvomditem");

// An item as the program writes it, with `keywords` distinct job event names.
QByteArray item(int keywords)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
                     "\t<key>dueDate</key>\n\t<date>2009-04-01T09:00:00Z</date>\n"
                     "\t<key>itemDescription</key>\n\t<string>Juvo Project</string>\n\t<key>keywords</key>\n\t<array>\n";
    for (int i = 0; i < keywords; ++i)
        xml += "\t\t<string>Design review and client meeting " + QByteArray::number(i) + "</string>\n";
    xml += "\t</array>\n\t<key>name</key>\n\t<string>Website Redesign</string>\n"
           "\t<key>notes</key>\n\t<string>Pergola and irrigation quote, second visit</string>\n"
           "\t<key>projectId</key>\n\t<string>5F3A3D22-0D51-4C4B-9E0B-2C1D6C6B7A01</string>\n"
           "\t<key>uniqueIdentifier</key>\n\t<string>5F3A3D22-0D51-4C4B-9E0B-2C1D6C6B7A01</string>\n</dict>\n</plist>\n";
    return xml;
}

QString writeItem(const QTemporaryDir &dir, int keywords)
{
    QFile file(dir.filePath(QString::number(keywords) + QStringLiteral(".juvomditem")));
    const QByteArray bytes = item(keywords);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return file.fileName();
}

void extraction(benchmark::State &state)
{
    static ExtractorCollection collection;
    const QList<Extractor *> extractors = collection.fetchExtractors(ItemType);
    QTemporaryDir dir;
    const QString path = writeItem(dir, int(state.range(0)));
    if (extractors.size() != 1 || path.isEmpty()) {
        state.SkipWithError("the plug-in is not in QT_PLUGIN_PATH (plugins/ of the importer's build)");
        return;
    }
    for (auto _ : state) {
        SimpleExtractionResult result(path, ItemType, ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        extractors.first()->extract(&result);
        if (result.properties(MultiMap).size() != state.range(0) + 2)
            state.SkipWithError("extracted less than the item holds");
        benchmark::DoNotOptimize(result.text());
    }
    state.counters["bytes"] = double(QFile(path).size());
}

void libplistAlone(benchmark::State &state)
{
    const QByteArray bytes = item(int(state.range(0)));
    for (auto _ : state) {
        plist_t root = nullptr;
        plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
        benchmark::DoNotOptimize(root);
        plist_free(root);
    }
}
} // namespace

BENCHMARK(extraction)->Arg(200)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(libplistAlone)->Arg(200)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The plug-in from this build unless the caller names another folder.
    if (qEnvironmentVariableIsEmpty("QT_PLUGIN_PATH"))
        qputenv("QT_PLUGIN_PATH", QByteArray(JUVO_IMPORTER_PLUGINS));
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
