#pragma once

#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>

#include <QMenu>

// A button in the rows of a list: draws its image and, on a press in an enabled row,
// opens the action menu at the pointer. The list sets the menu for the row at hand.
class ActionButtonCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ActionButtonCell(QObject *parent = nullptr);

    // The caller keeps the menu.
    QMenu *actionMenu() const { return m_actionMenu; }
    void setActionMenu(QMenu *menu) { m_actionMenu = menu; }

    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image) { m_image = image; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    // The row whose button was pressed, just before its menu shows.
    void pressed(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override;

private:
    QPointer<QMenu> m_actionMenu;
    QPixmap m_image;
};
