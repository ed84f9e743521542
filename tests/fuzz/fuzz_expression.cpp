#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/ZYRFNumberFormatter.h"
#include "foundation/numbers/ZYRLocalizedNumberFormatter.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {
void check(const NumberFormatter &formatter, const QString &text)
{
    QVariant value;
    TextRange range{0, text.size()};
    if (!formatter.getObjectValue(&value, text, &range))
        return;
    // What is read is a finite number, from a stretch inside the text.
    if (range.location != 0 || range.length < 0 || range.length > text.size())
        __builtin_trap();
    if (value.metaType() == QMetaType::fromType<Decimal>() ? value.value<Decimal>().isNaN() : (value.isValid() && !std::isfinite(value.toDouble())))
        __builtin_trap();
}
} // namespace

// Money fields (decimal) and plain number fields (double) read any text safely.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool localeSet = [] {
        QLocale::setDefault(QLocale(u"en_US"_s));
        return true;
    }();
    Q_UNUSED(localeSet);
    static const ZYRLocalizedNumberFormatter money;
    static const ZYRFNumberFormatter plain;

    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    check(money, text);
    check(plain, text);
    return 0;
}
