/*
 * Joins the shared editing behaviour to an outline with persistent columns, supplying the tree's
 * header() as the column header.
 */
#pragma once

#include "controls/tables/EditingList.h"
#include "controls/tables/PersistentColumnsOutlineView.h"

// The application monitor's outline.
class DocMonitorOutlineView : public EditingList<PersistentColumnsOutlineView>
{
    Q_OBJECT

public:
    explicit DocMonitorOutlineView(QWidget *parent = nullptr);

protected:
    QHeaderView *columnHeader() const override { return header(); }
};
