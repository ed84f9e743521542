#pragma once

#include "controls/tables/EditingList.h"
#include <QTreeView>

// The plain job event outline, drawn in light blue and white bands down to the bottom of
// the view with a line at the right of every column.
class ZYROutlineView : public EditingList<QTreeView>
{
    Q_OBJECT

public:
    explicit ZYROutlineView(QWidget *parent = nullptr);

    static QColor bandColor() { return QColor::fromRgbF(0.929f, 0.953f, 0.996f); }

protected:
    void paintEvent(QPaintEvent *event) override;
    QHeaderView *columnHeader() const override { return header(); }
};
