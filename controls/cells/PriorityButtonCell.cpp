/*
 * Answers a left press on a valid row by writing the cell's stored priority into the model, then
 * passes the event to the base class.
 */
#include "controls/cells/PriorityButtonCell.h"

#include <QMouseEvent>

PriorityButtonCell::PriorityButtonCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

int PriorityButtonCell::incrementPriority()
{
    // The remainder wraps the top value: (3 + 1) % 4 is 0.
    m_priority = (m_priority + 1) % 4;
    return m_priority;
}

bool PriorityButtonCell::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && index.isValid())
        model->setData(index, m_priority, Qt::EditRole);
    // The view goes on to select the row.
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
