/*
 * Paints the to-do table's small pictures with QPainter and registers them by name. Each drawing
 * function starts from the same transparent square and returns a finished pixmap, and registerAll
 * hands these functions to ImageLookup.
 */
#include "panes/todos/ToDoImages.h"

#include "controls/shared/ImageLookup.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

constexpr int ImageSide = 14;

QPixmap blank()
{
    QPixmap pixmap(ImageSide, ImageSide);
    // A new QPixmap has undefined contents, so without the fill the unpainted parts would show
    // stray pixels.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Rising bars, as many filled as the priority is high.
QPixmap priorityBars(int filled)
{
    QPixmap pixmap = blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int bar = 0; bar < 3; ++bar) {
        const qreal height = 4 + bar * 4;
        // Bars are 3 wide with a gap of 1 and share the bottom edge at 12.5: heights 4, 8 and 12
        // start at 8.5, 4.5 and 0.5.
        const QRectF frame(1.5 + bar * 4, ImageSide - 1.5 - height, 3, height);
        painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 0.8));
        // With `filled` 1 only the shortest bar is blue; the other two keep just their outline.
        painter.setBrush(bar < filled ? QColor(0x3d, 0x6a, 0xb0) : QColor(Qt::transparent));
        painter.drawRect(frame);
    }
    return pixmap;
}

QPixmap overdue()
{
    QPixmap pixmap = blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath sign;
    sign.moveTo(ImageSide / 2.0, 1);
    sign.lineTo(ImageSide - 1, ImageSide - 1.5);
    sign.lineTo(1, ImageSide - 1.5);
    sign.closeSubpath();
    painter.setPen(QPen(QColor(0xa0, 0x2a, 0x22), 0.8));
    painter.setBrush(QColor(0xe3, 0xb5, 0x1c));
    painter.drawPath(sign);
    painter.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(ImageSide / 2.0, 5), QPointF(ImageSide / 2.0, 8.5));
    // The round cap turns this single point into the dot of the exclamation mark.
    painter.drawPoint(QPointF(ImageSide / 2.0, 10.8));
    return pixmap;
}

QPixmap checkBox(bool ticked)
{
    QPixmap pixmap = blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(2.5, 2.5, 9, 9), 2, 2);
    if (ticked) {
        painter.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(4.5, 7), QPointF(6.5, 9.5), QPointF(10, 4)}));
    }
    return pixmap;
}

} // namespace

void ToDoImages::registerAll()
{
    // The initialiser of a local static runs on the first call only, so later calls register
    // nothing.
    static const bool registered = [] {
        ImageLookup::registerImage(u"no_priority"_s, blank);
        ImageLookup::registerImage(u"low_priority"_s, [] { return priorityBars(1); });
        ImageLookup::registerImage(u"medium_priority"_s, [] { return priorityBars(2); });
        ImageLookup::registerImage(u"high_priority"_s, [] { return priorityBars(3); });
        ImageLookup::registerImage(u"alert_image"_s, overdue);
        ImageLookup::registerImage(u"mini_checkbox_c"_s, [] { return checkBox(true); });
        ImageLookup::registerImage(u"mini_checkbox_u"_s, [] { return checkBox(false); });
        return true;
    }();
    Q_UNUSED(registered);
}
