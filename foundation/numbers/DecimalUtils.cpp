/*
 * Reduces the sign and zero helpers to Decimal's comparison with zero or a multiplication by a
 * shared minus one, so not-a-number lands on the negative side. Variants become Decimals by their
 * stored type, and the mixed-type comparison converts both sides that way first.
 */
#include "foundation/numbers/DecimalUtils.h"

namespace {
// Built on the first call and then shared, so it does not depend on the initialization order of
// other static objects.
const Decimal &minusOne()
{
    static const Decimal value = Decimal::fromString(u"-1");
    return value;
}
} // namespace

Decimal decimalNumberByReversingSign(const Decimal &amount)
{
    return amount * minusOne();
}

Decimal absoluteValue(const Decimal &amount)
{
    return amount >= Decimal() ? amount : amount * minusOne();
}

Decimal zyrfOne()
{
    return Decimal::one();
}

Decimal zyrfDecimalNumberByNegatingNumber(const Decimal &amount)
{
    return amount * minusOne();
}

int zyrfCompareWithZero(const Decimal &amount)
{
    return amount.compareWithZero();
}

bool zyrfIsZero(const Decimal &amount)
{
    return zyrfCompareWithZero(amount) == 0;
}

bool zyrfIsPositiveNumber(const Decimal &amount)
{
    return zyrfCompareWithZero(amount) == 1;
}

bool zyrfIsNegitiveNumber(const Decimal &amount)
{
    return zyrfCompareWithZero(amount) == -1;
}

bool zyrfIsPositiveNumberOrZero(const Decimal &amount)
{
    return zyrfCompareWithZero(amount) >= 0;
}

bool zyrfIsNegitiveNumberOrZero(const Decimal &amount)
{
    return zyrfCompareWithZero(amount) <= 0;
}

int caseInsensitiveCompare(const QVariant &number, const QVariant &other)
{
    // Exact for 64-bit integers and decimals alike.
    return makeDecimalFromNumber(number).compare(makeDecimalFromNumber(other));
}

Decimal makeDecimalFromNumber(const QVariant &number)
{
    // A typed variant without a value is null too and counts as zero, not as not-a-number.
    if (!number.isValid() || number.isNull())
        return Decimal();
    if (number.metaType() == QMetaType::fromType<Decimal>())
        return number.value<Decimal>();
    // A single-precision number reads as its own shortest text (1.3f is 1.3, not the
    // digits of its double widening).
    if (number.metaType() == QMetaType::fromType<float>())
        return Decimal::fromFloat(number.toFloat());
    if (number.metaType() == QMetaType::fromType<double>())
        return Decimal::fromDouble(number.toDouble());
    // Must come before the text route: a bool's text is "true" or "false", which would read as
    // not-a-number.
    if (number.metaType() == QMetaType::fromType<bool>())
        return Decimal::fromInt(number.toBool() ? 1 : 0);
    // Integers arrive here and keep every digit, which a double would lose above 2^53. Text is
    // read up to its first foreign character, so "12abc" gives 12.
    return Decimal::fromString(number.toString());
}
