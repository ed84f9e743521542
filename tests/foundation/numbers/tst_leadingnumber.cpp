/*
 * Checks the readers that take a number from the start of a text and ignore what follows it. One
 * table feeds both the int and the double reader with the same text, which shows where they stop
 * at different places. A second table does the same for the 64-bit reader. Texts that don't start
 * with a number give 0, and values out of range stick at the nearest limit.
 */
#include "foundation/numbers/LeadingNumber.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

class TestLeadingNumber : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheLeadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("intValue");
        QTest::addColumn<double>("doubleValue");
        QTest::newRow("plain") << u"42"_s << 42 << 42.0;
        QTest::newRow("unit word after") << u"2.5 miles"_s << 2 << 2.5;
        QTest::newRow("blank and sign") << u"  -3.25x"_s << -3 << -3.25;
        QTest::newRow("fraction alone") << u".5"_s << 0 << 0.5;
        // The int reader stops at the point and gives 1, while the double reader takes the
        // exponent as well: 1.5 * 100 = 150.
        QTest::newRow("exponent") << u"1.5e2h"_s << 1 << 150.0;
        // An e without digits after it is not part of the number, so 7 remains.
        QTest::newRow("dangling exponent") << u"7e"_s << 7 << 7.0;
        QTest::newRow("no number") << u"NA"_s << 0 << 0.0;
        QTest::newRow("empty") << QString() << 0 << 0.0;
        QTest::newRow("comma stops") << u"1,5"_s << 1 << 1.0;
        QTest::newRow("saturates") << u"99999999999"_s << 2147483647 << 99999999999.0;
        // The cast makes the value an int, as the column requires; 2147483648 alone does not fit
        // in an int.
        QTest::newRow("saturates below") << u"-99999999999"_s << int(-2147483648LL) << -99999999999.0;
    }

    void readsTheLeadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, intValue);
        QFETCH(double, doubleValue);
        QCOMPARE(leadingIntValue(text), intValue);
        QCOMPARE(leadingDoubleValue(text), doubleValue);
    }

    void longLongValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("beyond 32 bits") << u" 2009000000001-B"_s << qint64(2009000000001);
        QTest::newRow("negative") << u"-42"_s << qint64(-42);
        // The text starts with a letter, so the 7 further on is not searched for.
        QTest::newRow("no number") << u"P-7"_s << qint64(0);
        QTest::newRow("saturates") << u"99999999999999999999"_s << std::numeric_limits<qint64>::max();
        QTest::newRow("saturates below") << u"-99999999999999999999"_s << std::numeric_limits<qint64>::min();
    }

    void longLongValue()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(leadingLongLongValue(text), value);
    }
};

QTEST_GUILESS_MAIN(TestLeadingNumber)
#include "tst_leadingnumber.moc"
