/*
 * Fills the widget white and adds a grey outline unless the paint engine is the PDF one.
 */
#include "controls/boxes/MetalBorderView.h"

#include <QPaintEngine>
#include <QPainter>

MetalBorderView::MetalBorderView(QWidget *parent)
    : QWidget(parent)
{
}

void MetalBorderView::drawBorderedWhite(QPainter &painter, const QRect &area, bool outline)
{
    painter.fillRect(area, Qt::white);
    if (outline && area.height() > 25) {
        painter.setPen(QPen(Qt::gray, 2));
        // A pen 2 wide straddles its path, so moving the path in by 1 keeps the whole outline
        // inside the area.
        painter.drawRect(QRectF(area).adjusted(1, 1, -1, -1));
    }
}

void MetalBorderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool toScreen = painter.paintEngine() && painter.paintEngine()->type() != QPaintEngine::Pdf;
    drawBorderedWhite(painter, rect(), toScreen);
}
