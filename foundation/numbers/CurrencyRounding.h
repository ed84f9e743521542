#pragma once

#include <QtCore/QLocale>

// Rounds an amount to the step of the currency shown (shownCurrencyCode): 0.05 for Swiss francs, else
// 0.01. Halves go to the even neighbour of the scaled double, as rint does; rates
// are never passed here.
double zyrfRoundCurrencyValue(double value, const QLocale &locale = QLocale());

// The fraction digits of the currency shown (0 for yen, 3 for dinars); 2 when
// none is.
int currencyFractionDigits(const QLocale &locale = QLocale());
