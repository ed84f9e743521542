#pragma once

#include <QtCore/QLocale>

// Rounds an amount to the currency step of the locale: 0.05 for Swiss francs, else
// 0.01. Halves go to the even neighbour of the scaled double, as rint does; rates
// are never passed here.
double zyrfRoundCurrencyValue(double value, const QLocale &locale = QLocale());
