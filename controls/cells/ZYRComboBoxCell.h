#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

// The combo box cell of a table column: drawn narrower than its cell, to leave room for
// what the row shows beside it, and edited in a ZYRMComboBox wider than the cell, whose
// list uses a smaller font.
class ZYRComboBoxCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The room left beside the drawn box, and the extra width of the editor.
    static constexpr int DrawnNarrowerBy = 80;
    static constexpr int EditedWiderBy = 15;

    explicit ZYRComboBoxCell(QObject *parent = nullptr);

    // The items of the list.
    void setItems(const QStringList &items) { m_items = items; }
    QStringList items() const { return m_items; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QStringList m_items;
};
