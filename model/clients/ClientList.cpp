/*
 * Holds the rows of the client list, stores them in one property-list file and keeps them in step
 * with the shared address book. Loading puts the all-clients row first and builds the groups and
 * clients from their records; a refused file leaves an error that blocks writing and syncing until
 * a later load clears it. Syncing matches people to clients by identifier, custom property, e-mail
 * or name, and notes pending address-book changes in a flag that saveAddressBookIfNecessary acts
 * on. insertInClients and removeInClients also maintain the class-wide client table, which some
 * lookups use instead of the rows.
 */
#include "model/clients/ClientList.h"

#include "foundation/SharedInstances.h"
#include "model/clients/ClientsFile.h"

#include "foundation/contacts/ContactVCard.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"
#include "model/Logging.h"
#include "model/clients/AllClient.h"
#include "model/clients/Client.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientGroup.h"
#include "model/clients/ClientKeys.h"
#include "model/hooks/ApplicationHooks.h"
#include "model/hooks/DataServiceHooks.h"
#include "model/store/StoredDictionary.h"
#include "model/store/StoredForm.h"
#include "model/store/StoredValues.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace LK = ClientListKeys;

const QString ClientList::FileName = u"clients"_s;
const QString ClientList::StartingProjectNumber = u"100"_s;
const QString ClientList::UserIsCheckedoutStatusChangedNotification = u"userIsCheckedoutStatusChanged"_s;
const QString ClientList::RealClientsKey = u"realClients"_s;

namespace {

// Person identifiers carry a suffix after the UUID: ids of these lengths name no person.
constexpr qsizetype UuidLength = 36;
// Two more than a bare UUID, whereas recordForIdentifier accepts 37: an identifier of 37
// characters without the person suffix can be looked up but not put into a group.
constexpr qsizetype ShortestGroupableId = 38;

// Whether the client identifier may name an address-book person. A card's own UID may be
// of any length, as other programs write them, so an identifier our address book made,
// with its person suffix, always may; other ids only past a UUID's length.
bool namesPerson(const QString &identifier, qsizetype shortest)
{
    // The suffix counts only with something in front of it; the suffix alone has to pass by its
    // length like any other text.
    return identifier.size() >= shortest || (identifier.size() > ContactVCard::kPersonSuffix.size() && identifier.endsWith(ContactVCard::kPersonSuffix));
}

SharedInstance<ClientList> &sharedClientList()
{
    // constinit rules out initialisation at run time, so the holder does not depend on the order
    // in which static objects are built. The list itself is made by sharedInstance() on first use.
    static constinit SharedInstance<ClientList> list(SharedInstances::Stage::Model);
    return list;
}

// Kept outside the list object, so it survives resetSharedInstance(); loading a file that has the
// key overwrites it.
bool g_userIsCheckedout = false;

// Makes a blank text null, so that sameText() treats a blank card field as missing and never
// matches it with another blank.
QString textOrNil(const QString &text)
{
    return text.isEmpty() ? QString() : text;
}

// Equality of two texts where nil equals nothing, not even nil.
bool sameText(const QString &left, const QString &right)
{
    return !left.isNull() && !right.isNull() && left == right;
}

// The record's own flag picks the checker, and a record without the flag is checked as a client,
// just as loadClients would build it.
QString recordError(const QVariantMap &record)
{
    return record.value(ClientKeys::IsClientGroup).toBool() ? ClientGroup::storedFormError(record) : Client::storedFormError(record);
}

// Checks from the outside in, each step running only while no error is found: the kinds of the top
// keys, then every row, then the version. By the last step the version is known to be a number. A
// file without a version passes; one above the highest known version is refused, as its contents
// may mean something else.
QString storedFormError(const QVariantMap &stored)
{
    QString error = StoredForm::typeError(stored, LK::Stored);
    if (error.isEmpty())
        error = StoredForm::arrayOfDictionariesError(stored, LK::Clients, recordError);
    if (error.isEmpty() && stored.contains(LK::VersionNumber)) {
        // Read as a signed 64-bit number so that a negative version shows. Converted straight to
        // the unsigned 32-bit member, -1 would turn into 4294967295.
        const qint64 version = stored.value(LK::VersionNumber).toLongLong();
        if (version < 0)
            error = u"the data version %1 is not a version"_s.arg(version);
        else if (version > qint64(ClientList::HighestVersionNumber))
            error = u"a newer version of the program wrote this data (data version %1)"_s.arg(version);
    }
    return error;
}

} // namespace

// Puts a file to the same checks as loadClients without touching the list; an empty result means
// that it would be accepted. A missing file is an error here, while loading takes it for an empty
// list.
QString clientsFileError(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return u"there is no clients file"_s;
    QString error;
    const std::optional<QVariant> value = PropertyList::readFile(path, &error);
    if (!value)
        return error;
    if (value->typeId() != QMetaType::QVariantMap)
        return u"the clients file is not a dictionary"_s;
    return storedFormError(value->toMap());
}

// --- The shared list and the class-wide flag ---

ClientList &ClientList::sharedInstance()
{
    // A call after resetSharedInstance() makes a new list with a new identifier and no rows, not
    // even the all-clients row, until loadClients runs.
    auto &list = sharedClientList();
    if (!list)
        list = std::make_unique<ClientList>();
    return *list;
}

void ClientList::resetSharedInstance()
{
    sharedClientList().reset();
}

ClientList::ClientList()
    : m_uniqueIdentifier(generateUniqueId())
{
}

ClientList::~ClientList()
{
    // Entries are shared and may outlive the list. Only those that still report to this list lose
    // their delegate.
    for (const ClientEntryPtr &entry : std::as_const(m_clients)) {
        if (entry->delegate() == this)
            entry->setDelegate(nullptr);
    }
}

bool ClientList::userIsCheckedout()
{
    return g_userIsCheckedout;
}

void ClientList::setUserIsCheckedout(bool checkedout)
{
    // Set before the post, so observers read the new value. The post goes out even when the value
    // stays the same.
    g_userIsCheckedout = checkedout;
    NotificationCenter::defaultCenter().post(UserIsCheckedoutStatusChangedNotification);
}

// Reads the flag straight from the file and leaves the list and the flag in memory alone. A
// missing or unreadable file, or a value that is not a number, counts as not checked out.
bool ClientList::checkoutFromDisk()
{
    const std::optional<QVariant> stored = PropertyList::readFile(filePath());
    if (!stored || stored->typeId() != QMetaType::QVariantMap)
        return false;
    const QVariant flag = stored->toMap().value(LK::UserIsCheckedout);
    return StoredForm::hasKind(flag, StoredForm::Kind::Number) && flag.toBool();
}

QString ClientList::rootDirectory()
{
    return DataFolder::rootDirectory();
}

QString ClientList::savePath()
{
    return DataFolder::savePath();
}

QString ClientList::filePath()
{
    return QDir(savePath()).filePath(FileName);
}

QString ClientList::addressBookGroupName()
{
    return ClientAddressBook::GroupName;
}

// --- The clients file ---

bool ClientList::loadClients(QString *error)
{
    // The former entries leave the table, or each reloaded record would find its own
    // identifier taken.
    for (const ClientEntryPtr &entry : clientsAndChildrenClients())
        Client::removeClient(entry.get());
    // clientsAndChildrenClients() leaves the all-clients row out, so it is taken from the table
    // separately.
    if (const auto all = allClient())
        Client::removeClient(all.get());
    // Former rows may still be held elsewhere; without this they would keep pointing to this list
    // as their delegate.
    for (const ClientEntryPtr &entry : std::as_const(m_clients))
        entry->setDelegate(nullptr);
    m_clients.clear();
    // Every load starts without the last refusal. Forgetting the written path as well makes the
    // next writeToDisk() write the file even if its bytes are the same as before.
    m_fileError.clear();
    m_writtenPath.clear();

    QDir().mkpath(rootDirectory());
    QDir().mkpath(savePath());

    QVariantMap stored;
    const QString path = filePath();
    // A missing file is no error: the list then starts with the all-clients row alone.
    if (QFileInfo::exists(path)) {
        QString readError;
        const std::optional<QVariant> value = PropertyList::readFile(path, &readError);
        if (!value)
            m_fileError = readError;
        else if (value->typeId() != QMetaType::QVariantMap)
            m_fileError = u"not a dictionary"_s;
        else if (const QString formError = storedFormError(value->toMap()); !formError.isEmpty())
            m_fileError = formError;
        else
            stored = value->toMap();
    }
    // After a refusal the stored map is still empty, so the steps below build a list of just the
    // all-clients row. m_fileError stays set, and as long as it is, writeToDisk() does not replace
    // the file with that nearly empty list.
    if (!m_fileError.isEmpty()) {
        qCWarning(lcModel).noquote() << u"server: refused the clients file %1, which is kept as it is: %2"_s.arg(path, m_fileError);
        UserInterfaceServices::current().runAlert(
            UserInterfaceServices::AlertStyle::Critical, tr("Could Not Read Clients"),
            tr("Juvo (Server) could not read the clients file %1 (%2). It is kept as it is and nothing is written over it.").arg(path, m_fileError));
        if (error)
            *error = m_fileError;
    }

    const StoredDictionary values(stored, "ClientList");
    auto all = std::make_shared<AllClient>();
    // Goes in first; the rows of the file are appended after it with index -1 and so keep their
    // order.
    insertInClients(all, 0);
    all->setClientAvailable(values.boolean(LK::AllClientAvailable), false);
    for (const QVariant &element : values.array(LK::Clients)) {
        const QVariantMap record = element.toMap();
        if (StoredDictionary(record, "ClientList").boolean(ClientKeys::IsClientGroup))
            insertInClients(ClientGroup::loadWithDictionary(record), -1);
        else
            insertInClients(Client::loadWithDictionary(record), -1);
    }
    // A key missing from the file leaves the present value as it is. This flag goes through its
    // setter, so its notification is posted during the load.
    if (values.contains(LK::UserIsCheckedout))
        setUserIsCheckedout(values.boolean(LK::UserIsCheckedout));
    if (values.contains(LK::UniqueIdentifier))
        m_uniqueIdentifier = values.string(LK::UniqueIdentifier);
    // Without a stored version, a list with only the all-clients row counts as 2 and one with
    // further rows as 1. Both are below 3, so doSyncWithAddressBookSequence() raises them and
    // writes the file.
    if (values.contains(LK::VersionNumber))
        m_versionNumber = quint32(values.integer(LK::VersionNumber));
    else
        m_versionNumber = m_clients.size() == 1 ? 2 : 1;
    if (values.contains(LK::LastProjectNumber))
        m_lastProjectNumber = values.string(LK::LastProjectNumber);
    if (values.contains(LK::LastInvoiceNumber))
        m_lastInvoiceNumber = stored.value(LK::LastInvoiceNumber);
    return m_fileError.isEmpty();
}

bool ClientList::loadClientsAndSyncWithAddresssBook(QString *error)
{
    // The sync is called after a failed load too; it looks at the refusal itself and then leaves
    // the address book alone.
    const bool loaded = loadClients(error);
    doSyncWithAddressBookSequence();
    return loaded;
}

QVariantMap ClientList::dictionary()
{
    // Building the record changes the list: one that has no project number yet takes the starting
    // number, 100, and keeps it.
    if (m_lastProjectNumber.isNull())
        m_lastProjectNumber = StartingProjectNumber;
    QVariantList records;
    // The all-clients row is made anew by every load, so it gets no record; only its availability
    // is stored, under a key of its own.
    for (const ClientEntryPtr &entry : std::as_const(m_clients)) {
        if (!entry->isAllClient())
            records.append(entry->dictionary());
    }
    const auto all = allClient();
    QVariantMap stored{
        {LK::Clients, records},
        {LK::AllClientAvailable, all && all->clientAvailable()},
        {LK::UniqueIdentifier, m_uniqueIdentifier},
        {LK::UserIsCheckedout, g_userIsCheckedout},
        {LK::VersionNumber, qint64(m_versionNumber)},
        {LK::LastProjectNumber, m_lastProjectNumber},
    };
    // An invoice number that was never set is left out, which on loading leaves the member
    // untouched.
    if (m_lastInvoiceNumber.isValid())
        stored.insert(LK::LastInvoiceNumber, StoredValues::toPropertyList(m_lastInvoiceNumber));
    return stored;
}

bool ClientList::writeToDisk(QString *error)
{
    QString reason;
    bool written = false;
    // The rows of a refused file are not in memory, so writing now would lose them. The call fails
    // with the reason of the refusal instead.
    if (!m_fileError.isEmpty()) {
        reason = u"the file that is there could not be read (%1)"_s.arg(m_fileError);
    } else {
        const QString path = filePath();
        const QByteArray bytes = PropertyList::toXml(dictionary(), &reason);
        // The digest stands for the bytes last written. A write is skipped only if path and digest
        // agree and the file is still there, so a file deleted in the meantime is written again.
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        // Empty output counts as a failed conversion and is never put over the file.
        if (bytes.isEmpty()) {
            written = false;
        } else if (path == m_writtenPath && digest == m_writtenDigest && QFileInfo(path).isFile()) {
            // Most requests that write the list change nothing in it; each write syncs the disk.
            written = true;
        } else {
            // Forgotten before the attempt, so that after a failed write the next call tries again
            // instead of taking the old digest for what is on the disk.
            m_writtenPath.clear();
            QDir().mkpath(rootDirectory());
            QDir().mkpath(savePath());
            written = PropertyList::writeBytes(path, bytes, &reason);
            if (written) {
                m_writtenPath = path;
                m_writtenDigest = digest;
            }
        }
    }
    if (!written) {
        qCWarning(lcModel).noquote() << "server: couldn't write clients file" << reason;
        if (error)
            *error = reason;
    }
    return written;
}

bool ClientList::writeToDiskAndSaveAddressBookDataIfNecessary()
{
    const bool written = writeToDisk();
    // The save stands before && so that the address book is saved even when the clients file could
    // not be written; the result is true only if both went well.
    return saveAddressBookIfNecessary() && written;
}

bool ClientList::saveAddressBookIfNecessary()
{
    AddressBook &book = ClientAddressBook::book();
    bool saved = true;
    // Changes of people made for clients count too, whoever made them.
    if (m_needToSaveAddressBook || book.hasUnsavedChanges()) {
        QString error;
        saved = book.save(&error);
        if (!saved)
            qCWarning(lcModel).noquote() << "server: couldn't save the address book" << error;
    }
    // Cleared whatever the outcome, so after a failed save a further attempt depends on the book
    // still reporting unsaved changes or on the flag being set again.
    m_needToSaveAddressBook = false;
    return saved;
}

// --- Entries ---

void ClientList::postRealClientsChanged()
{
    // realClients() is worked out from the rows and has no setter that could announce a change, so
    // insertInClients() and removeInClients() announce it through this.
    notifyKeyedPropertyValueChanged(this, RealClientsKey);
}

void ClientList::insertInClients(const ClientEntryPtr &entry, qsizetype index)
{
    if (!entry)
        return;
    // The entry is in the table and has its delegate before anything is posted, so observers can
    // already look it up by its identifier.
    Client::addClient(entry);
    entry->setDelegate(this);
    // Corrected before it is used and posted: in a list of four rows, -1 and 9 both become 4, the
    // end.
    if (index < 0 || index > m_clients.size())
        index = m_clients.size();
    m_clients.insert(index, entry);
    notifyKeyedRelationshipValueAdded(this, ChangeNotifications::RelationshipValueAdded, QVariant::fromValue(entry), quint32(index));
    postRealClientsChanged();
}

// Removes an entry with what belongs to it: a group first sends each member through this same
// method, a client deletes its projects. Members normally are no rows of m_clients, so for them
// removeOne() below finds nothing, while the notifications, the table and the address-book group
// are still dealt with.
void ClientList::removeInClients(const ClientEntryPtr &entry, qsizetype index)
{
    if (!entry)
        return;
    notifyKeyedRelationshipValueRemoved(this, ChangeNotifications::RelationshipValueRemoved, QVariant::fromValue(entry), quint32(index));
    // The list is a copy, so the loop does not depend on the group's own list. A group without
    // members takes neither branch, as it has no projects of its own to delete.
    const QList<ClientPtr> members = entry->children();
    if (!members.isEmpty()) {
        for (const ClientPtr &member : members)
            removeInClients(member, -1);
    } else if (!entry->isClientGroup()) {
        if (auto *client = dynamic_cast<Client *>(entry.get()))
            client->deleteProjects();
    }
    Client::removeClient(entry.get());
    if (!entry->isClientGroup())
        removeFromAddressBookGroup(dynamic_cast<const Client *>(entry.get()));
    if (m_clients.removeOne(entry) && entry->delegate() == this)
        entry->setDelegate(nullptr);
    postRealClientsChanged();
}

// Only takes the row out of the list and reports it. Unlike removeInClients(), it leaves the
// projects, the client table, the delegate and the address-book group as they are.
void ClientList::removeObjectInClients(const ClientEntryPtr &entry)
{
    const qsizetype index = m_clients.indexOf(entry);
    if (index < 0)
        return;
    m_clients.removeAt(index);
    notifyKeyedRelationshipValueRemoved(this, ChangeNotifications::RelationshipValueRemoved, QVariant::fromValue(entry), quint32(index));
}

void ClientList::sortClientsWithKey(const QString &name)
{
    // An unknown name gives no comparison and leaves the order alone. The sort is stable, so rows
    // that compare equal keep their places.
    if (const ClientListEntry::Comparison comparison = ClientListEntry::comparisonNamed(name)) {
        std::stable_sort(m_clients.begin(), m_clients.end(), [comparison](const ClientEntryPtr &a, const ClientEntryPtr &b) { return comparison(*a, *b) < 0; });
    }
    const auto all = std::find_if(m_clients.begin(), m_clients.end(), [](const ClientEntryPtr &entry) { return entry->isAllClient(); });
    // Rotating only the part up to this row brings it to the front and moves the rows before it
    // back by one, in their sorted order: A, B, all, C becomes all, A, B, C.
    if (all != m_clients.end())
        std::rotate(m_clients.begin(), all, all + 1);
}

std::shared_ptr<AllClient> ClientList::allClient() const
{
    // Null until loadClients() has put the row in, so callers have to check the result.
    return std::dynamic_pointer_cast<AllClient>(clientWithId(AllClient::Identifier));
}

ClientEntryPtr ClientList::clientWithId(const QString &identifier) const
{
    // Searches the rows only; a client inside a group is not found here.
    return objectWithIdentifier(m_clients, identifier);
}

QList<ClientEntryPtr> ClientList::clientsExceptAllClient() const
{
    QList<ClientEntryPtr> entries;
    for (const ClientEntryPtr &entry : m_clients) {
        if (entry->uniqueIdentifier() != AllClient::Identifier)
            entries.append(entry);
    }
    return entries;
}

// Gives the rows first, groups included, and all members after them: a group G with a and b,
// followed by a client c, gives G, c, a, b.
QList<ClientEntryPtr> ClientList::clientsAndChildrenClients() const
{
    QList<ClientEntryPtr> entries = clientsExceptAllClient();
    for (const ClientEntryPtr &entry : m_clients) {
        for (const ClientPtr &member : entry->children())
            entries.append(member);
    }
    return entries;
}

// Puts members in the place of their group, which does not appear itself: a group with a and b,
// followed by a client c, gives a, b, c.
QList<ClientPtr> ClientList::realClients() const
{
    QList<ClientPtr> clients;
    for (const ClientEntryPtr &entry : m_clients) {
        if (entry->isAllClient())
            continue;
        if (entry->isClientGroup())
            clients.append(entry->children());
        else if (auto client = std::dynamic_pointer_cast<Client>(entry))
            clients.append(client);
    }
    return clients;
}

void ClientList::refreshClientInstances()
{
    for (const ClientEntryPtr &entry : std::as_const(m_clients))
        Client::addClient(entry);
}

// --- Lookups across the list ---

QList<ProjectPtr> ClientList::allProjects()
{
    QList<ProjectPtr> projects;
    // Only rows are visited. A group loads its members' projects and joins them, so visiting the
    // members as well would list each of their projects twice.
    for (const ClientEntryPtr &entry : clientsExceptAllClient()) {
        entry->loadProjects();
        projects.append(entry->projects());
    }
    return projects;
}

std::optional<QList<ProjectPtr>> ClientList::projectsForClientId(const QString &identifier) const
{
    const ClientEntryPtr entry = objectWithIdentifier(clientsAndChildrenClients(), identifier);
    // An unknown identifier gives nullopt, which callers can tell from a known client with an
    // empty list of projects.
    if (!entry)
        return std::nullopt;
    return entry->projects();
}

std::optional<QList<ProjectPtr>> ClientList::specProjectsForClientId(const QString &identifier) const
{
    ClientEntryPtr entry = objectWithIdentifier(clientsAndChildrenClients(), identifier);
    // The all-clients row is missing from the entries searched above, so its identifier is tried
    // separately. projectsForClientId() has no such step and answers nullopt for it.
    if (!entry && identifier == AllClient::Identifier)
        entry = allClient();
    if (!entry)
        return std::nullopt;
    return entry->specProjects();
}

ProjectPtr ClientList::projectWithId(const QString &identifier) const
{
    // Groups need no case of their own, because their projects() joins those of the members.
    for (const ClientEntryPtr &entry : m_clients) {
        if (entry->isAllClient())
            continue;
        if (const ProjectPtr project = objectWithIdentifier(entry->projects(), identifier))
            return project;
    }
    qCWarning(lcModel).noquote() << u"server: couldn't find project for projectSpec with id %1"_s.arg(identifier);
    return {};
}

// The caller does not own the result: the pointer is good only as long as something, such as the
// project, holds the event.
JobEventGroup *ClientList::jobEventWithId(const QString &identifier) const
{
    for (const ClientEntryPtr &entry : m_clients) {
        if (entry->isAllClient())
            continue;
        for (const ProjectPtr &project : entry->projects()) {
            if (const JobEventPtr event = objectWithIdentifier(project->jobEvents(), identifier))
                return event.get();
        }
    }
    return nullptr;
}

// The project is found by its identifier alone; the name only goes into the warning.
std::optional<QList<JobEventPtr>> ClientList::jobEventsForProject(const QString &identifier, const QString &projectName) const
{
    for (const ClientEntryPtr &entry : m_clients) {
        if (entry->isAllClient())
            continue;
        if (const ProjectPtr project = objectWithIdentifier(entry->projects(), identifier))
            return project->jobEvents();
    }
    qCWarning(lcModel).noquote() << u"server: couldn't find job events for project titled %1 with id %2"_s.arg(projectName, identifier);
    return std::nullopt;
}

QList<AccountActivityPtr> ClientList::activitiesForClientsWithIds(const QStringList &identifiers) const
{
    QList<AccountActivityPtr> activities;
    for (const QString &identifier : identifiers) {
        // Looked up in the class-wide table, so members of groups are found too. Unknown
        // identifiers are skipped, and one that is given twice contributes its activities twice.
        if (const ClientEntryPtr entry = Client::clientForId(identifier))
            activities.append(entry->accountActivities());
    }
    return activities;
}

QUndoStack *ClientList::undoManager() const
{
    return ApplicationHooks::current().undoManager();
}

// --- Address book ---

QList<ClientPtr> ClientList::addressBookClients() const
{
    return realClients();
}

// Finds the clients group or makes it. A new group is saved at once and a failed save is only
// logged, so the caller gets a group in either case.
std::optional<ContactGroup> ClientList::addressBookClientsGroup()
{
    if (std::optional<ContactGroup> group = ClientAddressBook::clientsGroup())
        return group;
    AddressBook &book = ClientAddressBook::book();
    const ContactGroup group = book.addGroup(addressBookGroupName());
    QString error;
    if (!book.save(&error))
        qCWarning(lcModel).noquote() << "server: couldn't save the address book" << error;
    m_needToSaveAddressBook = true;
    return group;
}

std::optional<ContactCard> ClientList::recordForIdentifier(const QString &identifier) const
{
    // The shortest length passed is 37, so a bare UUID of 36 characters without the person suffix
    // is turned away before the book is asked.
    if (!namesPerson(identifier, UuidLength + 1)) {
        qCWarning(lcModel) << "id length is too short, can't get AB";
        return std::nullopt;
    }
    AddressBook &book = ClientAddressBook::book();
    if (std::optional<ContactCard> person = book.personForUniqueId(identifier))
        return person;
    // A card may also name its client in the custom property that setClientId() writes. If several
    // people carry the same value, the last one is taken.
    const QList<ContactCard> people = book.peopleWithCustomValue(ClientAddressBook::ClientIdProperty, identifier);
    if (people.isEmpty())
        return std::nullopt;
    return people.last();
}

// Takes the first clear answer: an equal identifier or custom property matches, two different
// first names exclude, an equal e-mail matches, and after that the last names must be equal and
// the companies must not contradict each other. A client Ann Lee without a company thus matches a
// card for Ann Lee of any organization.
bool ClientList::clientMatchesAttributesOfABRecord(const Client &client, const ContactCard &person)
{
    if (client.uniqueIdentifier() == person.uniqueId)
        return true;
    const auto custom = person.customFields.constFind(ClientAddressBook::ClientIdProperty);
    if (custom != person.customFields.cend() && sameText(client.uniqueIdentifier(), *custom))
        return true;
    const QString personFirst = textOrNil(person.firstName);
    // A first name missing on either side excludes nobody. The test stands before the e-mail test
    // so that two people who share one address but have different first names stay apart.
    if (!client.firstName().isNull() && !personFirst.isNull() && client.firstName() != personFirst)
        return false;
    if (sameText(textOrNil(client.email()), textOrNil(person.primaryEmail())))
        return true;
    // sameText() refuses null, so without a last name on both sides there is no match by name.
    if (!sameText(client.lastName(), textOrNil(person.lastName)))
        return false;
    const QString organization = textOrNil(person.organization);
    if (client.clientCompany().isNull() || sameText(client.clientCompany(), organization))
        return true;
    // The client has a company here and the card's is not the same, so only a card without an
    // organization still matches.
    return organization.isNull();
}

bool ClientList::clientExistsInTovakGroup(const ContactCard &person)
{
    // Without a clients group nobody is in it; the group is not created just to answer this.
    const std::optional<ContactGroup> group = ClientAddressBook::clientsGroup();
    return group && ClientAddressBook::book().isMember(group->uniqueId, person.uniqueId);
}

bool ClientList::clientExistsForABRecord(const ContactCard &person) const
{
    for (const ClientEntryPtr &entry : m_clients) {
        if (entry->uniqueIdentifier() == person.uniqueId)
            return true;
        const auto *client = dynamic_cast<const Client *>(entry.get());
        if (client && clientMatchesAttributesOfABRecord(*client, person))
            return true;
    }
    return false;
}

// Searches twice: an equal identifier, in groups as well, goes before a match by attributes, which
// is tried only on clients that are rows of their own. With a single pass, a namesake earlier in
// the list could be taken for the person.
ClientPtr ClientList::clientMatchingRecord(const ContactCard &person) const
{
    ClientPtr found;
    int matches = 0;
    // Runs on after a hit to count duplicates; if two clients share the identifier, the last one
    // is returned and a warning is logged.
    for (const ClientPtr &client : addressBookClients()) {
        if (client->uniqueIdentifier() == person.uniqueId) {
            found = client;
            ++matches;
        }
    }
    if (matches > 1)
        qCWarning(lcModel).noquote() << u"found more than one client with id %1"_s.arg(person.uniqueId);
    if (found)
        return found;
    for (const ClientEntryPtr &entry : m_clients) {
        if (entry->isClientGroup() || entry->isAllClient())
            continue;
        const auto client = std::dynamic_pointer_cast<Client>(entry);
        if (client && clientMatchesAttributesOfABRecord(*client, person))
            return client;
    }
    return {};
}

// Tries three ways in turn: a client known by the person's identifier is refreshed from the card,
// one that matches by attributes takes over the person's identifier, and otherwise a new client is
// made from the card. If the identifier belongs to a group, nothing happens.
void ClientList::updateClientMatchingRecord(const ContactCard &person)
{
    const ClientEntryPtr known = Client::clientForId(person.uniqueId);
    if (known && known->isClientGroup())
        return;
    if (const auto client = std::dynamic_pointer_cast<Client>(known)) {
        client->setAddressBookPropertiesFromRecord(person);
        return;
    }
    if (const ClientPtr client = clientMatchingRecord(person)) {
        client->setUniqueIdentifier(person.uniqueId);
        ClientAddressBook::setClientId(person.uniqueId, client->uniqueIdentifier());
        // Entered again after the change of identifier, so that Client::clientForId() finds the
        // client under the new one.
        Client::addClient(client);
        return;
    }
    qCInfo(lcModel).noquote() << u"couldn't find client with id %1, going to create one from an AB record"_s.arg(person.uniqueId);
    const ClientPtr client = Client::initWithAddressBookRecord(person);
    insertInClients(client, -1);
    client->setLinkedToAB(true);
    DataServiceHooks::current().refreshClientsOfAllConnectedUsers();
}

void ClientList::synchronizeWithAddressBook()
{
    AddressBook &book = ClientAddressBook::book();
    // Only people in the clients group are matched, so a card outside it never becomes a client
    // here. A group that has to be made is empty and leaves nobody to match.
    if (const std::optional<ContactGroup> group = ClientAddressBook::clientsGroup()) {
        for (const ContactCard &person : book.members(group->uniqueId))
            updateClientMatchingRecord(person);
    } else {
        book.addGroup(addressBookGroupName());
        m_needToSaveAddressBook = true;
    }
    // Runs after the matching, in which a client may have taken over the identifier of an existing
    // person; checked earlier, it would lose its link.
    checkLocalClientsForABPresence();
}

// Only clears links: a client whose person is found keeps the value it has.
void ClientList::checkLocalClientsForABPresence()
{
    for (const ClientPtr &client : addressBookClients()) {
        if (client->uniqueIdentifier().isEmpty() || !recordForIdentifier(client->uniqueIdentifier()))
            client->setLinkedToAB(false);
    }
}

// Puts every client whose person is in the book into the clients group, which is made if need be.
// synchronizeWithAddressBook() looks only at that group's members, so this comes before it.
void ClientList::addStrandedClientsToAddressBookGroup()
{
    const std::optional<ContactGroup> group = addressBookClientsGroup();
    if (!group) {
        qCWarning(lcModel) << "ack, we have a nil address book group";
        return;
    }
    for (const ClientPtr &client : addressBookClients())
        addClientToAddressBookGroup(*client, *group);
}

void ClientList::addClientToAddressBookGroup(const Client &client, const ContactGroup &group)
{
    const QString identifier = client.uniqueIdentifier();
    if (!namesPerson(identifier, ShortestGroupableId)) {
        qCWarning(lcModel) << "client id not less than 37, didn't get client from AB";
        return;
    }
    AddressBook &book = ClientAddressBook::book();
    // Tested from left to right: the person must exist and not be a member yet, and only an
    // addition that succeeds asks for a save.
    if (book.personForUniqueId(identifier) && !book.isMember(group.uniqueId, identifier) && book.addMember(group.uniqueId, identifier))
        m_needToSaveAddressBook = true;
}

void ClientList::addClientToAddressBookGroupNamed(const Client &client, const QString &name)
{
    AddressBook &book = ClientAddressBook::book();
    const QList<ContactGroup> groups = book.groupsNamed(name);
    if (groups.isEmpty()) {
        book.addGroup(addressBookGroupName());
        QString error;
        if (!book.save(&error))
            qCWarning(lcModel).noquote() << "server: couldn't save the address book" << error;
        m_needToSaveAddressBook = true;
        return;
    }
    // Any identifier that is not empty is tried here, whatever its length, unlike in
    // addClientToAddressBookGroup().
    const QString identifier = client.uniqueIdentifier();
    if (!identifier.isEmpty() && book.personForUniqueId(identifier) && !book.isMember(groups.first().uniqueId, identifier)
        && book.addMember(groups.first().uniqueId, identifier))
        m_needToSaveAddressBook = true;
}

void ClientList::removeFromAddressBookGroup(const Client *client)
{
    const std::optional<ContactGroup> group = ClientAddressBook::clientsGroup();
    if (!group) {
        qCWarning(lcModel) << "couldn't find address book group 'Juvo Clients' to remove client from it";
        return;
    }
    // Null is allowed: removeInClients() passes the result of a cast, which is null for an entry
    // that is no Client.
    if (!client || !namesPerson(client->uniqueIdentifier(), ShortestGroupableId))
        return;
    AddressBook &book = ClientAddressBook::book();
    if (book.personForUniqueId(client->uniqueIdentifier()) && book.removeMember(group->uniqueId, client->uniqueIdentifier()))
        m_needToSaveAddressBook = true;
}

bool ClientList::clientExistsInAddressBook(const Client &client) const
{
    return ClientAddressBook::book().personForUniqueId(client.uniqueIdentifier()).has_value();
}

void ClientList::doSyncWithAddressBookSequence()
{
    if (!m_fileError.isEmpty()) {
        // The clients are unknown: matching people against an empty list would make a
        // new client of every person and relink their cards.
        qCWarning(lcModel) << "server: the clients file was refused, the address book is left alone";
        return;
    }
    // While the user is checked out, clients and people are not matched; the steps for the
    // version, the save and the observer still run.
    if (!userIsCheckedout()) {
        addStrandedClientsToAddressBookGroup();
        synchronizeWithAddressBook();
    }
    // Lists of version 1 or 2 become 3 and are written right away, so the next load finds the new
    // version in the file.
    if (m_versionNumber < 3) {
        m_versionNumber = 3;
        writeToDisk();
    }
    saveAddressBookIfNecessary();
    // The callback captures this list, so the observer is kept as a member and must not outlive
    // it. After a refused file this line is not reached and no observer is set up.
    m_addressBookObserver = ScopedObserver(AddressBook::kDatabaseChangedExternallyNotification, &ClientAddressBook::book(),
                                           [this](const Notification &notification) { addressBookChangedExternally(notification); });
}

void ClientList::addressBookChangedExternally(const Notification &notification)
{
    const QVariantMap &info = notification.userInfo;
    // A notification that names no inserted, updated or deleted record gives nothing to match, and
    // the clients file is not written for it.
    if (info.value(AddressBook::kInsertedRecordsKey).toList().isEmpty() && info.value(AddressBook::kUpdatedRecordsKey).toList().isEmpty()
        && info.value(AddressBook::kDeletedRecordsKey).toList().isEmpty())
        return;
    AddressBook &book = ClientAddressBook::book();
    if (const std::optional<ContactGroup> group = ClientAddressBook::clientsGroup()) {
        // Clients whose person has dropped out of the group are put back first, because the sync
        // below sees only the group's members.
        for (const ClientEntryPtr &entry : std::as_const(m_clients)) {
            if (entry->isAllClient() || entry->isClientGroup() || entry->uniqueIdentifier().isEmpty())
                continue;
            const std::optional<ContactCard> person = book.personForUniqueId(entry->uniqueIdentifier());
            if (person && !clientExistsInTovakGroup(*person) && book.addMember(group->uniqueId, person->uniqueId))
                m_needToSaveAddressBook = true;
        }
        synchronizeWithAddressBook();
        DataServiceHooks::current().refreshClientsOfAllConnectedUsers();
    } else {
        book.addGroup(addressBookGroupName());
        m_needToSaveAddressBook = true;
    }
    // Stores what the sync changed in the clients. The address book is only marked here, and a
    // later saveAddressBookIfNecessary() saves it.
    writeToDisk();
}

// --- Backup and restore of people ---

QVariantList ClientList::clientsBackupInfo() const
{
    QVariantList backup;
    for (const ClientPtr &client : addressBookClients())
        backup.append(client->backupInfo());
    return backup;
}

void ClientList::removeAllClientsFromAddressBook()
{
    AddressBook &book = ClientAddressBook::book();
    // Removes the cards only; the clients stay in the list. The book is saved once, after the
    // loop.
    for (const ClientPtr &client : addressBookClients()) {
        if (book.personForUniqueId(client->uniqueIdentifier()))
            book.removeRecord(client->uniqueIdentifier());
    }
    QString error;
    if (!book.save(&error))
        qCWarning(lcModel).noquote() << "server: couldn't save the address book" << error;
}

// Restores each backed-up person from its vCard: the present card goes, the stored one is added as
// a new person, and the client takes over the identifier that person gets. An entry that cannot be
// read or added is logged and the loop goes on with the next.
void ClientList::replaceABPeopleWithBackupedInfo(const QVariantList &backup)
{
    AddressBook &book = ClientAddressBook::book();
    const std::optional<ContactGroup> group = addressBookClientsGroup();
    for (const QVariant &element : backup) {
        const QVariantMap record = element.toMap();
        const QByteArray card = record.value(ClientKeys::VCardRepresentation).toByteArray();
        const QString identifier = record.value(ClientKeys::UniqueIdentifier).toString();
        // Entries without card data and the all-clients row have no person to restore.
        if (card.isEmpty() || identifier == AllClient::Identifier)
            continue;
        const auto client = std::dynamic_pointer_cast<Client>(Client::clientForId(identifier));
        // The identifier in the backup and the one the client has now may differ, so both are
        // looked up; a card left behind would stand beside the restored one.
        if (namesPerson(identifier, ShortestGroupableId) && book.personForUniqueId(identifier))
            book.removeRecord(identifier);
        if (client && book.personForUniqueId(client->uniqueIdentifier()))
            book.removeRecord(client->uniqueIdentifier());
        QString error;
        std::optional<ContactCard> person = book.personFromVCard(card, &error);
        if (!person) {
            qCWarning(lcModel).noquote() << u"server: couldn't restore the person of client %1: %2"_s.arg(identifier, error);
            continue;
        }
        // Cleared so that the person comes in under a new identifier, which is read back from the
        // card once addPerson() has succeeded.
        person->uniqueId.clear();
        if (!book.addPerson(*person)) {
            qCWarning(lcModel).noquote() << u"server: couldn't restore the person of client %1"_s.arg(identifier);
            continue;
        }
        if (client) {
            // The client has to follow the person's new identifier, and entering it in the table
            // again lets Client::clientForId() find it there.
            client->setUniqueIdentifier(person->uniqueId);
            Client::addClient(client);
        }
        if (group)
            book.addMember(group->uniqueId, person->uniqueId);
    }
    QString error;
    if (!book.save(&error))
        qCWarning(lcModel).noquote() << "server: couldn't save the address book" << error;
}

// --- Matching clients ---

bool ClientList::clientMatchesAttributesOfClient(const Client &client, const Client &other)
{
    // QString equality takes null and empty as the same, so two clients without a first name
    // agree, while a name on one side only keeps them apart. A company that is null on either side
    // is no obstacle.
    return client.lastName() == other.lastName() && client.firstName() == other.firstName()
        && (client.clientCompany() == other.clientCompany() || client.clientCompany().isNull() || other.clientCompany().isNull());
}

ClientPtr ClientList::clientMatchingClient(const Client &client) const
{
    for (const ClientEntryPtr &entry : m_clients) {
        const auto other = std::dynamic_pointer_cast<Client>(entry);
        // The client is told from the others by its address, so one that is already in the list
        // does not match itself. Only rows are searched, not the members of groups, and the first
        // match wins.
        if (other && other.get() != &client && !other->isAllClient() && clientMatchesAttributesOfClient(client, *other))
            return other;
    }
    return {};
}
