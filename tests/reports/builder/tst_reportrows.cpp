/*
 * Checks the arithmetic and text rules of ReportRows on rows built by hand, so no service or
 * window is needed. The helpers in the unnamed namespace make rows and turn them into the
 * dictionaries the charts read. Most checks compare those dictionaries, and so cover the exported
 * keys along with the sums. The tests with a data function run once for each named data row. No
 * test leaves state for another; what they share is the default locale, set before the first one
 * runs.
 */
#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/widgets/ColorPalette.h"
#include "reports/builder/ReportRows.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QColor>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Parses the amount from text, so an expected value such as 0.1 is exact and never passes through
// a double.
Decimal dec(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}

// A row as the service sends one: without notes, dates, quantity, taxes or a user summary.
JobEventReportRow row(const QString &name, const char *earnings, qint64 seconds, int type = JobEventGroupSpec::TimedType, uint taxable = 0)
{
    JobEventReportRow made;
    made.name = name;
    made.earnings = dec(earnings);
    made.totalTimeValue = Decimal::fromInt(seconds);
    made.type = type;
    made.taxable = taxable;
    // "own" is a marker no formatter would write. A row that still shows it later kept its given
    // text, while a merged row must show a newly made one.
    made.timeAsString = u"own"_s;
    using R = JobEventReportRow;
    // absent is a set of flags, one bit for each field without a value. A test that fills such a
    // field must clear its bit too, as consolidateQuantities() does for the quantity.
    made.absent = R::Rate | R::Quantity | R::UserLog | R::StartDate | R::EndDate | R::Notes | R::Tax1 | R::Tax2;
    return made;
}

// Keeps the order of the rows, so an index into the result is the row's place in the list.
QList<QVariantMap> dictionaries(const QList<JobEventReportRow> &rows)
{
    QList<QVariantMap> made;
    for (const JobEventReportRow &each : rows)
        made.append(each.dictionary());
    return made;
}

Decimal decimalOf(const QVariantMap &map, const QString &key)
{
    return makeDecimalFromNumber(map.value(key));
}

QStringList namesOf(const QList<QVariantMap> &rows)
{
    QStringList names;
    for (const QVariantMap &each : rows)
        names.append(each.value(u"name"_s).toString());
    return names;
}

// Goes through dictionary() instead of reading the name field, so both overloads compare what
// stands under the "name" key.
QStringList namesOf(const QList<JobEventReportRow> &rows)
{
    return namesOf(dictionaries(rows));
}

} // namespace

// The report's rows without the service: time texts, consolidation, the job event pies'
// rows with "Others", colours and the sums, all in exact decimals.
class TestReportRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Expected texts such as "0.60" need a point as the decimal separator, whatever the locale of
    // the machine running the test.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void timeText_data()
    {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << u"0"_s << u"0:00"_s;
        // Seconds short of a full minute are cut off, not rounded: 3599 seconds are 59 minutes and
        // 59 seconds, shown as 0:59.
        QTest::newRow("a second short of an hour") << u"3599"_s << u"0:59"_s;
        QTest::newRow("an hour") << u"3600"_s << u"1:00"_s;
        // Hours run on past a day: 90061 seconds are 25 hours, 1 minute and 1 second, and the text
        // says 25:01, not 1:01.
        QTest::newRow("over a day") << u"90061"_s << u"25:01"_s;
        QTest::newRow("two hours and a minute") << u"7260"_s << u"2:01"_s;
        QTest::newRow("a fraction of a second") << u"59.999"_s << u"0:00"_s;
        // Text that is no number still goes through Decimal::fromString(), and timeText() must
        // answer its result with the text for zero.
        QTest::newRow("not a number") << u"x"_s << u"0:00"_s;
    }

    void timeText()
    {
        QFETCH(QString, seconds);
        QFETCH(QString, text);
        QCOMPARE(ReportRows::timeText(Decimal::fromString(seconds)), text);
    }

    // Like rows merge whatever their case, into the first, with exact sums; others keep
    // their place and texts.
    void consolidate()
    {
        // The first, third and fifth rows agree in type and taxable flag and differ only in the
        // case of their names, so five rows become three. The fourth has the same name but another
        // taxable flag.
        const QList<JobEventReportRow> rows{
            row(u"Design"_s, "0.1", 5400, JobEventGroupSpec::TimedType, 1),
            row(u"Hosting"_s, "20", 0, JobEventGroupSpec::FlatRateType),
            row(u"design"_s, "0.2", 2700, JobEventGroupSpec::TimedType, 1),
            // Not taxable: stays apart.
            row(u"Design"_s, "7", 60, JobEventGroupSpec::TimedType, 0),
            row(u"DESIGN"_s, "0.3", 900, JobEventGroupSpec::TimedType, 1),
        };
        const QList<QVariantMap> merged = dictionaries(ReportRows::consolidate(rows));
        QCOMPARE(namesOf(merged), (QStringList{u"Design"_s, u"Hosting"_s, u"Design"_s}));
        // 0.1 + 0.2 + 0.3 is exactly 0.6 here; a sum made in doubles would come out slightly above
        // it and fail.
        QCOMPARE(decimalOf(merged.at(0), u"earnings"_s), dec("0.6"));
        // 5400 + 2700 + 900 seconds make 9000, which is two and a half hours. The merged row's
        // time text and both info texts have to be made anew from the new sums.
        QCOMPARE(decimalOf(merged.at(0), u"totalTimeValue"_s), Decimal::fromInt(9000));
        QCOMPARE(merged.at(0).value(u"timeAsString"_s).toString(), u"2:30"_s);
        QCOMPARE(merged.at(0).value(u"timeInfo"_s).toString(), u"Design\n2:30"_s);
        QCOMPARE(merged.at(0).value(u"earningsInfo"_s).toString(), u"Design\n0.60"_s);
        // Unmerged rows keep what the service wrote.
        QCOMPARE(merged.at(1).value(u"timeAsString"_s).toString(), u"own"_s);
        QCOMPARE(merged.at(2).value(u"timeAsString"_s).toString(), u"own"_s);
        // The input is left as it was: the summary lists every event once.
        QCOMPARE(rows.at(0).earnings, dec("0.1"));
        // The two sum() overloads are checked against each other: by key over the merged
        // dictionaries, and by pie over the untouched rows. Both give 27.6, from 0.6 + 20 + 7.
        QCOMPARE(ReportRows::sum(merged, u"earnings"_s), ReportRows::sum(rows, ReportRows::Pie::Earnings));
    }

    void consolidateQuantities()
    {
        JobEventReportRow prints = row(u"Prints"_s, "10", 0, JobEventGroupSpec::QuantityType);
        prints.quantity = dec("2.5");
        // row() marks the quantity as absent. The bit is cleared so that the value set above
        // counts, and the copy made next inherits the cleared bit.
        prints.absent &= ~quint32(JobEventReportRow::Quantity);
        JobEventReportRow more = prints;
        more.quantity = dec("1.25");
        const QList<QVariantMap> merged = dictionaries(ReportRows::consolidate(QList<JobEventReportRow>{prints, more}));
        QCOMPARE(merged.size(), 1);
        QCOMPARE(decimalOf(merged.first(), u"quantity"_s), dec("3.75"));
        // For a quantity row the time text carries the quantity: 2.5 + 1.25 gives "3.75" instead
        // of hours and minutes.
        QCOMPARE(merged.first().value(u"timeAsString"_s).toString(), u"3.75"_s);
        QCOMPARE(decimalOf(merged.first(), u"earnings"_s), dec("20"));
    }

    void consolidationProgress_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        // The sizes lie on and around 4096, the number of rows between two progress calls, because
        // a last partial step is where rows could be missed or counted twice.
        QTest::newRow("one step's worth") << 4096;
        QTest::newRow("one past a step") << 4097;
        QTest::newRow("several steps") << 10000;
    }
    // The progress hears of every row once, and of none that is not there.
    void consolidationProgress()
    {
        QFETCH(int, rows);
        QList<JobEventReportRow> input;
        for (int i = 0; i < rows; ++i)
            input.append(row(u"Design %1"_s.arg(i % 7), "1", 60, JobEventGroupSpec::TimedType, 1));
        qsizetype heard = 0;
        int calls = 0;
        // The callback gets the number of rows visited since its last call, not a running total,
        // so the calls have to add up to the input. An empty step must not be reported, hence the
        // check for more than 0.
        const QList<JobEventReportRow> merged = ReportRows::consolidate(input, [&](qsizetype visited) {
            QVERIFY(visited > 0);
            heard += visited;
            ++calls;
        });
        QCOMPARE(heard, qsizetype(rows));
        // An upper bound only: 10000 rows allow 10000 / 4096 + 1 = 3 calls, and an empty list
        // allows one but needs none.
        QVERIFY(calls <= rows / 4096 + 1);
        // The names repeat after seven rows, so any input of seven rows or more merges into seven,
        // and a shorter one keeps its own count.
        QCOMPARE(merged.size(), qsizetype(std::min(rows, 7)));
    }

    void jobEventPieRows_data()
    {
        QTest::addColumn<int>("pie");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QString>("othersValue");
        QTest::addColumn<bool>("inParts");
        // e1..e12 earn 1..12 and take 12..1 minutes; "idle" has time alone, "refund" a
        // negative amount and "nothing" neither.
        QStringList largest;
        // Ten names, e12 down to e3, in the order of falling earnings. That leaves e2 and e1 for
        // "Others", worth 2 + 1 = 3.
        for (int i = 12; i >= 3; --i)
            largest.append(u"e%1"_s.arg(i));
        // The same expectations are run twice, once with the level as a single list and once cut
        // into parts, since the cut must not change the result.
        for (const bool parts : {false, true}) {
            QTest::addRow("earnings, 10 of 12%s", parts ? ", in parts" : "")
                << int(ReportRows::Pie::Earnings) << 10 << (largest + QStringList{u"Others"_s}) << QStringList{u"e2"_s, u"e1"_s} << u"3"_s << parts;
        }
        QStringList all = largest + QStringList{u"e2"_s, u"e1"_s};
        // Twelve rows have positive earnings, so a limit of twelve already shows them all and no
        // "Others" row appears. The refund, the idle row and the empty one take no place in this
        // pie.
        QTest::newRow("earnings, limit of 12") << int(ReportRows::Pie::Earnings) << 12 << all << QStringList() << QString() << false;
        QTest::newRow("earnings, limit of 13") << int(ReportRows::Pie::Earnings) << 13 << all << QStringList() << QString() << false;
        // Time: every row with time, the one without earnings among them.
        QStringList byTime{u"idle"_s};
        // Times fall as the number rises, from 12 minutes for e1 to 1 minute for e12, so the order
        // is the reverse of the earnings one. "idle" leads with three hours.
        for (int i = 1; i <= 12; ++i)
            byTime.append(u"e%1"_s.arg(i));
        QTest::newRow("time, all") << int(ReportRows::Pie::Time) << 13 << byTime << QStringList() << QString() << false;
        for (const bool parts : {false, true}) {
            // Behind "idle" and e1 are e2 to e12 with 11 down to 1 minutes: 66 minutes, or 3960
            // seconds.
            QTest::addRow("time, 2 of 13%s", parts ? ", in parts" : "")
                << int(ReportRows::Pie::Time) << 2 << QStringList{u"idle"_s, u"e1"_s, u"Others"_s} << byTime.mid(2) << u"3960"_s << parts;
        }
    }

    void jobEventPieRows()
    {
        QFETCH(int, pie);
        QFETCH(int, limit);
        QFETCH(QStringList, names);
        QFETCH(QStringList, others);
        QFETCH(QString, othersValue);
        QFETCH(bool, inParts);
        QList<JobEventReportRow> rows;
        for (int i = 1; i <= 12; ++i)
            rows.append(row(u"e%1"_s.arg(i), QByteArray::number(i).constData(), (13 - i) * 60));
        rows.append(row(u"idle"_s, "0", 3 * 3600));
        rows.append(row(u"refund"_s, "-5", 0, JobEventGroupSpec::PaymentType));
        rows.append(row(u"nothing"_s, "0", 0));
        // A report's level holds each project's rows as they came, some projects without any.
        ReportRows::JobEventRowLevel parts;
        // Each pair is a start and a count. Together they cover all 15 rows once and in order,
        // with empty parts between: e1, then e2 to e5, then e6 up to the refund, then "nothing".
        for (const auto &[from, count] : {std::pair{0, 1}, {1, 0}, {1, 4}, {5, 0}, {5, 9}, {14, 1}})
            parts.append(rows.mid(from, count));
        const auto kind = ReportRows::Pie(pie);
        const QList<QVariantMap> shown = ReportRows::jobEventPieRows(inParts ? parts : ReportRows::JobEventRowLevel(rows), kind, limit);
        QCOMPARE(namesOf(shown), names);
        // Each row in the colour of its place in the level, wherever it shows.
        const QStringList level = namesOf(rows);
        for (const QVariantMap &each : shown) {
            // "Others" is not a row of the level, so it has no place to take a colour from; its
            // own colour is checked further down.
            if (each.value(u"name"_s) != u"Others"_s)
                QCOMPARE(each.value(u"color"_s).value<QColor>(), rainbowColorAt(level.indexOf(each.value(u"name"_s).toString())));
        }
        // Without an expected remainder there is no "Others" row, and the last row shown would be
        // an ordinary one without the keys read below.
        if (others.isEmpty())
            return;
        const QVariantMap rest = shown.last();
        QStringList children;
        QList<QColor> levelColours;
        // The rows under "Others" travel inside the dictionary as an OthersChildren value. It is
        // read by place here, and childColors must run parallel to it.
        const auto placed = rest.value(ReportRows::OthersChildrenKey).value<ReportRows::OthersChildren>();
        for (qsizetype i = 0; i < placed.size(); ++i) {
            children.append(placed.at(i).name);
            levelColours.append(rainbowColorAt(level.indexOf(children.last())));
        }
        QCOMPARE(children, others);
        // The children keep the colours of their places in the whole level, not of their places
        // under "Others", so a row looks the same in both pies.
        QCOMPARE(rest.value(u"childColors"_s).value<QList<QColor>>(), levelColours);
        const QString key = kind == ReportRows::Pie::Earnings ? u"earnings"_s : u"totalTimeValue"_s;
        QCOMPARE(decimalOf(rest, key), Decimal::fromString(othersValue));
        const QColor colour = rest.value(u"color"_s).value<QColor>();
        QVERIFY(colour.isValid());
        // The colour of "Others" is calculated by the code under test, so each component is held
        // to the valid range from 0 to 1.
        for (const float component : {colour.redF(), colour.greenF(), colour.blueF()})
            QVERIFY(component >= 0 && component <= 1);
        // This text has seconds as well, unlike timeText(): 3960 seconds read 1:06:00.
        if (kind == ReportRows::Pie::Time)
            QCOMPARE(rest.value(u"timeAsString"_s).toString(), u"1:06:00"_s);
    }

    void rowLevel_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("nothing") << QList<int>();
        QTest::newRow("empty parts") << QList<int>{0, 0};
        QTest::newRow("one part") << QList<int>{3};
        QTest::newRow("parts of one") << QList<int>{1, 1, 1};
        // Empty parts at the start, in the middle, twice in a row and at the end: both stepping
        // and access by place have to skip them.
        QTest::newRow("empty ones between") << QList<int>{0, 2, 0, 0, 3, 1, 0};
    }

    // A level of parts reads, by place and in order, as the parts one after another.
    void rowLevel()
    {
        QFETCH(QList<int>, sizes);
        ReportRows::JobEventRowLevel level;
        QStringList expected;
        for (const int size : std::as_const(sizes)) {
            QList<JobEventReportRow> part;
            for (int i = 0; i < size; ++i) {
                // Names are numbered across the parts, r0 to r5 in the longest case, so a row read
                // from the wrong part or twice shows up by name.
                expected.append(u"r%1"_s.arg(expected.size()));
                part.append(row(expected.last(), "1", 60));
            }
            level.append(part);
        }
        QCOMPARE(level.size(), expected.size());
        QCOMPARE(level.isEmpty(), expected.isEmpty());
        QStringList inOrder;
        for (const JobEventReportRow &each : level)
            inOrder.append(each.name);
        QCOMPARE(inOrder, expected);
        QStringList byPlace;
        // Access by place has to find the right part on its own, apart from the iterator used
        // above, so both ways are compared with the same list.
        for (qsizetype i = 0; i < level.size(); ++i)
            byPlace.append(level.at(i).name);
        QCOMPARE(byPlace, expected);
        QCOMPARE(ReportRows::sum(level, ReportRows::Pie::Time), Decimal::fromInt(60 * int(expected.size())));
    }

    // Values a double cannot tell apart are still ordered exactly, the earlier of equals first.
    void largestFirstBeyondDoubles()
    {
        // The amounts differ in the twentieth decimal place, where a double holds 1 for the first
        // four. The right order is e, c, then a before d as equals in their given order, then b.
        const QList<JobEventReportRow> rows{row(u"a"_s, "1.00000000000000000001", 0), row(u"b"_s, "1", 0), row(u"c"_s, "1.00000000000000000002", 0),
                                            row(u"d"_s, "1.00000000000000000001", 0), row(u"e"_s, "2", 0)};
        QCOMPARE(namesOf(ReportRows::jobEventPieRows(rows, ReportRows::Pie::Earnings, 5)), (QStringList{u"e"_s, u"c"_s, u"a"_s, u"d"_s, u"b"_s}));
    }

    // The 22nd row of a level takes the first one's colour.
    void colours()
    {
        // Twenty-two empty dictionaries are enough, because colourRows() goes by place alone.
        // Index 21 is the first to repeat a colour.
        QList<QVariantMap> rows(22);
        ReportRows::colourRows(rows);
        QCOMPARE(rows.at(21).value(u"color"_s).value<QColor>(), rows.at(0).value(u"color"_s).value<QColor>());
        // Guards the check above, which would also pass if every row got the same colour.
        QVERIFY(rows.at(1).value(u"color"_s).value<QColor>() != rows.at(0).value(u"color"_s).value<QColor>());
    }
};

// The class is declared in a source file, so the moc output included below has to be compiled
// together with it.
QTEST_MAIN(TestReportRows)
#include "tst_reportrows.moc"
