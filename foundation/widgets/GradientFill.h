#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// Fills rect with bands of one unit, as many as its height cut to a whole
// number, from its bottom edge upwards; band i has start + i × (end − start) / n
// in each of red, green, blue and alpha, so the top band stops one step short of
// end. Drawn over what is there; a height below 1 draws nothing.
void drawGradientInRect(QPainter &painter, const QRectF &rect, const QColor &startColor, const QColor &endColor);
