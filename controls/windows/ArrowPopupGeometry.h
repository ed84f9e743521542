#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The geometry of the pop-up inspector window, apart from the window: where the window
// lies relative to the point it marks, its size with the room for the arrow, and the
// outline it draws. Everything is in Qt's coordinates (y grows downwards): "above" is
// towards smaller y. Lengths are device-independent pixels; Qt scales them itself.
namespace ArrowPopupGeometry {

// Where the window lies relative to its point; the arrow is on the opposite edge.
enum Side : int {
    LeftOfPoint = 0, // arrow in the middle of the right edge
    BelowPoint = 1, // arrow in the middle of the top edge
    RightOfPoint = 2, // arrow in the middle of the left edge
    AbovePoint = 3, // arrow in the middle of the bottom edge
    LeftExtendingUp = 4, // arrow near the bottom of the right edge
    LeftExtendingDown = 5, // arrow near the top of the right edge
    RightExtendingUp = 6, // arrow near the bottom of the left edge
    RightExtendingDown = 7, // arrow near the top of the left edge
    AboveExtendingLeft = 8, // arrow near the right end of the bottom edge
    AboveExtendingRight = 9, // arrow near the left end of the bottom edge
    BelowExtendingLeft = 10, // arrow near the right end of the top edge
    BelowExtendingRight = 11, // arrow near the left end of the top edge
    Automatic = 12, // replaced by bestSide() when the window is set up
};

enum class Edge { Right, Top, Left, Bottom };
Edge arrowEdge(int side);

// The measures of the shape, with the window's initial values.
struct Shape
{
    qreal borderWidth = 2.0;
    qreal viewMargin = 2.0;
    qreal arrowBaseWidth = 20.0;
    qreal arrowHeight = 16.0;
    qreal cornerRadius = 8.0;
    bool hasArrow = true;
    bool drawsRoundCornerBesideArrow = true;
    // How far the arrow lies from its side's place along its edge, towards larger x or y:
    // a window moved to stay on the screen keeps its arrow at the point.
    qreal arrowShift = 0;
};

// Distance from a corner of the window's shape to the middle of an arrow placed at that
// corner.
qreal arrowInset(const Shape &shape);

// The largest corner radius and arrow width that still leave the arrow room between the
// corners of the shorter side of the carried view (with its margins).
qreal limitedCornerRadius(const Shape &shape, const QSizeF &viewSize, qreal radius);
qreal limitedArrowBaseWidth(const Shape &shape, const QSizeF &viewSize, qreal width);

struct Layout
{
    QRectF viewFrame; // of the carried view inside the window
    QSizeF windowSize; // the view with its margins and the room for the arrow
};
// The arrow's room is reserved whether or not the arrow is drawn, so that hiding it
// keeps the window's size.
Layout layout(const Shape &shape, const QSizeF &viewSize, int side);

// The window's top-left corner on the screen for the marked point (screen coordinates).
QPointF windowOrigin(int side, const QPointF &point, const QSizeF &windowSize, qreal inset, qreal distance);

// The side on which a window carrying a view of `viewSize` fits best around the point:
// below it, else right of it, else left, else above, else below all the same; then the
// corner variant that keeps a window at the edge of `parentFrame` inside the screen's
// `available` area.
int bestSide(const Shape &shape, const QSizeF &viewSize, const QPointF &point, qreal distance, const QRectF &available, const QRectF &parentFrame);

// The part of `shift` the arrow can follow on its edge without reaching a corner.
qreal limitedArrowShift(const Shape &shape, const QRectF &viewFrame, int side, qreal shift);

// The outline of the window: a rounded rectangle around the view's frame with its margins,
// traced clockwise from the top-left, with the arrow on the side's edge (moved by the
// shape's shift as far as it can go) when the shape has one.
QPainterPath backgroundPath(const Shape &shape, const QRectF &viewFrame, int side);

} // namespace ArrowPopupGeometry
