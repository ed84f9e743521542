#include "foundation/numbers/CurrencyRounding.h"

#include <unicode/ucurr.h>

#include <cmath>

using namespace Qt::StringLiterals;

double zyrfRoundCurrencyValue(double value, const QLocale &locale)
{
    if (locale.currencySymbol(QLocale::CurrencyIsoCode) == u"CHF"_s)
        return std::rint(value * 20) / 20;
    return std::rint(value * 100) / 100;
}

int currencyFractionDigits(const QLocale &locale)
{
    const QString code = locale.currencySymbol(QLocale::CurrencyIsoCode);
    if (code.size() != 3)
        return 2;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t digits = ucurr_getDefaultFractionDigits(reinterpret_cast<const UChar *>(code.utf16()), &status);
    return U_SUCCESS(status) && digits >= 0 ? int(digits) : 2;
}
