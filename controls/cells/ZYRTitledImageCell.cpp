/*
 * Paints the empty row, then the row's image, then a title shared by all rows of the delegate, so
 * the title lies over the image where they meet. An empty title leaves the image alone.
 */
#include "controls/cells/ZYRTitledImageCell.h"

#include "controls/cells/ImageAndTextCell.h"
#include "controls/drawing/Drawing.h"

#include <QPainter>

ZYRTitledImageCell::ZYRTitledImageCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QRect ZYRTitledImageCell::titleRect(const QRect &frame, const QSize &titleSize)
{
    // In a frame of 100 by 80 at the origin, a title of 40 by 14 starts at x 30 and y 66.
    return QRect(frame.x() + (frame.width() - titleSize.width()) / 2, frame.y() + frame.height() - titleSize.height(), titleSize.width(), titleSize.height());
}

void ZYRTitledImageCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    ImageAndTextCell::paintEmptyRow(painter, opt);
    const QPixmap image = ImageAndTextCell::imageOf(index, opt.decorationSize);
    Drawing::drawPixmapCentred(*painter, opt.rect, image);
    if (m_title.isEmpty())
        return;
    // A font equal to a default QFont counts as unset and gives way to the row's own font.
    const QFont font = m_titleFont == QFont() ? opt.font : m_titleFont;
    const QFontMetrics metrics(font);
    painter->save();
    painter->setFont(font);
    painter->setPen(opt.state & QStyle::State_Selected ? QColor(Qt::white) : opt.palette.color(QPalette::Text));
    painter->drawText(titleRect(opt.rect, QSize(metrics.horizontalAdvance(m_title), metrics.height())), Qt::AlignCenter, m_title);
    painter->restore();
}
