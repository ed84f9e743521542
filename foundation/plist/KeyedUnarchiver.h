#pragma once

#include "foundation/plist/Archivable.h"
#include "foundation/plist/PropertyList.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class Decimal;

// Bounds on an archive read from outside.
struct KeyedArchiveLimits
{
    // Nesting of objects and containers.
    int maxDepth = 100;
    // Object references followed in all; shared references count each time.
    qint64 maxReferences = 20'000'000;
    PropertyListLimits propertyList = PropertyListLimits::untrusted();
};

// Reads a keyed archive written by KeyedArchiver or by another tool with the same
// structure. It makes only the registered classes its caller allows; the standard value
// classes always read, as plain QVariants (strings, numbers, data, QDateTime, Decimal,
// QVariantList for arrays and sets, QVariantMap for dictionaries, an invalid QVariant
// for NSNull). An object referenced twice is made once. Cycles, references out of range,
// values of the wrong type and anything beyond the limits fail the whole archive: after
// the first error every decode call answers an empty value.
class KeyedUnarchiver
{
public:
    using Limits = KeyedArchiveLimits;

    explicit KeyedUnarchiver(const QByteArray &data, const QStringList &allowedClasses = {}, const Limits &limits = Limits());
    ~KeyedUnarchiver();
    KeyedUnarchiver(const KeyedUnarchiver &) = delete;
    KeyedUnarchiver &operator=(const KeyedUnarchiver &) = delete;

    bool hasError() const;
    QString error() const;
    // Rejects the archive; for classes that find their fields unacceptable.
    void fail(const QString &error);

    bool containsValueForKey(const QString &key) const;
    QString decodeString(const QString &key);
    qint64 decodeInt(const QString &key);
    double decodeDouble(const QString &key);
    // Refuses the archive for a finite number beyond a float's range.
    float decodeFloat(const QString &key);
    bool decodeBool(const QString &key);
    QDateTime decodeDate(const QString &key);
    QByteArray decodeData(const QString &key);
    Decimal decodeDecimal(const QString &key);
    ArchivablePtr decodeObject(const QString &key);
    template<typename T>
    std::shared_ptr<T> decodeObjectOfClass(const QString &key)
    {
        const ArchivablePtr object = decodeObject(key);
        auto typed = std::dynamic_pointer_cast<T>(object);
        if (object && !typed)
            failUnexpectedClass(key);
        return typed;
    }
    QList<ArchivablePtr> decodeObjectList(const QString &key);
    QVariant decodeValue(const QString &key);
    // Hands each key and value of the dictionary under the key to `each`, in the order
    // stored, without making a map of them: a key stored twice comes twice, the value a map
    // keeps last. False, with nothing handed, where the value there is no dictionary; a
    // failure after some were handed fails the archive.
    template<typename F>
    bool decodeDictionary(const QString &key, F &&each)
    {
        return decodeEntries(
            key, [](void *f, const QString &k, const QVariant &v) { (*static_cast<std::remove_reference_t<F> *>(f))(k, v); }, &each);
    }

    // The object under the top-level "root" key; null with an error when it is missing.
    static ArchivablePtr unarchivedObject(const QByteArray &data, const QStringList &allowedClasses, QString *error = nullptr);
    static std::optional<QVariant> unarchivedValue(const QByteArray &data, QString *error = nullptr, const QStringList &allowedClasses = {});
    // The dictionary under the top-level "dictionary" key.
    static std::optional<QVariantMap> unarchivedDictionary(const QByteArray &data, QString *error = nullptr, const QStringList &allowedClasses = {});

private:
    void failUnexpectedClass(const QString &key);
    bool decodeEntries(const QString &key, void (*each)(void *, const QString &, const QVariant &), void *context);

    struct Private;
    std::unique_ptr<Private> d;
};
