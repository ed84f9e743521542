/*
 * Checks the helpers that turn hours, minutes and seconds into text, with data tables feeding the
 * carrying and decimal cases. Those helpers' results may depend on the default locale, which is
 * shared by the whole process, so it is set again before every case and put back to C at the end.
 */
#include "foundation/dates/DurationText.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;

class TestDurationText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row too, so the de_DE row of decimalHours cannot leak into a later
    // case.
    void init() { QLocale::setDefault(QLocale(u"en_US"_s)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    // Whatever runs past its range carries upward; a negative part is left for the
    // caller to see rather than folded into the hours.
    void carries_data()
    {
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("in range") << 1 << 5 << 9 << u"01:05:09"_s;
        QTest::newRow("minutes carry") << 1 << 75 << 0 << u"02:15:00"_s;
        // 3605 seconds are 60 minutes and 5 seconds; 59 + 60 = 119 minutes are then 1 hour and 59
        // minutes.
        QTest::newRow("seconds carry twice") << 0 << 59 << 3605 << u"01:59:05"_s;
        QTest::newRow("many hours keep their digits") << 124 << 60 << 0 << u"125:00:00"_s;
        QTest::newRow("negative minutes stay") << 2 << -5 << 0 << u"02:-05:00"_s;
    }
    void carries()
    {
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(int, seconds);
        QFETCH(QString, text);
        // Changes the three variables in place, so the comparisons below see the carried values.
        carrySeconds(hours, minutes, seconds);
        QCOMPARE(durationText(hours, minutes, seconds), text);
        // Without seconds the text must be the same up to its last colon: 01:05:09 becomes 01:05.
        QCOMPARE(durationText(hours, minutes), text.left(text.lastIndexOf(u':')));
    }

    void quantityStartsTheText()
    {
        QCOMPARE(quantityPrefix(2.5), u"(2.5) "_s);
        QCOMPARE(quantityPrefix(0), QString());
        QCOMPARE(quantityPrefix(-1), QString());
    }

    void decimalHours_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("hours");
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("half hour") << u"en_US"_s << qint64(1) << qint64(30) << u"1.5"_s;
        QTest::newRow("whole hours keep the mark") << u"en_US"_s << qint64(2) << qint64(0) << u"2."_s;
        // 20 / 60 = 0.333..., cut to 0.33.
        QTest::newRow("two decimals at most") << u"en_US"_s << qint64(0) << qint64(20) << u"0.33"_s;
        QTest::newRow("comma locale") << u"de_DE"_s << qint64(1) << qint64(45) << u"1,75"_s;
    }
    void decimalHours()
    {
        QFETCH(QString, locale);
        QFETCH(qint64, hours);
        QFETCH(qint64, minutes);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(decimalHoursText(hours, minutes), text);
    }
};

QTEST_GUILESS_MAIN(TestDurationText)
#include "tst_durationtext.moc"
