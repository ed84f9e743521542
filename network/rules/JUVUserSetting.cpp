/*
 * Keeps a user's name, rate and rules, reports changes through valueChanged, and reads and writes
 * them as keyed archives. A class-wide table finds settings by name without owning them. Renaming
 * is the one change with a fixed course: the permissions manager approves the name, the table
 * entry moves, listeners are told, and the permissions file is written. The other setters only
 * store and signal, leaving any saving to whoever listens.
 */
#include "network/rules/JUVUserSetting.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "network/rules/JUVPermissionsManager.h"

#include <QHash>
#include <QPointer>
#include <QUuid>

using namespace Qt::StringLiterals;

const QString JUVUserSetting::ArchiveClassName = u"JUVUserSetting"_s;
const QString JUVPermissionUserSetting::ArchiveClassName = u"JUVPermissionUserSetting"_s;

namespace {

// These strings are both the archive keys and the arguments of valueChanged;
// JUVPermissionsManager::watch compares against "name", so a changed value affects stored files
// and saving alike.
const QString UserNameKey = u"name"_s;
const QString UserRateKey = u"rate"_s;
const QString UserRulesKey = u"rulesDictionary"_s;

// Never destroyed: settings that statics hold are destroyed at exit after a table made
// later would be, and each takes itself out of the table as it goes.
QHash<QString, QPointer<JUVUserSetting>> &settingsByName()
{
    static auto *table = new QHash<QString, QPointer<JUVUserSetting>>;
    return *table;
}

} // namespace

// The identifier is not archived, so an unarchived setting starts with a new one.
JUVUserSetting::JUVUserSetting()
    : m_uniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

JUVUserSetting::~JUVUserSetting()
{
    auto &table = settingsByName();
    // Another setting may have taken over the entry: if two were entered as "Ann", the table holds
    // the later one, and destroying the earlier must not remove it.
    if (!m_name.isEmpty() && table.value(m_name) == this)
        table.remove(m_name);
}

bool JUVUserSetting::setName(const QString &name)
{
    if (!JUVPermissionsManager::canUseName(name, this)) {
        if (name.trimmed().isEmpty())
            UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, QObject::tr("Name Required"),
                                                      QObject::tr("A user needs a name to log in with."));
        else
            UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, QObject::tr("Name In Use"),
                                                      QObject::tr("Please choose a different name."));
        return false;
    }
    // Must run while m_name is still the old name, or the old entry would go on leading to this
    // setting.
    removeUserSettingForKey(m_name);
    m_name = name;
    addUserSetting(this);
    Q_EMIT valueChanged(UserNameKey);
    JUVPermissionsManager::sharedPermissionsManager().writeToDisk();
    return true;
}

void JUVUserSetting::setRate(const std::optional<Decimal> &rate)
{
    m_rate = rate;
    Q_EMIT valueChanged(UserRateKey);
}

void JUVUserSetting::addUserSetting(JUVUserSetting *setting)
{
    // A setting already entered under the same name is replaced.
    if (setting && !setting->name().isEmpty())
        settingsByName().insert(setting->name(), setting);
}

void JUVUserSetting::removeUserSettingForKey(const QString &name)
{
    if (!name.isEmpty())
        settingsByName().remove(name);
}

JUVUserSetting *JUVUserSetting::userSettingForId(const QString &name)
{
    return name.isEmpty() ? nullptr : settingsByName().value(name).data();
}

void JUVUserSetting::registerArchiveClasses()
{
    // The checks let several owners call this, in any order and repeatedly.
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<JUVUserSetting>(ArchiveClassName);
    if (!Archivable::isRegistered(JUVPermissionUserSetting::ArchiveClassName))
        Archivable::registerClass<JUVPermissionUserSetting>(JUVPermissionUserSetting::ArchiveClassName, {ArchiveClassName, u"NSObject"_s});
}

void JUVUserSetting::encodeWithCoder(KeyedArchiver &coder) const
{
    // No rate is stored as a missing key, which keeps it distinct from a rate of 0.
    if (m_rate)
        coder.encodeDecimal(*m_rate, UserRateKey);
    coder.encodeString(m_name, UserNameKey);
}

bool JUVUserSetting::initWithCoder(KeyedUnarchiver &coder)
{
    if (coder.containsValueForKey(UserRateKey)) {
        const Decimal rate = coder.decodeDecimal(UserRateKey);
        // A rate that is not a number is dropped, leaving the user without one, and the rest still
        // loads.
        if (!rate.isNaN())
            m_rate = rate;
    }
    // Set directly, not through setName: that would ask for the shared permissions manager, which
    // may be under construction and loading this very setting. The name table is not updated here.
    m_name = coder.decodeString(UserNameKey);
    return !coder.hasError();
}

void JUVPermissionUserSetting::setRulesDictionary(const QVariantMap &rules)
{
    m_rulesDictionary = rules;
    Q_EMIT valueChanged(UserRulesKey);
}

void JUVPermissionUserSetting::setRule(const QString &key, bool forbids)
{
    // Allowing stores false and keeps the key; JUVPermissionsManager::forbids reads that the same
    // as a missing key.
    m_rulesDictionary.insert(key, forbids);
    Q_EMIT valueChanged(UserRulesKey);
}

void JUVPermissionUserSetting::encodeWithCoder(KeyedArchiver &coder) const
{
    JUVUserSetting::encodeWithCoder(coder);
    coder.encodeValue(m_rulesDictionary, UserRulesKey);
}

bool JUVPermissionUserSetting::initWithCoder(KeyedUnarchiver &coder)
{
    if (!JUVUserSetting::initWithCoder(coder))
        return false;
    const QVariant rules = coder.decodeValue(UserRulesKey);
    // Missing rules load as an empty map, which forbids nothing; a value of another type fails the
    // archive.
    if (rules.isValid() && rules.typeId() != QMetaType::QVariantMap) {
        coder.fail(u"rulesDictionary is not a dictionary"_s);
        return false;
    }
    m_rulesDictionary = rules.toMap();
    return !coder.hasError();
}
