#pragma once

#include "controls/tables/ZYRMOutlineView.h"

#include <QVariantList>

#include <optional>

// What the file cabinet outline asks of the file cabinet pane.
class FileCabinetDataSource
{
public:
    virtual ~FileCabinetDataSource() = default;
    // A value that names the item's object across runs; an invalid value when the data
    // source cannot give one.
    virtual QVariant uniqueValueForObservedObject(const QModelIndex &item) const = 0;
    virtual void addNewFile() = 0;
    virtual void deleteFile() = 0;
    virtual void showPopUpInspectorAtPoint(const QPoint &windowPoint) = 0;
};

// The file cabinet's outline: its expanded folders survive a reload, a double-click on
// empty space adds a file, Delete deletes the selected one.
class FileCabinetOutlineView : public ZYRMOutlineView
{
    Q_OBJECT

public:
    using ZYRMOutlineView::ZYRMOutlineView;

    void setDataSource(FileCabinetDataSource *dataSource) { m_dataSource = dataSource; }

    // The unique values of the expanded items, top to bottom; none when the data source
    // cannot name them.
    std::optional<QVariantList> expandedState() const;
    // Expands, for each value in order, every shown item that it names, so that a
    // folder revealed by an earlier value can be expanded by a later one. False when
    // there is no data source to name the items. Linear in the rows it reveals.
    bool restoreExpandedStateWithArray(const QVariantList &values);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QModelIndexList shownRows() const;

    FileCabinetDataSource *m_dataSource = nullptr;
};
