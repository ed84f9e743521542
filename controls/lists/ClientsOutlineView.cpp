#include "controls/lists/ClientsOutlineView.h"

#include <QApplication>
#include <QStyledItemDelegate>

namespace {

// Rows take their heights from the model and their widths from what they show, so that the
// list can be fitted to its names and a name cut short can be told.
class RowHeightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem shown = option;
        initStyleOption(&shown, index);
        const QWidget *widget = shown.widget;
        const QStyle *style = widget ? widget->style() : QApplication::style();
        QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &shown, QSize(), widget);
        if (const QSize row = index.data(Qt::SizeHintRole).toSize(); row.height() >= 0)
            size.setHeight(row.height());
        return size;
    }
};

} // namespace

ClientsOutlineView::ClientsOutlineView(QWidget *parent)
    : EditingList<QTreeView>(parent)
{
    m_gestures.rowDoubleClick = ListGestures::RowDoubleClick::Inspector;
    // Delete goes to the controller, which asks before anything is deleted.
    m_gestures.deleteKey = ListGestures::DeleteKey::RemoveByTableViewKeyDown;
    setItemDelegate(new RowHeightDelegate(this));
}
