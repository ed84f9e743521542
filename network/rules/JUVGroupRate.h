#pragma once

#include "model/hooks/GroupRateHooks.h"
#include "network/rules/JUVUserSetting.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <optional>

// A rate group: named list of users with a rate each. A client or a project names the
// group that applies to it; one group may be the default.
class JUVGroupRate
    : public QObject
    , public Archivable
    , public GroupRate
{
    Q_OBJECT

public:
    static const QString ArchiveClassName; // "JUVGroupRate"

    // Enters itself in the class-wide table. A new group starts with a copy of the
    // manager's recent users (their rates included).
    JUVGroupRate();
    ~JUVGroupRate() override;
    // A group of nobody, for unarchiving.
    struct Empty
    {
    };
    explicit JUVGroupRate(Empty);

    QString name() const { return m_name; }
    void setName(const QString &name);
    bool isDefault() const { return m_isDefault; }
    // No save; makeDefault saves.
    void setIsDefault(bool isDefault) { m_isDefault = isDefault; }
    QString uniqueIdentifier() const override { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier);

    QList<JUVUserSettingPtr> users() const { return m_users; }
    void setUsers(const QList<JUVUserSettingPtr> &users);
    void insertObjectInUsersAtIndex(const JUVUserSettingPtr &user, qsizetype index);
    void removeObjectFromUsersAtIndex(qsizetype index);

    // Toggles: the default group stops being one; any other group becomes the only default.
    void makeDefault();

    // The rate of the first user named by the registration's "clientName"; none when rate
    // groups are off, the user is not in this group or has no rate.
    QVariant rateForConnectedUserInfo(const QVariantMap &registration) const override;

    static void addGroupRate(JUVGroupRate *group);
    static JUVGroupRate *groupRateForId(const QString &identifier);
    static void removeGroupRateForKey(const QString &identifier);

    static void registerArchiveClasses();
    QString archiveClassName() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    void watch(const JUVUserSettingPtr &user);

    QString m_name;
    QList<JUVUserSettingPtr> m_users;
    bool m_isDefault = false;
    QString m_uniqueIdentifier;
};

using JUVGroupRatePtr = std::shared_ptr<JUVGroupRate>;

// The rate groups of a workgroup server, kept in the data folder file "Connected Users
// Settings". Changes happen on the main thread; each one takes a snapshot of the whole list
// there and hands it to one worker, which writes snapshots in order, skipping those already
// superseded, so the file always ends with the last state.
class JUVGroupRateManager
    : public QObject
    , public GroupRateHooks
{
    Q_OBJECT

public:
    static const QString FileName; // "Connected Users Settings"

    static JUVGroupRateManager &sharedGroupRateManager();
    // Tests: waits for the saves and drops the shared manager.
    static void resetSharedGroupRateManager();

    JUVGroupRateManager();
    ~JUVGroupRateManager() override;

    static QString savePath();
    void loadFromDisk();
    bool writeToDisk();

    QList<JUVGroupRatePtr> groupRates() const { return m_groupRates; }
    // No save.
    void setGroupRates(const QList<JUVGroupRatePtr> &groups) { m_groupRates = groups; }
    void insertObjectInGroupRatesAtIndex(const JUVGroupRatePtr &group, qsizetype index);
    void removeObjectFromGroupRatesAtIndex(qsizetype index);
    void replaceObjectInGroupRatesAtIndex(qsizetype index, const JUVGroupRatePtr &group);

    bool usesGroupRates() const { return m_usesGroupRates; }
    // Writes at once.
    void setUsesGroupRates(bool uses);

    // The last group marked default, or null.
    const JUVGroupRate *defaultGroupRate() const override;
    const GroupRate *groupRateForId(const QString &identifier) const override;
    // The users of the last group when it has any, else the users of the permission rules.
    QList<JUVUserSettingPtr> recentUsers() const;

    // The administration window's undo: registers an action by name with the code that
    // undoes it. Without one nothing is registered.
    using UndoRegistrar = std::function<void(const QString &name, std::function<void()> undo)>;
    void setUndoRegistrar(UndoRegistrar registrar) { m_undoRegistrar = std::move(registrar); }

    // Takes a snapshot now and saves it on the worker.
    void saveInSeparateThread();
    // Waits until every requested save is written.
    void waitForSaves();

private:
    QByteArray snapshot(QString *error) const;
    void writeSnapshots();

    QList<JUVGroupRatePtr> m_groupRates;
    bool m_usesGroupRates = false;
    UndoRegistrar m_undoRegistrar;
    QThreadPool m_saver;
    QMutex m_saveLock;
    std::optional<QByteArray> m_pendingSnapshot;
    bool m_saverQueued = false;
    const GroupRateHooks *m_replacedHooks = nullptr;
};
