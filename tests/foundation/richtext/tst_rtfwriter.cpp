#include "foundation/richtext/RtfFormat.h"
#include "foundation/richtext/RtfReader.h"
#include "foundation/richtext/RtfWriter.h"

#include "RtfDocumentDump.h"

#include <QFile>
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

using namespace Qt::StringLiterals;

namespace {

QByteArray fixture(const QString &name)
{
    QFile file(qEnvironmentVariable("JUVO_TEST_DATA") + u"/rtf/"_s + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

bool isSevenBit(const QByteArray &data)
{
    return std::all_of(data.begin(), data.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

QTextTable *firstTable(const QTextDocument &document)
{
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            return table;
    }
    return nullptr;
}

// An invoice-like document made with the cursor API, as an editor would make it.
void buildInvoice(QTextDocument &document)
{
    QImage logo(16, 8, QImage::Format_ARGB32);
    logo.fill(QColor(10, 120, 60));
    document.addResource(QTextDocument::ImageResource, QUrl(u"logo.png"_s), logo);

    QTextCursor cursor(&document);
    QTextBlockFormat heading;
    heading.setAlignment(Qt::AlignRight);
    heading.setBottomMargin(12);
    cursor.setBlockFormat(heading);
    QTextImageFormat image;
    image.setName(u"logo.png"_s);
    image.setWidth(64);
    cursor.insertImage(image);
    QTextCharFormat title;
    title.setFontFamilies(QStringList{u"Liberation Sans"_s});
    title.setFontPointSize(20);
    title.setFontWeight(QFont::Bold);
    title.setForeground(QColor(20, 40, 160));
    cursor.insertText(u" Invoice {42} \\ final"_s, title);

    QTextBlockFormat columns;
    columns.setTabPositions({QTextOption::Tab(200, QTextOption::RightTab), QTextOption::Tab(300, QTextOption::DelimiterTab, u'.')});
    columns.setProperty(RtfFormat::TabLeadersProperty, QVariant::fromValue(QList<int>{RtfFormat::DotLeader, 0}));
    columns.setLineHeight(14, QTextBlockFormat::FixedHeight);
    columns.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysAfter);
    cursor.insertBlock(columns);
    QTextCharFormat plain;
    plain.setFontPointSize(10);
    cursor.insertText(u"Hours\t12.5\t1,250.00 "_s, plain);
    QTextCharFormat link = plain;
    link.setAnchor(true);
    link.setAnchorHref(u"https://pay.example/inv?id=\"42\""_s);
    link.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    cursor.insertText(u"pay online"_s, link);

    QTextTableFormat tableFormat;
    tableFormat.setBorder(1);
    tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tableFormat.setBorderBrush(QColor(0, 0, 255));
    tableFormat.setCellPadding(4);
    tableFormat.setHeaderRowCount(1);
    tableFormat.setColumnWidthConstraints(
        {QTextLength(QTextLength::FixedLength, 100), QTextLength(QTextLength::PercentageLength, 50), QTextLength(QTextLength::VariableLength, 0)});
    cursor.movePosition(QTextCursor::End);
    QTextTable *table = cursor.insertTable(3, 3, tableFormat);
    table->cellAt(0, 0).firstCursorPosition().insertText(u"Item"_s, plain);
    table->cellAt(1, 0).firstCursorPosition().insertText(u"Design"_s, plain);
    table->mergeCells(1, 1, 2, 2);
    QTextTableCellFormat shaded;
    shaded.setBackground(QColor(230, 230, 230));
    shaded.setVerticalAlignment(QTextCharFormat::AlignBottom);
    table->cellAt(1, 1).setFormat(shaded);
    QTextCursor inCell = table->cellAt(1, 1).firstCursorPosition();
    inCell.insertText(u"before"_s, plain);
    inCell.insertTable(1, 2)->cellAt(0, 1).firstCursorPosition().insertText(u"inner"_s, plain);

    cursor.movePosition(QTextCursor::End);
    QTextCharFormat big;
    big.setFontPointSize(30);
    cursor.setBlockCharFormat(big);
}

} // namespace

class TestRtfWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripsLibreOfficeFiles_data();
    void roundTripsLibreOfficeFiles();
    void writesDocumentsMadeWithTheCursor();
    void text_data();
    void text();
    void hyperlinks_data();
    void hyperlinks();
    void listMarkersStayAsText();
    void pageSettings();
    void writtenDocumentsStayAsTheyAre_data();
    void writtenDocumentsStayAsTheyAre();
};

void TestRtfWriter::roundTripsLibreOfficeFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("formatting") << u"lo-formatting.rtf"_s;
    QTest::newRow("tables") << u"lo-tables.rtf"_s;
    QTest::newRow("images") << u"lo-images.rtf"_s;
}

void TestRtfWriter::roundTripsLibreOfficeFiles()
{
    QFETCH(QString, file);
    QTextDocument original;
    RtfReader reader;
    QVERIFY(reader.read(fixture(file), &original));

    RtfWriter writer;
    writer.setPageSettings(reader.pageSettings());
    const QByteArray written = writer.write(&original);
    QVERIFY(written.startsWith("{\\rtf1"));
    QVERIFY(isSevenBit(written));

    QTextDocument copy;
    RtfReader again;
    QVERIFY2(again.read(written, &copy), qPrintable(again.errorString()));
    QCOMPARE(RtfDocumentDump::dump(&copy), RtfDocumentDump::dump(&original));
    QCOMPARE(again.pageSettings(), reader.pageSettings());
    QCOMPARE(writer.write(&copy), written);
}

void TestRtfWriter::writesDocumentsMadeWithTheCursor()
{
    QTextDocument document;
    buildInvoice(document);
    RtfPageSettings page;
    page.paperSize = QSizeF(595, 842);
    page.margins = QMarginsF(50, 40, 45, 40);
    RtfWriter writer;
    writer.setPageSettings(page);
    const QByteArray written = writer.write(&document);

    QTextDocument copy;
    RtfReader reader;
    QVERIFY2(reader.read(written, &copy), qPrintable(reader.errorString()));
    QCOMPARE(copy.toPlainText(), document.toPlainText());

    const QTextBlock heading = copy.firstBlock();
    QCOMPARE(heading.blockFormat().alignment(), Qt::AlignRight);
    QCOMPARE(heading.blockFormat().bottomMargin(), 12.0);
    QTextBlock::iterator fragment = heading.begin();
    const QTextImageFormat image = fragment.fragment().charFormat().toImageFormat();
    QVERIFY(image.isValid());
    QCOMPARE(image.width(), 64.0);
    QCOMPARE(image.height(), 32.0); // kept in proportion
    const QImage logo = QImage::fromData(copy.resource(QTextDocument::ImageResource, QUrl(image.name())).toByteArray(), "PNG");
    QCOMPARE(logo.size(), QSize(16, 8));
    QCOMPARE(logo.pixelColor(5, 5), QColor(10, 120, 60));
    const QTextCharFormat title = (++fragment).fragment().charFormat();
    QCOMPARE(title.fontFamilies().toStringList(), QStringList{u"Liberation Sans"_s});
    QCOMPARE(title.fontPointSize(), 20.0);
    QCOMPARE(title.fontWeight(), int(QFont::Bold));
    QCOMPARE(title.foreground().color(), QColor(20, 40, 160));

    const QTextBlockFormat columns = heading.next().blockFormat();
    QCOMPARE(columns.tabPositions(), document.firstBlock().next().blockFormat().tabPositions());
    QCOMPARE(columns.property(RtfFormat::TabLeadersProperty).value<QList<int>>(), (QList<int>{RtfFormat::DotLeader, 0}));
    QCOMPARE(columns.lineHeightType(), int(QTextBlockFormat::FixedHeight));
    QCOMPARE(columns.pageBreakPolicy(), QTextFormat::PageBreak_AlwaysAfter);
    const QTextCursor link = copy.find(u"pay online"_s);
    QCOMPARE(link.charFormat().anchorHref(), u"https://pay.example/inv?id=\"42\""_s);

    QTextTable *table = firstTable(copy);
    QVERIFY(table);
    QCOMPARE(table->rows(), 3);
    QCOMPARE(table->columns(), 3);
    QCOMPARE(table->format().headerRowCount(), 1);
    // The per cent column takes half the text width, the free one what is left.
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    QCOMPARE(widths.size(), 3);
    QCOMPARE(widths[0].rawValue(), 100.0);
    QCOMPARE(widths[1].rawValue(), 250.0);
    QCOMPARE(widths[2].rawValue(), 150.0);
    const QTextTableCellFormat item = table->cellAt(0, 0).format().toTableCellFormat();
    QCOMPARE(item.topBorder(), 1.0);
    QCOMPARE(item.leftBorderBrush().color(), QColor(0, 0, 255));
    QCOMPARE(item.leftPadding(), 4.0);
    QCOMPARE(item.bottomPadding(), 4.0);
    const QTextTableCell merged = table->cellAt(1, 1);
    QCOMPARE(merged.rowSpan(), 2);
    QCOMPARE(merged.columnSpan(), 2);
    QCOMPARE(merged.format().background().color(), QColor(230, 230, 230));
    QCOMPARE(merged.format().verticalAlignment(), QTextCharFormat::AlignBottom);
    auto *inner = qobject_cast<QTextTable *>(table->childFrames().value(0));
    QVERIFY(inner);
    QCOMPARE(inner->cellAt(0, 1).firstCursorPosition().block().text(), u"inner"_s);
    QCOMPARE(copy.lastBlock().charFormat().fontPointSize(), 30.0);

    // What was read back writes the same again.
    QTextDocument third;
    QVERIFY(reader.read(writer.write(&copy), &third));
    QCOMPARE(RtfDocumentDump::dump(&third), RtfDocumentDump::dump(&copy));
}

void TestRtfWriter::text_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("rtf syntax") << u"{braces} \\backslash\\ \\par {\\*\\x}"_s;
    QTest::newRow("tabs and lines") << u"a\tb\u2028c"_s;
    QTest::newRow("latin") << u"Grüße, café, € 12,50 – “ok”"_s;
    QTest::newRow("beyond code page 1252") << u"Ελληνικά, Русский, 日本語"_s;
    QTest::newRow("outside the basic plane") << u"emoji 😀 and 𝄞"_s;
    QTest::newRow("special spaces and hyphens") << u"no\u00a0break, soft\u00adhyphen, non\u2011breaking"_s;
    QTest::newRow("paragraphs") << u"one\u2029\u2029three"_s;
}

void TestRtfWriter::text()
{
    QFETCH(QString, text);
    QTextDocument document;
    QTextCursor(&document).insertText(text);
    const QByteArray written = RtfWriter().write(&document);
    QVERIFY(isSevenBit(written));
    QTextDocument copy;
    RtfReader reader;
    QVERIFY2(reader.read(written, &copy), qPrintable(reader.errorString()));
    QCOMPARE(copy.toRawText(), document.toRawText());
}

void TestRtfWriter::hyperlinks_data()
{
    QTest::addColumn<QString>("href");
    QTest::newRow("address") << u"https://example.com/a?b=1&c=2"_s;
    QTest::newRow("quotes and backslashes") << u"file:///C:\\Invoices\\\"2024\".pdf"_s;
    QTest::newRow("bookmark") << u"#terms"_s;
    QTest::newRow("bookmark with backslashes") << u"#a\\b\\"_s;
    QTest::newRow("bare hash") << u"#"_s;
    QTest::newRow("unicode") << u"https://bücher.example/ü"_s;
}

void TestRtfWriter::hyperlinks()
{
    QFETCH(QString, href);
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(u"before "_s);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(href);
    cursor.insertText(u"link"_s, link);
    cursor.insertText(u" after"_s, QTextCharFormat());

    QTextDocument copy;
    RtfReader reader;
    QVERIFY(reader.read(RtfWriter().write(&document), &copy));
    QCOMPARE(copy.toPlainText(), u"before link after"_s);
    QCOMPARE(copy.find(u"link"_s).charFormat().anchorHref(), href);
    QVERIFY(!copy.find(u"after"_s).charFormat().isAnchor());
}

void TestRtfWriter::listMarkersStayAsText()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextListFormat numbered;
    numbered.setStyle(QTextListFormat::ListDecimal);
    cursor.createList(numbered);
    cursor.insertText(u"first"_s);
    cursor.insertBlock();
    cursor.insertText(u"second"_s);

    QTextDocument copy;
    RtfReader reader;
    QVERIFY(reader.read(RtfWriter().write(&document), &copy));
    QCOMPARE(copy.toPlainText(), u"1.\tfirst\n2.\tsecond"_s);
}

void TestRtfWriter::pageSettings()
{
    RtfPageSettings page;
    page.paperSize = QSizeF(842, 595);
    page.margins = QMarginsF(36, 18, 36.5, 20);
    page.landscape = true;
    RtfWriter writer;
    writer.setPageSettings(page);
    QTextDocument document;
    document.setPlainText(u"wide"_s);
    document.setMetaInformation(QTextDocument::DocumentTitle, u"Invoice 42"_s);
    QTextDocument copy;
    RtfReader reader;
    QVERIFY(reader.read(writer.write(&document), &copy));
    QCOMPARE(reader.pageSettings(), page);
    QCOMPARE(copy.metaInformation(QTextDocument::DocumentTitle), u"Invoice 42"_s);
    QCOMPARE(copy.toPlainText(), u"wide"_s);
}

void TestRtfWriter::writtenDocumentsStayAsTheyAre_data()
{
    QTest::addColumn<QString>("file");
    // Inputs on which writing and reading once drifted, kept with the fuzz corpus.
    QTest::newRow("font named by a control character") << u"regression-font-name-control-characters.rtf"_s;
}

void TestRtfWriter::writtenDocumentsStayAsTheyAre()
{
    QFETCH(QString, file);
    QFile input(qEnvironmentVariable("JUVO_TEST_DATA") + u"/../../fuzz/corpus/rtfreader/"_s + file);
    QVERIFY(input.open(QIODevice::ReadOnly));
    QTextDocument document;
    RtfReader reader;
    reader.read(input.readAll(), &document);

    RtfWriter writer;
    writer.setPageSettings(reader.pageSettings());
    QTextDocument first;
    QVERIFY(reader.read(writer.write(&document), &first));
    const QByteArray written = writer.write(&first);
    QTextDocument second;
    QVERIFY(reader.read(written, &second));
    QCOMPARE(RtfDocumentDump::dump(&second), RtfDocumentDump::dump(&first));
    QCOMPARE(writer.write(&second), written);
}

QTEST_MAIN(TestRtfWriter)
#include "tst_rtfwriter.moc"
