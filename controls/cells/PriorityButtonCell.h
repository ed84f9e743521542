#pragma once

#include <QStyledItemDelegate>

// The image cell of a to-do table's priority column. A click hands the cell's own
// priority to the model for the clicked row; the to-do list takes it as the request to
// move the to-do on to its next priority.
class PriorityButtonCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit PriorityButtonCell(QObject *parent = nullptr);

    int priority() const { return m_priority; }
    void setPriority(int priority) { m_priority = priority; }
    // 0, 1, 2, 3 and round again; answers the new value.
    int incrementPriority();

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override;

private:
    int m_priority = 0;
};
