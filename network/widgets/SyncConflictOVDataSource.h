#pragma once

#include "model/jobevents/JobEventGroup.h"

#include <QAbstractItemModel>
#include <QHash>

#include <memory>

class ZYRLocalizedNumberFormatter;

// The outline of one side of a check-in conflict: the one job event of the pair shown,
// its children below it. Columns are key names of the event; the modification date shows
// as a short date with a medium time, the rate as money. Nothing is editable.
class SyncConflictOVDataSource : public QAbstractItemModel
{
    Q_OBJECT

public:
    // A column: the event's key and the header's title.
    struct Column
    {
        QString key;
        QString title;
    };

    explicit SyncConflictOVDataSource(const QList<Column> &columns, QObject *parent = nullptr);
    ~SyncConflictOVDataSource() override;

    static const QString LastModifiedDateColumn; // "lastModifiedDate"
    static const QString JobEventRateColumn; // "jobEventRate"

    void setEvents(const QList<JobEventPtr> &events);
    // The first event shown, or null.
    JobEventPtr currentEvent() const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    JobEventGroup *item(const QModelIndex &index) const;
    const QList<JobEventPtr> &childrenOf(const JobEventGroup *item) const;
    QString text(const JobEventGroup &event, const QString &column) const;

    QList<Column> m_columns;
    QList<JobEventPtr> m_jobEvents;
    // Child to group, walked once: decoded copies need not link their children back.
    QHash<const JobEventGroup *, const JobEventGroup *> m_parents;
    std::unique_ptr<ZYRLocalizedNumberFormatter> m_currencyFormatter;
};
