/*
 * Checks how MultiplePageView lays out its sheets and how ScalingScrollView picks, shows and keeps
 * its scale. Table rows give a page setup with a page count, or a factor asked for, and the tests
 * compare the rectangles, the scale and the pop-up's text. The last test takes a document from RTF
 * through its layout into the paged view, then compares it with the PDF's page count and with a
 * picture of the view. The scale is stored in the shared defaults, so it is removed after each
 * test.
 */
#include "PdfTestSupport.h"
#include "ShellTestSupport.h"
#include "documents/layout/JUVDataLayout.h"
#include "documents/widgets/MultiplePageView.h"
#include "documents/widgets/ScalingScrollView.h"
#include "foundation/settings/Defaults.h"

#include <QComboBox>
#include <QPageLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

PageSetup paper(QPageSize::PageSizeId size, const QMarginsF &margins)
{
    return PageSetup(QPageLayout(QPageSize(size), QPageLayout::Portrait, margins, QPageLayout::Point));
}

// A filled document of that many lines on Letter paper with margins of an inch.
std::unique_ptr<JUVDataLayout> longDocument(int lines)
{
    // RTF measures paper and margins in twips, twenty to a point: 12240 by 15840 is 612 by 792
    // points and 1440 is 72. The font size is in half points, so fs24 is 12 points.
    QString rtf = u"{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\\f0\\fs24 "_s;
    for (int line = 1; line <= lines; ++line)
        rtf += u"Line %1 of the invoice\\par "_s.arg(line);
    rtf += u'}';
    auto layout = std::make_unique<JUVDataLayout>();
    // Either step failing gives a null pointer, so a caller checks the result before using it.
    if (!layout->setRichTextData(rtf.toUtf8()) || !layout->replaceTags())
        return nullptr;
    return layout;
}

} // namespace

// The paged view's geometry and pages, and the scale of its scroll view.
class TestPageViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Defaults::standard().removeObjectForKey(ScalingScrollView::ScaleFactorKey); }

    void geometry_data()
    {
        QTest::addColumn<PageSetup>("setup");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QSizeF>("frame");
        QTest::addColumn<QRectF>("lastSheet");
        QTest::addColumn<QRectF>("lastText");
        const QMarginsF inch(72, 72, 72, 72);
        // With no pages the test asks for page -1, one sheet and one separator above the top: 0 -
        // (792 + 5) = -797, and the text 72 lower at -725.
        QTest::newRow("no page") << paper(QPageSize::Letter, inch) << 0 << QSizeF(612, 0) << QRectF(0, -797, 612, 792) << QRectF(72, -725, 468, 648);
        QTest::newRow("one page") << paper(QPageSize::Letter, inch) << 1 << QSizeF(612, 792) << QRectF(0, 0, 612, 792) << QRectF(72, 72, 468, 648);
        // Three pages: two separators of five points.
        QTest::newRow("three pages") << paper(QPageSize::Letter, inch) << 3 << QSizeF(612, 3 * 792 + 10) << QRectF(0, 1594, 612, 792)
                                     << QRectF(72, 1666, 468, 648);
        // The second sheet starts at 842 + 5 = 847. Its text loses 20 + 40 in width and 30 + 50 in
        // height, leaving 535 by 762.
        QTest::newRow("A4, uneven margins") << paper(QPageSize::A4, QMarginsF(20, 30, 40, 50)) << 2 << QSizeF(595, 2 * 842 + 5) << QRectF(0, 847, 595, 842)
                                            << QRectF(20, 877, 535, 762);
    }

    void geometry()
    {
        QFETCH(PageSetup, setup);
        QFETCH(int, pages);
        QFETCH(QSizeF, frame);
        QFETCH(QRectF, lastSheet);
        QFETCH(QRectF, lastText);
        MultiplePageView view;
        view.setPrintInfo(setup);
        view.setNumberOfPages(pages);
        QCOMPARE(view.frameSize(), frame);
        QCOMPARE(view.pageRectForPageNumber(pages - 1), lastSheet);
        QCOMPARE(view.documentRectForPageNumber(pages - 1), lastText);
        QCOMPARE(view.documentSizeInPage(), lastText.size());
        // Only the widget's size follows the scale, rounded to whole pixels: A4's 595 by 1689
        // halves to 297.5 by 844.5 and becomes 298 by 845.
        view.setScale(0.5);
        QCOMPARE(view.size(), (frame * 0.5).toSize());
    }

    void scale_data()
    {
        QTest::addColumn<qreal>("asked");
        QTest::addColumn<bool>("adjust");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QString>("shown");
        // A factor between two entries goes up to the next one, even when the lower is nearer.
        QTest::newRow("between factors") << 0.6 << true << 0.75 << u"75%"_s;
        QTest::newRow("just below a factor") << 0.7499 << true << 0.75 << u"75%"_s;
        // The exception to going up: 1.005 is less than 0.01 above 1.0, so it falls back to 1.0.
        QTest::newRow("within a hundredth above") << 1.005 << true << 1.0 << u"100%"_s;
        QTest::newRow("below the first") << 0.01 << true << 0.1 << u"10%"_s;
        QTest::newRow("past the last") << 20.0 << true << 16.0 << u"1600%"_s;
        // Without adjusting, 0.6 is in force although the pop-up shows 100%.
        QTest::newRow("as given") << 0.6 << false << 0.6 << u"100%"_s;
    }

    void scale()
    {
        QFETCH(qreal, asked);
        QFETCH(bool, adjust);
        QFETCH(qreal, scale);
        QFETCH(QString, shown);
        ScalingScrollView scroll;
        // Starts at 0, which no row expects, so a signal that never comes fails the test.
        qreal told = 0;
        connect(&scroll, &ScalingScrollView::scaleFactorChanged, this, [&](qreal factor) { told = factor; });
        scroll.setScaleFactor(asked, adjust);
        QCOMPARE(scroll.scaleFactor(), scale);
        QCOMPARE(told, scale);
        QCOMPARE(scroll.scalePopUpButton()->currentText(), shown);
    }

    // A scale picked is kept for the next view; a stored 0.6 shows as 75 %.
    void pickedScaleIsKept()
    {
        ScalingScrollView first;
        QCOMPARE(first.scalePopUpButton()->count(), 10);
        // Setting the index in code does not emit activated, which Qt keeps for a user's choice,
        // so the test emits it.
        first.scalePopUpButton()->setCurrentIndex(6);
        Q_EMIT first.scalePopUpButton()->activated(6);
        QCOMPARE(first.scaleFactor(), 2.0);
        QCOMPARE(Defaults::standard().objectForKey(ScalingScrollView::ScaleFactorKey).toDouble(), 2.0);
        Defaults::standard().setValue(ScalingScrollView::ScaleFactorKey, 0.6);
        ScalingScrollView second;
        second.restoreScaleFactor();
        QCOMPARE(second.scaleFactor(), 0.75);
    }

    // The view breaks the pages where the PDF does, and draws each page's text in its area.
    void pagesAsPrinted()
    {
        // At 12 points a line, 120 lines take 1440 points, more than two text areas of 648.
        const auto layout = longDocument(120);
        QVERIFY(layout);
        MultiplePageView view;
        view.setPrintInfo(layout->pageSetup());
        view.setPages(layout->printedPages());
        QVERIFY(view.numberOfPages() > 1);
        QCOMPARE(view.numberOfPages(), PdfTools::pageCount(layout->PDFData()));
        const LightAndDark grabs = grabLightAndDark(view, u"multiplepageview-pages"_s);
        for (int page = 0; page < view.numberOfPages(); ++page) {
            // Two pixels are cut from each side so that marks on the edge of the area do not count
            // as its text.
            const QRect area = view.documentRectForPageNumber(page).toAlignedRect().adjusted(2, 2, -2, -2);
            QVERIFY2(PdfTools::darkBounds(grabs.light.copy(area)).isValid(), qPrintable(QString::number(page)));
        }
        // Nothing is drawn in the separators.
        const QRectF separator(0, view.pageRectForPageNumber(0).bottom(), view.frameSize().width(), MultiplePageView::PageSeparatorHeight);
        QVERIFY(!PdfTools::darkBounds(grabs.light.copy(separator.toAlignedRect().adjusted(0, 1, 0, -1)), 100).isValid());
    }
};

QTEST_MAIN(TestPageViews)
#include "tst_pageviews.moc"
