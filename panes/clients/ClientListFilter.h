#pragma once

#include <QSortFilterProxyModel>

class ClientFilterRule;

// What the client outline shows of the list: the clients the filter rules let through and,
// while a search runs, those whose name holds the search text, ignoring case. Each change
// of rules or text filters the whole list again, never what an earlier search left. All
// Clients always shows; a group shows while the rules show all or a member passes them,
// and stays during a search even when none of its members matches.
class ClientListFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ClientListFilter(ClientFilterRule &rules, QObject *parent = nullptr);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool matchesSearch(const QString &name) const;

    ClientFilterRule &m_rules;
    QString m_searchText;
};
