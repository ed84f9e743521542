/*
 * Drives the pie chart with synthetic mouse, key and timer events and checks what comes out: slice
 * angles, labels, selection, header texts, the list on the chart's back, and rendered pixels.
 * Whole-chart tests put a data source behind a view and let the event loop turn, because a
 * requested reload only runs from there; geometry and painting tests build a layer and its slices
 * by hand instead. Durations live in the process-wide Defaults, so they are reset before each test
 * and raised only where a test must catch a chart in mid-movement. Expected values are compared as
 * exact decimals, while angles and pixels get a small tolerance.
 */
#include "foundation/numbers/CurrencyText.h"
#include "foundation/settings/Defaults.h"
#include "reports/charts/AnimatedGraphsController.h"
#include "reports/charts/GraphTransactionsModel.h"
#include "reports/charts/ZYRFloatListWindowController.h"
#include "reports/charts/ZYRGraphMainLayerHelper.h"
#include "reports/charts/ZYRPieGraphContainerView.h"
#include "reports/charts/ZYRShadedLayerHelper.h"
#include "tests/reports/ChartTestSupport.h"
#include "tests/shell/ShellTestSupport.h"

#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace ChartTest;
using namespace Qt::StringLiterals;

namespace {
// The gallery's data source, noting every question the chart asks.
class QuestionedGallery : public AnimatedGraphsController
{
public:
    // Each override notes the question before it lets the base class answer, so the chart works on
    // the gallery's real data while the list keeps the order of asking. An override that forgot to
    // forward would change the chart under test.
    int graphContainerViewNumberOfChildrenOfItem(ZYRGraphingContainerView *view, const QVariant &item) override
    {
        questions.append(u"children "_s + name(item));
        return AnimatedGraphsController::graphContainerViewNumberOfChildrenOfItem(view, item);
    }
    QVariant graphContainerViewChildAtIndex(ZYRGraphingContainerView *view, int index, const QVariant &item) override
    {
        questions.append(u"child %1 "_s.arg(index) + name(item));
        return AnimatedGraphsController::graphContainerViewChildAtIndex(view, index, item);
    }
    QVariant graphContainerViewObjectValueForKey(ZYRGraphingContainerView *view, const QString &key, const QVariant &item) override
    {
        questions.append(key + u' ' + name(item));
        return AnimatedGraphsController::graphContainerViewObjectValueForKey(view, key, item);
    }
    QVariantList graphContainerViewIndividualItemsForItem(ZYRGraphingContainerView *view, const QVariant &item) override
    {
        questions.append(u"lineItems "_s + name(item));
        return AnimatedGraphsController::graphContainerViewIndividualItemsForItem(view, item);
    }
    // An invalid variant stands for the top level and is noted as "top". A valid one must hold a
    // CategoryObject pointer, as the result is used without a null check.
    static QString name(const QVariant &item) { return item.isValid() ? item.value<CategoryObject *>()->valueForKey(u"label"_s).toString() : u"top"_s; }
    QStringList questions;
};

// The slices are read in index order as exact decimals, so one list comparison checks their
// number, order and values at once, with no rounding to allow for.
QList<Decimal> valuesOf(const ZYRPieGraphContainerView &view)
{
    QList<Decimal> values;
    for (int i = 0; i < view.sliceCount(); ++i)
        values.append(view.sliceAt(i)->value());
    return values;
}

QStringList labelsOf(const ZYRPieGraphContainerView &view)
{
    QStringList labels;
    for (int i = 0; i < view.sliceCount(); ++i)
        labels.append(view.sliceAt(i)->label());
    return labels;
}

// Turns written numbers into the type valuesOf returns. Going through text keeps 0.1 exactly 0.1,
// which a double literal would not.
QList<Decimal> decimals(const QStringList &texts)
{
    QList<Decimal> values;
    for (const QString &text : texts)
        values.append(Decimal::fromString(text));
    return values;
}
} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for its
// namesake, which then runs once for each row, while init runs before every one of those runs. The
// plain private helpers are not run as tests.
class TestPieGraphContainerView : public QObject
{
    Q_OBJECT

private:
    // The view does not own the source, so the caller keeps it alive for as long as the chart has
    // questions to ask. The reload is only requested here; the zero wait turns the event loop once
    // so that the slices exist on return. The default 600 x 600 stays within the size up to which
    // an animated layout swirls.
    std::unique_ptr<ZYRPieGraphContainerView> makeView(ZYRGraphingContainerViewDelegate *source, QSize size = {600, 600})
    {
        auto view = std::make_unique<ZYRPieGraphContainerView>();
        view->resize(size);
        view->setDelegate(source);
        view->show();
        view->reloadDataNoAnimation();
        QTest::qWait(0);
        return view;
    }

    // The largest difference of any colour channel or alpha between two frames of one size.
    static int largestDifference(const QImage &a, const QImage &b)
    {
        // 256 is one more than two channels can differ by, so frames of unequal size fail whatever
        // the tolerance. Two null images have equal size and would give 0, which is why the caller
        // checks for null first.
        if (a.size() != b.size())
            return 256;
        int largest = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                largest = std::max(
                    {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            }
        }
        return largest;
    }

private Q_SLOTS:
    void init()
    {
        // Expected texts such as "16,777,217.03" depend on the locale's group and decimal signs,
        // so it is fixed rather than taken from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Quick animations; the durations' own test sets them.
        Defaults::standard().setValue(u"layoutDuration"_s, 0.05);
        // Both keys are set again before each run, so a test that stores longer durations does not
        // slow down or upset the next one.
        Defaults::standard().setValue(u"flipAnimationDuration"_s, 0.05);
    }

    // Sizes are degrees, worked out as value / total * 360: for 0.1, 0.2 and 0.7 the total is 1,
    // giving 36, 72 and 252. The subtitle is the formatted total of the values that count.
    void anglesOfExactValues_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QList<float>>("sizes");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("quarters") << QStringList{u"1"_s, u"1"_s, u"2"_s} << QList<float>{90, 90, 180} << u"4.00"_s;
        QTest::newRow("tenths") << QStringList{u"0.1"_s, u"0.2"_s, u"0.7"_s} << QList<float>{36, 72, 252} << u"1.00"_s;
        QTest::newRow("zeros are no data") << QStringList{u"0"_s, u"0"_s} << QList<float>{} << u"0.00"_s;
        QTest::newRow("nothing") << QStringList{} << QList<float>{} << u"0.00"_s;
        // The -1 is left out of the total as well as the slices: 3 + 1 = 4, so the angles are 3/4
        // and 1/4 of the circle, 270 and 90.
        QTest::newRow("negative makes no slice") << QStringList{u"3"_s, u"-1"_s, u"1"_s} << QList<float>{270, 90} << u"4.00"_s;
        QTest::newRow("no number makes no slice") << QStringList{u"abc"_s, u"2"_s} << QList<float>{360} << u"2.00"_s;
        QTest::newRow("only negative") << QStringList{u"-5"_s} << QList<float>{} << u"0.00"_s;
        // A zero keeps its slice, zero degrees wide, as long as another value gives the chart a
        // total. Only when all values are zero do the slices go.
        QTest::newRow("zero beside others") << QStringList{u"0"_s, u"5"_s} << QList<float>{0, 360} << u"5.00"_s;
        // A float holds whole numbers exactly only up to 16,777,216, so cents on top of this value
        // would be lost. The subtitle shows that the total is summed in decimals and that floats
        // serve the angles alone.
        QTest::newRow("beyond a float's digits") << QStringList{u"16777217.01"_s, u"0.02"_s} << QList<float>{360, 0} << u"16,777,217.03"_s;
    }
    void anglesOfExactValues()
    {
        QFETCH(QStringList, values);
        QFETCH(QList<float>, sizes);
        QFETCH(QString, subtitle);
        TableSource source(values);
        const auto view = makeView(&source);
        QCOMPARE(view->sliceCount(), sizes.size());
        // The start is carried forward from the measured sizes, so each slice must begin where the
        // one before it ended, with no gap or overlap.
        float start = 0;
        for (int i = 0; i < sizes.size(); ++i) {
            const ZYRSlice &slice = *view->sliceAt(i);
            // The finite checks come first because a division by a zero total would give NaN or
            // infinity, and the messages below are clearer for plain wrong angles.
            QVERIFY(std::isfinite(slice.startAngle()) && std::isfinite(slice.sizeAngle()) && std::isfinite(slice.percentOfPie()));
            QVERIFY2(std::abs(slice.startAngle() - start) < 0.01f, qPrintable(u"slice %1 starts at %2"_s.arg(i).arg(slice.startAngle())));
            QVERIFY2(std::abs(slice.sizeAngle() - sizes[i]) < 0.01f, qPrintable(u"slice %1 spans %2"_s.arg(i).arg(slice.sizeAngle())));
            start += slice.sizeAngle();
        }
        QCOMPARE(view->subtitle(), subtitle);
        // The "no data" mark and the slices exclude each other: the mark is wanted exactly when
        // the row expects no slice.
        QCOMPARE(view->mainLayer().drawNoDataIndicator(), sizes.isEmpty());
    }

    // The data source is asked in a fixed order: the top level, then each item's values; a
    // second click on a selected slice asks for its children and then theirs.
    void questionsInOrder()
    {
        QuestionedGallery gallery;
        const auto view = makeView(&gallery);
        QStringList expected{u"children top"_s};
        // All five children are fetched before the first value is asked for. Indexes count from 0
        // while the gallery's names count from 1, so child 4 is "test 5".
        for (int i = 0; i < 5; ++i)
            expected.append(u"child %1 top"_s.arg(i));
        for (int i = 1; i <= 5; ++i) {
            for (const QString &key : {u"value"_s, u"label"_s, u"valueLabel"_s, u"fillColor"_s, u"fillImage"_s, u"lineItems"_s})
                expected.append(key + u" test %1"_s.arg(i));
        }
        QCOMPARE(gallery.questions, expected);

        gallery.questions.clear();
        // The point is taken as a value before the clicks. The slice it comes from is replaced
        // when it opens, so the slice itself could not be asked later.
        const QPoint fifth = pointIn(*view->sliceAt(4));
        // A slice without line items asks for them when clicked.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, fifth);
        QCOMPARE(gallery.questions, QStringList{u"lineItems test 5"_s});
        gallery.questions.clear();
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, fifth);
        // Opening asks for the three children first and then for each one's values. The keys
        // differ from the top level's: there is no "valueLabel", and "fillColor" comes before
        // "label".
        expected = QStringList{u"children test 5"_s, u"child 0 test 5"_s, u"child 1 test 5"_s, u"child 2 test 5"_s};
        for (int j = 1; j <= 3; ++j) {
            for (const QString &key : {u"value"_s, u"fillColor"_s, u"label"_s, u"fillImage"_s, u"lineItems"_s})
                expected.append(key + u" test %1"_s.arg(j));
        }
        QCOMPARE(gallery.questions, expected);
    }

    // Two requests made before the event loop turns are merged into one load. The top level is
    // therefore asked for its children once, and the later request decides about the animation.
    void reloadsWaitForTheEventLoop()
    {
        QuestionedGallery gallery;
        ZYRPieGraphContainerView view;
        view.resize(600, 600);
        view.setDelegate(&gallery);
        view.reloadData();
        view.reloadDataNoAnimation();
        QCOMPARE(view.sliceCount(), 0);
        QTest::qWait(0);
        QCOMPARE(view.sliceCount(), 5);
        QCOMPARE(gallery.questions.count(u"children top"_s), 1);
        // The last request's animation: none.
        QVERIFY(!view.isAnimating());
        // Without an animation a slice lies on the main layer's rectangle from the start, its
        // resting place.
        QCOMPARE(view.sliceAt(0)->frame(), view.mainLayerRect());
    }

    // The chart may outlive its data source. Once the gallery is destroyed the delegate reads as
    // null, and a reload then only warns.
    void sourceIsHeldWeakly()
    {
        auto gallery = std::make_unique<AnimatedGraphsController>();
        const auto view = makeView(gallery.get());
        QCOMPARE(view->sliceCount(), 5);
        gallery.reset();
        QCOMPARE(view->delegate(), nullptr);
        // The expected warning must be announced before the call that logs it. Qt Test also fails
        // the test if an announced message never comes, so this line is a check too.
        QTest::ignoreMessage(QtWarningMsg, "ack, no delegate/datasource!");
        view->reloadDataByAnimating(true);
        // The slices stay, though nothing is asked of them any more.
        QCOMPARE(view->sliceCount(), 5);
    }

    // An invalid variant means that the key is absent from the defaults. A text such as "soon" or
    // a negative number counts as no duration, so 0.5 and 1.0 seconds apply instead.
    void durations_data()
    {
        QTest::addColumn<QVariant>("layoutStored");
        QTest::addColumn<QVariant>("flipStored");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<double>("layout");
        QTest::addColumn<double>("flip");
        QTest::newRow("absent") << QVariant() << QVariant() << false << 0.5 << 1.0;
        QTest::newRow("stored") << QVariant(2.0) << QVariant(2.0) << false << 2.0 << 2.0;
        // Shift acts on the turn only: the flip takes 3 seconds in spite of the stored 0.25, while
        // the layout keeps its stored 2 seconds.
        QTest::newRow("shift turns slowly") << QVariant(2.0) << QVariant(0.25) << true << 2.0 << 3.0;
        QTest::newRow("no duration") << QVariant(u"soon"_s) << QVariant(-4.0) << false << 0.5 << 1.0;
    }
    void durations()
    {
        QFETCH(QVariant, layoutStored);
        QFETCH(QVariant, flipStored);
        QFETCH(bool, shift);
        QFETCH(double, layout);
        QFETCH(double, flip);
        Defaults &defaults = Defaults::standard();
        // Absent keys are removed rather than skipped, because init has already stored 0.05 under
        // both of them.
        for (const auto &[key, stored] : {std::pair{u"layoutDuration"_s, layoutStored}, std::pair{u"flipAnimationDuration"_s, flipStored}}) {
            if (stored.isValid())
                defaults.setValue(key, stored);
            else
                defaults.removeObjectForKey(key);
        }
        ZYRPieGraphContainerView view;
        view.show();
        // Only a press is sent and no release, so Shift still counts as held when the durations
        // are read below.
        if (shift)
            QTest::keyPress(&view, Qt::Key_Shift, Qt::ShiftModifier);
        QCOMPARE(ZYRGraphingContainerView::layoutDuration(), layout);
        QCOMPARE(view.flipAnimationDuration(), flip);
        // The first use writes the first values.
        if (!layoutStored.isValid()) {
            // Reading a duration also stores its first value. The condition looks at the layout
            // key alone, which is enough because the rows leave out either both keys or neither.
            QCOMPARE(defaults.objectForKey(u"layoutDuration"_s).toDouble(), 0.5);
            QCOMPARE(defaults.objectForKey(u"flipAnimationDuration"_s).toDouble(), 1.0);
        }
    }

    // Where the slices start their layout, by the chart's size and animation.
    void animationByChartSize_data()
    {
        // Swirl gives way to a swipe as soon as either side is longer than 650: 650 x 650 still
        // swirls, while 500 x 651 swipes for its height alone. An explicitly chosen type is kept,
        // and a reload without animation ignores both type and size.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("animate");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("small swirls") << QSize(600, 600) << true << int(ZYRPieGraphContainerView::Swirl) << u"swirl"_s;
        QTest::newRow("at the limit swirls") << QSize(650, 650) << true << int(ZYRPieGraphContainerView::Swirl) << u"swirl"_s;
        QTest::newRow("wide swipes") << QSize(700, 500) << true << int(ZYRPieGraphContainerView::Swirl) << u"swipe"_s;
        QTest::newRow("high swipes") << QSize(500, 651) << true << int(ZYRPieGraphContainerView::Swirl) << u"swipe"_s;
        QTest::newRow("chosen swipe") << QSize(600, 600) << true << int(ZYRPieGraphContainerView::Swipe) << u"swipe"_s;
        QTest::newRow("chosen none") << QSize(600, 600) << true << int(ZYRPieGraphContainerView::NoAnimation) << u"none"_s;
        QTest::newRow("without animation") << QSize(1300, 900) << false << int(ZYRPieGraphContainerView::Swirl) << u"none"_s;
    }
    void animationByChartSize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, animate);
        QFETCH(int, type);
        QFETCH(QString, expected);
        AnimatedGraphsController gallery;
        ZYRPieGraphContainerView view;
        view.resize(size);
        view.setAnimationType(ZYRPieGraphContainerView::AnimationType(type));
        view.setDelegate(&gallery);
        view.show();
        // This call loads at once instead of waiting for the event loop. The frames read below are
        // therefore the starting places, before any timer has moved a slice.
        view.reloadDataByAnimating(animate);
        const QRectF bounds = view.mainLayerRect();
        // The set of distinct left edges tells the animations apart. At rest all slices share the
        // layer's left edge, in a swipe they share one place a layer's width to the left of their
        // origin, and in a swirl each of the five has its own.
        QSet<qreal> lefts;
        for (int i = 0; i < view.sliceCount(); ++i)
            lefts.insert(view.sliceAt(i)->frame().left());
        if (expected == u"none"_s) {
            QCOMPARE(lefts, QSet<qreal>{bounds.left()});
        } else if (expected == u"swipe"_s) {
            QCOMPARE(lefts.size(), 1);
            QCOMPARE(*lefts.begin(), view.mainLayer().sliceSubviewOrigin().x() - bounds.width());
        } else {
            QCOMPARE(lefts.size(), 5);
        }
        // Every animation ends with the slices in place.
        QTRY_VERIFY(!view.isAnimating());
        for (int i = 0; i < view.sliceCount(); ++i)
            QCOMPARE(view.sliceAt(i)->frame(), bounds);
    }

    // A click selects; a second click on the selected slice opens it in place, its children
    // in reverse order with the remainder; the back button returns with nothing selected.
    void clicksSelectOpenAndGoBack()
    {
        AnimatedGraphsController gallery;
        const auto view = makeView(&gallery);
        const QRectF bounds = view->mainLayerRect();
        // The parent's angles are copied now because opening replaces the slice at index 4 with
        // its remainder.
        const float parentStart = view->sliceAt(4)->startAngle(), parentSize = view->sliceAt(4)->sizeAngle();
        const QPoint fifth = pointIn(*view->sliceAt(4));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, fifth);
        QCOMPARE(view->selectedIndex(), 4);
        // A selected slice grows by 7 points on each side. The growth is animated, so the
        // comparison is repeated until it holds.
        QTRY_COMPARE(view->sliceAt(4)->frame(), bounds.adjusted(-7, -7, 7, 7));
        grabLightAndDark(*view, u"piechart-selected"_s);
        // Selecting alone adds no level to return to; only opening a slice does.
        QVERIFY(!view->canGoBack());

        QTest::mouseClick(view.get(), Qt::LeftButton, {}, fifth);
        // The fifth slice is worth 11 and its children 1 + 2 + 3 = 6, so a remainder of 5 is left
        // under the parent's name. Reversed, the remainder comes first at index 4, followed by the
        // children 3, 2 and 1. The first four slices stay as they were.
        QCOMPARE(labelsOf(*view), (QStringList{u"test 1"_s, u"test 2"_s, u"test 3"_s, u"test 4"_s, u"test 5"_s, u"test 3"_s, u"test 2"_s, u"test 1"_s}));
        QCOMPARE(valuesOf(*view), decimals({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"3"_s, u"2"_s, u"1"_s}));
        // The children fill the opened slice's angle, at its resting size.
        QVERIFY(std::abs(view->sliceAt(4)->startAngle() - parentStart) < 0.01f);
        // The four new slices together must take up just what the parent had, 11/21 of the circle
        // or about 188.6 degrees, or the unopened neighbours would be overlapped.
        float opened = 0;
        for (int i = 4; i < 8; ++i) {
            opened += view->sliceAt(i)->sizeAngle();
            QCOMPARE(view->sliceAt(i)->frame(), bounds);
        }
        QVERIFY(std::abs(opened - parentSize) < 0.01f);
        QCOMPARE(view->selectedIndex(), -1);
        QVERIFY(view->canGoBack());
        QVERIFY(view->backButton() && view->backButton()->isVisible());
        grabLightAndDark(*view, u"piechart-opened"_s);

        // Select a child, then go back: the selection is forgotten with the slices.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, pointIn(*view->sliceAt(6)));
        QVERIFY(view->selectedSlice());
        QTest::mouseClick(view->backButton(), Qt::LeftButton);
        QCOMPARE(view->sliceCount(), 5);
        QCOMPARE(view->selectedSlice(), nullptr);
        QCOMPARE(view->selectedIndex(), -1);
        QVERIFY(!view->canGoBack());
        // The slices are back at once, but the button may stay a little longer, so its end is
        // waited for.
        QTRY_VERIFY(!view->backButton());
        QTRY_VERIFY(!view->isAnimating());
    }

    void ctrlClickOpensAChartOfTheChildren()
    {
        AnimatedGraphsController gallery;
        const auto view = makeView(&gallery);
        const QPoint fifth = pointIn(*view->sliceAt(4));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, fifth);
        // With Ctrl the click on the selected slice replaces the whole chart by the children, in
        // their own order, where a plain click would open them inside the parent's angle.
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ControlModifier, fifth);
        // The chart's own children, without a remainder: the drill-down of the gallery.
        QCOMPARE(valuesOf(*view), decimals({u"1"_s, u"2"_s, u"3"_s}));
        QCOMPARE(view->dataItems().size(), 3);
        QVERIFY(view->canGoBack());
        QTRY_VERIFY(!view->isAnimating());
        // Going back by the method instead of the button must restore the whole upper level, with
        // the fifth slice again worth 11 rather than split.
        view->backButtonPressed();
        QCOMPARE(valuesOf(*view), decimals({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"11"_s}));
    }

    void clickBesideDeselectsAndEmptyChartReloads()
    {
        // The values 1 and 3 give slices of 90 and 270 degrees, and the pixel limits below, 5000
        // and 15000, keep the same proportion.
        TableSource source({u"1"_s, u"3"_s});
        const auto view = makeView(&source);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, pointIn(*view->sliceAt(1)));
        QCOMPARE(view->selectedIndex(), 1);
        // While the selected slice grows, the resting one is drawn as well.
        QVERIFY(view->isAnimating());
        const QImage growing = view->grab().toImage();
        QVERIFY(pixelsNear(growing, view->sliceAt(0)->fillColor(), 10) > 5000);
        QVERIFY(pixelsNear(growing, view->sliceAt(1)->fillColor(), 10) > 15000);
        // Three pixels from the bottom left corner is well outside the circle, so the click meets
        // no slice and clears the selection.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(3, view->height() - 3));
        QCOMPARE(view->selectedIndex(), -1);

        // A lone zero leaves the chart without slices. This source is declared after the view and
        // is destroyed before it, which the weakly held delegate allows.
        TableSource empty({u"0"_s});
        view->setDelegate(&empty);
        view->reloadDataNoAnimation();
        QTest::qWait(0);
        QCOMPARE(view->sliceCount(), 0);
        grabLightAndDark(*view, u"piechart-nodata"_s);
        // The source changes without telling the chart. The click on the empty chart is what makes
        // it ask again, and the new slice is waited for because the reload may come with a later
        // turn of the event loop.
        empty.nodes[0].value = u"2"_s;
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, view->rect().center());
        QTRY_COMPARE(view->sliceCount(), 1);
    }

    void nilChildIsLeftOut()
    {
        TableSource source({u"4"_s, u"6"_s});
        // add returns the new node's index, and children are listed by such indexes. The -1 next
        // to it stands for a child the source cannot deliver.
        const int child = source.add({u"2"_s, u"child"_s, Qt::blue, {}, {}});
        source.nodes[1].children = {child, -1};
        const auto view = makeView(&source);
        const QPoint second = pointIn(*view->sliceAt(1));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, second);
        // The warning is announced only after the first click, because that click just selects;
        // the children are fetched by the second.
        QTest::ignoreMessage(QtWarningMsg, "graph view delegate returned nil child");
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, second);
        QCOMPARE(labelsOf(*view), (QStringList{u"item 1"_s, u"item 2"_s, u"child"_s}));
        // The missing child adds nothing to the sum: the second item is worth 6, its one real
        // child 2, and the remainder of 4 stands before it.
        QCOMPARE(valuesOf(*view), decimals({u"4"_s, u"4"_s, u"2"_s}));
    }

    // The children of an opened slice: a remainder only for a real difference; children worth
    // more than their parent stay within its angle; a negative child makes no slice.
    void subslices_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("overParent");
        // 10 - (3 + 4) leaves 3, and the remainder comes last here. The chart itself shows the
        // subslices in reverse, which puts the remainder first.
        QTest::newRow("remainder") << u"10"_s << QStringList{u"3"_s, u"4"_s} << QStringList{u"3"_s, u"4"_s, u"3"_s} << false;
        QTest::newRow("exact") << u"10"_s << QStringList{u"3"_s, u"7"_s} << QStringList{u"3"_s, u"7"_s} << false;
        // In doubles 0.1 + 0.2 is slightly more than 0.3 and would not match the parent. Exact
        // decimals leave a difference of zero and so no remainder slice.
        QTest::newRow("tenths add up") << u"0.3"_s << QStringList{u"0.1"_s, u"0.2"_s} << QStringList{u"0.1"_s, u"0.2"_s} << false;
        // Three times 33.33 is 99.99, so a remainder of one cent is real and gets its slice,
        // however thin.
        QTest::newRow("cents") << u"100.00"_s << QStringList{u"33.33"_s, u"33.33"_s, u"33.33"_s} << QStringList{u"33.33"_s, u"33.33"_s, u"33.33"_s, u"0.01"_s}
                               << false;
        // The children total 12 in a parent of 10. No remainder is made, and the two must still
        // end within the parent's angle rather than run over the next slice.
        QTest::newRow("over the parent") << u"10"_s << QStringList{u"6"_s, u"6"_s} << QStringList{u"6"_s, u"6"_s} << true;
        // The -1 is skipped before the sum is taken, so the remainder is 10 - 5 = 5 and not 10 - 4
        // = 6.
        QTest::newRow("negative child") << u"10"_s << QStringList{u"5"_s, u"-1"_s} << QStringList{u"5"_s, u"5"_s} << false;
        // With no children the remainder is the whole parent, so one slice of 10 takes over its
        // angle.
        QTest::newRow("no children") << u"10"_s << QStringList{} << QStringList{u"10"_s} << false;
        QTest::newRow("worth nothing") << u"0"_s << QStringList{u"0"_s} << QStringList{u"0"_s} << false;
    }
    void subslices()
    {
        QFETCH(QString, parent);
        QFETCH(QStringList, children);
        QFETCH(QStringList, expected);
        QFETCH(bool, overParent);
        ZYRGraphMainLayerHelper layer;
        layer.setBounds(QRectF(0, 0, 400, 300));
        ZYRSlice slice(&layer);
        slice.setFrame(layer.bounds());
        slice.setValue(Decimal::fromString(parent));
        slice.setLabel(u"Design"_s);
        slice.setFillColor(Qt::darkCyan);
        // Gives the parent its place, from 30 degrees over 120, which its subslices must fill up
        // to 150.
        slice.drawInSuperView(30, 120);
        QList<ZYRSliceChild> records;
        // Each child record carries a valid item, so the remainder, which has none, can be told
        // from the children further down.
        for (const QString &value : children)
            records.append({Decimal::fromString(value), u"part"_s, QColor(Qt::red), {}, {}, QVariant(1)});
        slice.setChildren(records);
        // Both warnings are announced before createSubslices runs, as that is the call that logs
        // them.
        if (children.contains(u"-1"_s))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"makes no slice"_s));
        if (overParent)
            QTest::ignoreMessage(QtWarningMsg, "not good, child items total more than parent, graph is going to look bad...");
        const auto subslices = slice.createSubslices();
        QList<Decimal> values;
        // Walks along the arc from the parent's start. Each subslice must begin where the last one
        // ended, and for a parent worth something the walk must end at 30 + 120 = 150.
        float angle = 30;
        for (const auto &sub : subslices) {
            values.append(sub->value());
            QVERIFY(std::isfinite(sub->startAngle()) && std::isfinite(sub->sizeAngle()));
            QVERIFY(std::abs(sub->startAngle() - angle) < 0.001f);
            angle += sub->sizeAngle();
        }
        QCOMPARE(values, decimals(expected));
        if (!Decimal::fromString(parent).isZero())
            QVERIFY2(std::abs(angle - 150) < 0.001f, qPrintable(u"ends at %1"_s.arg(angle)));
        // The remainder carries the parent's name and colour, and no item of its own.
        if (expected.size() > children.size() - children.count(u"-1"_s)) {
            QCOMPARE(subslices.back()->label(), u"Design"_s);
            QCOMPARE(subslices.back()->fillColor(), QColor(Qt::darkCyan));
            QVERIFY(!subslices.back()->proxyObject().isValid());
        }
    }

    void doubleClickTurnsOverOntoTheTransactions()
    {
        AnimatedGraphsController gallery;
        // The transactions are given out of date order on purpose, March, January, February, so
        // that the list's own sorting can be seen below. They are set before the view loads its
        // slices.
        gallery.categoryAt(0)->setValue(QVariantList{lineItem(QDate(2026, 3, 9), u"Review"_s, u"40.00"_s),
                                                     lineItem(QDate(2026, 1, 5), u"Sketches"_s, u"120.50"_s),
                                                     lineItem(QDate(2026, 2, 1), u"Meeting"_s, u"60"_s)},
                                        u"transactions"_s);
        const auto view = makeView(&gallery);
        // The total is kept to check that turning back restores the header, which shows the
        // slice's own texts while the chart is turned.
        const QString total = view->subtitle();

        // Without line items a double click only selects.
        const QPoint second = pointIn(*view->sliceAt(1));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, second);
        QTest::mouseDClick(view.get(), Qt::LeftButton, {}, second);
        QVERIFY(!view->mainLayerFlipped());

        const QPoint first = pointIn(*view->sliceAt(0));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, first);
        QTest::mouseDClick(view.get(), Qt::LeftButton, {}, first);
        QVERIFY(view->mainLayerFlipped());
        QCOMPARE(view->title(), u"test 1"_s);
        // The turned header shows the slice's value, 1.00, and not the sum of its transactions,
        // which would be 220.50.
        QCOMPARE(view->subtitle(), u"1.00"_s);
        QVERIFY(view->backButton());
        ZYRFloatListWindowController *list = view->listItemsWindowController();
        QVERIFY(list);
        QAbstractItemModel *model = list->model();
        QCOMPARE(model->rowCount(), 3);
        // The rows run from the oldest date to the newest: Sketches of 5 January comes first and
        // Review of 9 March last.
        QCOMPARE(model->index(0, GraphTransactionsModel::NameColumn).data().toString(), u"Sketches"_s);
        QCOMPARE(model->index(2, GraphTransactionsModel::NameColumn).data().toString(), u"Review"_s);
        QCOMPARE(model->index(0, GraphTransactionsModel::AmountColumn).data().toString(), u"120.50"_s);
        // The list lies in the chart once the turn is over, below the header.
        QTRY_VERIFY(list->window()->contentView()->parentWidget() == view.get());
        // The list's content view is taken out of its own window and put into the chart. The
        // window only lends its contents, so it must stay hidden.
        QCOMPARE(list->window()->contentView()->geometry(), view->faceRect().toRect());
        QVERIFY(!list->window()->isVisible());
        // Waits out the constant's delay and a little more, so that the picture shows the chart in
        // its settled state.
        QTest::qWait(ZYRPieGraphContainerView::RemoveBackgroundDelayMs + 50);
        grabLightAndDark(*view, u"piechart-turned"_s);

        // Clicks on the back of the chart reach no slice.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(view->width() / 2, 10));
        QVERIFY(view->mainLayerFlipped());

        QTest::mouseClick(view->backButton(), Qt::LeftButton);
        QVERIFY(!view->mainLayerFlipped());
        QCOMPARE(view->title(), u"Expenses"_s);
        QCOMPARE(view->subtitle(), total);
        // The content view goes back to its own window as soon as the turn back begins, without
        // waiting for the animation. Left inside the chart, it would cover the returning pie.
        QCOMPARE(list->window()->contentView()->parentWidget(), list->window());
        QTRY_VERIFY(!view->isAnimating());
        QTRY_VERIFY(!view->backButton());
    }

    // Shift held on the double click turns the chart over in 3 seconds, whatever the defaults.
    void shiftTurnsSlowly()
    {
        TableSource source({u"1"_s, u"1"_s});
        // Only the first slice gets a line item, which is what makes a double click turn the chart
        // over.
        source.nodes[0].lineItems = {lineItem(QDate(2026, 1, 2), u"Call"_s, u"10"_s)};
        const auto view = makeView(&source);
        const QPoint first = pointIn(*view->sliceAt(0));
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ShiftModifier, first);
        QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::ShiftModifier, first);
        QVERIFY(view->mainLayerFlipped());
        // After 1.2 seconds a turn of the stored 0.05 would long be over, while one of 3 seconds
        // is not yet half done.
        QTest::qWait(1200);
        QVERIFY(view->isAnimating());
        // The list is placed only when the turn ends, so in mid-turn it must still be outside the
        // chart.
        QVERIFY(view->listItemsWindowController()->window()->contentView()->parentWidget() != view.get());
        // Mid-turn the pie is still seen, turned in perspective.
        const QColor fill = view->sliceAt(0)->fillColor();
        const LightAndDark turning = grabLightAndDark(*view, u"piechart-turning"_s);
        QVERIFY(pixelsNear(turning.light, fill, 30) > 500);
    }

    // A reload makes new slices and forgets the selected one.
    void reloadForgetsTheSelection()
    {
        AnimatedGraphsController gallery;
        const auto view = makeView(&gallery);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, pointIn(*view->sliceAt(3)));
        // The pointers are compared while the slice exists. The reload below destroys it, so a
        // selection that was kept would point to a deleted slice.
        QCOMPARE(view->selectedSlice(), view->sliceAt(3));
        view->reloadData();
        QTest::qWait(0);
        QCOMPARE(view->selectedSlice(), nullptr);
        QCOMPARE(view->selectedIndex(), -1);
        QTRY_VERIFY(!view->isAnimating());
    }

    // Turning back before the list is placed cancels its placing.
    void turningBackEarlyCancelsThePlacing()
    {
        // The turn is made longer than usual so that doFlip comes while it is still under way and
        // the list has not been placed.
        Defaults::standard().setValue(u"flipAnimationDuration"_s, 0.3);
        TableSource source({u"1"_s, u"1"_s});
        source.nodes[0].lineItems = {lineItem(QDate(2026, 1, 2), u"Call"_s, u"10"_s)};
        const auto view = makeView(&source);
        const QPoint first = pointIn(*view->sliceAt(0));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, first);
        QTest::mouseDClick(view.get(), Qt::LeftButton, {}, first);
        QVERIFY(view->mainLayerFlipped());
        view->doFlip();
        // 450 ms outlasts the turn of 300 ms, so a placing that had not been cancelled would have
        // happened by now and would show in the parent below.
        QTest::qWait(450);
        QWidget *content = view->listItemsWindowController()->window()->contentView();
        QCOMPARE(content->parentWidget(), view->listItemsWindowController()->window());
        QVERIFY(!view->mainLayerFlipped());
    }

    // Left and Up raise the index and Right and Down lower it, as the slices run round the circle.
    // From 3, Left gives 4 and then wraps to 0; from 1, Right gives 0 and then wraps to 4. A start
    // of -1 means that nothing is selected beforehand.
    void arrowsSelectWithWrap_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QList<int>>("selected");
        QTest::newRow("right from none is the last") << -1 << QList<int>{Qt::Key_Right} << QList<int>{4};
        QTest::newRow("left from none is the first") << -1 << QList<int>{Qt::Key_Left} << QList<int>{0};
        QTest::newRow("left walks and wraps") << 3 << QList<int>{Qt::Key_Left, Qt::Key_Left} << QList<int>{4, 0};
        QTest::newRow("right walks and wraps") << 1 << QList<int>{Qt::Key_Right, Qt::Key_Right} << QList<int>{0, 4};
        QTest::newRow("up is left, down is right") << 2 << QList<int>{Qt::Key_Up, Qt::Key_Down, Qt::Key_Down} << QList<int>{3, 2, 1};
    }
    void arrowsSelectWithWrap()
    {
        QFETCH(int, start);
        QFETCH(QList<int>, keys);
        QFETCH(QList<int>, selected);
        AnimatedGraphsController gallery;
        const auto view = makeView(&gallery);
        if (start >= 0)
            QTest::mouseClick(view.get(), Qt::LeftButton, {}, pointIn(*view->sliceAt(start)));
        for (int i = 0; i < keys.size(); ++i) {
            QTest::keyClick(view.get(), Qt::Key(keys[i]));
            QCOMPARE(view->selectedIndex(), selected[i]);
            // The selected flag is kept on each slice, apart from the view's index. Counting the
            // flags makes sure that the slice left behind was cleared.
            int count = 0;
            for (int j = 0; j < view->sliceCount(); ++j)
                count += view->sliceAt(j)->isSelected();
            QCOMPARE(count, 1);
        }
        QTRY_VERIFY(!view->isAnimating());
        const QRectF bounds = view->mainLayerRect();
        // Once the movement is over only the last selected slice is 7 points larger on each side.
        // Those selected on the way must have shrunk back to the layer's rectangle.
        for (int j = 0; j < view->sliceCount(); ++j)
            QCOMPARE(view->sliceAt(j)->frame(), j == selected.last() ? bounds.adjusted(-7, -7, 7, 7) : bounds);
    }

    void resizeDeselects()
    {
        AnimatedGraphsController gallery;
        const auto view = makeView(&gallery);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, pointIn(*view->sliceAt(2)));
        QCOMPARE(view->selectedIndex(), 2);
        // The selection goes at once with the resize, while the slices may need the animation's
        // time to reach the new rectangle. That is why only the frames are checked after a wait.
        view->resize(500, 420);
        QCOMPARE(view->selectedIndex(), -1);
        QTRY_VERIFY(!view->isAnimating());
        for (int j = 0; j < view->sliceCount(); ++j)
            QCOMPARE(view->sliceAt(j)->frame(), view->mainLayerRect());
    }

    void labels_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("slice");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("valueLabel");
        QTest::addColumn<QString>("full");
        // 1200 of 1200 + 2000 is 37.5 percent. A value label replaces the formatted number but not
        // the percentage, and a slice without a name shows its number alone.
        QTest::newRow("named") << QStringList{u"1200"_s, u"2000"_s} << 0 << u"Design"_s << QString() << u"Design\n1,200.00 (37.50%)"_s;
        QTest::newRow("value label") << QStringList{u"1"_s, u"3"_s} << 1 << u"Hosting"_s << u"3 h"_s << u"Hosting\n3 h (75.00%)"_s;
        QTest::newRow("unnamed") << QStringList{u"1"_s, u"3"_s} << 1 << QString() << QString() << u"3.00"_s;
    }
    void labels()
    {
        QFETCH(QStringList, values);
        QFETCH(int, slice);
        QFETCH(QString, label);
        QFETCH(QString, valueLabel);
        QFETCH(QString, full);
        ZYRGraphMainLayerHelper layer;
        layer.setBounds(QRectF(0, 0, 400, 300));
        for (const QString &value : values) {
            auto s = std::make_unique<ZYRSlice>(&layer);
            s->setFrame(layer.bounds());
            s->setValue(Decimal::fromString(value));
            layer.appendSlice(std::move(s));
        }
        layer.sliceAt(slice)->setLabel(label);
        layer.sliceAt(slice)->setValueLabel(valueLabel);
        // The percentage is a share of all the slices, so the layer is updated only after the last
        // one has been appended.
        layer.updateSublayers();
        QCOMPARE(layer.sliceAt(slice)->displayLabel(), full);
    }

    // A label near the right edge ends 12 points inside it; one near the left starts inside.
    void labelsStayInsideTheLayer_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QString>("edge");
        QTest::newRow("right") << QPointF(395, 150) << u"right"_s;
        // The label is 60 wide and starts at 332, so it ends at 392. That is inside the layer but
        // within 10 of its edge at 400, so it is moved all the same and ends at 388.
        QTest::newRow("within 10 of the right") << QPointF(400 - 60 - 8, 150) << u"right"_s;
        QTest::newRow("left") << QPointF(-20, 150) << u"left"_s;
        QTest::newRow("top") << QPointF(150, 2) << u"top"_s;
        QTest::newRow("bottom") << QPointF(150, 310) << u"bottom"_s;
        QTest::newRow("inside") << QPointF(150, 150) << u"none"_s;
    }
    void labelsStayInsideTheLayer()
    {
        QFETCH(QPointF, point);
        QFETCH(QString, edge);
        ZYRGraphMainLayerHelper layer;
        layer.setBounds(QRectF(0, 0, 400, 300));
        ZYRSlice slice(&layer);
        slice.setLabelPoint(point);
        const QSizeF size(60, 12);
        const QRectF rect = slice.labelRectForLabelSize(size);
        // The rectangle is 4 wider and 2 higher than the text, so 60 x 12 becomes 64 x 14. It is
        // this larger rectangle that has to fit the layer.
        QCOMPARE(rect.size(), QSizeF(64, 14));
        if (edge == u"right"_s)
            QCOMPARE(rect.right(), 400.0 - 12);
        else if (edge == u"none"_s)
            QCOMPARE(slice.labelPoint(), point);
        QVERIFY2(layer.bounds().contains(rect), qPrintable(u"%1,%2 %3x%4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
    }

    // Small neighbours hide their labels while unselected; a slice above 6 percent whose
    // label keeps clear shows it; a lone slice always does.
    void labelsShown_data()
    {
        // Each row's values are weighed against their own total. In the first three that is 100,
        // so they read as percentages; the limit is exclusive, as exactly 6 hides its label and
        // 6.5 shows it. The lone 7 is the whole circle.
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QList<bool>>("shown");
        QTest::newRow("two of five percent") << QStringList{u"5"_s, u"5"_s, u"90"_s} << QList<bool>{false, false, true};
        QTest::newRow("six and a half percent") << QStringList{u"6.5"_s, u"43.5"_s, u"50"_s} << QList<bool>{true, true, true};
        QTest::newRow("exactly six") << QStringList{u"6"_s, u"47"_s, u"47"_s} << QList<bool>{false, true, true};
        QTest::newRow("alone") << QStringList{u"7"_s} << QList<bool>{true};
    }
    void labelsShown()
    {
        QFETCH(QStringList, values);
        QFETCH(QList<bool>, shown);
        ZYRGraphMainLayerHelper layer;
        layer.setBounds(QRectF(0, 0, 600, 500));
        for (int i = 0; i < values.size(); ++i) {
            auto slice = std::make_unique<ZYRSlice>(&layer);
            slice->setFrame(layer.bounds());
            slice->setValue(Decimal::fromString(values[i]));
            slice->setLabel(u"Slice %1"_s.arg(i + 1));
            layer.appendSlice(std::move(slice));
        }
        // Twice: the first pass reads the neighbours' labels before they are laid out.
        layer.updateSublayers();
        layer.updateSublayers();
        for (int i = 0; i < shown.size(); ++i)
            QVERIFY2(layer.sliceAt(i)->shouldDrawLabel() == shown[i], qPrintable(u"slice %1"_s.arg(i + 1)));
        // The first slice never hides its own label through its neighbours.
        layer.sliceAt(0)->setSelected(true);
        // The flag is raised by hand so that the check has something it could take away.
        layer.sliceAt(0)->setShouldDrawLabel(true);
        layer.checkIfLabelOverlapsNeighbors(*layer.sliceAt(0));
        QVERIFY(layer.sliceAt(0)->shouldDrawLabel());
    }

    // A full circle is filled without an outline; anything less is outlined.
    void fills_data()
    {
        QTest::addColumn<float>("size");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("outlined");
        QTest::addColumn<int>("layerHeight");
        // The limit for a full circle differs by fill. A plain colour at 359.99 degrees already
        // counts as full, while an image at the same angle is still outlined and needs 359.999.
        QTest::newRow("359.99 filled") << 359.99f << false << false << 300;
        QTest::newRow("359.5 outlined") << 359.5f << false << true << 300;
        QTest::newRow("180 outlined") << 180.0f << false << true << 300;
        QTest::newRow("image 359.999 filled") << 359.999f << true << false << 300;
        QTest::newRow("image 359.99 outlined") << 359.99f << true << true << 300;
        // The angle would call for an outline, but a layer only 90 high gets neither fill nor
        // outline.
        QTest::newRow("90 high draws nothing") << 180.0f << false << false << 90;
    }
    void fills()
    {
        QFETCH(float, size);
        QFETCH(bool, image);
        QFETCH(bool, outlined);
        QFETCH(int, layerHeight);
        ZYRGraphMainLayerHelper layer;
        layer.setBounds(QRectF(0, 0, 300, layerHeight));
        auto owned = std::make_unique<ZYRSlice>(&layer);
        // The reference stays good after the move below: only the owning pointer changes hands,
        // while the slice keeps its place on the heap.
        ZYRSlice &slice = *owned;
        layer.appendSlice(std::move(owned));
        slice.setFrame(layer.bounds());
        slice.setValue(Decimal::fromInt(1));
        slice.setFillColor(QColor(200, 0, 0));
        // Fill, outline and tile each use a different colour channel, so counting pixels near one
        // colour does not pick up the others. The label is turned off below for the same reason.
        slice.setLineColor(QColor(0, 255, 0));
        slice.setShouldDrawLabel(false);
        const QImage tile = AnimatedGraphsController::fillImage(QColor(0, 0, 200));
        if (image)
            slice.setFillImage(tile);
        // Sets the angles directly. The slice is the only one in its layer and would otherwise get
        // the full circle whatever size the row asks for.
        slice.drawInSuperView(0, size);
        QImage canvas(300, 300, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        // prepareToDraw comes before draw, as in the other test that paints a slice by hand.
        slice.prepareToDraw();
        slice.draw(painter);
        painter.end();
        QCOMPARE(pixelsNear(canvas, QColor(0, 255, 0), 60) > 20, outlined);
        if (layerHeight < 100)
            QCOMPARE(pixelsNear(canvas, QColor(200, 0, 0)), 0);
        else if (image)
            QVERIFY(pixelsNear(canvas, QColor(0, 0, 200), 60) > 200);
        else
            QVERIFY(pixelsNear(canvas, QColor(200, 0, 0)) > 5000);
    }

    // A tiled slice looks as it did filled from a pixmap of its tile: an opaque tile blends
    // as one without alpha, a translucent one as one with.
    void tilesBlendAsPixmaps_data()
    {
        QTest::addColumn<int>("alpha");
        QTest::newRow("opaque") << 255;
        QTest::newRow("translucent") << 160;
    }
    void tilesBlendAsPixmaps()
    {
        QFETCH(int, alpha);
        ZYRGraphMainLayerHelper layer;
        layer.setBounds(QRectF(0, 0, 300, 300));
        auto owned = std::make_unique<ZYRSlice>(&layer);
        ZYRSlice &slice = *owned;
        layer.appendSlice(std::move(owned));
        slice.setFrame(layer.bounds());
        slice.setValue(Decimal::fromInt(1));
        // The reference picture is a bare fill and the comparison is exact, so the slice gets an
        // invalid colour for its line to leave the outline out.
        slice.setLineColor(QColor());
        slice.setShouldDrawLabel(false);
        QImage tile(40, 40, QImage::Format_ARGB32_Premultiplied);
        tile.fill(QColor(250, 240, 10, alpha));
        // One quarter in a second colour gives the tile a position, so a pattern shifted by even a
        // pixel fails the comparison. The unnamed painter ends with the statement, which frees the
        // image before it is handed over.
        QPainter(&tile).fillRect(0, 0, 20, 20, QColor(0, 0, 200, alpha));
        slice.setFillImage(tile);
        slice.drawInSuperView(10, 100);
        // Both pictures start from the same opaque background, so a translucent tile has the same
        // colour to blend with in each.
        const auto canvas = [] {
            QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(30, 60, 90));
            return image;
        };
        QImage drawn = canvas();
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        slice.prepareToDraw();
        slice.draw(painter);
        painter.end();
        // A fifth of the tile's size, from the pie's centre.
        QBrush brush(QPixmap::fromImage(tile.scaled(8, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        // A brush's pattern starts at the painter's origin by default, so it is moved to the pie's
        // centre, where the slice starts its tiling.
        brush.setTransform(QTransform::fromTranslate(slice.centerPoint().x(), slice.centerPoint().y()));
        QImage expected = canvas();
        painter.begin(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        // Fills the slice's own path with the same antialiasing, so the edges agree too and the
        // pictures can be compared without a tolerance.
        painter.fillPath(slice.bezierPath(), brush);
        painter.end();
        QCOMPARE(drawn, expected);
    }

    // "No Data" in white once the layer is 100 points each way; a lower layer only rings.
    void noDataRing_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("text");
        QTest::newRow("300 x 300") << QSize(300, 300) << true;
        // The limit includes 100 itself, and 300 x 90 shows that one side below it is enough to
        // drop the text.
        QTest::newRow("100 x 100") << QSize(100, 100) << true;
        QTest::newRow("300 x 90") << QSize(300, 90) << false;
    }
    void noDataRing()
    {
        QFETCH(QSize, size);
        QFETCH(bool, text);
        ZYRGraphMainLayerHelper layer;
        layer.setBounds(QRectF(QPointF(0, 0), size));
        QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        // No slice has been appended, so painting the layer shows the ring. The grey is expected
        // in every row, the white text only in some.
        layer.paint(painter);
        painter.end();
        QCOMPARE(pixelsNear(canvas, Qt::white, 40) > 5, text);
        QVERIFY(pixelsNear(canvas, QColor(128, 128, 128), 30) > 20);
    }

    // The floor is solid below its top fifth, which fades to nothing upwards.
    void floorFades()
    {
        ZYRShadedLayerHelper floor;
        floor.setGradientColor(QColor(10, 20, 200));
        QImage canvas(50, 200, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        floor.paint(painter, QRectF(0, 0, 50, 200));
        painter.end();
        QVERIFY(qAlpha(canvas.pixel(25, 0)) < 20);
        // The top fifth of 200 rows is 40 rows high. Row 20 is halfway through the fade, so its
        // alpha must be near 128, and from row 40 on the colour is solid.
        QVERIFY(qAlpha(canvas.pixel(25, 20)) > 100 && qAlpha(canvas.pixel(25, 20)) < 160);
        // rgb() gives the colour with full alpha, so this comparison also proves that the row is
        // opaque.
        for (const int y : {40, 100, 199})
            QCOMPARE(canvas.pixel(25, y), QColor(10, 20, 200).rgb());
    }

    // The reflection shows the pie upside down and dimmed under it.
    void reflectionMirrorsThePie()
    {
        // A single value fills the whole circle with one colour, so the counts do not depend on
        // where a slice happens to lie.
        TableSource source({u"1"_s});
        source.nodes[0].color = QColor(250, 250, 0);
        const auto view = makeView(&source, QSize(400, 500));
        const QImage frame = view->grab().toImage();
        const QRectF main = view->mainLayerRect(), reflection = view->reflectionLayerRect();
        const int inPie = pixelsNear(frame.copy(main.toRect()), QColor(250, 250, 0), 10);
        // Half the brightness turns 250 into 125. Each count is taken from a copy of its own
        // rectangle, so the pie cannot be counted as its reflection.
        const int inReflection = pixelsNear(frame.copy(reflection.toRect()), QColor(125, 125, 0), 12);
        QVERIFY2(inPie > 10000, qPrintable(QString::number(inPie)));
        QVERIFY2(inReflection > 50, qPrintable(QString::number(inReflection)));
        // Right under the main layer the reflection shows the pie's bottom.
        const int x = int(main.center().x());
        // Two yes-or-no answers are compared: 14 rows below the edge must be lit exactly if 16
        // rows above it are. The limits are 100 and 200 because the reflection is half as bright.
        QCOMPARE(QColor(frame.pixel(x, int(main.bottom()) + 14)).red() > 100, QColor(frame.pixel(x, int(main.bottom()) - 16)).red() > 200);
    }

    // Without a subtitle the title stands a third of the sub-header lower; without a title
    // only the subtitle is drawn.
    void header()
    {
        ZYRPieGraphContainerView view;
        view.resize(500, 300);
        view.setBackgroundColor(QColor(0, 0, 80));
        const QRect band(0, 0, 500, int(ZYRGraphingContainerView::HeaderHeight));
        // The lowest row of white text pixels beyond the middle, where a short subtitle is not.
        const auto lowestTitleRow = [&view, &band] {
            const QImage frame = view.grab(band).toImage();
            int lowest = -1;
            for (int y = 0; y < frame.height(); ++y) {
                for (int x = 0; x < frame.width(); ++x) {
                    // Columns within 30 of the middle are left out, as a short subtitle stands
                    // there. The title is long enough to reach beyond them, and -1 means that no
                    // text was found.
                    if (std::abs(x - frame.width() / 2) > 30 && QColor(frame.pixel(x, y)).lightness() > 235)
                        lowest = y;
                }
            }
            return lowest;
        };
        view.setTitle(u"A rather long title of a chart"_s);
        view.setSubtitle(u"1"_s);
        const int withSubtitle = lowestTitleRow();
        view.setSubtitle(QString());
        const int without = lowestTitleRow();
        // The title moves down by a third of the sub-header, which must come to 4 or 5 rows here.
        // A row is found in the first place only if the title was drawn at all.
        QVERIFY2(withSubtitle > 0 && without - withSubtitle >= 4 && without - withSubtitle <= 5, qPrintable(u"%1 then %2"_s.arg(withSubtitle).arg(without)));
        view.setSubtitle(u"12"_s);
        view.setTitle(QString());
        // The subtitle is still there, but it stands in the columns the helper leaves out. The
        // crop of the middle, from 230 to 270, finds it.
        QCOMPARE(lowestTitleRow(), -1);
        const QImage subtitleOnly = view.grab(band).toImage();
        QVERIFY(pixelsNear(subtitleOnly.copy(230, 14, 40, 14), Qt::white, 40) > 3);
        // The floor takes the chart's background colour.
        const QImage frame = view.grab().toImage();
        QCOMPARE(QColor(frame.pixel(250, 295)), QColor(0, 0, 80));
    }

    // The pie is drawn in bands of rows on the pool's threads at once: whatever the number of
    // bands, a frame has the pixels of one painter over the whole picture. Fills match
    // exactly; a one-pixel outline cut by a band's edge is shaded a few levels apart.
    void bandsDrawWhatOnePainterDraws_data()
    {
        QTest::addColumn<bool>("tiled");
        QTest::addColumn<int>("selected");
        QTest::newRow("200 slices") << false << -1;
        QTest::newRow("200 slices, one raised with its label") << false << 120;
        // The gallery has five slices, of which the first is filled with an image, so raising
        // index 0 draws a tiled slice at its larger size.
        QTest::newRow("tiled slices, one raised") << true << 0;
    }
    void bandsDrawWhatOnePainterDraws()
    {
        QFETCH(bool, tiled);
        QFETCH(int, selected);
        QStringList values;
        for (int i = 0; i < 200; ++i)
            values.append(QString::number(1 + i * 37 % 50));
        TableSource table(values);
        AnimatedGraphsController gallery;
        // The two sources are of different classes, so one side is cast to the common interface to
        // give the conditional expression a type.
        ZYRGraphingContainerViewDelegate *source = tiled ? static_cast<ZYRGraphingContainerViewDelegate *>(&gallery) : &table;
        QThreadPool *pool = QThreadPool::globalInstance();
        // The pool belongs to the whole process. The guard puts the thread count back even when a
        // failed check leaves the test early.
        const auto restore = qScopeGuard([pool, threads = pool->maxThreadCount()] { pool->setMaxThreadCount(threads); });
        // A view of its own for each: a row that no band draws keeps no earlier frame.
        const auto frameIn = [&](int bands) {
            pool->setMaxThreadCount(bands);
            const auto view = makeView(source, QSize(1300, 900));
            if (selected >= 0) {
                QTest::mouseClick(view.get(), Qt::LeftButton, {}, pointIn(*view->sliceAt(selected)));
                // A failing QVERIFY returns without a value, which a lambda that yields an image
                // cannot do, so failure is handed out as a null image. The wait matters as well:
                // frames taken while the slice still grows would differ by their timing.
                if (view->selectedIndex() != selected || !QTest::qWaitFor([&view] { return !view->isAnimating(); }))
                    return QImage();
            }
            return view->grab().toImage();
        };
        const QImage whole = frameIn(1);
        QVERIFY2(!whole.isNull(), "the slice was not selected");
        // Makes sure that the reference shows the pie at all, since two blank frames would also
        // match. The table's colour says nothing about the gallery, so the tiled row skips this.
        QVERIFY(pixelsNear(whole, table.nodes.at(1).color, 10) > 100 || tiled);
        // Five bands do not divide the rows evenly.
        for (const int bands : {2, 5, 8}) {
            const QImage banded = frameIn(bands);
            QVERIFY2(!banded.isNull(), "the slice was not selected");
            // Up to 8 of 255 levels are allowed for outlines cut by a band's edge. A missing or
            // shifted row would differ by far more.
            QVERIFY2(largestDifference(banded, whole) <= 8, qPrintable(u"%1 bands differ from one painter"_s.arg(bands)));
        }
    }

    void gallery()
    {
        // Three seconds keep the swirl running long enough to be looked at in the middle.
        Defaults::standard().setValue(u"layoutDuration"_s, 3.0);
        AnimatedGraphsController gallery;
        // A category without children reports its own value, the fifth its children's too.
        QCOMPARE(gallery.categoryAt(0)->valueForKey(u"value"_s).value<Decimal>(), Decimal::fromInt(1));
        // The fifth category's own 5 and its children's 1 + 2 + 3 make 11.
        QCOMPARE(gallery.categoryAt(4)->valueForKey(u"value"_s).value<Decimal>(), Decimal::fromInt(11));
        ZYRPieGraphContainerView view;
        view.resize(600, 600);
        view.show();
        gallery.setGraphView(&view);
        // The gallery hands itself to the view as its delegate, so the test sets none. The slices
        // may come with a later turn of the event loop and are waited for.
        gallery.update();
        QCOMPARE(view.delegate(), &gallery);
        QTRY_COMPARE(view.sliceCount(), 5);
        QCOMPARE(valuesOf(view), decimals({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"11"_s}));
        QCOMPARE(view.sliceAt(0)->fillImage().isNull(), false);
        QCOMPARE(view.sliceAt(1)->fillImage().isNull(), true);
        // Mid-swirl the slices are still on their way in.
        QTest::qWait(ZYRPieGraphContainerView::AnimationStartDelayMs + 1000);
        QVERIFY(view.isAnimating());
        QVERIFY(view.sliceAt(0)->frame() != view.mainLayerRect());
        const LightAndDark swirl = grabLightAndDark(view, u"piechart-swirl"_s);
        QVERIFY(!swirl.light.isNull() && !swirl.dark.isNull());
        Defaults::standard().setValue(u"layoutDuration"_s, 0.05);
        // Ends the swirl now instead of waiting for the rest of the three seconds, and the still
        // picture must then differ from the moving one.
        view.performNoAnimation();
        const LightAndDark still = grabLightAndDark(view, u"piechart-gallery"_s);
        QVERIFY(still.light != swirl.light);
        QCOMPARE(view.title(), u"Expenses"_s);
        // The total counts the fifth category with its children: 1 + 2 + 3 + 4 + 11 = 21.
        QCOMPARE(view.subtitle(), u"21.00"_s);
    }
};

// Makes the main function that sets up the application and runs the tests. The class with Q_OBJECT
// is defined in a source file, so its generated moc code has to be included after it.
QTEST_MAIN(TestPieGraphContainerView)
#include "tst_piegraphcontainerview.moc"
