/*
 * Drives a service through in-process and TLS clients and checks its behaviour at the edges: which
 * port it takes, which certificate a client accepts, how a failed connection is explained, and
 * which clients it drops. Tests with a misbehaving client use one that answers nothing, or a
 * socket throttled to a one-byte read buffer so that data backs up at the sender. Pushes are
 * observed through handlers that append to local lists or counters, which the tests poll while the
 * event loop runs. The handlers go in before the push is triggered, as one that arrived earlier
 * would not be counted.
 */
#include "NetTestSupport.h"

#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "network/wire/NetFrame.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

using Transport = ServiceFixture::Transport;

// The failure kind travels through the test table as a QVariant, and both the column and its
// QFETCH need the enum declared as a meta type.
Q_DECLARE_METATYPE(NetConnectFailure::Kind)

namespace {

// A TLS peer without the client's connection object: it sends what the test writes and
// answers nothing, pings included.
struct SilentPeer
{
    // Null until open succeeds. registerAs writes through it directly, so open has to have
    // returned true first.
    std::unique_ptr<NetTransport> transport;

    // Goes through the ordinary client connect and the default trust store, so it succeeds only
    // when the service is pinned there or the trust question in force accepts it.
    bool open(quint16 port)
    {
        NetTrustStore trust(NetTrustStore::defaultPath());
        QString error;
        transport = netConnectToService(QStringLiteral("127.0.0.1"), port, trust, &error, 10'000);
        return transport != nullptr;
    }
    // Writes the bare request frame and does not wait for a reply. A caller has to poll the
    // service to learn that the registration arrived.
    void registerAs(const QString &clientId)
    {
        transport->write(NetFrame::request(1, QStringLiteral("registerConnectedClient:withInfoData:"), {registrationData(clientId)}).encode());
    }
};

// A TLS peer that registers, then takes one byte into its buffer and never reads it.
bool openUnreadingPeer(QSslSocket &socket, const ServerController &service, const QString &clientId)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // This socket bypasses the trust store, and the service's certificate is self-signed, so Qt's
    // own verification would fail the handshake.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.setSslConfiguration(configuration);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), service.currentPort().toUShort());
    if (!QTest::qWaitFor([&] { return socket.isEncrypted(); }, 30'000))
        return false;
    // Only once the handshake is done: a byte at a time, the handshake itself would take
    // one turn of the event loop a byte and may outlast the service's handshake deadline.
    socket.setReadBufferSize(1);
    // The read buffer limits only what comes in, so the request still leaves whole. The reply may
    // stay unread, which is why success is judged by asking the service whether it knows the
    // client.
    socket.write(NetFrame::request(1, QStringLiteral("registerConnectedClient:withInfoData:"), {registrationData(clientId)}).encode());
    return QTest::qWaitFor([&] { return service.queryConnectedClient(clientId); }, 30'000);
}

} // namespace

// The service's own duties: its ports, its identity, the ping and the clients it drops.
class TestNetService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for every row
    // that one adds, so the two must be renamed together.
    void takesTheFirstFreePort_data();
    void takesTheFirstFreePort();
    void keepsItsIdentity();
    void refusesAChangedCertificate();
    void firstUseAsksTheUser_data();
    void firstUseAsksTheUser();
    void failureSaysWhy_data();
    void failureSaysWhy();
    void pingFrequency_data();
    void pingFrequency();
    void dropsClientsThatMissThePing();
    void dropsClientsThatDoNotRead();
    void largeFramesReachAReader();
    void keepsAClientWhosePingWaitsBehindALargePush();
    void dropsAPeerThatStopsReadingMidFrame();
    void stoppingReleasesNameAndObservers();
    void toDoOptionReachesEveryClient_data();
    void toDoOptionReachesEveryClient();
    void connectedUserFromRegistration();
    void restrictingAUserTellsItsClient();
};

void TestNetService::takesTheFirstFreePort_data()
{
    QTest::addColumn<int>("taken");
    QTest::addColumn<QString>("name");

    // The number taken is also the offset of the first free port. With two taken, base and base +
    // 1 are busy, so the service lands on base + 2 and is called by the suffix 2. With all five
    // taken nothing is left, and the empty name marks the row that has to fail.
    QTest::newRow("all free") << 0 << QStringLiteral("JuvoServer0");
    QTest::newRow("first two taken") << 2 << QStringLiteral("JuvoServer2");
    QTest::newRow("all five taken") << 5 << QString();
}

void TestNetService::takesTheFirstFreePort()
{
    QFETCH(int, taken);
    QFETCH(QString, name);

    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    // The servers must go on listening until the test ends, as a destroyed one frees its port.
    // They are held by pointer because a QTcpServer can be neither copied nor moved into a vector.
    std::vector<std::unique_ptr<QTcpServer>> occupied;
    for (int i = 0; i < taken; ++i) {
        occupied.push_back(std::make_unique<QTcpServer>());
        QVERIFY(occupied.back()->listen(QHostAddress::Any, quint16(base + i)));
    }
    ServerController service;
    // The spy is attached before the set-up so that it sees the signal sent during it. One signal
    // is expected whether the service gets a port or not.
    QSignalSpy status(&service, &ServerController::serviceStatusChanged);
    const bool listening = service.createAndSetUpServiceOnPort(base);
    QCOMPARE(status.size(), 1);
    if (name.isEmpty()) {
        QVERIFY(!listening);
        QVERIFY(!service.isOnline());
        QCOMPARE(service.currentPort(), QStringLiteral("-1"));
        QVERIFY(service.serviceError().contains(QString::number(base)));
        return;
    }
    QVERIFY(listening);
    QCOMPARE(service.serverName(), name);
    QCOMPARE(service.currentPort(), QString::number(base + taken));
    // A second set-up while the first stands is refused.
    QVERIFY(!service.createAndSetUpServiceOnPort(base));
}

// The first call finds an empty folder and has to create the identity; the second must read the
// same one back. A key or certificate made anew at each start would be refused by clients that
// pinned the earlier one.
void TestNetService::keepsItsIdentity()
{
    QTemporaryDir folder;
    QString error;
    const std::optional<NetServerIdentity> first = NetServerIdentity::loadOrCreate(folder.path(), &error);
    QVERIFY2(first, qPrintable(error));
    // The mask 0x0077 covers the group and other permission bits. A key file readable and writable
    // by its owner alone, 0x6600, gives 0 under it; one the group may read, 0x6640, gives 0x0040
    // and fails.
    QCOMPARE(QFile::permissions(QDir(folder.path()).filePath(NetServerIdentity::KeyFileName)) & 0x0077, QFileDevice::Permissions());
    QVERIFY(first->certificate.isSelfSigned());
    const std::optional<NetServerIdentity> again = NetServerIdentity::loadOrCreate(folder.path(), &error);
    QVERIFY(again);
    QCOMPARE(again->certificate, first->certificate);
    QCOMPARE(again->key.toPem(), first->key.toPem());
}

void TestNetService::refusesAChangedCertificate()
{
    QTemporaryDir firstFolder;
    QTemporaryDir secondFolder;
    QTemporaryDir clientFolder;
    const std::optional<NetServerIdentity> firstIdentity = NetServerIdentity::loadOrCreate(firstFolder.path());
    const std::optional<NetServerIdentity> secondIdentity = NetServerIdentity::loadOrCreate(secondFolder.path());
    QVERIFY(firstIdentity && secondIdentity);
    const TrustingUser user;
    const ScopedHook<NetTrustQuestion> answering(user);

    // The store lives in a temporary folder of its own, so pins from other tests cannot decide the
    // outcome.
    NetTrustStore trust(QDir(clientFolder.path()).filePath(QStringLiteral("Trusted Services")));
    QString error;
    NetTlsServer server(*firstIdentity);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // The system picks this port, and it is kept because the second server has to answer at
    // exactly the same one: the pin is looked up by host and port.
    const quint16 port = server.serverPort();
    // With a user who accepts, the first connection pins the first certificate. The transport
    // itself is a temporary and is gone after this statement.
    QVERIFY2(netConnectToService(QStringLiteral("127.0.0.1"), port, trust, &error, 10'000), qPrintable(error));
    server.close();
    // Another service answering at the same host and port: refused, and the refusal says why.
    NetTlsServer impostor(*secondIdentity);
    // Another process can take the port between the close and this call. That says nothing about
    // trust, so the test is skipped instead of failed.
    if (!impostor.listen(QHostAddress::LocalHost, port))
        QSKIP("The port was taken meanwhile.");
    // A second store on the same path knows only what was written to disk, so the refusal below
    // also shows that the pin was saved.
    NetTrustStore reread(trust.path());
    QVERIFY(!netConnectToService(QStringLiteral("127.0.0.1"), port, reread, &error, 10'000));
    QVERIFY2(error.contains(QStringLiteral("different certificate")), qPrintable(error));
    // Forgetting the service trusts the new one.
    reread.forget(QStringLiteral("127.0.0.1"), port);
    QVERIFY(netConnectToService(QStringLiteral("127.0.0.1"), port, reread, &error, 10'000));
}

void TestNetService::firstUseAsksTheUser_data()
{
    QTest::addColumn<bool>("hasUser");
    QTest::addColumn<bool>("answer");

    // Without a user to ask (the server, scripts), the default question refuses.
    QTest::newRow("no user to ask") << false << false;
    QTest::newRow("user refuses") << true << false;
    QTest::newRow("user trusts") << true << true;
}

void TestNetService::firstUseAsksTheUser()
{
    QFETCH(bool, hasUser);
    QFETCH(bool, answer);

    QTemporaryDir serverFolder;
    QTemporaryDir clientFolder;
    const std::optional<NetServerIdentity> identity = NetServerIdentity::loadOrCreate(serverFolder.path());
    QVERIFY(identity);
    NetTlsServer server(*identity);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // Presents the same certificate at a second port. If the pin went by the certificate alone,
    // connecting here would raise no second question.
    NetTlsServer samePeer(*identity);
    QVERIFY(samePeer.listen(QHostAddress::LocalHost, 0));
    const QString path = QDir(clientFolder.path()).filePath(QStringLiteral("Trusted Services"));

    // Stands in for the user: it gives the answer currently set and keeps what it was asked. The
    // list is mutable because the hook's method is const, and its length counts the questions.
    struct Recording : NetTrustQuestion
    {
        bool trustNewService(const Service &service) const override
        {
            asked.append(service);
            return answer;
        }
        mutable QList<Service> asked;
        bool answer = false;
    } question;
    question.answer = answer;
    // The hook takes effect on construction and ends with its scope. The optional lets the row
    // without a user leave it out, so that the default question decides.
    std::optional<ScopedHook<NetTrustQuestion>> answering;
    if (hasUser)
        answering.emplace(question);

    NetTrustStore trust(path);
    QString error;
    QCOMPARE(bool(netConnectToService(QStringLiteral("127.0.0.1"), server.serverPort(), trust, &error, 10'000, QStringLiteral("JuvoServer0"))), answer);
    if (hasUser) {
        QCOMPARE(question.asked.size(), 1);
        QCOMPARE(question.asked.first().port, server.serverPort());
        QCOMPARE(question.asked.first().name, QStringLiteral("JuvoServer0"));
        QCOMPARE(question.asked.first().fingerprint, NetTrustStore::fingerprint(identity->certificate));
        // A fingerprint of 32 bytes written as pairs joined by colons has 31 colons between them.
        QCOMPARE(question.asked.first().fingerprint.count(u':'), 31);
    }
    if (!answer) {
        QVERIFY2(error.contains(QStringLiteral("not trusted")), qPrintable(error));
        // Nothing was pinned: the next connection asks again.
        QCOMPARE(NetTrustStore(path).check(QStringLiteral("127.0.0.1"), server.serverPort(), identity->certificate), NetTrustStore::Verdict::FirstUse);
        return;
    }
    // Pinned for that host and port: asked no more there, asked again at another port.
    NetTrustStore reread(path);
    QVERIFY(netConnectToService(QStringLiteral("127.0.0.1"), server.serverPort(), reread, &error, 10'000));
    QCOMPARE(question.asked.size(), 1);
    // Turning the answer to no separates two cases: the pinned port connected just before without
    // a question, while this one fails and raises the count to 2, so the user was really asked.
    question.answer = false;
    QVERIFY(!netConnectToService(QStringLiteral("127.0.0.1"), samePeer.serverPort(), reread, &error, 10'000));
    QCOMPARE(question.asked.size(), 2);
    // And by the name it was found under: another certificate under that name is refused
    // wherever it answers, without a question.
    QTemporaryDir otherFolder;
    const std::optional<NetServerIdentity> other = NetServerIdentity::loadOrCreate(otherFolder.path());
    QVERIFY(other);
    NetTlsServer impostor(*other);
    // The system gives this server a port that has no pin, so a look-up by host and port would
    // count as first use and ask. Only the name it is said to have can cause the refusal, and the
    // count staying at 2 shows that no question was put.
    QVERIFY(impostor.listen(QHostAddress::LocalHost, 0));
    QVERIFY(!netConnectToService(QStringLiteral("127.0.0.1"), impostor.serverPort(), reread, &error, 10'000, QStringLiteral("JuvoServer0")));
    QVERIFY2(error.contains(QStringLiteral("different certificate")), qPrintable(error));
    QCOMPARE(question.asked.size(), 2);
}

void TestNetService::failureSaysWhy_data()
{
    QTest::addColumn<QString>("host");
    // What listens at the port: "nothing", "silence" (takes the connection and says nothing)
    // or "text" (answers as another kind of server does and hangs up).
    QTest::addColumn<QString>("peer");
    QTest::addColumn<NetConnectFailure::Kind>("kind");
    QTest::addColumn<QString>("said");

    using Kind = NetConnectFailure::Kind;
    QTest::newRow("no address") << QString() << QStringLiteral("nothing") << Kind::NoAddress << QStringLiteral("No server address");
    // The top-level domain .invalid is reserved and does not resolve, so the row does not depend
    // on which names exist.
    QTest::newRow("unknown name") << QStringLiteral("no-such-host.invalid") << QStringLiteral("nothing") << Kind::UnknownHost
                                  << QStringLiteral("\"no-such-host.invalid\"");
    QTest::newRow("nothing listens") << QStringLiteral("127.0.0.1") << QStringLiteral("nothing") << Kind::Refused << QStringLiteral("refused the connection");
    // The 2 in the expected text is the time-out of 2'000 milliseconds that the test passes to the
    // connect. Change one and the other has to follow.
    QTest::newRow("a silent peer") << QStringLiteral("127.0.0.1") << QStringLiteral("silence") << Kind::TimedOut << QStringLiteral("did not answer within 2");
    QTest::newRow("another kind of server") << QStringLiteral("127.0.0.1") << QStringLiteral("text") << Kind::Handshake
                                            << QStringLiteral("not as Juvo Server does");
}

// A connection that fails says why in words that tell the user what to do, and the kind
// of failure, whatever the peer at the address does.
void TestNetService::failureSaysWhy()
{
    QFETCH(QString, host);
    QFETCH(QString, peer);
    QFETCH(NetConnectFailure::Kind, kind);
    QFETCH(QString, said);

    QTcpServer listener;
    QList<QTcpSocket *> taken;
    // Nothing listens at this port, so the loopback interface refuses the connection at once. Rows
    // with a peer replace it by the listener's own port.
    quint16 port = freeBasePort();
    if (peer != QStringLiteral("nothing")) {
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        port = listener.serverPort();
        // The listener lives in the test's thread, so this runs only while the connect below turns
        // the event loop. The accepted socket belongs to the listener and stays open in the silent
        // row, so the client has to run into its time-out and not into a hang-up.
        connect(&listener, &QTcpServer::newConnection, &listener, [&] {
            QTcpSocket *socket = listener.nextPendingConnection();
            taken.append(socket);
            if (peer == QStringLiteral("text")) {
                // Plain text arrives where the client expects a TLS handshake. disconnectFromHost
                // sends what is still waiting before it closes, so the text is not lost.
                socket->write("HTTP/1.0 400 Bad Request\r\n\r\n");
                socket->disconnectFromHost();
            }
        });
    }
    NetTrustStore trust(NetTrustStore::defaultPath());
    QString error;
    NetConnectFailure failure;
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!netConnectToService(host, port, trust, &error, 2'000, QString(), &failure));
    QCOMPARE(failure.kind, kind);
    QCOMPARE(error, failure.text);
    QVERIFY2(failure.text.contains(said), qPrintable(failure.text));
    // A refusal is told at once, not after the time-out.
    if (kind == NetConnectFailure::Kind::Refused)
        QVERIFY(waited.elapsed() < 2'000);
}

void TestNetService::pingFrequency_data()
{
    QTest::addColumn<QVariant>("minutes");
    QTest::addColumn<int>("seconds");

    // The setting is in minutes and the frequency in seconds: 3.0 gives 180. With no setting the
    // service falls back to 240 seconds, which is four minutes.
    QTest::newRow("no default") << QVariant() << 240;
    QTest::newRow("three minutes") << QVariant(3.0) << 180;
    QTest::newRow("one minute") << QVariant(1.0) << 60;
}

void TestNetService::pingFrequency()
{
    QFETCH(QVariant, minutes);
    QFETCH(int, seconds);

    // Set before the fixture exists, so the service starts from three minutes: 3 x 60 x 1000 =
    // 180'000 milliseconds. The other two rows then have to move the timer away from a known
    // value.
    Defaults::standard().setValue(QStringLiteral("pingConnectedUsersValue"), 3.0);
    ServiceFixture fixture;
    QVERIFY(fixture.listening);
    QCOMPARE(fixture.service.pingTimer().interval(), 180'000);

    if (minutes.isValid())
        Defaults::standard().setValue(QStringLiteral("pingConnectedUsersValue"), minutes);
    else
        Defaults::standard().removeObjectForKey(QStringLiteral("pingConnectedUsersValue"));
    // The frequency has to follow the stored setting before anything is posted. The timer is
    // looked at only after the notification, which is what tells the service to apply the new
    // value.
    QCOMPARE(fixture.service.pingConnectedClientsFrequency(), double(seconds));
    NotificationCenter::defaultCenter().post(QStringLiteral("pingConnectedUsersValueChanged"), nullptr, {{QStringLiteral("pingConnectedUsersValue"), minutes}});
    QVERIFY(fixture.service.pingTimer().isActive());
    QCOMPARE(fixture.service.pingTimer().interval(), seconds * 1000);
    // The standard defaults outlive this test, so the value is taken out again for the tests and
    // rows that follow.
    Defaults::standard().removeObjectForKey(QStringLiteral("pingConnectedUsersValue"));
}

void TestNetService::dropsClientsThatMissThePing()
{
    ServiceFixture fixture;
    QVERIFY(fixture.listening);
    // One second to answer, so that the silent client is overdue well within the five seconds
    // allowed below.
    fixture.service.setReplyTimeout(1);
    std::unique_ptr<NetClientConnection> alive = fixture.connect(Transport::Tls);
    std::unique_ptr<NetClientConnection> inProcess = fixture.connect(Transport::InProcess);
    QVERIFY(alive && inProcess);
    // The call yields a value only if it went through. valueOr(false) makes a failed call count
    // the same as a registration the service turned down.
    QVERIFY(NetServerProxy(alive.get()).registerConnectedClient(registrationData(QStringLiteral("alive"))).valueOr(false));
    QVERIFY(NetServerProxy(inProcess.get()).registerConnectedClient(registrationData(QStringLiteral("local"))).valueOr(false));
    SilentPeer silent;
    QVERIFY(silent.open(fixture.service.currentPort().toUShort()));
    silent.registerAs(QStringLiteral("silent"));
    // The silent peer did not wait for a reply, so its registration may still be under way.
    // Pinging before all three are in could miss it.
    QTRY_COMPARE(fixture.service.getNumberOfConnectedClients(), 3);

    QSignalSpy gone(&fixture.service, &ServerController::clientUnregistered);
    fixture.service.pingConnectedClients();
    QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, 5000);
    QCOMPARE(gone.first().first().toMap().value(QStringLiteral("clientId")).toString(), QStringLiteral("silent"));
    QCOMPARE(fixture.service.connectedClients().keys(), (QStringList{QStringLiteral("alive"), QStringLiteral("local")}));
    // The next pass finds both still there.
    QCOMPARE(fixture.service.getConnectedClientNames(), (QStringList{QStringLiteral("alive"), QStringLiteral("local")}));
    QVERIFY(NetServerProxy(alive.get()).queryConnectedClient(QStringLiteral("alive")).valueOr(false));
}

void TestNetService::dropsClientsThatDoNotRead()
{
    ServiceFixture fixture;
    QVERIFY(fixture.listening);
    std::unique_ptr<NetClientConnection> reader = fixture.connect(Transport::Tls);
    QVERIFY(reader);
    int received = 0;
    reader->pushes().handle<NetClientOps::setTemplates>([&](NetPushContext &, const QByteArray &) { ++received; });
    QVERIFY(NetServerProxy(reader.get()).registerConnectedClient(registrationData(QStringLiteral("reader"))).valueOr(false));

    // A peer whose socket takes a byte at a time and is never read.
    QSslSocket stuck;
    QVERIFY(openUnreadingPeer(stuck, fixture.service, QStringLiteral("stuck")));

    // Pushes of 256 KiB reach this limit after eight, once the system's own socket buffers are
    // full. Both clients get the same limit, so the one thing that tells them apart is whether
    // they read.
    const qint64 limit = 2 * 1024 * 1024;
    for (const auto &client : fixture.service.connectedClients())
        client.proxy.connection()->setSendLimit(limit);
    const QByteArray payload(256 * 1024, 't');
    int sent = 0;
    // The cap of 400 pushes, 100 MiB in all, ends the loop if the stuck peer is not dropped, and
    // the check after it then fails.
    while (fixture.service.queryConnectedClient(QStringLiteral("stuck")) && sent < 400) {
        // The loop runs over its own copy, because a push may make the service drop a client and
        // change its list meanwhile.
        const auto clients = fixture.service.connectedClients();
        for (const auto &client : clients)
            client.proxy.setTemplates(payload);
        ++sent;
        // Gives the event loop time to deliver to the reader. Without the pause its backlog would
        // grow like the stuck peer's.
        QTest::qWait(5);
    }
    QVERIFY2(!fixture.service.queryConnectedClient(QStringLiteral("stuck")), "the peer that does not read is still served");
    QVERIFY(fixture.service.queryConnectedClient(QStringLiteral("reader")));
    QTRY_COMPARE(received, sent);
}

// A frame larger than the send limit streams to a client that reads it, and small frames
// behind it follow in order.
void TestNetService::largeFramesReachAReader()
{
    ServiceFixture fixture;
    QVERIFY(fixture.listening);
    std::unique_ptr<NetClientConnection> reader = fixture.connect(Transport::Tls);
    QVERIFY(reader);
    QList<qsizetype> received;
    reader->pushes().handle<NetClientOps::setTemplates>([&](NetPushContext &, const QByteArray &data) { received.append(data.size()); });
    QVERIFY(NetServerProxy(reader.get()).registerConnectedClient(registrationData(QStringLiteral("reader"))).valueOr(false));
    NetServiceConnection *connection = fixture.service.connectedClients().value(QStringLiteral("reader")).proxy.connection();
    // The limit is 1 MiB and the frame below is 24 MiB, so a limit applied to the size of a single
    // frame would drop this client although it reads.
    connection->setSendLimit(1024 * 1024);

    const qsizetype large = 24 * 1024 * 1024;
    NetClientProxy(connection).setTemplates(QByteArray(large, 'l'));
    // Only a slice is handed to the socket at once; the rest waits for it to drain.
    QVERIFY(connection->backlog() > NetServiceConnection::SocketHighWater);
    NetClientProxy(connection).setTemplates(QByteArray(16, 's'));
    // Comparing the sizes as a list checks the order as well: the 16 bytes were queued while the
    // large frame was still draining and must not overtake it.
    QTRY_COMPARE_WITH_TIMEOUT(received, (QList<qsizetype>{large, 16}), 20'000);
    QVERIFY(fixture.service.queryConnectedClient(QStringLiteral("reader")));
    QCOMPARE(connection->backlog(), 0);
}

// The ping counts from when it left: one queued behind a large push is not unanswered,
// and a client that answers after reading the push stays. The time to answer is long
// enough for a busy machine to read the rest of the push once the ping has left.
void TestNetService::keepsAClientWhosePingWaitsBehindALargePush()
{
    ServiceFixture fixture;
    QVERIFY(fixture.listening);
    constexpr int ReplySeconds = 5;
    fixture.service.setReplyTimeout(ReplySeconds);
    std::unique_ptr<NetClientConnection> slow = fixture.connect(Transport::Tls);
    QVERIFY(slow);
    int received = 0;
    slow->pushes().handle<NetClientOps::setTemplates>([&](NetPushContext &, const QByteArray &) { ++received; });
    QVERIFY(NetServerProxy(slow.get()).registerConnectedClient(registrationData(QStringLiteral("slow"))).valueOr(false));
    // The cast holds because the fixture was asked for a TLS connection; a client connected in
    // process has another kind of transport.
    QSslSocket *socket = static_cast<NetTlsTransport *>(slow->transport())->socket();
    // Throttled only after registering, which needs the reply to be read. From here on the 16 MiB
    // push backs up at the service, and the ping sent after it has to queue.
    socket->setReadBufferSize(1);
    NetClientProxy(fixture.service.proxyForClient(QStringLiteral("slow"))).setTemplates(QByteArray(16 * 1024 * 1024, 'p'));

    fixture.service.pingConnectedClients();
    // Past the reply time-out and the pass that drops the overdue.
    QTest::qWait(ReplySeconds * 1000 + 500);
    QVERIFY2(fixture.service.queryConnectedClient(QStringLiteral("slow")), "dropped for a ping it could not yet read");
    // Zero means no limit, so the socket now reads freely and the push and the ping behind it can
    // come through.
    socket->setReadBufferSize(0);
    QTRY_COMPARE_WITH_TIMEOUT(received, 1, 20'000);
    // Held weakly, as the service may drop the client and its connection while the waits below
    // turn the event loop. That is why the pointer is tested before each use.
    const QPointer<NetServiceConnection> connection = fixture.service.proxyForClient(QStringLiteral("slow")).connection();
    QVERIFY(connection);
    QTRY_VERIFY_WITH_TIMEOUT(connection && !connection->hasPingOutstanding(), 20'000);
    // A ping answered is never overdue: the client stays once its answer is in.
    fixture.service.pingConnectedClients();
    QVERIFY(connection && connection->hasPingOutstanding());
    // This wait also ends when the connection is gone, so a dropped client fails at the next line
    // and not after twenty seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!connection || !connection->hasPingOutstanding(), 20'000);
    QVERIFY(fixture.service.queryConnectedClient(QStringLiteral("slow")));
}

// A peer that stops reading in the middle of a large frame is dropped once it has taken
// nothing for the stall time; another client is served meanwhile.
void TestNetService::dropsAPeerThatStopsReadingMidFrame()
{
    ServiceFixture fixture;
    QVERIFY(fixture.listening);
    std::unique_ptr<NetClientConnection> other = fixture.connect(Transport::Tls);
    QVERIFY(other);
    QVERIFY(NetServerProxy(other.get()).registerConnectedClient(registrationData(QStringLiteral("other"))).valueOr(false));
    QSslSocket stuck;
    QVERIFY(openUnreadingPeer(stuck, fixture.service, QStringLiteral("stuck")));
    NetServiceConnection *connection = fixture.service.connectedClients().value(QStringLiteral("stuck")).proxy.connection();
    // Half a second without progress is enough here. The frame is 32 MiB, more than the system's
    // buffers are expected to swallow, so the peer stalls partway through it.
    connection->setStallTimeout(500);
    NetClientProxy(connection).setTemplates(QByteArray(32 * 1024 * 1024, 'x'));

    QElapsedTimer elapsed;
    elapsed.start();
    // The queries do two jobs: they show that the other client gets answers while the frame is
    // stuck, and waiting for the replies lets the service's stall time run out. Ten seconds bound
    // the loop if the peer is not dropped.
    while (fixture.service.queryConnectedClient(QStringLiteral("stuck")) && elapsed.elapsed() < 10'000)
        QVERIFY(NetServerProxy(other.get()).queryConnectedClient(QStringLiteral("other")).valueOr(false));
    QVERIFY(!fixture.service.queryConnectedClient(QStringLiteral("stuck")));
    QVERIFY(fixture.service.queryConnectedClient(QStringLiteral("other")));
}

void TestNetService::stoppingReleasesNameAndObservers()
{
    ServiceFixture fixture;
    QVERIFY(fixture.listening);
    std::unique_ptr<NetClientConnection> client = fixture.connect(Transport::InProcess);
    QVERIFY(client);
    QList<bool> received;
    client->pushes().handle<NetClientOps::setUsesServerToDoItems>([&](NetPushContext &, bool uses) { received.append(uses); });
    QVERIFY(NetServerProxy(client.get()).registerConnectedClient(registrationData(QStringLiteral("local"))).valueOr(false));
    QVERIFY(!fixture.service.serverName().isEmpty());

    fixture.service.stopService();
    QVERIFY(fixture.service.serverName().isEmpty());
    QVERIFY(!fixture.service.isOnline());
    NotificationCenter::defaultCenter().post(QStringLiteral("usersUseToDoItems"), nullptr, {{QStringLiteral("usersUseToDoItemsState"), 1}});
    // Lets a push sent by mistake arrive before the list is checked; an empty list would prove
    // little without it.
    QCoreApplication::processEvents();
    QVERIFY(received.isEmpty());
    // Vended again, it observes again.
    fixture.service.setupSameMachineService();
    QCOMPARE(fixture.service.serverName(), ServerController::DefaultServerName);
    NotificationCenter::defaultCenter().post(QStringLiteral("usersUseToDoItems"), nullptr, {{QStringLiteral("usersUseToDoItemsState"), 1}});
    // The client has not registered again, so this also expects its registration to have outlasted
    // the stop.
    QTRY_COMPARE(received, QList<bool>{true});
}

void TestNetService::toDoOptionReachesEveryClient_data()
{
    QTest::addColumn<QVariantMap>("userInfo");
    QTest::addColumn<bool>("uses");

    // Only state 1 means yes. State 2 and a notification without a state both have to reach the
    // clients as false, and not be left out.
    QTest::newRow("state 1") << QVariantMap{{QStringLiteral("usersUseToDoItemsState"), 1}} << true;
    QTest::newRow("state 2 is no") << QVariantMap{{QStringLiteral("usersUseToDoItemsState"), 2}} << false;
    QTest::newRow("no state") << QVariantMap() << false;
}

void TestNetService::toDoOptionReachesEveryClient()
{
    QFETCH(QVariantMap, userInfo);
    QFETCH(bool, uses);

    ServiceFixture fixture;
    QVERIFY(fixture.listening);
    QList<bool> received;
    std::vector<std::unique_ptr<NetClientConnection>> clients;
    for (Transport transport : {Transport::InProcess, Transport::Tls}) {
        clients.push_back(fixture.connect(transport));
        QVERIFY(clients.back());
        // Both handlers append to the same list and the expected values are equal, so it does not
        // matter which transport delivers first.
        clients.back()->pushes().handle<NetClientOps::setUsesServerToDoItems>([&](NetPushContext &, bool flag) { received.append(flag); });
        // The size is read after the client was added, so the two register as "client 1" and
        // "client 2" and do not share an identifier.
        QVERIFY(NetServerProxy(clients.back().get()).registerConnectedClient(registrationData(QStringLiteral("client %1").arg(clients.size()))).valueOr(false));
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("usersUseToDoItems"), nullptr, userInfo);
    QTRY_COMPARE(received, (QList<bool>{uses, uses}));
}

void TestNetService::connectedUserFromRegistration()
{
    const ConnectedUser user(QVariantMap{{QStringLiteral("clientName"), QStringLiteral("Ann")},
                                         {QStringLiteral("clientId"), QStringLiteral("id-1")},
                                         {QStringLiteral("restrictedPermission"), true}});
    QCOMPARE(user.clientName(), QStringLiteral("Ann"));
    QCOMPARE(user.uniqueIdentifier(), QStringLiteral("id-1"));
    QVERIFY(user.restrictedPermission());
    // A user made without registration data still gets an identifier of its own and starts
    // unrestricted.
    QVERIFY(!ConnectedUser().uniqueIdentifier().isEmpty());
    QVERIFY(!ConnectedUser().restrictedPermission());

    ConnectedUser changing(QVariantMap{{QStringLiteral("clientId"), QStringLiteral("id-2")}});
    QStringList changedKeys;
    // Observes this one user, so the list holds only its changes. Setting the permission from its
    // initial false to true has to report one change, under the property's name.
    NotificationCenter::defaultCenter().addObserver(this, ChangeNotifications::PropertyValueChanged, &changing, [&](const Notification &notification) {
        changedKeys.append(notification.userInfo.value(ChangeNotifications::KeyPathUserInfoKey).toString());
    });
    changing.setRestrictedPermission(true);
    QVERIFY(changing.restrictedPermission());
    QCOMPARE(changedKeys, QStringList{QStringLiteral("restrictedPermission")});
}

void TestNetService::restrictingAUserTellsItsClient()
{
    ServiceFixture fixture;
    QVERIFY(fixture.listening);
    std::unique_ptr<NetClientConnection> client = fixture.connect(Transport::Tls);
    QVERIFY(client);
    QList<bool> received;
    client->pushes().handle<NetClientOps::setRestrictedPermission>([&](NetPushContext &, bool restricted) { received.append(restricted); });
    QVERIFY(NetServerProxy(client.get()).registerConnectedClient(registrationData(QStringLiteral("ann"))).valueOr(false));
    fixture.service.setRestrictedPermissions(true, QStringLiteral("ann"));
    // Nobody is registered under this name. Placed between the two real calls, it shows that an
    // unknown client is passed over: it adds nothing to the list and does not keep the next call
    // from arriving.
    fixture.service.setRestrictedPermissions(true, QStringLiteral("nobody"));
    fixture.service.setRestrictedPermissions(false, QStringLiteral("ann"));
    QTRY_COMPARE(received, (QList<bool>{true, false}));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestNetService)
#include "tst_netservice.moc"
