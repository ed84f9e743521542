/*
 * Checks tab-separated output: how a single value is quoted, and how cells and row ends add up to
 * one string in the order of the calls.
 */
#include "foundation/io/ZYRFTabularDataWriter.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_ZYRFTabularDataWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodeValue_data();
    void encodeValue();
    void rowsOfCells();
};

void tst_ZYRFTabularDataWriter::encodeValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << u"a"_s << u"a"_s;
    QTest::newRow("empty") << QString() << QString();
    // A value holding a quote, a tab or a line break is put in quotes, and the quotes inside it
    // are doubled.
    QTest::newRow("quote") << u"5\" disk"_s << u"\"5\"\" disk\""_s;
    QTest::newRow("tab") << u"a\tb"_s << u"\"a\tb\""_s;
    QTest::newRow("line feed") << u"one\ntwo"_s << u"\"one\ntwo\""_s;
    QTest::newRow("carriage return") << u"one\r\ntwo"_s << u"\"one\r\ntwo\""_s;
    QTest::newRow("quote and tab") << u"\"x\"\ty"_s << u"\"\"\"x\"\"\ty\""_s;
}

void tst_ZYRFTabularDataWriter::encodeValue()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);

    QCOMPARE(ZYRFTabularDataWriter::encodeValue(value), expected);
}

void tst_ZYRFTabularDataWriter::rowsOfCells()
{
    ZYRFTabularDataWriter writer;
    // Before the first write there is no string at all, which differs from an empty one.
    QCOMPARE(writer.string(), std::nullopt);
    writer.writeColumnValue(u"a"_s);
    writer.writeColumnValue(u"say \"hi\""_s);
    writer.writeColumnValue(u"x\ty"_s);
    // The second argument counts the tabs after the value; with 0 the value itself is dropped too.
    writer.writeColumnValue(u"skipped"_s, 0);
    writer.writeColumnValue(u"wide"_s, 3);
    writer.writeNewRow(1);
    writer.writeColumnValue(u"b"_s);
    writer.writeNewRow(2);
    // The tab ends a cell rather than separating two, so it also stands before the line feed.
    // "wide" takes three tabs, and the last call adds two line feeds.
    QCOMPARE(writer.string(), u"a\t\"say \"\"hi\"\"\"\t\"x\ty\"\twide\t\t\t\nb\t\n\n"_s);
}

QTEST_GUILESS_MAIN(tst_ZYRFTabularDataWriter)
#include "tst_ZYRFTabularDataWriter.moc"
