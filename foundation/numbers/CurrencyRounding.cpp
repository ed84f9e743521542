#include "foundation/numbers/CurrencyRounding.h"

#include "foundation/numbers/ShownCurrency.h"

#include <unicode/ucurr.h>

#include <cmath>
#include <optional>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// Asking the system locale for its currency is slow, and a save rounds every event's
// earnings: the answer is kept for the locale last asked about.
bool roundsToFiveCents(const QLocale &locale)
{
    thread_local std::optional<std::tuple<QLocale, int, bool>> last;
    const int choice = chosenCurrencyGeneration();
    if (!last || !(std::get<0>(*last) == locale) || std::get<1>(*last) != choice)
        last.emplace(locale, choice, shownCurrencyCode(locale) == u"CHF"_s);
    return std::get<2>(*last);
}

} // namespace

double zyrfRoundCurrencyValue(double value, const QLocale &locale)
{
    if (roundsToFiveCents(locale))
        return std::rint(value * 20) / 20;
    return std::rint(value * 100) / 100;
}

int currencyFractionDigits(const QLocale &locale)
{
    // Kept for the locale last asked about, as the rounding step is: the locale's
    // currency is slow to ask for, and statements ask for every amount.
    thread_local std::optional<std::tuple<QLocale, int, int>> last;
    const int choice = chosenCurrencyGeneration();
    if (last && std::get<0>(*last) == locale && std::get<1>(*last) == choice)
        return std::get<2>(*last);
    const QString code = shownCurrencyCode(locale);
    int digits = 2;
    if (code.size() == 3) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t found = ucurr_getDefaultFractionDigits(reinterpret_cast<const UChar *>(code.utf16()), &status);
        if (U_SUCCESS(status) && found >= 0)
            digits = int(found);
    }
    last.emplace(locale, choice, digits);
    return digits;
}
