#pragma once

#include <QAbstractTableModel>

#include <memory>

class UserLogSpec;

// The rows of the event log: the timer's action as a picture, the user (network client
// only) and the date, one row an entry.
class UserLogTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Roles { ColumnIdentifierRole = Qt::UserRole, SortRole };

    explicit UserLogTableModel(bool showsUser, QObject *parent = nullptr);

    void setUserLog(const QList<std::shared_ptr<UserLogSpec>> &log);
    const QList<std::shared_ptr<UserLogSpec>> &userLog() const { return m_log; }
    // The columns' identifiers, in order.
    const QStringList &columnIdentifiers() const { return m_columns; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QStringList m_columns;
    QList<std::shared_ptr<UserLogSpec>> m_log;
};
