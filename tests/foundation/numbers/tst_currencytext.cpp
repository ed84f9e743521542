/*
 * Checks the way from typed or stored text to a Decimal, and from an amount to the text shown for
 * it. Table rows feed the free functions, and results are mostly compared as text, so the number
 * of decimals counts as well as the value. The localized and shownCurrency slots go both ways:
 * they format an amount and read the text back. The default locale and the chosen currency outlive
 * a slot, so init resets the first and shownCurrency clears the second.
 */
#include "foundation/numbers/CurrencyRounding.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/numbers/ShownCurrency.h"
#include "foundation/numbers/ZYRLocalizedNumberFormatter.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;

class TestCurrencyText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs init before each data row, so a locale set by one row does not reach the next.
    // Slots that set no locale therefore run under en_US, with two fraction digits.
    void init() { QLocale::setDefault(QLocale(u"en_US"_s)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void fromCurrencyString_data();
    void fromCurrencyString();
    void fromOverlongText();
    void typedAmount_data();
    void typedAmount();
    void makeDecimalFromNumber_data();
    void makeDecimalFromNumber();
    void localized_data();
    void localized();
    void stringRepresentation_data();
    void stringRepresentation();
    void shownCurrency_data();
    void shownCurrency();
};

// The text compare tells 1234.50 from 1234.5, which are equal as Decimals. Text without a readable
// amount is expected as 0, not as NaN.
void TestCurrencyText::fromCurrencyString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("null") << QString() << u"0"_s;
    QTest::newRow("empty") << u""_s << u"0"_s;
    QTest::newRow("blanks") << u"  \t\n "_s << u"0"_s;
    QTest::newRow("lone dollar") << u"$"_s << u"0"_s;
    QTest::newRow("symbols only") << u"$€+"_s << u"0"_s;
    QTest::newRow("dollars") << u"$1,234.56"_s << u"1234.56"_s;
    // With both marks present the later one is the decimal mark, even against the locale: en_US is
    // set here, yet 1.234,56 reads as 1234.56.
    QTest::newRow("euro marks") << u"1.234,56"_s << u"1234.56"_s;
    QTest::newRow("blank grouping") << u"1 234,56"_s << u"1234.56"_s;
    QTest::newRow("no-break space grouping") << u"1\u00A0234,56"_s << u"1234.56"_s;
    QTest::newRow("narrow no-break space grouping") << u"1\u202F234,56 €"_s << u"1234.56"_s;
    QTest::newRow("apostrophe grouping") << u"1'234.56"_s << u"1234.56"_s;
    QTest::newRow("typographic apostrophe grouping") << u"1\u2019234.50"_s << u"1234.50"_s;
    QTest::newRow("millions") << u"1,234,567.89"_s << u"1234567.89"_s;
    QTest::newRow("euro millions") << u"1.234.567,89"_s << u"1234567.89"_s;
    QTest::newRow("decimal comma") << u"12,5"_s << u"12.5"_s;
    // A single comma before three digits groups, so this is one thousand, while the point in the
    // next row leaves 1 with three decimals. Before one digit, as in 12,5 above, the comma is a
    // decimal mark.
    QTest::newRow("thousand with comma") << u"1,000"_s << u"1000"_s;
    QTest::newRow("point before three zeros is a decimal mark") << u"1.000"_s << u"1.000"_s;
    QTest::newRow("negative") << u"-12.50"_s << u"-12.50"_s;
    QTest::newRow("signed grouping") << u"-1,234"_s << u"-1234"_s;
    QTest::newRow("signed grouping with cents") << u"-1,234.50"_s << u"-1234.50"_s;
    QTest::newRow("signed euro marks") << u"-1.234,56 €"_s << u"-1234.56"_s;
    QTest::newRow("minus sign character") << u"\u22121’234.50"_s << u"-1234.50"_s;
    QTest::newRow("leading plus is a symbol") << u"+5"_s << u"5"_s;
    QTest::newRow("stops at letter") << u"12abc"_s << u"12"_s;
    QTest::newRow("letters") << u"abc"_s << u"0"_s;
    // An opening bracket leaves no amount at all, neither 12.50 nor a negative 12.50. Letters in
    // front do the same in the next row, while a euro sign after the digits does no harm.
    QTest::newRow("brackets") << u"(12.50)"_s << u"0"_s;
    QTest::newRow("currency code") << u"CHF 12.50"_s << u"0"_s;
    // Zero loses its decimals here, while -12.50 above keeps both of its own.
    QTest::newRow("zero through the fallback") << u"0.00"_s << u"0"_s;
    // Only the 1 before the comma is read, whereas 12,5, one character longer, gives 12.5.
    QTest::newRow("short text keeps its comma") << u"1,5"_s << u"1"_s;
    QTest::newRow("arabic-indic digits") << u"\u0661\u0662\u0663"_s << u"0"_s;
    QTest::newRow("lone sign") << u"-"_s << u"0"_s;
    QTest::newRow("exponent") << u"1.5e3"_s << u"1500"_s;
    // An exponent of 400 is past the largest double, about 1.8e308; the result has to be 0 and not
    // NaN or an infinity.
    QTest::newRow("fallback beyond a double") << u"1.e400,000"_s << u"0"_s;
}

void TestCurrencyText::fromCurrencyString()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(decimalNumberFromCurrencyString(text).toString(), expected);
}

// The long runs are 1 << 20, or 1048576, characters each.
void TestCurrencyText::fromOverlongText()
{
    // Beyond the decimal range, so nothing can be read.
    QCOMPARE(decimalNumberFromCurrencyString(QString(1 << 20, u'7')).toString(), u"0"_s);
    // Leading zeros add nothing to the magnitude, so the 12.50 behind them is still read, with
    // both decimals.
    QCOMPARE(decimalNumberFromCurrencyString(QString(1 << 20, u'0') + u"12.50"_s).toString(), u"12.50"_s);
    // A text of commas alone holds no digit and gives 0.
    QString junk(1 << 20, u',');
    QCOMPARE(decimalNumberFromCurrencyString(junk).toString(), u"0"_s);
}

// The optional result keeps "no amount" apart from zero. It is also stricter than
// decimalNumberFromCurrencyString, which reads 12abc as 12 where this expects none.
void TestCurrencyText::typedAmount_data()
{
    QTest::addColumn<QString>("text");
    // "none" for a text that is no amount.
    QTest::addColumn<QString>("expected");

    QTest::newRow("below the cent") << u"100.004"_s << u"100.00"_s;
    // Ties go away from zero on both sides: 100.005 becomes 100.01, and -0.125 in the next row
    // becomes -0.13.
    QTest::newRow("half a cent rounds away from zero") << u"100.005"_s << u"100.01"_s;
    QTest::newRow("negative half a cent") << u"-0.125"_s << u"-0.13"_s;
    QTest::newRow("grouped with symbol") << u"$1,234.567"_s << u"1234.57"_s;
    QTest::newRow("euro marks") << u"1.234,56"_s << u"1234.56"_s;
    // The result is padded to the two fraction digits of en_US, the locale set by init.
    QTest::newRow("whole") << u"60"_s << u"60.00"_s;
    QTest::newRow("minus sign") << u"\u2212100"_s << u"-100.00"_s;
    QTest::newRow("letters") << u"abc"_s << u"none"_s;
    QTest::newRow("digits and letters") << u"12abc"_s << u"none"_s;
    QTest::newRow("empty") << u""_s << u"none"_s;
    QTest::newRow("blank") << u"  "_s << u"none"_s;
    QTest::newRow("symbols only") << u"$-"_s << u"none"_s;
}

void TestCurrencyText::typedAmount()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const std::optional<Decimal> amount = typedCurrencyAmount(text);
    QCOMPARE(amount ? amount->toString() : u"none"_s, expected);
}

void TestCurrencyText::makeDecimalFromNumber_data()
{
    QTest::addColumn<QVariant>("number");
    QTest::addColumn<QString>("expected");

    QTest::newRow("decimal itself") << QVariant::fromValue(Decimal::fromString(u"1.50")) << u"1.50"_s;
    // A missing value counts as 0, while text that is no number, in the last row, gives NaN.
    QTest::newRow("invalid") << QVariant() << u"0"_s;
    QTest::newRow("double") << QVariant(0.1) << u"0.1"_s;
    // Widened to a double, 1.3f is about 1.29999995, so the float has to be converted by its own
    // shortest digits to give 1.3.
    QTest::newRow("float") << QVariant(1.3f) << u"1.3"_s;
    // The size is 2^53 + 1, which a double cannot hold; a detour through double would end in 992.
    QTest::newRow("integer") << QVariant(qint64(-9007199254740993)) << u"-9007199254740993"_s;
    QTest::newRow("bool") << QVariant(true) << u"1"_s;
    QTest::newRow("numeric text") << QVariant(u"2.5"_s) << u"2.5"_s;
    QTest::newRow("not a number") << QVariant(u"x"_s) << u"NaN"_s;
}

void TestCurrencyText::makeDecimalFromNumber()
{
    QFETCH(QVariant, number);
    QFETCH(QString, expected);

    // The leading :: is needed because the slot of the same name hides the free function.
    QCOMPARE(::makeDecimalFromNumber(number).toString(), expected);
}

void TestCurrencyText::localized_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("amountText");
    QTest::addColumn<QString>("currencyText");

    QTest::newRow("en_US") << u"en_US"_s << 1234.5 << u"1,234.50"_s << u"$1,234.50"_s;
    QTest::newRow("en_US negative") << u"en_US"_s << -1234.5 << u"-1,234.50"_s << u"-$1,234.50"_s;
    QTest::newRow("de_DE negative") << u"de_DE"_s << -1234.5 << u"-1.234,50"_s << u"-1.234,50\u00A0€"_s;
    QTest::newRow("de_CH") << u"de_CH"_s << 1234.5 << u"1’234.50"_s << u"CHF\u00A01’234.50"_s;
    QTest::newRow("fr_FR") << u"fr_FR"_s << 1234.5 << u"1\u202F234,50"_s << u"1\u202F234,50\u00A0€"_s;
    // The amount is whole because yen show no decimals; a fraction would be lost in the text, and
    // the read back in localized would not match.
    QTest::newRow("ja_JP no fraction digits") << u"ja_JP"_s << -1234.0 << u"-1,234"_s << u"-￥1,234"_s;
}

void TestCurrencyText::localized()
{
    QFETCH(QString, locale);
    QFETCH(double, amount);
    QFETCH(QString, amountText);
    QFETCH(QString, currencyText);

    QLocale::setDefault(QLocale(locale));
    // 1234.5 converts exactly. Decimal equality ignores trailing zeros, so the 1234.50 read back
    // below still equals it.
    const Decimal decimal = Decimal::fromDouble(amount);
    QCOMPARE(localizedString(decimal), amountText);
    QCOMPARE(formattedCurrencyValue(amount), currencyText);
    // Balances pass through this text and back.
    QCOMPARE(decimalNumberFromCurrencyString(amountText), decimal);
}

void TestCurrencyText::stringRepresentation_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("expected");

    QTest::newRow("two decimals") << u"1234.5"_s << u"1234.50"_s;
    // The tie ends at -0.12 here, where typedCurrencyAmount makes it -0.13.
    QTest::newRow("rounds") << u"-0.125"_s << u"-0.12"_s;
    QTest::newRow("no grouping") << u"1234567"_s << u"1234567.00"_s;
}

void TestCurrencyText::stringRepresentation()
{
    QFETCH(QString, amount);
    QFETCH(QString, expected);

    // German text would be 1.234,50; setting it proves that the result keeps the point and no
    // grouping whatever the locale.
    QLocale::setDefault(QLocale(u"de_DE"_s));
    QCOMPARE(::stringRepresentation(Decimal::fromString(amount)), expected);
}

void TestCurrencyText::shownCurrency_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("currencyText");
    QTest::addColumn<QString>("amountText");
    QTest::addColumn<int>("digits");

    QTest::newRow("the locale's currency wins") << u"en_US"_s << u"EUR"_s << 1234567.89 << u"$1,234,567.89"_s << u"1,234,567.89"_s << 2;
    QTest::newRow("the locale's currency, none chosen") << u"de_DE"_s << QString() << 1234567.89 << u"1.234.567,89\u00A0€"_s << u"1.234.567,89"_s << 2;
    // C writes no grouping.
    QTest::newRow("no currency, none chosen: no sign") << u"C"_s << QString() << 1234567.89 << u"1234567.89"_s << u"1234567.89"_s << 2;
    QTest::newRow("no currency, a negative") << u"C"_s << QString() << -1234.5 << u"-1234.50"_s << u"-1234.50"_s << 2;
    QTest::newRow("no currency, euros chosen") << u"C"_s << u"EUR"_s << 1234567.89 << u"€\u00A01234567.89"_s << u"1234567.89"_s << 2;
    // The chosen currency sets the digits of the plain amount too: with 0 digits for yen,
    // 1234567.89 shows as 1234568.
    QTest::newRow("no currency, yen chosen") << u"C"_s << u"JPY"_s << 1234567.89 << u"¥\u00A01234568"_s << u"1234568"_s << 0;
    // No sign is known for dinars under this locale, so the code itself stands in front.
    QTest::newRow("no currency, dinars chosen") << u"C"_s << u"KWD"_s << 1.5 << u"KWD\u00A01.500"_s << u"1.500"_s << 3;
    // A refused code acts as if none were chosen: no sign and two digits. The next two rows expect
    // the same.
    QTest::newRow("the generic code is no choice") << u"C"_s << u"XXX"_s << 12.0 << u"12.00"_s << u"12.00"_s << 2;
    QTest::newRow("a code in small letters is no choice") << u"C"_s << u"eur"_s << 12.0 << u"12.00"_s << u"12.00"_s << 2;
    QTest::newRow("an unknown code is no choice") << u"C"_s << u"QQQ"_s << 12.0 << u"12.00"_s << u"12.00"_s << 2;
}

// Amounts show the locale's currency; where it names none, the chosen one, never the
// generic sign; typed and stored amounts follow the digits shown.
void TestCurrencyText::shownCurrency()
{
    QFETCH(QString, locale);
    QFETCH(QString, chosen);
    QFETCH(double, amount);
    QFETCH(QString, currencyText);
    QFETCH(QString, amountText);
    QFETCH(int, digits);

    QLocale::setDefault(QLocale(locale));
    // Texts kept from an earlier choice must not show after this one.
    setChosenCurrency(u"GBP"_s);
    // Formats once under pounds, so that a kept text or format exists before the choice changes.
    QVERIFY(!formattedCurrencyValue(amount).isEmpty());
    setChosenCurrency(chosen);
    const QString shown = formattedCurrencyValue(amount);
    QCOMPARE(shown, currencyText);
    QVERIFY(!shown.contains(u'\u00A4'));
    QCOMPARE(localizedString(Decimal::fromDouble(amount)), amountText);
    QCOMPARE(currencyFractionDigits(), digits);
    // What a money field shows, it reads back at the digits shown.
    ZYRLocalizedNumberFormatter field;
    QVariant read;
    QVERIFY(field.getObjectValue(&read, field.stringForObjectValue(amount)));
    // The expected value is rounded to the digits shown, half away from zero, because the text
    // holds no more: the yen row reads back 1234568.
    QCOMPARE(read.value<Decimal>(), Decimal::fromDouble(amount).rounded(digits, Decimal::RoundingMode::Plain));
    // The choice outlives this row, and init does not reset it.
    setChosenCurrency(QString());
}

QTEST_GUILESS_MAIN(TestCurrencyText)
#include "tst_currencytext.moc"
