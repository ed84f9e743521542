/*
 * Shows the client list as a tree of two levels, with a name and an availability column. Views are
 * answered from m_rows, a copy of the rows and their members, because the list posts a change
 * after making it, while a view must hear of it before the rows move. Notifications carry the copy
 * along one row at a time, and one that doesn't fit causes a full reload. m_topRows and
 * m_memberGroups find rows by address and are rebuilt with each change of the copy. Edits go
 * straight to the entries, while drops are handed to m_mover.
 */
#include "app/server/ServerClientOutlineModel.h"

#include "controls/lists/Server_ClientsTableView.h"
#include "controls/shared/ImageLookup.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/NotificationCenter.h"
#include "model/clients/Client.h"
#include "model/clients/ClientGroup.h"
#include "model/clients/ClientList.h"
#include "panes/PaneImages.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QMimeData>
#include <QPixmap>

using namespace Qt::StringLiterals;
namespace CN = ChangeNotifications;

// The drag's format: client identifiers in UTF-8, parted by newlines. mimeData() writes it and
// droppedClients() reads it, so the two must change together.
const QString ServerClientOutlineModel::ClientPboardType = u"ZYRClientPboardType"_s;

namespace {

// Null when the notification carries no client entry; the callers check for that.
ClientEntryPtr notifiedEntry(const Notification &notification)
{
    return notification.userInfo.value(CN::ValueUserInfoKey).value<ClientEntryPtr>();
}

// The icon theme's names for the pictures the model names; the client without a card has
// a drawn mark of its own that no theme icon means.
QString themeIconName(const QString &name)
{
    static const QHash<QString, QString> names{
        {u"NSUser"_s, u"avatar-default"_s},
        {u"all_client_small"_s, u"system-users"_s},
        {u"folder"_s, u"folder"_s},
    };
    // A name not in the table gives an empty string, which sends entryIcon() on to the drawn
    // picture.
    return names.value(name);
}

// The card's picture, scaled to fit a row; else the icon theme's picture of the kind; else
// the picture the client's own list draws.
QIcon entryIcon(const ClientListEntry &entry)
{
    const int side = Server_ClientsTableView::RowHeight;
    const ClientListEntry::Image image = entry.clientImage();
    if (!image.data.isEmpty()) {
        QImage picture = QImage::fromData(image.data);
        // Data that can't be decoded isn't the end: the entry's picture name is tried next.
        if (!picture.isNull()) {
            // Larger pictures shrink with their proportions kept, smaller ones stay as they are.
            // Were the side 20, an 80 by 40 picture would become 20 by 10.
            if (picture.width() > side || picture.height() > side)
                picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            return QIcon(QPixmap::fromImage(picture));
        }
    }
    if (image.name.isEmpty())
        return {};
    if (const QString themed = themeIconName(image.name); !themed.isEmpty() && QIcon::hasThemeIcon(themed))
        return QIcon::fromTheme(themed);
    PaneImages::registerAll();
    const QPixmap drawn = ImageLookup::imageNamed(image.name);
    return drawn.isNull() ? QIcon() : QIcon(drawn);
}

} // namespace

ServerClientOutlineModel::ServerClientOutlineModel(ClientList &list, QObject *parent)
    : QAbstractItemModel(parent)
    , m_list(list)
{
    // The list posts its rows' changes, a group its members'.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The null sender means changes of any object are heard, so groups need no observer of their
    // own as they come and go. The handlers drop what concerns no shown row.
    center.addObserver(this, CN::RelationshipValueAdded, nullptr, [this](const Notification &posted) { relationshipChanged(posted, true); });
    center.addObserver(this, CN::RelationshipValueRemoved, nullptr, [this](const Notification &posted) { relationshipChanged(posted, false); });
    center.addObserver(this, CN::PropertyValueChanged, nullptr, [this](const Notification &posted) { propertyChanged(posted); });
    center.addObserver(this, u"RestoreDidFinish"_s, nullptr, [this](const Notification &) { reload(); });
    reload();
}

ServerClientOutlineModel::~ServerClientOutlineModel() = default;

void ServerClientOutlineModel::reload()
{
    // A reset makes views forget their selection and open groups, so the handlers below prefer
    // single-row changes. Copy and lookup tables are both rebuilt before endResetModel(), when
    // views start asking again.
    beginResetModel();
    m_rows.clear();
    for (const ClientEntryPtr &entry : m_list.clients())
        m_rows.append({entry, entry->children()});
    reindex();
    endResetModel();
}

// Compares identity and order, of the rows and of each row's members. A changed name doesn't
// count, as the entry posts that itself.
bool ServerClientOutlineModel::showsListRows() const
{
    const QList<ClientEntryPtr> &rows = m_list.clients();
    if (rows.size() != m_rows.size())
        return false;
    for (int row = 0; row < m_rows.size(); ++row) {
        if (rows.at(row) != m_rows.at(row).entry || rows.at(row)->children() != m_rows.at(row).children)
            return false;
    }
    return true;
}

// For rows A and G, with b and c in G, m_topRows holds A at 0 and G at 1, and m_memberGroups leads
// b and c to G. The addresses stay valid because m_rows shares ownership of the entries. Must run
// after each change of m_rows, and before the matching end call, which lets views ask for rows at
// once.
void ServerClientOutlineModel::reindex()
{
    m_topRows.clear();
    m_memberGroups.clear();
    for (int row = 0; row < m_rows.size(); ++row) {
        m_topRows.insert(m_rows.at(row).entry.get(), row);
        for (const ClientPtr &member : m_rows.at(row).children)
            m_memberGroups.insert(member.get(), m_rows.at(row).entry.get());
    }
}

void ServerClientOutlineModel::relationshipChanged(const Notification &notification, bool added)
{
    if (notification.object == &m_list)
        listChanged(notification, added);
    else if (topRowOf(notification.object) >= 0)
        childrenChanged(notification, added);
}

void ServerClientOutlineModel::listChanged(const Notification &notification, bool added)
{
    const ClientEntryPtr entry = notifiedEntry(notification);
    if (!entry)
        return;
    if (added) {
        // The position comes from the live list, which has the entry already. If the copy is only
        // A while the list is A, B, C, the notice for C gives 2, past the copy's size of 1, so
        // everything is reloaded. The later notice for B then finds it shown and reloads again.
        const int at = int(m_list.clients().indexOf(entry));
        if (at < 0 || at > m_rows.size() || topRowOf(entry.get()) >= 0) {
            reload();
            return;
        }
        beginInsertRows({}, at, at);
        m_rows.insert(at, {entry, entry->children()});
        reindex();
        endInsertRows();
        return;
    }
    // The list no longer has the entry, so its row is looked up in the copy. A reload may have
    // dropped it already, and then nothing is left to do.
    const int row = topRowOf(entry.get());
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    reindex();
    endRemoveRows();
}

void ServerClientOutlineModel::childrenChanged(const Notification &notification, bool added)
{
    const int groupRow = topRowOf(notification.object);
    // Only a Client can be a member; any other entry gives null here and is ignored.
    const auto member = std::dynamic_pointer_cast<Client>(notifiedEntry(notification));
    if (groupRow < 0 || !member)
        return;
    // This reference points into m_rows, which reload() rebuilds, so nothing may use it after that
    // call.
    Row &group = m_rows[groupRow];
    const QModelIndex parent = index(groupRow, 0);
    if (added) {
        // Live members give the position and the copied ones are compared with it: a position past
        // the copy, or a member already there, means the two have drifted apart.
        const int at = int(group.entry->children().indexOf(member));
        if (at < 0 || at > group.children.size() || group.children.contains(member)) {
            reload();
            return;
        }
        beginInsertRows(parent, at, at);
        group.children.insert(at, member);
        reindex();
        endInsertRows();
        return;
    }
    const int at = int(group.children.indexOf(member));
    if (at < 0)
        return;
    beginRemoveRows(parent, at, at);
    group.children.removeAt(at);
    reindex();
    endRemoveRows();
}

void ServerClientOutlineModel::propertyChanged(const Notification &notification)
{
    if (notification.object == &m_list) {
        // Told after every change of the rows; a load or a sort changes them unannounced.
        if (!showsListRows())
            reload();
        return;
    }
    if (topRowOf(notification.object) < 0 && !m_memberGroups.contains(notification.object))
        return;
    // The cast rests on the check above, which found this address among the shown entries.
    const QModelIndex first = indexOf(static_cast<const ClientListEntry *>(notification.object));
    if (first.isValid())
        Q_EMIT dataChanged(first, first.siblingAtColumn(ColumnCount - 1));
}

// The internal pointer tells the levels apart: null for a top row, the group's entry for a member.
// With b and c in group G, c is row 1 with pointer G. The pointer is only looked up, never
// followed, so an index left over from a removed group gives null.
ClientEntryPtr ServerClientOutlineModel::entry(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return {};
    if (!index.internalPointer())
        return m_rows.value(index.row()).entry;
    const int groupRow = topRowOf(index.internalPointer());
    if (groupRow < 0)
        return {};
    return m_rows.at(groupRow).children.value(index.row());
}

QModelIndex ServerClientOutlineModel::indexOf(const ClientListEntry *entry, int column) const
{
    const int row = topRowOf(entry);
    if (row >= 0)
        return createIndex(row, column, nullptr);
    const ClientListEntry *group = m_memberGroups.value(entry);
    if (!group)
        return {};
    // Always found: reindex() enters a group in m_topRows before it enters its members in
    // m_memberGroups.
    const int groupRow = topRowOf(group);
    const QList<ClientPtr> &members = m_rows.at(groupRow).children;
    for (int at = 0; at < members.size(); ++at) {
        if (members.at(at).get() == entry)
            return createIndex(at, column, const_cast<ClientListEntry *>(group));
    }
    return {};
}

QModelIndex ServerClientOutlineModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_rows.size() ? createIndex(row, column, nullptr) : QModelIndex();
    // A member has no children, so the tree ends at the second level.
    if (parent.internalPointer() || parent.row() >= m_rows.size())
        return {};
    const Row &group = m_rows.at(parent.row());
    return row < group.children.size() ? createIndex(row, column, group.entry.get()) : QModelIndex();
}

QModelIndex ServerClientOutlineModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || !child.internalPointer())
        return {};
    const int groupRow = topRowOf(child.internalPointer());
    // Column 0 whatever the child's column, since rowCount() gives children to that column alone.
    return groupRow < 0 ? QModelIndex() : createIndex(groupRow, 0, nullptr);
}

int ServerClientOutlineModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_rows.size());
    if (parent.internalPointer() || parent.column() != 0 || parent.row() >= m_rows.size())
        return 0;
    return int(m_rows.at(parent.row()).children.size());
}

int ServerClientOutlineModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant ServerClientOutlineModel::data(const QModelIndex &index, int role) const
{
    const ClientEntryPtr shown = entry(index);
    if (!shown)
        return {};
    switch (role) {
    // These three are answered for either column, so a caller needn't move to the name first.
    case IdentifierRole:
        return shown->uniqueIdentifier();
    case IsGroupRole:
        return shown->isClientGroup();
    case IsAllClientRole:
        return shown->isAllClient();
    default:
        break;
    }
    if (index.column() == NameColumn) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return shown->displayClientName();
        if (role == Qt::DecorationRole)
            return entryIcon(*shown);
        return {};
    }
    if (role == Qt::CheckStateRole) {
        // A member shows its group's setting.
        const ClientListEntry *group = m_memberGroups.value(shown.get());
        const bool available = group ? group->clientAvailable() : shown->clientAvailable();
        return available ? Qt::Checked : Qt::Unchecked;
    }
    return {};
}

bool ServerClientOutlineModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const ClientEntryPtr edited = entry(index);
    // flags() decides what can be edited, so members and the all-client row are turned away from
    // the availability column here, and entries other than groups from the name.
    if (!edited || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    if (index.column() == NameColumn && role == Qt::EditRole) {
        // " Acme " becomes "Acme". A blank or unchanged name is refused, and no entryEdited goes
        // out for it.
        const QString name = value.toString().trimmed();
        auto *group = dynamic_cast<ClientGroup *>(edited.get());
        if (!group || name.isEmpty() || name == group->name())
            return false;
        group->setName(name);
        Q_EMIT dataChanged(index, index);
    } else if (index.column() == AvailableColumn && role == Qt::CheckStateRole) {
        const bool available = value.toInt() == Qt::Checked;
        if (available == edited->clientAvailable())
            return false;
        edited->setClientAvailable(available);
        Q_EMIT dataChanged(index, index);
        // Members show their group's setting, so their check boxes must be redrawn too: for three
        // members, rows 0 to 2. They hang on column 0, hence the sibling. A client outside a group
        // has none.
        const int members = rowCount(index.siblingAtColumn(0));
        if (members > 0)
            Q_EMIT dataChanged(this->index(0, AvailableColumn, index.siblingAtColumn(0)), this->index(members - 1, AvailableColumn, index.siblingAtColumn(0)));
    } else {
        return false;
    }
    // Reached only when something did change; the refusals above have returned by now.
    Q_EMIT entryEdited(edited);
    return true;
}

Qt::ItemFlags ServerClientOutlineModel::flags(const QModelIndex &index) const
{
    const ClientEntryPtr shown = entry(index);
    // The empty area below the rows takes drops, which is how a client leaves its group.
    if (!shown)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const bool member = index.parent().isValid();
    // Only plain clients can be dragged; a drop on a row is taken by groups alone.
    if (!shown->isAllClient() && !shown->isClientGroup())
        flags |= Qt::ItemIsDragEnabled;
    if (shown->isClientGroup())
        flags |= Qt::ItemIsDropEnabled;
    if (index.column() == NameColumn && shown->isClientGroup())
        flags |= Qt::ItemIsEditable;
    if (index.column() == AvailableColumn) {
        // A member follows its group.
        if (member || shown->isAllClient())
            flags &= ~Qt::ItemIsEnabled;
        else
            flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant ServerClientOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return section == NameColumn ? tr("Client") : tr("Shown");
    if (role == Qt::ToolTipRole && section == AvailableColumn)
        return tr("Whether connected users see the client");
    return {};
}

QStringList ServerClientOutlineModel::mimeTypes() const
{
    return {ClientPboardType};
}

QMimeData *ServerClientOutlineModel::mimeData(const QModelIndexList &indexes) const
{
    QStringList identifiers;
    for (const QModelIndex &index : indexes) {
        const ClientEntryPtr dragged = entry(index);
        // A selected row comes as one index per column, so counting the name column alone lists
        // each client once.
        if (index.column() != NameColumn || !dragged || dragged->isAllClient() || dragged->isClientGroup())
            continue;
        identifiers.append(dragged->uniqueIdentifier());
    }
    // Null stops the view from starting a drag with nothing in it.
    if (identifiers.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(ClientPboardType, identifiers.join(u'\n').toUtf8());
    return data;
}

// Gives the clients a drop would really move. canDropMimeData() and dropMimeData() both ask it, so
// what the view offers while hovering is what the drop then does.
QList<ClientPtr> ServerClientOutlineModel::droppedClients(const QMimeData *data, const QModelIndex &parent) const
{
    QList<ClientPtr> clients;
    if (!data || !data->hasFormat(ClientPboardType))
        return clients;
    // An invalid parent stands for the top level and leaves both target and group null.
    const ClientEntryPtr target = entry(parent.siblingAtColumn(NameColumn));
    auto *group = dynamic_cast<ClientGroup *>(target.get());
    // Only a group or the top level takes clients.
    if (parent.isValid() && !group)
        return clients;
    const QStringList identifiers = QString::fromUtf8(data->data(ClientPboardType)).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &identifier : identifiers) {
        // The drag carries identifiers, not entries, so one that no longer leads to a client is
        // skipped.
        const auto client = std::dynamic_pointer_cast<Client>(Client::clientForId(identifier));
        if (!client || client->isAllClient())
            continue;
        // Into another group, or out of a group onto the top level.
        if (group ? client->parent() != group : client->parent() != nullptr)
            clients.append(client);
    }
    return clients;
}

bool ServerClientOutlineModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int, int, const QModelIndex &parent) const
{
    // Row and column are ignored: one client that would change its place is enough to accept.
    return action == Qt::MoveAction && !droppedClients(data, parent).isEmpty();
}

bool ServerClientOutlineModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int, const QModelIndex &parent)
{
    // The model leaves its own rows alone here. They follow once the list and the groups post what
    // the mover changed.
    if (action != Qt::MoveAction || !m_mover)
        return false;
    const QList<ClientPtr> clients = droppedClients(data, parent);
    if (clients.isEmpty())
        return false;
    auto *group = dynamic_cast<ClientGroup *>(entry(parent.siblingAtColumn(NameColumn)).get());
    // A group takes clients at its end: with three members, at 3. On the top level a row of -1
    // means no place between rows, so a list of five gives 5, while a drop before row 2 gives 2.
    // Worked out once, before the first move.
    const int at = group || row < 0 ? (group ? int(group->children().size()) : int(m_list.numberOfClients())) : row;
    bool moved = false;
    // The call stands left of the ||, so the remaining clients are still moved after one has
    // succeeded.
    for (const ClientPtr &client : clients)
        moved = m_mover(client, group, at) || moved;
    return moved;
}
