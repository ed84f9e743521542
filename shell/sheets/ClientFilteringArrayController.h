#pragma once

#include <QPersistentModelIndex>
#include <QSortFilterProxyModel>

// Narrows a list of people or clients to those whose first name, last name or company
// holds the search text, ignoring case. The source model names those values by the roles
// "firstName", "lastName" and "clientCompany" (roleNames()). A row just made by the user
// stays in view once, even when it does not match, so that it can be filled in.
class ClientFilteringArrayController : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ClientFilteringArrayController(QObject *parent = nullptr);

    QString searchString() const { return m_searchString; }
    void setSearchString(const QString &text);
    // The source row the user just made.
    void setNewObject(const QModelIndex &sourceIndex);
    bool hasNewObject() const { return m_newObject.isValid(); }

    void setSourceModel(QAbstractItemModel *model) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void findRoles();

    QString m_searchString;
    QList<int> m_roles;
    // Met once by the filter, then forgotten.
    mutable QPersistentModelIndex m_newObject;
};
