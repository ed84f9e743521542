#pragma once

#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QHash>
#include <QMimeData>
#include <QStringList>

#include <functional>

// The rows of the job event outline: the top-level job event copies of the current
// project, each group with its children one level deep; one column a key of the copies.
// Text colours and fonts are data roles, so that the rules hold whatever draws the rows.
// It holds no other state: the controller decides what is listed and in which order.
class JobEventListModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column { StartDateColumn, NameColumn, TimeColumn, RateColumn, EarningsColumn, NotesColumn, EndDateColumn, ContactColumn, ColumnCount };
    enum Role { IdentifierRole = Qt::UserRole + 1 };

    // Takes a value edited in a cell; false when nothing was sent.
    using EditHandler = std::function<bool(const JobEventGroupSpecPtr &event, int column, const QVariant &value)>;

    explicit JobEventListModel(QObject *parent = nullptr);

    // Cells are editable once a handler takes their values; the list decides per gesture
    // whether a cell is edited in place.
    void setEditHandler(EditHandler handler) { m_editHandler = std::move(handler); }

    // Rows are dragged and dropped once the list handles it: `write` makes the drag's data
    // of the rows, `drop` answers (and with `perform` carries out) a drop onto the event
    // (null: the top level) at the place among its children (-1: onto it).
    struct DragHandlers
    {
        std::function<QMimeData *(const QList<JobEventGroupSpecPtr> &rows)> write;
        std::function<bool(const QMimeData *data, const JobEventGroupSpecPtr &target, int row, bool perform)> drop;
    };
    void setDragHandlers(DragHandlers handlers) { m_drag = std::move(handlers); }

    static QString columnIdentifier(int column);
    // -1 for an identifier of no column.
    static int columnForIdentifier(const QString &identifier);

    const QList<JobEventGroupSpecPtr> &jobEvents() const { return m_events; }
    JobEventGroupSpecPtr item(const QModelIndex &index) const;
    // The index of the copy (at column 0) where the outline shows it; invalid when not shown.
    QModelIndex indexOf(const JobEventGroupSpec *event, int column = 0) const;

    // A new list.
    void setJobEvents(const QList<JobEventGroupSpecPtr> &events);
    void insertJobEvent(const JobEventGroupSpecPtr &event, int row);
    // A child put into the group's children at `row` by `insert`.
    void insertChild(const JobEventGroupSpecPtr &group, int row, const std::function<void()> &insert);
    void removeJobEventAt(int row);
    void removeChild(const JobEventGroupSpecPtr &group, int row, const std::function<void()> &remove);
    // A change of the list that keeps its rows' identities: a new order, or a copy
    // replaced by a newer one. Persistent indexes (the selection, the expanded groups)
    // follow the rows by identifier. `change` returns the new top-level list.
    void rearrange(const std::function<QList<JobEventGroupSpecPtr>()> &change);
    // The top-level copy at `row` replaced by a newer one of the same event: only saved
    // positions among its children are mapped again, by identifier.
    void replaceJobEventAt(int row, const JobEventGroupSpecPtr &event);
    // Every cell of the row drawn again, with its children.
    void refreshRow(const QModelIndex &index);
    void refreshAll();

    // The titles of the name and time columns.
    void setTitles(const QString &name, const QString &time);
    QString nameTitle() const { return m_nameTitle; }
    QString timeTitle() const { return m_timeTitle; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) override;

    // The text colour of a row by the list's rules, for the column and the application's
    // palette: muted for paid, checked-out and non-billable events, red for negative earnings,
    // orange for discounted ones, each legible on the list's ground; invalid for the
    // palette's own.
    static QVariant textColor(const JobEventGroupSpec &event, int column);
    static QString rateText(const JobEventGroupSpec &event);

private:
    // The row of a top-level copy, -1 for none: asked for the parent of every child row,
    // so it is a lookup in a table made again only after the rows changed.
    int rowOfTopLevel(const JobEventGroupSpec *event) const;
    void rowsChanged() { m_rowsStale = true; }
    void rowReplaced(const JobEventGroupSpec *old, const JobEventGroupSpec *event, int row);

    QList<JobEventGroupSpecPtr> m_events;
    mutable QHash<const JobEventGroupSpec *, int> m_rows;
    mutable bool m_rowsStale = true;
    QString m_nameTitle;
    QString m_timeTitle;
    QFont m_font;
    EditHandler m_editHandler;
    DragHandlers m_drag;
};
