/*
 * Supplies small painting helpers and the colour arithmetic that keeps text legible on a given
 * ground. The gradient fills share one top-to-bottom gradient builder. The two text colour
 * functions test candidates in small steps with the contrast function, one moving away from the
 * ground and the other towards the original text, and return the first that reaches the needed
 * ratio.
 */
#include "controls/drawing/Drawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Drawing {

namespace {
    QLinearGradient verticalGradient(const QRectF &rect, const QColor &top, const QColor &bottom)
    {
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        return gradient;
    }
} // namespace

void fillVerticalGradient(QPainter &painter, const QRectF &rect, const QColor &top, const QColor &bottom)
{
    if (!rect.isEmpty())
        painter.fillRect(rect, verticalGradient(rect, top, bottom));
}

void fillVerticalGradient(QPainter &painter, const QPainterPath &path, const QColor &top, const QColor &bottom)
{
    // The gradient spans the path's bounding box, so a rounded shape takes the full range from top
    // to bottom colour.
    if (!path.isEmpty())
        painter.fillPath(path, verticalGradient(path.boundingRect(), top, bottom));
}

void drawEngravedText(QPainter &painter, const QRectF &rect, int alignment, const QString &text, const QFont &font, const QColor &lightColor,
                      const QColor &darkColor, const QPointF &lightOffset)
{
    painter.save();
    painter.setFont(font);
    // The light copy is drawn first at its offset; the dark text then covers it and leaves only a
    // light edge showing.
    painter.setPen(lightColor);
    painter.drawText(rect.translated(lightOffset), alignment, text);
    painter.setPen(darkColor);
    painter.drawText(rect, alignment, text);
    painter.restore();
}

void drawPixmapCentred(QPainter &painter, const QRect &rect, const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return;
    QRect target(QPoint(), pixmap.size());
    // The pixmap is not scaled to the rectangle, so one larger than it reaches beyond its edges.
    target.moveCenter(rect.center());
    painter.drawPixmap(target, pixmap);
}

QColor white(qreal whiteness, qreal alpha)
{
    return QColor::fromRgbF(float(whiteness), float(whiteness), float(whiteness), float(alpha));
}

namespace {

    // Undoes the sRGB curve on each channel and weights the results, giving 0 for black and 1 for
    // white. The conversion to RGB lets colours given in another model be read by channel.
    qreal relativeLuminance(const QColor &colour)
    {
        const auto channel = [](float value) { return value <= 0.03928f ? qreal(value) / 12.92 : std::pow((qreal(value) + 0.055) / 1.055, 2.4); };
        const QColor rgb = colour.toRgb();
        return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
    }

} // namespace

qreal contrast(const QColor &first, const QColor &second)
{
    const qreal a = relativeLuminance(first);
    const qreal b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// A little over 4.5:1, so that antialiased glyphs keep it too.
constexpr qreal NeededContrast = 5.0;

QColor readableOn(const QColor &colour, const QColor &ground)
{
    const QColor from = colour.toRgb();
    const bool darkGround = relativeLuminance(ground) < 0.18;
    const float target = darkGround ? 1.0f : 0.0f;
    // The first candidate is the colour itself, so one that is readable already comes back
    // unchanged. Later ones move in steps of 2% towards white on a dark ground or black on a light
    // one, keeping as much of the hue as the contrast allows.
    for (qreal amount = 0; amount <= 1.0; amount += 0.02) {
        const auto mix = [amount, target](float c) { return float(qreal(c) + (qreal(target) - qreal(c)) * amount); };
        const QColor candidate = QColor::fromRgbF(mix(from.redF()), mix(from.greenF()), mix(from.blueF()));
        if (contrast(candidate, ground) >= NeededContrast)
            return candidate;
    }
    // Some middle grounds allow no candidate: on a luminance of 0.18 even black reaches just 0.23
    // / 0.05 = 4.6, so the extreme colour is returned below the needed ratio.
    return darkGround ? QColor(Qt::white) : QColor(Qt::black);
}

QColor mutedText(const QColor &text, const QColor &ground)
{
    constexpr qreal Needed = NeededContrast;
    const QColor from = text.toRgb();
    const QColor to = ground.toRgb();
    const auto mixed = [&](qreal towardsGround) {
        const auto mix = [towardsGround](float a, float b) { return float(qreal(a) + (qreal(b) - qreal(a)) * towardsGround); };
        return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()));
    };
    // Starts halfway to the ground and steps back towards the text, so the first match is the most
    // muted one tried. Black on white fails at grey 0.44 with about 4.9 and stops at 0.42 with
    // about 5.3.
    for (qreal towardsGround = 0.5; towardsGround > 0; towardsGround -= 0.02) {
        const QColor candidate = mixed(towardsGround);
        if (contrast(candidate, ground) >= Needed)
            return candidate;
    }
    // When no mixture is strong enough the text colour returns unmuted, whatever its own contrast
    // is.
    return from;
}

} // namespace Drawing
