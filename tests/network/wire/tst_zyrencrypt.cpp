/*
 * Checks the ZYREncrypt payload format byte by byte as well as by round trip. A payload is a
 * 16-byte vector followed by AES-128-CBC ciphertext, keyed with the first 16 bytes of the
 * password's SHA-1 digest; under the cipher lie the text, zero fill and a four-byte big-endian
 * length. The layout tests pass a fixed vector so that results are repeatable, and a helper
 * decrypts through OpenSSL directly, so a mistake made alike in encrypting and decrypting would
 * still show. Other tests cover refused payloads, archived objects and passwords taken from the
 * settings.
 */
#include "foundation/settings/Defaults.h"
#include "network/wire/ZYREncrypt.h"

#include <QtEndian>
#include <QtTest>

#include <openssl/evp.h>

namespace {

// One AES block long, as CBC needs. Keeping it constant makes the ciphertext the same on each run,
// so it can be compared with a stored answer.
const QByteArray FixedVector = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

// The padded block under a payload, decrypted here without the class under test.
QByteArray rawBlock(const QByteArray &payload, const QString &password)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    const QByteArray utf8 = password.toUtf8();
    // SHA-1 yields 20 bytes; AES-128 reads the first 16 as its key and ignores the last four.
    EVP_Digest(utf8.constData(), size_t(utf8.size()), digest, &digestLength, EVP_sha1(), nullptr);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, digest, reinterpret_cast<const unsigned char *>(payload.constData()));
    // With padding on, OpenSSL would look for PKCS#7 bytes at the end and strip them. This layout
    // ends in a length instead, and the caller wants to see the fill and the length as they are.
    EVP_CIPHER_CTX_set_padding(context, 0);
    QByteArray block(payload.size(), '\0');
    int written = 0;
    int finished = 0;
    // The first 16 bytes are the vector, already given to the context above, so decryption starts
    // after them.
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char *>(block.data()), &written, reinterpret_cast<const unsigned char *>(payload.constData()) + 16,
                      int(payload.size() - 16));
    EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char *>(block.data()) + written, &finished);
    EVP_CIPHER_CTX_free(context);
    return block.left(written + finished);
}

} // namespace

class TestZYREncrypt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownAnswer();
    void blockLayout_data();
    void blockLayout();
    void refusesWhatDoesNotDecrypt_data();
    void refusesWhatDoesNotDecrypt();
    void objectsRoundTripWithFreshVectors();
    void passwordsAreSettings();
};

void TestZYREncrypt::knownAnswer()
{
    // Made with the openssl command line from the layout alone.
    const QByteArray expected = QByteArray::fromHex("000102030405060708090a0b0c0d0e0fea474d73cfe510f41bb8c4a0cc5110d2e97f1b791a820b096c7df583d2295b74");
    const QByteArray payload = ZYREncrypt::encryptBytes("Juvo payload", QStringLiteral("Jv7#reG!st9q"), FixedVector);
    QCOMPARE(payload.toHex(), expected.toHex());
    // A refusal turns into "none" here, so it fails the comparison instead of reading an empty
    // optional.
    QCOMPARE(ZYREncrypt::decryptBytes(expected, QStringLiteral("Jv7#reG!st9q")).value_or("none"), QByteArray("Juvo payload"));
}

void TestZYREncrypt::blockLayout_data()
{
    QTest::addColumn<int>("plainLength");
    QTest::addColumn<int>("blockLength");

    // The block is 16 * (length / 16 + 2) bytes in whole-number division: 15 gives 32, while 16
    // and 31 both give 48. The rows sit on either side of that step.
    QTest::newRow("empty") << 0 << 32;
    QTest::newRow("15 bytes") << 15 << 32;
    QTest::newRow("16 bytes") << 16 << 48;
    QTest::newRow("17 bytes") << 17 << 48;
    QTest::newRow("31 bytes") << 31 << 48;
}

void TestZYREncrypt::blockLayout()
{
    QFETCH(int, plainLength);
    QFETCH(int, blockLength);

    const QString password = ZYREncrypt::defaultPassword(ZYREncrypt::Role::Project);
    const QByteArray plain(plainLength, 'x');
    const QByteArray payload = ZYREncrypt::encryptBytes(plain, password, FixedVector);
    QCOMPARE(payload.size(), blockLength + 16);
    QCOMPARE(payload.left(16), FixedVector);

    const QByteArray block = rawBlock(payload, password);
    QCOMPARE(block.size(), blockLength);
    QCOMPARE(block.left(plainLength), plain);
    // What lies between text and length must be zeros: for 17 bytes of text, 48 - 17 - 4 = 27 of
    // them.
    QCOMPARE(block.mid(plainLength, blockLength - plainLength - 4), QByteArray(blockLength - plainLength - 4, '\0'));
    QCOMPARE(qFromBigEndian<quint32>(block.constData() + blockLength - 4), quint32(plainLength));

    QCOMPARE(ZYREncrypt::decryptBytes(payload, password).value_or("none"), plain);
}

void TestZYREncrypt::refusesWhatDoesNotDecrypt_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("password");

    const QString project = ZYREncrypt::defaultPassword(ZYREncrypt::Role::Project);
    // Forty bytes of text make a 64-byte block, so this payload is 80 bytes with its vector.
    const QByteArray good = ZYREncrypt::encryptBytes(QByteArray(40, 'a'), project, FixedVector);
    QTest::newRow("another role's password") << good << ZYREncrypt::defaultPassword(ZYREncrypt::Role::ClientList);
    // CBC still decrypts the remaining 48 bytes correctly, and their last four are zero fill,
    // which reads as length 0. A bounds check would accept that; the refusal has to come from
    // length 0 belonging to a 32-byte block, not a 48-byte one.
    QTest::newRow("truncated by a block") << good.left(good.size() - 16) << project;
    QTest::newRow("not whole blocks") << good.left(good.size() - 3) << project;
    QTest::newRow("shorter than 32 bytes") << good.left(31) << project;
    QTest::newRow("empty") << QByteArray() << project;

    // A well-formed trailer whose length runs past the end of the decrypted text.
    QByteArray block(32, '\0');
    // A 32-byte block carries lengths 0 to 15, and 17 belongs to a 48-byte block, so the length
    // and the block size contradict each other although the key is right.
    qToBigEndian(quint32(17), block.data() + 28);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    const QByteArray utf8 = project.toUtf8();
    EVP_Digest(utf8.constData(), size_t(utf8.size()), digest, &digestLength, EVP_sha1(), nullptr);
    EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, digest, reinterpret_cast<const unsigned char *>(FixedVector.constData()));
    EVP_CIPHER_CTX_set_padding(context, 0);
    QByteArray cipher(32, '\0');
    int written = 0;
    // Two whole blocks go in, so this one call writes all 32 bytes and no final call is needed.
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(cipher.data()), &written, reinterpret_cast<const unsigned char *>(block.constData()), 32);
    EVP_CIPHER_CTX_free(context);
    QTest::newRow("length past the end") << FixedVector + cipher << project;
}

void TestZYREncrypt::refusesWhatDoesNotDecrypt()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, password);

    QVERIFY(!ZYREncrypt::decryptBytes(payload, password));
    QVERIFY(!ZYREncrypt::decryptData(payload, password));
}

void TestZYREncrypt::objectsRoundTripWithFreshVectors()
{
    const QVariantMap registration{{QStringLiteral("clientName"), QStringLiteral("Ann")},
                                   {QStringLiteral("clientId"), QStringLiteral("6F1C2D4E-0000-4000-8000-000000000001")},
                                   {QStringLiteral("restrictedPermission"), false}};
    const QString password = ZYREncrypt::password(ZYREncrypt::Role::Registration);
    const QByteArray first = ZYREncrypt::encryptObject(registration, password);
    const QByteArray second = ZYREncrypt::encryptObject(registration, password);
    // The vector is the front of the payload. No vector is passed in, so two encryptions of the
    // same object must differ there.
    QVERIFY(first.left(16) != second.left(16));
    QCOMPARE(ZYREncrypt::decryptData(first, password).value_or(QVariant()), QVariant(registration));

    // Nothing encrypts to the archive of nothing, which reads back as a missing object.
    const std::optional<QVariant> nothing = ZYREncrypt::decryptData(ZYREncrypt::encryptObject(QVariant(), password), password);
    // Either answer counts as nothing: no result at all, or a result holding an invalid variant.
    QVERIFY(!nothing || !nothing->isValid());
}

void TestZYREncrypt::passwordsAreSettings()
{
    QCOMPARE(ZYREncrypt::defaultPassword(ZYREncrypt::Role::Registration).size(), 12);
    QCOMPARE(ZYREncrypt::defaultPassword(ZYREncrypt::Role::ClientList).size(), 19);
    QCOMPARE(ZYREncrypt::defaultPassword(ZYREncrypt::Role::AccountActivity).size(), 18);
    QCOMPARE(ZYREncrypt::defaultPassword(ZYREncrypt::Role::Project).size(), 18);

    const QString key = ZYREncrypt::settingKey(ZYREncrypt::Role::ClientList);
    Defaults::standard().setValue(key, QStringLiteral("another-shared-word"));
    QCOMPARE(ZYREncrypt::password(ZYREncrypt::Role::ClientList), QStringLiteral("another-shared-word"));
    // Removing the override shows the fall back to the default, and also keeps the changed
    // password from staying in the shared settings.
    Defaults::standard().removeObjectForKey(key);
    QCOMPARE(ZYREncrypt::password(ZYREncrypt::Role::ClientList), ZYREncrypt::defaultPassword(ZYREncrypt::Role::ClientList));
}

QTEST_GUILESS_MAIN(TestZYREncrypt)
#include "tst_zyrencrypt.moc"
