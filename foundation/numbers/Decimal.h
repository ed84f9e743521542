#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDebug>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <climits>
#include <stdexcept>

struct DecimalBehavior;

// Exact base-10 number: 34 significant digits, an exponent and a not-a-number value.
// Stored as an IEEE 754 decimal128 (binary integer encoding). Results that would be
// infinite become not-a-number; negative zero is never produced.
//
// Ordering: not-a-number equals itself and sorts below every number, so that
// sorting and hashing stay total.
class Decimal
{
public:
    enum class RoundingMode {
        Plain, // half away from zero
        Bankers, // half to even
        Up, // toward +infinity
        Down, // toward -infinity
    };

    Decimal();

    // Reads an optional sign, digits, an optional "." with digits and an optional
    // exponent ("e" or "E"), independent of the locale, and stops at the first other
    // character. Not-a-number with *consumed = 0 when the text does not begin with a
    // number; more than 34 digits are rounded half to even.
    static Decimal fromString(QStringView text, qsizetype *consumed = nullptr);
    // Through the shortest text that reads back as the same double.
    static Decimal fromDouble(double value);
    // Through the shortest text of the float, so 0.1f reads 0.1: fixed or exponent form as
    // printf would choose (a whole number in fixed form shows all its digits).
    static Decimal fromFloat(float value);
    static Decimal fromInt(qint64 value);
    static Decimal notANumber();
    static Decimal one();
    // Coefficient as an unsigned 128-bit integer; more than 34 digits are rounded half
    // to even. Out of range gives not-a-number.
    static Decimal fromParts(bool negative, quint64 coefficientLow, quint64 coefficientHigh, int exponent);
    // coefficient: 16 bytes, little-endian (shorter arrays are zero-extended).
    static Decimal fromParts(bool negative, const QByteArray &coefficient, int exponent);

    // Plain text ("1234.56", "-0.5", "0", "NaN"); the coefficient's trailing zeros
    // are kept. Exponent form ("1.5E+40") only for extreme magnitudes.
    QString toString() const;
    double toDouble() const;

    bool isNaN() const;
    bool isZero() const;
    bool isNegative() const;
    int exponent() const;
    quint64 coefficientLow() const;
    quint64 coefficientHigh() const;
    QByteArray coefficientBytes() const; // 16 bytes, little-endian

    // -1, 0 or 1; see the ordering above.
    int compare(const Decimal &other) const;
    // -1, 0 or 1 against zero; not-a-number gives -1.
    int compareWithZero() const;
    bool isPositive() const { return compareWithZero() > 0; }
    Decimal abs() const;

    Decimal rounded(int scale, RoundingMode mode) const;

    friend bool operator==(const Decimal &a, const Decimal &b) { return a.compare(b) == 0; }
    friend bool operator!=(const Decimal &a, const Decimal &b) { return a.compare(b) != 0; }
    friend bool operator<(const Decimal &a, const Decimal &b) { return a.compare(b) < 0; }
    friend bool operator<=(const Decimal &a, const Decimal &b) { return a.compare(b) <= 0; }
    friend bool operator>(const Decimal &a, const Decimal &b) { return a.compare(b) > 0; }
    friend bool operator>=(const Decimal &a, const Decimal &b) { return a.compare(b) >= 0; }

    // 34 digits, half to even; division by zero gives not-a-number.
    Decimal operator-() const;
    friend Decimal operator+(const Decimal &a, const Decimal &b);
    friend Decimal operator-(const Decimal &a, const Decimal &b);
    friend Decimal operator*(const Decimal &a, const Decimal &b);
    friend Decimal operator/(const Decimal &a, const Decimal &b);
    Decimal &operator+=(const Decimal &o) { return *this = *this + o; }
    Decimal &operator-=(const Decimal &o) { return *this = *this - o; }
    Decimal &operator*=(const Decimal &o) { return *this = *this * o; }
    Decimal &operator/=(const Decimal &o) { return *this = *this / o; }

    Decimal add(const Decimal &other, const DecimalBehavior &behavior) const;
    Decimal subtract(const Decimal &other, const DecimalBehavior &behavior) const;
    Decimal multiply(const Decimal &other, const DecimalBehavior &behavior) const;
    Decimal divide(const Decimal &other, const DecimalBehavior &behavior) const;

private:
    enum class Op { Add, Subtract, Multiply, Divide };
    Decimal calculate(Op op, const Decimal &other, const DecimalBehavior &behavior) const;

    // The decimal128 bits, low word first.
    quint64 m_low;
    quint64 m_high;

    friend class DecimalBits;
};

class DecimalError : public std::runtime_error
{
public:
    enum class Kind { Overflow, Underflow, DivideByZero };
    DecimalError(Kind kind, const char *what)
        : std::runtime_error(what)
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// How add/subtract/multiply/divide round and what they do on an error.
struct DecimalBehavior
{
    static constexpr int NoScale = SHRT_MAX;
    enum class OnError { ReturnNaN, Throw };

    Decimal::RoundingMode rounding = Decimal::RoundingMode::Plain;
    int scale = NoScale; // digits after the point, or NoScale
    // Overflow and division by zero give not-a-number, underflow gives zero; or throw.
    OnError onError = OnError::Throw;
};

size_t qHash(const Decimal &value, size_t seed = 0) noexcept;
QDebug operator<<(QDebug debug, const Decimal &value);

Q_DECLARE_METATYPE(Decimal)
