#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QFont;
class QPainter;
class QPainterPath;
class QPixmap;
class QRect;

// Small drawing helpers of the kit's views. Colours are given by where they appear on
// screen (top, bottom), whatever the coordinate system of the original drawing.
namespace Drawing {

// A linear gradient from the top edge to the bottom edge of the rectangle (or of the
// path's bounds, clipped to the path).
void fillVerticalGradient(QPainter &painter, const QRectF &rect, const QColor &top, const QColor &bottom);
void fillVerticalGradient(QPainter &painter, const QPainterPath &path, const QColor &top, const QColor &bottom);

// Engraved text: the text first in `lightColor` moved by `lightOffset`, then in
// `darkColor` in place. One point down in white gives etched text on a light ground;
// the same with a white light copy gives the embossed look of the empty-list message.
void drawEngravedText(QPainter &painter, const QRectF &rect, int alignment, const QString &text, const QFont &font, const QColor &lightColor,
                      const QColor &darkColor, const QPointF &lightOffset = QPointF(0, 1));

// The pixmap at its own size, centred in the rectangle; nothing for a null pixmap.
void drawPixmapCentred(QPainter &painter, const QRect &rect, const QPixmap &pixmap);

// Calibrated grey of the given whiteness (0 black, 1 white) and opacity.
QColor white(qreal whiteness, qreal alpha = 1.0);

// The contrast of two opaque colours as the web's contrast guidelines define it, 1 to 21.
qreal contrast(const QColor &first, const QColor &second);
// Secondary text (a placeholder, a muted line): the text colour faded towards the ground,
// at most halfway and never below the contrast of 4.5:1 that small text needs.
QColor mutedText(const QColor &text, const QColor &ground);
// A signal colour (the red of an overdue invoice) as text on the ground: lightened on a dark
// ground, darkened on a light one, just enough to reach that contrast.
QColor readableOn(const QColor &colour, const QColor &ground);

} // namespace Drawing
