/*
 * Paints small icons with QPainter and makes them available by name. Each drawing function starts
 * from a transparent square, paints shapes at fixed coordinates and returns the pixmap.
 * registerAll hands ImageLookup the functions themselves, wrapped in lambdas where a colour or
 * kind has to be bound, and a static flag makes later calls return at once. timerImage goes
 * through the same registration before it asks the lookup for its image.
 */
#include "panes/PaneImages.h"

#include "controls/shared/ImageLookup.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

constexpr int Side = 18;

QPixmap canvas(int side = Side)
{
    QPixmap pixmap(side, side);
    // A new QPixmap holds undefined pixels, so without the fill the area around the shapes could
    // show garbage.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap light(const QColor &colour)
{
    QPixmap pixmap = canvas(12);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient starts 1.5 pixels up and left of the disc's centre at (6, 6), which puts the
    // highlight there and makes the light look round.
    QRadialGradient fill(QPointF(4.5, 4.5), 7);
    fill.setColorAt(0, colour.lighter(160));
    fill.setColorAt(1, colour);
    painter.setPen(QPen(colour.darker(150), 0.8));
    painter.setBrush(fill);
    // The disc stops one pixel short of the 12-pixel canvas, so the outline, 0.4 pixels of it
    // outside the ellipse, isn't cut off.
    painter.drawEllipse(QRectF(1, 1, 10, 10));
    return pixmap;
}

// Head and shoulders, in the colour given.
QPixmap person(const QColor &colour, bool crossed = false)
{
    QPixmap pixmap = canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(6, 2, 6, 6));
    QPainterPath body;
    body.moveTo(3, 16);
    // With both control points at y = 9 the curve peaks at (16 + 3·9 + 3·9 + 16) / 8 = 10.75,
    // below the head, which ends at y = 8.
    body.cubicTo(3, 9, 15, 9, 15, 16);
    body.closeSubpath();
    painter.drawPath(body);
    if (crossed) {
        painter.setPen(QPen(QColor(0xc8, 0x3a, 0x32), 1.8, Qt::SolidLine, Qt::RoundCap));
        // The cross sits in the lower right corner; with its round caps it reaches 16.9, still
        // inside the 18 pixels.
        painter.drawLine(QPointF(11, 11), QPointF(16, 16));
        painter.drawLine(QPointF(16, 11), QPointF(11, 16));
    }
    return pixmap;
}

QPixmap everyone()
{
    QPixmap pixmap = canvas();
    QPainter painter(&pixmap);
    // One figure spans x = 3 to 15, so shifts of 3 either way fill the canvas from 0 to 18 without
    // clipping. The blue one is painted last and covers the grey one where they overlap.
    painter.drawPixmap(-3, 0, person(QColor(0x7a, 0x8a, 0xa0)));
    painter.drawPixmap(3, 0, person(QColor(0x3d, 0x6a, 0xb0)));
    return pixmap;
}

QPixmap stopwatch()
{
    QPixmap pixmap = canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour(0x2f, 0x8f, 0x3a);
    painter.setPen(QPen(colour, 1.6));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(2.5, 3.5, 13, 13));
    painter.drawLine(QPointF(9, 1), QPointF(9, 3.5));
    // The hands start at (9, 10), the centre of the dial, and the line before them is the button
    // that meets its top edge at y = 3.5.
    painter.drawLine(QPointF(9, 10), QPointF(9, 6));
    painter.drawLine(QPointF(9, 10), QPointF(12, 10));
    return pixmap;
}

QPixmap folder()
{
    const QIcon themed = QIcon::fromTheme(u"folder"_s);
    // The desktop's icon theme comes first; the drawn folder is for systems whose theme has none.
    if (!themed.isNull())
        return themed.pixmap(Side, Side);
    QPixmap pixmap = canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x8a, 0x6d, 0x1f), 1));
    painter.setBrush(QColor(0xe9, 0xc4, 0x5a));
    // The tab goes first, because the front painted after it starts at y = 5.5 and hides the tab's
    // lower part.
    painter.drawRoundedRect(QRectF(1.5, 3.5, 7, 4), 1, 1);
    painter.drawRoundedRect(QRectF(1.5, 5.5, 15, 10), 1.5, 1.5);
    return pixmap;
}

// A sheet of paper with a mark of its kind: lines of text, a coin, or a bell.
QPixmap sheet(const QColor &mark, char kind)
{
    QPixmap pixmap = canvas(20);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(3.5, 1.5, 13, 17));
    painter.setPen(QPen(mark, 1.4));
    // 'l' gives lines and '$' a coin; any other character falls through to the bell, which
    // registerAll asks for with 'b'.
    if (kind == 'l') {
        for (qreal y : {5.5, 8.5, 11.5, 14.5})
            painter.drawLine(QPointF(6, y), QPointF(14, y));
    } else if (kind == '$') {
        painter.setBrush(mark.lighter(150));
        painter.drawEllipse(QRectF(5.5, 5.5, 9, 9));
    } else {
        painter.setBrush(mark);
        painter.drawEllipse(QRectF(7.5, 6.5, 5, 6));
        painter.drawLine(QPointF(6.5, 13.5), QPointF(13.5, 13.5));
    }
    return pixmap;
}

QPixmap alertSign()
{
    QPixmap pixmap = canvas(20);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(10, 2);
    triangle.lineTo(18.5, 17.5);
    triangle.lineTo(1.5, 17.5);
    triangle.closeSubpath();
    painter.setPen(QPen(QColor(0x9a, 0x6a, 0x00), 1));
    painter.setBrush(QColor(0xf2, 0xc0, 0x30));
    painter.drawPath(triangle);
    painter.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(10, 7.5), QPointF(10, 12));
    // A point drawn with a round-capped pen comes out as a dot 1.8 pixels wide. It begins at y =
    // 14.1, leaving a gap below the stroke, whose cap ends at 12.9.
    painter.drawPoint(QPointF(10, 15));
    return pixmap;
}

// A calendar's page, its top band red, with the mark of the item a menu command makes:
// a to-do's tick, an event's block, a due date's flag.
QPixmap calendarPage(char kind)
{
    QPixmap pixmap = canvas(16);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd0, 0x3a, 0x32));
    // The outline covers 1 to 2 on each side, so a band starting at 2 leaves the grey frame
    // visible around it.
    painter.drawRect(QRectF(2, 2, 12, 3));
    if (kind == 't') {
        painter.setPen(QPen(QColor(0x2f, 0x8f, 0x3a), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QList<QPointF>{{4.5, 9.5}, {7, 12}, {11.5, 6.5}});
    } else if (kind == 'e') {
        // The pen is still off from the band above, so the block gets no outline.
        painter.setBrush(QColor(0x3d, 0x6a, 0xb0));
        painter.drawRoundedRect(QRectF(4, 7, 8, 4.5), 1, 1);
    } else {
        painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
        painter.drawLine(QPointF(5.5, 6.5), QPointF(5.5, 13));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xe3, 0x8a, 0x1c));
        QPainterPath flag;
        // The pole, one pixel wide around x = 5.5, ends at x = 6, where the flag begins.
        flag.moveTo(6, 6.5);
        flag.lineTo(11.5, 8.25);
        flag.lineTo(6, 10);
        flag.closeSubpath();
        painter.drawPath(flag);
    }
    return pixmap;
}

} // namespace

void PaneImages::registerAll()
{
    static bool registered = false;
    if (registered)
        return;
    // Function and flag have no lock; they belong on the GUI thread, as QPixmap does.
    registered = true;
    ImageLookup::registerImage(u"all_client_small"_s, everyone);
    ImageLookup::registerImage(u"client_header_small"_s, [] { return person(QColor(0x55, 0x55, 0x55)); });
    ImageLookup::registerImage(u"NSUser"_s, [] { return person(QColor(0x3d, 0x6a, 0xb0)); });
    // The same figure as the other clients, but paler and with the red cross.
    ImageLookup::registerImage(u"client_unlinked"_s, [] { return person(QColor(0x90, 0x90, 0x90), true); });
    ImageLookup::registerImage(u"TimerForTable"_s, stopwatch);
    ImageLookup::registerImage(u"green"_s, [] { return light(QColor(0x3c, 0xb3, 0x4a)); });
    ImageLookup::registerImage(u"yellow"_s, [] { return light(QColor(0xe3, 0xb5, 0x1c)); });
    ImageLookup::registerImage(u"red"_s, [] { return light(QColor(0xd0, 0x3a, 0x32)); });
    ImageLookup::registerImage(u"folder"_s, folder);
    // The kinds of account activity.
    ImageLookup::registerImage(u"Invoice_simple"_s, [] { return sheet(QColor(0x3d, 0x6a, 0xb0), 'l'); });
    ImageLookup::registerImage(u"template_editor"_s, [] { return sheet(QColor(0x90, 0x90, 0x90), 'l'); });
    ImageLookup::registerImage(u"Statement_Simple"_s, [] { return sheet(QColor(0x2f, 0x8f, 0x3a), 'l'); });
    ImageLookup::registerImage(u"Reminder_Simple"_s, [] { return sheet(QColor(0xd0, 0x3a, 0x32), 'b'); });
    ImageLookup::registerImage(u"Payments"_s, [] { return sheet(QColor(0x2f, 0x8f, 0x3a), '$'); });
    ImageLookup::registerImage(u"alert"_s, alertSign);
    // The calendar menu's commands.
    ImageLookup::registerImage(u"iCal_todo_menu"_s, [] { return calendarPage('t'); });
    ImageLookup::registerImage(u"iCal_event_menu"_s, [] { return calendarPage('e'); });
    ImageLookup::registerImage(u"iCal_dueDate_menu"_s, [] { return calendarPage('d'); });
}

QPixmap PaneImages::timerImage()
{
    // Makes the name known even when the timer's image is the first one asked for.
    registerAll();
    return ImageLookup::imageNamed(u"TimerForTable"_s);
}
