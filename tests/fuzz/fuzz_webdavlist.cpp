#include "foundation/net/ZYRFWebDAVOperationListParser.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

// Any answer a server sends to a listing is read or refused without crashing or
// hanging; the requested folder itself is left out unless asked for.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QUrl folder(QStringLiteral("https://dav.example.com/juvo/data/"));
    ZYRFWebDAVOperationListParser withoutSelf(folder, false);
    ZYRFWebDAVOperationListParser withSelf(folder, true);
    const bool read = !withoutSelf.parse(bytes).has_value();
    if (read != !withSelf.parse(bytes).has_value())
        __builtin_trap();
    if (read && withoutSelf.fileInfos().size() > withSelf.fileInfos().size())
        __builtin_trap();
    for (const ZYRFRemoteFileInfo &entry : withoutSelf.fileInfos()) {
        if (entry.url() == folder)
            __builtin_trap();
    }
    (void)ZYRFWebDAVOperationListParser::dateFromHttpDate(QString::fromUtf8(bytes));
    return 0;
}
