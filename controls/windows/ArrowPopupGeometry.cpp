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
    default:
        return Edge::Top;
    }
}

qreal arrowInset(const Shape &shape)
{
    return shape.arrowBaseWidth / 2 + (shape.drawsRoundCornerBesideArrow ? shape.cornerRadius : 0);
}

qreal limitedCornerRadius(const Shape &shape, const QSizeF &viewSize, qreal radius)
{
    const qreal limit = (std::min(viewSize.width(), viewSize.height()) + 2 * shape.viewMargin - shape.arrowBaseWidth) / 2;
    return std::max<qreal>(0, std::min(radius, limit));
}

qreal limitedArrowBaseWidth(const Shape &shape, const QSizeF &viewSize, qreal width)
{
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
    Layout result{QRectF(QPointF(m, m), viewSize), viewSize.grownBy(QMarginsF(m, m, m, m))};
    switch (arrowEdge(side)) {
    case Edge::Right:
        result.windowSize.rwidth() += h;
        break;
    case Edge::Left:
        result.windowSize.rwidth() += h;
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
    const qreal e = shape.arrowHeight + distance;
    const qreal px = point.x(), py = point.y();
    const QRectF &s = available;
    const QRectF &f = parentFrame;

    int side = BelowPoint;
    if (py + vh + e > s.bottom()) {
        side = RightOfPoint;
        if (px + vw + e >= s.right()) {
            side = LeftOfPoint;
            if (px - vw - e < s.left())
                side = py - vh - e > s.top() ? AbovePoint : BelowPoint;
        }
    }

    const qreal i = arrowInset(shape);
    if (side == BelowPoint || side == AbovePoint) {
        if (px - vw / 2 < f.left()) {
            if (px + vw - i < s.right())
                side = side == BelowPoint ? BelowExtendingRight : AboveExtendingRight;
        } else if (px + vw / 2 >= f.right()) {
            if (px - vw + i >= s.left())
                side = side == BelowPoint ? BelowExtendingLeft : AboveExtendingLeft;
        }
    } else {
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
        if (!shape.hasArrow)
            return;
        const QPointF at = path.currentPosition();
        const qreal b = shape.arrowBaseWidth;
        const qreal h = shape.arrowHeight;
        switch (edge) {
        case Edge::Top:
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

QPainterPath backgroundPath(const Shape &shape, const QRectF &viewFrame, int side)
{
    const qreal m = shape.viewMargin;
    const QRectF area = viewFrame.adjusted(-m, -m, m, m);
    // Whole pixels half a pixel inside, so the outline's stroke stays crisp.
    const qreal minX = std::ceil(area.left() + 0.5);
    const qreal maxX = std::floor(area.right() - 0.5);
    const qreal minY = std::ceil(area.top() + 0.5);
    const qreal maxY = std::floor(area.bottom() - 0.5);
    const qreal midX = area.center().x();
    const qreal midY = area.center().y();
    const qreal a = shape.arrowBaseWidth;

    // A corner beside an arrow placed at it may be square.
    const qreal r = std::max<qreal>(0, shape.cornerRadius);
    auto radius = [&](int first, int second) { return !shape.drawsRoundCornerBesideArrow && (side == first || side == second) ? 0 : r; };
    const qreal topLeft = radius(BelowExtendingRight, RightExtendingDown);
    const qreal topRight = radius(BelowExtendingLeft, LeftExtendingDown);
    const qreal bottomRight = radius(AboveExtendingLeft, LeftExtendingUp);
    const qreal bottomLeft = radius(AboveExtendingRight, RightExtendingUp);

    QPainterPath path;
    path.moveTo(minX, minY + topLeft);
    if (topLeft > 0)
        path.arcTo(QRectF(minX, minY, 2 * topLeft, 2 * topLeft), 180, -90);

    // Top edge, left to right.
    if (side == BelowExtendingRight) {
        appendArrow(path, shape, Edge::Top);
    } else if (side == BelowPoint) {
        path.lineTo(midX - a / 2, minY);
        appendArrow(path, shape, Edge::Top);
    } else if (side == BelowExtendingLeft) {
        path.lineTo(maxX - topRight - a, minY);
        appendArrow(path, shape, Edge::Top);
    }
    path.lineTo(maxX - topRight, minY);
    if (topRight > 0)
        path.arcTo(QRectF(maxX - 2 * topRight, minY, 2 * topRight, 2 * topRight), 90, -90);

    // Right edge, downwards.
    if (side == LeftExtendingDown) {
        appendArrow(path, shape, Edge::Right);
    } else if (side == LeftOfPoint) {
        path.lineTo(maxX, midY - a / 2);
        appendArrow(path, shape, Edge::Right);
    } else if (side == LeftExtendingUp) {
        path.lineTo(maxX, maxY - bottomRight - a);
        appendArrow(path, shape, Edge::Right);
    }
    path.lineTo(maxX, maxY - bottomRight);
    if (bottomRight > 0)
        path.arcTo(QRectF(maxX - 2 * bottomRight, maxY - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight), 0, -90);

    // Bottom edge, right to left.
    if (side == AboveExtendingLeft) {
        appendArrow(path, shape, Edge::Bottom);
    } else if (side == AbovePoint) {
        path.lineTo(midX + a / 2, maxY);
        appendArrow(path, shape, Edge::Bottom);
    } else if (side == AboveExtendingRight) {
        path.lineTo(minX + bottomLeft + a, maxY);
        appendArrow(path, shape, Edge::Bottom);
    }
    path.lineTo(minX + bottomLeft, maxY);
    if (bottomLeft > 0)
        path.arcTo(QRectF(minX, maxY - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);

    // Left edge, upwards.
    if (side == RightExtendingUp) {
        appendArrow(path, shape, Edge::Left);
    } else if (side == RightOfPoint) {
        path.lineTo(minX, midY + a / 2);
        appendArrow(path, shape, Edge::Left);
    } else if (side == RightExtendingDown) {
        path.lineTo(minX, minY + topLeft + a);
        appendArrow(path, shape, Edge::Left);
    }
    path.closeSubpath();
    return path;
}

} // namespace ArrowPopupGeometry
