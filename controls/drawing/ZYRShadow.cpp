/*
 * Casts soft drop shadows by painting a shape into an alpha mask, blurring and tinting that mask,
 * and drawing it before the shape itself. One ShadowStyle is shared by all callers:
 * showShadowHeight() and defaultShadow() replace it, hideShadow() makes it transparent, and
 * fillPath() reads it at the moment it draws. The shadow must therefore be set before fillPath()
 * and hidden afterwards, or later shapes get it too.
 */
#include "controls/drawing/ZYRShadow.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace {

ShadowStyle &sharedShadow()
{
    static ShadowStyle shadow;
    return shadow;
}

// One pass of a running-sum box blur along rows (or columns) of an 8-bit mask.
void boxBlur(QImage &mask, int halfWidth, bool horizontal)
{
    const int width = mask.width();
    const int height = mask.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int window = 2 * halfWidth + 1;
    // The sums need the values from before the pass, and the mask is overwritten in place, so each
    // line is copied first.
    std::vector<int> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uchar & { return horizontal ? mask.scanLine(l)[i] : mask.scanLine(i)[l]; };
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        // Samples beyond the ends count as 0 while the divisor stays the full window, so the mask
        // fades out at its edges.
        int sum = 0;
        for (int i = -halfWidth; i <= halfWidth; ++i)
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = uchar(sum / window);
            const int out = i - halfWidth;
            const int in = i + halfWidth + 1;
            sum -= (out >= 0) ? line[size_t(out)] : 0;
            sum += (in < length) ? line[size_t(in)] : 0;
        }
    }
}

} // namespace

void drawShadow(QPainter &painter, const QPainterPath &shape, const ShadowStyle &style)
{
    if (!style.isVisible() || shape.isEmpty())
        return;
    // Three box passes approximate a Gaussian whose spread matches the blur radius.
    const int halfWidth = style.blurRadius > 0 ? std::max(1, int(std::lround(style.blurRadius / 3.0))) : 0;
    // Each pass spreads the mask by halfWidth, so three passes need three times that margin: a
    // blur radius of 5 gives halfWidth 2 and pad 7.
    const int pad = 3 * halfWidth + 1;
    const QRectF bounds = painter.transform().map(shape).boundingRect();
    const QRect area = bounds.toAlignedRect().adjusted(-pad, -pad, pad, pad);
    // The product is taken in 64 bits so that it can't overflow before it is compared; larger
    // shadows are left out.
    if (area.isEmpty() || qint64(area.width()) * area.height() > 64 * 1024 * 1024)
        return;

    QImage mask(area.size(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.translate(-area.topLeft());
        // Combining puts the painter's transform before the translation, so the shape is mapped to
        // device pixels first and then moved to the mask's origin.
        maskPainter.setTransform(painter.transform(), true);
        maskPainter.fillPath(shape, Qt::black);
    }
    for (int pass = 0; pass < 3 && halfWidth > 0; ++pass) {
        boxBlur(mask, halfWidth, true);
        boxBlur(mask, halfWidth, false);
    }
    QImage tinted(area.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter tint(&tinted);
        tint.drawImage(0, 0, mask);
        // SourceIn keeps the mask's alpha and replaces its colour, scaled by the alpha of the
        // style's colour.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), style.color);
    }
    painter.save();
    // Subtracting the mapped origin drops the translation: under a scale of 2, an offset of (0, 3)
    // becomes (0, 6).
    const QPointF offset = painter.transform().map(style.offset) - painter.transform().map(QPointF());
    painter.resetTransform();
    painter.drawImage(QPointF(area.topLeft()) + offset, tinted);
    painter.restore();
}

void ZYRShadow::showShadowHeight(int height, int radius, int azimuth, float ka)
{
    Q_UNUSED(azimuth);
    Q_UNUSED(ka);
    sharedShadow() = ShadowStyle{QColor(Qt::darkGray), qreal(radius), QPointF(0, height)};
}

void ZYRShadow::hideShadow()
{
    // Radius and offset stay as they were; the transparent colour alone makes isVisible() false.
    sharedShadow().color = Qt::transparent;
}

void ZYRShadow::defaultShadow()
{
    sharedShadow() = ShadowStyle{QColor(Qt::darkGray), 13, QPointF(0, 7)};
}

ShadowStyle ZYRShadow::current()
{
    return sharedShadow();
}

void ZYRShadow::fillPath(QPainter &painter, const QPainterPath &shape, const QBrush &brush)
{
    drawShadow(painter, shape, sharedShadow());
    painter.fillPath(shape, brush);
}
