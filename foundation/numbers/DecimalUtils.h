#pragma once

#include "foundation/numbers/Decimal.h"

#include <QtCore/QVariant>

// Sign and zero helpers on amounts. Not-a-number compares below zero.
Decimal decimalNumberByReversingSign(const Decimal &amount);
// The amount itself when it is zero or above.
Decimal absoluteValue(const Decimal &amount);
Decimal zyrfOne();
Decimal zyrfDecimalNumberByNegatingNumber(const Decimal &amount);
int zyrfCompareWithZero(const Decimal &amount);
bool zyrfIsZero(const Decimal &amount);
bool zyrfIsPositiveNumber(const Decimal &amount);
bool zyrfIsNegitiveNumber(const Decimal &amount);
bool zyrfIsPositiveNumberOrZero(const Decimal &amount);
bool zyrfIsNegitiveNumberOrZero(const Decimal &amount);

// The Decimal itself; zero for an invalid or null variant; else the number's plain
// text read as a Decimal (not-a-number when it is not a number).
Decimal makeDecimalFromNumber(const QVariant &number);

// Numeric ordering (-1, 0, 1) of two numbers held in variants (Decimal, double or
// integer), so that sorts asking every column for a case-insensitive comparison
// also sort numbers.
int caseInsensitiveCompare(const QVariant &number, const QVariant &other);
