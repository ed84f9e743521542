/*
 * Puts the frames of a layer's slices where a layout animation begins or ends. The two starts move
 * each frame and keep its size, while layoutSlices sets position and size to the layer's bounds.
 */
#include "reports/charts/PieGraphViewAnimationLayout.h"

#include "reports/charts/ZYRGraphMainLayerHelper.h"

#include <cmath>
#include <numbers>

namespace {
// Frames are placed by their lower left corner, the origin of a space growing upwards.
void moveOrigin(ZYRSlice &slice, const QPointF &origin)
{
    QRectF frame = slice.frame();
    frame.moveBottomLeft(origin);
    slice.setFrame(frame);
}
} // namespace

void PieGraphViewAnimationLayout::setSwipeStartOriginsOfViews(ZYRGraphMainLayerHelper &layer)
{
    const QPointF origin = layer.sliceSubviewOrigin();
    for (const auto &slice : layer.slices())
        moveOrigin(*slice, QPointF(origin.x() - layer.bounds().width(), origin.y()));
}

void PieGraphViewAnimationLayout::setFlyInStartOriginsOfViews(ZYRGraphMainLayerHelper &layer)
{
    const double total = layer.totalShare();
    const QPointF origin = layer.sliceSubviewOrigin();
    const qreal reach = layer.bounds().height();
    double angle = 0;
    for (const auto &slice : layer.slices()) {
        // Wedges are sized as in updateSublayers: shares 1 and 3 give 90 and 270 degrees, so those
        // slices start out along 45 and 225 degrees.
        double size = total > 0 ? slice->share() / total * 360 : 0;
        if (!std::isfinite(size))
            size = 0;
        const double radians = (angle + size / 2) * std::numbers::pi / 180;
        // Rows grow downwards in the view, so the sine is subtracted to make the angles run
        // counter-clockwise.
        moveOrigin(*slice, QPointF(origin.x() + reach * std::cos(radians), origin.y() - reach * std::sin(radians)));
        angle += size;
    }
}

void PieGraphViewAnimationLayout::layoutSlices(ZYRGraphMainLayerHelper &layer)
{
    for (const auto &slice : layer.slices())
        slice->setFrame(layer.bounds());
}
