#include "foundation/DecimalUtils.h"

#include "foundation/CurrencyText.h"

#include <charconv>

namespace {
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

Decimal decimalFromFloat(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Decimal::fromString(QString::fromLatin1(buffer, result.ptr - buffer));
}
