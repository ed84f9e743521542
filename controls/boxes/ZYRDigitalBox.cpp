/*
 * Paints in layers: the rounded background, the border, a shadow, then the title as a filled red
 * path. The setters store a value and repaint, except that a colour of the background mode not in
 * use waits for a later paint. paintEvent() measures the title at 30 points, lets
 * fittedPointSize() turn that into the final size, and measures again to centre it.
 */
#include "controls/boxes/ZYRDigitalBox.h"

#include "controls/drawing/Drawing.h"
#include "controls/drawing/RoundRect.h"
#include "controls/drawing/ZYRShadow.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

ZYRDigitalBox::ZYRDigitalBox(QWidget *parent)
    : QFrame(parent)
{
    setDefaults();
}

// Assigns the fields directly instead of through the setters, so no repaint happens here. The
// title is left as it is.
void ZYRDigitalBox::setDefaults()
{
    m_borderWidth = 2.0;
    m_borderColor = QColor(Qt::lightGray);
    m_titleColor = QColor(Qt::white);
    m_gradientStartColor = Drawing::white(0.22);
    m_gradientEndColor = Drawing::white(0.2);
    m_backgroundColor = Drawing::white(0.9);
    m_titleFont = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    m_titleFont.setBold(true);
    m_drawsFullTitleBar = false;
    m_selected = false;
    m_drawsGradientBackground = true;
}

void ZYRDigitalBox::setBorderWidth(qreal width)
{
    m_borderWidth = width;
    repaint();
}

void ZYRDigitalBox::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    repaint();
}

void ZYRDigitalBox::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    repaint();
}

void ZYRDigitalBox::setGradientStartColor(const QColor &color)
{
    m_gradientStartColor = color.toRgb();
    if (m_drawsGradientBackground)
        repaint();
}

void ZYRDigitalBox::setGradientEndColor(const QColor &color)
{
    m_gradientEndColor = color.toRgb();
    if (m_drawsGradientBackground)
        repaint();
}

void ZYRDigitalBox::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    if (!m_drawsGradientBackground)
        repaint();
}

void ZYRDigitalBox::setDrawsFullTitleBar(bool draws)
{
    m_drawsFullTitleBar = draws;
    repaint();
}

void ZYRDigitalBox::setSelected(bool selected)
{
    m_selected = selected;
    repaint();
}

void ZYRDigitalBox::setDrawsGradientBackground(bool draws)
{
    m_drawsGradientBackground = draws;
    repaint();
}

void ZYRDigitalBox::setTitle(const QString &title)
{
    m_title = title;
    repaint();
}

QString ZYRDigitalBox::displayedTitle() const
{
    // Compares with the literal text "nil", not with a null string; an empty title stays empty and
    // paintEvent() then draws no text.
    return m_title == QStringLiteral("nil") ? tr("no selection") : m_title;
}

QFont ZYRDigitalBox::digitalFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Whatever family the desktop names for fixed text, the digits must not shift as they change.
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(30);
    return font;
}

qreal ZYRDigitalBox::fittedPointSize(const QSizeF &textSize, const QSizeF &bounds)
{
    // An empty size on either side would lead to a division by zero below, so the unscaled 30
    // points are returned.
    if (bounds.isEmpty() || textSize.isEmpty())
        return 30;
    // The tighter direction decides. Text of 200 x 40 in bounds of 100 x 50 gives ratios 2 and
    // 0.8, so the scale is 2 and the result 30 / 2 / 1.2 = 12.5 points. A scale below 1 enlarges
    // the text instead.
    const qreal scale = std::max(textSize.width() / bounds.width(), textSize.height() / bounds.height());
    return 30 / scale / 1.2;
}

void ZYRDigitalBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A border of 2 gives an inset of 1, half the pen, so the stroke stays inside the widget. A
    // border of 0 gives -1, and the fill then reaches one pixel past each side.
    const qreal inset = m_borderWidth - 1;
    const QRectF area = QRectF(rect().adjusted(int(inset), int(inset), -int(inset), -int(inset)));
    const QPainterPath shape = RoundRect::bezierPathWithRoundedRect(area, 4);
    if (m_drawsGradientBackground)
        Drawing::fillVerticalGradient(painter, shape, m_gradientEndColor, m_gradientStartColor);
    else
        painter.fillPath(shape, m_backgroundColor);
    if (m_borderWidth > 0) {
        painter.setPen(QPen(m_selected ? palette().color(QPalette::Active, QPalette::Highlight) : m_borderColor, m_borderWidth));
        painter.drawPath(shape);
    }

    const QString text = displayedTitle();
    if (text.isEmpty())
        return;
    QFont font = digitalFont();
    const QSizeF measured = QFontMetricsF(font).size(Qt::TextSingleLine, text);
    // Tiny boxes could ask for less than one point; a font size must be above zero, so 1 is the
    // floor.
    font.setPointSizeF(std::max<qreal>(1, fittedPointSize(measured, QSizeF(size()))));
    const QFontMetricsF metrics(font);
    const QSizeF fitted = metrics.size(Qt::TextSingleLine, text);
    // addText() expects the baseline, hence the ascent added to the top edge. The text sits a
    // fifteenth of its height above centre: 30 high in a box of 60, its top is at 15 - 2 = 13.
    const QPointF origin((width() - fitted.width()) / 2, (height() - fitted.height()) / 2 - fitted.height() / 15 + metrics.ascent());
    QPainterPath glyphs;
    glyphs.addText(origin, font, text);
    // The shadow has to come before the fill, or it would cover the digits.
    drawShadow(painter, glyphs, ShadowStyle{Drawing::white(0.2, 0.4), 3, QPointF(2, 2)});
    painter.fillPath(glyphs, Qt::red);
}
