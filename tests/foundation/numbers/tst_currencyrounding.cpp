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
};

void TestCurrencyRounding::rounding_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    QTest::newRow("CHF down to step") << u"de_CH"_s << 1.024 << 1.0;
    QTest::newRow("CHF up to step") << u"de_CH"_s << 1.026 << 1.05;
    QTest::newRow("CHF half to even step") << u"fr_CH"_s << 1.075 << 1.1;
    QTest::newRow("CHF negative") << u"it_CH"_s << -2.374 << -2.35;
    QTest::newRow("CHF outside Switzerland") << u"de_LI"_s << 1.026 << 1.05;
    QTest::newRow("scaled value below half") << u"en_US"_s << 1.005 << 1.0;
    QTest::newRow("half to even down") << u"en_US"_s << 0.125 << 0.12;
    QTest::newRow("half to even up") << u"en_US"_s << 0.135 << 0.14;
    QTest::newRow("euro, scaled product ties to even") << u"de_DE"_s << 2.675 << 2.68;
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

void TestCurrencyRounding::defaultsToCurrentLocale()
{
    QLocale::setDefault(QLocale(u"de_CH"_s));
    QCOMPARE(zyrfRoundCurrencyValue(1.026), 1.05);
    QLocale::setDefault(QLocale(u"en_US"_s));
    QCOMPARE(zyrfRoundCurrencyValue(1.026), 1.03);
}

QTEST_GUILESS_MAIN(TestCurrencyRounding)
#include "tst_currencyrounding.moc"
