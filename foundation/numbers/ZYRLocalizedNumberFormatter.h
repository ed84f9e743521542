#pragma once

#include "foundation/numbers/ZYRFNumberFormatter.h"

// The money fields' formatter: the current locale's currency style, read values are
// always Decimal.
class ZYRLocalizedNumberFormatter : public ZYRFNumberFormatter
{
public:
    ZYRLocalizedNumberFormatter();

    void setupCurrencyFormat();
    bool generatesDecimalNumbers() const override { return true; }
};
