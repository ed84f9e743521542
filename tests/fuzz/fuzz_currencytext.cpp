#include "foundation/numbers/CurrencyText.h"

#include <cstddef>
#include <cstdint>

// Any text reads as a number, never as not-a-number.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (decimalNumberFromCurrencyString(text).isNaN())
        __builtin_trap();
    return 0;
}
