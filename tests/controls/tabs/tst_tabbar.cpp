/*
 * Checks a tab style first on its own, with hand-filled cells whose rectangles and widths are
 * known numbers, and then inside a tab bar widget that lays out cells and takes mouse events. The
 * style's default side margins turn up again in the bar's cell area. A style is also sent through
 * a keyed archive and back. Each test builds its own style or bar, so none sees another's changes.
 */
#include "controls/tabs/UnifiedGradientTabStyle.h"
#include "controls/tabs/ZYRMTabBarControl.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class TestTabBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Positions count from the cell's edges at 10 and 130, with 6 left free on both sides. The
    // close button starts at 10 + 6 = 16, the icon at 16 + 12 + 4 = 32, and the indicator at 130 -
    // 6 - 16 = 108.
    void cellGeometry_data()
    {
        QTest::addColumn<bool>("close");
        QTest::addColumn<bool>("suppressed");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<bool>("indicator");
        QTest::addColumn<int>("count");
        QTest::addColumn<QRectF>("closeRect");
        QTest::addColumn<QRectF>("iconRect");
        QTest::addColumn<QRectF>("indicatorRect");
        QTest::addColumn<QRectF>("counterRect");
        QTest::addColumn<qreal>("desired");
        // A cell at (10, 0), 120 wide, with an empty title; close images are 12 square.
        QTest::newRow("bare") << false << false << false << false << 0 << QRectF() << QRectF() << QRectF() << QRectF() << 12.0;
        // The bare width of 12 is the two margins. Each part adds its own width and a gap of 4, so
        // the button makes 12 + 12 + 4 = 28, and an icon of 16 brings that to 48.
        QTest::newRow("close button") << true << false << false << false << 0 << QRectF(16, 4, 12, 12) << QRectF() << QRectF() << QRectF() << 28.0;
        QTest::newRow("close button and icon") << true << false << true << false << 0 << QRectF(16, 4, 12, 12) << QRectF(32, 4, 16, 16) << QRectF() << QRectF()
                                               << 48.0;
        // Suppressing the button keeps its rectangle but gives its place to the icon, and the
        // desired width leaves it out: 12 + 16 + 4 = 32.
        QTest::newRow("suppressed close button and icon")
            << true << true << true << false << 0 << QRectF(16, 4, 12, 12) << QRectF(16, 4, 16, 16) << QRectF() << QRectF() << 32.0;
        QTest::newRow("indicator") << false << false << false << true << 0 << QRectF() << QRectF() << QRectF(108, 2, 16, 16) << QRectF() << 32.0;
        QTest::newRow("count") << false << false << false << false << 3 << QRectF() << QRectF() << QRectF() << QRectF(104, 4, 20, 14) << 36.0;
        // The counter, 20 wide, moves to the left of the indicator: 108 - 4 - 20 = 84. The desired
        // width is 12 + 20 + 24 = 56.
        QTest::newRow("count beside the indicator") << false << false << false << true << 1 << QRectF() << QRectF() << QRectF(108, 2, 16, 16)
                                                    << QRectF(84, 4, 20, 14) << 56.0;
    }
    void cellGeometry()
    {
        QFETCH(bool, close);
        QFETCH(bool, suppressed);
        QFETCH(bool, icon);
        QFETCH(bool, indicator);
        QFETCH(int, count);
        QFETCH(QRectF, closeRect);
        QFETCH(QRectF, iconRect);
        QFETCH(QRectF, indicatorRect);
        QFETCH(QRectF, counterRect);
        QFETCH(qreal, desired);
        UnifiedGradientTabStyle style;
        // The rectangles in the rows hold only for a close image of this size, so it is checked
        // first.
        QCOMPARE(style.closeButtonImage().size(), QSize(12, 12));
        TabCell cell;
        cell.frame = QRectF(10, 0, 120, 22);
        cell.hasCloseButton = close;
        cell.closeButtonSuppressed = suppressed;
        if (icon) {
            cell.icon = QPixmap(16, 16);
            cell.icon.fill(Qt::red);
        }
        cell.indicatorVisible = indicator;
        cell.count = count;
        QCOMPARE(style.closeButtonRectForTabCell(cell), closeRect);
        QCOMPARE(style.iconRectForTabCell(cell), iconRect);
        QCOMPARE(style.indicatorRectForTabCell(cell), indicatorRect);
        QCOMPARE(style.objectCounterRectForTabCell(cell), counterRect);
        QCOMPARE(style.desiredWidthOfTabCell(cell), desired);
        QCOMPARE(style.minimumWidthOfTabCell(cell), desired + 30);
        cell.label = u"Clients"_s;
        // A title's width depends on the font, so the test asks only for growth, not for a number.
        QVERIFY(style.desiredWidthOfTabCell(cell) > desired);
    }

    void styleMarginsAndNames()
    {
        UnifiedGradientTabStyle style;
        QCOMPARE(style.name(), u"UnifiedGradient"_s);
        QCOMPARE(style.leftMarginForTabBarControl(), 5.0);
        QCOMPARE(style.rightMarginForTabBarControl(), 24.0);
        style.setLeftMarginForTabBarControl(9);
        QCOMPARE(style.leftMarginForTabBarControl(), 9.0);
        QVERIFY(!style.addTabButtonImage().isNull());
        QVERIFY(!style.addTabButtonPressedImage().isNull());
        QVERIFY(!style.addTabButtonRolloverImage().isNull());

        QVERIFY(TabBarStyle::create(u"UnifiedGradient"_s));
        QVERIFY(!TabBarStyle::create(u"Metal"_s));
    }

    void styleArchivesItsImages()
    {
        // Registration comes before the archive is written and read, as the read below asks for
        // the class by its archived name.
        UnifiedGradientTabStyle::registerArchiveClass();
        UnifiedGradientTabStyle style;
        QString error;
        const QByteArray data = KeyedArchiver::archivedData(style, &error);
        QVERIFY2(!data.isEmpty(), qPrintable(error));
        // The cast gives null for a failed read and also for an object of another type, so the
        // next check covers both.
        const auto read = std::dynamic_pointer_cast<UnifiedGradientTabStyle>(KeyedUnarchiver::unarchivedObject(data, {u"UnifiedGradientTabStyle"_s}, &error));
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->closeButtonImage().size(), style.closeButtonImage().size());
        QCOMPARE(read->addTabButtonRolloverImage().toImage(), style.addTabButtonRolloverImage().toImage());
    }

    void programTabBarNeitherClosesNorDrags()
    {
        ZYRMTabBarControl bar;
        QCOMPARE(bar.styleName(), u"UnifiedGradient"_s);
        // A refused name returns false and leaves the current style in place.
        QVERIFY(!bar.setStyleNamed(u"Unknown"_s));
        QCOMPARE(bar.styleName(), u"UnifiedGradient"_s);
        bar.addTab(u"Clients"_s);
        bar.addTab(u"Job Events"_s);
        bar.addTab(u"Billing"_s);
        bar.setTabObjectCount(1, 4);
        // Cells 22 high on the bottom edge of a bar 30 high start at 30 - 22 = 8, the top of the
        // generic cell rectangle checked below.
        bar.resize(400, 30);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(!bar.canCloseTabs());
        for (const TabCell &cell : bar.cells()) {
            QVERIFY(!cell.hasCloseButton);
            QCOMPARE(cell.frame.height(), 22.0);
            QCOMPARE(cell.frame.bottom(), 30.0);
        }
        QCOMPARE(bar.cells().at(1).count, 4);
        QCOMPARE(bar.genericCellRect(), QRectF(5, 8, 400 - 5 - 24, 22));

        QSignalSpy moved(&bar, &QTabBar::tabMoved);
        const QPointF second = bar.cellFrame(1).center();
        const QPointF third = bar.cellFrame(2).center();
        // The press already selects the second tab. Dragging to the third and letting go must
        // neither reorder the tabs, which the spy would count, nor change the selection.
        QTest::mousePress(&bar, Qt::LeftButton, {}, second.toPoint());
        QCOMPARE(bar.currentIndex(), 1);
        QTest::mouseMove(&bar, third.toPoint());
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, third.toPoint());
        QCOMPARE(moved.count(), 0);
        QCOMPARE(bar.tabText(1), u"Job Events"_s);
        QCOMPARE(bar.currentIndex(), 1);
        // A click just right of the left margin hits the first cell.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(int(bar.cellFrame(0).left()) + 2, 20));
        QCOMPARE(bar.currentIndex(), 0);
    }
};

QTEST_MAIN(TestTabBar)
#include "tst_tabbar.moc"
