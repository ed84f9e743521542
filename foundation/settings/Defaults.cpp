/*
 * Keeps user settings in a property-list file through QSettings, with registered fallback values
 * held in memory. Every typed reader goes through objectForKey, which prefers the stored value,
 * and then applies its own conversion rules. Writes pass a check that the file format can hold the
 * value, and a change to the stored values made here is announced with valueChanged. One shared
 * instance is built on first use and can be dropped, after which the next call builds it again
 * from the file.
 */
#include "foundation/settings/Defaults.h"

#include "foundation/Logging.h"
#include "foundation/SharedInstances.h"
#include "foundation/numbers/NumberVariant.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/plist/PropertyListValues.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
SharedInstance<Defaults> &standardStorage()
{
    static constinit SharedInstance<Defaults> defaults(SharedInstances::Stage::Settings);
    return defaults;
}

QString standardPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(folder).filePath(u"ZYR Software/Juvo.plist"_s);
}

// "yes" and "TRUE" count as true in any case; other text counts when it is a number other than
// zero. So "3.5" is true, while "0", "no" and empty text are false.
bool textAsBool(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(u"YES"_s, Qt::CaseInsensitive) == 0 || t.compare(u"true"_s, Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double number = t.toDouble(&ok);
    return ok && number != 0;
}
} // namespace

Defaults &Defaults::standard()
{
    auto &defaults = standardStorage();
    if (!defaults)
        defaults = std::make_unique<Defaults>(standardPath());
    return *defaults;
}

void Defaults::resetStandard()
{
    standardStorage().reset();
}

Defaults::Defaults(const QString &path, QObject *parent)
    : QObject(parent)
    , m_settings(std::make_unique<QSettings>(path, PropertyList::settingsFormat()))
{
}

Defaults::~Defaults()
{
    m_settings->sync();
}

void Defaults::registerDefaults(const QVariantMap &values)
{
    // Registering again adds to the earlier values and replaces those with the same key. Nothing
    // is written to the file and no signal is sent.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant Defaults::registeredValue(const QString &key) const
{
    return m_registered.value(key);
}

QVariant Defaults::objectForKey(const QString &key) const
{
    const QVariant stored = m_settings->value(key);
    return stored.isValid() ? stored : m_registered.value(key);
}

bool Defaults::hasStoredValue(const QString &key) const
{
    return m_settings->contains(key);
}

bool Defaults::boolForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    // Text needs its own rule because QVariant takes nearly any non-empty text as true, "NO"
    // included.
    if (value.typeId() == QMetaType::QString)
        return textAsBool(value.toString());
    return value.toBool();
}

qint64 Defaults::integerForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    // Going through double lets "3.5" read as 3, where a direct integer conversion would fail and
    // give 0. Text that is no number also gives 0.
    if (value.typeId() == QMetaType::QString) {
        const double number = value.toString().trimmed().toDouble();
        return qint64(number);
    }
    // The cast cuts towards zero, so 2.7 reads as 2; QVariant's own conversion would round it to
    // 3.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return qint64(value.toDouble());
    return value.toLongLong();
}

double Defaults::doubleForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString().trimmed().toDouble();
    return value.toDouble();
}

float Defaults::floatForKey(const QString &key) const
{
    return float(doubleForKey(key));
}

QString Defaults::stringForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    // A stored truth value has no text form here: the caller gets an empty string, not "true".
    case QMetaType::Bool:
        return {};
    default:
        return isNumber(value) ? value.toString() : QString();
    }
}

QByteArray Defaults::dataForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    // The type must match exactly. Text is not turned into bytes, and the array and dictionary
    // readers below are just as strict.
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QVariantList Defaults::arrayForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

QVariantMap Defaults::dictionaryForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

namespace {

// Whether the settings file can hold the value: one it cannot would make every later write
// of the file fail.
bool storable(const QVariant &value)
{
    using PropertyListValues::StoredKind;
    // Containers are checked to their full depth, so one unsupported value deep inside rejects the
    // whole. An empty container passes.
    switch (PropertyListValues::storedKind(value)) {
    case StoredKind::Dictionary: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.cbegin(), map.cend(), storable);
    }
    case StoredKind::Hash: {
        const QVariantHash hash = value.toHash();
        return std::all_of(hash.cbegin(), hash.cend(), storable);
    }
    case StoredKind::Array: {
        const QVariantList list = value.toList();
        return std::all_of(list.cbegin(), list.cend(), storable);
    }
    case StoredKind::Unsupported:
        return false;
    default:
        return true;
    }
}

} // namespace

void Defaults::setValue(const QString &key, const QVariant &value)
{
    // An invalid value stands for "no value", so setting it removes the stored one and lets a
    // registered one show through again.
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    // Refused before QSettings sees it: the earlier value stays and no signal is sent.
    if (!storable(value)) {
        qCWarning(lcFoundation).noquote() << "setting" << key << "not changed:" << value.typeName() << "cannot be stored in the settings file";
        return;
    }
    // The signal follows even when the new value equals the old one, so listeners must cope with
    // repeats.
    m_settings->setValue(key, value);
    Q_EMIT valueChanged(key);
}

void Defaults::removeObjectForKey(const QString &key)
{
    // Without a stored value nothing changes, so no signal is sent, even if a registered value
    // exists for the key.
    if (!m_settings->contains(key))
        return;
    m_settings->remove(key);
    Q_EMIT valueChanged(key);
}

bool Defaults::synchronize()
{
    // QSettings holds changes back and reports write errors through its status, so the status
    // means something for them only after this sync.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        qCWarning(lcFoundation) << "could not write the user defaults to" << m_settings->fileName();
        return false;
    }
    return true;
}

QString Defaults::filePath() const
{
    return m_settings->fileName();
}
