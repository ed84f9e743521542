#include "foundation/CurrencyRounding.h"

#include <cmath>

using namespace Qt::StringLiterals;

double zyrfRoundCurrencyValue(double value, const QLocale &locale)
{
    if (locale.currencySymbol(QLocale::CurrencyIsoCode) == u"CHF"_s)
        return std::rint(value * 20) / 20;
    return std::rint(value * 100) / 100;
}
