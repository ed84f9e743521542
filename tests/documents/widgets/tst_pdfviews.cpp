/*
 * Checks the scale that ZYRPDFView keeps in the defaults under a save name, and what it and
 * JUVPDFView draw. Naming a view makes it read the stored scale, and from then on each scale set
 * is written under that name, so the order of naming and setting matters. The drawing tests grab
 * the viewport and look for plain background or for a whole page of the right proportions. The
 * defaults are shared by the views, so init clears the keys before every row.
 */
#include "documents/widgets/JUVPDFView.h"
#include "documents/widgets/ZYRPDFView.h"
#include "foundation/settings/Defaults.h"
#include "tests/documents/widgets/DocumentWidgetsTestSupport.h"
#include "tests/shell/ShellTestSupport.h"

#include <QDoubleSpinBox>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The save name is itself the defaults key, which lets the tests read and write the stored scale
// directly.
const QString kSaveName = u"InvoicePreview"_s;

} // namespace

class TestPdfViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        Defaults::standard().removeObjectForKey(kSaveName);
        Defaults::standard().removeObjectForKey(u"TemplatePreviewAttributes"_s);
    }

    void storedScaleOnNaming_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("setBefore");
        QTest::addColumn<double>("expected");

        QTest::newRow("stored scale taken") << QVariant(0.8) << 1.0 << 0.8;
        QTest::newRow("stored scale wins over one set before") << QVariant(1.5) << 2.0 << 1.5;
        // An invalid variant stands for nothing stored: the test then writes no value, and the
        // scale set before the naming has to survive.
        QTest::newRow("nothing stored keeps the scale") << QVariant() << 2.0 << 2.0;
        QTest::newRow("range's ends taken") << QVariant(16.0) << 1.0 << 16.0;
        QTest::newRow("not a number ignored") << QVariant(std::numeric_limits<double>::quiet_NaN()) << 2.0 << 2.0;
        QTest::newRow("infinity ignored") << QVariant(std::numeric_limits<double>::infinity()) << 2.0 << 2.0;
        // A stored scale out of range is dropped, not limited: 40.0 leaves 2.0 in force and does
        // not become 16.0. Compare scalesSetStayInRange, where a scale that is set is limited.
        QTest::newRow("above the range ignored") << QVariant(40.0) << 2.0 << 2.0;
        QTest::newRow("zero ignored") << QVariant(0.0) << 2.0 << 2.0;
        QTest::newRow("negative ignored") << QVariant(-1.5) << 2.0 << 2.0;
        QTest::newRow("text ignored") << QVariant(u"large"_s) << 2.0 << 2.0;
    }

    void storedScaleOnNaming()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, setBefore);
        QFETCH(double, expected);
        if (stored.isValid())
            Defaults::standard().setValue(kSaveName, stored);

        ZYRPDFView view;
        view.setScaleFactor(setBefore);
        // A scale set before the name is given is not stored.
        QCOMPARE(Defaults::standard().hasStoredValue(kSaveName), stored.isValid());
        view.setSaveName(kSaveName);
        QCOMPARE(view.scaleFactor(), expected);
        // QPdfView uses its zoom factor only in the custom mode; in a fitting mode the scale would
        // have no effect.
        QCOMPARE(view.zoomMode(), QPdfView::ZoomMode::Custom);
    }

    void twoViewsShareASaveName()
    {
        ZYRPDFView first;
        // The name comes first, because a scale set on an unnamed view is not stored.
        first.setSaveName(kSaveName);
        first.setScaleFactor(1.5);
        QCOMPARE(Defaults::standard().doubleForKey(kSaveName), 1.5);

        ZYRPDFView second;
        second.setSaveName(kSaveName);
        QCOMPARE(second.scaleFactor(), 1.5);

        // The scale control of the second window.
        QDoubleSpinBox control;
        control.setRange(0.01, 100);
        control.setValue(2.25);
        second.changeScaleFactor(control);
        QCOMPARE(second.scaleFactor(), 2.25);
        QCOMPARE(Defaults::standard().doubleForKey(kSaveName), 2.25);
        // The first keeps its own until it is named again.
        QCOMPARE(first.scaleFactor(), 1.5);

        // Views of other names keep their own.
        ZYRPDFView other;
        other.setSaveName(u"TemplatePreviewAttributes"_s);
        // Nothing is stored under this name, so the view stays at 1.0 and does not pick up the
        // 2.25 of the other name.
        QCOMPARE(other.scaleFactor(), 1.0);
        other.setScaleFactor(0.5);
        QCOMPARE(Defaults::standard().doubleForKey(kSaveName), 2.25);
    }

    void scalesSetStayInRange_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("expected");
        QTest::newRow("below") << 0.01 << ZYRPDFView::kMinimumScale;
        QTest::newRow("negative") << -3.0 << ZYRPDFView::kMinimumScale;
        QTest::newRow("above") << 100.0 << ZYRPDFView::kMaximumScale;
        // A value that is not finite has no nearest end of the range, so the call changes nothing
        // and the 1.25 set just before stays.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1.25;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 1.25;
    }

    void scalesSetStayInRange()
    {
        QFETCH(double, scale);
        QFETCH(double, expected);
        ZYRPDFView view;
        view.setSaveName(kSaveName);
        view.setScaleFactor(1.25);
        view.setScaleFactor(scale);
        QCOMPARE(view.scaleFactor(), expected);
        // The limited value is what gets stored, so a later view of the same name finds a scale it
        // accepts.
        QCOMPARE(Defaults::standard().doubleForKey(kSaveName), expected);
    }

    void emptyViewShowsOnlyItsBackground()
    {
        QWidget window;
        window.resize(420, 520);
        // The view has a parent but lives on the stack. Declared after the window, it is destroyed
        // first and leaves the window's list of children before the window deletes them.
        JUVPDFView view(&window);
        view.setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!view.showsDocument());
        const QColor background = view.palette().color(view.backgroundRole());
        QVERIFY(DocumentWidgetsTest::isUniform(view.viewport()->grab().toImage(), background));

        // A document that does not load is no document either.
        QTemporaryDir dir;
        const QString junk = dir.filePath(u"junk.pdf"_s);
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\nnot a document\n");
        // Closing flushes the bytes to disk, so the load below reads the full file.
        file.close();
        QPdfDocument broken;
        broken.load(junk);
        view.setDocument(&broken);
        QVERIFY(!view.showsDocument());
        QVERIFY(DocumentWidgetsTest::isUniform(view.viewport()->grab().toImage(), background));
        grabLightAndDark(view, u"pdfview-empty"_s);
    }

    void viewShowsTheDocumentsPage()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"invoice.pdf"_s);
        QVERIFY(DocumentWidgetsTest::writeInvoicePDF(path, 2));
        QPdfDocument document;
        QCOMPARE(document.load(path), QPdfDocument::Error::None);

        // The first pass fits the page in a JUVPDFView, the second shows it at half scale in a
        // ZYRPDFView.
        for (const bool named : {false, true}) {
            std::unique_ptr<QPdfView> view;
            if (named) {
                auto zoomed = std::make_unique<ZYRPDFView>();
                zoomed->setScaleFactor(0.5);
                view = std::move(zoomed);
            } else {
                view = std::make_unique<JUVPDFView>();
                view->setZoomMode(QPdfView::ZoomMode::FitInView);
            }
            // Room for the whole first page at either scale.
            view->resize(520, 720);
            view->setDocument(&document);
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view.get()));
            // QPdfView renders its pages in the background, so the viewport is grabbed again until
            // white paper appears.
            QTRY_VERIFY(DocumentWidgetsTest::boundsOf(view->viewport()->grab().toImage(), Qt::white).isValid());
            // The first page is drawn whole, upright, at the page's proportions (Letter).
            const QRect page = DocumentWidgetsTest::firstPage(view->viewport()->grab().toImage());
            // A Letter page gives 11 / 8.5, about 1.294; lying on its side it would give about
            // 0.77, far outside the tolerance.
            const double ratio = double(page.height()) / page.width();
            QVERIFY2(std::abs(ratio - 11.0 / 8.5) < 0.03, qPrintable(u"page %1x%2"_s.arg(page.width()).arg(page.height())));
            // At 96 pixels an inch the expected width is 612 * 0.5 * 96 / 72 = 408 pixels. The
            // fitted view has no fixed width to compare.
            if (named)
                QVERIFY(std::abs(page.width() - 612 * 0.5 * view->logicalDpiX() / 72.0) < 4);
            grabLightAndDark(*view, named ? u"pdfview-scaled-document"_s : u"pdfview-document"_s);
        }
    }
};

QTEST_MAIN(TestPdfViews)
#include "tst_pdfviews.moc"
