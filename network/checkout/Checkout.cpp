/*
 * Keeps the record of a check-out as property list files under the data folder. dictionary and
 * loadWithDictionary are the two directions of one format, and the load and write methods wrap
 * them for a given folder. A record starts in the check-out folder and is renamed into the folder
 * of old ones once used, which also drops the small owner file kept beside it. Paths are built
 * from the identifier through PathSafety, and where that yields no path nothing is read or
 * written.
 */
#include "network/checkout/Checkout.h"

#include "foundation/io/PathSafety.h"
#include "foundation/objects/DataManager.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "model/clients/ClientList.h"
#include "network/NetLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

const QString Checkout::CheckoutsFolderName = u"Checkouts"_s;
const QString Checkout::OldCheckoutsFolderName = u"Old-Checkouts"_s;
const QString Checkout::CheckoutOwnersFolderName = u"Checkout-Owners"_s;

namespace {
// These strings are the format of the files on disk: a changed one would leave stored records
// without that value. The identifier and user keys serve the owner file too.
const QString CheckoutIdentifierKey = u"uniqueIdentifier"_s;
const QString CheckoutUserKey = u"user"_s;
const QString CheckoutClientsKey = u"clients"_s;
const QString CheckoutCheckInDigestKey = u"checkInDigest"_s;
const QString CheckoutConflictsKey = u"conflicts"_s;
const QString ConflictRemoteEventsKey = u"remoteEvents"_s;
const QString ConflictProjectKey = u"project"_s;
const QString ConflictEventCodeKey = u"eventCode"_s;
} // namespace

Checkout::Checkout()
    : m_uniqueIdentifier(generateUniqueId())
{
}

QString Checkout::checkoutDirectory()
{
    return QDir(ClientList::savePath()).filePath(CheckoutsFolderName);
}

QString Checkout::oldCheckoutDirectory()
{
    return QDir(ClientList::savePath()).filePath(OldCheckoutsFolderName);
}

std::optional<QString> Checkout::pathIn(const QString &folder) const
{
    return PathSafety::identifierPath(folder, m_uniqueIdentifier);
}

QVariantMap Checkout::dictionary() const
{
    CheckoutClient::registerArchiveClasses();
    QVariantMap dictionary{
        {CheckoutIdentifierKey, m_uniqueIdentifier},
        {CheckoutUserKey, m_user},
        {CheckoutClientsKey, KeyedArchiver::archivedObjects(m_clients)},
    };
    // Digest and conflicts are written only when there are some, so a record not yet used has
    // neither key; loading reads a missing key as empty.
    if (!m_checkInDigest.isEmpty())
        dictionary.insert(CheckoutCheckInDigestKey, m_checkInDigest);
    if (!m_conflicts.isEmpty()) {
        QVariantList conflicts;
        for (const Conflict &conflict : m_conflicts) {
            conflicts.append(QVariantMap{
                {ConflictRemoteEventsKey, conflict.remoteEvents},
                {ConflictProjectKey, conflict.project},
                {ConflictEventCodeKey, conflict.eventCode},
            });
        }
        dictionary.insert(CheckoutConflictsKey, conflicts);
    }
    return dictionary;
}

std::optional<Checkout> Checkout::loadWithDictionary(const QVariantMap &dictionary)
{
    // The constructor has already made a new identifier, which stays when the dictionary names
    // none.
    Checkout checkout;
    if (dictionary.contains(CheckoutIdentifierKey))
        checkout.m_uniqueIdentifier = dictionary.value(CheckoutIdentifierKey).toString();
    checkout.m_user = dictionary.value(CheckoutUserKey).toString();
    checkout.m_checkInDigest = dictionary.value(CheckoutCheckInDigestKey).toByteArray();
    for (const QVariant &entry : dictionary.value(CheckoutConflictsKey).toList()) {
        const QVariantMap conflict = entry.toMap();
        checkout.m_conflicts.append({conflict.value(ConflictRemoteEventsKey).toByteArray(), conflict.value(ConflictProjectKey).toByteArray(),
                                     conflict.value(ConflictEventCodeKey).toInt()});
    }
    CheckoutClient::registerArchiveClasses();
    // The copies carry the stored objects' identifiers: they must not take their places.
    const DataManager::ClosedToAdditions closed;
    // The class names limit what the archive may bring in. The guard above lasts to the end of the
    // method, so it also covers adding the clients below.
    const std::optional<QVariant> clients
        = KeyedUnarchiver::unarchivedValue(dictionary.value(CheckoutClientsKey).toByteArray(), nullptr, CheckoutClient::archiveClassNames());
    if (!clients || clients->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    for (const QVariant &entry : clients->toList()) {
        const auto client = std::dynamic_pointer_cast<CheckoutClient>(entry.value<ArchivablePtr>());
        // One entry that is no CheckoutClient refuses the whole record: a snapshot short of a
        // client would give the check-in a wrong base to merge against.
        if (!client)
            return std::nullopt;
        checkout.addCheckoutClient(client);
    }
    return checkout;
}

std::optional<Checkout> Checkout::loadCheckoutWithId(const QString &identifier)
{
    return loadCheckoutFrom(checkoutDirectory(), identifier);
}

bool Checkout::checkoutFileExists(const QString &identifier)
{
    const std::optional<QString> path = PathSafety::identifierPath(checkoutDirectory(), identifier);
    return path && QFileInfo::exists(*path);
}

std::optional<Checkout> Checkout::loadUsedCheckoutWithId(const QString &identifier)
{
    return loadCheckoutFrom(oldCheckoutDirectory(), identifier);
}

std::optional<Checkout> Checkout::loadCheckoutFrom(const QString &folder, const QString &identifier)
{
    const std::optional<QString> path = PathSafety::identifierPath(folder, identifier);
    // A missing file is an ordinary answer and is not logged; a file that exists but does not read
    // is. Both give nothing, so a caller who must tell them apart asks checkoutFileExists.
    if (!path || !QFileInfo::exists(*path))
        return std::nullopt;
    const std::optional<QVariant> stored = PropertyList::readFile(*path);
    std::optional<Checkout> checkout;
    if (stored && stored->typeId() == QMetaType::QVariantMap)
        checkout = loadWithDictionary(stored->toMap());
    if (!checkout)
        qCWarning(lcNetServer).noquote() << u"server: dictionary in file %1 appears to be bad"_s.arg(identifier);
    return checkout;
}

bool Checkout::writeCheckoutToDisk() const
{
    return writeTo(checkoutDirectory());
}

bool Checkout::writeUsedCheckoutToDisk() const
{
    return writeTo(oldCheckoutDirectory());
}

bool Checkout::writeTo(const QString &folder) const
{
    const std::optional<QString> path = pathIn(folder);
    QString error;
    // The order counts: the path is tested before it is used, and the folder is made before the
    // file. The error text comes from the last step and is empty when an earlier one failed.
    if (!path || !QDir().mkpath(folder) || !PropertyList::writeFile(*path, dictionary(), PropertyList::Format::Xml, &error)) {
        qCWarning(lcNetServer).noquote() << u"Couldn't write checkout with ID of %1 to disk"_s.arg(m_uniqueIdentifier) << error;
        return false;
    }
    return true;
}

bool Checkout::moveToOldCheckoutsDirectory() const
{
    // QFile::rename would refuse an existing target, hence the C call below with encoded names.
    // Both paths come from the same identifier, so the file keeps its name.
    const std::optional<QString> source = pathIn(checkoutDirectory());
    const std::optional<QString> target = pathIn(oldCheckoutDirectory());
    if (!source || !target)
        return false;
    // rename(2) replaces a used snapshot of an earlier check-out by the same list in one
    // step, so a move that fails leaves that one in place too.
    if (QDir().mkpath(oldCheckoutDirectory()) && std::rename(QFile::encodeName(*source).constData(), QFile::encodeName(*target).constData()) == 0) {
        // Dropped after the rename, not before: if the move failed, the snapshot left behind would
        // have lost the record of who may check it in.
        removeOwnerOfCheckoutWithId(m_uniqueIdentifier);
        return true;
    }
    // Left where it is, a record with its digest still counts as used.
    qCWarning(lcNetServer) << "server: couldn't move used checkout to old-checkouts directory, leaving it in place";
    return false;
}

QString Checkout::ownersDirectory()
{
    return QDir(ClientList::savePath()).filePath(CheckoutOwnersFolderName);
}

bool Checkout::writeOwnerToDisk() const
{
    const std::optional<QString> path = pathIn(ownersDirectory());
    QString error;
    if (!path || !QDir().mkpath(ownersDirectory())
        || !PropertyList::writeFile(*path, QVariantMap{{CheckoutIdentifierKey, m_uniqueIdentifier}, {CheckoutUserKey, m_user}}, PropertyList::Format::Xml,
                                    &error)) {
        qCWarning(lcNetServer).noquote() << u"Couldn't write the owner of checkout with ID of %1 to disk"_s.arg(m_uniqueIdentifier) << error;
        return false;
    }
    return true;
}

std::optional<QString> Checkout::ownerOfCheckoutWithId(const QString &identifier)
{
    const std::optional<QString> path = PathSafety::identifierPath(ownersDirectory(), identifier);
    const std::optional<QVariant> stored = path ? PropertyList::readFile(*path) : std::nullopt;
    if (!stored || stored->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    // A record copied from another check-out names that one.
    const QVariantMap record = stored->toMap();
    const QString user = record.value(CheckoutUserKey).toString();
    // An empty user counts as no owner, so a caller does not get an answer that would match an
    // empty login name.
    if (record.value(CheckoutIdentifierKey).toString() != identifier || user.isEmpty())
        return std::nullopt;
    return user;
}

void Checkout::removeOwnerOfCheckoutWithId(const QString &identifier)
{
    // The result is not looked at: a record that is already gone needs no dropping.
    if (const std::optional<QString> path = PathSafety::identifierPath(ownersDirectory(), identifier))
        QFile::remove(*path);
}

void Checkout::insertInClients(const CheckoutClientPtr &client, qsizetype index)
{
    if (!client)
        return;
    // With two clients, indexes 0 to 2 are taken as given, and -1 or 3 becomes 2, the end.
    m_clients.insert(index < 0 || index > m_clients.size() ? m_clients.size() : index, client);
    // The lookup holds one client per identifier: a second with the same one replaces the first
    // here, while the list keeps both.
    m_checkoutClientsDict.insert(client->uniqueIdentifier(), client);
}

QList<ProjectPtr> Checkout::projects() const
{
    QList<ProjectPtr> projects;
    for (const CheckoutClientPtr &client : m_clients)
        projects += client->projects();
    return projects;
}
