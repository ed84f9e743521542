// Runs under with-avahi.sh: a private avahi-daemon on loopback in its own network namespace.
#include "foundation/net/MessageFrame.h"
#include "foundation/net/ZYRFMessageBrowser.h"
#include "foundation/net/ZYRFMessageClient.h"
#include "foundation/net/ZYRFMessageService.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/NotificationCenter.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// All services here register under this identifier except the one in browseResolveAndSend. The
// service derives its type string from it: "juvotest" becomes "_juvotest._tcp.", which
// requestAndReply checks.
const QString kIdentifier = u"juvotest"_s;

// Answers type n with type n + 1 and the same parameters; type 13 fails.
class EchoService : public ZYRFMessageService
{
public:
    using ZYRFMessageService::ZYRFMessageService;

    // These fields are filled by the hooks below and polled by the tests while the event loop
    // runs.
    int started = 0;
    int stopped = 0;
    QList<Error> errors;
    QStringList namesInUse;
    // While unset, the service gets no replacement name when its own is taken. nameCollision sets
    // it before starting the service.
    std::optional<QString> otherName;

    // Exactly one outcome is produced: a reply is returned, or *error is filled and nullopt
    // returned.
    std::optional<ZYRFMessage> processMessage(const ZYRFMessage &message, std::optional<Error> *error) override
    {
        if (message.messageType() == 13) {
            *error = Error(Error::Domain::General, 13, u"unlucky"_s);
            return std::nullopt;
        }
        // The addition yields an int, hence the cast back to quint16. Type 4 is answered with 5,
        // and 65535 would wrap to 0.
        return ZYRFMessage(quint16(message.messageType() + 1), message.parameters());
    }
    std::optional<QString> serviceNameInUse(const QString &name) override
    {
        // The name is recorded before answering, so a test can see how often the hook was asked
        // and with what.
        namesInUse.append(name);
        return otherName;
    }
    void serviceDidStart() override { ++started; }
    void serviceDidStop() override { ++stopped; }
    void recievedError(const Error &error) override { errors.append(error); }
};

// Makes the outcome of a request visible to the tests, because the reply hook it overrides is
// protected.
class RecordingClient : public ZYRFMessageClient
{
public:
    using ZYRFMessageClient::ZYRFMessageClient;

    int calls = 0;
    std::optional<ZYRFMessage> message;
    std::optional<Error> error;

protected:
    // The two arguments do not exclude each other: after a refused connection both are set, the
    // message then being the one that was sent. Tests therefore check each of them separately.
    void processRetunMessage(const std::optional<ZYRFMessage> &reply, const std::optional<Error> &failure) override
    {
        // The counter tells a call that brought nothing from no call at all. The tests wait for it
        // to reach 1 before they read the other two fields.
        ++calls;
        message = reply;
        error = failure;
    }
};

// Keeps the chain from discovery to client going: an added service is resolved at once, and the
// client made for the resolved address is kept here for the test to use.
class RecordingDelegate : public ZYRFMessageBrowserDelegate
{
public:
    QStringList added;
    QStringList removed;
    std::unique_ptr<ZYRFMessageClient> client;

    void messageBrowserDidAddService(ZYRFMessageBrowser *, NetService *service, bool) override
    {
        added.append(service->name());
        // The test waits for a resolved client, so the resolution has to be started from here.
        service->resolveWithTimeout(5000);
    }
    void messageBrowserDidRemoveService(ZYRFMessageBrowser *, NetService *service, bool) override { removed.append(service->name()); }
    void messageBrowserDidResolveClient(ZYRFMessageBrowser *, std::unique_ptr<ZYRFMessageClient> made, NetService *, const std::optional<Error> &) override
    {
        // Ownership moves into the delegate. A raw pointer taken from it is valid only as long as
        // this member holds the same client.
        client = std::move(made);
    }
};

// Returns true only if the service reported its start. A reported error ends the wait early, and
// the second check of the counter then turns that into false instead of using up the 10 seconds.
bool startAndWait(EchoService &service)
{
    service.startService();
    return QTest::qWaitFor([&] { return service.started > 0 || !service.errors.isEmpty(); }, 10000) && service.started > 0;
}

} // namespace

// Qt Test runs the slots in the order declared here. A slot ending in _data fills the table for
// the slot of the same name without the suffix, which then runs once for each row.
class tst_MessageService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestAndReply_data();
    void requestAndReply();
    void serviceErrorsComeBack();
    void wrongKeyIsAnError();
    void connectionRefused();
    void oneRequestAtATime();
    void peerThatNeverAnswers();
    void repliesOfOtherServers_data();
    void repliesOfOtherServers();
    void truncatedOrOversizedRequest_data();
    void truncatedOrOversizedRequest();
    void browseResolveAndSend();
    void nameCollision();
};

void tst_MessageService::requestAndReply_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << QString();
    QTest::newRow("encrypted") << u"shared secret"_s;
}

void tst_MessageService::requestAndReply()
{
    QFETCH(QString, key);
    // Service and client must be given the same key, and the service gets its key before it
    // starts.
    EchoService service(kIdentifier, u"Echo"_s);
    service.setEncyrptionKey(key);
    QVERIFY(startAndWait(service));
    QVERIFY(service.chosenPort() != 0);
    QCOMPARE(service.serviceType(), u"_juvotest._tcp."_s);

    // The port is known only once the service is running, so the client is made after
    // startAndWait.
    RecordingClient client(QHostAddress::LocalHost, service.chosenPort());
    client.setEncyrptionKey(key);
    // Text outside ASCII and a 64-bit number must both come back equal after the round trip.
    const QVariantMap parameters{{u"who"_s, u"Zoë"_s}, {u"n"_s, qint64(7)}};
    client.sendMessage(ZYRFMessage(4, parameters));
    // Checked right after sending, before the test returns to the event loop to wait for the
    // reply.
    QVERIFY(client.isWaiting());
    QTRY_COMPARE_WITH_TIMEOUT(client.calls, 1, 10000);
    // The description must not dereference an empty optional, hence the conditional inside it.
    QVERIFY2(!client.error, qPrintable(client.error ? client.error->localizedDescription() : QString()));
    QCOMPARE(client.message->messageType(), 5);
    QCOMPARE(client.message->parameters(), parameters);
    QCOMPARE(client.lastSentMessageType(), 4);
    QVERIFY(!client.isWaiting());

    service.stopService();
    // The stop is reported through a hook, so the test waits for the count rather than expecting
    // it at once.
    QTRY_COMPARE(service.stopped, 1);
    QVERIFY(!service.listeningSocket());
}

void tst_MessageService::serviceErrorsComeBack()
{
    EchoService service(kIdentifier, u"Errors"_s);
    QVERIFY(startAndWait(service));
    RecordingClient client(QHostAddress::LocalHost, service.chosenPort());
    // Type 13 makes EchoService fail. Domain, code and text of its error must all reach the client
    // unchanged, with no message beside them.
    client.sendMessage(ZYRFMessage(13));
    QTRY_COMPARE_WITH_TIMEOUT(client.calls, 1, 10000);
    QVERIFY(!client.message);
    QCOMPARE(client.error, Error(Error::Domain::General, 13, u"unlucky"_s));
}

void tst_MessageService::wrongKeyIsAnError()
{
    EchoService service(kIdentifier, u"Keyed"_s);
    service.setEncyrptionKey(u"right"_s);
    QVERIFY(startAndWait(service));
    RecordingClient client(QHostAddress::LocalHost, service.chosenPort());
    // The keys differ on purpose. The client must still finish with exactly one call, carrying an
    // error and no message, rather than wait for a reply it can read.
    client.setEncyrptionKey(u"wrong"_s);
    client.sendMessage(ZYRFMessage(1, {{u"a"_s, u"b"_s}}));
    QTRY_COMPARE_WITH_TIMEOUT(client.calls, 1, 10000);
    QVERIFY(!client.message);
    QVERIFY(client.error);
    QCOMPARE(client.error->domain(), Error::Domain::Url);
    QCOMPARE(client.error->code(), -1200);
}

void tst_MessageService::connectionRefused()
{
    QTcpServer closed;
    // Listening without a port number lets the system pick a free one. Closing the server again
    // leaves a port on which nothing listens, so the connection is refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    RecordingClient client(QHostAddress::LocalHost, port);
    client.sendMessage(ZYRFMessage(21));
    QTRY_COMPARE_WITH_TIMEOUT(client.calls, 1, 10000);
    // The hook gets the message that was sent.
    QCOMPARE(client.message->messageType(), 21);
    QCOMPARE(client.error->code(), -1004);
    QCOMPARE(client.lastSentMessageType(), 21);
}

void tst_MessageService::oneRequestAtATime()
{
    // This server accepts connections but never writes, so the first request stays pending while
    // the second is tried.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    RecordingClient client(QHostAddress::LocalHost, silent.serverPort());
    client.setTimeout(500);
    client.sendMessage(ZYRFMessage(1));
    // The expected message has to be announced before the call that logs it. The test also fails
    // if the message never appears.
    QTest::ignoreMessage(QtCriticalMsg, "We can only send one command at a time");
    client.sendMessage(ZYRFMessage(2));
    // The one call comes from the first request running into its timeout. The refused second
    // message must not replace the last sent type, which stays 1.
    QTRY_COMPARE_WITH_TIMEOUT(client.calls, 1, 10000);
    QCOMPARE(client.lastSentMessageType(), 1);
}

void tst_MessageService::peerThatNeverAnswers()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    RecordingClient client(QHostAddress::LocalHost, silent.serverPort());
    // Must run out well before the 10 seconds the test waits, so that the client's own timeout
    // ends the request.
    client.setTimeout(300);
    client.sendMessage(ZYRFMessage(1));
    QTRY_COMPARE_WITH_TIMEOUT(client.calls, 1, 10000);
    QVERIFY(!client.message);
    QCOMPARE(client.error->domain(), Error::Domain::Url);
    QCOMPARE(client.error->code(), -1001);
}

void tst_MessageService::repliesOfOtherServers_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("close");
    QTest::addColumn<int>("code"); // 0: the reply arrives
    // A valid frame, built by the library's own encoder, from which the rows derive their replies.
    const QByteArray frame = zyrfDataForMessage(ZYRFMessage(2, {{u"x"_s, u"y"_s}}), QString());
    QTest::newRow("truncated, then closed") << frame.chopped(3) << true << -1015;
    // With the connection left open, the client has to recognise the end of the reply from the
    // frame itself. The other two rows rely on the close to end the wait.
    QTest::newRow("whole, left open") << frame << false << 0;
    QTest::newRow("nothing, then closed") << QByteArray() << true << -1015;
}

void tst_MessageService::repliesOfOtherServers()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, close);
    QFETCH(int, code);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The lambda uses local variables by reference. The server is also the context object, so the
    // connection cannot outlive it.
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        // Answers as soon as a client connects, without reading the request.
        socket->write(reply);
        // disconnectFromHost first sends what is still buffered, so the bytes written above reach
        // the client before the close.
        if (close)
            socket->disconnectFromHost();
    });
    RecordingClient client(QHostAddress::LocalHost, server.serverPort());
    client.setTimeout(5000);
    client.sendMessage(ZYRFMessage(1));
    QTRY_COMPARE_WITH_TIMEOUT(client.calls, 1, 10000);
    if (code == 0) {
        QVERIFY(!client.error);
        QCOMPARE(client.message->messageType(), 2);
    } else {
        QVERIFY(!client.message);
        QCOMPARE(client.error->code(), code);
    }
}

void tst_MessageService::truncatedOrOversizedRequest_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("code");
    const QByteArray frame = zyrfDataForMessage(ZYRFMessage(3), QString());
    // The missing 4 bytes never come, so the service's read timeout must end the request.
    QTest::newRow("truncated, then silence") << frame.chopped(4) << -1001;
    // Two leading bytes followed by an 8-byte length in big-endian order, written at offset 2. The
    // length is one above the limit and no payload follows, so the refusal has to come from the
    // header alone.
    QByteArray huge = QByteArray::fromHex("0100") + QByteArray(8, '\0');
    qToBigEndian(quint64(MessageFrame::MaxPayloadSize) + 1, huge.data() + 2);
    QTest::newRow("announces too much") << huge << -1015;
    QByteArray version = frame;
    version[0] = 7;
    QTest::newRow("unknown version") << version << -1015;
}

void tst_MessageService::truncatedOrOversizedRequest()
{
    QFETCH(QByteArray, request);
    QFETCH(int, code);
    EchoService service(kIdentifier, u"Strict"_s);
    // Keeps the row that falls silent short, and must be set before the request arrives.
    service.setReadTimeout(300);
    QVERIFY(startAndWait(service));
    // A plain socket sends the bytes exactly as the row gives them, which the message client would
    // not do with a broken frame.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, service.chosenPort());
    QVERIFY(raw.waitForConnected(5000));
    raw.write(request);
    QByteArray reply;
    // The reply may arrive in pieces, so they are collected until they form a complete message or
    // the service closes the connection.
    QVERIFY(QTest::qWaitFor(
        [&] {
            reply.append(raw.readAll());
            return raw.state() == QAbstractSocket::UnconnectedState || zyrfIsMessageComplete(reply);
        },
        10000));
    // Picks up bytes that were still buffered when the wait ended.
    reply.append(raw.readAll());
    // Error replies go out unencrypted.
    const auto message = zyrfMessageUsingEncyrptionKey(reply, QString());
    QVERIFY(message);
    QVERIFY(message->isErrorMessage());
    QCOMPARE(message->error()->code(), code);
}

void tst_MessageService::browseResolveAndSend()
{
    // A type of its own, so that no other test's service shows up.
    const QString identifier = u"juvobrowse"_s;
    EchoService service(identifier, u"Juvo Sync"_s);
    QVERIFY(startAndWait(service));

    RecordingDelegate delegate;
    // The browser makes its clients through this function. Returning a RecordingClient is what
    // allows the static_cast further down.
    ZYRFMessageBrowser browser(identifier, [](const QHostAddress &address, quint16 port) { return std::make_unique<RecordingClient>(address, port); });
    browser.setDelegate(&delegate);
    // Insertions and removals in "services", by index.
    QList<QVariant> indexes;
    // Registered before browsing starts, so that the first insertion is not missed. Only
    // notifications sent by this browser are taken.
    NotificationCenter::defaultCenter().addObserver(
        this, u"services"_s, &browser, [&indexes](const Notification &note) { indexes.append(note.userInfo.value(ChangeNotifications::IndexUserInfoKey)); });
    browser.awakeFromNib();
    QTRY_VERIFY_WITH_TIMEOUT(delegate.client, 10000);
    QCOMPARE(delegate.added, QStringList{u"Juvo Sync"_s});
    QCOMPARE(browser.services().size(), 1);
    // One insertion so far, at index 0 of a list that was empty.
    QCOMPARE(indexes, QList<QVariant>{QVariant(quint32(0))});
    QCOMPARE(delegate.client->address(), QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(delegate.client->port(), service.chosenPort());

    auto *client = static_cast<RecordingClient *>(delegate.client.get());
    client->sendMessage(ZYRFMessage(40));
    QTRY_COMPARE_WITH_TIMEOUT(client->calls, 1, 10000);
    QCOMPARE(client->message->messageType(), 41);

    // Stopping the service must reach the browser as a removal, which empties the list and posts
    // the second notification.
    service.stopService();
    QTRY_COMPARE_WITH_TIMEOUT(delegate.removed, QStringList{u"Juvo Sync"_s}, 10000);
    QVERIFY(browser.services().isEmpty());
    QCOMPARE(indexes.size(), 2);
    browser.stopBrowsing();
    // The observer writes to the local list by reference, so it is removed before that list goes
    // out of scope.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void tst_MessageService::nameCollision()
{
    // Must be published before the others start, otherwise they would meet no collision.
    EchoService first(kIdentifier, u"Taken"_s);
    QVERIFY(startAndWait(first));

    // A hook answering the same name leaves the service stopped.
    EchoService same(kIdentifier, u"Taken"_s);
    same.otherName = u"Taken"_s;
    same.startService();
    QTRY_VERIFY_WITH_TIMEOUT(!same.errors.isEmpty(), 10000);
    // The hook is asked once only. Getting the same name back ends the attempt with the collision
    // error instead of another round.
    QCOMPARE(same.namesInUse, QStringList{u"Taken"_s});
    QCOMPARE(same.errors.first().code(), Error::NetServicesCollision);
    QVERIFY(!same.listeningSocket());
    QVERIFY(!same.netService());
    QCOMPARE(same.started, 0);

    // Another name publishes under that name.
    EchoService renamed(kIdentifier, u"Taken"_s);
    renamed.otherName = u"Taken (2)"_s;
    // The collision is settled within the start itself: the hook's answer is used, the service
    // reports its start, and serviceName() gives the new name.
    QVERIFY(startAndWait(renamed));
    QCOMPARE(renamed.serviceName(), u"Taken (2)"_s);
    QVERIFY(renamed.listeningSocket());
}

QTEST_GUILESS_MAIN(tst_MessageService)
#include "tst_MessageService.moc"
