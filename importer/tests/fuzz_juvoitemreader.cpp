// Any bytes as a search item file, read by the extractor's own path as the desktop search's
// indexer has it read one: the bytes written to a file, the extractor handed its path and
// an extraction result that asks for metadata and text (JuvoItemReader::readFile, then
// the values added to the result).

#include "JuvoItemExtractor.h"

#include <KFileMetaData/SimpleExtractionResult>

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace KFileMetaData;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One private folder for the run, removed at its end.
    static const QTemporaryDir folder;
    static JuvoItemExtractor extractor;
    if (!folder.isValid())
        __builtin_trap();
    const QString path = folder.filePath(QStringLiteral("item.juvomditem"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) != qint64(size))
        __builtin_trap();
    file.close();
    SimpleExtractionResult result(path, extractor.mimetypes().constFirst(), ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
    extractor.extract(&result);
    return 0;
}
