/*
 * Builds small PDFs in memory, has ZYRPDFWatermark stamp them with text, an image or another PDF's
 * page, and reads the result back through PdfTools as text, page counts and rendered pixels.
 * Stamping returns the finished bytes; an empty result means failure, with the reason in the error
 * string passed in, so emptiness is checked before anything else is read. Pages render at one
 * pixel per PDF unit, which lets expected places be written as pixel numbers.
 */
#include "documents/pdf/ZYRPDFWatermark.h"
#include "tests/documents/PdfTestSupport.h"

#include <QFont>
#include <QImage>
#include <QObject>
#include <QTest>
#include <QTextCharFormat>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QList<QRectF> letterPages{{0, 0, 612, 792}, {0, 0, 612, 792}, {0, 0, 612, 792}};

QImage blackBar(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

AttributedText redText(const QString &text)
{
    QTextCharFormat format;
    QFont font(u"DejaVu Sans"_s);
    font.setPointSizeF(40);
    format.setFont(font);
    format.setForeground(Qt::red);
    return AttributedText(text, format);
}

// A one-page PDF of a black square, for the stamp-PDF operation.
QByteArray squarePdf()
{
    // The content stream sets the fill to black and fills a rectangle as large as the 50 by 50
    // page, so the stamp page has no blank margin to allow for.
    return PdfTools::handMadePdf({{0, 0, 50, 50}}, false, {50, 50}, "0 g 0 0 50 50 re f");
}

} // namespace

class TestPdfWatermark : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyKindKeepsThePages_data();
    void everyKindKeepsThePages();
    void stampPlacedAndBlended_data();
    void stampPlacedAndBlended();
    void textCentredOnThePage();
    void unreadableInput_data();
    void unreadableInput();
    void outputGrowsByTheStampOnce();
};

void TestPdfWatermark::everyKindKeepsThePages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("stampText");
    QTest::newRow("attributed text") << u"attributed"_s << u"OVERDUE"_s;
    QTest::newRow("plain text") << u"plain"_s << u"PAID"_s;
    QTest::newRow("image") << u"image"_s << QString();
    QTest::newRow("PDF page") << u"pdf"_s << QString();
    QTest::newRow("PDF files") << u"files"_s << QString();
}

// Each page keeps its own text beside the stamp's, and independent readers accept the file.
void TestPdfWatermark::everyKindKeepsThePages()
{
    QFETCH(QString, kind);
    QFETCH(QString, stampText);
    const QByteArray source = PdfTools::handMadePdf(letterPages);
    // An offset of 20 still leaves the page's middle covered: the bar, 100 wide and centred on
    // 326, spans 276 to 376, and the square, 50 wide, spans 301 to 351. Both take in x = 306,
    // which is tested below.
    const QVariantMap info{{u"xOffset"_s, 20}, {u"alpha"_s, 0.5}};
    QString error;
    QByteArray stamped;
    if (kind == u"attributed"_s) {
        stamped = ZYRPDFWatermark::pdfDataByWatermarkingPDFData(source, redText(stampText), info, &error);
    } else if (kind == u"plain"_s) {
        stamped = ZYRPDFWatermark::pdfDataByWatermarkingPDFData(source, stampText, info, &error);
    } else if (kind == u"image"_s) {
        stamped = ZYRPDFWatermark::pdfDataByWatermarkingPDFData(source, blackBar({100, 40}), info, &error);
    } else if (kind == u"pdf"_s) {
        stamped = ZYRPDFWatermark::pdfDataByWatermarkingPDFDataWithStampPDFData(source, squarePdf(), info, &error);
    } else {
        QTemporaryDir dir;
        stamped = ZYRPDFWatermark::pdfDataByWatermarkingPDFAtPath(PdfTools::write(dir, u"source.pdf"_s, source),
                                                                  PdfTools::write(dir, u"stamp.pdf"_s, squarePdf()), &error);
    }
    QVERIFY2(!stamped.isEmpty(), qPrintable(error));
    QCOMPARE(PdfTools::qpdfCheck(stamped), 0);
    QCOMPARE(PdfTools::pageCount(stamped), 3);
    for (int page = 1; page <= 3; ++page) {
        const QString text = PdfTools::text(stamped, page);
        QVERIFY2(text.contains(u"Page %1"_s.arg(page)), qPrintable(text));
        // Text extraction may put gaps between the stamp's letters, so all white space goes before
        // the search: "P A I D" still counts as PAID.
        if (!stampText.isEmpty())
            QVERIFY2(text.simplified().remove(u' ').contains(stampText), qPrintable(text));
        // The stamp is drawn over the page, where the same place on every page shows it.
        const QImage image = PdfTools::render(stamped, page);
        QCOMPARE(image.size(), QSize(612, 792));
        QVERIFY(PdfTools::darkBounds(image).contains(QPoint(306, 396)) || kind == u"attributed"_s);
    }
}

void TestPdfWatermark::stampPlacedAndBlended_data()
{
    QTest::addColumn<QSize>("bar");
    QTest::addColumn<QRectF>("cropBox"); // lower-left corner and size, in page space
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<QPointF>("centre"); // in pixels from the top left of the crop box
    QTest::addColumn<QSizeF>("size");
    // Expected level at the stamp's middle: black at opacity a over white leaves 255 × (1 − a), so
    // 0.5 gives 127.5, written as 128.
    QTest::addColumn<int>("grey");

    const QRectF letter(0, 0, 612, 792);
    QTest::newRow("no settings: centred and opaque") << QSize(100, 40) << letter << QVariantMap() << QPointF(306, 396) << QSizeF(100, 40) << 0;
    // Page space counts upwards and pixels count downwards, so a yOffset of 100 moves the centre
    // from row 396 to row 296.
    QTest::newRow("offsets right and up, half opacity")
        << QSize(100, 40) << letter << QVariantMap{{u"xOffset"_s, 50}, {u"yOffset"_s, 100}, {u"alpha"_s, 0.5}} << QPointF(356, 296) << QSizeF(100, 40) << 128;
    // The middle of this box is (250, 350) in page space but pixel (150, 150) of the rendered
    // page. A stamp placed without regard to the box's origin would miss it.
    QTest::newRow("crop box away from the origin") << QSize(100, 40) << QRectF(100, 200, 300, 300) << QVariantMap() << QPointF(150, 150) << QSizeF(100, 40)
                                                   << 0;
    QTest::newRow("quarter turn") << QSize(100, 40) << letter << QVariantMap{{u"angle"_s, 90}} << QPointF(306, 396) << QSizeF(40, 100) << 0;
    QTest::newRow("alpha out of range is opaque") << QSize(100, 40) << letter << QVariantMap{{u"alpha"_s, 7}} << QPointF(306, 396) << QSizeF(100, 40) << 0;
    // The empty size tells the test to expect no dark pixel at all, which also relies on the
    // source pages rendering blank.
    QTest::newRow("alpha zero hides it") << QSize(100, 40) << letter << QVariantMap{{u"alpha"_s, 0}} << QPointF() << QSizeF() << 255;
}

// Read back from pixels: the stamp's middle on the crop box's middle moved by the offsets,
// turned and blended as asked.
void TestPdfWatermark::stampPlacedAndBlended()
{
    QFETCH(QSize, bar);
    QFETCH(QRectF, cropBox);
    QFETCH(QVariantMap, info);
    QFETCH(QPointF, centre);
    QFETCH(QSizeF, size);
    QFETCH(int, grey);
    const QByteArray source = PdfTools::handMadePdf({cropBox, cropBox}, false);
    QString error;
    const QByteArray stamped = ZYRPDFWatermark::pdfDataByWatermarkingPDFData(source, blackBar(bar), info, &error);
    QVERIFY2(!stamped.isEmpty(), qPrintable(error));
    for (int page = 1; page <= 2; ++page) {
        const QImage image = PdfTools::render(stamped, page);
        QCOMPARE(image.size(), cropBox.size().toSize());
        const QRect dark = PdfTools::darkBounds(image, 250);
        if (size.isEmpty()) {
            QVERIFY(dark.isNull());
            continue;
        }
        // QRect::center() rounds down to a whole pixel, hence the added half. A bar over columns
        // 256 to 355 has its centre reported as 305, and 305.5 is within 1.5 of the expected 306.
        QVERIFY(std::abs(dark.center().x() + 0.5 - centre.x()) <= 1.5);
        QVERIFY(std::abs(dark.center().y() + 0.5 - centre.y()) <= 1.5);
        QVERIFY(std::abs(dark.width() - size.width()) <= 2);
        QVERIFY(std::abs(dark.height() - size.height()) <= 2);
        QVERIFY(std::abs(qGray(image.pixel(centre.toPoint())) - grey) <= 3);
    }
}

// Text stamps sit on the stamp centre as images do, and a positive angle turns them
// clockwise: the end of the line goes down the page.
void TestPdfWatermark::textCentredOnThePage()
{
    const QByteArray source = PdfTools::handMadePdf({{0, 0, 612, 792}}, false);
    QString error;
    const QByteArray flat = ZYRPDFWatermark::pdfDataByWatermarkingPDFData(source, u"HHHH"_s, {}, &error);
    QVERIFY2(!flat.isEmpty(), qPrintable(error));
    const QRect text = PdfTools::darkBounds(PdfTools::render(flat, 1));
    QVERIFY(text.width() > 150);
    QVERIFY2(std::abs(text.center().x() - 306) <= 4, qPrintable(QString::number(text.center().x())));
    QVERIFY2(std::abs(text.center().y() - 396) <= 12, qPrintable(QString::number(text.center().y())));

    const QImage turned = PdfTools::render(ZYRPDFWatermark::pdfDataByWatermarkingPDFData(source, u"HHHH"_s, {{u"angle"_s, 30}}, &error), 1);
    const QRect bounds = PdfTools::darkBounds(turned);
    // The rightmost dark pixels lie below the middle.
    int rightmost = -1;
    for (int y = 0; y < turned.height(); ++y) {
        if (qGray(turned.pixel(bounds.right(), y)) < 200)
            rightmost = y;
    }
    QVERIFY(rightmost > 396);
}

void TestPdfWatermark::unreadableInput_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("stamp");
    const QByteArray good = PdfTools::handMadePdf(letterPages);
    QByteArray badOffsets = good;
    // A cross-reference entry is 20 bytes long, so 20 past the free entry is the entry of object
    // 1. Its ten offset digits are replaced by ten others, which leaves every other byte where it
    // was.
    const qsizetype xref = badOffsets.indexOf("0000000000 65535 f \n") + 20;
    badOffsets.replace(xref, 10, "0000000003");
    QByteArray badStream = good;
    badStream.replace(badStream.indexOf("/Length ") + 8, 2, "99");
    QTest::newRow("empty") << QByteArray() << squarePdf();
    QTest::newRow("not a PDF") << QByteArray("Dear client,\nplease pay.\n") << squarePdf();
    QTest::newRow("truncated") << good.left(good.size() / 2) << squarePdf();
    QTest::newRow("wrong object offsets") << badOffsets << squarePdf();
    QTest::newRow("stream longer than its file") << badStream << squarePdf();
    QTest::newRow("damaged stamp") << good << squarePdf().left(120);
    // The blanks make the new text as long as the old, so the cross-reference offsets stay right
    // and the missing pages are the only damage. The copy is needed because replace() changes its
    // object.
    QTest::newRow("stamp without pages") << good << QByteArray(good).replace("/Count 3 /Kids [4 0 R 6 0 R 8 0 R ]", "/Count 0 /Kids [                  ]");
}

// Damaged or foreign data is refused with a reason, never passed on half stamped.
void TestPdfWatermark::unreadableInput()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, stamp);
    QString error;
    QVERIFY(ZYRPDFWatermark::pdfDataByWatermarkingPDFDataWithStampPDFData(source, stamp, {}, &error).isEmpty());
    QVERIFY(!error.isEmpty());
    error.clear();
    // Rows with a damaged stamp have a good source, which a text stamp would mark without trouble,
    // so the text variant runs just for damaged sources. The cleared error keeps the first call's
    // message from passing the second check.
    if (stamp == squarePdf()) {
        QVERIFY(ZYRPDFWatermark::pdfDataByWatermarkingPDFData(source, u"VOID"_s, {}, &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }
}

// The stamp is stored once, shared by all pages: each page adds only its placement.
void TestPdfWatermark::outputGrowsByTheStampOnce()
{
    const QByteArray source = PdfTools::handMadePdf(QList<QRectF>(50, QRectF(0, 0, 612, 792)));
    const QByteArray stamp = squarePdf();
    QString error;
    const QByteArray stamped = ZYRPDFWatermark::pdfDataByWatermarkingPDFDataWithStampPDFData(source, stamp, {}, &error);
    QVERIFY2(!stamped.isEmpty(), qPrintable(error));
    QCOMPARE(PdfTools::pageCount(stamped), 50);
    // The allowance is one stamp plus an average of 1,024 bytes a page, 51,200 for the fifty
    // pages, on top of the source's own size.
    QVERIFY2(stamped.size() <= source.size() + stamp.size() + 50 * 1024, qPrintable(QString::number(stamped.size())));
}

QTEST_MAIN(TestPdfWatermark)
#include "tst_pdfwatermark.moc"
