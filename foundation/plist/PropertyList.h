#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <limits>
#include <optional>

// A keyed-archive object reference as stored in a binary property list.
struct PlistUid
{
    quint64 value = 0;

    friend bool operator==(PlistUid a, PlistUid b) { return a.value == b.value; }
    friend bool operator!=(PlistUid a, PlistUid b) { return a.value != b.value; }
};
Q_DECLARE_METATYPE(PlistUid)

// Bounds on what a property list may hold. The defaults bound only the nesting: the
// user's own files are read whatever their size, and the writers refuse what these
// defaults would refuse. Input from peers and archives is read with untrusted().
struct PropertyListLimits
{
    qsizetype maxBytes = std::numeric_limits<qsizetype>::max();
    int maxDepth = 256;
    // Nodes after expanding shared references of a binary list. A binary list never
    // expands to more nodes than it has bytes, whatever this allows.
    qint64 maxObjects = std::numeric_limits<qint64>::max();

    static PropertyListLimits untrusted() { return {256 * 1024 * 1024, 256, 20'000'000}; }
};

// Property lists converted to and from QVariant:
//   dict <-> QVariantMap, array <-> QVariantList, string <-> QString,
//   integer <-> qint64 (quint64 beyond the signed range), real <-> double,
//   bool <-> bool, date <-> QDateTime (UTC), data <-> QByteArray, UID <-> PlistUid.
// Reading accepts XML and binary and is bounded by Limits; a damaged input is an
// error, never a partial value.
class PropertyList
{
public:
    enum class Format { Xml, Binary };

    using Limits = PropertyListLimits;

    static std::optional<QVariant> fromData(const QByteArray &data, QString *error = nullptr, const Limits &limits = Limits());
    // Empty when the value holds something a property list cannot (error tells what).
    static QByteArray toXml(const QVariant &value, QString *error = nullptr);
    static QByteArray toBinary(const QVariant &value, QString *error = nullptr);

    static std::optional<QVariant> readFile(const QString &path, QString *error = nullptr, const Limits &limits = Limits());
    // Atomic: the file is either replaced whole or left as it was; the new file and its
    // folder are synced before the answer.
    static bool writeFile(const QString &path, const QVariant &value, Format format, QString *error = nullptr);
    // Atomic as writeFile(), for a list already encoded.
    static bool writeBytes(const QString &path, const QByteArray &bytes, QString *error = nullptr);

    // A QSettings format storing the settings map as one XML property-list dictionary
    // (extension "plist"), so stored values keep their types.
    static QSettings::Format settingsFormat();
};
