/*
 * Runs Blowfish in ECB mode through OpenSSL, either on one pair of 32-bit words or across a whole
 * buffer. The word functions use a BLOWFISH_CTX that Blowfish_Init has keyed for both directions;
 * the buffer functions key a context of their own on each call. Both routes meet in keyedContext
 * and runBlocks and differ in byte order: words are laid out big-endian directly, while a buffer's
 * halves are swapped before and after the cipher.
 */
#include "foundation/security/Blowfish.h"

#include "foundation/Logging.h"

#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/provider.h>

namespace {

constexpr int kMaxKeyBytes = 72;

// Blowfish lives in OpenSSL 3's legacy provider, loaded into a library context of our own
// so that the process's default context stays as it is.
EVP_CIPHER *blowfishEcb()
{
    // The initialiser runs once, even when several threads arrive together, and its result is
    // kept: after a failed load each later call returns null too.
    static EVP_CIPHER *cipher = [] {
        OSSL_LIB_CTX *library = OSSL_LIB_CTX_new();
        // Once a provider is loaded explicitly, OpenSSL no longer adds the default one to that
        // library context by itself, so it is named as well.
        if (!library || !OSSL_PROVIDER_load(library, "legacy") || !OSSL_PROVIDER_load(library, "default")) {
            qCCritical(lcFoundation) << "OpenSSL's legacy provider cannot be loaded: no Blowfish";
            return static_cast<EVP_CIPHER *>(nullptr);
        }
        EVP_CIPHER *found = EVP_CIPHER_fetch(library, "BF-ECB", nullptr);
        if (!found)
            qCCritical(lcFoundation) << "OpenSSL offers no BF-ECB cipher";
        return found;
    }();
    return cipher;
}

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

CipherContext keyedContext(const unsigned char *key, int keyLen, bool encrypt)
{
    EVP_CIPHER *cipher = blowfishEcb();
    if (!cipher || keyLen <= 0)
        return nullptr;
    CipherContext context(EVP_CIPHER_CTX_new());
    const int length = std::min(keyLen, kMaxKeyBytes);
    // The order matters: the first init picks the cipher without a key, so that the length can be
    // set before the second init reads the key. Padding is off because a padded decryption holds
    // back its last block, and runBlocks would then see too few bytes written.
    if (!context || !EVP_CipherInit_ex2(context.get(), cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr)
        || !EVP_CIPHER_CTX_set_key_length(context.get(), length) || !EVP_CipherInit_ex2(context.get(), nullptr, key, nullptr, encrypt ? 1 : 0, nullptr)
        || !EVP_CIPHER_CTX_set_padding(context.get(), 0)) {
        qCWarning(lcFoundation) << "Blowfish key schedule failed";
        return nullptr;
    }
    return context;
}

// Runs whole blocks through the context; the blocks are in the cipher's big-endian order.
bool runBlocks(EVP_CIPHER_CTX *context, unsigned char *bytes, int length)
{
    // ECB carries nothing from one block to the next, so a context can serve many calls, in place
    // and without a final step. A length that is no multiple of 8 would leave a remainder in the
    // context and return false.
    int written = 0;
    return context && EVP_CipherUpdate(context, bytes, &written, bytes, length) && written == length;
}

void runBlock(EVP_CIPHER_CTX *context, quint32 *xl, quint32 *xr)
{
    // The left word fills the first four bytes, most significant first: 1 becomes 00 00 00 01. If
    // the cipher fails, both words keep their values.
    unsigned char block[8];
    qToBigEndian(*xl, block);
    qToBigEndian(*xr, block + 4);
    if (runBlocks(context, block, 8)) {
        *xl = qFromBigEndian<quint32>(block);
        *xr = qFromBigEndian<quint32>(block + 4);
    }
}

// The buffer's halves are little-endian, the cipher's big-endian: swap around the cipher.
void swapHalves(unsigned char *bytes, qsizetype length)
{
    // Bytes 01 00 00 00 become 00 00 00 01. A second run restores the first order, so the same
    // function serves on both sides of the cipher.
    for (qsizetype i = 0; i + 4 <= length; i += 4)
        qToBigEndian(qFromLittleEndian<quint32>(bytes + i), bytes + i);
}

bool transform(QByteArray &data, const QString &key, bool encrypt)
{
    if (key.isEmpty())
        return true;
    const QByteArray keyBytes = key.toUtf8();
    const CipherContext context = keyedContext(reinterpret_cast<const unsigned char *>(keyBytes.constData()), int(keyBytes.size()), encrypt);
    if (!context)
        return false;
    // For 20 bytes, 20 % 8 is 4, so 16 are transformed and the last 4 stay as they are.
    const qsizetype whole = data.size() - data.size() % 8;
    if (whole == 0)
        return true;
    auto *bytes = reinterpret_cast<unsigned char *>(data.data());
    swapHalves(bytes, whole);
    const bool ok = runBlocks(context.get(), bytes, int(whole));
    // Swaps back whatever the cipher returned, so that the halves do not stay in its byte order
    // after a failure.
    swapHalves(bytes, whole);
    return ok;
}

} // namespace

struct BlowfishCipher
{
    CipherContext encrypt;
    CipherContext decrypt;
};

// Defined here, where BlowfishCipher is complete, because the unique_ptr needs the full type to
// delete it.
BLOWFISH_CTX::BLOWFISH_CTX() = default;
BLOWFISH_CTX::~BLOWFISH_CTX() = default;

bool Blowfish_Init(BLOWFISH_CTX *ctx, const unsigned char *key, int keyLen)
{
    ctx->cipher = std::make_unique<BlowfishCipher>();
    ctx->cipher->encrypt = keyedContext(key, keyLen, true);
    ctx->cipher->decrypt = keyedContext(key, keyLen, false);
    return ctx->cipher->encrypt && ctx->cipher->decrypt;
}

void Blowfish_Encrypt(BLOWFISH_CTX *ctx, quint32 *xl, quint32 *xr)
{
    if (ctx->cipher)
        runBlock(ctx->cipher->encrypt.get(), xl, xr);
}

void Blowfish_Decrypt(BLOWFISH_CTX *ctx, quint32 *xl, quint32 *xr)
{
    if (ctx->cipher)
        runBlock(ctx->cipher->decrypt.get(), xl, xr);
}

// Rekeys ctx with the test key, so a caller must run Blowfish_Init again before using its own key.
int Blowfish_Test(BLOWFISH_CTX *ctx)
{
    quint32 left = 1;
    quint32 right = 2;
    if (!Blowfish_Init(ctx, reinterpret_cast<const unsigned char *>("TESTKEY"), 7))
        return -1;
    Blowfish_Encrypt(ctx, &left, &right);
    if (left != 0xDF333FD2u || right != 0x30A71BB4u)
        return -1;
    Blowfish_Decrypt(ctx, &left, &right);
    return left == 1 && right == 2 ? 0 : -1;
}

bool encryptDataWithBlowfishKey(QByteArray &data, const QString &key)
{
    return transform(data, key, true);
}

bool decyrptDataWithBlowfishKey(QByteArray &data, const QString &key)
{
    return transform(data, key, false);
}
