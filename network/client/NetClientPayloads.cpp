/*
 * Converts between payload bytes and the values the client works with: archived objects, lists,
 * plain values and encrypted archives. Reading goes through KeyedUnarchiver or ZYREncrypt, and
 * lists from either route end in objectList, which checks their shape. Failure comes back as null,
 * no value or empty bytes, so callers test the result.
 */
#include "network/client/NetClientPayloads.h"

#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/JUVPayment.h"
#include "network/NetLogging.h"
#include "transfer/clients/ClientGroupSpec.h"

namespace NetClientPayloads {

QStringList clientListClasses()
{
    return ClientGroupSpec::archiveClassNames();
}

QStringList accountActivityClasses()
{
    // Registration comes before the names are handed out, so a reader that takes its classes from
    // here needs no registration step of its own.
    JUVPayment::registerArchiveClasses();
    ArchivedInvoice::registerArchiveClasses();
    return JUVPayment::archiveClassNames() + ArchivedInvoice::archiveClassNames();
}

ArchivablePtr archivable(const QByteArray &data, const QStringList &classes)
{
    if (data.isEmpty())
        return nullptr;
    QString error;
    ArchivablePtr object = KeyedUnarchiver::unarchivedObject(data, classes, &error);
    if (!object)
        qCWarning(lcNetClient).noquote() << "client: an archived object did not read:" << error;
    return object;
}

std::optional<QList<ArchivablePtr>> objectList(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<ArchivablePtr> result;
    for (const QVariant &element : value.toList()) {
        // An invalid element is kept as a null entry so that later ones keep their positions: [A,
        // invalid, B] gives three entries, with B at index 2.
        if (!element.isValid()) {
            result.append(nullptr);
            continue;
        }
        // One element of another type rejects the whole list: [A, 5] gives no value, not a list
        // holding just A.
        if (element.typeId() != qMetaTypeId<ArchivablePtr>())
            return std::nullopt;
        result.append(element.value<ArchivablePtr>());
    }
    return result;
}

std::optional<QList<ArchivablePtr>> objects(const QByteArray &data, const QStringList &classes)
{
    // Empty data gives no value, whereas an archived empty list gives a list without entries;
    // callers can tell the two apart.
    if (data.isEmpty())
        return std::nullopt;
    QString error;
    const std::optional<QVariant> value = KeyedUnarchiver::unarchivedValue(data, &error, classes);
    if (!value) {
        qCWarning(lcNetClient).noquote() << "client: an archived list did not read:" << error;
        return std::nullopt;
    }
    return objectList(*value);
}

QByteArray plain(const QVariant &value)
{
    if (!value.isValid())
        return {};
    // Dictionaries travel under the archive's "dictionary" key, as the service reads them.
    if (value.typeId() == QMetaType::QVariantMap)
        return KeyedArchiver::archivedDictionary(value.toMap());
    return KeyedArchiver::archivedValue(value);
}

std::optional<QVariant> plainValue(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    // The dictionary form is tried first because plain() archives maps in a form of their own;
    // other values fall through to the general read.
    if (const std::optional<QVariantMap> dictionary = KeyedUnarchiver::unarchivedDictionary(data))
        return *dictionary;
    return KeyedUnarchiver::unarchivedValue(data);
}

QByteArray encrypted(const QVariant &value, ZYREncrypt::Role role)
{
    // An archive that failed would travel as an empty one, which the service can only
    // refuse without knowing why.
    QString error;
    const QByteArray archive = KeyedArchiver::archivedValue(value, &error);
    if (archive.isEmpty()) {
        qCWarning(lcNetClient).noquote() << "client: a payload did not archive:" << error;
        return {};
    }
    return ZYREncrypt::encryptBytes(archive, ZYREncrypt::password(role));
}

std::optional<QVariant> decrypted(const QByteArray &data, ZYREncrypt::Role role, const QStringList &classes)
{
    if (data.isEmpty())
        return std::nullopt;
    std::optional<QVariant> value = ZYREncrypt::decryptData(data, ZYREncrypt::password(role), classes);
    if (!value)
        qCWarning(lcNetClient) << "client: an encrypted payload did not decrypt";
    return value;
}

std::optional<ArchivablePtr> decryptedObject(const QByteArray &data, ZYREncrypt::Role role, const QStringList &classes)
{
    const std::optional<QVariant> value = decrypted(data, role, classes);
    // The test is on the value's type, not on the pointer in it, so a caller that needs an object
    // checks the pointer as well.
    if (!value || value->typeId() != qMetaTypeId<ArchivablePtr>())
        return std::nullopt;
    return value->value<ArchivablePtr>();
}

std::optional<QList<ArchivablePtr>> decryptedObjects(const QByteArray &data, ZYREncrypt::Role role, const QStringList &classes)
{
    const std::optional<QVariant> value = decrypted(data, role, classes);
    return value ? objectList(*value) : std::nullopt;
}

} // namespace NetClientPayloads
