/*
 * Checks the free functions of TimelineGeometry, which turn hours, times and pointer travel into
 * row labels, rectangles, hit zones and new times. Each slot named with _data fills a table, and
 * Qt Test runs the slot of the same name once per row, where QFETCH must use the column's exact
 * name and type. The two clock-change tests chain the functions: a span is moved, laid out again
 * and compared with the real time elapsed since midnight. Times are built in named zones, so the
 * results do not hang on the zone of the machine, and no state is kept between rows.
 */
#include "panes/workday/TimelineGeometry.h"

#include <QLocale>
#include <QTimeZone>
#include <QtTest>

using namespace Qt::StringLiterals;
namespace TG = TimelineGeometry;

// The day timeline's rules without a widget: labels, rounding, boxes, hit zones, moves.
class TestTimelineGeometry : public QObject
{
    Q_OBJECT

private:
    // The default day, 3 March 2009, has no clock change in New York, so an hour on the clock is
    // also an hour of real time. Rows that cross midnight pass day 2 or 4.
    static QDateTime at(int hour, int minute, int day = 3) { return QDateTime(QDate(2009, 3, day), QTime(hour, minute), QTimeZone("America/New_York")); }

private Q_SLOTS:
    void hourLabels_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("twentyFour");
        QTest::addColumn<QStringList>("labels");
        // The number of rows in this table fits end + 17 - start, with one as the least: 8 and 5
        // give 14, 0 and 0 give 17, 20 and 17 give 14. For 23 and 0 the sum is -6, so a single
        // label is left.
        QTest::newRow("first values, 12-hour") << 8 << 5 << false
                                               << QStringList{u"8:00"_s, u"9:00"_s, u"10:00"_s, u"11:00"_s, u"12:00"_s, u"1:00"_s, u"2:00"_s,
                                                              u"3:00"_s, u"4:00"_s, u"5:00"_s,  u"6:00"_s,  u"7:00"_s,  u"8:00"_s, u"9:00"_s};
        QTest::newRow("first values, 24-hour") << 8 << 5 << true
                                               << QStringList{u"8:00"_s,  u"9:00"_s,  u"10:00"_s, u"11:00"_s, u"12:00"_s, u"13:00"_s, u"14:00"_s,
                                                              u"15:00"_s, u"16:00"_s, u"17:00"_s, u"18:00"_s, u"19:00"_s, u"20:00"_s, u"21:00"_s};
        // On the 12-hour clock midnight and noon both read 12:00 and nothing marks the half of the
        // day, so a label's text does not identify its row; its index does.
        QTest::newRow("midnight start, 12-hour") << 0 << 0 << false << QStringList{u"12:00"_s, u"1:00"_s, u"2:00"_s, u"3:00"_s, u"4:00"_s,  u"5:00"_s,
                                                                                   u"6:00"_s,  u"7:00"_s, u"8:00"_s, u"9:00"_s, u"10:00"_s, u"11:00"_s,
                                                                                   u"12:00"_s, u"1:00"_s, u"2:00"_s, u"3:00"_s, u"4:00"_s};
        // Midnight on the 24-hour clock is 0:00, never noon.
        QTest::newRow("midnight start, 24-hour") << 0 << 0 << true << QStringList{u"0:00"_s,  u"1:00"_s,  u"2:00"_s,  u"3:00"_s,  u"4:00"_s,  u"5:00"_s,
                                                                                  u"6:00"_s,  u"7:00"_s,  u"8:00"_s,  u"9:00"_s,  u"10:00"_s, u"11:00"_s,
                                                                                  u"12:00"_s, u"13:00"_s, u"14:00"_s, u"15:00"_s, u"16:00"_s};
        // The last rows run past midnight: the 24-hour labels wrap to 0.
        QTest::newRow("late end wraps at 24") << 20 << 17 << true
                                              << QStringList{u"20:00"_s, u"21:00"_s, u"22:00"_s, u"23:00"_s, u"0:00"_s, u"1:00"_s, u"2:00"_s,
                                                             u"3:00"_s,  u"4:00"_s,  u"5:00"_s,  u"6:00"_s,  u"7:00"_s, u"8:00"_s, u"9:00"_s};
        // A start after the end still leaves one row.
        QTest::newRow("start after end") << 23 << 0 << false << QStringList{u"11:00"_s};
    }
    void hourLabels()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(bool, twentyFour);
        QFETCH(QStringList, labels);
        QCOMPARE(TG::hourLabels(start, end, twentyFour), labels);
        // The count takes no clock choice, so it has to match the list for both the 12-hour and
        // the 24-hour rows.
        QCOMPARE(TG::labelCount(start, end), labels.size());
    }

    void clockOfLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("twentyFour");
        // The locales are named rather than taken from the system, so the outcome is the same on
        // every machine's settings.
        QTest::newRow("en_US") << u"en_US"_s << false;
        QTest::newRow("de_DE") << u"de_DE"_s << true;
        QTest::newRow("fr_FR") << u"fr_FR"_s << true;
        QTest::newRow("en_AU") << u"en_AU"_s << false;
    }
    void clockOfLocale()
    {
        QFETCH(QString, locale);
        QFETCH(bool, twentyFour);
        QCOMPARE(TG::usesTwentyFourHourClock(QLocale(locale)), twentyFour);
    }

    void quarterHours_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("rounded");
        // The pairs 6/7, 22/23, 36/37 and 52/53 pin the edges of uneven bands: 7 to 22 give 15 and
        // 37 to 52 give 45, but only 23 to 36 give 30. Plain rounding to the nearest multiple
        // would send 7 to 0 and 37 to 30 and fail here. Negative minutes mirror positive ones, and
        // values past the hour are not wrapped: 53 gives 60 and 77 gives 75.
        const std::initializer_list<std::pair<int, int>> rows{{0, 0},   {6, 0},   {7, 15},  {22, 15},  {23, 30}, {36, 30},   {37, 45},
                                                              {52, 45}, {53, 60}, {60, 60}, {-7, -15}, {-6, 0},  {-53, -60}, {77, 75}};
        for (const auto &[minutes, rounded] : rows)
            QTest::addRow("%d", minutes) << minutes << rounded;
    }
    void quarterHours()
    {
        QFETCH(int, minutes);
        QFETCH(int, rounded);
        QCOMPARE(TG::roundToQuarterHour(minutes), rounded);
    }

    void boxes_data()
    {
        QTest::addColumn<QList<QDateTime>>("dates"); // start and end of each event
        QTest::addColumn<QList<QRectF>>("rects");
        // A view of 227 x 560 with 14 rows of 40 from 8:00: the free width is 200.
        QTest::newRow("one event") << QList<QDateTime>{at(9, 0), at(10, 30)} << QList<QRectF>{{31, 40, 184, 60}};
        // Five minutes would be 40 * 5 / 60, about 3.3 points, so the least height of 13 applies.
        QTest::newRow("short event is 13 high") << QList<QDateTime>{at(9, 0), at(9, 5)} << QList<QRectF>{{31, 40, 184, 13}};
        // 20:00 is 12 rows below 8:00, hence a top of 480. Five hours would need 200 points, but
        // the box is cut at the view's bottom: 560 - 480 = 80.
        QTest::newRow("ends the next day") << QList<QDateTime>{at(20, 0), at(1, 0, 4)} << QList<QRectF>{{31, 480, 184, 80}};
        // An end before the start gives no negative height; the box keeps its top and gets the
        // least height.
        QTest::newRow("ends the day before") << QList<QDateTime>{at(9, 0), at(10, 0, 2)} << QList<QRectF>{{31, 40, 184, 13}};
        // An event that starts just when another ends does not overlap it, so both keep the full
        // width of 184.
        QTest::newRow("apart") << QList<QDateTime>{at(9, 0), at(10, 0), at(10, 0), at(11, 0)} << QList<QRectF>{{31, 40, 184, 40}, {31, 80, 184, 40}};
        // Overlapping events share the width in as many columns as overlap at once.
        QTest::newRow("overlapping") << QList<QDateTime>{at(9, 0), at(11, 0), at(10, 0), at(12, 0)} << QList<QRectF>{{31, 40, 92, 80}, {123, 80, 92, 80}};
        QTest::newRow("third alone") << QList<QDateTime>{at(9, 0), at(11, 0), at(10, 0), at(12, 0), at(14, 0), at(15, 0)}
                                     << QList<QRectF>{{31, 40, 92, 80}, {123, 80, 92, 80}, {31, 240, 184, 40}};
        // Columns go by start time, not by place in the list: the 9:00 event gets the left column
        // though it comes second. The rectangles still come back in the order of the input.
        QTest::newRow("two, listed later first") << QList<QDateTime>{at(10, 0), at(12, 0), at(9, 0), at(11, 0)}
                                                 << QList<QRectF>{{123, 80, 92, 80}, {31, 40, 92, 80}};
        // Kept as a fraction because 184 does not divide evenly by 3; column widths are not
        // rounded to whole points.
        const qreal third = 184.0 / 3;
        QTest::newRow("three at once") << QList<QDateTime>{at(9, 0), at(12, 0), at(10, 0), at(13, 0), at(11, 0), at(14, 0)}
                                       << QList<QRectF>{{31, 40, third, 120}, {31 + third, 80, third, 120}, {31 + 2 * third, 120, third, 120}};
        // The first column is free again when the third begins: two columns are enough.
        QTest::newRow("a chain of three") << QList<QDateTime>{at(9, 0), at(11, 0), at(10, 0), at(12, 0), at(11, 30), at(13, 0)}
                                          << QList<QRectF>{{31, 40, 92, 80}, {123, 80, 92, 80}, {31, 140, 92, 60}};
        const qreal fifth = 184.0 / 5;
        QTest::newRow("five at once") << QList<QDateTime>{at(9, 0),  at(14, 0),  at(9, 30), at(14, 0), at(10, 0),
                                                          at(14, 0), at(10, 30), at(14, 0), at(11, 0), at(14, 0)}
                                      << QList<QRectF>{{31, 40, fifth, 200},
                                                       {31 + fifth, 60, fifth, 180},
                                                       {31 + 2 * fifth, 80, fifth, 160},
                                                       {31 + 3 * fifth, 100, fifth, 140},
                                                       {31 + 4 * fifth, 120, fifth, 120}};
        // With equal starts the columns follow the order of the list, each 184 / 4 = 46 wide.
        QTest::newRow("four starting together") << QList<QDateTime>{at(9, 0), at(10, 0), at(9, 0), at(10, 0), at(9, 0), at(10, 0), at(9, 0), at(10, 0)}
                                                << QList<QRectF>{{31, 40, 46, 40}, {77, 40, 46, 40}, {123, 40, 46, 40}, {169, 40, 46, 40}};
    }
    void boxes()
    {
        QFETCH(QList<QDateTime>, dates);
        QFETCH(QList<QRectF>, rects);
        QList<TG::Box> boxes;
        // Dates come in pairs, so the loop steps by two; the rectangle starts empty and is for
        // layOut to fill.
        for (qsizetype i = 0; i + 1 < dates.size(); i += 2)
            boxes.append({dates.at(i), dates.at(i + 1), {}});
        // layOut writes into the list it is given. The last two arguments are the hour of the
        // first row and the number of rows, so each row is 560 / 14 = 40 high.
        TG::layOut(boxes, QSizeF(227, 560), 8, 14);
        QCOMPARE(boxes.size(), rects.size());
        // QRectF compares its coordinates with a small tolerance, which the thirds and fifths
        // need.
        for (qsizetype i = 0; i < boxes.size(); ++i)
            QCOMPARE(boxes.at(i).rect, rects.at(i));
        // Every box can be seen and grabbed: none covers another.
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            // Boxes that only touch pass: their intersection has no width or no height, and
            // isValid wants both above zero.
            for (qsizetype j = i + 1; j < boxes.size(); ++j)
                QVERIFY2(!boxes.at(i).rect.intersected(boxes.at(j).rect).isValid(), qPrintable(u"%1 and %2"_s.arg(i).arg(j)));
        }
    }

    void portions_data()
    {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<qreal>("y");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("portion");
        // The tall box spans y 40 to 100 and the short one 40 to 53, the least height that
        // boxes_data expects.
        const QRectF tall(31, 40, 184, 60), shortBox(31, 40, 184, 13);
        QTest::newRow("top edge") << tall << 42.0 << false << int(TG::Portion::Top);
        QTest::newRow("body") << tall << 70.0 << false << int(TG::Portion::Body);
        QTest::newRow("bottom edge") << tall << 97.0 << true << int(TG::Portion::Bottom);
        // A short box takes a thin top edge, thinner once selected, and no bottom edge.
        QTest::newRow("short, top") << shortBox << 42.0 << false << int(TG::Portion::Top);
        // Same point as the row before, 2 points below the top edge: selecting the box is all that
        // turns it from the top edge into the body.
        QTest::newRow("short selected, body") << shortBox << 42.0 << true << int(TG::Portion::Body);
        QTest::newRow("short, lower part") << shortBox << 52.0 << false << int(TG::Portion::Body);
    }
    void portions()
    {
        QFETCH(QRectF, box);
        QFETCH(qreal, y);
        QFETCH(bool, selected);
        QFETCH(int, portion);
        // The x of 100 lies well inside both boxes (31 to 215), so only y and the selection decide
        // the portion.
        QCOMPARE(int(TG::portionAt(box, QPointF(100, y), selected)), portion);
    }

    void moves_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<qreal>("dy");
        QTest::addColumn<int>("portion");
        QTest::addColumn<QDateTime>("newStart"); // invalid: refused
        QTest::addColumn<QDateTime>("newEnd");
        // Rows of 40 points: one step of 10 points moves each edge by 17.5 minutes before
        // the rounding.
        QTest::newRow("body one step") << at(9, 7) << at(10, 0) << 10.0 << int(TG::Portion::Body) << at(9, 30) << at(10, 15);
        // 9:30 less 17.5 minutes is 12.5 past nine, which rounds to 15; 10:15 less 17.5 is -2.5,
        // which rounds to 0. Each edge is rounded by itself, so a body move can change the length:
        // the row above goes from 53 minutes to 45.
        QTest::newRow("body one step up") << at(9, 30) << at(10, 15) << -10.0 << int(TG::Portion::Body) << at(9, 15) << at(10, 0);
        QTest::newRow("top edge") << at(9, 0) << at(10, 0) << 10.0 << int(TG::Portion::Top) << at(9, 15) << at(10, 0);
        QTest::newRow("bottom edge") << at(9, 0) << at(10, 0) << 10.0 << int(TG::Portion::Bottom) << at(9, 0) << at(10, 15);
        // 50 + 17.5 = 67.5 minutes past nine rounds to 75, that is 10:15. Rounding has to allow
        // more than 60 for this to work.
        QTest::newRow("minutes carry into the hour") << at(9, 50) << at(10, 50) << 10.0 << int(TG::Portion::Body) << at(10, 15) << at(11, 15);
        QTest::newRow("and back out of it") << at(9, 0) << at(10, 0) << -10.0 << int(TG::Portion::Body) << at(8, 45) << at(9, 45);
        // 23:50 rounds to 75 minutes past 23:00, so the end moves on to 0:15 of the next day
        // rather than back to the start of the same one.
        QTest::newRow("past midnight") << at(23, 45) << at(23, 50) << 10.0 << int(TG::Portion::Bottom) << at(23, 45) << at(0, 15, 4);
        // The top lands at 9:15, exactly on the end. A span of no length is refused, not just one
        // turned around.
        QTest::newRow("top past the end") << at(9, 0) << at(9, 15) << 10.0 << int(TG::Portion::Top) << QDateTime() << QDateTime();
        // The bottom goes to 15 - 17.5 = -2.5 minutes, rounded to 9:00, which equals the start and
        // is refused too.
        QTest::newRow("bottom above the start") << at(9, 0) << at(9, 15) << -10.0 << int(TG::Portion::Bottom) << QDateTime() << QDateTime();
    }
    void moves()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(qreal, dy);
        QFETCH(int, portion);
        QFETCH(QDateTime, newStart);
        QFETCH(QDateTime, newEnd);
        const std::optional<TG::Span> moved = TG::moved({start, end}, dy, 40, TG::Portion(portion));
        // An invalid newStart in the table stands for a refused move, so this checks both
        // outcomes; the times are compared only when there is a result.
        QCOMPARE(moved.has_value(), newStart.isValid());
        if (moved) {
            QCOMPARE(moved->start, newStart);
            QCOMPARE(moved->end, newEnd);
        }
    }

    // On the day clocks go forward (8 March 2009 in New York), a move keeps the wall
    // clock: an hour of the timeline is an hour of the day as shown.
    void daylightSavingDay()
    {
        const QTimeZone zone("America/New_York");
        const QDateTime start(QDate(2009, 3, 8), QTime(1, 50), zone), end(QDate(2009, 3, 8), QTime(4, 0), zone);
        const std::optional<TG::Span> moved = TG::moved({start, end}, 10, 40, TG::Portion::Body);
        QVERIFY(moved);
        // 50 + 17.5 rounds to 75 minutes past 1:00, which would be 2:15. QTime knows no zone, so
        // adding an hour here plainly gives 3:15, the time that stands in for it.
        QCOMPARE(moved->start.time(), QTime(2, 15).addSecs(3600)); // 2:15 does not exist that day
        QCOMPARE(moved->end.time(), QTime(4, 15));
        QCOMPARE(moved->end.date(), QDate(2009, 3, 8));
        // Set by the wall clock, a time of day after the change is the one asked for.
        const QDateTime later = TG::atMinuteOfDay(start, 5 * 60 + 30);
        QCOMPARE(later.time(), QTime(5, 30));
        // The clock shows 3:40 between 1:50 and 5:30, but the skipped hour leaves 2:40 of real
        // time.
        QCOMPARE(start.secsTo(later), qint64((2 * 60 + 40) * 60)); // an hour less than the clock shows
        const QDateTime fall(QDate(2009, 11, 1), QTime(0, 30), zone);
        // The 180 minutes are read as a time on the clock. Counted as real time from midnight they
        // would end at 2:00, since an hour repeats that day.
        QCOMPARE(TG::atMinuteOfDay(fall, 3 * 60).time(), QTime(3, 0));
        // Skipped times land past the change, by as much as they were asked past 2:00.
        QCOMPARE(TG::atWallClock(start, start.date(), QTime(2, 0)), QDateTime(QDate(2009, 3, 8), QTime(3, 0), zone));
        // The last skipped minute keeps its 59 minutes, so the whole missing hour maps onto 3:00
        // to 3:59 and does not collapse to 3:00.
        QCOMPARE(TG::atWallClock(start, start.date(), QTime(2, 59)), QDateTime(QDate(2009, 3, 8), QTime(3, 59), zone));
    }

    // Both days the clocks change, in two zones: a box moved and stretched step by step
    // always stands where its event's times put it, a row an hour of elapsed time, and
    // each step is a quarter hour of real time.
    void clockChangeDays_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QStringList>("firstLabels");
        // Clocks forward drop a label and clocks back repeat one. The zones differ in which:
        // Berlin repeats 2:00, New York 1:00, so a fixed hour for the change would not pass.
        QTest::newRow("Berlin, clocks forward") << QByteArray("Europe/Berlin") << QDate(2009, 3, 29)
                                                << QStringList{u"0:00"_s, u"1:00"_s, u"3:00"_s, u"4:00"_s, u"5:00"_s};
        QTest::newRow("Berlin, clocks back") << QByteArray("Europe/Berlin") << QDate(2009, 10, 25)
                                             << QStringList{u"0:00"_s, u"1:00"_s, u"2:00"_s, u"2:00"_s, u"3:00"_s};
        QTest::newRow("New York, clocks forward") << QByteArray("America/New_York") << QDate(2009, 3, 8)
                                                  << QStringList{u"0:00"_s, u"1:00"_s, u"3:00"_s, u"4:00"_s, u"5:00"_s};
        QTest::newRow("New York, clocks back") << QByteArray("America/New_York") << QDate(2009, 11, 1)
                                               << QStringList{u"0:00"_s, u"1:00"_s, u"1:00"_s, u"2:00"_s, u"3:00"_s};
    }
    void clockChangeDays()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QStringList, firstLabels);
        const QTimeZone timeZone(zone);
        const QDateTime midnight(day, QTime(0, 0), timeZone);
        // The extra midnight argument gives the labels a date and zone; without it they are plain
        // hours. Five labels are enough to show the change in each zone.
        QCOMPARE(TG::hourLabels(0, 0, true, midnight).mid(0, 5), firstLabels);
        // Rows of 40 points from midnight.
        const QSizeF bounds(227, 17 * 40);
        const qreal row = TG::rowHeight(bounds, 17);
        QCOMPARE(row, 40.0);
        // Lays out one event alone, so it has the full width and its top and height depend on its
        // times only.
        const auto boxOf = [&bounds](const TG::Span &span) {
            QList<TG::Box> boxes{{span.start, span.end, {}}};
            TG::layOut(boxes, bounds, 0, 17);
            return boxes.first().rect;
        };
        // The box agrees with the event's real times: its top at the hours elapsed since
        // midnight, its height its length.
        const auto agrees = [&](const TG::Span &span) {
            const QRectF box = boxOf(span);
            // qFuzzyCompare is relative and fails when one side is 0 and the other only nearly so;
            // adding 1 to both sides covers a top at midnight. For 0:45 the top is 2700 / 3600 *
            // 40 = 30.
            return qFuzzyCompare(box.top() + 1, midnight.secsTo(span.start) / 3600.0 * row + 1)
                && qFuzzyCompare(box.height(), span.start.secsTo(span.end) / 3600.0 * row);
        };
        // The end is reached by adding real seconds. Building it from 1:30 on the clock would be
        // ambiguous in New York on the day that hour comes twice.
        TG::Span span{QDateTime(day, QTime(0, 45), timeZone), QDateTime(day, QTime(0, 45), timeZone).addSecs(45 * 60)};
        QVERIFY(agrees(span));
        // Moved a step at a time across the change: each a quarter hour later, never longer.
        for (int step = 0; step < 16; ++step) {
            const std::optional<TG::Span> next = TG::moved(span, 10, row, TG::Portion::Body);
            QVERIFY(next);
            // secsTo counts real time, so this holds even where the clock jumps ahead or falls
            // back between two steps.
            QCOMPARE(span.start.secsTo(next->start), qint64(15 * 60));
            QCOMPARE(next->start.secsTo(next->end), qint64(45 * 60));
            QCOMPARE(boxOf(*next).top(), boxOf(span).top() + 10);
            span = *next;
            QVERIFY2(agrees(span), qPrintable(span.start.toString(Qt::ISODate)));
        }
        // Back up across it, then stretched and shrunk by the edges.
        for (int step = 0; step < 16; ++step) {
            // An empty Span takes the place of a refused move, so no empty optional is read.
            span = TG::moved(span, -10, row, TG::Portion::Body).value_or(TG::Span{});
            QVERIFY(agrees(span));
        }
        // Sixteen steps down and sixteen up cancel out exactly: rounding must not let the event
        // drift, not even across the change.
        QCOMPARE(span.start, QDateTime(day, QTime(0, 45), timeZone));
        for (int step = 1; step <= 12; ++step) {
            span = TG::moved(span, 10, row, TG::Portion::Bottom).value_or(TG::Span{});
            // Only the end moves, so the length grows from 45 minutes by 15 a step, to 225 after
            // twelve steps.
            QCOMPARE(span.start.secsTo(span.end), qint64((45 + 15 * step) * 60));
            QVERIFY(agrees(span));
        }
        for (int step = 1; step <= 8; ++step) {
            span = TG::moved(span, 10, row, TG::Portion::Top).value_or(TG::Span{});
            // Now the start moves later, taking 15 minutes a step off the 225 left by the loop
            // before; eight steps leave 105.
            QCOMPARE(span.start.secsTo(span.end), qint64((225 - 15 * step) * 60));
            QVERIFY(agrees(span));
        }
    }

    void snapping_data()
    {
        QTest::addColumn<qreal>("travel");
        QTest::addColumn<qreal>("snapped");
        QTest::newRow("still") << 0.0 << 0.0;
        QTest::newRow("a little") << 4.0 << 0.0;
        // With rows of 40 a quarter hour is 10 points, and travel goes to the nearest multiple: 6
        // gives 10, 4 gives 0. Upward travel works alike, so -14 gives -10.
        QTest::newRow("past half a step") << 6.0 << 10.0;
        QTest::newRow("up") << -14.0 << -10.0;
        QTest::newRow("two steps") << 21.0 << 20.0;
    }
    void snapping()
    {
        QFETCH(qreal, travel);
        QFETCH(qreal, snapped);
        QCOMPARE(TG::snappedTravel(travel, 40), snapped);
    }
};

// The geometry needs no window, so the test runs with a core application only. The moc file must
// be included below because the Q_OBJECT class is declared in a source file, not a header.
QTEST_GUILESS_MAIN(TestTimelineGeometry)
#include "tst_timelinegeometry.moc"
