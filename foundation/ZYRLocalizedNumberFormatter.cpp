#include "foundation/ZYRLocalizedNumberFormatter.h"

ZYRLocalizedNumberFormatter::ZYRLocalizedNumberFormatter()
{
    setupCurrencyFormat();
}

void ZYRLocalizedNumberFormatter::setupCurrencyFormat()
{
    setNumberStyle(Style::Currency);
}
