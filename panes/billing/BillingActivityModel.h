#pragma once

#include "model/clients/ClientListEntry.h"

#include <QAbstractTableModel>
#include <QList>

// The account activities of the billing pane, one row an activity, in the order the
// service sent them. What a row shows (status, paid state, amounts) is the pushed copy's
// own; nothing is worked out here.
class BillingActivityModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { KindColumn, DateColumn, NumberColumn, DueDateColumn, AmountColumn, StatusColumn, NotesColumn, ColumnCount };
    // The activity of a row, as an AccountActivity pointer.
    static constexpr int ActivityRole = Qt::UserRole + 1;

    explicit BillingActivityModel(QObject *parent = nullptr);

    // The column's identifier ("kind", "date", "number", "dueDate", "amount", "status",
    // "notes"), and the column of one; -1 for none.
    static QString columnIdentifier(int column);
    static int columnForIdentifier(const QString &identifier);

    const QList<AccountActivityPtr> &activities() const { return m_activities; }
    AccountActivityPtr activity(int row) const { return m_activities.value(row); }
    int rowOfIdentifier(const QString &identifier) const;
    void setActivities(const QList<AccountActivityPtr> &activities);
    void appendActivity(const AccountActivityPtr &activity);
    void replaceActivity(int row, const AccountActivityPtr &activity);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<AccountActivityPtr> m_activities;
};
