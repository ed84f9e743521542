#pragma once

#include "network/rules/JUVUserSetting.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The permission rules of a workgroup server: the rules of each listed user by name, in the
// administrator's order, and whether only listed users may log in. Kept in the data folder
// file "Connected Users Permissions"; every change is written at once, so a crash never
// brings back a looser rule.
class JUVPermissionsManager : public QObject
{
    Q_OBJECT

public:
    static const QString FileName; // "Connected Users Permissions"

    // The rule keys; YES under a key forbids, a missing key allows.
    static const QStringList &ruleKeys();
    // Whether the rules forbid what the key names.
    static bool forbids(const QVariantMap &rules, const QString &key) { return rules.value(key).toBool(); }

    static JUVPermissionsManager &sharedPermissionsManager();
    // Tests: drops the shared manager; the next use loads the file again.
    static void resetSharedPermissionsManager();

    JUVPermissionsManager();
    ~JUVPermissionsManager() override;

    static QString savePath();
    void loadFromDisk();
    bool writeToDisk() const;

    QList<JUVPermissionUserSettingPtr> permissionUserSettings() const { return m_permissionUserSettings; }
    // No save: for loading and for tests.
    void setPermissionUserSettings(const QList<JUVPermissionUserSettingPtr> &settings);
    void insertObjectInPermissionUserSettingsAtIndex(const JUVPermissionUserSettingPtr &setting, qsizetype index);
    void removeObjectFromPermissionUserSettingsAtIndex(qsizetype index);
    void replaceObjectInPermissionUserSettingsAtIndex(qsizetype index, const JUVPermissionUserSettingPtr &setting);

    bool onlyAllowListedUsers() const { return m_onlyAllowListedUsers; }
    void setOnlyAllowListedUsers(bool only);

    // The rules of the first listed user named by the registration's "clientName"; none for
    // an unlisted user.
    std::optional<QVariantMap> permissionSettingsForConnectedUserInfo(const QVariantMap &registration) const;
    static std::optional<QVariantMap> permissionSettingsForConnectedUser(const QVariantMap &registration)
    {
        return sharedPermissionsManager().permissionSettingsForConnectedUserInfo(registration);
    }
    // Whether a network client with this registration may log in.
    bool mayRegister(const QVariantMap &registration) const;
    // False for an empty name and when another listed user than `self` has the name.
    static bool canUseName(const QString &name, const JUVUserSetting *self = nullptr);

Q_SIGNALS:
    // After any change of the rules or of who is listed, the file's reload included.
    void permissionsChanged();

private:
    void watch(const JUVPermissionUserSettingPtr &setting);
    void save();

    QList<JUVPermissionUserSettingPtr> m_permissionUserSettings;
    bool m_onlyAllowListedUsers = false;
};
