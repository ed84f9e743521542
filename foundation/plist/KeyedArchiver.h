#pragma once

#include "foundation/numbers/Decimal.h"
#include "foundation/plist/Archivable.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

class Decimal;

// Writes a keyed archive ($archiver, $version, $objects, $top with UID references) as
// a binary property list. Plain values become the standard classes: strings, numbers
// and data directly, dates as NSDate, lists as NSArray, maps as NSDictionary, null
// list items as NSNull, Decimal as NSDecimalNumber. An object encoded twice is stored
// once; an object that contains itself is refused.
class KeyedArchiver
{
public:
    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver &) = delete;
    KeyedArchiver &operator=(const KeyedArchiver &) = delete;

    // A null text is left out, like a null object; the empty text is kept.
    void encodeString(const QString &value, const QString &key);
    void encodeInt(qint64 value, const QString &key);
    void encodeDouble(double value, const QString &key);
    void encodeBool(bool value, const QString &key);
    // An invalid date is left out, like a null object.
    void encodeDate(const QDateTime &value, const QString &key);
    void encodeData(const QByteArray &value, const QString &key);
    void encodeDecimal(const Decimal &value, const QString &key);
    // A null object is left out.
    void encodeObject(const Archivable *object, const QString &key);
    void encodeObjectList(const QList<ArchivablePtr> &objects, const QString &key);
    // Plain values, lists and maps of them, and ArchivablePtr; an invalid QVariant is left out.
    void encodeValue(const QVariant &value, const QString &key);

    // Marks the archive as failed; finishEncoding then answers nothing.
    void fail(const QString &error);
    bool hasError() const;
    QString error() const;

    // The archive of everything encoded at the top level; empty after a failure.
    QByteArray finishEncoding(QString *error = nullptr);

    // An archive whose top-level "root" is the object or value.
    static QByteArray archivedData(const Archivable &root, QString *error = nullptr);
    // The exponent and mantissa an archive holds a nonzero number with; nothing when it
    // cannot hold it.
    static std::optional<std::pair<int, unsigned __int128>> archivedDecimal(const Decimal &value);
    static QByteArray archivedValue(const QVariant &root, QString *error = nullptr);
    // The list value of the objects, as an archive holds it.
    template<typename T>
    static QVariantList objectList(const QList<std::shared_ptr<T>> &objects)
    {
        QVariantList list;
        list.reserve(objects.size());
        for (const std::shared_ptr<T> &object : objects)
            list.append(QVariant::fromValue<ArchivablePtr>(object));
        return list;
    }
    // An archive whose root is the list of the objects.
    template<typename T>
    static QByteArray archivedObjects(const QList<std::shared_ptr<T>> &objects, QString *error = nullptr)
    {
        return archivedValue(objectList(objects), error);
    }
    // An archive holding the dictionary under the one key "dictionary".
    static QByteArray archivedDictionary(const QVariantMap &dictionary, QString *error = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
