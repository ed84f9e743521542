/*
 * Paints a message in place of a view's missing rows. paintIfEmpty decides whether it is needed,
 * draw fills the area and paints, and boxForMessage measures the text and tells by an empty
 * rectangle that it does not fit. Measuring and drawing share messageFont, or the text would not
 * match its box.
 */
#include "controls/tables/EmptyMessage.h"

#include "controls/drawing/Drawing.h"
#include "controls/drawing/RoundRect.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

namespace {

QFont messageFont()
{
    QFont font = QGuiApplication::font();
    font.setPointSize(14);
    return font;
}

} // namespace

namespace EmptyMessage {

QRectF boxForMessage(const QRectF &area, const QString &message)
{
    // Line breaks in the message count, so the size covers several lines.
    const QSizeF size = QFontMetricsF(messageFont()).size(0, message);
    if (message.isEmpty() || area.width() <= size.width() || area.height() <= size.height())
        return {};
    // The margin of 5 is added around the text after the fit test: text of 100 by 20 in an area of
    // 300 by 200 at the origin gives a box at (95, 85) of 110 by 30.
    const qreal x = area.center().x() - size.width() / 2;
    const qreal y = area.center().y() - size.height() / 2;
    return QRectF(x - 5, y - 5, size.width() + 10, size.height() + 10);
}

void draw(QPainter &painter, const QRectF &area, const QString &message, const QColor &background)
{
    // Comes before the fit test, so the background is filled even when the message is left out.
    painter.fillRect(area, background);
    const QRectF box = boxForMessage(area, message);
    if (box.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = RoundRect::bezierPathWithRoundedRect(box, 5);
    // An opaque light box with dark embossed text: it reads the same on a light or a dark
    // view, where a see-through box would take the view's colour under its grey text.
    Drawing::fillVerticalGradient(painter, path, Drawing::white(0.89), Drawing::white(0.875));
    painter.setPen(QColor(Qt::lightGray));
    painter.drawPath(path);
    Drawing::drawEngravedText(painter, box, Qt::AlignCenter, message, messageFont(), Qt::white, Drawing::white(0.3));
    painter.restore();
}

bool paintIfEmpty(QAbstractItemView &view, const QString &message)
{
    if (!view.model() || view.model()->rowCount(view.rootIndex()) > 0 || message.isEmpty())
        return false;
    QWidget *viewport = view.viewport();
    // A widget can be painted on only during its paint event, so call this from the view's
    // paintEvent.
    QPainter painter(viewport);
    draw(painter, viewport->rect(), message, viewport->palette().color(viewport->backgroundRole()));
    return true;
}

} // namespace EmptyMessage
