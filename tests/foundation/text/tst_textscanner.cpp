#include "foundation/text/TextScanner.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTextScanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void skipUpToCharactersFromSet_data();
    void skipUpToCharactersFromSet();
    void csvRows_data();
    void csvRows();
    void csvRowsStartAtScanLocation();
};

void TestTextScanner::skipUpToCharactersFromSet_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<qsizetype>("end");

    QTest::newRow("moves to the first digit") << u"ab12"_s << qsizetype(0) << true << qsizetype(2);
    QTest::newRow("already on a digit") << u"ab12"_s << qsizetype(2) << false << qsizetype(2);
    QTest::newRow("no digit follows") << u"abc"_s << qsizetype(0) << true << qsizetype(3);
    QTest::newRow("at the end") << u"abc"_s << qsizetype(3) << false << qsizetype(3);
    QTest::newRow("steps over a surrogate pair") << u"\U0001F600"
                                                    "7"_s
                                                 << qsizetype(0) << true << qsizetype(2);
}

void TestTextScanner::skipUpToCharactersFromSet()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, start);
    QFETCH(bool, moved);
    QFETCH(qsizetype, end);

    TextScanner scanner(text);
    scanner.setScanLocation(start);
    QCOMPARE(scanner.skipUpToCharactersFromSet(CharacterSet::decimalDigits()), moved);
    QCOMPARE(scanner.scanLocation(), end);
}

void TestTextScanner::csvRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("rows");

    QTest::newRow("quoted comma") << u"a,\"b,c\",d"_s << QList<QStringList>{{u"a"_s, u"b,c"_s, u"d"_s}};
    QTest::newRow("doubled quote") << u"\"say \"\"hi\"\"\",x"_s << QList<QStringList>{{u"say \"hi\""_s, u"x"_s}};
    QTest::newRow("trailing comma") << u"a,b,"_s << QList<QStringList>{{u"a"_s, u"b"_s}};
    QTest::newRow("empty middle field") << u"a,,b"_s << QList<QStringList>{{u"a"_s, QString(), u"b"_s}};
    QTest::newRow("empty lines vanish") << u"a\n\n\nb\n"_s << QList<QStringList>{{u"a"_s}, {u"b"_s}};
    QTest::newRow("CRLF line ends") << u"a,b\r\nc\r\n"_s << QList<QStringList>{{u"a"_s, u"b"_s}, {u"c"_s}};
    QTest::newRow("line break inside quotes") << u"\"one\ntwo\",3\n4"_s << QList<QStringList>{{u"one\ntwo"_s, u"3"_s}, {u"4"_s}};
    QTest::newRow("blanks after a comma are skipped") << u"a, \t b ,c"_s << QList<QStringList>{{u"a"_s, u"b "_s, u"c"_s}};
    QTest::newRow("unterminated quote runs to the end") << u"a,\"b\nc"_s << QList<QStringList>{{u"a"_s, u"b\nc"_s}};
    QTest::newRow("empty text") << QString() << QList<QStringList>{};
}

void TestTextScanner::csvRows()
{
    QFETCH(QString, text);
    QFETCH(QList<QStringList>, rows);

    TextScanner scanner(text);
    QCOMPARE(scanner.csvRows(), rows);
    QVERIFY(scanner.isAtEnd());
}

void TestTextScanner::csvRowsStartAtScanLocation()
{
    TextScanner scanner(u"head\nx,y"_s);
    scanner.setScanLocation(5);
    QCOMPARE(scanner.csvRows(), (QList<QStringList>{{u"x"_s, u"y"_s}}));
}

QTEST_GUILESS_MAIN(TestTextScanner)
#include "tst_textscanner.moc"
