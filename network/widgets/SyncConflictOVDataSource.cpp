/*
 * Feeds one side's job events to a tree view. setEvents() takes the list and records each
 * descendant's group; the view then walks down with rowCount() and index() and back up with
 * parent(). An index carries a raw pointer to its event and owns nothing, so the model's own list
 * has to keep the events alive. The group map is filled in setEvents() alone, so a change to an
 * event's children calls for setting the events again.
 */
#include "network/widgets/SyncConflictOVDataSource.h"

#include "foundation/dates/IcuSupport.h"
#include "foundation/numbers/ZYRLocalizedNumberFormatter.h"

#include <functional>

// text() compares column keys with these two; a column with another key shows its value's plain
// string form.
const QString SyncConflictOVDataSource::LastModifiedDateColumn = QStringLiteral("lastModifiedDate");
const QString SyncConflictOVDataSource::JobEventRateColumn = QStringLiteral("jobEventRate");

SyncConflictOVDataSource::SyncConflictOVDataSource(const QList<Column> &columns, QObject *parent)
    : QAbstractItemModel(parent)
    , m_columns(columns)
    , m_currencyFormatter(std::make_unique<ZYRLocalizedNumberFormatter>())
{
}

// Defined here because the header only forward-declares the number formatter, and a unique_ptr
// needs the complete type to delete it.
SyncConflictOVDataSource::~SyncConflictOVDataSource() = default;

void SyncConflictOVDataSource::setEvents(const QList<JobEventPtr> &events)
{
    // Indexes a view still holds point into the old events, which the assignment below may free.
    // The reset makes views drop those indexes first.
    beginResetModel();
    m_jobEvents = events;
    // The walk below dereferences each entry, and currentEvent() takes the first as the one shown,
    // so nulls must go before either.
    m_jobEvents.removeAll(nullptr);
    m_parents.clear();
    // A std::function, since the lambda calls itself by name. Only descendants enter the map; an
    // event of the top level has no entry, which is how parent() recognises it.
    std::function<void(const JobEventGroup *)> walk = [&](const JobEventGroup *group) {
        for (const JobEventPtr &child : group->children()) {
            m_parents.insert(child.get(), group);
            walk(child.get());
        }
    };
    for (const JobEventPtr &event : std::as_const(m_jobEvents))
        walk(event.get());
    endResetModel();
}

JobEventPtr SyncConflictOVDataSource::currentEvent() const
{
    return m_jobEvents.isEmpty() ? nullptr : m_jobEvents.constFirst();
}

JobEventGroup *SyncConflictOVDataSource::item(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<JobEventGroup *>(index.internalPointer()) : nullptr;
}

// A null group stands for the invisible root, whose children are the events set. index(), parent()
// and rowCount() rely on this to treat both levels alike.
const QList<JobEventPtr> &SyncConflictOVDataSource::childrenOf(const JobEventGroup *group) const
{
    return group ? group->children() : m_jobEvents;
}

QModelIndex SyncConflictOVDataSource::index(int row, int column, const QModelIndex &parent) const
{
    const QList<JobEventPtr> &children = childrenOf(item(parent));
    if (row < 0 || row >= children.size() || column < 0 || column >= m_columns.size())
        return {};
    return createIndex(row, column, children.at(row).get());
}

QModelIndex SyncConflictOVDataSource::parent(const QModelIndex &child) const
{
    // An invalid index and a top-level event both give null here, and both have the root as
    // parent.
    const JobEventGroup *group = m_parents.value(item(child));
    if (!group)
        return {};
    // The parent's row is its place among its own siblings, found by a search. For a child of the
    // second event under a top-level one, the loop stops at row 1 and returns that event in column
    // 0, the only column that has children.
    const QList<JobEventPtr> &siblings = childrenOf(m_parents.value(group));
    for (qsizetype row = 0; row < siblings.size(); ++row) {
        if (siblings.at(row).get() == group)
            return createIndex(int(row), 0, const_cast<JobEventGroup *>(group));
    }
    return {};
}

int SyncConflictOVDataSource::rowCount(const QModelIndex &parent) const
{
    // Children hang below column 0 only, as tree views expect; counting them in the other columns
    // would show the same subtree again.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const JobEventGroup *group = item(parent);
    // An event that is not expandable shows as a leaf, even if its list of children is not empty.
    if (group && !group->expandable())
        return 0;
    return int(childrenOf(group).size());
}

int SyncConflictOVDataSource::columnCount(const QModelIndex &) const
{
    return int(m_columns.size());
}

QString SyncConflictOVDataSource::text(const JobEventGroup &event, const QString &column) const
{
    const QVariant value = event.valueForKey(column);
    // A missing or unreadable date leaves the cell empty instead of formatting an invalid one.
    if (column == LastModifiedDateColumn)
        return value.toDateTime().isValid() ? IcuSupport::formatDate(value.toDateTime(), UDAT_SHORT, UDAT_MEDIUM) : QString();
    if (column == JobEventRateColumn)
        return m_currencyFormatter->stringForObjectValue(value);
    return value.toString();
}

QVariant SyncConflictOVDataSource::data(const QModelIndex &index, int role) const
{
    const JobEventGroup *event = item(index);
    // The tool tip repeats the cell's text; other roles get an empty value, so the view uses its
    // defaults.
    if (!event || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    return text(*event, m_columns.at(index.column()).key);
}

QVariant SyncConflictOVDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns.size())
        return {};
    return m_columns.at(section).title;
}

Qt::ItemFlags SyncConflictOVDataSource::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
