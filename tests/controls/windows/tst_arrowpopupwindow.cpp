/*
 * Checks the arrow-shaped pop-up in two layers. The tests written inside the class call the
 * ArrowPopupGeometry functions with plain numbers: choosing a side, laying out the window, drawing
 * the outline and limiting its measures. Those defined after it build real ArrowPopupWindow
 * objects and follow them through setters, dragging, replacement, placement on the screen and
 * keyboard handling. popUpInspector works with the registry of the main window's child windows,
 * which is process-wide like the shared undo stack, so cleanup resets both between tests. Tests
 * that depend on true placement or activation are skipped unless the platform is xcb.
 */
#include "Gallery.h"
#include "controls/shared/ChildWindows.h"
#include "controls/shared/SharedUndoStack.h"
#include "controls/tables/ZYROutlineView.h"
#include "controls/windows/ArrowPopupGeometry.h"
#include "controls/windows/ArrowPopupWindow.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardItemModel>
#include <QTest>
#include <QUndoStack>
#include <QVBoxLayout>

using namespace ArrowPopupGeometry;

namespace {

// The point of the path that lies furthest out on the arrow's edge: the arrow's tip.
QPointF arrowTip(const QPainterPath &path, Edge edge)
{
    // Starts from the path's first element and replaces it only when another lies strictly further
    // out, so among equals the first wins. The result is in the path's own coordinates, those of
    // the window.
    QPointF tip = path.elementAt(0);
    for (int i = 1; i < path.elementCount(); ++i) {
        const QPointF p = path.elementAt(i);
        const bool further = (edge == Edge::Top && p.y() < tip.y()) || (edge == Edge::Bottom && p.y() > tip.y()) || (edge == Edge::Left && p.x() < tip.x())
            || (edge == Edge::Right && p.x() > tip.x());
        if (further)
            tip = p;
    }
    return tip;
}

// Where the drawn arrow's tip lies on the screen, along its edge: the middle of the
// outermost pixels the window's look covers on that edge.
qreal drawnTipAlongEdge(const ArrowPopupWindow &popup)
{
    // Measures the rendered picture, not the path, so that rounding and the window's real position
    // count too. Lines are scanned from the arrow's edge inwards, and the first one with a pixel
    // that isn't clear holds the tip.
    const QImage look = popup.backgroundImage();
    const Edge edge = arrowEdge(popup.side());
    const bool horizontal = edge == Edge::Top || edge == Edge::Bottom;
    const int lines = horizontal ? look.height() : look.width();
    const int across = horizontal ? look.width() : look.height();
    for (int step = 0; step < lines; ++step) {
        const int line = edge == Edge::Top || edge == Edge::Left ? step : lines - 1 - step;
        qreal sum = 0;
        int count = 0;
        for (int at = 0; at < across; ++at) {
            if (qAlpha(horizontal ? look.pixel(at, line) : look.pixel(line, at)) > 0) {
                // Pixel centres are averaged: if pixels 99 and 100 are covered, (99.5 + 100.5) / 2
                // gives 100, to which the window's screen position is added.
                sum += at + 0.5;
                ++count;
            }
        }
        if (count > 0)
            return sum / count + (horizontal ? popup.frameGeometry().x() : popup.frameGeometry().y());
    }
    // Reached only when the picture is entirely clear.
    return -1;
}

// Makes a label without a parent, to be handed to a pop-up. Its size matters, because the pop-up
// sizes itself around the view: 200 x 100 becomes 204 x 120 with the arrow at the top.
QLabel *inspectorView(const QSize &size = QSize(200, 100))
{
    auto *view = new QLabel(QStringLiteral("Inspector"));
    view->setAlignment(Qt::AlignCenter);
    view->resize(size);
    return view;
}

// Shows a frameless main window at `frame`, given relative to the screen's available
// area (a negative coordinate counts from its far edge; an empty frame fills it), as the
// parent of the child windows.
bool showMainWindow(QWidget &main, const QRect &frame)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // A default QRect is empty and has x and y of 0, so it takes the whole available area and
    // passes both checks for negative coordinates below.
    QRect placed = frame.isEmpty() ? available : frame.translated(available.topLeft());
    // QRect::right() is the last pixel inside, hence the + 1. With an area 1000 wide from 0, x =
    // -300 gives 999 + 1 - 300 = 700, so a frame 300 wide ends exactly on pixel 999.
    if (frame.x() < 0)
        placed.moveLeft(available.right() + 1 + frame.x());
    if (frame.y() < 0)
        placed.moveTop(available.bottom() + 1 + frame.y());
    // The flag is set before show(), since changing window flags hides a visible widget. Without a
    // frame, the geometry asked for is also the outer edge of the window.
    main.setWindowFlag(Qt::FramelessWindowHint);
    main.setGeometry(placed);
    main.show();
    // Registered before the first pop-up opens; cleanup takes the registration away again.
    ChildWindows::ofMainWindow().setParentWindow(&main);
    return QTest::qWaitForWindowExposed(&main);
}

// A window that answers for its own undo stack and close command.
class OwnerWindow : public QWidget
{
    Q_OBJECT

public:
    // Q_INVOKABLE puts these methods in the meta-object, where they can be found by name on
    // something known just as a QWidget. A plain QWidget has none of them, which is the other case
    // the parent window test covers.
    Q_INVOKABLE QUndoStack *undoStack() { return &stack; }
    // Counts and doesn't close, so the test can tell a forwarded command from a window that was
    // simply closed.
    Q_INVOKABLE void performClose() { ++closeCommands; }
    Q_INVOKABLE bool validateMenuItem(QAction *item) { return item->text() != QStringLiteral("Delete"); }
    QUndoStack stack;
    int closeCommands = 0;
};

} // namespace

// The numbers in the tables follow from the default Shape: a margin of 2 around the view, an arrow
// 16 long and 20 wide at its base. Changing those defaults means reworking the expected sizes and
// sides throughout.
class TestArrowPopupWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void automaticSide_data()
    {
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QRectF>("screen");
        QTest::addColumn<QRectF>("parent");
        QTest::addColumn<int>("side");

        // The window needs 104 + 26 = 130 points below or above the point, and 204 + 26 = 230 to
        // its left or right.
        const QSizeF view(200, 100); // 204 x 104 with the margins; arrow and gap 26
        const QRectF screen(0, 0, 1000, 800);
        const QRectF parent(100, 100, 800, 600);
        // Below ends at 300 + 130 = 430, and the centred window spans 500 - 102 = 398 to 602,
        // inside both the screen and the parent.
        QTest::newRow("room below") << view << QPointF(500, 300) << screen << parent << int(BelowPoint);
        // Below would end at 720 + 130 = 850, past 800. To the right it ends at 500 + 230 = 730,
        // and 720 + 52 = 772 still fits, so the arrow can stay in the middle.
        QTest::newRow("near the bottom: right") << view << QPointF(500, 720) << screen << screen << int(RightOfPoint);
        // The right side would end at 900 + 230 = 1130, past 1000, so the left is taken, starting
        // at 670.
        QTest::newRow("bottom-right corner: left") << view << QPointF(900, 720) << screen << screen << int(LeftOfPoint);
        // With a screen 300 wide, neither 150 + 230 nor 150 - 230 fits, which leaves above,
        // starting at 720 - 130 = 590.
        QTest::newRow("no side room: above") << view << QPointF(150, 720) << QRectF(0, 0, 300, 800) << QRectF(0, 0, 300, 800) << int(AbovePoint);
        // Below ends at 230 of 150 and above starts at -30; when no side fits, the answer falls
        // back to below.
        QTest::newRow("no room anywhere: below") << view << QPointF(150, 100) << QRectF(0, 0, 300, 150) << QRectF(0, 0, 300, 150) << int(BelowPoint);
        // The screen has room for a centred window, but 150 - 102 = 48 lies left of the parent's
        // edge at 100, so the window extends right instead.
        QTest::newRow("parent's left edge: extends right") << view << QPointF(150, 300) << screen << parent << int(BelowExtendingRight);
        // The parent's edge asks for extending right here too, but a window 204 wide starting near
        // 150 would run past the screen's 300, so the centred form stays.
        QTest::newRow("parent's left edge, screen too narrow")
            << view << QPointF(150, 300) << QRectF(0, 0, 300, 800) << QRectF(100, 100, 150, 600) << int(BelowPoint);
        // The mirror case: 850 + 102 = 952 passes the parent's right edge at 900.
        QTest::newRow("parent's right edge: extends left") << view << QPointF(850, 300) << screen << parent << int(BelowExtendingLeft);
        QTest::newRow("above at the parent's left edge")
            << view << QPointF(200, 720) << QRectF(0, 0, 400, 800) << QRectF(150, 0, 100, 800) << int(AboveExtendingRight);
        // To the left of the point there is room, but 780 + 52 = 832 passes the bottom at 800, so
        // the window reaches up from its arrow.
        QTest::newRow("left at the parent's bottom: extends up") << view << QPointF(900, 780) << screen << screen << int(LeftExtendingUp);
        // The lower view makes the window 54 high. Below would end at 730 + 26 + 54 = 810, so it
        // goes right; 730 - 27 = 703 lies above the parent's top at 710, so it extends down.
        QTest::newRow("right at the parent's top: extends down")
            << QSizeF(200, 50) << QPointF(500, 730) << screen << QRectF(0, 710, 1000, 90) << int(RightExtendingDown);
    }
    void automaticSide()
    {
        QFETCH(QSizeF, view);
        QFETCH(QPointF, point);
        QFETCH(QRectF, screen);
        QFETCH(QRectF, parent);
        QFETCH(int, side);
        QCOMPARE(bestSide(Shape(), view, point, 10.0, screen, parent), side);
    }

    // A window moved along its arrow's edge to stay on the screen slides the arrow back by
    // as much, so that the tip stays at the point, but never into a corner.
    void arrowFollowsItsShift_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<qreal>("shift");
        // The loop relies on the side constants being consecutive from LeftOfPoint to
        // BelowExtendingRight; a side added outside that range would go untested here and in the
        // similar loops below.
        for (int side = LeftOfPoint; side <= BelowExtendingRight; ++side) {
            QTest::addRow("side %d, back 25", side) << side << -25.0;
            QTest::addRow("side %d, on 25", side) << side << 25.0;
            // 1000 is far more than the 120 x 80 view offers, so this row tests where the arrow
            // stops.
            QTest::addRow("side %d, beyond the corner", side) << side << 1000.0;
        }
    }
    void arrowFollowsItsShift()
    {
        QFETCH(int, side);
        QFETCH(qreal, shift);
        Shape shape;
        // One layout serves both outlines: a shift moves the arrow along the edge and changes
        // neither the view's frame nor the window's size.
        const Layout laidOut = layout(shape, QSizeF(120, 80), side);
        const Edge edge = arrowEdge(side);
        const bool horizontal = edge == Edge::Top || edge == Edge::Bottom;
        const auto along = [horizontal](const QPointF &p) { return horizontal ? p.x() : p.y(); };
        const QPointF before = arrowTip(backgroundPath(shape, laidOut.viewFrame, side), edge);
        shape.arrowShift = shift;
        const QPointF after = arrowTip(backgroundPath(shape, laidOut.viewFrame, side), edge);
        // Sliding must not change how far the tip sticks out.
        QCOMPARE(horizontal ? after.y() : after.x(), horizontal ? before.y() : before.x());
        const qreal moved = along(after) - along(before);
        // limitedArrowShift has to report the distance the outline really moves its arrow, since a
        // caller that trusts it places the window accordingly.
        QCOMPARE(limitedArrowShift(shape, laidOut.viewFrame, side, shift), moved);
        // As far as the straight part of the edge lets the arrow's base go.
        const QRectF area = laidOut.viewFrame.adjusted(-shape.viewMargin, -shape.viewMargin, shape.viewMargin, shape.viewMargin);
        // The arrow's centre must keep this far from the end of the edge, so that half its base
        // clears the rounded corner. With a radius of 8 that is 8 + 10 = 18.
        const qreal reach = shape.cornerRadius + shape.arrowBaseWidth / 2;
        const qreal low = (horizontal ? area.left() : area.top()) + reach;
        const qreal high = (horizontal ? area.right() : area.bottom()) - reach;
        // An arrow in the middle of a 124-point edge starts at 62. With a reach of 18 it may go
        // from 18 to 106, so a shift of 25 is kept and 1000 becomes 44. The min and max widen the
        // range to include the starting place, so an arrow that already sits closer to the corner
        // isn't pulled back.
        const qreal expected = std::clamp(along(before) + shift, std::min(low, along(before)), std::max(high, along(before))) - along(before);
        QVERIFY2(std::abs(moved - expected) <= 1.0, qPrintable(QStringLiteral("moved %1, expected %2").arg(moved).arg(expected)));
    }

    // Lays the window out on every side and checks that the arrow's tip, drawn in the
    // window placed at its origin, lands the distance away from the point.
    void arrowTipMarksThePoint_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("roundBesideArrow");
        for (int side = LeftOfPoint; side <= BelowExtendingRight; ++side) {
            QTest::addRow("side %d", side) << side << true;
            QTest::addRow("side %d, square corner", side) << side << false;
        }
    }
    void arrowTipMarksThePoint()
    {
        QFETCH(int, side);
        QFETCH(bool, roundBesideArrow);
        Shape shape;
        shape.drawsRoundCornerBesideArrow = roundBesideArrow;
        const QSizeF view(120, 80);
        const QPointF point(500, 400);
        const qreal distance = 10;

        const Layout laidOut = layout(shape, view, side);
        QCOMPARE(laidOut.viewFrame.size(), view);
        // The origin is worked out from the layout's window size and the arrow's inset, so this
        // test fails if layout, windowOrigin and backgroundPath disagree about where the arrow is.
        const QPointF origin = windowOrigin(side, point, laidOut.windowSize, arrowInset(shape), distance);
        const Edge edge = arrowEdge(side);
        // The path is in window coordinates; adding the origin takes the tip to the screen.
        const QPointF tip = origin + arrowTip(backgroundPath(shape, laidOut.viewFrame, side), edge);

        QPointF expected = point;
        // The window lies on the far side of its arrow: with the arrow on the top edge it hangs
        // below the point, so the tip is expected at (500, 410).
        switch (edge) {
        case Edge::Top:
            expected.ry() += distance;
            break;
        case Edge::Bottom:
            expected.ry() -= distance;
            break;
        case Edge::Left:
            expected.rx() += distance;
            break;
        case Edge::Right:
            expected.rx() -= distance;
            break;
        }
        // The outline sits on whole pixels half a pixel inside the margins.
        QVERIFY2(std::abs(tip.x() - expected.x()) <= 1.0 && std::abs(tip.y() - expected.y()) <= 1.0,
                 qPrintable(QStringLiteral("tip (%1, %2), expected (%3, %4)").arg(tip.x()).arg(tip.y()).arg(expected.x()).arg(expected.y())));
        // The shape stays inside the window.
        QVERIFY(QRectF(QPointF(0, 0), laidOut.windowSize).adjusted(-0.01, -0.01, 0.01, 0.01).contains(tip - origin));
    }

    void withoutArrowTheEdgeIsStraight_data()
    {
        QTest::addColumn<int>("side");
        for (int side = LeftOfPoint; side <= BelowExtendingRight; ++side)
            QTest::addRow("side %d", side) << side;
    }
    void withoutArrowTheEdgeIsStraight()
    {
        QFETCH(int, side);
        Shape shape;
        const QSizeF view(120, 80);
        const Layout withArrow = layout(shape, view, side);
        shape.hasArrow = false;
        const Layout without = layout(shape, view, side);
        // The arrow's room stays reserved when it isn't drawn, so switching it off doesn't resize
        // the window or move the view.
        QCOMPARE(without.windowSize, withArrow.windowSize);
        // The outline is the rounded rectangle around the view and its margins.
        const QRectF bounds = backgroundPath(shape, without.viewFrame, side).boundingRect();
        // The outline runs 1.5 outside the view, rounded inwards to whole pixels: a view from 2 to
        // 122 gives 0.5 and 123.5, so the bounds are 1 and 123.
        QCOMPARE(bounds,
                 QRectF(QPointF(std::ceil(without.viewFrame.left() - 1.5), std::ceil(without.viewFrame.top() - 1.5)),
                        QPointF(std::floor(without.viewFrame.right() + 1.5), std::floor(without.viewFrame.bottom() + 1.5))));
    }

    void squareCornerBesideArrow_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("roundBesideArrow");
        QTest::addColumn<QString>("squareCorners"); // of "TL", "TR", "BR", "BL"

        // Pairs a side with the corner next to its arrow. A window below the point that extends
        // right has the arrow at the left end of its top edge, so the top left corner is the one
        // to square.
        const QList<std::pair<int, QString>> cornerSides = {
            {BelowExtendingRight, QStringLiteral("TL")}, {RightExtendingDown, QStringLiteral("TL")}, {BelowExtendingLeft, QStringLiteral("TR")},
            {LeftExtendingDown, QStringLiteral("TR")},   {AboveExtendingLeft, QStringLiteral("BR")}, {LeftExtendingUp, QStringLiteral("BR")},
            {AboveExtendingRight, QStringLiteral("BL")}, {RightExtendingUp, QStringLiteral("BL")},
        };
        for (const auto &[side, corner] : cornerSides) {
            QTest::addRow("side %d", side) << side << false << corner;
            QTest::addRow("side %d rounded", side) << side << true << QString();
        }
        // An arrow in the middle has no corner beside it, so nothing is squared even with rounding
        // switched off.
        QTest::newRow("middle arrow") << int(BelowPoint) << false << QString();
    }
    void squareCornerBesideArrow()
    {
        QFETCH(int, side);
        QFETCH(bool, roundBesideArrow);
        QFETCH(QString, squareCorners);
        Shape shape;
        shape.drawsRoundCornerBesideArrow = roundBesideArrow;
        // Without the arrow, the path's bounding rectangle is the body itself and its corners can
        // be probed directly.
        shape.hasArrow = false;
        const Layout laidOut = layout(shape, QSizeF(120, 80), side);
        const QPainterPath path = backgroundPath(shape, laidOut.viewFrame, side);
        const QRectF box = path.boundingRect();
        // A point one in from both edges tells the shapes apart: with a radius of 8 it lies about
        // 9.9 from the arc's centre, outside a rounded corner but inside a square one.
        const QList<std::pair<QString, QPointF>> corners = {
            {QStringLiteral("TL"), box.topLeft() + QPointF(1, 1)},
            {QStringLiteral("TR"), box.topRight() + QPointF(-1, 1)},
            {QStringLiteral("BR"), box.bottomRight() + QPointF(-1, -1)},
            {QStringLiteral("BL"), box.bottomLeft() + QPointF(1, -1)},
        };
        // Collects the names in list order, so the comparison also fails when a further corner is
        // square, for instance with "TLTR".
        QString square;
        for (const auto &[name, point] : corners) {
            if (path.contains(point))
                square += name;
        }
        QCOMPARE(square, squareCorners);
    }

    void limits_data()
    {
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("expectedRadius");
        QTest::addColumn<qreal>("expectedArrowWidth");
        // Limits on a 40-point side: radius (40 + 4 - 20) / 2 = 12; arrow 44 - 2 radius.
        QTest::newRow("fits") << QSizeF(100, 40) << 8.0 << 8.0 << 20.0;
        // With the radius cut to 12, the arrow is left exactly 44 - 24 = 20, its full width.
        QTest::newRow("radius over half the side") << QSizeF(100, 40) << 30.0 << 12.0 << 20.0;
        QTest::newRow("negative radius") << QSizeF(100, 40) << -4.0 << 0.0 << 20.0;
        // A 20-point side: radius (24 - 20) / 2 = 2, then the arrow 24 - 4 = 20.
        QTest::newRow("small view") << QSizeF(20, 200) << 8.0 << 2.0 << 20.0;
        // A 10-point side: radius 0 (below zero), the arrow shrinks to 14.
        QTest::newRow("tiny view: the arrow shrinks") << QSizeF(10, 10) << 8.0 << 0.0 << 14.0;
    }
    void limits()
    {
        QFETCH(QSizeF, view);
        QFETCH(qreal, radius);
        QFETCH(qreal, expectedRadius);
        QFETCH(qreal, expectedArrowWidth);
        Shape shape;
        // The radius is limited and stored first, because the arrow's limit is what two corners of
        // that radius leave of the side.
        shape.cornerRadius = limitedCornerRadius(shape, view, radius);
        QCOMPARE(shape.cornerRadius, expectedRadius);
        QCOMPARE(limitedArrowBaseWidth(shape, view, shape.arrowBaseWidth), expectedArrowWidth);
    }

    void cleanup();
    void settersKeepTheirLimits();
    void layoutFollowsTheSide_data();
    void layoutFollowsTheSide();
    void draggingKeepsTheNewPlace();
    void parentWindowAnswersForThePopUp();
    void inspectorReplacesTheOpenOne();
    void placementOnScreen_data();
    void placementOnScreen();
    void staysInsideTheAvailableArea_data();
    void staysInsideTheAvailableArea();
    void inspectorHasAnEdgeAndNothingSeeThrough_data();
    void inspectorHasAnEdgeAndNothingSeeThrough();
    void listKeepsTheKeyboardWhileAnInspectorIsOpen();
    void inspectorFieldTakesTheWindowsKeys_data();
    void inspectorFieldTakesTheWindowsKeys();
};

// QtTest calls this by its name after each test and data row, failed ones included. The main
// windows registered by the tests are locals, so a registration left behind would outlive its
// window.
void TestArrowPopupWindow::cleanup()
{
    ChildWindows::resetMainWindowRegistry();
    resetSharedUndoStack();
}

void TestArrowPopupWindow::settersKeepTheirLimits()
{
    ArrowPopupWindow popup(inspectorView(QSize(100, 40)), QPointF(300, 300), nullptr, ArrowPopupGeometry::BelowPoint);
    // The border is drawn within the margin around the view, so 5 is cut to the margin's width,
    // while 1 passes unchanged.
    popup.setBorderWidth(5);
    QCOMPARE(popup.borderWidth(), popup.viewMargin());
    popup.setBorderWidth(1);
    QCOMPARE(popup.borderWidth(), 1.0);

    popup.setCornerRadius(50);
    QCOMPARE(popup.cornerRadius(), 12.0); // (40 + 4 - 20) / 2
    QCOMPARE(popup.arrowBaseWidth(), 20.0);
    popup.setArrowBaseWidth(100);
    QCOMPARE(popup.arrowBaseWidth(), 20.0); // 44 - 2 x 12

    // A negative margin becomes 0. The radius was 12 from the step before, so this also proves
    // that changing one measure limits the others again.
    popup.setViewMargin(-3);
    QCOMPARE(popup.viewMargin(), 0.0);
    QCOMPARE(popup.cornerRadius(), 10.0); // re-limited with the new margin: (40 - 20) / 2

    // The size is taken after the margin change, so the comparison isolates the effect of hiding
    // the arrow.
    const QSize size = popup.size();
    popup.setHasArrow(false);
    QCOMPARE(popup.size(), size);
    popup.setBackgroundColor(QColor(250, 250, 250));
    popup.setBorderColor(QColor(120, 120, 120));
    popup.backgroundImage().save(QDir(Gallery::folder()).filePath(QStringLiteral("arrowpopup-no-arrow.png")));
}

void TestArrowPopupWindow::layoutFollowsTheSide_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("viewOrigin");
    // A 200 x 100 view with margins of 2 and an arrow 16 long.
    QTest::newRow("left") << int(ArrowPopupGeometry::LeftOfPoint) << QSize(220, 104) << QPoint(2, 2);
    QTest::newRow("below") << int(ArrowPopupGeometry::BelowPoint) << QSize(204, 120) << QPoint(2, 18);
    // Here the arrow is on the left edge, so the view starts after it, at 2 + 16 = 18.
    QTest::newRow("right") << int(ArrowPopupGeometry::RightOfPoint) << QSize(220, 104) << QPoint(18, 2);
    QTest::newRow("above") << int(ArrowPopupGeometry::AbovePoint) << QSize(204, 120) << QPoint(2, 2);
}

void TestArrowPopupWindow::layoutFollowsTheSide()
{
    QFETCH(int, side);
    QFETCH(QSize, size);
    QFETCH(QPoint, viewOrigin);
    // The label isn't deleted here: the pop-up becomes its parent, as checked below, and Qt
    // deletes children with their parent.
    QLabel *view = inspectorView();
    ArrowPopupWindow popup(view, QPointF(400, 300), nullptr, side, 10);
    QCOMPARE(popup.side(), side);
    QCOMPARE(popup.size(), size);
    QCOMPARE(view->geometry(), QRect(viewOrigin, QSize(200, 100)));
    QCOMPARE(view->parentWidget(), &popup);
    // Fixed colours make the pixel checks independent of the application's palette.
    popup.setBackgroundColor(QColor(240, 240, 240));
    popup.setBorderColor(QColor(80, 80, 200));
    const QImage look = popup.backgroundImage();
    look.save(QDir(Gallery::folder()).filePath(QStringLiteral("arrowpopup-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
    // Clear outside the outline, filled inside; the window's shape is the outline too.
    QCOMPARE(qAlpha(look.pixel(0, 0)), 0);
    QCOMPARE(look.pixelColor(QRect(viewOrigin, QSize(200, 100)).center()), QColor(240, 240, 240));
    QVERIFY(!popup.mask().contains(QPoint(0, 0)));
    QVERIFY(popup.mask().contains(QRect(viewOrigin, QSize(200, 100)).adjusted(2, 2, -2, -2)));
}

void TestArrowPopupWindow::draggingKeepsTheNewPlace()
{
    QWidget owner;
    owner.setGeometry(50, 50, 400, 300);
    ArrowPopupWindow popup(inspectorView(), QPointF(100, 100), &owner, ArrowPopupGeometry::BelowPoint, 10);
    popup.show();
    const QPoint start = popup.pos();
    // The events go straight to the pop-up, so the label lying over this spot doesn't receive
    // them.
    const QPointF press(20, 40);
    QMouseEvent down(QEvent::MouseButtonPress, press, popup.mapToGlobal(press), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&popup, &down);
    // The local position stays that of the press and just the global one moves, by 30 right and 15
    // up, as when a window follows the pointer.
    QMouseEvent drag(QEvent::MouseMove, press, popup.mapToGlobal(press) + QPointF(30, -15), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&popup, &drag);
    // Mapped after the move, so the release is at the dragged window's new place and adds no
    // further movement.
    QMouseEvent up(QEvent::MouseButtonRelease, press, popup.mapToGlobal(press), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&popup, &up);
    QCOMPARE(popup.pos(), start + QPoint(30, -15));
    // The pop-up's point travels with it, in the owner's coordinates: (100 + 30, 100 - 15).
    QCOMPARE(popup.point(), QPointF(130, 85));

    // A new layout places the window from its point. If dragging had moved the window alone, this
    // call would throw it back to where it started.
    popup.setCornerRadius(popup.cornerRadius()); // always re-lays out
    QCOMPARE(popup.pos(), start + QPoint(30, -15));
}

void TestArrowPopupWindow::parentWindowAnswersForThePopUp()
{
    {
        // With no parent window there is nobody to ask for an undo stack, so the answer is null.
        ArrowPopupWindow alone(inspectorView(), QPointF(10, 10));
        QCOMPARE(alone.undoStack(), nullptr);
    }
    QWidget plain;
    auto *child = new ArrowPopupWindow(inspectorView(), QPointF(10, 10));
    child->setParentWindow(&plain);
    QCOMPARE(child->attachedWindow(), &plain);
    // A parent that offers no stack of its own leads to the shared one.
    QCOMPARE(child->undoStack(), &sharedUndoStack());
    // Attaching must not embed the pop-up in its parent; it stays a top-level window.
    QVERIFY(child->isWindow());

    OwnerWindow owner;
    owner.show();
    auto *popup = new ArrowPopupWindow(inspectorView(), QPointF(10, 10));
    popup->setParentWindow(&owner);
    // The parent's own stack takes precedence over the shared one.
    QCOMPARE(popup->undoStack(), &owner.stack);
    QAction remove(QStringLiteral("Delete")), copy(QStringLiteral("Copy"));
    // The actions are enabled, so the refusal of "Delete" can come only from the owner's
    // validateMenuItem.
    QVERIFY(!popup->validateMenuItem(&remove));
    QVERIFY(popup->validateMenuItem(&copy));
    popup->show();
    // The owner has a close command, so it is called once and neither the pop-up nor the owner
    // closes.
    popup->performClose();
    QCOMPARE(owner.closeCommands, 1);
    QVERIFY(popup->isVisible());

    // Without a window of its own to act on, the pop-up closes itself; a plain window
    // closes.
    ArrowPopupWindow screenPoint(inspectorView(), QPointF(10, 10));
    // With no owner to ask, the answers match the actions' own state: the disabled one is refused
    // and the enabled one accepted.
    remove.setEnabled(false);
    QVERIFY(!screenPoint.validateMenuItem(&remove));
    QVERIFY(screenPoint.validateMenuItem(&copy));
    screenPoint.show();
    screenPoint.performClose();
    QVERIFY(!screenPoint.isVisible());
    plain.show();
    // The pop-up's command reaches its plain parent, which has no performClose and is closed as a
    // window instead.
    child->performClose();
    QVERIFY(!plain.isVisible());
}

void TestArrowPopupWindow::inspectorReplacesTheOpenOne()
{
    QMainWindow main;
    main.setGeometry(100, 100, 600, 400);
    main.show();
    ChildWindows::ofMainWindow().setParentWindow(&main);
    // QPointer turns null when the object is deleted, which is how the test sees an inspector go
    // without touching a dangling pointer.
    QPointer<ArrowPopupWindow> first = ArrowPopupWindow::popUpInspector(inspectorView(), QPointF(300, 200), &main);
    QVERIFY(first->isVisible());
    QCOMPARE(first->distance(), 10.0);
    // The registry lists the one open inspector; the later comparisons show that replacing it
    // doesn't pile up entries.
    QCOMPARE(ChildWindows::ofMainWindow().childWindows(), QList<QWidget *>({first.data()}));
    Gallery::grab(*first, QStringLiteral("arrowpopup-inspector"));
    // Its colours follow the palette while it is up, so that its labels stay readable.
    const QPalette original = QApplication::palette();
    // The original palette comes last, so the loop also puts the application back as it was.
    for (const QPalette &palette : {Gallery::darkPalette(), original}) {
        QApplication::setPalette(palette);
        // QTRY_COMPARE keeps the event loop running until the palette change has reached the
        // pop-up.
        QTRY_COMPARE(first->windowBackgroundColor(), palette.color(QPalette::Window));
        QCOMPARE(first->backgroundImage().pixelColor(first->width() / 2, first->height() / 2), palette.color(QPalette::Window));
    }

    // A pane's own inspector view: it goes back to the pane when its pop-up goes.
    QWidget pane;
    QLabel *paneView = inspectorView();
    paneView->setParent(&pane);
    QPointer<ArrowPopupWindow> second = ArrowPopupWindow::popUpInspector(paneView, QPointF(320, 220), &main);
    // The old inspector may be deleted from the event loop after its successor is up, so its end
    // is waited for.
    QTRY_VERIFY(!first);
    QCOMPARE(ChildWindows::ofMainWindow().childWindows(), QList<QWidget *>({second.data()}));
    QCOMPARE(second->parentWidget(), &main);
    QCOMPARE(paneView->parentWidget(), second.data());
    // The same view moves straight from the second pop-up to the third. The second must neither
    // delete it nor hand it back to the pane when it goes, or the new inspector would be left
    // empty.
    QPointer<ArrowPopupWindow> third = ArrowPopupWindow::popUpInspector(paneView, QPointF(300, 200), &main);
    QTRY_VERIFY(!second);
    QCOMPARE(paneView->parentWidget(), third.data());
    // Giving a widget a new parent hides it, so the view has to be shown again.
    QVERIFY(paneView->isVisible());
    ChildWindows::ofMainWindow().closeChildWindows();
    QTRY_VERIFY(!third);
    QCOMPARE(paneView->parentWidget(), &pane);
}

// Where the window manager places windows as asked (a virtual X server without one), the
// inspector lands beside the point, inside the screen's available area.
void TestArrowPopupWindow::placementOnScreen_data()
{
    QTest::addColumn<QRect>("mainFrame"); // relative to the available area; negative: from its far edge
    QTest::addColumn<QPoint>("point"); // in the main window
    QTest::addColumn<int>("side");

    QTest::newRow("middle: below") << QRect(100, 100, 600, 400) << QPoint(300, 150) << int(ArrowPopupGeometry::BelowPoint);
    // A window centred on x = 20 would start at 20 - 102 = -82, left of the main window, so it
    // extends right.
    QTest::newRow("main window's left edge") << QRect(100, 100, 600, 400) << QPoint(20, 150) << int(ArrowPopupGeometry::BelowExtendingRight);
    // The point lies 200 - 170 = 30 above the bottom of the area. That is too little for the 130
    // needed below, and also for the 52 that a side window centred on the point needs, hence
    // extending up.
    QTest::newRow("screen bottom: right, extending up") << QRect(300, -200, 600, 200) << QPoint(300, 170) << int(ArrowPopupGeometry::RightExtendingUp);
    // Here the point is also just 600 - 560 = 40 from the right edge, short of the 230 a window on
    // that side takes, so it opens to the left.
    QTest::newRow("bottom-right corner: left, extending up") << QRect(-600, -200, 600, 200) << QPoint(560, 170) << int(ArrowPopupGeometry::LeftExtendingUp);
    // 580 + 102 = 682 passes the main window's width of 600.
    QTest::newRow("main window's right edge") << QRect(100, 100, 600, 400) << QPoint(580, 150) << int(ArrowPopupGeometry::BelowExtendingLeft);
}

void TestArrowPopupWindow::placementOnScreen()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("placement needs a real window system");
    QFETCH(QRect, mainFrame);
    QFETCH(QPoint, point);
    QFETCH(int, side);

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget main;
    QVERIFY(showMainWindow(main, mainFrame));

    ArrowPopupWindow *popup = ArrowPopupWindow::popUpInspector(inspectorView(), QPointF(point), &main);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QCOMPARE(popup->side(), side);
    const QPointF target = main.mapToGlobal(QPointF(point));
    const QSize size = popup->size();
    const qreal inset = ArrowPopupGeometry::arrowInset(ArrowPopupGeometry::Shape());
    // The expected place comes from the geometry functions, so this test covers the way from a
    // point in the main window to the real position; the functions have tests of their own above.
    const QPointF expected = ArrowPopupGeometry::windowOrigin(side, target, size, inset, 10);
    // The window system may carry out a move after the window is exposed, so the position is
    // polled.
    QTRY_COMPARE(popup->frameGeometry().topLeft(), expected.toPoint());
    QVERIFY2(available.contains(popup->frameGeometry()), qPrintable(QStringLiteral("outside the screen")));
    QScreen *screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0, available.x(), available.y(), available.width(), available.height())
        .save(QDir(Gallery::folder()).filePath(QStringLiteral("arrowpopup-placement-%1.png").arg(side)));
    ChildWindows::ofMainWindow().closeChildWindows();
}

void TestArrowPopupWindow::staysInsideTheAvailableArea_data()
{
    QTest::addColumn<QRect>("mainFrame"); // relative to the available area; empty: all of it
    QTest::newRow("maximised") << QRect();
    QTest::newRow("small, top-left") << QRect(0, 0, 300, 200);
    QTest::newRow("small, bottom-right") << QRect(-300, -200, 300, 200);
}

// Clicks over a grid of the main window, the edges' outermost pixels included: every
// inspector lies wholly inside the screen's available area, and its arrow's tip at the
// point, but within a corner's reach of the area's corners, where no arrow can get.
void TestArrowPopupWindow::staysInsideTheAvailableArea()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("placement needs a real window system");
    QFETCH(QRect, mainFrame);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget main;
    QVERIFY(showMainWindow(main, mainFrame));
    const QRect frame = main.geometry();

    // The arrow can't come closer to a corner than its inset, so that distance, rounded up, bounds
    // the zone in which the tip may miss the point.
    const int reach = int(std::ceil(arrowInset(Shape())));
    // Columns 0, 8 and 16 are mirrored from the far edge: width - 1 is the last pixel, width - 9
    // lies 8 before it and width - 17 lies 16 before it. With seven rows this makes 49 clicks per
    // frame.
    const int xs[] = {0, 8, 16, frame.width() / 2, frame.width() - 17, frame.width() - 9, frame.width() - 1};
    const int ys[] = {0, 8, 16, frame.height() / 2, frame.height() - 17, frame.height() - 9, frame.height() - 1};
    for (const int x : xs) {
        for (const int y : ys) {
            ArrowPopupWindow *popup = ArrowPopupWindow::popUpInspector(inspectorView(), QPointF(x, y), &main);
            QVERIFY(QTest::qWaitForWindowExposed(popup));
            const QRect placed = popup->frameGeometry();
            QVERIFY2(available.contains(placed),
                     qPrintable(QStringLiteral("click at %1,%2: pop-up at %3,%4 %5x%6")
                                    .arg(x)
                                    .arg(y)
                                    .arg(placed.x())
                                    .arg(placed.y())
                                    .arg(placed.width())
                                    .arg(placed.height())));
            const QPoint target = main.mapToGlobal(QPoint(x, y));
            const bool horizontal = arrowEdge(popup->side()) == Edge::Top || arrowEdge(popup->side()) == Edge::Bottom;
            // The target is a whole pixel number and the drawn tip is measured at pixel centres,
            // so half a pixel is added before comparing.
            const qreal miss = std::abs(drawnTipAlongEdge(*popup) - ((horizontal ? target.x() : target.y()) + 0.5));
            const auto nearEdge = [reach](int at, int low, int high) { return at - low < reach || high - at < reach; };
            // A miss is excused only near two edges that meet. Along a single edge the arrow can
            // slide to the point: with a reach of 18, column 0 halfway down must still be hit,
            // column 0 in row 8 needn't be.
            const bool inCorner = nearEdge(target.x(), available.left(), available.right()) && nearEdge(target.y(), available.top(), available.bottom());
            QVERIFY2(miss <= 1.5 || inCorner, qPrintable(QStringLiteral("click at %1,%2: the arrow's tip lies %3 px beside it").arg(x).arg(y).arg(miss)));
            // Closed before the next click, so each inspector is placed and measured on its own.
            ChildWindows::ofMainWindow().closeChildWindows();
        }
    }
}

void TestArrowPopupWindow::inspectorHasAnEdgeAndNothingSeeThrough_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// With no compositor there is no shadow and nothing of the window can be see-through:
// its outline must set it off from the main window of the same colour, and every pixel
// of its shape, the rounded corners' included, must be opaque.
void TestArrowPopupWindow::inspectorHasAnEdgeAndNothingSeeThrough()
{
    QFETCH(bool, dark);
    // The desktop's theme is the application's palette, which the pop-up, a window of its
    // own, takes as the main window does.
    const QPalette before = QApplication::palette();
    // Set before the windows are made, so both start out with the theme under test.
    QApplication::setPalette(dark ? Gallery::darkPalette() : Gallery::lightPalette());
    // Restores the palette even when a failed check returns early. Locals go in reverse order, so
    // the main window is gone by then, while the saved palette, declared first, still exists.
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    QWidget main;
    main.resize(400, 300);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    ArrowPopupWindow *popup = ArrowPopupWindow::popUpInspector(inspectorView(), QPointF(200, 60), &main);
    const QImage image = popup->backgroundImage();
    image.save(QDir(Gallery::folder()).filePath(dark ? QStringLiteral("arrowpopup-inspector-dark.png") : QStringLiteral("arrowpopup-inspector-light.png")));
    const QRegion shape = popup->mask();
    QVERIFY(!shape.isEmpty());
    int seeThrough = 0;
    // A region iterates as rectangles that don't overlap, so no pixel is counted twice. bottom()
    // and right() are the last pixels inside, hence <=.
    for (const QRect &band : shape) {
        for (int y = band.top(); y <= band.bottom(); ++y) {
            for (int x = band.left(); x <= band.right(); ++x)
                seeThrough += qAlpha(image.pixel(x, y)) < 255;
        }
    }
    QCOMPARE(seeThrough, 0);
    // The outermost pixel of the shape halfway down its left edge.
    const int middle = image.height() / 2;
    // Walks in from the left until the mask begins, which is where the border meets whatever lies
    // behind the window.
    int left = 0;
    while (left < image.width() && !shape.contains(QPoint(left, middle)))
        ++left;
    const QRgb window = main.palette().color(QPalette::Window).rgb();
    // The pop-up's inside is the theme's window colour.
    QCOMPARE(QColor(image.pixel(image.width() / 2, middle)), QColor(window));
    // Compares the border with the main window's colour, as the two surfaces share it and just the
    // outline separates them. A ratio below 3:1 fails.
    const double edge = Gallery::contrast(image.pixel(left, middle), window);
    QVERIFY2(edge >= 3, qPrintable(QStringLiteral("edge contrast %1:1").arg(edge)));
    ChildWindows::ofMainWindow().closeChildWindows();
}

// Opening an inspector from a list, and clicking into it, leaves the keyboard with the
// list and its window active.
void TestArrowPopupWindow::listKeepsTheKeyboardWhileAnInspectorIsOpen()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("window activation needs a real window system");
    QWidget main;
    main.setGeometry(100, 100, 600, 400);
    auto *list = new ZYROutlineView(&main);
    QStandardItemModel model(3, 1);
    list->setModel(&model);
    list->setGeometry(main.rect());
    main.show();
    main.activateWindow();
    // A widget can report focus only in the active window, so activation is waited for before the
    // list is given it.
    QVERIFY(QTest::qWaitForWindowActive(&main));
    list->setFocus();
    QVERIFY(list->hasFocus());
    ChildWindows::ofMainWindow().setParentWindow(&main);

    ArrowPopupWindow *popup = ArrowPopupWindow::popUpInspector(inspectorView(), QPointF(300, 100), &main);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    // A change of activation would arrive through the event loop; checking at once could pass
    // before it came. The same pause follows the click.
    QTest::qWait(100);
    QCOMPARE(QApplication::activeWindow(), &main);
    QVERIFY(list->hasFocus());
    QTest::mouseClick(popup->findChild<QLabel *>(), Qt::LeftButton);
    QTest::qWait(100);
    QCOMPARE(QApplication::activeWindow(), &main);
    QVERIFY(list->hasFocus());
    ChildWindows::ofMainWindow().closeChildWindows();
}

namespace {

// Counts the key presses that reach a widget.
class KeyCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        presses += event->type() == QEvent::KeyPress;
        // False lets the event go on to the widget; counting doesn't alter what the keys do.
        return false;
    }
};

// Types into the focus window, the way the window system hands a user's keys over.
void typeKeys(const QString &keys)
{
    // The window is asked for anew with each key, in case a key moves the focus. Sending the keys
    // to the field itself would bypass the redirection under test. toLatin1 limits the helper to
    // Latin-1 characters.
    for (const QChar c : keys)
        QTest::keyClick(QGuiApplication::focusWindow(), c.toLatin1());
}

} // namespace

void TestArrowPopupWindow::inspectorFieldTakesTheWindowsKeys_data()
{
    QTest::addColumn<QList<int>>("keys"); // after typing "abc"
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stillEditing");
    QTest::addColumn<bool>("dark");
    QTest::newRow("typed") << QList<int>() << QStringLiteral("abc") << true << false;
    QTest::newRow("typed, dark") << QList<int>() << QStringLiteral("abc") << true << true;
    // From "abc" with the cursor at the end, Left goes before the c and Backspace removes the b.
    // Home and Delete then take the a, which leaves "c" and shows that editing keys arrive as well
    // as letters.
    QTest::newRow("arrow and backspace") << QList<int>{Qt::Key_Left, Qt::Key_Backspace, Qt::Key_Home, Qt::Key_Delete} << QStringLiteral("c") << true << false;
    QTest::newRow("return ends the edit") << QList<int>{Qt::Key_Return} << QStringLiteral("abc") << false << false;
    QTest::newRow("tab ends the edit") << QList<int>{Qt::Key_Tab} << QStringLiteral("abc") << false << true;
    // Escape ends the edit but keeps what was typed, and the pop-up stays open.
    QTest::newRow("escape ends the edit") << QList<int>{Qt::Key_Escape} << QStringLiteral("abc") << false << false;
}

// While a field of the inspector is edited, the keys the list's window gets go to the
// field; the list keeps the focus and its window stays active throughout.
void TestArrowPopupWindow::inspectorFieldTakesTheWindowsKeys()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("window activation needs a real window system");
    QFETCH(QList<int>, keys);
    QFETCH(QString, text);
    QFETCH(bool, stillEditing);
    QFETCH(bool, dark);
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(dark ? Gallery::darkPalette() : Gallery::lightPalette());
    const auto restorePalette = qScopeGuard([&saved] { QApplication::setPalette(saved); });
    QWidget main;
    main.setGeometry(100, 100, 600, 400);
    auto *list = new ZYROutlineView(&main);
    QStandardItemModel model(3, 1);
    list->setModel(&model);
    list->setGeometry(main.rect());
    KeyCounter listKeys;
    // The list is watched from the start, so a key that leaks to it while the field is edited
    // shows in the count.
    list->installEventFilter(&listKeys);
    main.show();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    list->setFocus();
    ChildWindows::ofMainWindow().setParentWindow(&main);

    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->addWidget(new QLabel(QStringLiteral("Name")));
    auto *field = new QLineEdit;
    layout->addWidget(field);
    view->resize(220, 80);
    int finished = 0;
    // Only whether the signal came is checked later, not how often.
    connect(field, &QLineEdit::editingFinished, field, [&finished] { ++finished; });
    QPointer<ArrowPopupWindow> popup = ArrowPopupWindow::popUpInspector(view, QPointF(300, 100), &main);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QVERIFY(list->hasFocus());

    // The click marks the field as edited without giving its window the activation, so the keys
    // still arrive at the main window and have to be passed on.
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::qWait(50);
    QCOMPARE(popup->editedField(), field);
    typeKeys(QStringLiteral("abc"));
    for (const int key : keys)
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key(key));
    QCOMPARE(field->text(), text);
    QCOMPARE(QApplication::activeWindow(), &main);
    QVERIFY(list->hasFocus());
    // Covers the keys that end the edit too: Return, Tab and Escape are used up by the field and
    // don't act on the list.
    QCOMPARE(listKeys.presses, 0);
    QCOMPARE(popup->editedField() == field, stillEditing);
    QCOMPARE(finished > 0, !stillEditing);
    // The row's name becomes part of the file name: "typed, dark" turns into "typed-dark".
    Gallery::grab(*popup,
                  QStringLiteral("arrowpopup-editing-%1")
                      .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(','))));

    // A click back in the list gives it the keys again; Ctrl+W closes the pop-up.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!popup->editedField());
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Down);
    // The count was 0 until here, so exactly this Down key reached the list.
    QCOMPARE(listKeys.presses, 1);
    QCOMPARE(field->text(), text);
    QTest::keySequence(QGuiApplication::focusWindow(), QKeySequence::Close);
    // The pop-up may be deleted a little after the key, so its end is waited for.
    QTRY_VERIFY(!popup);
    QCOMPARE(QApplication::activeWindow(), &main);
    QVERIFY(list->hasFocus());
    // A new starting count is taken, since the presses of the closing shortcut may have passed
    // through the list as well.
    const int before = listKeys.presses;
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Up);
    QCOMPARE(listKeys.presses, before + 1);
}

QTEST_MAIN(TestArrowPopupWindow)
#include "tst_arrowpopupwindow.moc"
