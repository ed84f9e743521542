/*
 * Checks how typed date text becomes a QDateTime and back under US, German, Swiss, French and
 * Japanese default locales. The default locale is set before a formatter is built, because the
 * expected pattern and the order of day and month depend on it. Abbreviated entries take their
 * missing parts from the fixed clock that the fixture holds. Expected warnings are announced to Qt
 * Test before the call that logs them.
 */
#include "foundation/dates/Clock.h"
#include "foundation/dates/ZYRFDateFormatter.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;

class TestDateFormatter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every test function and data row, so a locale set by one row cannot
    // leak into the next. badInput and ownFormatFirst rely on it, as they set no locale
    // themselves.
    void init() { QLocale::setDefault(QLocale(u"en_US"_s)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void shortFormatShape_data();
    void shortFormatShape();
    void completion_data();
    void completion();
    void ownFormatFirst();
    void unrecognizedShortFormat();
    void badInput_data();
    void badInput();
    void styles();

private:
    // March 2009, as the completion takes month and year from today.
    FixedClock m_clock{QDateTime(QDate(2009, 3, 20), QTime(10, 0))};
    // Must stay declared after m_clock: members are initialised in declaration order, and this one
    // is initialised from m_clock.
    ScopedHook<Clock> m_scopedClock{m_clock};
};

void TestDateFormatter::shortFormatShape_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("monthFirst");

    QTest::newRow("en_US") << u"en_US"_s << u"M/d/yy"_s << true;
    QTest::newRow("de_DE") << u"de_DE"_s << u"dd.MM.yy"_s << false;
    QTest::newRow("de_CH") << u"de_CH"_s << u"dd.MM.yy"_s << false;
    QTest::newRow("fr_FR") << u"fr_FR"_s << u"dd/MM/y"_s << false;
}

void TestDateFormatter::shortFormatShape()
{
    QFETCH(QString, locale);
    QFETCH(QString, pattern);
    QFETCH(bool, monthFirst);

    QLocale::setDefault(QLocale(locale));
    const ZYRFDateFormatter formatter;
    QVERIFY(formatter.recognized());
    QCOMPARE(formatter.monthFirst(), monthFirst);
    // QVERIFY leaves the function on failure, so the next line does not dereference a null
    // formatter.
    QVERIFY(formatter.shortDateFormatter());
    QCOMPARE(formatter.shortDateFormatter()->dateFormat(), pattern);
}

// An empty rebuilt column means that the intermediate text is not compared, only the date that is
// read.
void TestDateFormatter::completion_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("rebuilt");
    QTest::addColumn<QDate>("date");

    const QString us = u"en_US"_s;
    // The month filled in from the clock is padded to two places with a space, while typed digits
    // stay as typed; hence " 3/3/2009" here and "12/05/2009" for "1205".
    QTest::newRow("lone day") << us << u"3"_s << u" 3/3/2009"_s << QDate(2009, 3, 3);
    QTest::newRow("two-digit day") << us << u"15"_s << u" 3/15/2009"_s << QDate(2009, 3, 15);
    // March has no day 32, so the digits split into month 3 and day 2.
    QTest::newRow("past the last day") << us << u"32"_s << u"3/2/2009"_s << QDate(2009, 3, 2);
    QTest::newRow("month and day") << us << u"125"_s << u"12/5/2009"_s << QDate(2009, 12, 5);
    QTest::newRow("four digits") << us << u"1205"_s << u"12/05/2009"_s << QDate(2009, 12, 5);
    QTest::newRow("point") << us << u"1.5"_s << u"1/5/2009"_s << QDate(2009, 1, 5);
    QTest::newRow("hyphen") << us << u"1-5"_s << u"1/5/2009"_s << QDate(2009, 1, 5);
    QTest::newRow("trailing separator") << us << u"1/5/"_s << u"1/5/2009"_s << QDate(2009, 1, 5);
    QTest::newRow("short style itself") << us << u"1/5/09"_s << QString() << QDate(2009, 1, 5);
    // The skipped letter still separates the digits: "1x5" gives January 5, not day 15 of the
    // current month.
    QTest::newRow("letters skipped") << us << u"1x5"_s << u"1/5/2009"_s << QDate(2009, 1, 5);
    const QString de = u"de_DE"_s;
    QTest::newRow("day first lone day") << de << u"3"_s << u"3/ 3/2009"_s << QDate(2009, 3, 3);
    // The same kind of four digits reads the other way round here: 05 is the day and 03 the month.
    QTest::newRow("day first four digits") << de << u"0503"_s << u"05/03/2009"_s << QDate(2009, 3, 5);
    QTest::newRow("day first day and month") << de << u"15.4"_s << u"15/4/2009"_s << QDate(2009, 4, 15);
    QTest::newRow("day first full") << de << u"24.12.2008"_s << QString() << QDate(2008, 12, 24);
    // The rebuilt text has slashes although this locale's own short pattern has points.
    QTest::newRow("de_CH") << u"de_CH"_s << u"2412"_s << u"24/12/2009"_s << QDate(2009, 12, 24);
    QTest::newRow("fr_FR") << u"fr_FR"_s << u"7"_s << u"7/ 3/2009"_s << QDate(2009, 3, 7);
}

void TestDateFormatter::completion()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(QString, rebuilt);
    QFETCH(QDate, date);

    QLocale::setDefault(QLocale(locale));
    const ZYRFDateFormatter formatter;
    if (!rebuilt.isEmpty())
        QCOMPARE(formatter.completedDateText(typed), rebuilt);
    QDateTime read;
    QVERIFY(formatter.getObjectValue(&read, typed));
    // A date without a time is read as midnight, local time.
    QCOMPARE(read, QDateTime(date, QTime(0, 0)));
}

void TestDateFormatter::ownFormatFirst()
{
    ZYRFDateFormatter formatter(u"yyyy-MM-dd"_s);
    QDateTime read;
    QVERIFY(formatter.getObjectValue(&read, u" 2008-02-29 "_s));
    QCOMPARE(read.date(), QDate(2008, 2, 29));
    QCOMPARE(formatter.stringForObjectValue(read), u"2008-02-29"_s);

    // The own format's range reading stops where the date ends.
    TextRange range{4, 14};
    // The second number of a range is a length: the 14 characters from index 4 are "2008-02-29
    // soo", and the date takes up 10 of them.
    QVERIFY(formatter.getObjectValue(&read, u"due 2008-02-29 soon"_s, &range));
    QCOMPARE(range, (TextRange{4, 10}));
}

void TestDateFormatter::unrecognizedShortFormat()
{
    QLocale::setDefault(QLocale(u"ja_JP"_s));
    // Has to come before the constructor, which logs the message. An announced message that does
    // not arrive fails the test.
    QTest::ignoreMessage(QtWarningMsg, "Unrecognized date format string y/MM/dd");
    ZYRFDateFormatter formatter(u"yyyy-MM-dd"_s);
    QVERIFY(!formatter.recognized());
    QVERIFY(!formatter.shortDateFormatter());

    QDateTime read;
    // With no short style there is no completion, so a lone day fails, and so does the locale's
    // own order with slashes. Only text in the formatter's own format is read.
    QVERIFY(!formatter.getObjectValue(&read, u"15"_s));
    QVERIFY(!formatter.getObjectValue(&read, u"2009/03/15"_s));
    QVERIFY(formatter.getObjectValue(&read, u"2009-03-15"_s));
    QCOMPARE(read.date(), QDate(2009, 3, 15));
}

void TestDateFormatter::badInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("logs");

    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blank") << u"   "_s << true;
    QTest::newRow("letters") << u"abc"_s << true;
    QTest::newRow("symbols") << u"@#$"_s << true;
    // These are digits to Unicode, yet they must not be read as 12, which would otherwise complete
    // to March 12.
    QTest::newRow("arabic-indic digits") << u"\u0661\u0662"_s << true;
    // About a million digits (1 << 20 is 1,048,576) must be refused like the empty text, with no
    // warning expected.
    QTest::newRow("overlong") << QString(1 << 20, u'1') << false;
}

void TestDateFormatter::badInput()
{
    QFETCH(QString, text);
    QFETCH(bool, logs);

    const ZYRFDateFormatter formatter;
    if (logs)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^invalid date "_s));
    QDateTime read;
    QVERIFY(!formatter.getObjectValue(&read, text));
}

void TestDateFormatter::styles()
{
    QLocale::setDefault(QLocale(u"de_DE"_s));
    ZYRFDateFormatter formatter;
    formatter.setDateStyle(DateFormatter::Style::Medium);
    QCOMPARE(formatter.dateFormat(), u"dd.MM.y"_s);
    const QDateTime christmas(QDate(2009, 12, 24), QTime(0, 0));
    QCOMPARE(formatter.stringForObjectValue(christmas), u"24.12.2009"_s);
    QDateTime read;
    QVERIFY(formatter.getObjectValue(&read, u"24.12.2009"_s));
    // Both points are needed: the medium pattern reads the full year, and the completion below
    // supplies 2009 from the clock.
    QCOMPARE(read, christmas);
    // The short style still completes entries after a change of format.
    QVERIFY(formatter.getObjectValue(&read, u"2412"_s));
    QCOMPARE(read, christmas);
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDateFormatter)
#include "tst_dateformatter.moc"
