#pragma once

#include "foundation/numbers/Decimal.h"
#include "foundation/plist/Archivable.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

// A user of the workgroup server, known by the name a client registers with
// ("clientName"), with the user's rate inside a rate group.
class JUVUserSetting
    : public QObject
    , public Archivable
{
    Q_OBJECT

public:
    static const QString ArchiveClassName; // "JUVUserSetting"

    JUVUserSetting();
    ~JUVUserSetting() override;

    QString name() const { return m_name; }
    // False, keeping the old name, when the name is empty (after the "Name Required"
    // alert) or another listed user of the permission rules has it (after "Name In Use"). Renaming to the current name is allowed.
    // A rename writes the permissions file.
    bool setName(const QString &name);
    std::optional<Decimal> rate() const { return m_rate; }
    void setRate(const std::optional<Decimal> &rate);
    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { m_uniqueIdentifier = identifier; }

    // The class-wide table of settings by name.
    static void addUserSetting(JUVUserSetting *setting);
    static void removeUserSettingForKey(const QString &name);
    static JUVUserSetting *userSettingForId(const QString &name);

    static void registerArchiveClasses();
    QString archiveClassName() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

Q_SIGNALS:
    // "name", "rate" or "rulesDictionary".
    void valueChanged(const QString &key);

private:
    QString m_name;
    std::optional<Decimal> m_rate;
    QString m_uniqueIdentifier;
};

using JUVUserSettingPtr = std::shared_ptr<JUVUserSetting>;

// A listed user of the permission rules: rule key -> YES forbids.
class JUVPermissionUserSetting : public JUVUserSetting
{
    Q_OBJECT

public:
    static const QString ArchiveClassName; // "JUVPermissionUserSetting"

    QVariantMap rulesDictionary() const { return m_rulesDictionary; }
    void setRulesDictionary(const QVariantMap &rules);
    // Sets one rule; forbids when true.
    void setRule(const QString &key, bool forbids);

    QString archiveClassName() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    QVariantMap m_rulesDictionary;
};

using JUVPermissionUserSettingPtr = std::shared_ptr<JUVPermissionUserSetting>;
