/*
 * Computes SHA-1 digests with OpenSSL; the text overload converts to UTF-8 and calls the byte
 * overload, which does the hashing.
 */
#include "foundation/security/ShaHash.h"

#include <openssl/sha.h>

QByteArray zyrfSHAHash(const QByteArray &data)
{
    QByteArray digest(SHA_DIGEST_LENGTH, Qt::Uninitialized);
    SHA1(reinterpret_cast<const unsigned char *>(data.constData()), static_cast<size_t>(data.size()), reinterpret_cast<unsigned char *>(digest.data()));
    return digest;
}

QByteArray zyrfSHAHash(const QString &text)
{
    return zyrfSHAHash(text.toUtf8());
}
