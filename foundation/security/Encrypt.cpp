/*
 * Turns a value into an encrypted archive and back: encryptObject archives and then encrypts,
 * decryptObjectWithData decrypts and then unarchives, so both need the same key. A failing step
 * ends the call with nullopt.
 */
#include "foundation/security/Encrypt.h"

#include "foundation/Logging.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/security/Blowfish.h"

std::optional<QByteArray> Encrypt::encryptObject(const QVariant &object, const QString &key)
{
    if (!object.isValid() || key.isNull())
        return std::nullopt;
    QByteArray data = KeyedArchiver::archivedValue(object);
    if (data.isEmpty() || !encryptDataWithBlowfishKey(data, key))
        return std::nullopt;
    qCInfo(lcFoundation, "encypt data length is %d", int(data.size()));
    return data;
}

std::optional<QVariant> Encrypt::decryptObjectWithData(const QByteArray &data, const QString &key)
{
    if (data.isNull() || key.isNull())
        return std::nullopt;
    // Decryption works in place, so it runs on a copy and the caller's data stays encrypted.
    QByteArray plain = data;
    if (!decyrptDataWithBlowfishKey(plain, key))
        return std::nullopt;
    qCInfo(lcFoundation, "decrypted data length is %d", int(plain.size()));
    auto value = KeyedUnarchiver::unarchivedValue(plain);
    if (!value || !value->isValid())
        return std::nullopt;
    return value;
}
