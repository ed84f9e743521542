#pragma once

#include "timing/monitor/ZYRAppMonitor.h"

#include <QAbstractItemModel>
#include <QAbstractTableModel>

class ZYRAppMonitorController;

// The monitor's tree as an outline: applications and their window nodes, with their times.
class AppMonitorTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column { TitleColumn, TimeColumn, ColumnCount };
    enum Role { NodeRole = Qt::UserRole };

    explicit AppMonitorTreeModel(ZYRAppMonitorController &controller, QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }

    ZYRAppMonitorPtr node(const QModelIndex &index) const;
    QModelIndex indexOf(const ZYRAppMonitorPtr &node) const;

private:
    void refreshTimes();

    ZYRAppMonitorController &m_controller;
};

// The intervals of the nodes selected in the outline.
class AppUseLogTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { StartColumn, EndColumn, TimeColumn, ColumnCount };

    explicit AppUseLogTableModel(ZYRAppMonitorController &controller, QObject *parent = nullptr);

    void setNodes(const QList<ZYRAppMonitorPtr> &nodes);
    void refresh();
    ZYRAppUseLogPtr useLog(int row) const { return m_logs.value(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }

private:
    ZYRAppMonitorController &m_controller;
    QList<ZYRAppMonitorPtr> m_nodes;
    QList<ZYRAppUseLogPtr> m_logs;
};
