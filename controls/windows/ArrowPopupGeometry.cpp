/*
 * Works out where a popup with an arrow goes beside a point and what its outline looks like. A
 * side names where the popup lies as seen from the point, so the arrow is on the opposite edge.
 * bestSide() picks the side, layout() makes room for the arrow, windowOrigin() places the window,
 * and backgroundPath() traces the outline clockwise around the view's frame. Nothing is stored
 * between calls, so the same shape and side have to be passed to each step for the results to
 * match. Y grows downwards throughout.
 */
#include "controls/windows/ArrowPopupGeometry.h"

#include <algorithm>
#include <cmath>

namespace ArrowPopupGeometry {

Edge arrowEdge(int side)
{
    switch (side) {
    case LeftOfPoint:
    case LeftExtendingUp:
    case LeftExtendingDown:
        return Edge::Right;
    case RightOfPoint:
    case RightExtendingUp:
    case RightExtendingDown:
        return Edge::Left;
    case AbovePoint:
    case AboveExtendingLeft:
    case AboveExtendingRight:
        return Edge::Bottom;
    // The sides below the point come here, as does a value that is no side at all.
    default:
        return Edge::Top;
    }
}

qreal arrowInset(const Shape &shape)
{
    // Distance from the window's corner to the arrow's tip on the extending sides. A base of 20
    // and a radius of 8 give 18, or 10 when the corner beside the arrow is square.
    return shape.arrowBaseWidth / 2 + (shape.drawsRoundCornerBesideArrow ? shape.cornerRadius : 0);
}

qreal limitedCornerRadius(const Shape &shape, const QSizeF &viewSize, qreal radius)
{
    // Keeps a straight run of one arrow base between two round corners on the shorter side. A view
    // of 100 by 40 with margin 2 and base 20 allows (44 - 20) / 2 = 12; a negative limit becomes
    // 0.
    const qreal limit = (std::min(viewSize.width(), viewSize.height()) + 2 * shape.viewMargin - shape.arrowBaseWidth) / 2;
    return std::max<qreal>(0, std::min(radius, limit));
}

qreal limitedArrowBaseWidth(const Shape &shape, const QSizeF &viewSize, qreal width)
{
    // The counterpart for the base: on the same view a radius of 8 leaves 44 - 8 = 36, since the
    // corner beside the arrow may be square, and 28 when both are round.
    qreal limit = std::min(viewSize.width(), viewSize.height()) + 2 * shape.viewMargin - shape.cornerRadius;
    if (shape.drawsRoundCornerBesideArrow)
        limit -= shape.cornerRadius;
    // A negative width would turn the arrow inside out on a tiny view.
    return std::max<qreal>(0, std::min(width, limit));
}

Layout layout(const Shape &shape, const QSizeF &viewSize, int side)
{
    const qreal m = shape.viewMargin;
    const qreal h = shape.arrowHeight;
    // Starts without an arrow: a view of 100 by 40 with margin 2 sits at (2, 2) in a window of 104
    // by 44.
    Layout result{QRectF(QPointF(m, m), viewSize), viewSize.grownBy(QMarginsF(m, m, m, m))};
    switch (arrowEdge(side)) {
    case Edge::Right:
        result.windowSize.rwidth() += h;
        break;
    case Edge::Left:
        result.windowSize.rwidth() += h;
        // Only an arrow on the left or top moves the view, as its room comes before it. With a
        // height of 10 the window is 114 wide and the view starts at x = 12.
        result.viewFrame.translate(h, 0);
        break;
    case Edge::Bottom:
        result.windowSize.rheight() += h;
        break;
    case Edge::Top:
        result.windowSize.rheight() += h;
        result.viewFrame.translate(0, h);
        break;
    }
    return result;
}

// The plain sides centre the window on the point; the extending ones put the point `inset` away
// from a corner. For the point (100, 50), inset 18 and distance 5, RightExtendingDown gives (105,
// 32), so the point is level with a spot 18 below the window's top.
QPointF windowOrigin(int side, const QPointF &point, const QSizeF &windowSize, qreal inset, qreal distance)
{
    const qreal px = point.x(), py = point.y();
    const qreal w = windowSize.width(), h = windowSize.height(), i = inset, d = distance;
    switch (side) {
    case LeftOfPoint:
        return {px - w - d, py - h / 2};
    case BelowPoint:
        return {px - w / 2, py + d};
    case RightOfPoint:
        return {px + d, py - h / 2};
    case AbovePoint:
        return {px - w / 2, py - h - d};
    case LeftExtendingUp:
        // With a window of 114 by 44 and the same numbers this is (-19, 24): the bottom is at 68,
        // 18 below the point.
        return {px - w - d, py + i - h};
    case LeftExtendingDown:
        return {px - w - d, py - i};
    case RightExtendingUp:
        return {px + d, py + i - h};
    case RightExtendingDown:
        return {px + d, py - i};
    case AboveExtendingLeft:
        return {px - (w - i), py - h - d};
    case AboveExtendingRight:
        return {px - i, py - h - d};
    case BelowExtendingLeft:
        return {px - (w - i), py + d};
    case BelowExtendingRight:
        return {px - i, py + d};
    default:
        return point;
    }
}

int bestSide(const Shape &shape, const QSizeF &viewSize, const QPointF &point, qreal distance, const QRectF &available, const QRectF &parentFrame)
{
    const qreal vw = viewSize.width() + 2 * shape.viewMargin;
    const qreal vh = viewSize.height() + 2 * shape.viewMargin;
    // Room needed between the point and the near edge of the body: the arrow and the gap before
    // it.
    const qreal e = shape.arrowHeight + distance;
    const qreal px = point.x(), py = point.y();
    const QRectF &s = available;
    const QRectF &f = parentFrame;

    // Tries below, right, left and above in turn against the available area. If none has room it
    // is below again, even though the popup does not fit there.
    int side = BelowPoint;
    if (py + vh + e > s.bottom()) {
        side = RightOfPoint;
        if (px + vw + e >= s.right()) {
            side = LeftOfPoint;
            if (px - vw - e < s.left())
                side = py - vh - e > s.top() ? AbovePoint : BelowPoint;
        }
    }

    // The second step looks at the parent's frame: a centred popup that would stick out of it is
    // extended the other way, but only if that stays within the available area; otherwise it
    // remains centred.
    const qreal i = arrowInset(shape);
    if (side == BelowPoint || side == AbovePoint) {
        // With the point at x = 30, a width of 104 and the frame starting at 0, centring would
        // begin at -22. Extending right with inset 18 begins at 12 and ends at 116, which must lie
        // inside the available area.
        if (px - vw / 2 < f.left()) {
            if (px + vw - i < s.right())
                side = side == BelowPoint ? BelowExtendingRight : AboveExtendingRight;
        } else if (px + vw / 2 >= f.right()) {
            if (px - vw + i >= s.left())
                side = side == BelowPoint ? BelowExtendingLeft : AboveExtendingLeft;
        }
    } else {
        // The same for the height. The bottom is tested first, so a popup too tall at both ends is
        // only considered for extending up.
        if (py + vh / 2 > f.bottom()) {
            if (py - vh + i > s.top())
                side = side == LeftOfPoint ? LeftExtendingUp : RightExtendingUp;
        } else if (py - vh / 2 <= f.top()) {
            if (py + vh - i <= s.bottom())
                side = side == LeftOfPoint ? LeftExtendingDown : RightExtendingDown;
        }
    }
    return side;
}

namespace {

    // Two lines from the current point out to the tip and back to the edge, one base width
    // further along the clockwise trace.
    void appendArrow(QPainterPath &path, const Shape &shape, Edge edge)
    {
        // The path stays where it is, and the next line of the trace runs straight across.
        if (!shape.hasArrow)
            return;
        const QPointF at = path.currentPosition();
        const qreal b = shape.arrowBaseWidth;
        const qreal h = shape.arrowHeight;
        switch (edge) {
        case Edge::Top:
            // From (40, 1) with base 20 and height 10 the tip is at (50, -9) and the trace goes on
            // from (60, 1). The bottom and left edges run towards smaller values, hence the minus
            // signs there.
            path.lineTo(at.x() + b / 2, at.y() - h);
            path.lineTo(at.x() + b, at.y());
            break;
        case Edge::Right:
            path.lineTo(at.x() + h, at.y() + b / 2);
            path.lineTo(at.x(), at.y() + b);
            break;
        case Edge::Bottom:
            path.lineTo(at.x() - b / 2, at.y() + h);
            path.lineTo(at.x() - b, at.y());
            break;
        case Edge::Left:
            path.lineTo(at.x() - h, at.y() - b / 2);
            path.lineTo(at.x(), at.y() - b);
            break;
        }
    }

} // namespace

namespace {

    // The straight part of the outline inside the view's frame with its margins: whole
    // pixels half a pixel inside, so that the outline's stroke stays crisp, and the
    // corners' radii (one beside an arrow at it may be square).
    struct Outline
    {
        // The middles come from the unrounded area, the limits are rounded inwards.
        qreal minX, maxX, minY, maxY, midX, midY;
        qreal topLeft, topRight, bottomRight, bottomLeft;
    };

    Outline outline(const Shape &shape, const QRectF &viewFrame, int side)
    {
        const qreal m = shape.viewMargin;
        const QRectF area = viewFrame.adjusted(-m, -m, m, m);
        const qreal r = std::max<qreal>(0, shape.cornerRadius);
        // A corner is square only if the shape asks for it and the side pushes the arrow against
        // that corner. BelowExtendingRight has its arrow at the left end of the top edge, so it
        // concerns the top left corner.
        auto radius = [&](int first, int second) { return !shape.drawsRoundCornerBesideArrow && (side == first || side == second) ? 0 : r; };
        // An area from 0 to 104 gives limits of 1 and 103.
        return {std::ceil(area.left() + 0.5),
                std::floor(area.right() - 0.5),
                std::ceil(area.top() + 0.5),
                std::floor(area.bottom() - 0.5),
                area.center().x(),
                area.center().y(),
                radius(BelowExtendingRight, RightExtendingDown),
                radius(BelowExtendingLeft, LeftExtendingDown),
                radius(AboveExtendingLeft, LeftExtendingUp),
                radius(AboveExtendingRight, RightExtendingUp)};
    }

    // Where the arrow's trace starts along its edge (x on the top and bottom edges, y on
    // the others) for the side, and how far it may go each way between the corners.
    struct ArrowSpan
    {
        // On a view too small for the arrow `low` can be greater than `high`.
        qreal start, low, high;
    };

    ArrowSpan arrowSpan(const Shape &shape, const Outline &o, int side)
    {
        const qreal a = shape.arrowBaseWidth;
        ArrowSpan span{};
        switch (arrowEdge(side)) {
        case Edge::Top:
            // The arrow runs a base width on from its start, so that is taken off the upper limit.
            // Limits of 1 and 103 with radius 8 and base 20 give 9 to 75; a centred arrow on the
            // middle 52 starts at 42.
            span = {0, o.minX + o.topLeft, o.maxX - o.topRight - a};
            span.start = side == BelowExtendingRight ? span.low : side == BelowExtendingLeft ? span.high : o.midX - a / 2;
            break;
        case Edge::Right:
            span = {0, o.minY + o.topRight, o.maxY - o.bottomRight - a};
            span.start = side == LeftExtendingDown ? span.low : side == LeftExtendingUp ? span.high : o.midY - a / 2;
            break;
        // The bottom and left edges are traced backwards: the arrow ends a base width before.
        case Edge::Bottom:
            // The same numbers give 29 to 95 here, and a centred arrow starts at 62 and ends at
            // 42, so its tip is at 52 as on the top edge.
            span = {0, o.minX + o.bottomLeft + a, o.maxX - o.bottomRight};
            span.start = side == AboveExtendingLeft ? span.high : side == AboveExtendingRight ? span.low : o.midX + a / 2;
            break;
        case Edge::Left:
            span = {0, o.minY + o.topLeft + a, o.maxY - o.bottomLeft};
            span.start = side == RightExtendingDown ? span.low : side == RightExtendingUp ? span.high : o.midY + a / 2;
            break;
        }
        return span;
    }

    // Never beyond a corner, nor, on a view too small for the arrow, further from it.
    qreal shiftedStart(const ArrowSpan &span, qreal shift)
    {
        // Without a shift the start is used as it is, even where it lies outside the limits.
        if (shift == 0)
            return span.start;
        // Taking the start into both bounds keeps them in the order std::clamp needs. From 42
        // within 9 to 75 a shift of 50 stops at 75; with low 30, high 20 and start 25 the arrow
        // cannot move at all.
        return std::clamp(span.start + shift, std::min(span.low, span.start), std::max(span.high, span.start));
    }

} // namespace

qreal limitedArrowShift(const Shape &shape, const QRectF &viewFrame, int side, qreal shift)
{
    // Uses the same span as backgroundPath(), so the answer is the shift that is really drawn: 33
    // for a wish of 50 in the example of shiftedStart(). The shape's own arrowShift plays no part.
    const ArrowSpan span = arrowSpan(shape, outline(shape, viewFrame, side), side);
    return shiftedStart(span, shift) - span.start;
}

QPainterPath backgroundPath(const Shape &shape, const QRectF &viewFrame, int side)
{
    const Outline o = outline(shape, viewFrame, side);
    const Edge edge = arrowEdge(side);
    const qreal start = shiftedStart(arrowSpan(shape, o, side), shape.arrowShift);
    // The arrow on its edge, from where the trace reached.
    const auto arrowOn = [&](QPainterPath &path, Edge on, const QPointF &at) {
        // A value outside the real sides gets no arrow here, although arrowEdge() answers the top
        // edge for it.
        if (side < LeftOfPoint || side >= Automatic || edge != on)
            return;
        // An arrow pushed against a corner starts where that corner ended, so no line is needed
        // before it.
        if (path.currentPosition() != at)
            path.lineTo(at);
        appendArrow(path, shape, on);
    };

    QPainterPath path;
    // Begins on the left edge just below the top left corner, or at the corner itself when it is
    // square.
    path.moveTo(o.minX, o.minY + o.topLeft);
    // Qt counts angles anticlockwise from three o'clock: 180 with a sweep of -90 goes clockwise
    // from the left edge to the top. The other corners go on from there at 90, 0 and 270.
    if (o.topLeft > 0)
        path.arcTo(QRectF(o.minX, o.minY, 2 * o.topLeft, 2 * o.topLeft), 180, -90);

    // Top edge, left to right.
    arrowOn(path, Edge::Top, {start, o.minY});
    // Starts from the arrow's far foot, or from the corner when the arrow is on another edge.
    path.lineTo(o.maxX - o.topRight, o.minY);
    if (o.topRight > 0)
        path.arcTo(QRectF(o.maxX - 2 * o.topRight, o.minY, 2 * o.topRight, 2 * o.topRight), 90, -90);

    // Right edge, downwards.
    arrowOn(path, Edge::Right, {o.maxX, start});
    path.lineTo(o.maxX, o.maxY - o.bottomRight);
    if (o.bottomRight > 0)
        path.arcTo(QRectF(o.maxX - 2 * o.bottomRight, o.maxY - 2 * o.bottomRight, 2 * o.bottomRight, 2 * o.bottomRight), 0, -90);

    // Bottom edge, right to left.
    arrowOn(path, Edge::Bottom, {start, o.maxY});
    path.lineTo(o.minX + o.bottomLeft, o.maxY);
    if (o.bottomLeft > 0)
        path.arcTo(QRectF(o.minX, o.maxY - 2 * o.bottomLeft, 2 * o.bottomLeft, 2 * o.bottomLeft), 270, -90);

    // Left edge, upwards.
    arrowOn(path, Edge::Left, {o.minX, start});
    // Draws what is left of the left edge, up to the starting point below the top left corner.
    path.closeSubpath();
    return path;
}

} // namespace ArrowPopupGeometry
