/*
 * Writes export rows to CBOR and reads them back, first unchanged and then with one thing wrong at
 * a time. Several of the bad inputs start from sample(): it is encoded, one field is swapped or
 * added, and the result is encoded again, so a refusal points to that single change. The reader
 * answers with an optional, which lets an empty list be told from refused data.
 */
#include "transfer/jobevents/JobEventExportRow.h"

#include <QCborArray>
#include <QCborValue>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

JobEventExportRow sample()
{
    // The quotes and the tab in the texts, and 0.1f, which has no exact binary form, show up a
    // writer that alters text or loses precision.
    JobEventExportRow row;
    row.type = JobEventGroupSpec::TimedType;
    row.startDate = QDateTime(QDate(2009, 3, 3), QTime(9, 0));
    row.name = u"Design \"A\""_s;
    row.notes = u"first\tsecond"_s;
    row.rate = 80;
    row.earnings = 199.46;
    row.tax1 = 5.5f;
    row.tax2 = 0.1f;
    row.markupRate = 10;
    row.quantity = 2.5f;
    row.time = JobEventExportRow::Time::ClockWithSeconds;
    row.hours = 2;
    row.minutes = 16;
    row.seconds = 10;
    return row;
}

// The sample's fields on the wire with one of them replaced.
QByteArray withField(qsizetype field, const QCborValue &value)
{
    QCborArray rows = QCborValue::fromCbor(JobEventExportRow::dataWithRows({sample()})).toArray();
    QCborArray fields = rows.at(0).toArray();
    fields[field] = value;
    // toArray() gave a copy of the row, so the changed fields have to be put back before encoding.
    rows[0] = fields;
    return QCborValue(rows).toCbor();
}

} // namespace

// The rows a project's export is sent as: read back as written, and refused whole when a
// peer sends anything else.
class TestJobEventExportRow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip();
    void malformedData_data();
    void malformedData();
};

void TestJobEventExportRow::roundTrip()
{
    JobEventExportRow undated = sample();
    undated.startDate = QDateTime();
    // In this form the time is answered from timeText as it stands, while ClockWithSeconds builds
    // 02:16:10 from 2, 16 and 10.
    undated.time = JobEventExportRow::Time::Text;
    undated.timeText = u"NA"_s;
    const std::optional<QList<JobEventExportRow>> read = JobEventExportRow::rowsWithData(JobEventExportRow::dataWithRows({sample(), undated}));
    QVERIFY(read);
    QCOMPARE(read->size(), 2);
    const JobEventExportRow &row = read->at(0);
    QCOMPARE(row.type, uint(JobEventGroupSpec::TimedType));
    QCOMPARE(row.startDate, sample().startDate);
    QCOMPARE(row.name, sample().name);
    QCOMPARE(row.notes, sample().notes);
    QCOMPARE(row.rate, 80.0);
    QCOMPARE(row.earnings, 199.46);
    QCOMPARE(row.tax1, 5.5f);
    QCOMPARE(row.tax2, 0.1f);
    QCOMPARE(row.quantity, 2.5f);
    QCOMPARE(row.time, JobEventExportRow::Time::ClockWithSeconds);
    QCOMPARE(row.jobEventTime(), u"02:16:10"_s);
    QVERIFY(!read->at(1).startDate.isValid());
    QCOMPARE(read->at(1).jobEventTime(), u"NA"_s);
    const std::optional<QList<JobEventExportRow>> none = JobEventExportRow::rowsWithData(JobEventExportRow::dataWithRows({}));
    // No rows is a valid message: the optional is set and holds an empty list.
    QVERIFY(none);
    QCOMPARE(none->size(), 0);
}

void TestJobEventExportRow::malformedData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("no CBOR") << QByteArray("\xff\x01", 2);
    QTest::newRow("no list") << QCborValue(u"rows"_s).toCbor();
    QTest::newRow("a row no list") << QCborValue(QCborArray{1}).toCbor();
    QTest::newRow("a field short") << QCborValue(QCborArray{QCborArray{0, 1, u"a"_s}}).toCbor();
    QTest::newRow("a field too many") << [] {
        QCborArray rows = QCborValue::fromCbor(JobEventExportRow::dataWithRows({sample()})).toArray();
        QCborArray fields = rows.at(0).toArray();
        fields.append(0);
        rows[0] = fields;
        return QCborValue(rows).toCbor();
    }();
    // The missing bytes belong to the second row, yet the complete first row must not be returned
    // either.
    QTest::newRow("cut short") << JobEventExportRow::dataWithRows({sample(), sample()}).chopped(3);
    QTest::newRow("a negative kind") << withField(0, -1);
    QTest::newRow("a start as text") << withField(1, u"2009-03-03"_s);
    QTest::newRow("a name as a number") << withField(2, 7);
    QTest::newRow("a rate as text") << withField(4, u"80"_s);
    // 1e300 is a valid double but far above the largest float, about 3.4e38, which the tax fields
    // are kept in.
    QTest::newRow("a tax beyond a float") << withField(6, 1e300);
    QTest::newRow("an unknown time form") << withField(10, 3);
    QTest::newRow("hours beyond a count") << withField(12, qint64(1) << 40);
    QTest::newRow("negative minutes") << withField(13, -5);
}

void TestJobEventExportRow::malformedData()
{
    QFETCH(QByteArray, data);
    // This also demands the warning, since QtTest fails a test whose expected message does not
    // come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read the export rows of job events"_s));
    QVERIFY(!JobEventExportRow::rowsWithData(data));
}

QTEST_GUILESS_MAIN(TestJobEventExportRow)
#include "tst_jobeventexportrow.moc"
