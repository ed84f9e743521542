/*
 * Paints the shell's icons with QPainter and hands them to the image lookup by name. The
 * registration passes painting functions, not finished pixmaps. Some helpers scale their shapes
 * from a side length, while the application icon and the badge use fixed pixel coordinates and
 * have to be redrawn by hand for another size.
 */
#include "shell/ShellImages.h"

#include "controls/shared/ImageLookup.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace {

// The inset keeps the antialiased outline inside the pixmap: at side 16 the disc spans 1.5 to
// 14.5. The ring starts at 0.33 of the side and is 0.34 wide, which centres it, here from 5.28 to
// 10.72.
QPixmap disc(int side, const QColor &fill, const QColor &mark)
{
    QPixmap pixmap(side, side);
    // A new QPixmap has undefined pixels; without the fill the corners around the disc could show
    // anything.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(fill.darker(140), 1));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(1.5, 1.5, side - 3, side - 3));
    painter.setPen(QPen(mark, 1.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(side * 0.33, side * 0.33, side * 0.34, side * 0.34));
    return pixmap;
}

// A clock face: the timer item's icon, gray while no timer runs.
QPixmap clockFace(int side, const QColor &colour)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.6));
    painter.drawEllipse(QRectF(2, 2, side - 4, side - 4));
    const QPointF centre(side / 2.0, side / 2.0);
    // The hands differ in length so that they read as a clock: at side 22 the upright one is 6.16
    // long and the level one 4.84.
    painter.drawLine(centre, QPointF(centre.x(), side * 0.22));
    painter.drawLine(centre, QPointF(side * 0.72, centre.y()));
    return pixmap;
}

// A stopped timer in the event log: the clock face in gray with a stop square.
QPixmap stoppedClock(int side)
{
    // The painter inside clockFace() has ended by the time the pixmap is returned, so a second one
    // can be opened on it.
    QPixmap pixmap = clockFace(side, QColor(0x88, 0x88, 0x88));
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xc8, 0x3a, 0x32));
    // Covers the lower right quarter, 8 to 16 both ways at side 16, over part of the clock's rim.
    painter.drawRect(QRectF(side * 0.5, side * 0.5, side * 0.5, side * 0.5));
    return pixmap;
}

// A small screen with a window on it: the document monitor's item when the active
// application has no image of its own.
QPixmap monitorScreen(int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour(0x1f, 0x4e, 0x96);
    painter.setPen(QPen(colour, 1.4));
    // At side 20 the frame runs from y 2.5 to 14.9, the stand goes on to 16.5 and the foot lies at
    // 17.5, so the parts meet once the pen's width is counted.
    painter.drawRoundedRect(QRectF(1.5, 2.5, side - 3, side * 0.62), 1.5, 1.5);
    painter.drawLine(QPointF(side / 2.0, side * 0.62 + 2.5), QPointF(side / 2.0, side - 3.5));
    painter.drawLine(QPointF(side * 0.3, side - 2.5), QPointF(side * 0.7, side - 2.5));
    painter.fillRect(QRectF(side * 0.25, side * 0.2, side * 0.35, side * 0.25), colour);
    return pixmap;
}

QPixmap applicationIcon()
{
    QPixmap pixmap(128, 128);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 128);
    fill.setColorAt(0, QColor(0x4f, 0x8a, 0xd8));
    fill.setColorAt(1, QColor(0x1f, 0x4e, 0x96));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(8, 8, 112, 112), 24, 24);
    painter.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QRectF(30, 30, 68, 68));
    painter.drawLine(QPointF(64, 64), QPointF(64, 42));
    painter.drawLine(QPointF(64, 64), QPointF(80, 64));
    return pixmap;
}

QPixmap badgeDisc()
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(QColor(0xd9, 0x2b, 0x2b));
    // The 3 pixel pen reaches 1.5 beyond the ellipse, from 0.5 to 47.5, and so still fits the 48
    // pixels.
    painter.drawEllipse(QRectF(2, 2, 44, 44));
    return pixmap;
}

} // namespace

void ShellImages::registerAll()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    ImageLookup::registerImage(u"client_online"_s, [] { return disc(16, QColor(0x3c, 0xb3, 0x4a), Qt::white); });
    ImageLookup::registerImage(u"client_offline"_s, [] { return disc(16, QColor(0xc8, 0x3a, 0x32), Qt::white); });
    ImageLookup::registerImage(u"client_checkedout"_s, [] { return disc(16, QColor(0xe3, 0x9b, 0x1c), Qt::white); });
    ImageLookup::registerImage(u"status_item"_s, [] { return clockFace(22, QColor(0x1f, 0x4e, 0x96)); });
    ImageLookup::registerImage(u"status_item_dimmed"_s, [] { return clockFace(22, QColor(0x88, 0x88, 0x88)); });
    ImageLookup::registerImage(u"AppMonitor"_s, [] { return monitorScreen(20); });
    ImageLookup::registerImage(u"StoppedTimerSmall"_s, [] { return stoppedClock(16); });
    ImageLookup::registerImage(u"tovak"_s, applicationIcon);
    ImageLookup::registerImage(u"timers_running_badge"_s, badgeDisc);
}
