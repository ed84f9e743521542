/*
 * Decides row by row which entries the client outline keeps, asking the rule object and the search
 * text. A new search text and the rulesChanged signal both end in invalidateFilter, after which
 * the proxy puts the rows through filterAcceptsRow again. Filtering needs a ClientListModel as the
 * source; with another model each row is let through.
 */
#include "panes/clients/ClientListFilter.h"

#include "panes/clients/ClientFilterRule.h"
#include "panes/clients/ClientListModel.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"

ClientListFilter::ClientListFilter(ClientFilterRule &rules, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_rules(rules)
{
    setDynamicSortFilter(true);
    connect(&m_rules, &ClientFilterRule::rulesChanged, this, &ClientListFilter::invalidateFilter);
}

void ClientListFilter::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    invalidateFilter();
}

bool ClientListFilter::matchesSearch(const QString &name) const
{
    return m_searchText.isEmpty() || name.contains(m_searchText, Qt::CaseInsensitive);
}

bool ClientListFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const auto *list = qobject_cast<const ClientListModel *>(sourceModel());
    if (!list)
        return true;
    const ArchivablePtr item = list->entry(list->index(sourceRow, 0, sourceParent));
    // The search text is not tried on a group, because refusing its row would also hide the
    // matching members beneath it.
    if (const auto group = ClientListModel::groupOf(item))
        return !m_rules.filterGroup(*group);
    const auto client = ClientListModel::clientOf(item);
    if (!client)
        return false;
    if (client->isAllClient())
        return true;
    return !m_rules.filterClient(*client) && matchesSearch(client->clientName());
}
