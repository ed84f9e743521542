/*
 * Encrypts byte strings and archived objects under a password and takes them apart again.
 * encryptObject() archives its value and hands it to encryptBytes(), which pads it, adds the
 * length and puts the vector in front; decryptData() goes the same way back through
 * decryptBytes(). Both directions run through crypt(), which needs whole 16-byte blocks and a key
 * and vector of 16 bytes. Callers pass the password in; password() looks one up by role.
 */
#include "network/wire/ZYREncrypt.h"

#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/security/ShaHash.h"
#include "foundation/settings/Defaults.h"
#include "network/NetLogging.h"

#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

constexpr int BlockSize = 16;
constexpr int TrailerZeros = 12;

QByteArray keyFor(const QString &password)
{
    // crypt() hands the key on as a bare pointer from which AES-128 reads 16 bytes, so it must not
    // be shorter.
    return zyrfSHAHash(password).left(16);
}

// AES-128-CBC over whole blocks, without padding of its own.
std::optional<QByteArray> crypt(bool encrypt, const QByteArray &input, const QByteArray &key, const QByteArray &iv)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context)
        return std::nullopt;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, keyBytes, ivBytes, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // With OpenSSL's own padding left on, encryption would append another block and decryption
    // would look for padding bytes where the length stands.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    // An update may write up to a block more than it was given, hence the spare block; truncate()
    // below cuts the output to what was really written.
    QByteArray output(input.size() + BlockSize, Qt::Uninitialized);
    int written = 0;
    int finished = 0;
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    if (EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) != 1
        || EVP_CipherFinal_ex(context.get(), out + written, &finished) != 1)
        return std::nullopt;
    output.truncate(written + finished);
    return output;
}

} // namespace

namespace {

struct RolePassword
{
    const char16_t *settingKey;
    const char16_t *defaultValue;
};

// By role, in the order of ZYREncrypt::Role.
constexpr RolePassword RolePasswords[] = {
    {u"payloadPasswordRegistration", u"Jv7#reG!st9q"},
    {u"payloadPasswordClientList", u"juvo-clients#list.1"},
    {u"payloadPasswordProject", u"juvo-projects#spec"},
    {u"payloadPasswordAccountActivity", u"juvo.activity!acc9"},
};

} // namespace

QString ZYREncrypt::defaultPassword(Role role)
{
    return QString::fromUtf16(RolePasswords[int(role)].defaultValue);
}

QString ZYREncrypt::settingKey(Role role)
{
    return QString::fromUtf16(RolePasswords[int(role)].settingKey);
}

QString ZYREncrypt::password(Role role)
{
    // A setting stored as an empty text counts as not set, so it cannot make the password empty.
    const QString stored = Defaults::standard().stringForKey(settingKey(role));
    return stored.isEmpty() ? defaultPassword(role) : stored;
}

QByteArray ZYREncrypt::encryptBytes(const QByteArray &plain, const QString &password, const QByteArray &initialisationVector)
{
    QByteArray iv = initialisationVector;
    // A vector of any length but 16 is replaced whole by random bytes, not just an empty one.
    // Without random bytes the result is an empty array, as it is when the cipher fails.
    if (iv.size() != BlockSize) {
        iv.resize(BlockSize);
        if (RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), BlockSize) != 1) {
            qCWarning(lcNetServer) << "no random bytes for an initialisation vector";
            return {};
        }
    }
    const qsizetype n = plain.size();
    // Leaves 17 to 32 bytes after the text, so the last block holds none of it, just 12 zeros and
    // the length. For n = 5 the length is 5 + 32 - 5 = 32; for n = 16 it is 16 + 32 - 0 = 48.
    const qsizetype length = n + 2 * BlockSize - n % BlockSize;
    QByteArray block(length, '\0');
    std::copy(plain.cbegin(), plain.cend(), block.begin());
    qToBigEndian(quint32(n), block.data() + length - 4);
    const std::optional<QByteArray> cipher = crypt(true, block, keyFor(password), iv);
    return cipher ? iv + *cipher : QByteArray();
}

std::optional<QByteArray> ZYREncrypt::decryptBytes(const QByteArray &payload, const QString &password)
{
    // There must be the vector and at least one block, and nothing but whole blocks after the
    // vector: 40 bytes leave 24, which is refused before any decryption.
    if (payload.size() < 2 * BlockSize || (payload.size() - BlockSize) % BlockSize != 0)
        return std::nullopt;
    const std::optional<QByteArray> block = crypt(false, payload.mid(BlockSize), keyFor(password), payload.left(BlockSize));
    if (!block || block->size() != payload.size() - BlockSize)
        return std::nullopt;
    const char *trailer = block->constData() + block->size() - BlockSize;
    // The zeros double as the test of the password, since a wrong key turns the last block into
    // noise that hardly ever begins with 12 zeros.
    for (int i = 0; i < TrailerZeros; ++i) {
        if (trailer[i] != 0)
            return std::nullopt;
    }
    const quint32 n = qFromBigEndian<quint32>(trailer + TrailerZeros);
    // The text must end before the trailer block: with 32 decrypted bytes, n may be at most 16.
    if (n > quint32(block->size() - BlockSize))
        return std::nullopt;
    return block->left(n);
}

bool ZYREncrypt::plainTextStartsWith(const QByteArray &payload, const QString &password, const QByteArray &prefix)
{
    if (prefix.size() > BlockSize || payload.size() < 2 * BlockSize || (payload.size() - BlockSize) % BlockSize != 0)
        return false;
    // In CBC the first block needs just the vector and itself to decrypt. Neither trailer nor
    // length is looked at, so a match does not promise that decryptBytes() succeeds, and the zeros
    // after a short text compare like text.
    const std::optional<QByteArray> block = crypt(false, payload.mid(BlockSize, BlockSize), keyFor(password), payload.left(BlockSize));
    return block && block->startsWith(prefix);
}

QByteArray ZYREncrypt::encryptObject(const QVariant &object, const QString &password)
{
    return encryptBytes(KeyedArchiver::archivedValue(object), password);
}

std::optional<QVariant> ZYREncrypt::decryptData(const QByteArray &data, const QString &password, const QStringList &allowedClasses)
{
    const std::optional<QByteArray> plain = decryptBytes(data, password);
    if (!plain)
        return std::nullopt;
    return KeyedUnarchiver::unarchivedValue(*plain, nullptr, allowedClasses);
}
