#pragma once

#include "model/jobevents/JobEventGroup.h"

#include <QAbstractTableModel>
#include <QList>

#include <functional>

// The rows of the presets window's table: the presets in their order, by kind, name and
// rate. Rows drag only within the table that started the drag, and drop between rows.
class PresetsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { TypeColumn, NameColumn, RateColumn, ColumnCount };
    static const QString RowsMimeType; // "application/x-juvo-preset-rows"

    // The dragged rows and the row they were dropped above (-1: after the last).
    using MoveHandler = std::function<void(const QList<int> &rows, int row)>;
    // An edit typed into a cell.
    using EditHandler = std::function<void(int row, const QString &key, const QVariant &value)>;

    explicit PresetsTableModel(QObject *parent = nullptr);

    void setMoveHandler(MoveHandler handler) { m_move = std::move(handler); }
    void setEditHandler(EditHandler handler) { m_edit = std::move(handler); }
    // The presets list changed: every row anew.
    void reload();
    JobEventPtr preset(int row) const;
    // The rate as the table and the window show it: three decimals for quantities and
    // miles, two for the others.
    static QString rateText(const JobEventGroup &preset);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) override;

private:
    // The rows of a drag that this model started, or none.
    std::optional<QList<int>> draggedRows(const QMimeData *data) const;

    QList<JobEventPtr> m_presets;
    MoveHandler m_move;
    EditHandler m_edit;
    // Tells this table's drags from those of another window or program.
    QByteArray m_token;
};
