#include "foundation/richtext/RtfReader.h"
#include "foundation/richtext/RtfWriter.h"

#include "tests/foundation/RtfDocumentDump.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QGuiApplication application(*argc, *argv);
    return 0;
}

// Reading any bytes must not crash or hang. Whatever was read writes as RTF that reads
// back cleanly, and from then on writing and reading keep the document as it is. (The
// first cycle may make explicit what RTF cannot leave unsaid, such as the format of an
// empty paragraph the input never ended.)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTextDocument document;
    RtfReader reader;
    reader.read(QByteArrayView(data, qsizetype(size)), &document);

    RtfWriter writer;
    writer.setPageSettings(reader.pageSettings());
    QTextDocument first;
    if (!reader.read(writer.write(&document), &first))
        __builtin_trap();
    const QByteArray written = writer.write(&first);
    QTextDocument second;
    if (!reader.read(written, &second))
        __builtin_trap();
    if (RtfDocumentDump::dump(&second) != RtfDocumentDump::dump(&first) || writer.write(&second) != written)
        __builtin_trap();
    return 0;
}
