#pragma once

#include <QImage>

// Mirrored and faded images for reflections under an image. Sizes are in the
// images' pixels; amountReflected is the fraction of the height that shows
// (clamped to 0...1).

// The source turned upside down and faded from half opacity at the top to
// nothing at amountReflected × height, at the full size of the source.
QImage zyrmReflectedImage(const QImage &image, qreal amountReflected);

// With clipping, the same reflection cut to its visible height; without, the
// full-size one.
QImage zyrmReflectedImage(const QImage &image, qreal amountReflected, bool clipInvisiblePortion);

// The clipped reflection for the given amount.
QImage zyrmImageWithReflectionFromImage(const QImage &image, qreal amountReflected);

// The top image above the bottom one, as wide as the top image; a result higher
// than wide is then scaled to a square of its height.
QImage zyrmCombineImage(const QImage &topImage, const QImage &bottomImage);
