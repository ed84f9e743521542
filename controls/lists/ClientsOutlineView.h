/*
 * Gives the editing base the tree's own header() when it asks for the column header.
 */
#pragma once

#include "controls/tables/EditingList.h"
#include <QTreeView>

// The client outline.
class ClientsOutlineView : public EditingList<QTreeView>
{
    Q_OBJECT

public:
    explicit ClientsOutlineView(QWidget *parent = nullptr);

protected:
    QHeaderView *columnHeader() const override { return header(); }
};
