/*
 * Keeps groups of users with their rates, finds a connecting user's rate, and stores the groups as
 * a keyed archive inside an XML property list. Groups register themselves by identifier in a table
 * that does not own them, while the shared manager owns the ordered list. Edits to a group or its
 * users ask the manager to save: it encodes the whole state on the calling thread, and a single
 * worker writes the newest snapshot. Loading must not reach back for the shared manager, since the
 * first load runs inside its constructor.
 */
#include "network/rules/JUVGroupRate.h"

#include "foundation/SharedInstances.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/FolderSync.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"
#include "network/NetLogging.h"
#include "network/maintenance/BackupRestoreController.h"
#include "network/rules/JUVPermissionsManager.h"

#include <QDir>
#include <QHash>
#include <QMutexLocker>
#include <QPointer>
#include <QSaveFile>
#include <QUuid>

#include <memory>

using namespace Qt::StringLiterals;

const QString JUVGroupRate::ArchiveClassName = u"JUVGroupRate"_s;
const QString JUVGroupRateManager::FileName = u"Connected Users Settings"_s;

namespace {

const QString GroupIdentifierKey = u"uniqueIdentifier"_s;
const QString GroupUsersKey = u"users"_s;
const QString GroupNameKey = u"name"_s;
const QString GroupIsDefaultKey = u"isDefault"_s;
const QString GroupRatesKey = u"groupRates"_s;
const QString UsesGroupRatesKey = u"usesGroupRates"_s;

// The QPointer turns null when its group is destroyed, so a lookup never answers a dangling group.
QHash<QString, QPointer<JUVGroupRate>> &groupsById()
{
    static QHash<QString, QPointer<JUVGroupRate>> table;
    return table;
}

SharedInstance<JUVGroupRateManager> &sharedGroupRateSlot()
{
    static constinit SharedInstance<JUVGroupRateManager> instance(SharedInstances::Stage::Connection);
    return instance;
}

// The class names handed to the unarchiver. The permission user setting belongs here because a new
// group may copy its users from the permissions manager's list.
QStringList groupRateArchiveClasses()
{
    return {JUVGroupRate::ArchiveClassName, JUVUserSetting::ArchiveClassName, JUVPermissionUserSetting::ArchiveClassName};
}

// A deep copy through an archive, so a new group's users are its own.
QList<JUVUserSettingPtr> copiedUsers(const QList<JUVUserSettingPtr> &users)
{
    // If the copy cannot be unarchived the result is an empty list, and the new group simply
    // starts without users.
    const std::optional<QVariant> copy = KeyedUnarchiver::unarchivedValue(KeyedArchiver::archivedObjects(users), nullptr, groupRateArchiveClasses());
    QList<JUVUserSettingPtr> copies;
    for (const QVariant &each : copy ? copy->toList() : QVariantList()) {
        if (auto user = std::dynamic_pointer_cast<JUVUserSetting>(each.value<ArchivablePtr>()))
            copies.append(user);
    }
    return copies;
}

JUVGroupRateManager &groupRateManager()
{
    return JUVGroupRateManager::sharedGroupRateManager();
}

} // namespace

// ---- JUVGroupRate

JUVGroupRate::JUVGroupRate(Empty)
    : m_uniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
    // Used for unarchiving, so it leaves the manager alone: while the manager's constructor loads
    // the file its slot is still empty, and asking for it would build another manager, which would
    // load the file again, without end.
    addGroupRate(this);
}

JUVGroupRate::JUVGroupRate()
    : JUVGroupRate(Empty{})
{
    // The new group is not in the manager's list yet, so the users copied are those of the group
    // that was last before it.
    setUsers(copiedUsers(groupRateManager().recentUsers()));
}

JUVGroupRate::~JUVGroupRate()
{
    // Another group may have registered under the same identifier since; its entry must survive
    // this group's end.
    if (groupsById().value(m_uniqueIdentifier) == this)
        groupsById().remove(m_uniqueIdentifier);
}

void JUVGroupRate::setName(const QString &name)
{
    m_name = name;
    groupRateManager().saveInSeparateThread();
}

void JUVGroupRate::setUniqueIdentifier(const QString &identifier)
{
    // The old entry has to go before the identifier changes, or the group would stay findable
    // under both. Unarchiving relies on this to swap the identifier made at construction for the
    // stored one.
    if (groupsById().value(m_uniqueIdentifier) == this)
        groupsById().remove(m_uniqueIdentifier);
    m_uniqueIdentifier = identifier;
    addGroupRate(this);
}

void JUVGroupRate::watch(const JUVUserSettingPtr &user)
{
    connect(user.get(), &JUVUserSetting::valueChanged, this, [](const QString &key) {
        if (key == u"name"_s || key == u"rate"_s)
            groupRateManager().saveInSeparateThread();
    });
}

// Does not save, because construction and unarchiving come through here.
void JUVGroupRate::setUsers(const QList<JUVUserSettingPtr> &users)
{
    // A user present in both the old and the new list would otherwise be connected twice, and each
    // change would then save twice.
    for (const JUVUserSettingPtr &old : std::as_const(m_users))
        disconnect(old.get(), nullptr, this, nullptr);
    m_users = users;
    for (const JUVUserSettingPtr &user : users)
        watch(user);
}

void JUVGroupRate::insertObjectInUsersAtIndex(const JUVUserSettingPtr &user, qsizetype index)
{
    // An index equal to the size is allowed and appends.
    if (!user || index < 0 || index > m_users.size())
        return;
    watch(user);
    m_users.insert(index, user);
    groupRateManager().saveInSeparateThread();
}

void JUVGroupRate::removeObjectFromUsersAtIndex(qsizetype index)
{
    if (index < 0 || index >= m_users.size())
        return;
    disconnect(m_users.at(index).get(), nullptr, this, nullptr);
    m_users.removeAt(index);
    groupRateManager().saveInSeparateThread();
}

void JUVGroupRate::makeDefault()
{
    // "The default" is the one defaultGroupRate answers, so of two marked groups the
    // earlier becomes the only default rather than losing its flag.
    const bool wasDefault = groupRateManager().defaultGroupRate() == this;
    for (const JUVGroupRatePtr &group : groupRateManager().groupRates())
        group->setIsDefault(false);
    // Works as a toggle: calling this on the current default leaves no default at all. With groups
    // 0 and 2 both marked, 2 is the default, so a call on 0 makes 0 the only one, while a call on
    // 2 clears both. The test has to come before the loop, which wipes the flags it reads.
    m_isDefault = !wasDefault;
    groupRateManager().saveInSeparateThread();
}

// An invalid QVariant stands for "no rate": rates are switched off, no user has that name, or the
// user has none set. The first user with the name decides, so a later one of the same name is not
// looked at.
QVariant JUVGroupRate::rateForConnectedUserInfo(const QVariantMap &registration) const
{
    if (!groupRateManager().usesGroupRates())
        return {};
    const QString name = registration.value(u"clientName"_s).toString();
    for (const JUVUserSettingPtr &user : m_users) {
        if (user->name() == name)
            return user->rate() ? QVariant::fromValue(*user->rate()) : QVariant();
    }
    return {};
}

void JUVGroupRate::addGroupRate(JUVGroupRate *group)
{
    if (group && !group->uniqueIdentifier().isEmpty())
        groupsById().insert(group->uniqueIdentifier(), group);
}

JUVGroupRate *JUVGroupRate::groupRateForId(const QString &identifier)
{
    return groupsById().value(identifier).data();
}

void JUVGroupRate::removeGroupRateForKey(const QString &identifier)
{
    groupsById().remove(identifier);
}

void JUVGroupRate::registerArchiveClasses()
{
    JUVUserSetting::registerArchiveClasses();
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass(ArchiveClassName, {u"NSObject"_s}, [] { return std::make_shared<JUVGroupRate>(Empty{}); });
}

void JUVGroupRate::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(m_uniqueIdentifier, GroupIdentifierKey);
    QList<ArchivablePtr> users(m_users.cbegin(), m_users.cend());
    coder.encodeObjectList(users, GroupUsersKey);
    coder.encodeString(m_name, GroupNameKey);
    coder.encodeBool(m_isDefault, GroupIsDefaultKey);
}

bool JUVGroupRate::initWithCoder(KeyedUnarchiver &coder)
{
    // An archive without an identifier keeps the one made at construction, so the group stays
    // registered either way.
    const QString identifier = coder.decodeString(GroupIdentifierKey);
    if (!identifier.isEmpty())
        setUniqueIdentifier(identifier);
    QList<JUVUserSettingPtr> users;
    for (const ArchivablePtr &each : coder.decodeObjectList(GroupUsersKey)) {
        auto user = std::dynamic_pointer_cast<JUVUserSetting>(each);
        if (!user) {
            // One foreign object fails the whole group rather than quietly shortening its user
            // list.
            coder.fail(u"a rate group's user is not a user setting"_s);
            return false;
        }
        users.append(user);
    }
    setUsers(users);
    // Assigned directly, since setName() would start a save and ask for the shared manager in the
    // middle of a load.
    m_name = coder.decodeString(GroupNameKey);
    m_isDefault = coder.decodeBool(GroupIsDefaultKey);
    return !coder.hasError();
}

// ---- JUVGroupRateManager

JUVGroupRateManager &JUVGroupRateManager::sharedGroupRateManager()
{
    auto &slot = sharedGroupRateSlot();
    if (!slot)
        slot = std::make_unique<JUVGroupRateManager>();
    return *slot;
}

void JUVGroupRateManager::resetSharedGroupRateManager()
{
    sharedGroupRateSlot().reset();
}

JUVGroupRateManager::JUVGroupRateManager()
{
    JUVGroupRate::registerArchiveClasses();
    // With one thread, two snapshots are never written by the pool at the same time.
    m_saver.setMaxThreadCount(1);
    m_replacedHooks = GroupRateHooks::exchange(this);
    // A failed restore left the files as they were.
    NotificationCenter::defaultCenter().addObserver(this, u"RestoreDidFinish"_s, nullptr, [this](const Notification &notification) {
        // A notification without the key counts as a success and reloads.
        if (notification.userInfo.value(BackupRestoreController::SucceededKey, true).toBool())
            loadFromDisk();
    });
    loadFromDisk();
}

JUVGroupRateManager::~JUVGroupRateManager()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // The queued task uses this object's members, so it must end before they are destroyed.
    waitForSaves();
    // If other hooks were put in place in the meantime, they stay.
    if (&GroupRateHooks::current() == this)
        GroupRateHooks::setCurrent(m_replacedHooks);
}

QString JUVGroupRateManager::savePath()
{
    return DataFolder::savePath();
}

void JUVGroupRateManager::loadFromDisk()
{
    QString error;
    const QString path = QDir(savePath()).filePath(FileName);
    const std::optional<QVariant> file = QFile::exists(path) ? PropertyList::readFile(path, &error) : std::nullopt;
    if (!file && QFile::exists(path))
        qCWarning(lcNetServer).noquote() << "server: the rate groups do not read:" << error;
    const QVariantMap stored = file ? file->toMap() : QVariantMap();
    // The flag is taken before the groups are checked, so a missing or unreadable file turns it
    // off. The groups in memory are replaced only after their archive has been read.
    m_usesGroupRates = stored.value(UsesGroupRatesKey).toBool();
    if (!stored.contains(GroupRatesKey)) {
        qCInfo(lcNetServer) << "user setting data from disk is nil, could be first launch scenario";
        return;
    }
    const std::optional<QVariant> list = KeyedUnarchiver::unarchivedValue(stored.value(GroupRatesKey).toByteArray(), &error, groupRateArchiveClasses());
    if (!list) {
        qCWarning(lcNetServer).noquote() << "server: the rate groups do not unarchive:" << error;
        return;
    }
    QList<JUVGroupRatePtr> groups;
    for (const QVariant &each : list->toList()) {
        if (auto group = std::dynamic_pointer_cast<JUVGroupRate>(each.value<ArchivablePtr>()))
            groups.append(group);
    }
    m_groupRates = groups;
}

// Empty data means the encoding failed. Both save paths then stop before touching the pending
// snapshot, so the file on disk is not replaced.
QByteArray JUVGroupRateManager::snapshot(QString *error) const
{
    const QByteArray archive = KeyedArchiver::archivedObjects(m_groupRates, error);
    if (archive.isEmpty())
        return {};
    return PropertyList::toXml(QVariantMap{{GroupRatesKey, archive}, {UsesGroupRatesKey, m_usesGroupRates}}, error);
}

bool JUVGroupRateManager::writeToDisk()
{
    QString error;
    const QByteArray data = snapshot(&error);
    if (data.isEmpty()) {
        qCWarning(lcNetServer).noquote() << "server: the rate groups were not written:" << error;
        return false;
    }
    // Through the worker, so an older snapshot cannot land after this one.
    {
        QMutexLocker locker(&m_saveLock);
        m_pendingSnapshot = data;
    }
    // A worker already running may pick up the snapshot just placed. If none was queued, it is
    // still pending after the wait, and the call below writes it on this thread.
    waitForSaves();
    writeSnapshots();
    return true;
}

// The encoding happens here, on the caller's thread, so the worker sees only finished bytes and
// never the live groups. Saves merge: three renames during a slow write leave one pending
// snapshot, the third, and one further write.
void JUVGroupRateManager::saveInSeparateThread()
{
    QString error;
    const QByteArray data = snapshot(&error);
    if (data.isEmpty()) {
        qCWarning(lcNetServer).noquote() << "server: the rate groups were not written:" << error;
        return;
    }
    QMutexLocker locker(&m_saveLock);
    m_pendingSnapshot = data;
    if (!m_saverQueued) {
        m_saverQueued = true;
        m_saver.start([this] { writeSnapshots(); });
    }
}

void JUVGroupRateManager::writeSnapshots()
{
    const QString folder = savePath();
    for (;;) {
        QByteArray data;
        {
            QMutexLocker locker(&m_saveLock);
            if (!m_pendingSnapshot) {
                // Cleared under the same lock as the check for a pending snapshot. A save arriving
                // now either is seen by this loop or finds the flag false and starts a new task;
                // apart, a snapshot could be left lying.
                m_saverQueued = false;
                return;
            }
            // The lock covers only the taking of the data, so callers that save are not held up by
            // the disk.
            data = *std::exchange(m_pendingSnapshot, std::nullopt);
        }
        QDir().mkpath(folder);
        // QSaveFile writes to a temporary file and replaces the real one on commit, so a failed
        // write leaves the previous file whole.
        QSaveFile file(QDir(folder).filePath(FileName));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush() || !file.commit())
            qCWarning(lcNetServer).noquote() << "server: the rate groups were not written:" << writeFailure(file);
    }
}

void JUVGroupRateManager::waitForSaves()
{
    m_saver.waitForDone();
}

void JUVGroupRateManager::insertObjectInGroupRatesAtIndex(const JUVGroupRatePtr &group, qsizetype index)
{
    if (!group || index < 0 || index > m_groupRates.size())
        return;
    if (m_undoRegistrar) {
        // Held weakly, so the undo entry does not keep a group alive, and searched for again by
        // pointer, since its index may have shifted by then.
        std::weak_ptr<JUVGroupRate> weak = group;
        m_undoRegistrar(tr("Add Group Rate"), [this, weak] {
            if (const JUVGroupRatePtr added = weak.lock(); added && m_groupRates.contains(added))
                removeObjectFromGroupRatesAtIndex(m_groupRates.indexOf(added));
        });
    }
    m_groupRates.insert(index, group);
    saveInSeparateThread();
}

void JUVGroupRateManager::removeObjectFromGroupRatesAtIndex(qsizetype index)
{
    if (index < 0 || index >= m_groupRates.size())
        return;
    const JUVGroupRatePtr group = m_groupRates.at(index);
    // Here the undo entry owns the group, which may have no other owner once it is off the list.
    // The index is capped: a group removed from 3 goes back at 1 if only one group is left.
    if (m_undoRegistrar)
        m_undoRegistrar(tr("Delete Group Rate"), [this, group, index] { insertObjectInGroupRatesAtIndex(group, std::min(index, m_groupRates.size())); });
    m_groupRates.removeAt(index);
    saveInSeparateThread();
}

void JUVGroupRateManager::replaceObjectInGroupRatesAtIndex(qsizetype index, const JUVGroupRatePtr &group)
{
    if (group && index >= 0 && index < m_groupRates.size())
        m_groupRates.replace(index, group);
}

void JUVGroupRateManager::setUsesGroupRates(bool uses)
{
    m_usesGroupRates = uses;
    // Written before returning, unlike the edits that go through the worker.
    writeToDisk();
}

const JUVGroupRate *JUVGroupRateManager::defaultGroupRate() const
{
    // Searched from the back, so the last marked group wins when several carry the flag.
    for (auto it = m_groupRates.crbegin(); it != m_groupRates.crend(); ++it) {
        if ((*it)->isDefault())
            return it->get();
    }
    return nullptr;
}

const GroupRate *JUVGroupRateManager::groupRateForId(const QString &identifier) const
{
    return JUVGroupRate::groupRateForId(identifier);
}

// The users a new group starts from: those of the last group, or the permissions manager's list
// when there is no group or the last one is empty. The users are shared, not copied; the
// constructor makes the copies.
QList<JUVUserSettingPtr> JUVGroupRateManager::recentUsers() const
{
    if (!m_groupRates.isEmpty() && !m_groupRates.last()->users().isEmpty())
        return m_groupRates.last()->users();
    const QList<JUVPermissionUserSettingPtr> listed = JUVPermissionsManager::sharedPermissionsManager().permissionUserSettings();
    return QList<JUVUserSettingPtr>(listed.cbegin(), listed.cend());
}
