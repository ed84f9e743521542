/*
 * Checks a decimal number type with 34 significant digits, a bounded exponent and a NaN: text and
 * binary conversions, arithmetic, ordering, rounding and raw parts. Tables give operands as text,
 * dec parses them, and apply turns an operator character into a call, so the same kind of row can
 * drive the operators and the members that take a DecimalBehavior. Most results are compared
 * through toString, because it shows trailing zeros that equality ignores. A fault in fromString
 * or toString can therefore surface in many other slots.
 */
#include "foundation/numbers/Decimal.h"

#include <QtCore/QLocale>
#include <QtCore/QSet>
#include <QtCore/QVariant>
#include <QtTest/QTest>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

using namespace Qt::StringLiterals;

using Mode = Decimal::RoundingMode;
// Lets the enum serve as a data column, as in addColumn<Mode> and QFETCH below. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Decimal::RoundingMode)

namespace {
// Text that holds no number, such as x or ?, gives the NaN operand some rows need.
Decimal dec(const QString &text)
{
    return Decimal::fromString(text);
}

// Stricter than ==, which calls 1.5 and 1.50 equal: coefficient 15 with exponent -1 is not the
// same here as 150 with exponent -2.
bool sameParts(const Decimal &a, const Decimal &b)
{
    return a.exponent() == b.exponent() && a.coefficientBytes() == b.coefficientBytes() && a.isNegative() == b.isNegative();
}

// With a behavior the named member runs, without it the operator.
Decimal apply(const Decimal &x, QChar op, const Decimal &y, const DecimalBehavior *behavior = nullptr)
{
    // Any character other than +, - and * divides, so a mistyped operator in a table would not be
    // reported.
    switch (op.unicode()) {
    case u'+':
        return behavior ? x.add(y, *behavior) : x + y;
    case u'-':
        return behavior ? x.subtract(y, *behavior) : x - y;
    case u'*':
        return behavior ? x.multiply(y, *behavior) : x * y;
    default:
        return behavior ? x.divide(y, *behavior) : x / y;
    }
}
} // namespace

class TestDecimal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromString_data();
    void fromString();
    void fromDouble_data();
    void fromDouble();
    void fromDoubleAsItsShortestText_data();
    void fromDoubleAsItsShortestText();
    void arithmetic_data();
    void arithmetic();
    void ordering();
    void rounding_data();
    void rounding();
    void behaviors_data();
    void behaviors();
    void behaviorErrors_data();
    void behaviorErrors();
    void parts_data();
    void parts();
    void oversizedCoefficientRounds();
    void variantAndDebug();
};

// The consumed count tells two kinds of NaN apart: a number out of range is read to its end, while
// text that starts with no number consumes 0 characters.
void TestDecimal::fromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qsizetype>("consumed");

    const QString rounded34 = u"1234567890123456789012345678901234"_s;
    QTest::newRow("plain") << u"1234.56"_s << u"1234.56"_s << qsizetype(7);
    QTest::newRow("negative fraction") << u"-0.5"_s << u"-0.5"_s << qsizetype(4);
    QTest::newRow("trailing zeros kept") << u"12.50"_s << u"12.50"_s << qsizetype(5);
    QTest::newRow("zero with scale") << u"0.00"_s << u"0.00"_s << qsizetype(4);
    // Zero carries no sign, yet the minus still counts as read.
    QTest::newRow("negative zero") << u"-0"_s << u"0"_s << qsizetype(2);
    QTest::newRow("plus sign") << u"+7"_s << u"7"_s << qsizetype(2);
    QTest::newRow("leading point") << u".5"_s << u"0.5"_s << qsizetype(2);
    QTest::newRow("trailing point") << u"12."_s << u"12"_s << qsizetype(3);
    QTest::newRow("exponent") << u"1.5e3"_s << u"1500"_s << qsizetype(5);
    QTest::newRow("negative exponent") << u"25E-3"_s << u"0.025"_s << qsizetype(5);
    // An exponent mark without digits is not part of the number, so reading ends before the e.
    QTest::newRow("bare exponent mark stops") << u"3e"_s << u"3"_s << qsizetype(1);
    QTest::newRow("stops at comma") << u"1,234"_s << u"1"_s << qsizetype(1);
    QTest::newRow("stops at letter") << u"12abc"_s << u"12"_s << qsizetype(2);
    QTest::newRow("NaN text is not a number") << u"NaN"_s << u"NaN"_s << qsizetype(0);
    QTest::newRow("empty") << QString() << u"NaN"_s << qsizetype(0);
    QTest::newRow("sign only") << u"-"_s << u"NaN"_s << qsizetype(0);
    QTest::newRow("point only") << u"."_s << u"NaN"_s << qsizetype(0);
    QTest::newRow("leading blank") << u" 1"_s << u"NaN"_s << qsizetype(0);
    QTest::newRow("arabic-indic digits") << u"\u0661\u0662"_s << u"NaN"_s << qsizetype(0);
    QTest::newRow("fullwidth digits") << u"\uFF11"_s << u"NaN"_s << qsizetype(0);
    QTest::newRow("34 digits exact") << rounded34 << rounded34 << qsizetype(34);
    // Digits past the 34th are rounded away and the exponent makes up for them. The dropped 5 is a
    // tie, the 34th digit 4 is even and stays, and a 0 is printed in the dropped place.
    QTest::newRow("35th digit half, even stays") << rounded34 + u"5"_s << rounded34 + u"0"_s << qsizetype(35);
    // The same tie after an odd 5 goes up to 6.
    QTest::newRow("35th digit half, odd rounds up") << u"1234567890123456789012345678901235"_s + u"5"_s << u"12345678901234567890123456789012360"_s
                                                    << qsizetype(35);
    // The 5 alone would be a tie and leave the even 0. The 1 ten places further on puts the rest
    // above half, so the 34th digit becomes 1; rounding has to look at all the dropped digits.
    QTest::newRow("far sticky digit breaks the tie") << u"1000000000000000000000000000000000"_s + u"50000000001"_s
                                                     << u"1000000000000000000000000000000001"_s + u"00000000000"_s << qsizetype(45);
    QTest::newRow("overflow") << u"1e999999999999"_s << u"NaN"_s << qsizetype(14);
    // A number too small to hold becomes 0, not NaN as on overflow.
    QTest::newRow("underflow") << u"1e-999999"_s << u"0"_s << qsizetype(9);
    QTest::newRow("extreme magnitude in exponent form") << u"1.5e100"_s << u"1.5E+100"_s << qsizetype(7);
}

void TestDecimal::fromString()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(qsizetype, consumed);

    // Starts at a count no row expects, so a call that leaves it unwritten fails even where 0 is
    // right.
    qsizetype read = -1;
    const Decimal value = Decimal::fromString(text, &read);
    QCOMPARE(value.toString(), expected);
    QCOMPARE(read, consumed);
    // What toString writes reads back as the same number.
    QCOMPARE(Decimal::fromString(value.toString()).toString(), expected);
}

void TestDecimal::fromDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("tenth") << 0.1 << u"0.1"_s;
    QTest::newRow("negative") << -2.675 << u"-2.675"_s;
    QTest::newRow("integer") << 1234.0 << u"1234"_s;
    QTest::newRow("large") << 1e21 << u"1000000000000000000000"_s;
    QTest::newRow("smallest subnormal") << 5e-324 << u"5E-324"_s;
    QTest::newRow("largest") << std::numeric_limits<double>::max() << u"1.7976931348623157E+308"_s;
    // The shortest text of this double is 1e+05, but the Decimal is expected written out in full.
    QTest::newRow("exponent form for a round number") << 1e5 << u"100000"_s;
    QTest::newRow("fixed form with trailing zeros") << 1200000.0 << u"1200000"_s;
    // 1.2345678901234568e+21 and the fixed form both take 22 characters, so neither is the shorter
    // one.
    QTest::newRow("fixed and exponent forms as long") << 1.2345678901234568e21 << u"1234567890123456800000"_s;
    QTest::newRow("small in exponent form") << -1.25e-5 << u"-0.0000125"_s;
    QTest::newRow("cents") << 1234.56 << u"1234.56"_s;
    QTest::newRow("negative zero") << -0.0 << u"0"_s;
    // An infinity has no Decimal counterpart and turns into NaN, as a binary NaN does.
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << u"NaN"_s;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << u"NaN"_s;
}

void TestDecimal::fromDouble()
{
    QFETCH(double, value);
    QFETCH(QString, expected);

    const Decimal d = Decimal::fromDouble(value);
    QCOMPARE(d.toString(), expected);
    // A finite double has to survive the way there and back. An infinity cannot, since it has
    // become NaN, so only NaN is asked for in the other case.
    if (std::isfinite(value))
        QCOMPARE(d.toDouble(), value);
    else
        QVERIFY(std::isnan(d.toDouble()));
}

void TestDecimal::fromDoubleAsItsShortestText_data()
{
    QTest::addColumn<int>("seed");
    // Fixed seeds give the same numbers on each run, so a failing row can be repeated.
    for (const int seed : {1, 2, 3, 4})
        QTest::addRow("seed %d", seed) << seed;
}

// The digits and the exponent, not only the value, are those of the shortest text read,
// of doubles and of floats: stored amounts keep their scale.
void TestDecimal::fromDoubleAsItsShortestText()
{
    QFETCH(int, seed);
    std::mt19937_64 random{quint64(seed)};
    for (int i = 0; i < 20000; ++i) {
        double value = 0;
        switch (i % 4) {
        case 0:
            // Amounts in cents, from -500000.00 to 499999.99.
            value = double(qint64(random() % 100000000) - 50000000) / 100.0;
            break;
        case 1:
            // Raw 64-bit patterns reach subnormals and extreme exponents, and also NaN and
            // infinities.
            value = std::bit_cast<double>(random());
            break;
        case 2:
            // Whole numbers below a million times 2^-80 to 2^79, which gives mostly long runs of
            // decimal digits.
            value = std::ldexp(double(random() % 1000000), int(random() % 160) - 80);
            break;
        default:
            // At most five digits times 10^-22 to 10^21, so short digits with many zeros before or
            // after them.
            value = double(random() % 100000) * std::pow(10.0, int(random() % 44) - 22);
            break;
        }
        // Only the raw bit patterns can fail this test; they have no digits to compare.
        if (!std::isfinite(value))
            continue;
        const Decimal d = Decimal::fromDouble(value);
        const Decimal read = Decimal::fromString(QString::number(value, 'g', QLocale::FloatingPointShortest));
        // 17 significant digits are enough to identify a double in the message, as 9 are for a
        // float below.
        QVERIFY2(sameParts(d, read), qPrintable(u"%1 became %2"_s.arg(QString::number(value, 'g', 17), d.toString())));
        const float single = float(value);
        // A finite double can lie beyond the float range, as 1e300 does, and is then skipped for
        // the float check.
        if (std::isfinite(single)) {
            char text[32];
            const Decimal f = Decimal::fromFloat(single);
            // std::to_chars writes no terminating zero, so the length comes from the returned end
            // minus the start. Without a precision it writes the shortest text that reads back as
            // the same float.
            const Decimal readSingle = Decimal::fromString(QString::fromLatin1(text, std::to_chars(text, text + sizeof(text), single).ptr - text));
            QVERIFY2(sameParts(f, readSingle), qPrintable(u"%1f became %2"_s.arg(QString::number(single, 'g', 9), f.toString())));
        }
    }
}

void TestDecimal::arithmetic_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QChar>("op");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("expected");

    QTest::newRow("exact tenths") << u"0.1"_s << QChar(u'+') << u"0.2"_s << u"0.3"_s;
    QTest::newRow("subtract") << u"-1.5"_s << QChar(u'-') << u"2.25"_s << u"-3.75"_s;
    // The exponents add up: 110 with exponent -2 times 3 is 330 with exponent -2, and the trailing
    // zero stays.
    QTest::newRow("multiply keeps scale") << u"1.10"_s << QChar(u'*') << u"3"_s << u"3.30"_s;
    QTest::newRow("divide") << u"10"_s << QChar(u'/') << u"4"_s << u"2.5"_s;
    QTest::newRow("third to 34 digits") << u"1"_s << QChar(u'/') << u"3"_s << u"0.3333333333333333333333333333333333"_s;
    QTest::newRow("two thirds rounds half even") << u"2"_s << QChar(u'/') << u"3"_s << u"0.6666666666666666666666666666666667"_s;
    // The sum 10^34 has 35 digits, but the last is a zero that moves into the exponent, so nothing
    // is lost.
    QTest::newRow("carry past 34 digits") << u"9999999999999999999999999999999999"_s << QChar(u'+') << u"1"_s << u"10000000000000000000000000000000000"_s;
    // The exact sum is 2 * 10^34 - 2, again 35 digits. Its last digit 8 is dropped and rounds the
    // rest up to 2 * 10^34.
    QTest::newRow("35 digit sum rounds") << u"9999999999999999999999999999999999"_s << QChar(u'+') << u"9999999999999999999999999999999999"_s
                                         << u"20000000000000000000000000000000000"_s;
    // The zero keeps the finer scale of the two operands and has no minus sign.
    QTest::newRow("cancel to zero") << u"-2.50"_s << QChar(u'+') << u"2.5"_s << u"0.00"_s;
    QTest::newRow("divide by zero") << u"1"_s << QChar(u'/') << u"0"_s << u"NaN"_s;
    QTest::newRow("zero by zero") << u"0"_s << QChar(u'/') << u"0"_s << u"NaN"_s;
    // The largest exponent in this form is 6144, so ten times 9e6144 no longer fits.
    QTest::newRow("overflow") << u"9e6144"_s << QChar(u'*') << u"10"_s << u"NaN"_s;
    QTest::newRow("NaN propagates") << u"x"_s << QChar(u'+') << u"1"_s << u"NaN"_s;
}

void TestDecimal::arithmetic()
{
    QFETCH(QString, a);
    QFETCH(QChar, op);
    QFETCH(QString, b);
    QFETCH(QString, expected);

    QCOMPARE(apply(dec(a), op, dec(b)).toString(), expected);
}

// Unlike a binary NaN, this one equals itself and sorts below the numbers, which gives sorting and
// sets a consistent order.
void TestDecimal::ordering()
{
    const Decimal nan = Decimal::notANumber();
    QVERIFY(nan.isNaN());
    QCOMPARE(nan.compare(nan), 0);
    QCOMPARE(nan, Decimal::notANumber());
    QVERIFY(nan < dec(u"-1e100"_s));
    QCOMPARE(nan.compareWithZero(), -1);

    QCOMPARE(dec(u"1.5"_s), dec(u"1.50"_s));
    // Values that compare equal need equal hashes whatever their trailing zeros, or a QSet would
    // keep both.
    QCOMPARE(qHash(dec(u"1.5"_s)), qHash(dec(u"1.50"_s)));
    QCOMPARE(qHash(dec(u"-0.00"_s)), qHash(Decimal()));
    // 2 and 2.000 count as one member and the two NaNs as another.
    QCOMPARE(QSet<Decimal>({dec(u"2"_s), dec(u"2.000"_s), nan, Decimal::notANumber()}).size(), 2);

    QVERIFY(dec(u"-2"_s) < dec(u"-1.999"_s));
    QVERIFY(dec(u"0.1"_s) <= dec(u"0.10"_s));
    QVERIFY(dec(u"1e3"_s) > dec(u"999.9999"_s));
    QCOMPARE(dec(u"-3.5"_s).compareWithZero(), -1);
    QCOMPARE(dec(u"0.000"_s).compareWithZero(), 0);
    QVERIFY(dec(u"1e-30"_s).isPositive());
    QCOMPARE(dec(u"-3.5"_s).abs().toString(), u"3.5"_s);
    // Negating zero must not leave a minus sign behind.
    QCOMPARE((-Decimal()).isNegative(), false);
    QCOMPARE(Decimal().toString(), u"0"_s);
    QVERIFY(Decimal().isZero());
    QCOMPARE(Decimal::one().toString(), u"1"_s);
    // The size of this number, 2^63, does not fit in a qint64, so its sign cannot be removed by
    // plain negation in that type.
    QCOMPARE(Decimal::fromInt(std::numeric_limits<qint64>::min()).toString(), u"-9223372036854775808"_s);
}

// Plain takes ties away from zero and Bankers to the even digit. Up goes toward plus infinity and
// Down toward minus infinity, for any remainder and not just for ties.
void TestDecimal::rounding_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QStringList>("expected"); // Plain, Bankers, Up, Down

    QTest::newRow("2.5") << u"2.5"_s << 0 << QStringList{u"3"_s, u"2"_s, u"3"_s, u"2"_s};
    QTest::newRow("3.5") << u"3.5"_s << 0 << QStringList{u"4"_s, u"4"_s, u"4"_s, u"3"_s};
    // Below zero Up and Down swap sides in size: Up gives -2 and Down gives -3.
    QTest::newRow("-2.5") << u"-2.5"_s << 0 << QStringList{u"-3"_s, u"-2"_s, u"-2"_s, u"-3"_s};
    QTest::newRow("0.125") << u"0.125"_s << 2 << QStringList{u"0.13"_s, u"0.12"_s, u"0.13"_s, u"0.12"_s};
    QTest::newRow("-0.125") << u"-0.125"_s << 2 << QStringList{u"-0.13"_s, u"-0.12"_s, u"-0.12"_s, u"-0.13"_s};
    // As a double this value lies slightly off the tie; here it is a true tie, so Plain gives 1.01
    // and Bankers 1.00.
    QTest::newRow("1.005 is exact here") << u"1.005"_s << 2 << QStringList{u"1.01"_s, u"1.00"_s, u"1.01"_s, u"1.00"_s};
    QTest::newRow("below half") << u"1.2344"_s << 3 << QStringList{u"1.234"_s, u"1.234"_s, u"1.235"_s, u"1.234"_s};
    QTest::newRow("pads to scale") << u"1.5"_s << 4 << QStringList{u"1.5000"_s, u"1.5000"_s, u"1.5000"_s, u"1.5000"_s};
    // A scale of -2 rounds to hundreds. 1250 is 12.5 of them, a tie that Plain takes to 13 and
    // Bankers to 12.
    QTest::newRow("negative scale") << u"1250"_s << -2 << QStringList{u"1300"_s, u"1200"_s, u"1300"_s, u"1200"_s};
    // A negative value that rounds to zero loses its sign; only Down moves on to -0.01.
    QTest::newRow("no negative zero") << u"-0.001"_s << 2 << QStringList{u"0.00"_s, u"0.00"_s, u"0.00"_s, u"-0.01"_s};
    // 30 whole digits and 6 decimals would need 36 digits, more than the 34 there are, so the
    // value is returned unpadded.
    QTest::newRow("too wide for the scale stays") << u"123456789012345678901234567890.1234"_s << 6 << QStringList(4, u"123456789012345678901234567890.1234"_s);
    QTest::newRow("NaN") << u"?"_s << 2 << QStringList(4, u"NaN"_s);
}

void TestDecimal::rounding()
{
    QFETCH(QString, value);
    QFETCH(int, scale);
    QFETCH(QStringList, expected);

    // The order has to match the four entries of each expected list, which are looked up by index.
    const Mode modes[] = {Mode::Plain, Mode::Bankers, Mode::Up, Mode::Down};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(dec(value).rounded(scale, modes[i]).toString(), expected.at(i));
}

void TestDecimal::behaviors_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QChar>("op");
    QTest::addColumn<QString>("b");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain to cents") << u"10"_s << QChar(u'/') << u"3"_s << Mode::Plain << 2 << u"3.33"_s;
    QTest::newRow("plain half up") << u"0.125"_s << QChar(u'*') << u"1"_s << Mode::Plain << 2 << u"0.13"_s;
    // -0.666... lies between -0.67 and -0.66; Down takes the lower one and Up, in the next row,
    // the higher one.
    QTest::newRow("down toward -inf") << u"-2"_s << QChar(u'/') << u"3"_s << Mode::Down << 2 << u"-0.67"_s;
    QTest::newRow("up toward +inf") << u"-2"_s << QChar(u'/') << u"3"_s << Mode::Up << 2 << u"-0.66"_s;
    // The exact sum 2.025 is a tie at two decimals, and the even digit 2 stays.
    QTest::newRow("bankers sum") << u"1.005"_s << QChar(u'+') << u"1.02"_s << Mode::Bankers << 2 << u"2.02"_s;
    QTest::newRow("subtract pads") << u"5"_s << QChar(u'-') << u"1.5"_s << Mode::Plain << 2 << u"3.50"_s;
    QTest::newRow("no scale keeps digits") << u"1.23456"_s << QChar(u'*') << u"2"_s << Mode::Plain << DecimalBehavior::NoScale << u"2.46912"_s;
    // Without a scale the mode still governs the cut at 34 digits: Down ends in 6, where the plain
    // operator in arithmetic_data rounds to 7.
    QTest::newRow("no scale rounds 34 digits in mode")
        << u"2"_s << QChar(u'/') << u"3"_s << Mode::Down << DecimalBehavior::NoScale << u"0.6666666666666666666666666666666666"_s;
}

void TestDecimal::behaviors()
{
    QFETCH(QString, a);
    QFETCH(QChar, op);
    QFETCH(QString, b);
    QFETCH(Mode, mode);
    QFETCH(int, scale);
    QFETCH(QString, expected);

    // Throw is safe to ask for in these rows because an inexact result is no error: 10 / 3 simply
    // gives 3.33.
    const DecimalBehavior behavior{mode, scale, DecimalBehavior::OnError::Throw};
    QCOMPARE(apply(dec(a), op, dec(b), &behavior).toString(), expected);
}

void TestDecimal::behaviorErrors_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QChar>("op");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("quietResult");

    QTest::newRow("divide by zero") << u"1"_s << QChar(u'/') << u"0.00"_s << int(DecimalError::Kind::DivideByZero) << u"NaN"_s;
    QTest::newRow("zero by zero") << u"0"_s << QChar(u'/') << u"0"_s << int(DecimalError::Kind::DivideByZero) << u"NaN"_s;
    QTest::newRow("overflow") << u"9e6144"_s << QChar(u'*') << u"10"_s << int(DecimalError::Kind::Overflow) << u"NaN"_s;
    // Each operand is the largest number that fits, so the sum overflows without any
    // multiplication.
    QTest::newRow("overflow by sum") << u"9.999999999999999999999999999999999e6144"_s << QChar(u'+') << u"9.999999999999999999999999999999999e6144"_s
                                     << int(DecimalError::Kind::Overflow) << u"NaN"_s;
    // 1e-6176 is the smallest step the type has, and a third of it rounds to nothing. The quiet
    // result is then 0 and not NaN, and it is not padded to 0.00 although the behavior asks for
    // two decimals.
    QTest::newRow("underflow") << u"1e-6176"_s << QChar(u'/') << u"3"_s << int(DecimalError::Kind::Underflow) << u"0"_s;
}

void TestDecimal::behaviorErrors()
{
    QFETCH(QString, a);
    QFETCH(QChar, op);
    QFETCH(QString, b);
    QFETCH(int, kind);
    QFETCH(QString, quietResult);

    // Both runs share the row's operands, so they differ only in what happens on an error.
    auto run = [&](const DecimalBehavior &behavior) { return apply(dec(a), op, dec(b), &behavior); };

    bool thrown = false;
    try {
        run(DecimalBehavior{Mode::Plain, 2, DecimalBehavior::OnError::Throw});
    } catch (const DecimalError &error) {
        thrown = true;
        // The kind is compared as an int because the table stores it that way.
        QCOMPARE(int(error.kind()), kind);
    }
    // Without this flag a call that throws nothing would skip the catch block and pass.
    QVERIFY(thrown);
    QCOMPARE(run(DecimalBehavior{Mode::Plain, 2, DecimalBehavior::OnError::ReturnNaN}).toString(), quietResult);
}

// The value is the coefficient times ten to the exponent, with the sign kept apart; low holds bits
// 0 to 63 of the coefficient and high bits 64 to 127. 1234.56 is 123456 with exponent -2.
void TestDecimal::parts_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("negative");
    QTest::addColumn<quint64>("low");
    QTest::addColumn<quint64>("high");
    QTest::addColumn<int>("exponent");

    QTest::newRow("amount") << u"1234.56"_s << false << quint64(123456) << quint64(0) << -2;
    QTest::newRow("negative") << u"-0.5"_s << true << quint64(5) << quint64(0) << -1;
    QTest::newRow("zero") << u"0"_s << false << quint64(0) << quint64(0) << 0;
    // 1.2E+40 is stored as 12 * 10^39, hence the exponent 39 and not 40.
    QTest::newRow("positive exponent") << u"1.2E+40"_s << false << quint64(12) << quint64(0) << 39;
    // 10^34 - 1 = 0x1ED09BEAD87C0378D8E63FFFFFFFF
    QTest::newRow("largest coefficient") << u"9999999999999999999999999999999999"_s << false << quint64(0x378D8E63FFFFFFFFULL) << quint64(0x0001ED09BEAD87C0ULL)
                                         << 0;
}

void TestDecimal::parts()
{
    QFETCH(QString, value);
    QFETCH(bool, negative);
    QFETCH(quint64, low);
    QFETCH(quint64, high);
    QFETCH(int, exponent);

    const Decimal d = dec(value);
    QCOMPARE(d.isNegative(), negative);
    QCOMPARE(d.coefficientLow(), low);
    QCOMPARE(d.coefficientHigh(), high);
    QCOMPARE(d.exponent(), exponent);

    const QByteArray bytes = d.coefficientBytes();
    QCOMPARE(bytes.size(), 16);
    // The 16 bytes run from the least significant up: byte 0 starts the low word and byte 8 the
    // high word.
    QCOMPARE(quint8(bytes[0]), quint8(low & 0xFF));
    QCOMPARE(quint8(bytes[8]), quint8(high & 0xFF));

    // Building the number again from words and from bytes has to give the same text, trailing
    // zeros included.
    const Decimal fromWords = Decimal::fromParts(negative, low, high, exponent);
    QCOMPARE(fromWords.toString(), d.toString());
    QCOMPARE(Decimal::fromParts(negative, bytes, exponent).toString(), d.toString());
    // Short byte arrays, as archives store only the significant words.
    QCOMPARE(Decimal::fromParts(negative, bytes.left(bytes.size() - 8), exponent).coefficientLow(), low);
}

void TestDecimal::oversizedCoefficientRounds()
{
    // 2^127 has 39 digits; rounded to 34, half to even, with the exponent moved.
    const Decimal d = Decimal::fromParts(true, 0, 0x8000000000000000ULL, -2);
    // The first 34 digits end in 8841 and the dropped rest, 05728, is below half, so they stay.
    // Five dropped digits raise the exponent from -2 to 3, which prints as three zeros.
    QCOMPARE(d.toString(), u"-1701411834604692317316873037158841000"_s);
    // A coefficient of 1 cannot take up enough zeros to bring an exponent of 7000 into range, so
    // the result is NaN.
    QCOMPARE(Decimal::fromParts(false, 1, 0, 7000).toString(), u"NaN"_s);
}

void TestDecimal::variantAndDebug()
{
    const Decimal d = dec(u"-12.50"_s);
    const QVariant v = QVariant::fromValue(d);
    QCOMPARE(v.value<Decimal>().toString(), u"-12.50"_s);

    QString text;
    // The temporary QDebug is destroyed at the end of this statement, so the text is complete
    // before it is compared. The space after the bracket in the expected text comes from the
    // stream's automatic spacing.
    QDebug(&text) << d;
    QCOMPARE(text, u"Decimal(-12.50) "_s);
}

// Starts the slots with a QCoreApplication, as nothing here needs a GUI. The .moc file is included
// after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
