/*
 * Implements a decimal number of 34 significant digits, stored as the two 64-bit words of an IEEE
 * 754 decimal128 with a binary coefficient; the BID library does the arithmetic. Texts, doubles,
 * floats and separate parts are first reduced to a sign, a coefficient and a power of ten, which
 * DecimalBits turns into the stored words. Results taken from the library pass through
 * DecimalBits::make, so no infinity or negative zero is kept. The plain operators show overflow
 * and division by zero only as not-a-number, while the methods with a DecimalBehavior can throw
 * instead and round to a scale.
 */
#include "foundation/numbers/Decimal.h"

#include <bid_conf.h>
#include <bid_functions.h>

#include <QtCore/QHashFunctions>
#include <QtCore/QLocale>

#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// In the high word the sign is bit 63, the biased exponent takes the 14 bits from 49 up, and the
// top of the coefficient the 49 bits below.
constexpr quint64 SignBit = 0x8000000000000000ULL;
// Both bits set mark a not-a-number, an infinity or the encoding's second form, whose exponent
// sits two bits lower and whose coefficients would all be above 34 digits.
constexpr quint64 LargeFormBits = 0x6000000000000000ULL;
constexpr quint64 CoefficientHighMask = 0x0001FFFFFFFFFFFFULL;
constexpr quint64 QuietNaNHigh = 0x7C00000000000000ULL;
constexpr int ExponentBias = 6176;
// Far outside decimal128's exponent range, yet small enough that no sum overflows.
constexpr qint64 ExponentClamp = 100000;
// Digits kept from a text before the library rounds: 34 plus a guard digit, a round
// digit and a sticky digit standing for everything dropped.
constexpr int KeptDigits = 36;

_IDEC_round bidMode(Decimal::RoundingMode mode)
{
    switch (mode) {
    case Decimal::RoundingMode::Plain:
        return BID_ROUNDING_TIES_AWAY;
    case Decimal::RoundingMode::Bankers:
        return BID_ROUNDING_TO_NEAREST;
    case Decimal::RoundingMode::Up:
        return BID_ROUNDING_UP;
    case Decimal::RoundingMode::Down:
        return BID_ROUNDING_DOWN;
    }
    return BID_ROUNDING_TO_NEAREST;
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Fills the buffer from its end, since the division yields the last digit first. A 128-bit value
// has at most 39 digits, so 40 places suffice. Zero is answered separately because the loop would
// write nothing for it.
QByteArray digitsOf(unsigned __int128 value)
{
    if (value == 0)
        return QByteArrayLiteral("0");
    char buffer[40];
    int pos = sizeof(buffer);
    while (value != 0) {
        buffer[--pos] = char('0' + int(value % 10));
        value /= 10;
    }
    return QByteArray(buffer + pos, int(sizeof(buffer)) - pos);
}

// A finite number as std::to_chars writes it: an optional "-", digits with an optional ".",
// an optional exponent. Fewer than 34 digits.
struct WrittenNumber
{
    bool negative = false;
    unsigned __int128 coefficient = 0;
    int digits = 0;
    int exponent = 0;
};

// Reads all digits as one whole number and takes one off the exponent for each fraction digit:
// "1.25e+02" gives coefficient 125, three digits and exponent -2 + 2 = 0.
WrittenNumber readWritten(const char *c, const char *end)
{
    WrittenNumber number;
    number.negative = c < end && *c == '-';
    if (number.negative)
        ++c;
    bool fraction = false;
    for (; c < end && *c != 'e'; ++c) {
        if (*c == '.') {
            fraction = true;
            continue;
        }
        number.coefficient = number.coefficient * 10 + unsigned(*c - '0');
        ++number.digits;
        if (fraction)
            --number.exponent;
    }
    if (c < end) {
        int power = 0;
        // std::from_chars accepts a minus but no plus sign, so a plus has to be stepped over.
        std::from_chars(c + (c[1] == '+' ? 2 : 1), end, power);
        number.exponent += power;
    }
    return number;
}

} // namespace

class DecimalBits
{
public:
    static BID_UINT128 raw(const Decimal &d)
    {
        BID_UINT128 r;
        r.w[0] = d.m_low;
        r.w[1] = d.m_high;
        return r;
    }

    // Infinities become not-a-number, negative zero becomes zero, and every
    // not-a-number gets the same bits so that equality and hashing stay simple.
    static Decimal make(BID_UINT128 r)
    {
        Decimal d;
        if (bid128_isNaN(r) || bid128_isInf(r)) {
            d.m_high = QuietNaNHigh;
            d.m_low = 0;
            return d;
        }
        if (bid128_isZero(r))
            r.w[1] &= ~SignBit;
        d.m_low = r.w[0];
        d.m_high = r.w[1];
        return d;
    }

    // "[+-]digitsE[+-]exponent" with at most KeptDigits + 1 digits.
    static Decimal fromAscii(QByteArray text)
    {
        _IDEC_flags flags = 0;
        return make(bid128_from_string(text.data(), BID_ROUNDING_TO_NEAREST, &flags));
    }

    // A coefficient below 10^34 and an exponent in range, encoded as they are.
    static Decimal exact(bool negative, unsigned __int128 coefficient, int exponent)
    {
        // Nothing is rounded or checked here, so callers must keep the ranges: a coefficient of
        // 2^113 or more would spill into the exponent bits. 12.5 arrives as 125 and -1 and gets
        // 6175 in its exponent field.
        Decimal d;
        d.m_low = quint64(coefficient);
        d.m_high = quint64(coefficient >> 64) | (quint64(exponent + ExponentBias) << 49);
        if (negative && coefficient != 0)
            d.m_high |= SignBit;
        return d;
    }

    static unsigned __int128 coefficient(const Decimal &d)
    {
        // The second form can only hold coefficients that count as zero, so it needs no decoding.
        if (d.isNaN() || (d.m_high & LargeFormBits) == LargeFormBits)
            return 0;
        const unsigned __int128 value = (static_cast<unsigned __int128>(d.m_high & CoefficientHighMask) << 64) | d.m_low;
        // Non-canonical coefficients read as zero.
        static const unsigned __int128 limit = [] {
            unsigned __int128 ten34 = 1;
            for (int i = 0; i < 34; ++i)
                ten34 *= 10;
            return ten34;
        }();
        return value < limit ? value : 0;
    }
};

// Zero with exponent 0. With all bits clear it would be 0E-6176, and adding 1 to that would give a
// 1 followed by 33 decimal zeros.
Decimal::Decimal()
    : m_low(0)
    , m_high(quint64(ExponentBias) << 49)
{
}

Decimal Decimal::fromString(QStringView text, qsizetype *consumed)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    QByteArray digits;
    digits.reserve(KeptDigits + 1);
    qint64 exponent = 0;
    bool anyDigit = false;
    bool sticky = false;
    auto take = [&](char c, bool fraction) {
        anyDigit = true;
        // Leading zeros take no place among the kept digits, but behind the point they still lower
        // the exponent: "0.05" ends as the digit 5 with exponent -2.
        if (digits.isEmpty() && c == '0') {
            if (fraction)
                --exponent;
            return;
        }
        if (digits.size() < KeptDigits) {
            digits.append(c);
            if (fraction)
                --exponent;
        } else {
            // A dropped digit before the point still counts as a place, so the exponent grows; one
            // behind the point only matters for the sticky flag.
            sticky = sticky || c != '0';
            if (!fraction)
                ++exponent;
        }
    };

    for (; i < n && isAsciiDigit(text[i]); ++i)
        take(char(text[i].unicode()), false);
    if (i < n && text[i] == u'.') {
        qsizetype j = i + 1;
        for (; j < n && isAsciiDigit(text[j]); ++j)
            take(char(text[j].unicode()), true);
        // "12." and ".5" are both read with their point, while a point without digits is not part
        // of a number.
        if (anyDigit)
            i = j;
    }
    if (!anyDigit) {
        if (consumed)
            *consumed = 0;
        return notANumber();
    }

    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        bool negativeExponent = false;
        if (j < n && (text[j] == u'+' || text[j] == u'-')) {
            negativeExponent = text[j] == u'-';
            ++j;
        }
        qint64 value = 0;
        const qsizetype start = j;
        for (; j < n && isAsciiDigit(text[j]); ++j)
            value = qMin(value * 10 + (text[j].unicode() - u'0'), ExponentClamp);
        // An "e" counts only with digits behind it: "5e" reads as 5 with one character consumed.
        if (j > start) {
            exponent += negativeExponent ? -value : value;
            i = j;
        }
    }
    if (consumed)
        *consumed = i;

    // The extra 1 prevents a false tie. If 34 digits are followed by 50 and then a dropped 7, the
    // rest is more than half and must round up, but without the 1 it would go to the even
    // neighbour.
    if (sticky) {
        digits.append('1');
        --exponent;
    }
    if (digits.isEmpty())
        digits = QByteArrayLiteral("0");
    exponent = qBound(-ExponentClamp, exponent, ExponentClamp);
    return DecimalBits::fromAscii((negative ? "-" : "+") + digits + 'E' + QByteArray::number(exponent));
}

// The shortest digits that read back as the same number, read straight into a coefficient:
// a report sums many thousand amounts, and a text parsed by the library took microseconds
// each.
Decimal Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return notANumber();
    char text[64];
    WrittenNumber number = readWritten(text, std::to_chars(text, text + sizeof(text), value, std::chars_format::scientific).ptr);
    // A whole number keeps the zeros it shows when its fixed form is no longer than its
    // exponent form, as in the shortest text.
    const int power = number.exponent + number.digits - 1;
    if (number.exponent > 0) {
        // 10000 takes five characters, as does "1e+04", so it is stored as 10000 with exponent 0;
        // 100000 is longer than "1e+05" and stays 1 with exponent 5. The limit also keeps the
        // widened coefficient within 22 digits, well below what exact can take.
        const int exponentForm = number.digits + (number.digits > 1 ? 1 : 0) + 2 + (power >= 100 ? 3 : 2);
        if (power + 1 <= exponentForm) {
            for (; number.exponent > 0; --number.exponent)
                number.coefficient *= 10;
        }
    }
    return DecimalBits::exact(number.negative, number.coefficient, number.exponent);
}

Decimal Decimal::fromFloat(float value)
{
    if (!std::isfinite(value))
        return notANumber();
    // The digits are the shortest for a float. Widened to double first, 0.1f would become
    // 0.10000000149011612.
    char text[32];
    const WrittenNumber number = readWritten(text, std::to_chars(text, text + sizeof(text), value).ptr);
    return DecimalBits::exact(number.negative, number.coefficient, number.exponent);
}

Decimal Decimal::fromInt(qint64 value)
{
    return DecimalBits::make(bid128_from_int64(value));
}

Decimal Decimal::notANumber()
{
    Decimal d;
    d.m_low = 0;
    d.m_high = QuietNaNHigh;
    return d;
}

Decimal Decimal::one()
{
    return fromInt(1);
}

// The coefficient may use all 128 bits and so have up to 39 digits; anything beyond 34 is rounded
// by the library.
Decimal Decimal::fromParts(bool negative, quint64 coefficientLow, quint64 coefficientHigh, int exponent)
{
    const unsigned __int128 value = (static_cast<unsigned __int128>(coefficientHigh) << 64) | coefficientLow;
    QByteArray digits = digitsOf(value);
    qint64 shift = 0;
    if (digits.size() > KeptDigits) {
        // Keep guard, round and sticky digits so the library rounds exactly once.
        const bool sticky = digits.mid(KeptDigits).count('0') != digits.size() - KeptDigits;
        // Every digit cut off is made up for by a power of ten: 39 digits lose three, so the shift
        // is 3, or 2 once the sticky digit is appended.
        shift = digits.size() - KeptDigits;
        digits.truncate(KeptDigits);
        if (sticky) {
            digits.append('1');
            --shift;
        }
    }
    return DecimalBits::fromAscii((negative ? "-" : "+") + digits + 'E' + QByteArray::number(qint64(exponent) + shift));
}

Decimal Decimal::fromParts(bool negative, const QByteArray &coefficient, int exponent)
{
    // The lowest byte comes first, the order coefficientBytes writes. Missing bytes count as zero
    // and those after the sixteenth are ignored.
    quint64 words[2] = {0, 0};
    for (qsizetype i = 0; i < qMin<qsizetype>(coefficient.size(), 16); ++i)
        words[i / 8] |= quint64(quint8(coefficient[i])) << (8 * (i % 8));
    return fromParts(negative, words[0], words[1], exponent);
}

// Writes the stored digits as they are, so 1.50 keeps its last zero. Exponents from -64 to 34 give
// plain notation, others an "E" form, except that a zero is then just "0".
QString Decimal::toString() const
{
    if (isNaN())
        return u"NaN"_s;
    const QByteArray digits = digitsOf(DecimalBits::coefficient(*this));
    const int exp = exponent();
    QByteArray text;
    if (isNegative())
        text.append('-');
    if (digits == "0" && (exp >= 0 || exp < -64)) {
        text = QByteArrayLiteral("0");
    } else if (exp >= 0 && exp <= 34) {
        text.append(digits);
        text.append(QByteArray(exp, '0'));
    } else if (exp < 0 && exp >= -64) {
        // 125 with exponent -1 has 3 - 1 = 2 integer digits and gives "12.5"; 5 with exponent -2
        // has -1, so one zero goes between "0." and the 5.
        const qsizetype integerDigits = digits.size() + exp;
        if (integerDigits > 0) {
            text.append(digits.left(integerDigits));
            text.append('.');
            text.append(digits.mid(integerDigits));
        } else {
            text.append("0.");
            text.append(QByteArray(-integerDigits, '0'));
            text.append(digits);
        }
    } else {
        text.append(digits.left(1));
        if (digits.size() > 1) {
            text.append('.');
            text.append(digits.mid(1));
        }
        // The exponent counts from the first digit, which stands alone before the point: 125 with
        // exponent 40 becomes "1.25E+42".
        const qint64 adjusted = qint64(exp) + digits.size() - 1;
        text.append('E');
        text.append(adjusted >= 0 ? "+" : "-");
        text.append(QByteArray::number(qAbs(adjusted)));
    }
    return QString::fromLatin1(text);
}

// Gives the nearest double, with ties to even. A decimal beyond the double's range gives infinity,
// so a caller that needs a finite number has to check.
double Decimal::toDouble() const
{
    _IDEC_flags flags = 0;
    return bid128_to_binary64(DecimalBits::raw(*this), BID_ROUNDING_TO_NEAREST, &flags);
}

bool Decimal::isNaN() const
{
    return bid128_isNaN(DecimalBits::raw(*this));
}

bool Decimal::isZero() const
{
    return bid128_isZero(DecimalBits::raw(*this));
}

bool Decimal::isNegative() const
{
    // A zero is never negative, as make and exact keep the sign bit off it.
    return !isNaN() && (m_high & SignBit) != 0;
}

int Decimal::exponent() const
{
    if (isNaN())
        return 0;
    const int biased = (m_high & LargeFormBits) == LargeFormBits ? int((m_high >> 47) & 0x3FFF) : int((m_high >> 49) & 0x3FFF);
    return biased - ExponentBias;
}

quint64 Decimal::coefficientLow() const
{
    return quint64(DecimalBits::coefficient(*this));
}

quint64 Decimal::coefficientHigh() const
{
    return quint64(DecimalBits::coefficient(*this) >> 64);
}

QByteArray Decimal::coefficientBytes() const
{
    QByteArray bytes(16, '\0');
    const quint64 words[2] = {coefficientLow(), coefficientHigh()};
    for (int i = 0; i < 16; ++i)
        bytes[i] = char(quint8(words[i / 8] >> (8 * (i % 8))));
    return bytes;
}

// Orders by value, so 1.0 and 1.00 are equal. Not-a-number equals itself and comes before every
// number, which gives sorting a complete order.
int Decimal::compare(const Decimal &other) const
{
    const bool nan = isNaN();
    const bool otherNaN = other.isNaN();
    if (nan || otherNaN)
        return nan == otherNaN ? 0 : (nan ? -1 : 1);
    _IDEC_flags flags = 0;
    const BID_UINT128 a = DecimalBits::raw(*this);
    const BID_UINT128 b = DecimalBits::raw(other);
    if (bid128_quiet_equal(a, b, &flags))
        return 0;
    return bid128_quiet_less(a, b, &flags) ? -1 : 1;
}

int Decimal::compareWithZero() const
{
    // Not-a-number therefore yields -1 here, although isNegative answers false for it.
    return compare(Decimal());
}

Decimal Decimal::abs() const
{
    return isNegative() ? -*this : *this;
}

// Quantizing sets the exponent to -scale, which also pads: 1.5 at scale 2 becomes 1.50. A negative
// scale rounds before the point, so 1250 at scale -2 with Plain becomes 13E2, that is 1300.
Decimal Decimal::rounded(int scale, RoundingMode mode) const
{
    if (isNaN())
        return *this;
    _IDEC_flags flags = 0;
    const Decimal quantum = DecimalBits::fromAscii("+1E" + QByteArray::number(-qint64(scale)));
    const BID_UINT128 r = bid128_quantize(DecimalBits::raw(*this), DecimalBits::raw(quantum), bidMode(mode), &flags);
    // Too many integer digits for the scale means the value has fewer fraction
    // digits than asked for already, so it is exact at that scale.
    if (flags & BID_INVALID_EXCEPTION)
        return *this;
    return DecimalBits::make(r);
}

Decimal Decimal::operator-() const
{
    // Negating a zero sets its sign bit, which make clears again.
    return DecimalBits::make(bid128_negate(DecimalBits::raw(*this)));
}

// The four operators round to 34 digits with ties to even and do not look at the flags. An
// overflow or a division by zero comes back as infinity and leaves make as not-a-number.
Decimal operator+(const Decimal &a, const Decimal &b)
{
    _IDEC_flags flags = 0;
    return DecimalBits::make(bid128_add(DecimalBits::raw(a), DecimalBits::raw(b), BID_ROUNDING_TO_NEAREST, &flags));
}

Decimal operator-(const Decimal &a, const Decimal &b)
{
    _IDEC_flags flags = 0;
    return DecimalBits::make(bid128_sub(DecimalBits::raw(a), DecimalBits::raw(b), BID_ROUNDING_TO_NEAREST, &flags));
}

Decimal operator*(const Decimal &a, const Decimal &b)
{
    _IDEC_flags flags = 0;
    return DecimalBits::make(bid128_mul(DecimalBits::raw(a), DecimalBits::raw(b), BID_ROUNDING_TO_NEAREST, &flags));
}

Decimal operator/(const Decimal &a, const Decimal &b)
{
    _IDEC_flags flags = 0;
    return DecimalBits::make(bid128_div(DecimalBits::raw(a), DecimalBits::raw(b), BID_ROUNDING_TO_NEAREST, &flags));
}

Decimal Decimal::add(const Decimal &other, const DecimalBehavior &behavior) const
{
    return calculate(Op::Add, other, behavior);
}

Decimal Decimal::subtract(const Decimal &other, const DecimalBehavior &behavior) const
{
    return calculate(Op::Subtract, other, behavior);
}

Decimal Decimal::multiply(const Decimal &other, const DecimalBehavior &behavior) const
{
    return calculate(Op::Multiply, other, behavior);
}

Decimal Decimal::divide(const Decimal &other, const DecimalBehavior &behavior) const
{
    return calculate(Op::Divide, other, behavior);
}

// Computes at full precision first and rounds to the behavior's scale last: 10 / 3 at scale 2 goes
// through 34 digits of 3.333... to 3.33. Not-a-number as an operand passes through to the result
// without an exception.
Decimal Decimal::calculate(Op op, const Decimal &other, const DecimalBehavior &behavior) const
{
    const BID_UINT128 a = DecimalBits::raw(*this);
    const BID_UINT128 b = DecimalBits::raw(other);
    const _IDEC_round mode = bidMode(behavior.rounding);
    _IDEC_flags flags = 0;
    BID_UINT128 r;
    switch (op) {
    case Op::Add:
        r = bid128_add(a, b, mode, &flags);
        break;
    case Op::Subtract:
        r = bid128_sub(a, b, mode, &flags);
        break;
    case Op::Multiply:
        r = bid128_mul(a, b, mode, &flags);
        break;
    case Op::Divide:
        r = bid128_div(a, b, mode, &flags);
        break;
    }
    const bool throws = behavior.onError == DecimalBehavior::OnError::Throw;
    // Tested before the flags, so that 0 / 0 is reported as a division by zero as well. Only a
    // not-a-number dividend is let through.
    if (op == Op::Divide && other.isZero() && !isNaN()) {
        if (throws)
            throw DecimalError(DecimalError::Kind::DivideByZero, "decimal division by zero");
        return notANumber();
    }
    // The flag decides, not the result: with Up or Down an overflow can yield the largest finite
    // number, which would look like a valid answer.
    if (flags & BID_OVERFLOW_EXCEPTION) {
        if (throws)
            throw DecimalError(DecimalError::Kind::Overflow, "decimal overflow");
        return notANumber();
    }
    // A result too close to zero to be held counts as zero when the behavior does not throw.
    if (flags & BID_UNDERFLOW_EXCEPTION) {
        if (throws)
            throw DecimalError(DecimalError::Kind::Underflow, "decimal underflow");
        return Decimal();
    }
    const Decimal result = DecimalBits::make(r);
    if (behavior.scale == DecimalBehavior::NoScale)
        return result;
    // Uses the same rounding mode a second time. A result with too many integer digits for the
    // scale comes back unchanged from rounded.
    return result.rounded(behavior.scale, behavior.rounding);
}

// Hashes the value and not the stored words, because 1.0 and 1.00 differ in their bits but compare
// equal. Zeros of any exponent share one hash for the same reason. Two different decimals may meet
// in one double, which only costs a collision.
size_t qHash(const Decimal &value, size_t seed) noexcept
{
    if (value.isNaN())
        return qHash(QuietNaNHigh, seed);
    if (value.isZero())
        return qHash(0, seed);
    // Equal decimals have equal values, so they convert to the same double.
    return qHash(value.toDouble(), seed);
}

QDebug operator<<(QDebug debug, const Decimal &value)
{
    // Restores the stream's spacing and quoting, which the next line changes, for whatever the
    // caller prints afterwards.
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "Decimal(" << value.toString() << ')';
    return debug;
}
