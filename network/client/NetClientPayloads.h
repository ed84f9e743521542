#pragma once

#include "foundation/plist/Archivable.h"
#include "network/wire/ZYREncrypt.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// The payload forms of the requests and pushes as the client reads and writes them: keyed
// archives of one object or of a list, plain values (the keyed archive of a dictionary,
// number or list of plain values), and encrypted archives. Missing or unreadable data
// reads as none; readers make only the classes they are given.
namespace NetClientPayloads {

// The classes each kind of payload may hold.
QStringList clientListClasses();
QStringList accountActivityClasses();

template<typename T>
std::shared_ptr<T> object(const QByteArray &data, const QStringList &classes);
ArchivablePtr archivable(const QByteArray &data, const QStringList &classes);
// The objects of an archived list; null entries stand for the list's null placeholders.
std::optional<QList<ArchivablePtr>> objects(const QByteArray &data, const QStringList &classes);

// Plain values; a dictionary is archived under the key "dictionary".
QByteArray plain(const QVariant &value);
std::optional<QVariant> plainValue(const QByteArray &data);

// Encrypted archives.
QByteArray encrypted(const QVariant &value, ZYREncrypt::Role role);
std::optional<QVariant> decrypted(const QByteArray &data, ZYREncrypt::Role role, const QStringList &classes = {});
std::optional<ArchivablePtr> decryptedObject(const QByteArray &data, ZYREncrypt::Role role, const QStringList &classes);
std::optional<QList<ArchivablePtr>> decryptedObjects(const QByteArray &data, ZYREncrypt::Role role, const QStringList &classes);

// The objects of a list value; none when the value is not a list of such objects.
std::optional<QList<ArchivablePtr>> objectList(const QVariant &value);

template<typename T>
std::shared_ptr<T> object(const QByteArray &data, const QStringList &classes)
{
    return std::dynamic_pointer_cast<T>(archivable(data, classes));
}

template<typename T>
QList<std::shared_ptr<T>> typed(const QList<ArchivablePtr> &objects)
{
    QList<std::shared_ptr<T>> result;
    for (const ArchivablePtr &object : objects) {
        if (auto cast = std::dynamic_pointer_cast<T>(object))
            result.append(cast);
    }
    return result;
}

} // namespace NetClientPayloads
