#include "controls/views/EtchedTextField.h"

#include "controls/drawing/Drawing.h"

#include <QPainter>

EtchedTextField::EtchedTextField(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
}

void EtchedTextField::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

int EtchedTextField::textX(int fieldWidth, int textWidth, Qt::Alignment alignment)
{
    if (alignment & Qt::AlignRight)
        return fieldWidth - textWidth;
    if (alignment & Qt::AlignHCenter)
        return (fieldWidth - textWidth) / 2;
    return 0;
}

void EtchedTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(text());
    const QRectF rect(textX(this->width(), width, alignment()), 0, width, height());
    // Etched into the window's ground: dark text over a light edge on a light ground,
    // light text over a dark edge on a dark one (and on the highlight).
    const bool darkGround = m_highlighted || palette().color(QPalette::Window).lightnessF() < 0.5;
    const QColor light = darkGround ? Drawing::white(0.15, 0.75) : Drawing::white(1, 0.8);
    const QColor dark = darkGround ? Drawing::white(0.95) : Drawing::white(0.05);
    Drawing::drawEngravedText(painter, rect, Qt::AlignLeft | (alignment() & Qt::AlignVertical_Mask), text(), font(), light, dark);
}
