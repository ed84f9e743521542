/*
 * Turns a password into a salted, self-describing text and checks a password by deriving the key
 * again from the salt and iteration count found in that text.
 */
#include "network/rules/PasswordHash.h"

#include <QList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const QByteArray HashScheme = QByteArrayLiteral("pbkdf2-sha256");

QByteArray derivedKey(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    // 32 bytes is the full output of SHA-256.
    QByteArray hash(32, '\0');
    PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations, EVP_sha256(),
                      int(hash.size()), reinterpret_cast<unsigned char *>(hash.data()));
    return hash;
}

} // namespace

QByteArray PasswordHash::make(const QString &password)
{
    QByteArray salt(16, '\0');
    // The empty result can never match later, since matches requires four fields.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), int(salt.size())) != 1)
        return {};
    return HashScheme + '$' + QByteArray::number(Iterations) + '$' + salt.toHex() + '$' + derivedKey(password, salt, Iterations).toHex();
}

bool PasswordHash::matches(const QByteArray &stored, const QString &password)
{
    const QList<QByteArray> fields = stored.trimmed().split('$');
    if (fields.size() != 4 || fields.at(0) != HashScheme)
        return false;
    bool ok = false;
    // Using the stored count keeps older forms valid when Iterations changes, within 1 to
    // 2,000,000 at the present 200,000.
    const int iterations = fields.at(1).toInt(&ok);
    // A form that asks for more work than the service ever writes is no stored form.
    if (!ok || iterations < 1 || iterations > 10 * Iterations)
        return false;
    const QByteArray expected = QByteArray::fromHex(fields.at(3));
    const QByteArray given = derivedKey(password, QByteArray::fromHex(fields.at(2)), iterations);
    // The sizes must agree first, because the comparison reads given.size() bytes from both; its
    // time does not depend on where they differ.
    return expected.size() == given.size() && CRYPTO_memcmp(expected.constData(), given.constData(), size_t(given.size())) == 0;
}
