/*
 * Draws its own edge around a frameless scroll area, in the margins kept free of the viewport.
 */
#include "controls/boxes/EmbeddedEdgeScrollView.h"

#include <QEvent>
#include <QPainter>

EmbeddedEdgeScrollView::EmbeddedEdgeScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(1, 1, 1, 2);
}

bool EmbeddedEdgeScrollView::event(QEvent *event)
{
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::Paint) {
        QPainter painter(this);
        const QRect area = rect();
        painter.setPen(Qt::white);
        painter.drawRect(area.adjusted(0, 1, -1, -1));
        painter.setPen(Qt::black);
        // Drawn second, over the white: in an area 50 high the black ends at row 48 and leaves
        // white showing in row 49.
        painter.drawRect(area.adjusted(0, 0, -1, -2));
    }
    return handled;
}
