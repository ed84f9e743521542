/*
 * Checks conversion of instants to local calendar dates, their stored, ISO 8601 and localized
 * texts, and arithmetic on calendar intervals. Most expected values assume New York as the local
 * zone, with standard time (-0500) until 8 March 2009 and daylight time (-0400) after it. Tests
 * that change TZ call tzset and put the old value back through a scope guard, since the
 * environment is shared by the whole process. The default locale is likewise reset to US English
 * after each test, because several formatting calls take it implicitly.
 */
#include "foundation/dates/Calendar.h"
#include "foundation/dates/CalendarDate.h"
#include "foundation/dates/ISO8601.h"
#include "foundation/dates/IcuSupport.h"

#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

#include <ctime>
#include <latch>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// Tests run with TZ=America/New_York.
QDateTime local(int y, int m, int d, int h = 12, int min = 0, int s = 0)
{
    // Noon is the default hour, well away from midnight and from the hours at which clocks change,
    // so tests that care only about the day need not give a time.
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}
} // namespace

class TestDates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every data row as well, even a failed one, so the German row of localizedTexts
    // does not affect later tests.
    void cleanup() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void instantsBecomeLocalCalendarDates()
    {
        // 1 March is still standard time in New York, so 19:05:07.250 UTC becomes 14:05:07 at
        // -0500.
        const QDateTime instant = QDateTime(QDate(2009, 3, 1), QTime(19, 5, 7, 250), Qt::UTC);
        const QDateTime calendar = CalendarDate::calendarDate(instant);
        QCOMPARE(calendar.timeSpec(), Qt::LocalTime);
        QCOMPARE(calendar.time(), QTime(14, 5, 7)); // fraction of a second dropped
        QCOMPARE(CalendarDate::storedText(calendar), u"2009-03-01 14:05:07 -0500"_s);
        const QDateTime zoned(QDate(2009, 3, 1), QTime(1, 2, 3, 400), QTimeZone("Europe/Zurich"));
        // A date that already carries a named zone passes through unchanged and keeps its 400
        // milliseconds; only converted instants lose their fraction.
        QCOMPARE(CalendarDate::calendarDate(zoned), zoned); // already a calendar date
        const QDateTime read = QDateTime::fromMSecsSinceEpoch(instant.toMSecsSinceEpoch(), QTimeZone::utc()); // from a property list
        QCOMPARE(CalendarDate::calendarDate(read).time(), QTime(14, 5, 7));
        QVERIFY(!CalendarDate::calendarDate(QDateTime()).isValid());
        // The hour the clock goes through twice, in its second pass (the tests run in New York).
        const QDateTime repeated(QDate(2009, 11, 1), QTime(6, 30, 15, 500), Qt::UTC);
        // Compares epoch milliseconds because the wall clock shows 01:30:15 in both passes and
        // would not reveal a jump of one hour.
        QCOMPARE(CalendarDate::calendarDate(repeated).toMSecsSinceEpoch(), repeated.toMSecsSinceEpoch() - 500);
        // This instant is -750 ms from the epoch. Dropping the fraction must go down to -1000, not
        // towards zero, which would give 0 and land in the next second.
        const QDateTime beforeEpoch(QDate(1969, 12, 31), QTime(23, 59, 59, 250), Qt::UTC);
        QCOMPARE(CalendarDate::calendarDate(beforeEpoch).toMSecsSinceEpoch(), beforeEpoch.toMSecsSinceEpoch() - 250);
    }

    // Each pass of an hour the clock goes through twice stays the instant it was, whether
    // the daylight flag changes (New York) or not (Moscow in 2014, when only the offset did).
    void repeatedHoursKeepTheirPass_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QString>("text");
        // Both rows show 01:30 on the wall clock: 05:30 UTC less four hours and 06:30 UTC less
        // five. Only the offset tells them apart.
        QTest::newRow("New York, first pass") << QByteArray("America/New_York") << QDateTime(QDate(2009, 11, 1), QTime(5, 30), Qt::UTC)
                                              << u"2009-11-01 01:30:00 -0400"_s;
        QTest::newRow("New York, second pass") << QByteArray("America/New_York") << QDateTime(QDate(2009, 11, 1), QTime(6, 30), Qt::UTC)
                                               << u"2009-11-01 01:30:00 -0500"_s;
        // The same trap without a daylight flag: 21:30 UTC plus four hours and 22:30 UTC plus
        // three are both 01:30 on 26 October.
        QTest::newRow("Moscow, first pass") << QByteArray("Europe/Moscow") << QDateTime(QDate(2014, 10, 25), QTime(21, 30), Qt::UTC)
                                            << u"2014-10-26 01:30:00 +0400"_s;
        QTest::newRow("Moscow, second pass") << QByteArray("Europe/Moscow") << QDateTime(QDate(2014, 10, 25), QTime(22, 30), Qt::UTC)
                                             << u"2014-10-26 01:30:00 +0300"_s;
        // Qt makes no zone of a TZ given as a path; the C library still reads it.
        QTest::newRow("Moscow as a path, first pass") << QByteArray("/usr/share/zoneinfo/Europe/Moscow")
                                                      << QDateTime(QDate(2014, 10, 25), QTime(21, 30), Qt::UTC) << u"2014-10-26 01:30:00 +0400"_s;
        // A leading colon is the POSIX form for a TZ value that the C library interprets in its
        // own way; here a file path follows it.
        QTest::newRow("Moscow as a marked path, first pass")
            << QByteArray(":/usr/share/zoneinfo/Europe/Moscow") << QDateTime(QDate(2014, 10, 25), QTime(21, 30), Qt::UTC) << u"2014-10-26 01:30:00 +0400"_s;
    }

    void repeatedHoursKeepTheirPass()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, instant);
        QFETCH(QString, text);
        const QByteArray before = qgetenv("TZ");
        // The QCOMPARE and QVERIFY macros return early on failure, so the old zone is put back by
        // a guard rather than by code at the end. It captures before by reference, so before must
        // be declared first and thus outlive it.
        const auto restore = qScopeGuard([&before] {
            qputenv("TZ", before);
            tzset();
        });
        qputenv("TZ", zone);
        // Makes the C library reread TZ; changing the environment variable alone need not affect
        // its later conversions.
        tzset();
        const QDateTime calendar = CalendarDate::calendarDate(instant);
        QVERIFY(calendar.isValid());
        // Compares the instant first, then the text: the first catches a conversion that picked
        // the wrong pass, the second a wrong offset in the output.
        QCOMPARE(calendar.toMSecsSinceEpoch(), instant.toMSecsSinceEpoch());
        QCOMPARE(CalendarDate::storedText(calendar), text);
    }

    // The same instant converted again, after TZ changed and back, is told in the zone of
    // the moment: no earlier answer outlives the zone it was made in.
    void conversionsFollowTheZone()
    {
        const QByteArray before = qgetenv("TZ");
        const auto restore = qScopeGuard([&before] {
            qputenv("TZ", before);
            tzset();
        });
        const QDateTime instant(QDate(2009, 3, 1), QTime(19, 5, 7), Qt::UTC);
        // New York stands first and last, so an answer kept from Zurich or Tokyo would show up in
        // the final row. Tokyo also moves the date: 19:05:07 UTC plus nine hours is 04:05:07 on 2
        // March.
        const std::pair<QByteArray, QString> zones[] = {{"America/New_York", u"2009-03-01 14:05:07 -0500"_s},
                                                        {"Europe/Zurich", u"2009-03-01 20:05:07 +0100"_s},
                                                        {":/usr/share/zoneinfo/Asia/Tokyo", u"2009-03-02 04:05:07 +0900"_s},
                                                        {"America/New_York", u"2009-03-01 14:05:07 -0500"_s}};
        for (const auto &[zone, text] : zones) {
            qputenv("TZ", zone);
            tzset();
            QCOMPARE(CalendarDate::storedText(CalendarDate::calendarDate(instant)), text);
            // 999 ms later is still the same whole second, so the text must not change, whether or
            // not an earlier result is reused.
            QCOMPARE(CalendarDate::storedText(CalendarDate::calendarDate(instant.addMSecs(999))), text);
        }
        // Without TZ the machine's own zone applies, which the test cannot know, so the expected
        // text comes from Qt's conversion instead of a literal.
        qunsetenv("TZ");
        tzset();
        QCOMPARE(CalendarDate::storedText(CalendarDate::calendarDate(instant)), CalendarDate::storedText(instant.toLocalTime()));
    }

    // One instant, told in the zone each date carries.
    void datesFormatInTheirOwnZone_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("time");
        const QDateTime instant(QDate(2009, 3, 1), QTime(19, 5), Qt::UTC);
        QTest::newRow("universal") << instant << u"7:05 PM"_s;
        // The offset is 19800 seconds, or five and a half hours: 19:05 becomes 00:35 on the
        // following day, shown as 12:35 AM.
        QTest::newRow("offset") << instant.toOffsetFromUtc(5 * 3600 + 1800) << u"12:35 AM"_s;
        QTest::newRow("named zone") << instant.toTimeZone(QTimeZone("Europe/Zurich")) << u"8:05 PM"_s;
        QTest::newRow("local") << instant.toLocalTime() << u"2:05 PM"_s;
    }

    void datesFormatInTheirOwnZone()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, time);
        // Some ICU data puts a narrow no-break space (U+202F) before AM and PM. Replacing it with
        // a plain space lets the same expected text hold for either form.
        QCOMPARE(IcuSupport::formatDate(date, UDAT_NONE, UDAT_SHORT).replace(QChar(0x202F), u' '), time);
    }

    // A date alone is the day of the instant in the date's own zone, whatever day was asked
    // for before with the same formatter (the rows run in this order).
    void aDateAloneIsItsDayInItsZone_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<QString>("fullText");
        const QDateTime morning(QDate(2009, 3, 1), QTime(11, 0), Qt::UTC);
        // The next row is one second later, but on another day. Keep such neighbours together: a
        // formatter that remembers the last day it formatted is tested right at the edge of that
        // day.
        QTest::newRow("local, last second of the day") << local(2009, 3, 1, 23, 59, 59) << u"3/1/09"_s << u"Sunday, March 1, 2009"_s;
        QTest::newRow("local, midnight after") << local(2009, 3, 2, 0, 0, 0) << u"3/2/09"_s << u"Monday, March 2, 2009"_s;
        // 20:00 in New York is 01:00 UTC on 2 March, so a day worked out in UTC would be one too
        // late.
        QTest::newRow("local, evening already the next day in UTC") << local(2009, 3, 1, 20, 0) << u"3/1/09"_s << u"Sunday, March 1, 2009"_s;
        QTest::newRow("local, first second of the day") << local(2009, 3, 1, 0, 0, 1) << u"3/1/09"_s << u"Sunday, March 1, 2009"_s;
        // This day lasts 23 hours, as the clock jumps from 02:00 to 03:00. Code that assumes 86400
        // seconds in a day would misplace its end.
        QTest::newRow("local, the clock moved forward") << local(2009, 3, 8, 3, 30) << u"3/8/09"_s << u"Sunday, March 8, 2009"_s;
        QTest::newRow("universal") << morning << u"3/1/09"_s << u"Sunday, March 1, 2009"_s;
        // One instant, 11:00 UTC, falls on two dates: fourteen hours east it is 01:00 on 2 March,
        // and eleven hours west, in the next row, exactly midnight at the start of 1 March.
        QTest::newRow("universal, the same instant fourteen hours east") << morning.toOffsetFromUtc(14 * 3600) << u"3/2/09"_s << u"Monday, March 2, 2009"_s;
        QTest::newRow("universal, the same instant eleven hours west") << morning.toOffsetFromUtc(-11 * 3600) << u"3/1/09"_s << u"Sunday, March 1, 2009"_s;
        // Tokyo is nine hours ahead: 15:30 UTC is 00:30 on 2 March, while 14:30 UTC in the next
        // row is 23:30 on 1 March.
        QTest::newRow("named zone, past its midnight")
            << QDateTime(QDate(2009, 3, 1), QTime(15, 30), Qt::UTC).toTimeZone(QTimeZone("Asia/Tokyo")) << u"3/2/09"_s << u"Monday, March 2, 2009"_s;
        QTest::newRow("named zone, before its midnight")
            << QDateTime(QDate(2009, 3, 1), QTime(14, 30), Qt::UTC).toTimeZone(QTimeZone("Asia/Tokyo")) << u"3/1/09"_s << u"Sunday, March 1, 2009"_s;
        // Same day and month as the first row, so an answer reused without regard to the year
        // would be caught.
        QTest::newRow("a year later") << local(2010, 3, 1, 12, 0) << u"3/1/10"_s << u"Monday, March 1, 2010"_s;
    }

    void aDateAloneIsItsDayInItsZone()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, shortText);
        QFETCH(QString, fullText);
        QCOMPARE(CalendarDate::localizedShortFormatString(date), shortText);
        QCOMPARE(IcuSupport::formatDate(date, UDAT_FULL, UDAT_NONE), fullText);
        // With the time, each instant is formatted anew.
        QCOMPARE(IcuSupport::formatDate(date, UDAT_SHORT, UDAT_SHORT).section(u',', 0, 0), shortText);
    }

    // Threads that format at once, each meeting formatters no thread has made yet, get what
    // one thread alone gets.
    void formattingOnManyThreadsAtOnce()
    {
        // One formatting request; the same style serves for both the date and the time.
        struct Case
        {
            QDateTime date;
            QLocale locale;
            UDateFormatStyle style;
        };
        std::vector<Case> cases;
        const QDateTime instant(QDate(2011, 7, 14), QTime(6, 45), Qt::UTC);
        for (const char *locale : {"en_US", "de_DE", "fr_FR", "ja_JP"}) {
            // The offsets count quarter hours, from -40 (ten hours west) to 48 (twelve hours east)
            // in whole-hour steps. That makes 23 offsets and, with four locales and two styles,
            // 184 cases. Each offset also shifts the instant by as many minutes, so the texts
            // differ in their minutes too.
            for (int quarters = -40; quarters <= 48; quarters += 4) {
                for (UDateFormatStyle style : {UDAT_SHORT, UDAT_MEDIUM})
                    cases.push_back({instant.addSecs(quarters * 60).toOffsetFromUtc(quarters * 900), QLocale(QString::fromLatin1(locale)), style});
            }
        }
        constexpr int Threads = 6;
        constexpr int Rounds = 20;
        // Sized before the threads start, so the outer vector does not reallocate and each thread
        // writes to its own element without a lock.
        std::vector<std::vector<QString>> results(Threads);
        std::latch start(Threads);
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            // t is captured by value because the loop goes on changing it. The rest is captured by
            // reference and stays alive until the threads are joined below.
            threads.emplace_back([&, t] {
                std::vector<QString> &got = results[size_t(t)];
                got.resize(cases.size());
                // No thread goes on until all six have arrived, which makes their first calls to
                // the formatters overlap.
                start.arrive_and_wait();
                // Each thread walks the cases from its own place, so that all make and use
                // formatters together.
                for (int round = 0; round < Rounds; ++round) {
                    for (size_t i = 0; i < cases.size(); ++i) {
                        // Since 7 shares no factor with the 184 cases, a round visits each case
                        // exactly once; thread 1 begins its first round at 13, 20, 27. If the
                        // number of cases became a multiple of 7, some would be skipped and their
                        // results stay empty.
                        const size_t at = (i * 7 + size_t(t) * 13 + size_t(round)) % cases.size();
                        const Case &c = cases[at];
                        const QString text = IcuSupport::formatDate(c.date, c.style, c.style, c.locale);
                        // The first round records the text and later rounds must repeat it. A
                        // mismatch is stored as marked text, which no later round can match again,
                        // so it survives until the comparison below.
                        if (round == 0 || got[at] == text)
                            got[at] = text;
                        else
                            got[at] = u"changed from round to round: "_s + text;
                    }
                }
            });
        }
        // Joined before any check: a failing QCOMPARE returns from the function, and destroying a
        // thread that is still joinable would terminate the program. Joining also makes the
        // threads' results visible here.
        for (std::thread &thread : threads)
            thread.join();
        for (size_t i = 0; i < cases.size(); ++i) {
            // The reference is made after the threads have run; made earlier, it could have
            // created the formatters for them and removed the race under test.
            const QString alone = IcuSupport::formatDate(cases[i].date, cases[i].style, cases[i].style, cases[i].locale);
            // Without this check, a formatter that returned nothing everywhere would still agree
            // with itself.
            QVERIFY(!alone.isEmpty());
            for (int t = 0; t < Threads; ++t)
                QCOMPARE(results[size_t(t)][i], alone);
        }
    }

    // The system zone is kept between dates, but never past a change of TZ.
    void localTimesFollowTheZoneSet()
    {
        const QByteArray before = qgetenv("TZ");
        const auto restore = qScopeGuard([&before] {
            qputenv("TZ", before);
            tzset();
        });
        for (const char *zone : {"Europe/Zurich", "Asia/Kolkata", "America/New_York"}) {
            qputenv("TZ", zone);
            tzset();
            // Noon is built anew in each zone, so the text stays the same while the instant moves.
            // With Zurich's zone left over, noon in Kolkata (06:30 UTC) would read 7:30 AM.
            QCOMPARE(IcuSupport::formatDate(local(2009, 3, 1, 12, 0), UDAT_NONE, UDAT_SHORT).replace(QChar(0x202F), u' '), u"12:00 PM"_s);
        }
    }

    void storedTextRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("winter") << u"2009-03-01 14:05:00 -0500"_s << true;
        QTest::newRow("summer") << u"2009-07-01 09:00:00 -0400"_s << true;
        // This offset is not New York's, so the round trip succeeds only if the parsed date keeps
        // the offset from the text instead of turning to local time.
        QTest::newRow("east") << u"2012-12-31 23:59:59 +0530"_s << true;
        QTest::newRow("no zone") << u"2009-03-01 14:05:00"_s << false;
        QTest::newRow("bad month") << u"2009-13-01 14:05:00 -0500"_s << false;
        QTest::newRow("garbage") << u"yesterday"_s << false;
    }

    void storedTextRoundTrips()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const QDateTime date = CalendarDate::fromStoredText(text);
        QCOMPARE(date.isValid(), valid);
        // Rejected text yields an invalid date, which has no text to compare.
        if (valid)
            QCOMPARE(CalendarDate::storedText(date), text);
    }

    void dayBoundaries()
    {
        // Midnight is at -0500 and the end of the day at -0400, only 22:59:59 apart. Adding 24
        // hours to midnight would reach 01:00 on the next day; the end is the last whole second of
        // the same date.
        const QDateTime noon = local(2009, 3, 8, 12, 30); // the day clocks go forward
        QCOMPARE(CalendarDate::calendarDateAtStartOfDay(noon), local(2009, 3, 8, 0, 0, 0));
        QCOMPARE(CalendarDate::calendarDateAtEndOfDay(noon), local(2009, 3, 8, 23, 59, 59));
    }

    // A result of 1 means that date is later than other, -1 that it is earlier, and 0 that the two
    // count as equal at that coarseness.
    void coarseComparisons_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("other");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("monthAndYear");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("oneDay");
        QTest::addColumn<int>("twoDay");
        QTest::newRow("same day") << local(2009, 3, 1, 23, 59) << local(2009, 3, 1, 0, 0) << 0 << 0 << 0 << 0 << 0;
        // Though just one day apart, these dates are unequal even to the tolerant comparisons: the
        // tolerance of one or two days holds only within the same month. The "month end" row shows
        // the same in the other direction.
        QTest::newRow("day before") << local(2009, 3, 1) << local(2009, 2, 28) << 1 << 1 << 0 << 1 << 1;
        QTest::newRow("next year") << local(2009, 3, 1) << local(2010, 1, 1) << -1 << -1 << -1 << -1 << -1;
        QTest::newRow("month end") << local(2009, 1, 31) << local(2009, 2, 1) << -1 << -1 << 0 << -1 << -1;
        QTest::newRow("one apart") << local(2009, 3, 5) << local(2009, 3, 6) << -1 << 0 << 0 << 0 << 0;
        // Two days exceed the one-day tolerance but not the two-day one, so only the last column
        // is 0 besides month and year.
        QTest::newRow("two apart") << local(2009, 3, 5) << local(2009, 3, 7) << -1 << 0 << 0 << -1 << 0;
        QTest::newRow("two before") << local(2009, 3, 5) << local(2009, 3, 3) << 1 << 0 << 0 << 1 << 0;
        QTest::newRow("three apart") << local(2009, 3, 5) << local(2009, 3, 8) << -1 << 0 << 0 << -1 << -1;
        QTest::newRow("month later") << local(2009, 3, 5) << local(2009, 5, 1) << -1 << -1 << 0 << -1 << -1;
    }

    void coarseComparisons()
    {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, other);
        QFETCH(int, day);
        QFETCH(int, monthAndYear);
        QFETCH(int, year);
        QFETCH(int, oneDay);
        QFETCH(int, twoDay);
        QCOMPARE(CalendarDate::corseCompare(date, other), day);
        QCOMPARE(CalendarDate::compareMonthAndYear(date, other), monthAndYear);
        QCOMPARE(CalendarDate::compareYear(date, other), year);
        QCOMPARE(CalendarDate::oneDayCorseCompare(date, other), oneDay);
        QCOMPARE(CalendarDate::twoDayCorseCompare(date, other), twoDay);
    }

    void localizedTexts_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<QString>("medium");
        QTest::addColumn<QString>("longText");
        QTest::addColumn<QString>("monthText");
        QTest::newRow("en_US") << QLocale(u"en_US"_s) << u"3/1/09"_s << u"Mar 1, 2009"_s << u"March 1, 2009"_s << u"Mar 2009"_s;
        QTest::newRow("de_DE") << QLocale(u"de_DE"_s) << u"01.03.09"_s << u"01.03.2009"_s << u"1. März 2009"_s << u"März 2009"_s;
    }

    void localizedTexts()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, shortText);
        QFETCH(QString, medium);
        QFETCH(QString, longText);
        QFETCH(QString, monthText);
        QLocale::setDefault(locale);
        // Late in the evening: the text shows the local day, not the UTC one.
        const QDateTime date = local(2009, 3, 1, 22, 30);
        QCOMPARE(CalendarDate::localizedShortFormatString(date), shortText);
        QCOMPARE(CalendarDate::localizedMediumFormatString(date), medium);
        QCOMPARE(CalendarDate::localizedLongFormatString(date), longText);
        QCOMPARE(CalendarDate::monthAndYearTextFormat(date), monthText);
        // The numeric forms are the same in both locales, so they need no column of their own.
        QCOMPARE(CalendarDate::monthFormat(date), u"3"_s);
        QCOMPARE(CalendarDate::monthAndYearFormat(date), u"3 2009"_s);
    }

    void iso8601_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("utc");
        QTest::newRow("zulu") << u"2009-03-01T14:05:00Z"_s << QDateTime(QDate(2009, 3, 1), QTime(14, 5), Qt::UTC);
        QTest::newRow("offset") << u"2009-03-01T14:05:00-0500"_s << QDateTime(QDate(2009, 3, 1), QTime(19, 5), Qt::UTC);
        // Going back two hours from 01:00 crosses both midnight and the end of the month, giving
        // 23:00 on 28 February.
        QTest::newRow("east") << u"2009-03-01T01:00:00+0200"_s << QDateTime(QDate(2009, 2, 28), QTime(23, 0), Qt::UTC);
        // An invalid expected date marks text that must be refused. The offset is mandatory and
        // takes the form Z or +hhmm; with a colon it is not accepted.
        QTest::newRow("no zone") << u"2009-03-01T14:05:00"_s << QDateTime();
        QTest::newRow("colon zone") << u"2009-03-01T14:05:00-05:00"_s << QDateTime();
        QTest::newRow("date only") << u"2009-03-01"_s << QDateTime();
        QTest::newRow("empty") << QString() << QDateTime();
    }

    void iso8601()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, utc);
        const QDateTime read = ISO8601::zyrfDateFromISO8601String(text);
        QCOMPARE(read.isValid(), utc.isValid());
        // QDateTime equality compares instants, so the zone that the result carries is not checked
        // here.
        if (utc.isValid())
            QCOMPARE(read, utc);
    }

    void iso8601WritesLocalTime()
    {
        const QDateTime instant(QDate(2009, 3, 1), QTime(19, 5), Qt::UTC);
        // Written with the offset in force on that date: -0500 in March before the clocks change,
        // -0400 for the July date below.
        QCOMPARE(ISO8601::zyrfISO8601String(instant), u"2009-03-01T14:05:00-0500"_s);
        QCOMPARE(ISO8601::zyrfISO8601StringFromDate(local(2009, 7, 4, 9, 30)), u"2009-07-04T09:30:00-0400"_s);
        QCOMPARE(ISO8601::zyrfDateFromISO8601String(ISO8601::zyrfISO8601String(instant)), instant);
    }

    void intervalCounts()
    {
        // The index is the interval type used throughout the Calendar tests: 0 week, 1 two weeks,
        // 2 month, 3 quarter, 4 year, 5 day. Index 6 and the -1 below are unknown types and count
        // 0.
        const QList<int> expected{52, 26, 12, 4, 1, 365, 0};
        for (int type = 0; type < expected.size(); ++type)
            QCOMPARE(Calendar::intervalCountInYear(type), expected[type]);
        QCOMPARE(Calendar::intervalCountInYear(-1), 0);
    }

    void numberOfIntervals_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<int>("count");
        // Five whole months have passed, and 5 / 3 leaves one full quarter; incomplete intervals
        // are dropped.
        QTest::newRow("quarter of five months") << 3 << local(2009, 1, 1) << local(2009, 6, 30) << 1;
        // 35 days are five weeks, which hold two full pairs.
        QTest::newRow("two weeks over five") << 1 << local(2009, 3, 1) << local(2009, 4, 5) << 2;
        QTest::newRow("weeks short of one") << 0 << local(2009, 3, 1, 12) << local(2009, 3, 8, 11) << 0;
        // Two months after 31 January would be 31 March, one day past the end, so just one month
        // counts.
        QTest::newRow("months") << 2 << local(2009, 1, 31) << local(2009, 3, 30) << 1;
        QTest::newRow("years") << 4 << local(2008, 2, 29) << local(2012, 2, 29) << 4;
        // Only 47 hours pass between these noons, yet they are two calendar days; dividing seconds
        // by 86400 would give 1.
        QTest::newRow("days across a clock change") << 5 << local(2009, 3, 7, 12) << local(2009, 3, 9, 12) << 2;
        QTest::newRow("backwards") << 2 << local(2009, 6, 1) << local(2009, 1, 1) << -5;
        QTest::newRow("unknown type") << 9 << local(2009, 1, 1) << local(2010, 1, 1) << 0;
    }

    void numberOfIntervals()
    {
        QFETCH(int, type);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(int, count);
        QCOMPARE(Calendar().numberOfIntervals(type, from, to), count);
    }

    void addingIntervals_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDateTime>("expected");
        // Must stay equal to the date literal in addingIntervals, from which the expected values
        // are counted.
        const QDateTime start = local(2009, 1, 31, 9);
        QTest::newRow("week") << 0 << 2 << local(2009, 2, 14, 9);
        QTest::newRow("two weeks") << 1 << 1 << local(2009, 2, 14, 9);
        // February 2009 has no day 31, so the day is clamped to 28; the quarter row likewise ends
        // on 30 April.
        QTest::newRow("month clamps") << 2 << 1 << local(2009, 2, 28, 9);
        QTest::newRow("quarter") << 3 << 1 << local(2009, 4, 30, 9);
        QTest::newRow("year") << 4 << -1 << local(2008, 1, 31, 9);
        QTest::newRow("day") << 5 << 3 << local(2009, 2, 3, 9);
        // An unknown type leaves the date as it was, unlike rounding down, which reports an error.
        QTest::newRow("unknown") << 6 << 3 << start;
    }

    void addingIntervals()
    {
        QFETCH(int, type);
        QFETCH(int, count);
        QFETCH(QDateTime, expected);
        QCOMPARE(Calendar().dateByAddingInterval(type, count, local(2009, 1, 31, 9)), expected);
    }

    void roundingDown_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("expected");
        // August lies in the third quarter, which begins on 1 July. The result is midnight at the
        // start of the interval.
        QTest::newRow("quarter") << 3 << local(2009, 8, 15) << local(2009, 7, 1, 0);
        QTest::newRow("first quarter") << 3 << local(2009, 3, 31) << local(2009, 1, 1, 0);
        QTest::newRow("week from Sunday") << 0 << local(2009, 3, 1, 18) << local(2009, 3, 1, 0);
        QTest::newRow("week from Saturday") << 0 << local(2009, 3, 7, 18) << local(2009, 3, 1, 0);
        // 2009-03-01 is in week 10 (even) of a Sunday-first calendar, 2009-03-08 in week 11.
        QTest::newRow("two weeks, even week") << 1 << local(2009, 3, 4) << local(2009, 3, 1, 0);
        // 10 March belongs to the odd week that starts on the 8th, so rounding goes back one more
        // week to the even one, 1 March.
        QTest::newRow("two weeks, odd week") << 1 << local(2009, 3, 10) << local(2009, 3, 1, 0);
        QTest::newRow("month") << 2 << local(2009, 3, 31, 23, 59) << local(2009, 3, 1, 0);
        QTest::newRow("year") << 4 << local(2009, 12, 31) << local(2009, 1, 1, 0);
        QTest::newRow("day") << 5 << local(2009, 3, 8, 13) << local(2009, 3, 8, 0);
    }

    void roundingDown()
    {
        QFETCH(int, type);
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, expected);
        // The locale is given explicitly because it decides the first day of the week; a
        // Monday-first calendar would put Sunday 1 March in the week before.
        const Calendar calendar(QLocale(u"en_US"_s));
        QCOMPARE(calendar.dateByRoundingDownDate(date, type), expected);
    }

    void roundingDownAnUnknownTypeIsAnError()
    {
        // Announced before the call, which is expected to log this critical message and return an
        // invalid date.
        QTest::ignoreMessage(QtCriticalMsg, "We would always have a date here");
        QVERIFY(!Calendar().dateByRoundingDownDate(local(2009, 3, 1), 7).isValid());
    }

    void unitNames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("capitalize");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("name");
        // A count of zero or less has no name, even for a known type, and "unknown" stays in lower
        // case when capitals are asked for.
        QTest::newRow("none") << 0 << false << 0 << u"unknown"_s;
        QTest::newRow("one week") << 0 << false << 1 << u"week"_s;
        QTest::newRow("weeks") << 0 << false << 3 << u"weeks"_s;
        QTest::newRow("Week") << 0 << true << 1 << u"Week"_s;
        // This name is already plural, so a count of 1 or 3 makes no difference to it.
        QTest::newRow("two weeks") << 1 << false << 3 << u"two weeks"_s;
        QTest::newRow("Two Weeks") << 1 << true << 1 << u"Two Weeks"_s;
        QTest::newRow("Quarters") << 3 << true << 2 << u"Quarters"_s;
        QTest::newRow("month") << 2 << false << 1 << u"month"_s;
        QTest::newRow("Years") << 4 << true << 5 << u"Years"_s;
        QTest::newRow("days") << 5 << false << 2 << u"days"_s;
        QTest::newRow("unknown type") << 8 << true << 1 << u"unknown"_s;
        QTest::newRow("negative") << 2 << true << -1 << u"unknown"_s;
    }

    void unitNames()
    {
        QFETCH(int, type);
        QFETCH(bool, capitalize);
        QFETCH(int, count);
        QFETCH(QString, name);
        QCOMPARE(Calendar::calendarUnitNameForIntervalType(type, capitalize, count), name);
    }

    void sameDay()
    {
        const Calendar calendar;
        QVERIFY(calendar.dateOnSameDayAsDate(local(2009, 3, 1, 0, 0), local(2009, 3, 1, 23, 59)));
        // Same day and month a year apart: the year has to be part of the comparison.
        QVERIFY(!calendar.dateOnSameDayAsDate(local(2009, 3, 1), local(2010, 3, 1)));
    }
};

// Needs no display, as it creates a QCoreApplication. The generated moc source is included after
// it because the test class exists only in this source file.
QTEST_GUILESS_MAIN(TestDates)
#include "tst_dates.moc"
