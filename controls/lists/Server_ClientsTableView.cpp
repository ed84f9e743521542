/*
 * Sets up an outline with persistent columns for selecting several whole rows and for dragging and
 * dropping them, with moving as the default action.
 */
#include "controls/lists/Server_ClientsTableView.h"

#include <QHeaderView>

using namespace Qt::StringLiterals;

Server_ClientsTableView::Server_ClientsTableView(QWidget *parent, Defaults *defaults)
    : PersistentColumnsOutlineView(parent, defaults)
{
    columns().setDefaultsKey(u"ServerClientsSavedTableView"_s);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Lets the view measure one row for all, so every row must have the same height.
    setUniformRowHeights(true);
    setIconSize(QSize(RowHeight, RowHeight));
    setEmptyMessage(tr("Clients"));
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // The name column keeps the width the user gave it.
    header()->setStretchLastSection(true);
}
