#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

struct BlowfishCipher;

// A Blowfish key schedule (16 rounds, 64-bit blocks, the standard tables), computed by
// OpenSSL's legacy provider.
struct BLOWFISH_CTX
{
    BLOWFISH_CTX();
    ~BLOWFISH_CTX();
    BLOWFISH_CTX(const BLOWFISH_CTX &) = delete;
    BLOWFISH_CTX &operator=(const BLOWFISH_CTX &) = delete;

    std::unique_ptr<BlowfishCipher> cipher;
};

// Keys the context. Key bytes beyond the 72 the schedule consumes are ignored, as in the
// published algorithm. False for an empty key or when the cipher is unavailable; the
// context then leaves blocks unchanged.
bool Blowfish_Init(BLOWFISH_CTX *ctx, const unsigned char *key, int keyLen);
void Blowfish_Encrypt(BLOWFISH_CTX *ctx, quint32 *xl, quint32 *xr);
void Blowfish_Decrypt(BLOWFISH_CTX *ctx, quint32 *xl, quint32 *xr);
// The reference self-test: 0 on success, -1 otherwise.
int Blowfish_Test(BLOWFISH_CTX *ctx);

// Encrypts or decrypts in place with the key's UTF-8 bytes: every whole 8-byte block from
// the start, each block's halves read and written little-endian; trailing bytes stay.
// An empty key leaves the buffer unchanged. False when the cipher is unavailable.
bool encryptDataWithBlowfishKey(QByteArray &data, const QString &key);
bool decyrptDataWithBlowfishKey(QByteArray &data, const QString &key);
