#include "foundation/text/XmlEntities.h"

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

// Unescaping any text must not crash, and escaping then unescaping gives back
// the text without its illegal and control characters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QMap<QString, QString> extra{{u"'"_s, u"&apos;"_s}};
    zyrfStringByUnescapingEntities(text, extra);

    const QString escaped = zyrfStringByEscapingEntities(text, extra);
    const QString back = zyrfStringByUnescapingEntities(escaped, extra);
    if (zyrfStringByEscapingEntities(back, extra) != escaped)
        __builtin_trap();
    return 0;
}
