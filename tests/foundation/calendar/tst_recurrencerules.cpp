/*
 * Checks that ICalendarCodec::occurrences expands repeat rules correctly and within bounds, even
 * when the span asked for lies far from DTSTART. The tests wrap one event in a small calendar,
 * read its occurrences over a span, and compare them with a second reading or with fixed counts.
 * Qt Test fills a table from a slot ending in _data, then runs the slot of the same name once per
 * row.
 */
#include "foundation/calendar/ICalendarCodec.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

QByteArray calendarData(const QByteArray &body)
{
    // The body goes in as it is, so it must end with its own CRLF, or END:VCALENDAR would run on
    // from its last line.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Another//Program//EN\r\n" + body + "END:VCALENDAR\r\n";
}

} // namespace

// Repeat rules read over a span: bounded whatever the rule, and the same as walking from the start.
class TestRecurrenceRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hostileRulesAreBounded_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::newRow("a billion") << QByteArray("RRULE:FREQ=DAILY;COUNT=1000000000");
        QTest::newRow("every second, no end") << QByteArray("RRULE:FREQ=SECONDLY");
        QTest::newRow("every minute since long ago") << QByteArray("RRULE:FREQ=MINUTELY;INTERVAL=1");
    }

    void hostileRulesAreBounded()
    {
        QFETCH(QByteArray, rule);
        const QByteArray events = "BEGIN:VEVENT\r\nUID:h\r\nDTSTART:19000101T000000Z\r\n" + rule + "\r\nEND:VEVENT\r\n";
        // The 200 years hold 73,049 days, so even the daily rule has more occurrences here than
        // the limit lets through.
        const std::optional<QList<CalendarOccurrence>> found = ICalendarCodec::occurrences(
            calendarData(events), QDateTime(QDate(1900, 1, 1), QTime(0, 0), QTimeZone::utc()), QDateTime(QDate(2100, 1, 1), QTime(0, 0), QTimeZone::utc()));
        QVERIFY(found);
        QVERIFY(found->size() <= ICalendarCodec::kMaxOccurrences);
        QVERIFY(!found->isEmpty());
    }

    // A rule that began long before the span is read from the span on: what it gives there
    // is what reading it from its start gives there.
    void rulesReadFromTheSpan_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<bool>("occurs");

        const QDateTime march(QDate(2026, 3, 1), QTime(0, 0), QTimeZone::utc());
        const QDateTime april(QDate(2026, 4, 1), QTime(0, 0), QTimeZone::utc());
        QTest::newRow("weekly on two days") << QByteArray("DTSTART:20200106T090000Z") << QByteArray("FREQ=WEEKLY;BYDAY=MO,WE") << march << april << true;
        QTest::newRow("second Tuesday in a zone with summer time")
            << QByteArray("DTSTART;TZID=Europe/Berlin:20150113T090000") << QByteArray("FREQ=MONTHLY;BYDAY=2TU") << march << march.addMonths(6) << true;
        // Berlin's clocks go forward on 29 March 2026, the first day of this span.
        QTest::newRow("hourly over the change to summer time") << QByteArray("DTSTART;TZID=Europe/Berlin:20260320T000000")
                                                               << QByteArray("FREQ=HOURLY;INTERVAL=1") << march.addDays(28) << march.addDays(30) << true;
        QTest::newRow("all-day, daily") << QByteArray("DTSTART;VALUE=DATE:20200101") << QByteArray("FREQ=DAILY") << march << april << true;
        // 1 March 2026 is day 2,251 after the start, no multiple of three. Day 2,250 is 28
        // February, so the first occurrence in the span is on 3 March, and skipping ahead must
        // keep that rhythm.
        QTest::newRow("floating, daily") << QByteArray("DTSTART:20200101T090000") << QByteArray("FREQ=DAILY;INTERVAL=3") << march << april << true;
        // UNTIL is the very moment of the occurrence on 10 March, so both readings must treat the
        // boundary alike.
        QTest::newRow("until in the span") << QByteArray("DTSTART:20200101T090000Z") << QByteArray("FREQ=DAILY;UNTIL=20260310T090000Z") << march << april
                                           << true;
        QTest::newRow("until before the span") << QByteArray("DTSTART:20200101T090000Z") << QByteArray("FREQ=DAILY;UNTIL=20250101T000000Z") << march << april
                                               << false;
        // The 324th Monday is 323 weeks after 6 January 2020, which is 16 March 2026: the span
        // holds the 2nd, the 9th and the 16th.
        QTest::newRow("weekly count ending in the span")
            << QByteArray("DTSTART:20200106T090000Z") << QByteArray("FREQ=WEEKLY;COUNT=324") << march << april << true;
        // COUNT counts Fridays, not days. Counted in days, 330 would run out in November 2020,
        // while 330 Fridays last into April 2026.
        QTest::newRow("daily count with a day picked")
            << QByteArray("DTSTART:20200101T090000Z") << QByteArray("FREQ=DAILY;BYDAY=FR;COUNT=330") << march << april << true;
    }

    void rulesReadFromTheSpan()
    {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, rule);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(bool, occurs);
        const QByteArray data = calendarData("BEGIN:VEVENT\r\nUID:r\r\n" + start + "\r\nRRULE:" + rule + "\r\nEND:VEVENT\r\n");
        auto starts = [&](const QDateTime &since) {
            QList<QDateTime> found;
            // A failed reading counts as an empty list, which the rows expecting occurrences catch
            // below.
            for (const CalendarOccurrence &o : ICalendarCodec::occurrences(data, since, to).value_or(QList<CalendarOccurrence>())) {
                if (o.occurrence >= from)
                    found += o.occurrence.toUTC();
            }
            return found;
        };
        // This lies before the earliest DTSTART above, 13 January 2015. A new row must give fewer
        // than kMaxOccurrences from its start to the end of the span, or this reading is cut
        // short.
        const QList<QDateTime> fromTheStart = starts(QDateTime(QDate(2015, 1, 1), QTime(0, 0), QTimeZone::utc()));
        QCOMPARE(starts(from), fromTheStart);
        // Two empty lists compare equal, so the row also says whether there is anything to find.
        QCOMPARE(!fromTheStart.isEmpty(), occurs);
    }

    // Rules that would take millions of steps to reach the span, or search forever, give
    // what their occurrences in the span are, the first 10,000 at most.
    void hostileRulesGiveTheirOccurrencesInTheSpan_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDateTime>("first");

        const QDateTime from(QDate(2009, 1, 1), QTime(0, 0), QTimeZone::utc());
        QTest::newRow("every second") << QByteArray("FREQ=SECONDLY") << ICalendarCodec::kMaxOccurrences << from;
        QTest::newRow("every 15 seconds, by minute") << QByteArray("FREQ=MINUTELY;BYSECOND=0,15,30,45") << ICalendarCodec::kMaxOccurrences << from;
        QTest::newRow("a billion seconds, over before the span") << QByteArray("FREQ=SECONDLY;COUNT=1000000000") << 0 << QDateTime();
        // From 1970 to 2009 there are 14,245 days, or 20,512,800 minutes. The six occurrences left
        // over fall on 00:00 to 00:05 of the first day.
        QTest::newRow("minutes counted to just into the span") << QByteArray("FREQ=MINUTELY;COUNT=20512806") << 6 << from;
        QTest::newRow("a billion days") << QByteArray("FREQ=DAILY;COUNT=1000000000") << 365 << from;
        QTest::newRow("the 30th of February") << QByteArray("FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30") << 0 << QDateTime();
        // Counted from the end, day -31 needs a month of 31 days just as day 31 does, so neither
        // exists in April or June.
        QTest::newRow("the 31st of April or June") << QByteArray("FREQ=MONTHLY;BYMONTH=4,6;BYMONTHDAY=31,-31") << 0 << QDateTime();
    }

    void hostileRulesGiveTheirOccurrencesInTheSpan()
    {
        QFETCH(QByteArray, rule);
        QFETCH(int, count);
        QFETCH(QDateTime, first);
        const QDateTime from(QDate(2009, 1, 1), QTime(0, 0), QTimeZone::utc());
        // The event lasts one second, so the one begun at 23:59:59 ends just as the span opens and
        // the first one expected is at from itself.
        const QByteArray data
            = calendarData("BEGIN:VEVENT\r\nUID:h\r\nDTSTART:19700101T000000Z\r\nDTEND:19700101T000001Z\r\nRRULE:" + rule + "\r\nEND:VEVENT\r\n");
        const std::optional<QList<CalendarOccurrence>> found = ICalendarCodec::occurrences(data, from, from.addYears(1));
        QVERIFY(found);
        QCOMPARE(found->size(), count);
        if (count > 0) {
            QCOMPARE(found->first().occurrence.toUTC(), first);
            QVERIFY(found->last().occurrence < from.addYears(1));
        }
    }
};

// The main function made here creates a QCoreApplication, so no display is needed. The moc file is
// included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRecurrenceRules)
#include "tst_recurrencerules.moc"
