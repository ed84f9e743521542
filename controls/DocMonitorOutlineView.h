/*
 * Lays EditingList over the outline with persistent columns and answers its columnHeader() with
 * the tree's own header().
 */
#pragma once

#include "controls/EditingList.h"
#include "controls/PersistentColumnsOutlineView.h"

// The application monitor's outline.
class DocMonitorOutlineView : public EditingList<PersistentColumnsOutlineView>
{
    Q_OBJECT

public:
    explicit DocMonitorOutlineView(QWidget *parent = nullptr);

protected:
    QHeaderView *columnHeader() const override { return header(); }
};
