/*
 * Tests the wire format in memory, from raw bytes up to handler calls, without any transport. A
 * frame is a four-byte length followed by a CBOR array; NetFrame encodes it and NetFrameReader
 * cuts a stream back into frames or declares the stream broken. NetDispatch then turns an
 * operation's name and its CBOR arguments into a typed call, or into an error text. Badly formed
 * frames are put together by hand with framed and cbor.
 */
#include "foundation/numbers/Decimal.h"
#include "network/wire/NetClientProtocal.h"
#include "network/wire/NetFrame.h"
#include "network/wire/NetServerProtocal.h"

#include <QSet>
#include <QtEndian>
#include <QtTest>

namespace {

// Puts the length before the body as a big-endian 32-bit number that counts the body alone: a body
// of one byte gets the prefix 00 00 00 01. The body is not looked at, so it can be anything a test
// wants refused.
QByteArray framed(const QByteArray &body)
{
    // May stay uninitialised, because qToBigEndian writes all four bytes.
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), bytes.data());
    return bytes + body;
}

QByteArray cbor(const QCborValue &value)
{
    return value.toCbor();
}

// The context type is NetDispatch's template argument. This small one lets a handler prove that it
// was given the caller's context.
struct Context
{
    QString clientId;
};

} // namespace

class TestNetFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void framesRoundTrip_data();
    void framesRoundTrip();
    void readerCutsAndRefuses_data();
    void readerCutsAndRefuses();
    void readerTakesBytesOneAtATime();
    void tablesNameEachOperationOnce();
    void dispatchAnswers_data();
    void dispatchAnswers();
    void looseValuesTravelAsPlainArchives_data();
    void looseValuesTravelAsPlainArchives();
};

void TestNetFrame::framesRoundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QCborArray>("arguments");
    QTest::addColumn<QCborValue>("result");
    QTest::addColumn<QString>("error");

    // Values that are easily lost on the way: a null, a negative number, and bytes that begin with
    // zero. The byte array needs its length of 2 spelled out, since it would otherwise end at the
    // first zero.
    const QCborArray arguments{QStringLiteral("id"), QCborValue(QCborValue::Null), qint64(-1), QByteArray("\0\1", 2)};
    QTest::newRow("request") << int(NetFrame::Request) << qint64(7) << QStringLiteral("clientWithId:takeValue:forKey:from:") << arguments << QCborValue()
                             << QString();
    QTest::newRow("reply") << int(NetFrame::Reply) << qint64(7) << QString() << QCborArray() << QCborValue(true) << QString();
    QTest::newRow("null reply") << int(NetFrame::Reply) << qint64(8) << QString() << QCborArray() << QCborValue(QCborValue::Null) << QString();
    QTest::newRow("error reply") << int(NetFrame::ErrorReply) << qint64(9) << QString() << QCborArray() << QCborValue() << QStringLiteral("refused");
    QTest::newRow("push answering") << int(NetFrame::Push) << qint64(7) << QStringLiteral("setClients:") << QCborArray{QByteArray("x")} << QCborValue()
                                    << QString();
    QTest::newRow("ping") << int(NetFrame::Ping) << qint64(3) << QString() << QCborArray() << QCborValue() << QString();
    QTest::newRow("pong") << int(NetFrame::Pong) << qint64(3) << QString() << QCborArray() << QCborValue() << QString();
}

void TestNetFrame::framesRoundTrip()
{
    QFETCH(int, kind);
    QFETCH(qint64, id);
    QFETCH(QString, operation);
    QFETCH(QCborArray, arguments);
    QFETCH(QCborValue, result);
    QFETCH(QString, error);

    NetFrame frame;
    frame.kind = NetFrame::Kind(kind);
    frame.id = id;
    frame.operation = operation;
    frame.arguments = arguments;
    frame.result = result;
    frame.error = error;

    NetFrameReader reader;
    reader.append(frame.encode());
    const std::optional<NetFrame> read = reader.next();
    QVERIFY2(read, qPrintable(reader.error()));
    QCOMPARE(int(read->kind), kind);
    QCOMPARE(read->id, id);
    QCOMPARE(read->operation, operation);
    QCOMPARE(read->arguments, arguments);
    // Only a reply has a result to carry. The other rows hold a default, undefined QCborValue, and
    // what the reader leaves in the field for them is not checked.
    if (kind == NetFrame::Reply)
        QCOMPARE(read->result, result);
    QCOMPARE(read->error, error);
    // One frame went in, so nothing more comes out, and running out of bytes must not count as an
    // error.
    QVERIFY(!reader.next());
    QVERIFY(!reader.isBroken());
}

void TestNetFrame::readerCutsAndRefuses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("broken");

    const QByteArray ping = NetFrame::ping(1).encode();
    const QByteArray request = NetFrame::request(2, QStringLiteral("validConnection"), {}).encode();
    QTest::newRow("two frames in one chunk") << ping + request << 2 << false;
    // A frame that is cut short is no error: the reader gives nothing yet and waits for the
    // missing byte.
    QTest::newRow("half a frame waits") << request.left(request.size() - 1) << 0 << false;
    // Three of the four length bytes, so not even the size of the frame is known.
    QTest::newRow("length prefix only") << request.left(3) << 0 << false;
    // The length reads as 2147483647, far above the limit of 1024 given to the reader. No body
    // follows, so the refusal must come from the prefix alone.
    QTest::newRow("over the limit, unread") << QByteArray::fromHex("7fffffff") << 0 << true;
    QTest::newRow("not CBOR") << framed("\xff\xff\xff") << 0 << true;
    // The length includes the extra byte, so the frame is complete, but its body goes on after the
    // CBOR value has ended.
    QTest::newRow("bytes after the value") << framed(cbor(QCborArray{4, 1}) + "x") << 0 << true;
    QTest::newRow("not an array") << framed(cbor(QCborMap{{0, 1}})) << 0 << true;
    // The first place of the array is the kind and the second is the id. This array ends before
    // the id; the next one has an id but a kind that does not exist.
    QTest::newRow("no id") << framed(cbor(QCborArray{4})) << 0 << true;
    QTest::newRow("kind unknown") << framed(cbor(QCborArray{9, 1})) << 0 << true;
    QTest::newRow("kind a text") << framed(cbor(QCborArray{QStringLiteral("0"), 1})) << 0 << true;
    QTest::newRow("request without arguments") << framed(cbor(QCborArray{0, 1, QStringLiteral("validConnection")})) << 0 << true;
    QTest::newRow("request arguments not an array") << framed(cbor(QCborArray{0, 1, QStringLiteral("validConnection"), 5})) << 0 << true;
    QTest::newRow("operation not a text") << framed(cbor(QCborArray{0, 1, 5, QCborArray()})) << 0 << true;
    QTest::newRow("error reply without text") << framed(cbor(QCborArray{2, 1, 5})) << 0 << true;
    // The frame before the garbage is still delivered, so the count is 1 although the stream ends
    // up broken.
    QTest::newRow("good frame, then garbage") << ping + framed("\x01") << 1 << true;
    // A length of 0 makes a complete frame without a CBOR value. It is refused, not skipped.
    QTest::newRow("empty body") << framed({}) << 0 << true;
}

void TestNetFrame::readerCutsAndRefuses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, frames);
    QFETCH(bool, broken);

    NetFrameReader reader(1024);
    reader.append(bytes);
    int read = 0;
    // next comes back empty both when it needs more bytes and when the stream is broken, so
    // isBroken has to be asked separately.
    while (reader.next())
        ++read;
    QCOMPARE(read, frames);
    QCOMPARE(reader.isBroken(), broken);
    // A broken stream stays broken, whatever comes after.
    if (broken) {
        // A perfectly good frame: a reader that picked up again after the garbage would return it.
        // The frame limits can no longer be relied on once one frame was bad.
        reader.append(NetFrame::ping(5).encode());
        QVERIFY(!reader.next());
    }
}

void TestNetFrame::readerTakesBytesOneAtATime()
{
    QByteArray stream;
    for (int i = 1; i <= 50; ++i)
        stream += NetFrame::request(i, QStringLiteral("allClientsFrom:"), {QStringLiteral("client %1").arg(i)}).encode();
    NetFrameReader reader;
    QList<qint64> ids;
    // Cuts the stream at every possible place, inside the length prefixes as well as inside the
    // bodies. The reader has to keep its partial frame from one append to the next and give each
    // of the 50 frames once.
    for (char byte : std::as_const(stream)) {
        reader.append(QByteArray(1, byte));
        while (std::optional<NetFrame> frame = reader.next())
            ids.append(frame->id);
    }
    QCOMPARE(ids.size(), 50);
    QCOMPARE(ids.first(), 1);
    QCOMPARE(ids.last(), 50);
}

void TestNetFrame::tablesNameEachOperationOnce()
{
    // The spans let two tables of different lengths share one loop. A frame names its operation by
    // the selector alone, so two entries with the same selector in one table could not be told
    // apart.
    for (const auto &table : {std::span<const NetOperationInfo>(NetServerOps::all), std::span<const NetOperationInfo>(NetClientOps::all)}) {
        // Begun anew for each table, so a selector may appear in both.
        QSet<QString> seen;
        for (const NetOperationInfo &info : table) {
            const QString selector = netSelector(info.selector);
            QVERIFY2(!seen.contains(selector), qPrintable(selector));
            seen.insert(selector);
        }
    }
    // The client's callback protocol has 40 operations; the ping is a frame of its own.
    QCOMPARE(std::size(NetClientOps::all), size_t(39));
}

void TestNetFrame::dispatchAnswers_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QCborArray>("arguments");
    QTest::addColumn<QCborValue>("result");
    QTest::addColumn<QString>("error");

    // True needs both the id c1 and the context's client me, so this row also shows that the
    // context reaches the handler.
    QTest::newRow("typed handler") << QStringLiteral("queryConnectedClient:") << QCborArray{QStringLiteral("c1")} << QCborValue(true) << QString();
    // The handler takes this argument as a QString, and a null is accepted for it; the row "wrong
    // type" shows that a number is not.
    QTest::newRow("void handler answers null") << QStringLiteral("sortClientsWithKey:from:") << QCborArray{QStringLiteral("name"), QCborValue(QCborValue::Null)}
                                               << QCborValue(QCborValue::Null) << QString();
    // The inner array reaches the handler as a QStringList. It joins a and b to "a,b", and its
    // QByteArray comes back as CBOR bytes.
    QTest::newRow("list of ids") << QStringLiteral("projectSpecsForProjectsWithIds:from:")
                                 << QCborArray{QCborArray{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("c")} << QCborValue(QByteArray("a,b"))
                                 << QString();
    QTest::newRow("too few arguments") << QStringLiteral("queryConnectedClient:") << QCborArray{} << QCborValue()
                                       << QStringLiteral("The arguments of queryConnectedClient: do not fit it.");
    QTest::newRow("too many arguments") << QStringLiteral("queryConnectedClient:") << QCborArray{QStringLiteral("a"), QStringLiteral("b")} << QCborValue()
                                        << QStringLiteral("The arguments of queryConnectedClient: do not fit it.");
    QTest::newRow("wrong type") << QStringLiteral("queryConnectedClient:") << QCborArray{5} << QCborValue()
                                << QStringLiteral("The arguments of queryConnectedClient: do not fit it.");
    // One element of the wrong type spoils the whole list; it is neither dropped nor turned into a
    // text.
    QTest::newRow("id list with a number") << QStringLiteral("projectSpecsForProjectsWithIds:from:")
                                           << QCborArray{QCborArray{QStringLiteral("a"), 1}, QStringLiteral("c")} << QCborValue()
                                           << QStringLiteral("The arguments of projectSpecsForProjectsWithIds:from: do not fit it.");
    // The second argument holds a loose value, which has to be an archive. These bytes are none,
    // so the call ends before the handler runs.
    QTest::newRow("value not an archive") << QStringLiteral("clientWithId:takeValue:forKey:from:")
                                          << QCborArray{QStringLiteral("c"), QByteArray("nonsense"), QStringLiteral("k"), QStringLiteral("r")} << QCborValue()
                                          << QStringLiteral("The arguments of clientWithId:takeValue:forKey:from: do not fit it.");
    // This operation is in the table but gets no handler in dispatchAnswers. The next row's name
    // is not in the table at all, and the two cases have different error texts.
    QTest::newRow("known, no handler yet") << QStringLiteral("backupFilesToPath:from:") << QCborArray{QStringLiteral("/p"), QStringLiteral("r")} << QCborValue()
                                           << QStringLiteral("backupFilesToPath:from: is not supported by this service.");
    QTest::newRow("unknown") << QStringLiteral("deleteEverything") << QCborArray{} << QCborValue() << QStringLiteral("Unknown operation deleteEverything.");
}

void TestNetFrame::dispatchAnswers()
{
    QFETCH(QString, operation);
    QFETCH(QCborArray, arguments);
    QFETCH(QCborValue, result);
    QFETCH(QString, error);

    // The table decides which names are known, and the handlers set below decide which of those
    // are served.
    NetDispatch<Context> dispatch(NetServerOps::all);
    // The lambda's parameters follow the operation's argument types, and its return type shapes
    // the result: a bool becomes a CBOR bool, a QByteArray becomes bytes, and void becomes null.
    dispatch.handle<NetServerOps::queryConnectedClient>(
        [](Context &context, const QString &id) { return id == QStringLiteral("c1") && context.clientId == QStringLiteral("me"); });
    dispatch.handle<NetServerOps::sortClientsWithKey>([](Context &, const QString &, const QString &) {});
    dispatch.handle<NetServerOps::projectSpecsForProjectsWithIds>(
        [](Context &, const QStringList &ids, const QString &) { return ids.join(QLatin1Char(',')).toUtf8(); });
    // Returns true whatever it is given, so an error in the row with the bad archive can only come
    // from reading the arguments.
    dispatch.handle<NetServerOps::clientWithId>([](Context &, const QString &, const QVariant &, const QString &, const QString &) { return true; });

    Context context{QStringLiteral("me")};
    const NetOutcome outcome = dispatch.dispatch(context, operation, arguments);
    QCOMPARE(outcome.error, error);
    // For a failed call only the error text is compared.
    if (error.isEmpty())
        QCOMPARE(outcome.result, result);
}

void TestNetFrame::looseValuesTravelAsPlainArchives_data()
{
    QTest::addColumn<QVariant>("value");

    QTest::newRow("none") << QVariant();
    QTest::newRow("text") << QVariant(QStringLiteral("Müller & Söhne"));
    QTest::newRow("number") << QVariant(qint64(42));
    QTest::newRow("boolean") << QVariant(true);
    QTest::newRow("date") << QVariant(QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC));
    QTest::newRow("decimal") << QVariant::fromValue(Decimal::fromString(QStringLiteral("12.345")));
    QTest::newRow("dictionary") << QVariant(QVariantMap{{QStringLiteral("rate"), qint64(80)}, {QStringLiteral("name"), QStringLiteral("Design")}});
}

void TestNetFrame::looseValuesTravelAsPlainArchives()
{
    QFETCH(QVariant, value);

    const QCborValue wire = NetWire::toCbor(value);
    // A loose value crosses as null or as the bytes of an archive, not as a CBOR number or text of
    // its own, so even the 42 of the "number" row is a byte array here.
    QVERIFY(wire.isNull() || wire.isByteArray());
    // Begins with a value that no row uses. In the row "none" an empty QVariant would compare
    // equal even if fromCbor had not touched it.
    QVariant back(QStringLiteral("untouched"));
    QVERIFY(NetWire::fromCbor(wire, back));
    QCOMPARE(back, value);
}

QTEST_GUILESS_MAIN(TestNetFrame)
#include "tst_netframe.moc"
