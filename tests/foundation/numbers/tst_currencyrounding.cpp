/*
 * Checks zyrfRoundCurrencyValue and currencyFractionDigits against tables of locales. The data
 * slots supply a locale name with the expected result, and the matching slots build the QLocale
 * and compare. The default locale is state shared by the whole process, so a slot that relies on
 * it sets it just before the call.
 */
#include "foundation/numbers/CurrencyRounding.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;

class TestCurrencyRounding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rounding_data();
    void rounding();
    void defaultsToCurrentLocale();
    void fractionDigits_data();
    void fractionDigits();
};

void TestCurrencyRounding::rounding_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    QTest::newRow("CHF down to step") << u"de_CH"_s << 1.024 << 1.0;
    QTest::newRow("CHF up to step") << u"de_CH"_s << 1.026 << 1.05;
    // 1.075 is 21.5 steps of 0.05, a tie, which goes to the even 22 and so to 1.10.
    QTest::newRow("CHF half to even step") << u"fr_CH"_s << 1.075 << 1.1;
    QTest::newRow("CHF negative") << u"it_CH"_s << -2.374 << -2.35;
    QTest::newRow("CHF outside Switzerland") << u"de_LI"_s << 1.026 << 1.05;
    // As a double, 1.005 * 100 falls just below 100.5, so this is no tie and rounds to 100 cents.
    QTest::newRow("scaled value below half") << u"en_US"_s << 1.005 << 1.0;
    QTest::newRow("half to even down") << u"en_US"_s << 0.125 << 0.12;
    QTest::newRow("half to even up") << u"en_US"_s << 0.135 << 0.14;
    // 2.675 is stored slightly low, yet times 100 it becomes exactly 267.5, and that tie goes to
    // 268.
    QTest::newRow("euro, scaled product ties to even") << u"de_DE"_s << 2.675 << 2.68;
    // Yen still round to 0.01 here, although fractionDigits expects 0 digits for ja_JP.
    QTest::newRow("yen keeps cents") << u"ja_JP"_s << 10.129 << 10.13;
    QTest::newRow("no currency") << u"C"_s << 1.026 << 1.03;
    QTest::newRow("negative") << u"fr_FR"_s << -0.125 << -0.12;
}

void TestCurrencyRounding::rounding()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(double, expected);

    QCOMPARE(zyrfRoundCurrencyValue(value, QLocale(locale)), expected);
}

// The omitted locale has to be looked up at each call: 1.026 gives 1.05, then 1.03 once the
// default changes.
void TestCurrencyRounding::defaultsToCurrentLocale()
{
    QLocale::setDefault(QLocale(u"de_CH"_s));
    QCOMPARE(zyrfRoundCurrencyValue(1.026), 1.05);
    QLocale::setDefault(QLocale(u"en_US"_s));
    QCOMPARE(zyrfRoundCurrencyValue(1.026), 1.03);
}

void TestCurrencyRounding::fractionDigits_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("expected");

    QTest::newRow("dollar") << u"en_US"_s << 2;
    QTest::newRow("yen") << u"ja_JP"_s << 0;
    QTest::newRow("dinar") << u"ar_KW"_s << 3;
    QTest::newRow("no currency") << u"C"_s << 2;
}

// Each locale asked right after another, the current one included, so that an answer
// kept for the locale asked before is never given for this one.
void TestCurrencyRounding::fractionDigits()
{
    QFETCH(QString, locale);
    QFETCH(int, expected);

    const QLocale others[] = {QLocale(u"ja_JP"_s), QLocale(u"ar_KW"_s), QLocale(u"en_US"_s), QLocale::c()};
    for (const QLocale &other : others) {
        // The result is dropped on purpose; the call only makes other the locale asked last before
        // the checks.
        currencyFractionDigits(other);
        QCOMPARE(currencyFractionDigits(QLocale(locale)), expected);
        QCOMPARE(currencyFractionDigits(QLocale(locale)), expected);
    }
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(currencyFractionDigits(), expected);
    QLocale::setDefault(others[0]);
    QCOMPARE(currencyFractionDigits(), 0);
}

QTEST_GUILESS_MAIN(TestCurrencyRounding)
#include "tst_currencyrounding.moc"
