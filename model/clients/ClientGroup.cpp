/*
 * Keeps a folder of clients and answers for it by asking its members. Records go through
 * readRecord on the way in and dictionary() on the way out, for the clients file and for keyed
 * archives alike; storedFormError is meant to have accepted a record before it is read. Members
 * point back to the group without owning it, so inserting, removing and destroying keep that
 * pointer in step. Insertion and removal also maintain the class-wide client table and post the
 * relationship change.
 */
#include "model/clients/ClientGroup.h"

#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/Logging.h"
#include "model/clients/Client.h"
#include "model/clients/ClientKeys.h"
#include "model/clients/ClientList.h"
#include "model/store/StoredDictionary.h"

using namespace Qt::StringLiterals;
namespace GK = ClientGroupKeys;

const QString ClientGroup::ArchiveClassName = u"ClientGroup"_s;

namespace {
const QString FolderIconName = u"folder"_s;
constexpr int IconSide = 20;
} // namespace

ClientGroup::ClientGroup()
    : m_uniqueIdentifier(generateUniqueId())
{
}

ClientGroup::~ClientGroup()
{
    // Members are shared and may outlive the group, so their pointer back is cleared. One that has
    // been given to another group since keeps its new parent.
    for (const ClientPtr &child : std::as_const(m_children)) {
        if (child->parent() == this)
            child->setParent(nullptr);
    }
}

QString ClientGroup::storedFormError(const QVariantMap &record)
{
    const QString error = StoredForm::typeError(record, GK::Stored);
    if (!error.isEmpty())
        return error;
    // The group's own keys are checked first, then each member's record by the client's own check,
    // so one bad member refuses the whole group.
    return StoredForm::arrayOfDictionariesError(record, GK::Children, Client::storedFormError);
}

ClientGroupPtr ClientGroup::loadWithDictionary(const QVariantMap &record)
{
    auto group = std::make_shared<ClientGroup>();
    group->readRecord(record);
    return group;
}

void ClientGroup::readRecord(const QVariantMap &record)
{
    // Members come from their own records below, never through the generic pass.
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        if (it.key() != GK::Children)
            takeValueForKey(it.value(), it.key());
    }
    // Reading a record replaces the members held so far instead of adding to them.
    m_children.clear();
    // Each client goes in at the current size, which keeps the order of the record; the insertion
    // also sets its parent and enters it in the client table.
    for (const QVariant &member : StoredDictionary(record, "ClientGroup").array(GK::Children))
        insertObjectInChildrenAtIndex(Client::loadWithDictionary(member.toMap()), m_children.size());
}

QVariantMap ClientGroup::dictionary()
{
    QVariantMap record;
    for (const StoredForm::KeyKind &stored : GK::Stored) {
        const QString &key = stored.key;
        if (key == GK::Children) {
            QVariantList children;
            for (const ClientPtr &child : std::as_const(m_children))
                children.append(child->dictionary());
            record.insert(key, children);
            continue;
        }
        const QVariant value = valueForKey(key);
        // A null string is left out, while an empty one that is not null is written. Reading such
        // a record leaves the property at its default, since readRecord only visits the keys that
        // are there.
        if (value.isValid() && !(value.typeId() == QMetaType::QString && value.toString().isNull()))
            record.insert(key, value);
    }
    return record;
}

QString ClientGroup::archiveClassName() const
{
    return ArchiveClassName;
}

void ClientGroup::encodeWithCoder(KeyedArchiver &coder) const
{
    // The cast is needed because dictionary() is declared non-const, while encoding is const.
    coder.encodeValue(const_cast<ClientGroup *>(this)->dictionary(), GK::Dictionary);
}

bool ClientGroup::initWithCoder(KeyedUnarchiver &coder)
{
    const QVariant value = coder.decodeValue(GK::Dictionary);
    if (coder.hasError())
        return false;
    // A value that is no dictionary gets an error text of its own, so readRecord below is only
    // reached with a map that passed the check.
    const QString error = value.typeId() == QMetaType::QVariantMap ? storedFormError(value.toMap()) : u"no dictionary"_s;
    if (!error.isEmpty()) {
        coder.fail(u"bad client group: "_s + error);
        return false;
    }
    readRecord(value.toMap());
    return true;
}

void ClientGroup::registerArchiveClass()
{
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<ClientGroup>(ArchiveClassName);
}

// Reaches the members held now; a client inserted later keeps its own flag.
void ClientGroup::setClientAvailable(bool available)
{
    m_clientAvailable = available;
    for (const ClientPtr &child : std::as_const(m_children))
        child->setClientAvailable(available);
}

ClientListEntry::Image ClientGroup::clientImage() const
{
    return {FolderIconName, {}, QSize(IconSide, IconSide)};
}

void ClientGroup::setChildren(const QList<ClientPtr> &children)
{
    m_children = children;
    for (const ClientPtr &child : std::as_const(m_children))
        child->setParent(this);
}

ClientPtr ClientGroup::childAtIndex(qsizetype index) const
{
    return index >= 0 && index < m_children.size() ? m_children[index] : ClientPtr();
}

void ClientGroup::insertObjectInChildrenAtIndex(const ClientPtr &client, qsizetype index)
{
    if (!client)
        return;
    client->setParent(this);
    // A negative index counts as the end too: with three members both -1 and 7 become 3, and the
    // notification carries that corrected index.
    if (index < 0 || index > m_children.size())
        index = m_children.size();
    Client::addClient(client);
    m_children.insert(index, client);
    notifyKeyedRelationshipValueAdded(this, ChangeNotifications::RelationshipValueAdded, QVariant::fromValue(ClientEntryPtr(client)), quint32(index));
}

void ClientGroup::removeObjectInChildren(const ClientPtr &client)
{
    if (!client || !m_children.contains(client)) {
        qCWarning(lcModel) << "couldn't find child in client group, can't delete";
        return;
    }
    ClientList::sharedInstance().removeFromAddressBookGroup(client.get());
    // Taken before the removal, because the notification at the end reports where the member
    // stood.
    const qsizetype index = m_children.indexOf(client);
    client->setParent(nullptr);
    m_children.removeAt(index);
    Client::removeClient(client.get());
    notifyKeyedRelationshipValueRemoved(this, ChangeNotifications::RelationshipValueRemoved, QVariant::fromValue(ClientEntryPtr(client)), quint32(index));
}

// Calls one getter on every member through a pointer to a ClientListEntry method; the call is
// virtual, so the client's own override answers. projects() and projectIds() are const and do not
// fit this pointer type, which is why they loop for themselves.
template<class T>
QList<T> ClientGroup::joined(QList<T> (ClientListEntry::*getter)()) const
{
    QList<T> all;
    for (const ClientPtr &child : m_children)
        all.append(((*child).*getter)());
    return all;
}

QList<ProjectPtr> ClientGroup::projects() const
{
    QList<ProjectPtr> all;
    for (const ClientPtr &child : m_children)
        all.append(child->projects());
    return all;
}

QStringList ClientGroup::projectIds() const
{
    QStringList all;
    for (const ClientPtr &child : m_children)
        all.append(child->projectIds());
    return all;
}

QList<ProjectPtr> ClientGroup::allProjects()
{
    return joined(&ClientListEntry::allProjects);
}

QList<ProjectPtr> ClientGroup::specProjects()
{
    return joined(&ClientListEntry::specProjects);
}

QList<ArchivedInvoicePtr> ClientGroup::invoices()
{
    return joined(&ClientListEntry::invoices);
}

QList<ArchivedInvoicePtr> ClientGroup::estimates()
{
    return joined(&ClientListEntry::estimates);
}

QList<ArchivedInvoicePtr> ClientGroup::statements()
{
    return joined(&ClientListEntry::statements);
}

QList<ArchivedInvoicePtr> ClientGroup::invoiceReminders()
{
    return joined(&ClientListEntry::invoiceReminders);
}

QList<PaymentPtr> ClientGroup::payments()
{
    return joined(&ClientListEntry::payments);
}

QList<AccountActivityPtr> ClientGroup::accountActivities()
{
    return joined(&ClientListEntry::accountActivities);
}

QList<ArchivedInvoicePtr> ClientGroup::overdueInvoices()
{
    return joined(&ClientListEntry::overdueInvoices);
}

std::optional<Decimal> ClientGroup::overdueBalance()
{
    // Adds up the joined overdue invoices, not the members' own balances. An invoice without an
    // amount counts as zero, and no invoices give 0, not an empty optional.
    Decimal sum = Decimal::fromInt(0);
    for (const ArchivedInvoicePtr &invoice : overdueInvoices())
        sum += invoice->amount().value_or(Decimal::fromInt(0));
    return sum;
}

std::optional<Decimal> ClientGroup::displayBalance() const
{
    // A member without a balance counts as zero: 120, none and 30 give 150.
    Decimal sum = Decimal::fromInt(0);
    for (const ClientPtr &child : m_children)
        sum += child->displayBalance().value_or(Decimal::fromInt(0));
    return sum;
}

std::optional<qint64> ClientGroup::displayNumberOverdueInvoices() const
{
    qint64 sum = 0;
    for (const ClientPtr &child : m_children)
        sum += child->displayNumberOverdueInvoices().value_or(0);
    return sum;
}

bool ClientGroup::loadProjects()
{
    bool loaded = false;
    // The call stands before || so that it runs for every member; the other way round, the first
    // success would keep the rest from loading.
    for (const ClientPtr &child : std::as_const(m_children))
        loaded = child->loadProjects() || loaded;
    return loaded;
}

void ClientGroup::updateClientStatus()
{
    for (const ClientPtr &child : std::as_const(m_children))
        child->updateClientStatus();
}

bool ClientGroup::writePaymentsToDisk()
{
    bool written = true;
    // The call comes before && for the same reason: one failure makes the result false but does
    // not stop the other members from writing. An empty group reports true.
    for (const ClientPtr &child : std::as_const(m_children))
        written = child->writePaymentsToDisk() && written;
    return written;
}
