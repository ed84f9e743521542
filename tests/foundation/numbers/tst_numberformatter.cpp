/*
 * Checks how the number formatters turn typed text into values and values into text. The localized
 * formatter calculates with + - * / and square brackets and gives Decimal values, the plain one
 * gives doubles, and the percent one gives floats. Most tests first set the default QLocale and
 * then create the formatter, and that order matters because the locale is global state that
 * decides separators and currency signs. The outcome() helper turns the result of a parse into one
 * text, so that numbers, missing values and failures fit in a single expected column.
 */
#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/ZYRFNumberFormatter.h"
#include "foundation/numbers/ZYRFPercentNumberFormatter.h"
#include "foundation/numbers/ZYRLocalizedNumberFormatter.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;

namespace {
// These two texts stand for outcomes and cannot be mistaken for a number. Failure means
// getObjectValue() returned false; no value means it returned true but left the QVariant invalid,
// as it does for blank input.
const QString Fails = u"fails"_s;
const QString NoValue = u"no value"_s;

// The outcome as text: the number, NoValue or Fails.
QString outcome(const NumberFormatter &formatter, const QString &text, TextRange *range = nullptr)
{
    QVariant value;
    if (!formatter.getObjectValue(&value, text, range))
        return Fails;
    if (!value.isValid())
        return NoValue;
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    // QString::number() writes six significant digits by default, which is enough for results that
    // are not Decimal.
    return QString::number(value.toDouble());
}
} // namespace

class TestNumberFormatter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The tests change the process-wide default locale, so it is set to the C locale once the last
    // one has run.
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void expressions_data();
    void expressions();
    void floatingExpressions_data();
    void floatingExpressions();
    void withoutExpressions();
    void ranges();
    void overlongTexts();
    void formatting_data();
    void formatting();
    void partialStrings_data();
    void partialStrings();
    void percent_data();
    void percent();
};

void TestNumberFormatter::expressions_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString us = u"en_US"_s;
    // Operators have no precedence: 2+3 is 5, and 5*4 is 20. Brackets are the way to change the
    // order, so 2+[3*4] in the next row gives 14.
    QTest::newRow("left to right") << us << u"2+3*4"_s << u"20"_s;
    QTest::newRow("brackets") << us << u"2+[3*4]"_s << u"14"_s;
    QTest::newRow("division") << us << u"10/4"_s << u"2.5"_s;
    QTest::newRow("blanks around") << us << u" 2 + 3 "_s << u"5"_s;
    QTest::newRow("blank after an amount") << us << u"5 "_s << u"5"_s;
    QTest::newRow("tab and line break after an amount") << us << u"$5\t\n"_s << u"5"_s;
    QTest::newRow("blanks around an amount") << us << u"  12.50  "_s << u"12.5"_s;
    QTest::newRow("blanks inside") << us << u"2 + 3"_s << u"5"_s;
    QTest::newRow("leading minus") << us << u"-5"_s << u"-5"_s;
    QTest::newRow("minus before a group") << us << u"-[2+3]"_s << u"-5"_s;
    // An operator without a left operand does not fail. A leading * or / leaves the number as it
    // is, so /3 gives 3 and not a third, while a leading minus negates the number or group after
    // it.
    QTest::newRow("leading times") << us << u"*3"_s << u"3"_s;
    QTest::newRow("leading divide is dropped") << us << u"/3"_s << u"3"_s;
    QTest::newRow("sign after an operator") << us << u"5*-3"_s << u"-15"_s;
    // The second minus is read as the sign of 3, so this is 5 - (-3) = 8.
    QTest::newRow("minus minus") << us << u"5--3"_s << u"8"_s;
    QTest::newRow("sign after a bracket") << us << u"[-2]*3"_s << u"-6"_s;
    QTest::newRow("trailing operator") << us << u"5+"_s << u"5"_s;
    QTest::newRow("open group") << us << u"[2+3"_s << u"5"_s;
    // A closing bracket without an opening one closes all that came before it: 2+3 is 5, then 5*4
    // is 20. An open group at the end of the text is likewise closed there.
    QTest::newRow("unopened group") << us << u"2+3]*4"_s << u"20"_s;
    // Two values need an operator between them; a blank or a closing bracket does not stand for a
    // multiplication.
    QTest::newRow("two numbers") << us << u"2 3"_s << Fails;
    QTest::newRow("number after group") << us << u"[2]3"_s << Fails;
    QTest::newRow("empty") << us << u""_s << NoValue;
    QTest::newRow("blank") << us << u"   "_s << NoValue;
    // Brackets and operators alone give a failure, unlike blank text, which succeeds without a
    // value.
    QTest::newRow("operators without values") << us << u"]*]"_s << Fails;
    QTest::newRow("empty group") << us << u"[]*]"_s << Fails;
    QTest::newRow("lone divide") << us << u"/"_s << Fails;
    QTest::newRow("currency signs") << us << u"$5+$3"_s << u"8"_s;
    // The comma groups digits in en_US. Reading drops the trailing zero, giving 1234.5, and the
    // Decimal product keeps that one decimal: 2469.0.
    QTest::newRow("grouped") << us << u"$1,234.50*2"_s << u"2469.0"_s;
    QTest::newRow("divide by zero") << us << u"1/0"_s << Fails;
    QTest::newRow("divide by zero group") << us << u"5/[3-3]"_s << Fails;
    QTest::newRow("zero by zero") << us << u"0/0"_s << Fails;
    // The product is too large for a Decimal and must be reported as a failure, not returned as an
    // infinite value.
    QTest::newRow("overflow") << us << u"9e6144*10"_s << Fails;
    // The hyphen belongs to the spelled-out number and is not a subtraction: 25 + 1 = 26.
    QTest::newRow("spelled out") << us << u"twenty-five+1"_s << u"26"_s;
    QTest::newRow("letters") << us << u"abc"_s << Fails;
    QTest::newRow("symbols") << us << u"@#"_s << Fails;
    QTest::newRow("trailing junk") << us << u"5+3x"_s << Fails;
    QTest::newRow("arabic-indic digits") << us << u"\u0661\u0662+\u0661"_s << u"13"_s;
    QTest::newRow("de_DE decimal comma") << u"de_DE"_s << u"1,5*2"_s << u"3.0"_s;
    // Point and comma swap roles in de_DE, so this is 1234.5 - 0.5. The result is written with a
    // point because Decimal::toString() does not follow the locale.
    QTest::newRow("de_DE grouping") << u"de_DE"_s << u"1.234,5-0,5"_s << u"1234.0"_s;
    QTest::newRow("de_DE euro sign") << u"de_DE"_s << u"5 €+3 €"_s << u"8"_s;
    QTest::newRow("de_CH apostrophe grouping") << u"de_CH"_s << u"1’000+1"_s << u"1001"_s;
    QTest::newRow("fr_FR") << u"fr_FR"_s << u"1,5+1"_s << u"2.5"_s;
    QTest::newRow("fr_FR spelled out") << u"fr_FR"_s << u"vingt-cinq*2"_s << u"50"_s;
    QTest::newRow("ja_JP yen sign") << u"ja_JP"_s << u"￥5+3"_s << u"8"_s;
}

void TestNumberFormatter::expressions()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    // Must come before the formatter is created, so that it works with the locale of this row.
    QLocale::setDefault(QLocale(locale));
    const ZYRLocalizedNumberFormatter formatter;
    QVERIFY(formatter.allowExpressions());
    QCOMPARE(outcome(formatter, text), expected);
}

void TestNumberFormatter::floatingExpressions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("division") << u"10/4"_s << u"2.5"_s;
    QTest::newRow("default operand") << u"-[1+1]"_s << u"-2"_s;
    QTest::newRow("sign after operator") << u"4*-0.5"_s << u"-2"_s;
    QTest::newRow("grouping in the plain style") << u"1,234.5+0.5"_s << u"1235"_s;
    QTest::newRow("divide by zero") << u"1/0"_s << Fails;
}

void TestNumberFormatter::floatingExpressions()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QLocale::setDefault(QLocale(u"en_US"_s));
    const ZYRFNumberFormatter formatter;
    QVERIFY(!formatter.generatesDecimalNumbers());
    QVariant value;
    const bool ok = formatter.getObjectValue(&value, text);
    if (expected == Fails) {
        QVERIFY(!ok);
        return;
    }
    QVERIFY(ok);
    // The metatype is checked as well as the number, since a Decimal would also convert to the
    // right text. Without generatesDecimalNumbers() the result has to be a double.
    QCOMPARE(value.metaType(), QMetaType::fromType<double>());
    QCOMPARE(QString::number(value.toDouble()), expected);
}

void TestNumberFormatter::withoutExpressions()
{
    QLocale::setDefault(QLocale(u"en_US"_s));
    ZYRLocalizedNumberFormatter formatter;
    formatter.setAllowExpressions(false);
    // With expressions off, the whole text must be one number. Blanks around it, a currency sign
    // and number words are still accepted, but an operator or trailing letters make it fail.
    QCOMPARE(outcome(formatter, u"2+3"_s), Fails);
    QCOMPARE(outcome(formatter, u" $12.50 "_s), u"12.5"_s);
    QCOMPARE(outcome(formatter, u"7"_s), u"7"_s);
    QCOMPARE(outcome(formatter, u"seven"_s), u"7"_s);
    QCOMPARE(outcome(formatter, u"12abc"_s), Fails);
}

void TestNumberFormatter::ranges()
{
    QLocale::setDefault(QLocale(u"en_US"_s));
    const ZYRLocalizedNumberFormatter formatter;
    const QString text = u"= 3*4 ; 9"_s;

    // A range is a start and a length. Characters 1 to 4 are " 3*4", so the equals sign in front
    // and the semicolon behind are not read, and the range comes back unchanged.
    TextRange range{1, 4};
    QCOMPARE(outcome(formatter, text, &range), u"12"_s);
    QCOMPARE(range, (TextRange{1, 4}));
    // White space after the last token is no part of the expression.
    TextRange withBlank{1, 5};
    QCOMPARE(outcome(formatter, text, &withBlank), u"12"_s);
    QCOMPARE(withBlank, (TextRange{1, 5}));

    // The number reader reads the longest number at the start and says how far.
    QVariant value;
    // The range starts at the 3 and covers the rest of the text. Reading stops at the *, so the
    // length shrinks from 7 to 1 to tell the caller how much was used.
    TextRange numberRange{2, 7};
    QVERIFY(formatter.getObjectValueBase(&value, text, &numberRange));
    QCOMPARE(value.value<Decimal>().toString(), u"3"_s);
    QCOMPARE(numberRange, (TextRange{2, 1}));

    // The text has 9 characters and this range would end at 15, so it is refused.
    TextRange outside{5, 10};
    QCOMPARE(outcome(formatter, text, &outside), Fails);
}

void TestNumberFormatter::overlongTexts()
{
    QLocale::setDefault(QLocale(u"en_US"_s));
    const ZYRLocalizedNumberFormatter formatter;

    QString sum = u"1"_s;
    sum.reserve(1 << 20);
    // Each step adds two characters to the first one, so the length stays odd and ends at 1048575.
    // That holds 1048575 / 2 + 1 = 524288 ones, which is the expected sum.
    while (sum.size() < (1 << 20) - 1)
        sum += u"+1"_s;
    QCOMPARE(outcome(formatter, sum), QString::number(sum.size() / 2 + 1));

    // Over a million open groups without a value must come back as an ordinary failure, however
    // deep the nesting.
    QCOMPARE(outcome(formatter, QString(1 << 20, u'[')), Fails);
    QCOMPARE(outcome(formatter, QString(1 << 20, u'x')), Fails);
    // No number takes more than a thousand characters.
    QCOMPARE(outcome(formatter, QString(1 << 20, u'9')), Fails);
    QCOMPARE(outcome(formatter, QString(1 << 20, u'0') + u"7"_s), Fails);
    // A thousand zeros in front of the 7 are still read, while the million zeros above are
    // refused, though both would have the value 7.
    QCOMPARE(outcome(formatter, QString(1000, u'0') + u"7"_s), u"7"_s);
}

void TestNumberFormatter::formatting_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("en_US decimal") << u"en_US"_s << QVariant::fromValue(Decimal::fromString(u"-1234.5")) << u"-$1,234.50"_s;
    // 0.125 lies exactly between two cents and goes to the even one, 0.12. Rounding halves up
    // would give 0.13.
    QTest::newRow("en_US double") << u"en_US"_s << QVariant(0.125) << u"$0.12"_s;
    // The currency code is followed by a no-break space, written as an escape because it looks
    // like a normal blank.
    QTest::newRow("de_CH integer") << u"de_CH"_s << QVariant(12) << u"CHF\u00A012.00"_s;
    QTest::newRow("ja_JP") << u"ja_JP"_s << QVariant(1234.0) << u"￥1,234"_s;
    QTest::newRow("not a number") << u"en_US"_s << QVariant(u"text"_s) << QString();
}

void TestNumberFormatter::formatting()
{
    QFETCH(QString, locale);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);

    QLocale::setDefault(QLocale(locale));
    QCOMPARE(ZYRLocalizedNumberFormatter().stringForObjectValue(value), expected);
}

void TestNumberFormatter::partialStrings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    QTest::newRow("empty") << u""_s << true;
    // Text that is still being typed only has to consist of acceptable characters. The open group
    // and the trailing operator are no reason to refuse it.
    QTest::newRow("expression being typed") << u"3*[4+"_s << true;
    QTest::newRow("currency") << u"$1,2"_s << true;
    QTest::newRow("words") << u"twenty"_s << true;
    QTest::newRow("stray symbol") << u"12@"_s << false;
    // The escape takes exactly four hex digits, so this is a 1, the control character U+0001 and a
    // 2.
    QTest::newRow("control character") << u"1\u00012"_s << false;
}

void TestNumberFormatter::partialStrings()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);

    QLocale::setDefault(QLocale(u"en_US"_s));
    ZYRLocalizedNumberFormatter formatter;
    QCOMPARE(formatter.isPartialStringValid(text), valid);
    // Switching expressions off must not change the answer, not even for text that contains
    // operators and brackets.
    formatter.setAllowExpressions(false);
    QCOMPARE(formatter.isPartialStringValid(text), valid);
}

void TestNumberFormatter::percent_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The value stays in percent points: 8.25% gives 8.25 and not 0.0825. The sign may be left
    // out.
    QTest::newRow("with sign") << u"en_US"_s << u"8.25%"_s << u"8.25"_s;
    QTest::newRow("without sign") << u"en_US"_s << u"8.25"_s << u"8.25"_s;
    QTest::newRow("large") << u"en_US"_s << u"1,250%"_s << u"1250"_s;
    QTest::newRow("de_DE") << u"de_DE"_s << u"8,25 %"_s << u"8.25"_s;
    QTest::newRow("de_DE without sign") << u"de_DE"_s << u"7,5"_s << u"7.5"_s;
    QTest::newRow("words") << u"en_US"_s << u"abc"_s << Fails;
    QTest::newRow("sign but junk") << u"en_US"_s << u"x%"_s << Fails;
    // Empty text is a failure here, while the localized formatter accepts it as no value.
    QTest::newRow("empty") << u"en_US"_s << u""_s << Fails;
}

void TestNumberFormatter::percent()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QLocale::setDefault(QLocale(locale));
    const ZYRFPercentNumberFormatter formatter;
    QVariant value;
    const bool ok = formatter.getObjectValue(&value, text);
    QCOMPARE(ok ? QString::number(value.toFloat()) : Fails, expected);
    if (ok) {
        QCOMPARE(value.metaType(), QMetaType::fromType<float>());
        // Text shows the value in points with three decimals.
        QCOMPARE(formatter.stringForObjectValue(value), QString::asprintf("%.3f%%", value.toFloat()));
    }
    // Runs after each row and so under de_DE as well, where the text still has a decimal point. A
    // value that is not a number gives a null text.
    QCOMPARE(formatter.stringForObjectValue(8.25), u"8.250%"_s);
    QCOMPARE(formatter.stringForObjectValue(QVariant(u"x"_s)), QString());
}

QTEST_GUILESS_MAIN(TestNumberFormatter)
#include "tst_numberformatter.moc"
