#pragma once

#include <QColor>
#include <QList>

// n distinct colours for charts: hues 0, 0.04, ... 0.80 at full saturation and
// brightness 0.9, repeating after 21 colours.
QList<QColor> rainbowOfColorsOfLength(int n);
// The colour at index i of any such rainbow long enough to hold it.
QColor rainbowColorAt(qsizetype i);

// A grey (equal red, green and blue) gives the opaque grey 0.79; any other
// colour has 0.224 taken from red, 0.174 from green and 0.124 from blue (at
// least 0), alpha kept.
QColor colorByLightening(const QColor &color);
