/*
 * Exercises a message framing layer and the Blowfish code beneath it, working from the bottom up.
 * The cipher is first checked against known vectors, then through the byte-buffer helpers, then
 * inside complete frames that are built, cut short, altered and parsed back. The last test
 * encrypts whole objects without a frame. Tests share no state: each builds its own frames or
 * contexts, and the table-driven ones get their input from a companion data slot that runs
 * beforehand.
 */
#include "foundation/net/MessageFrame.h"
#include "foundation/security/Blowfish.h"
#include "foundation/security/Encrypt.h"

#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

// Qt Test calls the private slots through the meta-object system. A slot whose name ends in _data
// is not a test itself; it fills the table for the slot with the same base name, so the two must
// be renamed together.
class tst_MessageFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void referenceSelfTest();
    void standardVectors_data();
    void standardVectors();
    void buffersUseLittleEndianHalves();
    void onlyWholeBlocksAreEncrypted();
    void emptyMessageFrameLayout();
    void completeness();
    void roundTrip_data();
    void roundTrip();
    void errorMessageRoundTrip();
    void unreadableFrames_data();
    void unreadableFrames();
    void encryptWholeObjects();
};

void tst_MessageFrame::referenceSelfTest()
{
    // Success is 0 here, whereas Blowfish_Init below signals success with a true value.
    BLOWFISH_CTX ctx;
    QCOMPARE(Blowfish_Test(&ctx), 0);
}

void tst_MessageFrame::standardVectors_data()
{
    // Column names and types must match the QFETCH calls in the test exactly, as the lookup is by
    // string at run time.
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    // The published ECB vectors, blocks big-endian.
    QTest::newRow("zero") << QByteArray::fromHex("0000000000000000") << QByteArray::fromHex("0000000000000000") << QByteArray::fromHex("4EF997456198DD78");
    QTest::newRow("ones") << QByteArray::fromHex("FFFFFFFFFFFFFFFF") << QByteArray::fromHex("FFFFFFFFFFFFFFFF") << QByteArray::fromHex("51866FD5B85ECB8A");
    QTest::newRow("mixed") << QByteArray::fromHex("0123456789ABCDEF") << QByteArray::fromHex("1111111111111111") << QByteArray::fromHex("61F9C3802281B096");
    // Key lengths other than 8 bytes.
    QTest::newRow("short key") << QByteArray::fromHex("F0") << QByteArray::fromHex("FEDCBA9876543210") << QByteArray::fromHex("F9AD597C49DB005E");
    // This key is 24 bytes and the one above a single byte, so key setup has to cope with keys
    // both shorter and longer than a block.
    QTest::newRow("long key") << QByteArray::fromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677") << QByteArray::fromHex("FEDCBA9876543210")
                              << QByteArray::fromHex("05044B62FA52D080");
}

void tst_MessageFrame::standardVectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    BLOWFISH_CTX ctx;
    QVERIFY(Blowfish_Init(&ctx, reinterpret_cast<const unsigned char *>(key.constData()), int(key.size())));
    // The cipher works on two 32-bit numbers, so the vector's bytes are joined high byte first:
    // FEDCBA9876543210 becomes left 0xFEDCBA98 and right 0x76543210.
    quint32 left = qFromBigEndian<quint32>(plain.constData());
    quint32 right = qFromBigEndian<quint32>(plain.constData() + 4);
    Blowfish_Encrypt(&ctx, &left, &right);
    QCOMPARE(left, qFromBigEndian<quint32>(cipher.constData()));
    QCOMPARE(right, qFromBigEndian<quint32>(cipher.constData() + 4));
    // Encryption replaced both halves in place, so decrypting the same variables with the same
    // context must bring the plaintext back.
    Blowfish_Decrypt(&ctx, &left, &right);
    QCOMPARE(left, qFromBigEndian<quint32>(plain.constData()));
    QCOMPARE(right, qFromBigEndian<quint32>(plain.constData() + 4));
}

void tst_MessageFrame::buffersUseLittleEndianHalves()
{
    // Halves 1 and 2 under "TESTKEY", stored little-endian, give the self-test's result.
    QByteArray data = QByteArray::fromHex("0100000002000000");
    // Bytes 01 00 00 00 load as the number 1. In the result, D2 3F 33 DF is the left half
    // 0xDF333FD2 stored low byte first.
    QVERIFY(encryptDataWithBlowfishKey(data, u"TESTKEY"_s));
    QCOMPARE(data, QByteArray::fromHex("D23F33DFB41BA730"));
    QVERIFY(decyrptDataWithBlowfishKey(data, u"TESTKEY"_s));
    QCOMPARE(data, QByteArray::fromHex("0100000002000000"));
    // A null key counts as success and leaves the buffer untouched, which lets callers use one
    // path for plain and encrypted data.
    QVERIFY(encryptDataWithBlowfishKey(data, QString()));
    QCOMPARE(data, QByteArray::fromHex("0100000002000000"));
}

void tst_MessageFrame::onlyWholeBlocksAreEncrypted()
{
    const QByteArray plain("twenty-one bytes long");
    QCOMPARE(plain.size(), 21);
    QByteArray data = plain;
    QVERIFY(encryptDataWithBlowfishKey(data, u"clé"_s));
    // 21 bytes hold two 8-byte blocks, which must both change, and a 5-byte tail, which passes
    // through as it is. No padding is added, so the length stays the same.
    QVERIFY(data.left(8) != plain.left(8));
    QVERIFY(data.mid(8, 8) != plain.mid(8, 8));
    QCOMPARE(data.right(5), plain.right(5));
    QVERIFY(decyrptDataWithBlowfishKey(data, u"clé"_s));
    QCOMPARE(data, plain);
}

void tst_MessageFrame::emptyMessageFrameLayout()
{
    const QByteArray frame = zyrfDataForMessage(ZYRFMessage(3), QString());
    QVERIFY(frame.size() > 12);
    QCOMPARE(frame.left(2), QByteArray::fromHex("0100"));
    // The big-endian length at offset 2 counts what follows the 10-byte header: the two type bytes
    // at offset 10 plus the property list from offset 12.
    QCOMPARE(qFromBigEndian<quint64>(frame.constData() + 2), quint64(frame.size() - 10));
    QCOMPARE(frame.mid(10, 2), QByteArray::fromHex("0003"));
    QVERIFY(frame.mid(12).startsWith("bplist00"));

    const QByteArray encrypted = zyrfDataForMessage(ZYRFMessage(3), u"key"_s);
    // The second byte marks encryption and stays readable itself. The size matches the plain frame
    // because the cipher adds no padding.
    QCOMPARE(encrypted.left(2), QByteArray::fromHex("0101"));
    QCOMPARE(encrypted.size(), frame.size());
}

void tst_MessageFrame::completeness()
{
    const QByteArray frame = zyrfDataForMessage(ZYRFMessage(7, {{u"a"_s, 1}}), QString());
    QVERIFY(zyrfIsMessageComplete(frame));
    QVERIFY(!zyrfIsMessageComplete(frame.chopped(1)));
    // Nine bytes is one short of the header, so the length field cannot be read in full.
    QVERIFY(!zyrfIsMessageComplete(frame.left(9)));
    QVERIFY(zyrfIsMessageComplete(frame + "more"));
    // A length whose end passes 32 bits is never complete.
    QByteArray huge = QByteArray::fromHex("0100"
                                          "00000000FFFFFFFF")
        + QByteArray(16, 'x');
    // The end would be 10 + 0xFFFFFFFF = 0x100000009. Cut to 32 bits that is 9, which the 26 bytes
    // present would seem to satisfy.
    QVERIFY(!zyrfIsMessageComplete(huge));
}

void tst_MessageFrame::roundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << QString();
    QTest::newRow("encrypted") << u"s3cret ключ"_s;
}

void tst_MessageFrame::roundTrip()
{
    QFETCH(QString, key);
    // The byte array needs its explicit size of 2, since its first byte is zero and would
    // otherwise end the string at once.
    const ZYRFMessage message(42,
                              {{u"name"_s, u"Zoë"_s}, {u"count"_s, qint64(3)}, {u"data"_s, QByteArray("\x00\x01", 2)}, {u"list"_s, QVariantList{true, 2.5}}});
    std::optional<Error> error;
    // Bytes after the frame must not disturb it.
    const QByteArray frame = zyrfDataForMessage(message, key) + "trailing";
    const auto back = zyrfMessageUsingEncyrptionKey(frame, key, &error);
    QVERIFY(back);
    QVERIFY(!error);
    QCOMPARE(back->messageType(), 42);
    QCOMPARE(back->parameters(), message.parameters());
    QVERIFY(!back->isErrorMessage());
}

void tst_MessageFrame::errorMessageRoundTrip()
{
    const Error original(Error::Domain::Posix, 104, u"Connection reset by peer"_s);
    const ZYRFMessage message = ZYRFMessage::messageWithError(original);
    QVERIFY(message.isErrorMessage());
    // 65535 is the largest value the two-byte type field can hold, and it marks the message as an
    // error.
    QCOMPARE(message.messageType(), 65535);
    QCOMPARE(message.error(), original);
    const auto back = zyrfMessageUsingEncyrptionKey(zyrfDataForMessage(message, u"k"_s), u"k"_s);
    QVERIFY(back);
    QVERIFY(back->isErrorMessage());
    QCOMPARE(back->error(), original);
    QVERIFY(!ZYRFMessage(1).error());
}

void tst_MessageFrame::unreadableFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("code");

    // The rows fall into two groups: frames whose header or length is unacceptable give -1015,
    // while well-formed frames whose content cannot be decoded give -1200.
    const ZYRFMessage message(9, {{u"a"_s, u"b"_s}});
    const QByteArray plain = zyrfDataForMessage(message, QString());
    const QByteArray encrypted = zyrfDataForMessage(message, u"right key"_s);
    QTest::newRow("empty") << QByteArray() << QString() << -1015;
    QTest::newRow("short header") << plain.left(9) << QString() << -1015;
    QTest::newRow("truncated payload") << plain.chopped(1) << QString() << -1015;
    QByteArray version = plain;
    // Writing to the copy detaches it from the shared data, so plain stays intact for the later
    // rows.
    version[0] = 2;
    QTest::newRow("unknown version") << version << QString() << -1015;
    QByteArray huge = plain;
    qToBigEndian(quint64(MessageFrame::MaxPayloadSize) + 1, huge.data() + 2);
    QTest::newRow("over the size limit") << huge << QString() << -1015;
    QTest::newRow("wrong key") << encrypted << u"wrong key"_s << -1200;
    QTest::newRow("no key") << encrypted << QString() << -1200;
    QByteArray damaged = plain;
    // Offset 20 lies just past the 12 leading bytes and the 8-byte "bplist00" marker. The frame
    // and the marker remain valid, so the failure has to come from reading the archive body.
    damaged[20] = char(damaged[20] ^ 0x5a);
    damaged[21] = char(damaged[21] ^ 0x5a);
    QTest::newRow("damaged archive") << damaged << QString() << -1200;
}

void tst_MessageFrame::unreadableFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, key);
    QFETCH(int, code);
    std::optional<Error> error;
    QVERIFY(!zyrfMessageUsingEncyrptionKey(frame, key, &error));
    QVERIFY(error);
    QCOMPARE(error->domain(), Error::Domain::Url);
    QCOMPARE(error->code(), code);
    QVERIFY(!error->localizedDescription().isEmpty());
}

void tst_MessageFrame::encryptWholeObjects()
{
    const QVariantMap object{{u"user"_s, u"ada"_s}, {u"limit"_s, qint64(5)}};
    const auto data = Encrypt::encryptObject(object, u"pw"_s);
    // QVERIFY leaves the test on failure, so the dereferences below never touch an empty optional.
    QVERIFY(data);
    QVERIFY(!data->contains("ada"));
    QCOMPARE(Encrypt::decryptObjectWithData(*data, u"pw"_s), QVariant(object));
    QVERIFY(!Encrypt::decryptObjectWithData(*data, u"other"_s));
    QVERIFY(!Encrypt::encryptObject(QVariant(), u"pw"_s));
    // Unlike the frame functions, which write plain data for a null key, object encryption refuses
    // to run without one.
    QVERIFY(!Encrypt::encryptObject(object, QString()));
    QVERIFY(!Encrypt::decryptObjectWithData(QByteArray(), u"pw"_s));
}

// Runs with a core application only, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_MessageFrame)
#include "tst_MessageFrame.moc"
