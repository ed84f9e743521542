/*
 * Puts the formatter into the currency style as soon as it is constructed.
 */
#include "foundation/numbers/ZYRLocalizedNumberFormatter.h"

ZYRLocalizedNumberFormatter::ZYRLocalizedNumberFormatter()
{
    setupCurrencyFormat();
}

void ZYRLocalizedNumberFormatter::setupCurrencyFormat()
{
    setNumberStyle(Style::Currency);
}
