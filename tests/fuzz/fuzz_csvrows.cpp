#include "foundation/text/TextScanner.h"

#include <cstddef>
#include <cstdint>

// Any text parses into rows without crashing, and no row is empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    TextScanner scanner(text);
    const QList<QStringList> rows = scanner.csvRows();
    if (!scanner.isAtEnd())
        __builtin_trap();
    for (const QStringList &row : rows) {
        if (row.isEmpty())
            __builtin_trap();
    }
    return 0;
}
