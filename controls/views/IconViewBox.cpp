/*
 * Draws one item as a card with a shadow, over a highlight that fills the whole box while it is
 * selected.
 */
#include "controls/views/IconViewBox.h"

#include "controls/drawing/ZYRShadow.h"

#include <QPainter>
#include <QPainterPath>

IconViewBox::IconViewBox(QWidget *parent)
    : QFrame(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconViewBox::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QRect IconViewBox::shadowRectInBounds(const QRect &bounds)
{
    // A box of 160 by 140 gives a card of 120 by 80 at (20, 25), with 25 free above and 35 below.
    return bounds.adjusted(20, 30, -20, -30).translated(0, -5);
}

QRect IconViewBox::shadowRect() const
{
    return shadowRectInBounds(rect());
}

void IconViewBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (m_selected)
        painter.fillRect(rect(), palette().color(QPalette::Highlight));
    QPainterPath card;
    card.addRect(shadowRect());
    drawShadow(painter, card, ShadowStyle{palette().color(QPalette::Shadow), 20, QPointF(0, 5)});
    // The card's label draws in the palette's text colour.
    painter.fillPath(card, palette().color(QPalette::Base));
    // The base class paints on this same widget next, so this painter has to end first.
    painter.end();
    QFrame::paintEvent(event);
}
