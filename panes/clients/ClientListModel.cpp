/*
 * Presents clients and groups to Qt's views as a tree of two levels. An index carries a raw
 * pointer, null for a top-level row and the owning group for a member row, from which entry,
 * index, parent and rowCount tell the level. Reads go from data through entry to cellData, which
 * asks the copy itself for texts, figures and pictures. Rows are added and removed between Qt's
 * begin and end calls, so attached views and proxies stay in step. Drags and drops are passed on
 * to the ClientListDragAndDrop object once one is set.
 */
#include "panes/clients/ClientListModel.h"

#include "controls/shared/ImageLookup.h"
#include "controls/tables/PersistentColumnsKeeper.h"
#include "foundation/numbers/CurrencyText.h"
#include "panes/DraggedProjects.h"
#include "panes/clients/ClientListDragAndDrop.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"

#include <QColor>
#include <QMimeData>
#include <QPixmap>
#include <QSize>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// In the order of the Column enum: columnIdentifier, columnForIdentifier and headerData use the
// column number as the position here, so a new column needs its key at the matching place.
const QString ColumnIdentifiers[ClientListModel::ColumnCount] = {
    u"displayClientNameAttributedString"_s,
    u"clientStatusImage"_s,
    u"displayBalance"_s,
    u"displayNumberOverdueInvoices"_s,
};

// Image data wins over a name: bytes that fail to decode leave a null picture, and the name is not
// tried. A picture of 36 by 24 comes back as 18 by 12; one that already fits within 18 by 18 keeps
// its size.
QPixmap pictureOf(const ClientListEntry::Image &image)
{
    QPixmap picture;
    if (!image.data.isEmpty())
        picture.loadFromData(image.data);
    else if (!image.name.isEmpty())
        picture = ImageLookup::imageNamed(image.name);
    // Pictures larger than a plain row are scaled to fit it.
    if (!picture.isNull() && (picture.width() > ClientListModel::RowHeight || picture.height() > ClientListModel::RowHeight))
        picture = picture.scaled(ClientListModel::RowHeight, ClientListModel::RowHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}

} // namespace

ClientListModel::ClientListModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

QString ClientListModel::columnIdentifier(int column)
{
    return column >= 0 && column < ColumnCount ? ColumnIdentifiers[column] : QString();
}

int ClientListModel::columnForIdentifier(const QString &identifier)
{
    for (int column = 0; column < ColumnCount; ++column) {
        if (ColumnIdentifiers[column] == identifier)
            return column;
    }
    return -1;
}

std::shared_ptr<ClientSpec> ClientListModel::clientOf(const ArchivablePtr &entry)
{
    return std::dynamic_pointer_cast<ClientSpec>(entry);
}

std::shared_ptr<ClientGroupSpec> ClientListModel::groupOf(const ArchivablePtr &entry)
{
    return std::dynamic_pointer_cast<ClientGroupSpec>(entry);
}

QString ClientListModel::identifierOf(const ArchivablePtr &entry)
{
    if (const auto client = clientOf(entry))
        return client->uniqueIdentifier();
    if (const auto group = groupOf(entry))
        return group->uniqueIdentifier();
    return {};
}

QString ClientListModel::nameOf(const ArchivablePtr &entry)
{
    if (const auto client = clientOf(entry))
        return client->clientName();
    if (const auto group = groupOf(entry))
        return group->clientName();
    return {};
}

// Null for an invalid index, for one from another model such as a proxy's, and for a row past the
// end. For a member row the group pointer inside the index is dereferenced, so that group must
// still be alive.
ArchivablePtr ClientListModel::entry(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    if (ClientGroupSpec *group = groupOfIndex(index))
        return index.row() < group->children().size() ? group->children().at(index.row()) : nullptr;
    return index.row() < m_entries.size() ? m_entries.at(index.row()) : nullptr;
}

qsizetype ClientListModel::rowOfIdentifier(const QString &identifier) const
{
    for (qsizetype row = 0; row < m_entries.size(); ++row) {
        if (identifierOf(m_entries.at(row)) == identifier)
            return row;
    }
    return -1;
}

// Compares object pointers, not identifiers, so another copy of the same client is not found. A
// member is reached through its parent, and gets an index only if that group is itself in the
// list, since the index will carry the group's pointer.
QModelIndex ClientListModel::indexOfEntry(const ArchivablePtr &entry, int column) const
{
    if (!entry)
        return {};
    const qsizetype top = m_entries.indexOf(entry);
    if (top >= 0)
        return createIndex(int(top), column, nullptr);
    if (const auto client = clientOf(entry)) {
        if (const auto group = client->parent()) {
            const qsizetype row = group->children().indexOf(client);
            if (row >= 0 && rowOfGroup(group.get()) >= 0)
                return createIndex(int(row), column, group.get());
        }
    }
    return {};
}

// A reset invalidates all persistent indexes, and with them the view's selection; the narrower
// changes below keep them for rows that stay.
void ClientListModel::setEntries(const QList<ArchivablePtr> &entries)
{
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

void ClientListModel::insertEntry(qsizetype row, const ArchivablePtr &entry)
{
    // With three entries, row 9 becomes 3 and appends, and row -1 becomes 0.
    row = std::clamp<qsizetype>(row, 0, m_entries.size());
    beginInsertRows({}, int(row), int(row));
    m_entries.insert(row, entry);
    endInsertRows();
}

void ClientListModel::removeEntry(qsizetype row)
{
    if (row < 0 || row >= m_entries.size())
        return;
    beginRemoveRows({}, int(row), int(row));
    m_entries.removeAt(row);
    endRemoveRows();
}

void ClientListModel::replaceEntry(qsizetype row, const ArchivablePtr &entry)
{
    if (row < 0 || row >= m_entries.size())
        return;
    // Views must hear of the rows that go and come beneath this one, so both member counts are
    // taken first. Replacing a group of three by a group of two removes rows 0 to 2, inserts rows
    // 0 to 1, then reports the row itself as changed.
    const auto oldGroup = groupOf(m_entries.at(row));
    const auto newGroup = groupOf(entry);
    const int oldMembers = oldGroup ? int(oldGroup->children().size()) : 0;
    const int newMembers = newGroup ? int(newGroup->children().size()) : 0;
    // The members hang off the group object, so a new group takes its rows along.
    if (oldMembers > 0) {
        beginRemoveRows(index(int(row), 0), 0, oldMembers - 1);
        // By the time endRemoveRows runs, this row must count no children; a null entry makes
        // rowCount return 0 for it.
        m_entries[row] = nullptr;
        endRemoveRows();
    }
    if (newMembers > 0) {
        beginInsertRows(index(int(row), 0), 0, newMembers - 1);
        // The new group has to be in place before endInsertRows, because listeners may then ask
        // for its rows.
        m_entries[row] = entry;
        endInsertRows();
    }
    m_entries[row] = entry;
    Q_EMIT dataChanged(index(int(row), 0), index(int(row), ColumnCount - 1));
}

// The group must be in the list as this very object, otherwise nothing happens. Its own row shows
// a title and figures read from the group, so that row is reported as changed too once the member
// is in.
void ClientListModel::insertMember(const std::shared_ptr<ClientGroupSpec> &group, qsizetype row, const std::shared_ptr<ClientSpec> &member)
{
    const QModelIndex parent = indexOfEntry(group);
    if (!parent.isValid() || !member)
        return;
    row = std::clamp<qsizetype>(row, 0, group->children().size());
    beginInsertRows(parent, int(row), int(row));
    group->insertObjectInChildrenAtIndex(member, row);
    endInsertRows();
    Q_EMIT dataChanged(parent, parent.siblingAtColumn(ColumnCount - 1));
}

void ClientListModel::removeMember(const std::shared_ptr<ClientGroupSpec> &group, qsizetype row)
{
    const QModelIndex parent = indexOfEntry(group);
    if (!parent.isValid() || row < 0 || row >= group->children().size())
        return;
    beginRemoveRows(parent, int(row), int(row));
    QList<std::shared_ptr<ClientSpec>> members = group->children();
    members.removeAt(row);
    group->setChildren(members);
    endRemoveRows();
    Q_EMIT dataChanged(parent, parent.siblingAtColumn(ColumnCount - 1));
}

// Needs no removal or insertion of rows: members have none beneath them, and their indexes carry
// the group, which stays the same object.
void ClientListModel::replaceMember(const std::shared_ptr<ClientGroupSpec> &group, qsizetype row, const std::shared_ptr<ClientSpec> &member)
{
    const QModelIndex parent = indexOfEntry(group);
    if (!parent.isValid() || !member || row < 0 || row >= group->children().size())
        return;
    QList<std::shared_ptr<ClientSpec>> members = group->children();
    members[row] = member;
    group->setChildren(members);
    Q_EMIT dataChanged(index(int(row), 0, parent), index(int(row), ColumnCount - 1, parent));
    Q_EMIT dataChanged(parent, parent.siblingAtColumn(ColumnCount - 1));
}

void ClientListModel::sortEntries(const std::function<bool(const ArchivablePtr &, const ArchivablePtr &)> &lessThan)
{
    Q_EMIT layoutAboutToBeChanged();
    // A persistent index knows only its position and group, so the entry behind each one is noted
    // before anything moves and looked up afterwards to find its new row.
    const QModelIndexList before = persistentIndexList();
    QList<std::pair<ArchivablePtr, int>> held;
    held.reserve(before.size());
    for (const QModelIndex &index : before)
        held.append({entry(index), index.column()});

    std::stable_sort(m_entries.begin(), m_entries.end(), lessThan);
    // All Clients was sorted like the other entries, so it is brought to the front without
    // disturbing their order: A, B, All Clients, C becomes All Clients, A, B, C.
    const auto allClients = std::find_if(m_entries.begin(), m_entries.end(), [](const ArchivablePtr &each) {
        const auto client = clientOf(each);
        return client && client->isAllClient();
    });
    if (allClients != m_entries.end())
        std::rotate(m_entries.begin(), allClients, allClients + 1);
    for (const ArchivablePtr &each : std::as_const(m_entries)) {
        if (const auto group = groupOf(each)) {
            // The group object stays and only its children are reordered, so the pointers held in
            // member indexes keep their meaning.
            QList<std::shared_ptr<ClientSpec>> members = group->children();
            std::stable_sort(members.begin(), members.end(), lessThan);
            group->setChildren(members);
        }
    }

    QModelIndexList after;
    after.reserve(held.size());
    for (const auto &[each, column] : std::as_const(held))
        after.append(indexOfEntry(each, column));
    // The two lists run in parallel, one new index for each old one, with its column kept.
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

void ClientListModel::refreshAll()
{
    if (m_entries.isEmpty())
        return;
    // One dataChanged signal covers rows under a single parent, so the top level and each group
    // with members get their own.
    Q_EMIT dataChanged(index(0, 0), index(int(m_entries.size()) - 1, ColumnCount - 1));
    for (qsizetype row = 0; row < m_entries.size(); ++row) {
        const auto group = groupOf(m_entries.at(row));
        if (group && !group->children().isEmpty()) {
            const QModelIndex parent = index(int(row), 0);
            Q_EMIT dataChanged(index(0, 0, parent), index(int(group->children().size()) - 1, ColumnCount - 1, parent));
        }
    }
}

ClientGroupSpec *ClientListModel::groupOfIndex(const QModelIndex &index) const
{
    return static_cast<ClientGroupSpec *>(index.internalPointer());
}

qsizetype ClientListModel::rowOfGroup(const ClientGroupSpec *group) const
{
    for (qsizetype row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).get() == group)
            return row;
    }
    return -1;
}

QModelIndex ClientListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid())
        return row < m_entries.size() ? createIndex(row, column, nullptr) : QModelIndex();
    // Members are the lowest level: an index that already carries a group has no children.
    if (parent.internalPointer() || parent.model() != this)
        return {};
    const auto group = groupOf(entry(parent));
    if (!group || row >= group->children().size())
        return {};
    return createIndex(row, column, group.get());
}

QModelIndex ClientListModel::parent(const QModelIndex &child) const
{
    const ClientGroupSpec *group = child.isValid() ? groupOfIndex(child) : nullptr;
    if (!group)
        return {};
    // The result has column 0 and a null pointer, just as index builds a top-level row, so the two
    // compare equal. A group no longer in the list gives an invalid index.
    const qsizetype row = rowOfGroup(group);
    return row >= 0 ? createIndex(int(row), 0, nullptr) : QModelIndex();
}

int ClientListModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_entries.size());
    // Only column 0 has children, by Qt's convention for tree models. A top-level client counts 0
    // because groupOf gives null for it.
    if (parent.column() != 0 || parent.internalPointer())
        return 0;
    const auto group = groupOf(entry(parent));
    return group ? int(group->children().size()) : 0;
}

int ClientListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() && parent.column() != 0 ? 0 : ColumnCount;
}

bool ClientListModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant ClientListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const ArchivablePtr item = entry(index);
    return item ? cellData(item, index.column(), role) : QVariant();
}

// Needs an item that is a client or a group: when it is not a client, the group is used without a
// further check. Roles that concern the whole row are answered first, the others by column.
QVariant ClientListModel::cellData(const ArchivablePtr &item, int column, int role) const
{
    const auto client = clientOf(item);
    const auto group = groupOf(item);
    switch (role) {
    case IdentifierRole:
        return identifierOf(item);
    case IsGroupRole:
        return bool(group);
    case IsAllClientRole:
        return client && client->isAllClient();
    case ClientRole:
        return QVariant::fromValue(client);
    case GroupRole:
        return QVariant::fromValue(group);
    case Qt::SizeHintRole: {
        const QString title = client ? client->displayClientNameAttributedString().toPlainText() : group->displayClientNameAttributedString().toPlainText();
        // A client's row is 30 high when it has overdue invoices, a non-zero balance or overdue
        // statements, and 18 otherwise. A group's row is also tall when its title holds a line
        // break.
        const bool tall = client ? client->hasOverdueInvoicesOrNonZeroBalance() || client->numberOverdueStatements().value_or(0) > 0
                                 : group->hasOverdueInvoicesOrNonZeroBalance() || group->numberOverdueStatements() > 0 || title.contains(u'\n');
        return QSize(-1, tall ? TallRowHeight : RowHeight);
    }
    default:
        break;
    }
    switch (column) {
    case NameColumn:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            const QString title = client ? client->displayClientNameAttributedString().toPlainText() : group->displayClientNameAttributedString().toPlainText();
            // An empty display title falls back to the plain name.
            return title.isEmpty() ? nameOf(item) : title;
        }
        if (role == Qt::EditRole)
            return nameOf(item);
        if (role == Qt::DecorationRole)
            return pictureOf(client ? client->clientImage() : group->clientImage());
        if (role == Qt::ForegroundRole) {
            // Plain black is the palette's text, which a dark palette turns light.
            const QColor colour = client ? client->color() : group->color();
            return colour == QColor(Qt::black) ? QVariant() : QVariant(colour);
        }
        return {};
    case StatusColumn:
        if (role == Qt::DecorationRole && client && !client->clientStatusImage().isEmpty())
            return pictureOf({client->clientStatusImage(), {}, {}});
        return {};
    case BalanceColumn:
        if (role == Qt::DisplayRole) {
            const std::optional<Decimal> balance = client ? client->displayBalance() : std::optional<Decimal>(group->balance());
            // A missing balance and a zero one both show as an empty cell.
            return balance && !balance->isZero() ? localizedString(*balance) : QString();
        }
        if (role == Qt::ToolTipRole && client)
            return client->tableViewToolTipForBalance();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case OverdueInvoicesColumn:
        if (role == Qt::DisplayRole) {
            const std::optional<qint64> count = client ? client->displayNumberOverdueInvoices() : std::optional<qint64>(group->numberOverdueInvoices());
            // A count of 3 shows as 3; a missing count or 0 leaves the cell empty.
            return count && *count > 0 ? QString::number(*count) : QString();
        }
        if (role == Qt::ToolTipRole && client)
            return client->tableViewToolTipForOverdueInvoices();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

QVariant ClientListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == PersistentColumnsKeeper::ColumnIdentifierRole)
        return ColumnIdentifiers[section];
    if (role == Qt::DisplayRole) {
        switch (section) {
        case NameColumn:
            return tr("Clients");
        case BalanceColumn:
            return tr("Balance");
        case OverdueInvoicesColumn:
            return tr("Overdue");
        default:
            return QString();
        }
    }
    return {};
}

Qt::ItemFlags ClientListModel::flags(const QModelIndex &index) const
{
    // The invalid index stands for the top level, so a drop outside the rows can take a member out
    // of its group.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // Nothing is edited in place: a group opens its sheet instead. Clients are dragged,
    // groups take drops.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const ArchivablePtr item = entry(index);
    const auto client = clientOf(item);
    if (client && !client->isAllClient())
        flags |= Qt::ItemIsDragEnabled;
    // Groups take clients, clients take projects and project files.
    if (groupOf(item) || (client && !client->isAllClient()))
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}

// A view checks a drag against these types first; canDropMimeData can still refuse one that
// matches.
QStringList ClientListModel::mimeTypes() const
{
    return {ClientListDragAndDrop::ClientsMimeType, DraggedProjects::MimeType, u"text/uri-list"_s};
}

QMimeData *ClientListModel::mimeData(const QModelIndexList &indexes) const
{
    if (!m_dragAndDrop)
        return nullptr;
    QList<ArchivablePtr> dragged;
    for (const QModelIndex &index : indexes) {
        // A selected row can arrive as one index for each column, so only column 0 is taken, and
        // contains drops repeats.
        const ArchivablePtr item = index.column() == 0 ? entry(index) : nullptr;
        if (item && !dragged.contains(item))
            dragged.append(item);
    }
    return m_dragAndDrop->writeItems(dragged);
}

bool ClientListModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &parent) const
{
    // Between rows counts as onto the row's parent.
    return m_dragAndDrop && data && m_dragAndDrop->canDrop(*data, entry(parent));
}

// The drop's row and column are ignored and only the parent counts; an invalid parent reaches
// acceptDrop as a null target, the top level. No row is changed here.
bool ClientListModel::dropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &parent)
{
    return m_dragAndDrop && data && m_dragAndDrop->acceptDrop(*data, entry(parent));
}

QHash<int, QByteArray> ClientListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(IdentifierRole, "uniqueIdentifier");
    names.insert(IsGroupRole, "isClientGroup");
    names.insert(IsAllClientRole, "isAllClient");
    names.insert(ClientRole, "client");
    names.insert(GroupRole, "group");
    return names;
}
