// The requests that read and change the client list: clients, client groups and their
// people in the address book.

#include "network/service/ServerController.h"

#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/clients/AllClient.h"
#include "model/clients/Client.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientGroup.h"
#include "model/clients/ClientKeys.h"
#include "model/clients/ClientList.h"
#include "network/NetLogging.h"
#include "network/service/EveryClientProxy.h"
#include "network/service/ServerRequestLookups.h"
#include "network/wire/ZYREncrypt.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"

#include <QUuid>

namespace {

// What the interface sends for "no index": append.
constexpr qint64 NotFound = 2147483647;
// A picture's card must stay under what the address book reads back (base64 makes it a
// third larger).
constexpr qsizetype kMaxImageBytes = 10 * 1024 * 1024;

// The keys a peer may change on a client or a group, with the type each takes. Identity,
// availability, check-out marks and the stored relations are the service's own; the
// formatted address follows the parts the person keeps.
const QHash<QString, QMetaType::Type> &clientPeerKeys()
{
    static const QHash<QString, QMetaType::Type> keys{
        {ClientKeys::LastName, QMetaType::QString},  {ClientKeys::FirstName, QMetaType::QString},     {ClientKeys::Street, QMetaType::QString},
        {ClientKeys::City, QMetaType::QString},      {ClientKeys::Country, QMetaType::QString},       {ClientKeys::State, QMetaType::QString},
        {ClientKeys::Phone, QMetaType::QString},     {ClientKeys::Email, QMetaType::QString},         {ClientKeys::ZipCode, QMetaType::QString},
        {ClientKeys::VATNumber, QMetaType::QString}, {ClientKeys::ClientCompany, QMetaType::QString}, {ClientKeys::GroupRateIdentifier, QMetaType::QString},
        {ClientKeys::Image, QMetaType::QByteArray},
    };
    return keys;
}

const QHash<QString, QMetaType::Type> &groupPeerKeys()
{
    static const QHash<QString, QMetaType::Type> keys{{ClientGroupKeys::Name, QMetaType::QString}};
    return keys;
}

// Nil clears a text; anything else must be of the key's own type.
bool fitsKey(const QHash<QString, QMetaType::Type> &keys, const QString &key, const QVariant &value)
{
    const auto it = keys.constFind(key);
    return it != keys.cend() && (!value.isValid() || value.typeId() == int(*it));
}

ClientList &clientList()
{
    return ClientList::sharedInstance();
}

// The row of the table that a peer may name: a client or a group, never All Clients.
ClientEntryPtr entryForId(const QString &identifier)
{
    ClientEntryPtr entry = Client::clientForId(identifier);
    return entry && !entry->isAllClient() ? entry : nullptr;
}

// The first index a peer may insert at: All Clients stays the first row.
qint64 firstInsertIndex()
{
    const QList<ClientEntryPtr> &rows = clientList().clients();
    return !rows.isEmpty() && rows.first()->isAllClient() ? 1 : 0;
}

// -1, the not-found mark or an index past the end append; nothing before the first row
// a peer may insert at is allowed.
std::optional<qsizetype> insertIndex(qint64 index)
{
    const qsizetype count = clientList().clients().size();
    if (index == -1 || index == NotFound || index >= count)
        return count;
    if (index < firstInsertIndex())
        return std::nullopt;
    return qsizetype(index);
}

// The identifier inside a client or group copy a peer sent.
QString specIdentifier(const QByteArray &data, const QStringList &classes)
{
    if (data.isEmpty())
        return {};
    const ArchivablePtr object = KeyedUnarchiver::unarchivedObject(data, classes);
    if (const auto *client = dynamic_cast<const ClientSpec *>(object.get()))
        return client->uniqueIdentifier();
    if (const auto *group = dynamic_cast<const ClientGroupSpec *>(object.get()))
        return group->uniqueIdentifier();
    return {};
}

// Appends a client made from a person; the list's count after the insert, where every
// connected client is told of it once the list is written.
qint64 appendClient(const ClientPtr &client)
{
    client->updateClientStatus();
    ClientList &list = clientList();
    list.insertInClients(client, list.numberOfClients());
    return list.numberOfClients();
}

// Re-links a client to a person of the address book; the old identifier goes from every
// table that names it. The old identifier, or nothing when the person is another client's,
// which would leave two rows under one identifier.
std::optional<QString> relinkClient(Client &client, const ContactCard &person)
{
    if (person.uniqueId != client.uniqueIdentifier() && Client::clientForId(person.uniqueId))
        return std::nullopt;
    const QString oldIdentifier = client.uniqueIdentifier();
    const ClientEntryPtr entry = Client::clientForId(oldIdentifier);
    Client::removeClient(&client);
    client.loadProjects();
    client.setAddressBookPropertiesFromRecord(person);
    clientList().addClientToAddressBookGroupNamed(client, ClientList::addressBookGroupName());
    client.setLinkedToAB(true);
    client.changeProjectsClientIdentifiersTo(client.uniqueIdentifier());
    client.writeProjectsToDisk();
    Client::addClient(entry);
    return oldIdentifier;
}

// A peer's re-link: the requester's push answers the request, and the other connected
// clients are told. A person that is gone leaves the client as it was; false for a value
// that names no person or another client's, and for a client an open check-out holds.
bool reassociate(ServerController &service, const NetRequestContext &context, Client &client, const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return false;
    if (const std::optional<QString> user = service.checkedOutBy(client.uniqueIdentifier())) {
        qCInfo(lcNetServer).noquote() << "server: refused to re-link a client checked out by" << user->left(100);
        return false;
    }
    const std::optional<ContactCard> person = ClientAddressBook::book().personForUniqueId(value.toString());
    if (!person) {
        qCInfo(lcNetServer) << "server: Couldn't find AB record for re-associating client to AB record";
        return true;
    }
    const std::optional<QString> oldIdentifier = relinkClient(client, *person);
    if (!oldIdentifier)
        return false;
    service.requester(context).answering(context).replaceClientWithId(*oldIdentifier, KeyedArchiver::archivedData(*clientSpec(client)));
    service.replaceClientForOtherUsers(context.clientId(), *oldIdentifier, client);
    return true;
}

// The rows of the client list and every group's members as they stand when it is made; put
// back when it goes uncommitted, so that a change whose write of the list fails leaves the
// list in memory as its file still has it. Rows the change added leave the client table,
// people it made leave the address book and people it put in the clients' group leave
// the group.
class ClientListOrder
{
public:
    ClientListOrder()
        : m_rows(clientList().clients())
    {
        for (const ClientEntryPtr &row : std::as_const(m_rows)) {
            if (auto group = std::dynamic_pointer_cast<ClientGroup>(row))
                m_members.append({group, group->children()});
        }
    }
    ~ClientListOrder()
    {
        if (!m_committed)
            restore();
    }
    ClientListOrder(const ClientListOrder &) = delete;
    ClientListOrder &operator=(const ClientListOrder &) = delete;

    void commit() { m_committed = true; }

    // Writes the list and, once it is written, the address book; false, the change to be put
    // back, when the list could not be written.
    bool write()
    {
        if (!clientList().writeToDisk())
            return false;
        m_committed = true;
        clientList().saveAddressBookIfNecessary();
        return true;
    }

    // The person was made, and saved, for a new client.
    void madePerson(const Client &client) { m_madePeople.append(client.uniqueIdentifier()); }

    void addToClientsGroup(const Client &client)
    {
        const AddressBook &book = ClientAddressBook::book();
        const QList<ContactGroup> groups = book.groupsNamed(ClientList::addressBookGroupName());
        if (!groups.isEmpty() && !book.isMember(groups.first().uniqueId, client.uniqueIdentifier()))
            m_joined.append({groups.first().uniqueId, client.uniqueIdentifier()});
        clientList().addClientToAddressBookGroupNamed(client, ClientList::addressBookGroupName());
    }

private:
    void restore()
    {
        ClientList &list = clientList();
        if (list.clients() != m_rows) {
            const QList<ClientEntryPtr> now = list.clients();
            for (const ClientEntryPtr &row : now) {
                list.removeObjectInClients(row);
                if (!m_rows.contains(row))
                    Client::removeClient(row.get());
            }
            for (qsizetype i = 0; i < m_rows.size(); ++i)
                list.insertInClients(m_rows[i], i);
        }
        // A client at the top has no group; the groups then claim their members again.
        for (const ClientEntryPtr &row : std::as_const(m_rows)) {
            if (auto *client = dynamic_cast<Client *>(row.get()))
                client->setParent(nullptr);
        }
        for (const auto &[group, members] : std::as_const(m_members)) {
            if (group->children() != members)
                group->setChildren(members);
            for (const ClientPtr &member : members)
                Client::addClient(member);
        }
        AddressBook &book = ClientAddressBook::book();
        for (const auto &[group, person] : std::as_const(m_joined))
            book.removeMember(group, person);
        for (const QString &person : std::as_const(m_madePeople))
            book.removeRecord(person);
        if (!m_madePeople.isEmpty())
            book.save();
    }

    QList<ClientEntryPtr> m_rows;
    QList<std::pair<std::shared_ptr<ClientGroup>, QList<ClientPtr>>> m_members;
    QStringList m_madePeople;
    // Group and person identifiers.
    QList<std::pair<QString, QString>> m_joined;
    bool m_committed = false;
};

// Writes the client list as it stands without the row, which stays in memory either way.
bool writtenWithout(const ClientEntryPtr &entry, ClientGroup *group)
{
    const ClientListOrder order;
    if (group) {
        QList<ClientPtr> rest = group->children();
        rest.removeOne(std::static_pointer_cast<Client>(entry));
        group->setChildren(rest);
    } else {
        clientList().removeObjectInClients(entry);
    }
    return clientList().writeToDisk();
}

// Takes a row out of the list or out of its group; false when it is not in either, or when
// the list cannot be written without it. The list is written first: only then do the row's
// projects go to the deleted folder and its person leave the clients' group, so that a
// failed write leaves everything as it was. The single-user edition tells the requester
// alone, through its proxy.
bool removeEntry(ServerController &service, const ClientEntryPtr &entry, const NetClientProxy &requester)
{
    ClientList &list = clientList();
    auto client = std::dynamic_pointer_cast<Client>(entry);
    ClientGroup *group = client ? client->parent() : nullptr;
    const qsizetype index = group ? group->children().indexOf(client) : list.clients().indexOf(entry);
    if (index < 0 || !writtenWithout(entry, group))
        return false;
    if (group) {
        list.removeFromAddressBookGroup(client.get());
        group->removeObjectInChildren(client);
    } else {
        list.removeInClients(entry, index);
    }
    if (service.isSingleUserVersion())
        requester.removeInClientSpecsClientWithId(entry->uniqueIdentifier(), index);
    else
        service.refreshClientsOfAllConnectedUsers();
    return true;
}

// The documents that name a client.
QList<ArchivedInvoicePtr> documentsOf(Client &client)
{
    return client.invoices() + client.estimates() + client.statements() + client.invoiceReminders();
}

// Gives a client a new identifier in memory and re-keys what names the old one: its projects,
// payments and documents, the client table and its person's client-id property. Their files
// are written once the client list names the client so.
void rekeyClient(Client &client, const QString &identifier)
{
    const QString old = client.uniqueIdentifier();
    const ClientEntryPtr entry = Client::clientForId(old);
    Client::removeClient(&client);
    client.loadProjects();
    client.payments();
    client.setUniqueIdentifier(identifier);
    for (const ArchivedInvoicePtr &document : documentsOf(client))
        document->setClientIdentifier(identifier);
    if (ClientAddressBook::book().personForUniqueId(old))
        ClientAddressBook::setClientId(old, identifier);
    Client::addClient(entry);
}

// Writes the files that name a re-keyed client.
void writeRekeyedClient(Client &client)
{
    client.writeProjectsToDisk();
    client.writePaymentsToDisk();
    for (const ArchivedInvoicePtr &document : documentsOf(client))
        document->writeToDisk();
}

} // namespace

bool ServerController::reassociateClient(const QString &clientId, const QString &personId)
{
    const ClientPtr client = requestedClient(clientId);
    const std::optional<ContactCard> person = ClientAddressBook::book().personForUniqueId(personId);
    if (!client || !person || checkedOutBy(clientId))
        return false;
    const std::optional<QString> oldIdentifier = relinkClient(*client, *person);
    if (!oldIdentifier)
        return false;
    clientList().writeToDisk();
    replaceClientForOtherUsers(QString(), *oldIdentifier, *client);
    return true;
}

void ServerController::replaceClientForOtherUsers(const QString &exceptClientId, const QString &oldIdentifier, Client &client)
{
    const QByteArray spec = KeyedArchiver::archivedData(*clientSpec(client));
    pushToEveryClient([&](const QString &clientId, const ConnectedClient &connected) {
        if (clientId != exceptClientId)
            connected.proxy.replaceClientWithId(oldIdentifier, spec);
    });
}

void ServerController::registerClientRequests()
{
    namespace Ops = NetServerOps;
    // A group arrives only through the group sheet's request; nothing else in the process
    // registers its class.
    ClientGroup::registerArchiveClass();

    m_dispatch.handle<Ops::allClientsFrom>([](NetRequestContext &, const QString &) {
        QVariantList specs;
        for (const ClientEntryPtr &entry : clientList().clients()) {
            const QVariant spec = entrySpec(*entry);
            if (spec.isValid())
                specs.append(spec);
        }
        return KeyedArchiver::archivedValue(specs);
    });

    m_dispatch.handle<Ops::clientSpecForId>([](NetRequestContext &, const QString &identifier, const QString &) {
        const ClientEntryPtr entry = Client::clientForId(identifier);
        if (!entry)
            return QByteArray();
        if (auto client = std::dynamic_pointer_cast<Client>(entry))
            client->updateInvoiceValues();
        const QVariant spec = entrySpec(*entry);
        return spec.isValid() ? KeyedArchiver::archivedValue(spec) : QByteArray();
    });

    m_dispatch.handle<Ops::clientSpecsForAllAddressBookPeopleFromRequestingClient>([](NetRequestContext &, const QString &) {
        QVariantList specs;
        for (const ContactCard &person : ClientAddressBook::book().people())
            specs.append(QVariant::fromValue<ArchivablePtr>(clientSpec(*Client::initWithAddressBookRecord(person))));
        return KeyedArchiver::archivedValue(specs);
    });

    m_dispatch.handle<Ops::addressBookClientForClientId>([](NetRequestContext &, const QString &identifier) {
        if (identifier.isEmpty()) {
            qCInfo(lcNetServer) << "client id nil!";
            return QByteArray();
        }
        return ClientAddressBook::book().vCardRepresentation(identifier).value_or(QByteArray());
    });

    m_dispatch.handle<Ops::createNewClientWithData>([this](NetRequestContext &, const QByteArray &data, const QString &) {
        const std::optional<QVariantMap> info = KeyedUnarchiver::unarchivedDictionary(data);
        if (!info)
            return;
        ClientListOrder order;
        const ClientPtr client = Client::initAndCreateAddressBookPersonWithInfo(*info);
        order.madePerson(*client);
        const qint64 count = appendClient(client);
        if (order.write())
            insertClientToAllUsers(*client, count);
    });

    // A client object from a peer would bring identifiers and relations of its own: only
    // the new, empty client the interface asks for is made.
    m_dispatch.handle<Ops::insertInClients>([this](NetRequestContext &, const QByteArray &data, qint64 index, const QString &) {
        const std::optional<qsizetype> at = insertIndex(index);
        if (!data.isEmpty() || !at)
            return false;
        ClientListOrder order;
        ClientPtr client = Client::initAndCreateAddressBookPerson();
        order.madePerson(*client);
        client->setClientAvailable(true);
        clientList().insertInClients(client, *at);
        return order.write() && insertClientToAllUsers(*client, *at);
    });

    // The group keeps the identifier its sender gave it (the sender reads it back), but
    // only a new, empty group is taken.
    m_dispatch.handle<Ops::insertClientGroupData>([this](NetRequestContext &, const QByteArray &data, const QString &) {
        if (data.isEmpty())
            return;
        auto group = std::dynamic_pointer_cast<ClientGroup>(KeyedUnarchiver::unarchivedObject(data, {ClientGroup::ArchiveClassName}));
        if (!group || !group->children().isEmpty() || QUuid::fromString(group->uniqueIdentifier()).isNull() || Client::clientForId(group->uniqueIdentifier()))
            return;
        group->setClientAvailable(true);
        ClientListOrder order;
        Client::addClient(group);
        ClientList &list = clientList();
        list.insertInClients(group, list.numberOfClients());
        if (!list.writeToDisk())
            return;
        order.commit();
        insertClientToAllUsers(*group, list.numberOfClients());
    });

    m_dispatch.handle<Ops::addABPeopleWithIds>([this](NetRequestContext &, const QByteArray &data, const QString &) {
        const std::optional<QVariant> ids = KeyedUnarchiver::unarchivedValue(data);
        if (!ids || !ids->canConvert<QStringList>())
            return;
        ClientListOrder order;
        // Each with the list's count after its own insert.
        QList<std::pair<ClientPtr, qint64>> added;
        for (const QString &identifier : ids->toStringList()) {
            const std::optional<ContactCard> person = ClientAddressBook::book().personForUniqueId(identifier);
            if (!person) {
                qCInfo(lcNetServer).noquote() << QStringLiteral("server can't find ABPerson with id %1 to add").arg(identifier);
                continue;
            }
            if (Client::clientForId(person->uniqueId)) {
                qCInfo(lcNetServer).noquote() << "server: the person" << identifier << "is a client already";
                continue;
            }
            ClientPtr client = Client::initWithAddressBookRecord(*person);
            order.addToClientsGroup(*client);
            added.append({client, appendClient(client)});
        }
        // Written once, and only when someone was added; told only once written.
        if (added.isEmpty() || !order.write())
            return;
        for (const auto &[client, count] : std::as_const(added))
            insertClientToAllUsers(*client, count);
    });

    m_dispatch.handle<Ops::clientWithId>(
        [this](NetRequestContext &context, const QString &identifier, const QVariant &value, const QString &key, const QString &) {
            const ClientEntryPtr entry = entryForId(identifier);
            if (!entry)
                return false;
            auto client = std::dynamic_pointer_cast<Client>(entry);
            if (!client) {
                if (!fitsKey(groupPeerKeys(), key, value) || !entry->takeValueForKey(value, key))
                    return false;
                refreshClientsOfAllConnectedUsers();
            } else if (key == QLatin1String("uniqueIdentifier")) {
                if (!reassociate(*this, context, *client, value))
                    return false;
            } else {
                if (key == QLatin1String("clientStatus"))
                    client->updateClientStatus();
                else if (!fitsKey(clientPeerKeys(), key, value) || (key == ClientKeys::Image && value.toByteArray().size() > kMaxImageBytes))
                    return false;
                else if (Client::isPersonKey(key) ? !client->takePersonValueForKey(value, key) : !client->takeValueForKey(value, key))
                    return false;
                // The person keeps most of what a peer changes: saved, like the list, before
                // the pushes, the requester's of which answers the request, and answered NO
                // when either was not. The other users who see the client take the change
                // too, each copy through its connection's filter.
                if (!clientList().writeToDiskAndSaveAddressBookDataIfNecessary())
                    return false;
                EveryClientProxy(*this, context, client->uniqueIdentifier()).clientChanged(encryptedClientSpec(*client));
                return true;
            }
            clientList().writeToDiskAndSaveAddressBookDataIfNecessary();
            return true;
        });

    m_dispatch.handle<Ops::removeClientWithId>([this](NetRequestContext &context, const QString &identifier, qint64, const QString &) {
        const ClientEntryPtr entry = entryForId(identifier);
        return entry && removeEntry(*this, entry, requester(context).answering(context));
    });

    m_dispatch.handle<Ops::moveClient>([this](NetRequestContext &, const QByteArray &clientData, const QByteArray &groupData, qint64 index, const QString &) {
        const ClientPtr client = requestedClient(specIdentifier(clientData, ClientSpec::archiveClassNames()));
        if (!client)
            return;
        std::shared_ptr<ClientGroup> group;
        if (!groupData.isEmpty()) {
            group = std::dynamic_pointer_cast<ClientGroup>(entryForId(specIdentifier(groupData, ClientGroupSpec::archiveClassNames())));
            if (!group)
                return;
        }
        ClientList &list = clientList();
        ClientGroup *from = client->parent();
        ClientListOrder order;
        if (group) {
            if (from == group.get())
                return;
            if (from)
                from->removeObjectInChildren(client);
            else
                list.removeObjectInClients(client);
            group->insertObjectInChildrenAtIndex(client, group->children().size());
        } else if (from) {
            const std::optional<qsizetype> at = insertIndex(index);
            if (!at)
                return;
            from->removeObjectInChildren(client);
            list.insertInClients(client, *at);
        }
        // Leaving a group drops the person from the clients' group; it stays a client.
        order.addToClientsGroup(*client);
        if (!order.write())
            return;
        refreshClientsOfAllConnectedUsers();
    });

    // The clients merged go after their projects, documents and payments have moved, so
    // removing them deletes nothing of what moved.
    m_dispatch.handle<Ops::mergeClientsWithIds>([this](NetRequestContext &context, const QStringList &identifiers, const QString &keep, const QString &) {
        const ClientPtr kept = requestedClient(keep);
        if (!kept) {
            qCInfo(lcNetServer) << "couldn't find main client to merge with";
            return;
        }
        QList<ClientPtr> merged;
        for (const QString &identifier : identifiers) {
            const ClientPtr client = requestedClient(identifier);
            if (client && client != kept && !merged.contains(client))
                merged.append(client);
        }
        if (merged.isEmpty())
            return;
        // A check-in finds the clients it took by their identifiers: none an open check-out
        // holds is given a new one or merged away.
        for (const ClientPtr &client : merged + QList<ClientPtr>{kept}) {
            if (const std::optional<QString> user = checkedOutBy(client->uniqueIdentifier())) {
                qCInfo(lcNetServer).noquote() << "server: refused to merge a client checked out by" << user->left(100);
                return;
            }
        }
        const QString former = kept->uniqueIdentifier();
        const std::optional<ContactCard> person = ClientAddressBook::book().personForUniqueId(former);
        rekeyClient(*kept, Client::uniqueClientId());
        // Its files are written only once the list is: a refused merge changes none of them.
        if (!clientList().writeToDisk()) {
            rekeyClient(*kept, former);
            if (person)
                ClientAddressBook::book().updatePerson(*person);
            return;
        }
        writeRekeyedClient(*kept);
        clientList().saveAddressBookIfNecessary();
        for (const ClientPtr &client : std::as_const(merged))
            kept->mergeWithClient(*client);
        for (const ClientPtr &client : std::as_const(merged))
            removeEntry(*this, client, requester(context));
        refreshClientsOfAllConnectedUsers();
    });

    m_dispatch.handle<Ops::sortClientsWithKey>([this](NetRequestContext &context, const QString &key, const QString &) {
        if (!ClientListEntry::comparisonNamed(key))
            return;
        ClientListOrder order;
        clientList().sortClientsWithKey(key);
        if (!clientList().writeToDisk())
            return;
        order.commit();
        allClientsForClient(context.clientId(), &context);
    });
}
