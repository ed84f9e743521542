#pragma once

#include <QRectF>

class ZYRGraphMainLayerHelper;

// Where the slices start the layout animations and where they end.
class PieGraphViewAnimationLayout
{
public:
    // Every slice one layer's width to the left of the square around the pie.
    static void setSwipeStartOriginsOfViews(ZYRGraphMainLayerHelper &layer);
    // Every slice out along the middle of its wedge, one layer's height from the square's corner.
    static void setFlyInStartOriginsOfViews(ZYRGraphMainLayerHelper &layer);
    // Every slice at the layer's bounds.
    static void layoutSlices(ZYRGraphMainLayerHelper &layer);
};
