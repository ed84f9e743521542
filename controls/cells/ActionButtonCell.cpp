/*
 * Paints one shared image in the rows and turns a mouse press in an enabled row into the pressed
 * signal followed by the menu. A directly connected slot can therefore still set the menu for that
 * row.
 */
#include "controls/cells/ActionButtonCell.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

ActionButtonCell::ActionButtonCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void ActionButtonCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    if (m_image.isNull())
        return;
    // Width and height are limited separately: a 32 by 32 image in a 100 by 20 cell is drawn 32 by
    // 20.
    QRect target(QPoint(), m_image.size().boundedTo(option.rect.size()));
    target.moveCenter(option.rect.center());
    painter->save();
    if (!(option.state & QStyle::State_Enabled))
        painter->setOpacity(0.5);
    painter->drawPixmap(target, m_image);
    painter->restore();
}

QSize ActionButtonCell::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_image.isNull() ? QSize(16, 16) : m_image.size();
}

bool ActionButtonCell::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    if (!(index.flags() & Qt::ItemIsEnabled))
        return false;
    Q_EMIT pressed(index);
    if (m_actionMenu)
        m_actionMenu->popup(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
    return true;
}
