#pragma once

#include <QColor>
#include <QVariantList>

// Colours stored as arrays of numbers from 0 to 1, as the user defaults keep them.

// Red, green, blue and alpha of the colour (converted to RGB), as floats;
// empty for an invalid colour.
QVariantList arrayWithColor(const QColor &color);

// The RGB colour of red, green, blue and, when a fourth element exists, alpha
// (else 1); components are clamped to 0...1. An invalid colour when the array
// holds fewer than three numbers.
QColor colorValue(const QVariantList &array);
