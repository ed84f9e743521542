/*
 * Lets a group of clients answer like a single client by asking its members anew on each call.
 * Sums, status and the timer flag are therefore not cached, and a change in a member shows at the
 * next call. The outline title is the exception: it is stored, and rebuilt when members are set or
 * inserted and after an archive is read. Archiving packs everything into one dictionary; reading
 * checks that dictionary first and then hands it to setValuesForKeysWithDictionary().
 */
#include "transfer/clients/ClientGroupSpec.h"

#include "foundation/objects/Ordering.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/clients/ClientKeys.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/Logging.h"
#include "transfer/clients/ClientSpec.h"

#include <algorithm>

using namespace Qt::StringLiterals;
namespace GK = ClientGroupKeys;

const QString ClientGroupSpec::ArchiveClassName = u"ClientGroupSpec"_s;

namespace {

const QString FolderIcon = u"folder"_s;
constexpr int FolderIconSide = 20;

// Status codes from the most urgent: overdue invoices, pending, open work, settled.
constexpr int StatusUrgency[] = {5, 3, 4, 2};
constexpr int NoProjectsStatus = 1;

// Runs during static initialisation and reads ArchiveClassName, so it has to stay below that
// definition.
const bool g_clientGroupSpecRegistered = (ClientGroupSpec::registerArchiveClass(), true);

// Turns a hidden figure into an invalid QVariant, so that readers of the properties can tell "not
// shown" from a zero.
template<typename T>
QVariant optionalGroupValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

ClientGroupSpec::ClientGroupSpec() = default;

ClientGroupSpec::~ClientGroupSpec() = default;

void ClientGroupSpec::registerArchiveClass()
{
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<ClientGroupSpec>(ArchiveClassName);
}

QStringList ClientGroupSpec::archiveClassNames()
{
    registerArchiveClass();
    // The group's own name is added to those of ClientSpec because the members are archived inside
    // the group.
    return QStringList{ArchiveClassName} + ClientSpec::archiveClassNames();
}

void ClientGroupSpec::encodeWithCoder(KeyedArchiver &coder) const
{
    QVariantList members;
    // Each member is wrapped as an ArchivablePtr, the type that reading asks for when it unpacks
    // the list; a QVariant holding another pointer type would not match there.
    for (const auto &member : m_children)
        members.append(QVariant::fromValue(ArchivablePtr(member)));
    QVariantMap values{
        {GK::Children, members}, {GK::ClientStatus, clientStatus()}, {GK::ClientAvailable, m_clientAvailable}, {GK::IsClientGroup, m_isClientGroup}};
    // Tests for null, not for empty: an empty name is written, while one that was never set is
    // left out.
    if (!m_name.isNull())
        values.insert(GK::Name, m_name);
    if (!m_uniqueIdentifier.isNull()) {
        values.insert(GK::UniqueIdentifier, m_uniqueIdentifier);
        // Both keys carry the same identifier, and both setters write the same field, so the order
        // in which they are read back does not matter.
        values.insert(GK::AddressBookId, m_uniqueIdentifier);
    }
    coder.encodeValue(values, GK::Dictionary);
}

bool ClientGroupSpec::initWithCoder(KeyedUnarchiver &coder)
{
    const QVariant values = coder.decodeValue(GK::Dictionary);
    if (values.typeId() != QMetaType::QVariantMap) {
        coder.fail(u"a client group copy holds no dictionary"_s);
        return false;
    }
    const QVariantMap dictionary = values.toMap();
    // A missing key is accepted and leaves its field as it was; only a key that is present with
    // another type makes the reading fail.
    const auto wrong = [&dictionary](const QString &key, int type) { return dictionary.contains(key) && dictionary.value(key).typeId() != type; };
    if (wrong(GK::Name, QMetaType::QString) || wrong(GK::UniqueIdentifier, QMetaType::QString) || wrong(GK::AddressBookId, QMetaType::QString)
        || wrong(GK::Children, QMetaType::QVariantList) || wrong(GK::ClientStatus, QMetaType::LongLong) || wrong(GK::ClientAvailable, QMetaType::Bool)
        || wrong(GK::IsClientGroup, QMetaType::Bool)) {
        coder.fail(u"a value of a client group copy has the wrong type"_s);
        return false;
    }
    // setValuesForKeysWithDictionary() would silently leave out a member that is no client, so the
    // list is checked here first. Up to this point nothing in the group has been changed, and a
    // refused archive leaves it as it was.
    for (const QVariant &member : dictionary.value(GK::Children).toList()) {
        if (!std::dynamic_pointer_cast<ClientSpec>(member.value<ArchivablePtr>())) {
            coder.fail(u"a member of a client group copy is no client copy"_s);
            return false;
        }
    }
    setValuesForKeysWithDictionary(dictionary);
    // setName() does not rebuild the title, and the name may be taken after the members, so the
    // title is made again once all keys are in.
    refreshDisplayClientNameAttributedString();
    return true;
}

void ClientGroupSpec::setValuesForKeysWithDictionary(const QVariantMap &dictionary)
{
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        // The members have no Q_PROPERTY, so they are unpacked by hand instead of going through
        // takeValueForKey().
        if (it.key() == GK::Children) {
            QList<std::shared_ptr<ClientSpec>> members;
            for (const QVariant &member : it.value().toList()) {
                if (auto client = std::dynamic_pointer_cast<ClientSpec>(member.value<ArchivablePtr>()))
                    members.append(client);
            }
            setChildren(members);
        } else if (!takeValueForKey(it.value(), it.key())) {
            qCWarning(lcSpec) << "a client group copy takes no value for" << it.key();
        }
    }
}

QByteArray ClientGroupSpec::data() const
{
    QString error;
    const QByteArray archive = KeyedArchiver::archivedData(*this, &error);
    if (archive.isEmpty())
        qCWarning(lcSpec).noquote() << "cannot archive the copy of client group" << m_uniqueIdentifier << error;
    return archive;
}

ClientGroupSpecPtr ClientGroupSpec::initWithData(const QByteArray &data)
{
    QString error;
    // The result is also null when the archive reads well but holds an object of another class;
    // the error is then empty, and the warning says so in its own words.
    auto group = std::dynamic_pointer_cast<ClientGroupSpec>(KeyedUnarchiver::unarchivedObject(data, archiveClassNames(), &error));
    if (!group)
        qCWarning(lcSpec).noquote() << "cannot read a client group copy:" << (error.isEmpty() ? u"not a client group"_s : error);
    return group;
}

// ---- Members

std::shared_ptr<ClientSpec> ClientGroupSpec::childAtIndex(qsizetype index) const
{
    return index >= 0 && index < m_children.size() ? m_children.at(index) : nullptr;
}

void ClientGroupSpec::setChildren(const QList<std::shared_ptr<ClientSpec>> &children)
{
    m_children = children;
    // weak_from_this().lock() yields null while no shared_ptr owns the group, and the members then
    // get no parent. Have the group owned by a shared_ptr before giving it members. The list must
    // hold no null pointers, as they are dereferenced here and in every sum.
    for (const auto &member : std::as_const(m_children))
        member->setParent(weak_from_this().lock());
    refreshDisplayClientNameAttributedString();
}

void ClientGroupSpec::insertObjectInChildrenAtIndex(const std::shared_ptr<ClientSpec> &client, qsizetype index)
{
    if (!client)
        return;
    // An index out of range appends: with three members, both -1 and 7 become 3.
    if (index < 0 || index > m_children.size())
        index = m_children.size();
    m_children.insert(index, client);
    client->setParent(weak_from_this().lock());
    refreshDisplayClientNameAttributedString();
}

// ---- Figures

int ClientGroupSpec::clientStatus() const
{
    // The outer loop runs over the codes, not the members, so the order of StatusUrgency decides:
    // members with 4 and 3 give 3, although 4 is the larger number. A group without members falls
    // through to 1.
    for (const int status : StatusUrgency) {
        if (std::any_of(m_children.cbegin(), m_children.cend(), [status](const auto &m) { return m->clientStatus() == status; }))
            return status;
    }
    return NoProjectsStatus;
}

Decimal ClientGroupSpec::balance() const
{
    Decimal sum;
    for (const auto &member : m_children)
        sum = sum + member->balance().value_or(Decimal());
    return sum;
}

Decimal ClientGroupSpec::overdueBalance() const
{
    Decimal sum;
    for (const auto &member : m_children)
        sum = sum + member->overdueBalance();
    return sum;
}

qint64 ClientGroupSpec::numberOverdueInvoices() const
{
    qint64 sum = 0;
    for (const auto &member : m_children)
        sum += member->numberOverdueInvoices().value_or(0);
    return sum;
}

qint64 ClientGroupSpec::numberOverdueStatements() const
{
    qint64 sum = 0;
    for (const auto &member : m_children)
        sum += member->numberOverdueStatements().value_or(0);
    return sum;
}

double ClientGroupSpec::unbilledProjectsTotal() const
{
    double sum = 0;
    for (const auto &member : m_children)
        sum += member->unbilledProjectsTotal();
    return sum;
}

qint64 ClientGroupSpec::numberOfOpenProjects() const
{
    qint64 sum = 0;
    for (const auto &member : m_children)
        sum += member->numberOfOpenProjects();
    return sum;
}

std::optional<Decimal> ClientGroupSpec::permissionsBalance() const
{
    // A rule that is set hides the figure; balance() itself ignores the rules, so anything shown
    // to the user should come from here.
    if (InterfaceHooks::current().permissionRuleIsSet(u"displayBalance"_s))
        return std::nullopt;
    return balance();
}

std::optional<Decimal> ClientGroupSpec::permissionsOverdueBalance() const
{
    if (InterfaceHooks::current().permissionRuleIsSet(u"displayBalance"_s))
        return std::nullopt;
    return overdueBalance();
}

std::optional<double> ClientGroupSpec::permissionsUnbilledProjectsTotal() const
{
    if (InterfaceHooks::current().permissionRuleIsSet(u"projectEarnings"_s))
        return std::nullopt;
    return unbilledProjectsTotal();
}

bool ClientGroupSpec::timerRunning() const
{
    return std::any_of(m_children.cbegin(), m_children.cend(), [](const auto &m) { return m->timerRunning(); });
}

bool ClientGroupSpec::hasOverdueInvoicesOrNonZeroBalance() const
{
    // Overdue invoices count whatever the permission rules say, while a balance counts only if the
    // user may see it. With no overdue invoices and a balance of 50, the answer is true only while
    // "displayBalance" is not set.
    if (numberOverdueInvoices() > 0)
        return true;
    if (balance().isZero())
        return false;
    return permissionsBalance().has_value();
}

// ---- Outline

void ClientGroupSpec::refreshDisplayClientNameAttributedString()
{
    setDisplayClientNameAttributedString(
        ClientSpec::outlineTitle(displayClientName(), numberOverdueStatements(), numberOverdueInvoices(), balance(), permissionsBalance().has_value()));
}

QColor ClientGroupSpec::color() const
{
    return ClientSpec::outlineColor(numberOverdueInvoices(), balance());
}

ClientListEntry::Image ClientGroupSpec::clientImage() const
{
    return {FolderIcon, {}, QSize(FolderIconSide, FolderIconSide)};
}

int ClientGroupSpec::compareClientStatus(int otherStatus) const
{
    const int status = clientStatus();
    if (status != 5 && otherStatus == 5)
        return -1;
    // Codes are compared as numbers here, not by their place in StatusUrgency, where 3 comes ahead
    // of 4.
    return Ordering::compare(status, otherStatus);
}

QVariant ClientGroupSpec::permissionsBalanceValue() const
{
    return optionalGroupValue(permissionsBalance());
}

QVariant ClientGroupSpec::permissionsOverdueBalanceValue() const
{
    return optionalGroupValue(permissionsOverdueBalance());
}

QVariant ClientGroupSpec::permissionsUnbilledProjectsTotalValue() const
{
    return optionalGroupValue(permissionsUnbilledProjectsTotal());
}
