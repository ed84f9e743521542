/*
 * Sets up the column keeper on the outline's own header, with logical column 0 as the fixed one.
 */
#include "controls/tables/PersistentColumnsOutlineView.h"

#include <QHeaderView>

PersistentColumnsOutlineView::PersistentColumnsOutlineView(QWidget *parent, Defaults *defaults)
    : ZYRMOutlineView(parent)
    , m_keeper(new PersistentColumnsKeeper(this, header(), defaults))
{
    header()->setSectionsMovable(true);
    m_keeper->setFixedColumn(0);
}

bool PersistentColumnsOutlineView::isSelectedRowVisible() const
{
    // A view without a model has no selection model, which counts as nothing selected.
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty())
        return false;
    return visualRect(rows.first()).top() <= viewport()->height();
}
