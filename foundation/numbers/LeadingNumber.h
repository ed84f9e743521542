#pragma once

#include <QStringView>

// The number at the start of a text, in the manner of the platform's string values:
// white space is skipped, then an optional sign and digits (and, for the real value,
// a "." with digits and an exponent) are read up to the first other character. A text
// that does not begin with a number gives 0. Independent of the locale.

// Saturates at the limits of a signed 32-bit integer.
int leadingIntValue(QStringView text);
// Saturates at the limits of a signed 64-bit integer.
qint64 leadingLongLongValue(QStringView text);
double leadingDoubleValue(QStringView text);
