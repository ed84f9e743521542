/*
 * Holds the rules of the listed users in memory, mirrors them to a property list on disk, and
 * answers login and rule questions from the memory copy. The constructor loads the file, and a
 * successful restore loads it again. Edits arrive either through the list's own methods or through
 * the valueChanged signal of a listed setting, which watch connects. Both routes end in a file
 * write and permissionsChanged, so a setting has to be connected exactly once while it is listed
 * and disconnected when it leaves.
 */
#include "network/rules/JUVPermissionsManager.h"

#include "foundation/SharedInstances.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"
#include "network/NetLogging.h"
#include "network/maintenance/BackupRestoreController.h"
#include "network/rules/PermissionRuleKeys.h"

#include <QDir>

#include <memory>

using namespace Qt::StringLiterals;

const QString JUVPermissionsManager::FileName = u"Connected Users Permissions"_s;

namespace {

const QString PermissionSettingsKey = u"permissionUserSettings"_s;
const QString OnlyListedUsersKey = u"onlyAllowListedUsers"_s;

SharedInstance<JUVPermissionsManager> &sharedPermissionsSlot()
{
    static constinit SharedInstance<JUVPermissionsManager> instance(SharedInstances::Stage::Connection);
    return instance;
}

} // namespace

const QStringList &JUVPermissionsManager::ruleKeys()
{
    namespace PR = PermissionRuleKeys;
    // Built on the first call rather than at program start, so the list does not depend on the
    // order in which the key strings of other sources are initialized.
    static const QStringList keys{PR::CreateClients,   PR::DeleteClients,    PR::CreateProjects,  PR::EditProjects,    PR::DeleteProjects,
                                  PR::DeleteJobEvents, PR::CreateInvoices,   PR::CreateEstimates, PR::CreateReports,   PR::ClientBilling,
                                  PR::JobEventRate,    PR::JobEventEarnings, PR::DisplayBalance,  PR::ProjectEarnings, PR::CheckoutFromServer};
    return keys;
}

JUVPermissionsManager &JUVPermissionsManager::sharedPermissionsManager()
{
    auto &slot = sharedPermissionsSlot();
    // The slot stays empty until the constructor has returned. Code that runs during construction,
    // such as the unarchiving in loadFromDisk, must therefore not call this function, or it would
    // start building a second manager.
    if (!slot)
        slot = std::make_unique<JUVPermissionsManager>();
    return *slot;
}

void JUVPermissionsManager::resetSharedPermissionsManager()
{
    // Destroys the manager, so references taken earlier from sharedPermissionsManager dangle
    // afterwards.
    sharedPermissionsSlot().reset();
}

JUVPermissionsManager::JUVPermissionsManager()
{
    // Has to come before loadFromDisk, whose unarchiving looks the classes up by name.
    JUVUserSetting::registerArchiveClasses();
    // A failed restore left the files as they were.
    NotificationCenter::defaultCenter().addObserver(this, u"RestoreDidFinish"_s, nullptr, [this](const Notification &notification) {
        // A notification that lacks the key counts as a success and reloads.
        if (notification.userInfo.value(BackupRestoreController::SucceededKey, true).toBool())
            loadFromDisk();
    });
    loadFromDisk();
}

JUVPermissionsManager::~JUVPermissionsManager()
{
    // The observer's lambda captures this, so it must not outlive the manager.
    NotificationCenter::defaultCenter().removeObserver(this);
}

QString JUVPermissionsManager::savePath()
{
    return DataFolder::savePath();
}

void JUVPermissionsManager::loadFromDisk()
{
    const QString path = QDir(savePath()).filePath(FileName);
    if (!QFile::exists(path)) {
        qCInfo(lcNetServer) << "user permissions data from disk is nil, could be first launch scenario";
        m_onlyAllowListedUsers = false;
        return;
    }
    QString error;
    const std::optional<QVariant> file = PropertyList::readFile(path, &error);
    const QVariantMap stored = file ? file->toMap() : QVariantMap();
    m_onlyAllowListedUsers = stored.value(OnlyListedUsersKey).toBool();
    if (!file)
        qCWarning(lcNetServer).noquote() << "server: the permission rules do not read:" << error;
    QList<JUVPermissionUserSettingPtr> settings;
    if (stored.contains(PermissionSettingsKey)) {
        // Only the two named classes are accepted from the file.
        const std::optional<QVariant> list = KeyedUnarchiver::unarchivedValue(stored.value(PermissionSettingsKey).toByteArray(), &error,
                                                                              {JUVPermissionUserSetting::ArchiveClassName, JUVUserSetting::ArchiveClassName});
        if (!list)
            qCWarning(lcNetServer).noquote() << "server: the permission rules do not unarchive:" << error;
        for (const QVariant &each : list ? list->toList() : QVariantList()) {
            // An entry that is not a permission setting, a plain JUVUserSetting for example, is
            // skipped; the others keep their order.
            if (auto setting = std::dynamic_pointer_cast<JUVPermissionUserSetting>(each.value<ArchivablePtr>()))
                settings.append(setting);
        }
    }
    // Replaces the list without saving. Inserting the entries one by one would write the file
    // after each, with a list still incomplete.
    setPermissionUserSettings(settings);
    Q_EMIT permissionsChanged();
}

bool JUVPermissionsManager::writeToDisk() const
{
    QString error;
    const QByteArray archive = KeyedArchiver::archivedObjects(m_permissionUserSettings, &error);
    QDir().mkpath(savePath());
    const QVariantMap file{{PermissionSettingsKey, archive}, {OnlyListedUsersKey, m_onlyAllowListedUsers}};
    // An empty archive means that archiving failed. The test comes first so that the file on disk
    // is then left as it was.
    if (archive.isEmpty() || !PropertyList::writeFile(QDir(savePath()).filePath(FileName), file, PropertyList::Format::Xml, &error)) {
        qCWarning(lcNetServer).noquote() << "server: the permission rules were not written:" << error;
        return false;
    }
    return true;
}

// Listeners are told even when the write failed, because the rules in memory have changed and are
// the ones applied.
void JUVPermissionsManager::save()
{
    writeToDisk();
    Q_EMIT permissionsChanged();
}

void JUVPermissionsManager::watch(const JUVPermissionUserSettingPtr &setting)
{
    // A name is written by the setting itself; a changed rule is written here.
    connect(setting.get(), &JUVUserSetting::valueChanged, this, [this](const QString &key) {
        // Example: setRule sends "rulesDictionary", which writes the file and then signals. A
        // rename sends "name" and only signals here, because setName writes the file right after
        // the signal; saving here too would write it twice.
        if (key != u"name"_s)
            save();
        else
            Q_EMIT permissionsChanged();
    });
}

void JUVPermissionsManager::setPermissionUserSettings(const QList<JUVPermissionUserSettingPtr> &settings)
{
    // A setting found in both the old and the new list would otherwise be connected twice and save
    // twice for each change.
    for (const JUVPermissionUserSettingPtr &old : std::as_const(m_permissionUserSettings))
        disconnect(old.get(), nullptr, this, nullptr);
    m_permissionUserSettings = settings;
    for (const JUVPermissionUserSettingPtr &setting : settings)
        watch(setting);
}

void JUVPermissionsManager::insertObjectInPermissionUserSettingsAtIndex(const JUVPermissionUserSettingPtr &setting, qsizetype index)
{
    // An index equal to the size appends: with three users, 0 to 3 are valid here, but only 0 to 2
    // when removing or replacing.
    if (!setting || index < 0 || index > m_permissionUserSettings.size())
        return;
    m_permissionUserSettings.insert(index, setting);
    watch(setting);
    save();
}

void JUVPermissionsManager::removeObjectFromPermissionUserSettingsAtIndex(qsizetype index)
{
    if (index < 0 || index >= m_permissionUserSettings.size())
        return;
    // The setting may live on through another shared pointer; still connected, its later changes
    // would keep writing this file.
    disconnect(m_permissionUserSettings.at(index).get(), nullptr, this, nullptr);
    m_permissionUserSettings.removeAt(index);
    save();
}

void JUVPermissionsManager::replaceObjectInPermissionUserSettingsAtIndex(qsizetype index, const JUVPermissionUserSettingPtr &setting)
{
    if (!setting || index < 0 || index >= m_permissionUserSettings.size())
        return;
    // Disconnecting before watch also covers replacing a setting with itself, which ends with one
    // connection, not two.
    disconnect(m_permissionUserSettings.at(index).get(), nullptr, this, nullptr);
    m_permissionUserSettings.replace(index, setting);
    watch(setting);
    save();
}

void JUVPermissionsManager::setOnlyAllowListedUsers(bool only)
{
    m_onlyAllowListedUsers = only;
    save();
}

std::optional<QVariantMap> JUVPermissionsManager::permissionSettingsForConnectedUserInfo(const QVariantMap &registration) const
{
    const QString name = registration.value(u"clientName"_s).toString();
    // A registration without a name is nobody's, whatever an older file lists.
    if (name.isEmpty())
        return std::nullopt;
    // Names are compared exactly, case included. A listed user without rules yields an empty map,
    // which is not the same as no value: mayRegister admits the first and, when only listed users
    // are allowed, turns away the second.
    for (const JUVPermissionUserSettingPtr &setting : m_permissionUserSettings) {
        if (setting->name() == name)
            return setting->rulesDictionary();
    }
    return std::nullopt;
}

bool JUVPermissionsManager::mayRegister(const QVariantMap &registration) const
{
    // With the flag off the list is not consulted, so a registration without a name passes as
    // well.
    return !m_onlyAllowListedUsers || permissionSettingsForConnectedUserInfo(registration).has_value();
}

bool JUVPermissionsManager::canUseName(const QString &name, const JUVUserSetting *self)
{
    if (name.trimmed().isEmpty())
        return false;
    for (const JUVPermissionUserSettingPtr &setting : sharedPermissionsManager().m_permissionUserSettings) {
        // Compared by address, so a listed setting may keep its own name; with no self given, a
        // match with any listed setting refuses the name.
        if (setting.get() != self && setting->name() == name)
            return false;
    }
    return true;
}
