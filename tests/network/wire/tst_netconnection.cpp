/*
 * Runs client connections against a service, mostly once in-process and once over TLS, and checks
 * what requests, pushes and failures look like from the client's side. init builds a new
 * ServiceFixture for each row; a test then connects, wraps the connection in a NetServerProxy and
 * registers before it makes the requests that need a registered client. The last tests use a bare
 * NetDirectTransport pair instead, so that the far end can stay silent, close, or answer too late.
 * The passwordRequired default and the shared ClientList outlive a fixture, so they are reset
 * between tests.
 */
#include "NetTestSupport.h"

#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientList.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"

#include <QSignalSpy>
#include <QSslSocket>
#include <QTimer>
#include <QtTest>

using Transport = ServiceFixture::Transport;
using namespace Qt::StringLiterals;

namespace {

// Called by the data slots of the tests that need nothing but the transport. QtTest then runs such
// a test twice, each time between its own init and cleanup.
void addTransports()
{
    QTest::addColumn<Transport>("transport");
    QTest::newRow("in-process") << Transport::InProcess;
    QTest::newRow("TLS") << Transport::Tls;
}

} // namespace

// The requests, pushes and refusals of the connection, run over both transports.
class TestNetConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void nothingButRegistrationBeforeRegistering_data() { addTransports(); }
    void nothingButRegistrationBeforeRegistering();
    void refusals_data() { addTransports(); }
    void refusals();
    void pushesComeBeforeTheReplyInOrder_data() { addTransports(); }
    void pushesComeBeforeTheReplyInOrder();
    void pushHandlersMayCallTheService_data() { addTransports(); }
    void pushHandlersMayCallTheService();
    void identityIsTheConnections_data() { addTransports(); }
    void identityIsTheConnections();
    void passwordOnlyOverTheNetwork_data();
    void passwordOnlyOverTheNetwork();
    void clientListGoesWhereItIsAvailable_data() { addTransports(); }
    void clientListGoesWhereItIsAvailable();
    void disconnectingUnregisters_data() { addTransports(); }
    void disconnectingUnregisters();
    void connectionGoneDuringAWait();
    void quitEndsWaits_data();
    void quitEndsWaits();
    void failuresTellARefusalFromNoAnswer_data();
    void failuresTellARefusalFromNoAnswer();
    void anAnswerAfterItsWaitNamesItsRequest();

private:
    // Made by init and dropped by cleanup around each row, so no registration is carried from one
    // row to the next.
    std::unique_ptr<ServiceFixture> m_fixture;
};

void TestNetConnection::init()
{
    // A row that fails halfway returns before it removes this key itself, and the setting would
    // then demand a login from the network clients of later tests.
    Defaults::standard().removeObjectForKey(QStringLiteral("passwordRequired"));
    m_fixture = std::make_unique<ServiceFixture>();
    // When this fails in init, QtTest skips the test itself, so the tests can take a listening
    // service for granted.
    QVERIFY2(m_fixture->listening, qPrintable(m_fixture->service.serviceError()));

    ServerController &service = m_fixture->service;
    // Stand-ins for later request families: an edit answered by pushes, and a request
    // whose answer is its push's answer.
    service.dispatch().handle<NetServerOps::clientWithId>(
        [&service](NetRequestContext &context, const QString &clientId, const QVariant &value, const QString &key, const QString &) {
            // The receiver is found by the id the connection registered with. The id sent as the
            // last argument stays unnamed and unused. Both pushes go out before the handler
            // returns, in the order that pushesComeBeforeTheReplyInOrder expects.
            const NetClientProxy proxy = service.proxyForClient(context.clientId());
            proxy.clientChanged(clientId.toUtf8());
            proxy.replaceClientWithId(key, KeyedArchiver::archivedValue(value));
            return true;
        });
    service.dispatch().handle<NetServerOps::projectsForClientWithId>([&service](NetRequestContext &context, const QString &clientId, const QString &) {
        // answering(context) ties the push to this request, so the client's push handler settles
        // the result. The true returned below does not: when the push is answered with false, the
        // request comes back false.
        service.proxyForClient(context.clientId()).answering(context).setProjects(QByteArray("specs"), clientId);
        return true;
    });
}

void TestNetConnection::cleanup()
{
    m_fixture.reset();
}

void TestNetConnection::nothingButRegistrationBeforeRegistering()
{
    QFETCH(Transport, transport);
    QString error;
    std::unique_ptr<NetClientConnection> client = m_fixture->connect(transport, &error);
    QVERIFY2(client, qPrintable(error));
    NetServerProxy server(client.get());

    // valueOr is given the opposite of what is expected, here and in the similar checks below, so
    // a call that failed cannot pass for the right answer. This request is answered before any
    // registration, unlike the next one.
    QCOMPARE(server.validConnection().valueOr(false), true);
    const auto refused = server.allClientsForClient(QStringLiteral("me"));
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error(), QStringLiteral("allClientsForClient: needs a registered client."));

    QVERIFY(server.registerConnectedClient(registrationData(QStringLiteral("me"))).valueOr(false));
    QVERIFY(server.queryConnectedClient(QStringLiteral("me")).valueOr(false));
    QCOMPARE(m_fixture->service.getNumberOfConnectedClients(), 1);
    // A connection registers once.
    QVERIFY(!server.registerConnectedClient(registrationData(QStringLiteral("other"))).valueOr(true));
}

void TestNetConnection::refusals()
{
    QFETCH(Transport, transport);
    std::unique_ptr<NetClientConnection> client = m_fixture->connect(transport);
    QVERIFY(client);
    NetServerProxy server(client.get());

    // Three bad registrations: bytes that are no encrypted data, data encrypted with another
    // password, and well encrypted data with an empty client id. They are answered with false and
    // do not use up the connection's one registration, so the good one after them still succeeds.
    QVERIFY(!server.registerConnectedClient(QByteArray("not encrypted at all")).valueOr(true));
    QVERIFY(!server
                 .registerConnectedClient(
                     ZYREncrypt::encryptObject(QVariantMap{{QStringLiteral("clientId"), QStringLiteral("x")}}, QStringLiteral("wrong password")))
                 .valueOr(true));
    QVERIFY(!server.registerConnectedClient(registrationData(QString())).valueOr(true));
    QVERIFY(server.registerConnectedClient(registrationData(QStringLiteral("me"))).valueOr(false));

    // call takes the operation as text and the arguments as a loose list, so a test can send names
    // and argument lists that the proxy's typed methods leave no room for.
    const NetOutcome unknown = client->call(QStringLiteral("formatDisk:"), {});
    QCOMPARE(unknown.error, QStringLiteral("Unknown operation formatDisk:."));
    // Any operation of the table that has no handler yet; the families of requests fill
    // them in one by one.
    const auto unserved = std::find_if(std::begin(NetServerOps::all), std::end(NetServerOps::all),
                                       [this](const NetOperationInfo &info) { return !m_fixture->service.dispatch().isSupported(netSelector(info.selector)); });
    // Once the whole table has handlers, find_if returns the end and this check is passed over
    // instead of failing.
    if (unserved != std::end(NetServerOps::all)) {
        const QString selector = netSelector(unserved->selector);
        const NetOutcome unsupported = client->call(selector, {});
        QCOMPARE(unsupported.error, selector + QStringLiteral(" is not supported by this service."));
    }
    // The operation takes one text, so two numbers miss it in both count and type.
    const NetOutcome badArguments = client->call(QStringLiteral("queryConnectedClient:"), {1, 2});
    QCOMPARE(badArguments.error, QStringLiteral("The arguments of queryConnectedClient: do not fit it."));
    // The connection still serves after every refusal.
    QVERIFY(server.queryConnectedClient(QStringLiteral("me")).valueOr(false));
}

void TestNetConnection::pushesComeBeforeTheReplyInOrder()
{
    QFETCH(Transport, transport);
    std::unique_ptr<NetClientConnection> client = m_fixture->connect(transport);
    QVERIFY(client);
    // Must be in place before the request that causes the pushes. It records them in order of
    // arrival and answers them with its answer member, which the end of this test changes.
    RecordingPushes pushes(client->pushes());
    NetServerProxy server(client.get());
    QVERIFY(server.registerConnectedClient(registrationData(QStringLiteral("me"))).valueOr(false));

    const auto answer = server.clientWithId(QStringLiteral("client-7"), QVariant(QStringLiteral("Acme")), QStringLiteral("company"), QStringLiteral("me"));
    QVERIFY2(answer.ok(), qPrintable(answer.error()));
    QVERIFY(answer.value());
    QCOMPARE(pushes.operations(), (QStringList{QStringLiteral("clientChanged:"), QStringLiteral("replaceClientWithId:withClient:")}));
    // clientChanged: carries the id as UTF-8 bytes. The second push has the key in argument 0 and
    // the archived value in argument 1, so "Acme" has been archived twice on its way: once for the
    // request and once for the push.
    QCOMPARE(pushes.records.at(0).arguments.at(0).toByteArray(), QByteArray("client-7"));
    QCOMPARE(KeyedUnarchiver::unarchivedValue(pushes.records.at(1).arguments.at(1).toByteArray()).value_or(QVariant()), QVariant(QStringLiteral("Acme")));

    // The push's own answer is the request's: the client's handler decides.
    pushes.answer = false;
    // The service's handler returns true both times. Only the push's answer differs, and the
    // request's result follows it: false here, true after the change below.
    QCOMPARE(server.projectsForClientWithId(QStringLiteral("client-7"), QStringLiteral("me")).valueOr(true), false);
    pushes.answer = true;
    QCOMPARE(server.projectsForClientWithId(QStringLiteral("client-7"), QStringLiteral("me")).valueOr(false), true);
}

void TestNetConnection::pushHandlersMayCallTheService()
{
    QFETCH(Transport, transport);
    std::unique_ptr<NetClientConnection> client = m_fixture->connect(transport);
    QVERIFY(client);
    NetServerProxy server(client.get());
    QVERIFY(server.registerConnectedClient(registrationData(QStringLiteral("me"))).valueOr(false));

    // Filled by both handlers, so it shows how their runs interleave.
    QStringList seen;
    client->pushes().handle<NetClientOps::clientChanged>([&](NetPushContext &, const QByteArray &data) {
        // A nested request inside the push of an outer one.
        seen.append(QStringLiteral("changed ") + QString::fromUtf8(data));
        // clientWithId is still waiting for its own reply when this request is sent. The
        // connection has to keep two waits apart and give each the reply that belongs to it.
        seen.append(QStringLiteral("query ")
                    + (server.queryConnectedClient(QStringLiteral("me")).valueOr(false) ? QStringLiteral("yes") : QStringLiteral("no")));
        return true;
    });
    client->pushes().handle<NetClientOps::replaceClientWithId>([&](NetPushContext &, const QString &key, const QByteArray &) {
        seen.append(QStringLiteral("replace ") + key);
        return true;
    });
    QVERIFY(server.clientWithId(QStringLiteral("c"), QVariant(1), QStringLiteral("k"), QString()).valueOr(false));
    // Over the network the second push may be handled while the nested request waits; each
    // is handled once, the first first.
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.first(), QStringLiteral("changed c"));
    QVERIFY(seen.contains(QStringLiteral("query yes")));
    QVERIFY(seen.contains(QStringLiteral("replace k")));
}

void TestNetConnection::identityIsTheConnections()
{
    QFETCH(Transport, transport);
    std::unique_ptr<NetClientConnection> first = m_fixture->connect(transport);
    // The second client comes over TLS in both rows, so the first row also has an in-process
    // client and a network client side by side at one service.
    std::unique_ptr<NetClientConnection> second = m_fixture->connect(Transport::Tls);
    QVERIFY(first && second);
    NetServerProxy firstServer(first.get());
    NetServerProxy secondServer(second.get());
    QVERIFY(firstServer.registerConnectedClient(registrationData(QStringLiteral("first"))).valueOr(false));
    QVERIFY(secondServer.registerConnectedClient(registrationData(QStringLiteral("second"), QStringLiteral("Bob"))).valueOr(false));

    // Naming another client's id unregisters only the sender.
    QVERIFY(secondServer.unregisterConnectedClientWithId(QStringLiteral("first")).valueOr(false));
    QCOMPARE(m_fixture->service.connectedClients().keys(), QStringList{QStringLiteral("first")});
    // The second connection is open but no longer registered, so the request is refused outright
    // rather than answered with false. That is why ok() is checked here and not the value.
    QVERIFY(!secondServer.queryConnectedClient(QStringLiteral("second")).ok());

    // The service takes the pushes' receiver from the connection, not from the id sent.
    RecordingPushes pushes(first->pushes());
    QVERIFY(firstServer.projectsForClientWithId(QStringLiteral("c"), QStringLiteral("second")).valueOr(false));
    QCOMPARE(pushes.operations(), QStringList{QStringLiteral("setProjects:forClientWithId:")});
}

void TestNetConnection::passwordOnlyOverTheNetwork_data()
{
    // serviceRequires is the service's own setting, while clientSaysRequired is only what the
    // client claims in its login. The rows set them apart to show which one counts.
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<bool>("serviceRequires");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("clientSaysRequired");
    QTest::addColumn<bool>("accepted");

    const QString user = QStringLiteral("office");
    const QString secret = QStringLiteral("s3cret word");
    QTest::newRow("network, right login") << Transport::Tls << true << user << secret << true << true;
    QTest::newRow("network, wrong password") << Transport::Tls << true << user << QStringLiteral("guess") << true << false;
    QTest::newRow("network, wrong user") << Transport::Tls << true << QStringLiteral("intruder") << secret << true << false;
    // The client's claim does not lift the service's demand: with the setting on and no login
    // given, this registration is refused.
    QTest::newRow("network, client says no password") << Transport::Tls << true << QString() << QString() << false << false;
    QTest::newRow("network, service asks none") << Transport::Tls << false << QString() << QString() << false << true;
    // Same setting and same empty login as the refused row "client says no password"; the
    // transport alone makes the difference.
    QTest::newRow("in-process needs none") << Transport::InProcess << true << QString() << QString() << false << true;
}

void TestNetConnection::passwordOnlyOverTheNetwork()
{
    QFETCH(Transport, transport);
    QFETCH(bool, serviceRequires);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(bool, clientSaysRequired);
    QFETCH(bool, accepted);

    // The setting, the user name and the password are all in place before the client connects and
    // registers.
    Defaults::standard().setValue(QStringLiteral("passwordRequired"), serviceRequires);
    Defaults::standard().setValue(QStringLiteral("username"), QStringLiteral("office"));
    QVERIFY(ServerController::setServerPassword(QStringLiteral("s3cret word")));
    // In QFileDevice::Permissions the mask 0x0077 covers the read, write and execute bits of the
    // group and of others. None may be set: a file with 0x6644, for instance, would leave 0x0044
    // and fail.
    QCOMPARE(QFile::permissions(QDir(DataFolder::savePath()).filePath(ServerController::PasswordFileName)) & 0x0077, QFileDevice::Permissions());

    std::unique_ptr<NetClientConnection> client = m_fixture->connect(transport);
    QVERIFY(client);
    NetServerProxy server(client.get());
    // This tells the service's setting, not whether this client needs a login: it is true in the
    // in-process row as well, where registration goes through without one.
    QCOMPARE(server.passwordRequiredForConnection().valueOr(!serviceRequires), serviceRequires);
    const QVariantMap login{
        {QStringLiteral("username"), username}, {QStringLiteral("password"), password}, {QStringLiteral("passwordRequired"), clientSaysRequired}};
    // A refused login is an answer of false and not a failed call. With accepted false the
    // fallback is true, so a call without an answer would fail the comparison.
    QCOMPARE(server.registerConnectedClient(registrationData(QStringLiteral("me"), QStringLiteral("Ann"), login)).valueOr(!accepted), accepted);
    // The table never keeps the password.
    if (accepted)
        QVERIFY(!m_fixture->service.connectedClients().value(QStringLiteral("me")).registration.contains(QStringLiteral("password")));
    Defaults::standard().removeObjectForKey(QStringLiteral("passwordRequired"));
}

void TestNetConnection::clientListGoesWhereItIsAvailable()
{
    QFETCH(Transport, transport);
    // The client specs travel as archives of these classes, so the classes are registered before
    // the first list is sent.
    ClientSpec::registerArchiveClasses();
    ClientGroupSpec::registerArchiveClass();
    // Each client is inserted at the end, which fixes the order a, b that the expected list relies
    // on. Only client-a is available.
    for (const QString &id : {QStringLiteral("client-a"), QStringLiteral("client-b")}) {
        auto client = std::make_shared<Client>();
        client->setUniqueIdentifier(id);
        client->setClientAvailable(id == QStringLiteral("client-a"));
        ClientList::sharedInstance().insertInClients(client, ClientList::sharedInstance().clients().size());
    }
    // The single-user edition sees every client; a network client only the available ones.
    ServerController singleUser;
    // This makes the controller the single-user service. It stands beside the fixture's service,
    // and the in-process row connects to it while the TLS row connects to the fixture; both draw
    // on the same shared ClientList.
    singleUser.setupSameMachineService();
    std::unique_ptr<NetClientConnection> client = transport == Transport::InProcess ? singleUser.connectInProcess() : m_fixture->connect(transport);
    QVERIFY(client);
    QStringList received;
    // Set before the list is asked for, since the specs arrive in a push and not in the reply. A
    // list that cannot be decrypted turns into an empty one, so received stays empty and the push
    // is answered with false.
    client->pushes().handle<NetClientOps::setClients>([&](NetPushContext &, const QByteArray &data) {
        const QString password = ZYREncrypt::password(ZYREncrypt::Role::ClientList);
        const QVariantList specs = ZYREncrypt::decryptData(data, password, ClientSpec::archiveClassNames()).value_or(QVariant()).toList();
        for (const QVariant &spec : specs)
            received.append(std::dynamic_pointer_cast<ClientSpec>(spec.value<ArchivablePtr>())->uniqueIdentifier());
        return !specs.isEmpty();
    });
    NetServerProxy server(client.get());
    QVERIFY(server.registerConnectedClient(registrationData(QStringLiteral("me"))).valueOr(false));
    // The id sent here belongs to no registered client, yet the list must reach this connection's
    // handler.
    QVERIFY(server.allClientsForClient(QStringLiteral("someone else")).valueOr(false));
    const QStringList expected
        = transport == Transport::InProcess ? QStringList{QStringLiteral("client-a"), QStringLiteral("client-b")} : QStringList{QStringLiteral("client-a")};
    QCOMPARE(received, expected);

    // Both the list and the clients live for the whole process. Left in place, they would be
    // joined by a second client-a and client-b in the next row.
    ClientList::resetSharedInstance();
    Client::removeAllClients();
}

void TestNetConnection::disconnectingUnregisters()
{
    QFETCH(Transport, transport);
    std::unique_ptr<NetClientConnection> client = m_fixture->connect(transport);
    QVERIFY(client);
    NetServerProxy server(client.get());
    QVERIFY(server.registerConnectedClient(registrationData(QStringLiteral("me"))).valueOr(false));
    // Set up before close, so that the signal is counted even if it is emitted while close is
    // still running.
    QSignalSpy gone(&m_fixture->service, &ServerController::clientUnregistered);
    client->close();
    // Over TLS the service learns of the closing only from its own socket, in a later turn of the
    // event loop, so the test has to wait for the signal.
    QTRY_COMPARE(gone.size(), 1);
    QCOMPARE(m_fixture->service.getNumberOfConnectedClients(), 0);
    // validConnection is answered even to an unregistered client, as the first test shows, so this
    // failure comes from the closed connection and not from the lost registration.
    const auto after = server.validConnection();
    QVERIFY(!after.ok());
}

void TestNetConnection::connectionGoneDuringAWait()
{
    // A peer that never answers: the request waits, and what runs meanwhile lets the
    // connection go, as the program's quit does. The request ends at once and reads
    // nothing of the connection.
    auto [near, far] = NetDirectTransport::makePair();
    // Held by pointer so that the timer below can destroy it while one of its own methods is still
    // on the stack.
    auto connection = std::make_unique<NetClientConnection>(std::move(near));
    // The timer fires in the event loop that call runs while it waits. The capture is by reference
    // because the test's own pointer has to be emptied.
    QTimer::singleShot(0, connection.get(), [&connection] { connection.reset(); });
    QElapsedTimer waited;
    waited.start();
    const NetOutcome outcome = connection->call(QStringLiteral("machineIdentifier"), {});
    // Shows that the connection really went during the call and that the outcome was returned
    // after its end.
    QVERIFY(!connection);
    QVERIFY(outcome.failed());
    QVERIFY2(outcome.error.contains(QStringLiteral("closed")), qPrintable(outcome.error));
    // Tells an end caused by the lost connection from one caused by the time-out, and half the
    // default still leaves a slow machine plenty of room.
    QVERIFY2(waited.elapsed() < NetClientConnection::DefaultReplyTimeout / 2, qPrintable(QString::number(waited.elapsed())));
}

void TestNetConnection::quitEndsWaits_data()
{
    // The number of calls that are waiting, one inside the other, when the program quits.
    QTest::addColumn<int>("depth");
    QTest::newRow("one wait") << 1;
    QTest::newRow("a wait within a wait") << 2;
}

void TestNetConnection::quitEndsWaits()
{
    // A peer that never answers, on a connection that stays up: the program quits during
    // the innermost wait. Every wait ends at once, cancelled, well before its time-out.
    QFETCH(int, depth);
    auto [near, far] = NetDirectTransport::makePair();
    NetClientConnection connection(std::move(near));
    // Twice the ten seconds allowed below, so a wait that ran into its time-out could not pass for
    // one ended by the quit.
    connection.setReplyTimeout(20'000);
    QList<NetOutcome> outcomes;
    QElapsedTimer waited;
    // Each level arms a timer and then blocks in call, whose event loop runs that timer. With
    // depth 2, wait(1) arms wait(2) and blocks; wait(2) arms the quit and blocks inside it. The
    // quit has to end the inner call first and then the outer one, and each adds its outcome on
    // return, which makes two.
    std::function<void(int)> wait = [&](int level) {
        if (level == depth)
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        else
            QTimer::singleShot(0, &connection, [&wait, level] { wait(level + 1); });
        outcomes.append(connection.call(QStringLiteral("machineIdentifier"), {}));
    };
    // Started from the loop because quit has no effect before exec is running. The clock starts
    // here too, so it measures the waits alone.
    QTimer::singleShot(0, &connection, [&] {
        waited.start();
        wait(1);
    });
    QCoreApplication::exec();
    QVERIFY2(waited.elapsed() < 10'000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(outcomes.size(), depth);
    for (const NetOutcome &outcome : std::as_const(outcomes)) {
        QVERIFY(outcome.failed());
        QVERIFY2(outcome.error.contains(QStringLiteral("cancelled")), qPrintable(outcome.error));
    }
    // The quit ends the waits but does not close the connection.
    QVERIFY(connection.isConnected());
}

namespace {

// The service's end of a direct connection, answering as each test says: it keeps the
// identifiers of the requests it was sent.
struct ScriptedPeer
{
    // The received handler is connected here, before a test sends its first request, and it keeps
    // a pointer to this object, so the peer has to stay where it was made.
    explicit ScriptedPeer(std::unique_ptr<NetDirectTransport> transport)
        : transport(std::move(transport))
    {
        // this-> is needed: the parameter of the same name has been moved from and is null by now.
        QObject::connect(this->transport.get(), &NetTransport::received, [this](const QByteArray &bytes) {
            reader.append(bytes);
            // A chunk may hold several frames or only a part of one. Whole frames are taken out
            // and the rest waits in the reader.
            while (std::optional<NetFrame> frame = reader.next())
                requests.append(frame->id);
        });
    }

    // Encodes the frame at once but writes it from the event loop, which runs when the client is
    // already waiting in call. A test can therefore line up the answer before it sends the
    // request. The timer belongs to the transport and is dropped with it.
    void answerLater(const NetFrame &frame)
    {
        QTimer::singleShot(0, transport.get(), [this, bytes = frame.encode()] { transport->write(bytes); });
    }

    std::unique_ptr<NetDirectTransport> transport;
    NetFrameReader reader;
    // In order of arrival. A new connection numbers its requests from 1, which lets the tests
    // write their answers beforehand.
    QList<qint64> requests;
};

} // namespace

void TestNetConnection::failuresTellARefusalFromNoAnswer_data()
{
    // way picks how the call is made to fail, and unanswered is the flag expected on the outcome.
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("unanswered");
    QTest::newRow("refused") << u"refused"_s << false;
    QTest::newRow("time-out") << u"time-out"_s << true;
    QTest::newRow("closed while waiting") << u"closed"_s << true;
    QTest::newRow("not connected") << u"not connected"_s << true;
}

// A refusal is the service's word that it carried nothing out; any other failure leaves
// that open, so a caller must not send the request again as if it had been refused.
void TestNetConnection::failuresTellARefusalFromNoAnswer()
{
    QFETCH(QString, way);
    QFETCH(bool, unanswered);
    auto [near, far] = NetDirectTransport::makePair();
    NetClientConnection connection(std::move(near));
    ScriptedPeer peer(std::move(far));
    // With 0 the call gives up without waiting for an answer. The other rows get twenty seconds,
    // so that the refusal or the closing ends the call and not the clock.
    connection.setReplyTimeout(way == u"time-out"_s ? 0 : 20'000);
    // Id 1 is that of the call made below, the first on this connection.
    if (way == u"refused"_s)
        peer.answerLater(NetFrame::errorReply(1, u"Restricted Permission"_s));
    else if (way == u"closed"_s)
        QTimer::singleShot(0, peer.transport.get(), [&peer] { peer.transport->close(); });
    else if (way == u"not connected"_s)
        peer.transport->close();
    // In the "not connected" row the link is already closed at this point. That failure is still
    // marked unanswered, like the time-out, because no refusal came from the service.
    const NetOutcome outcome = connection.call(u"machineIdentifier"_s, {});
    QVERIFY(outcome.failed());
    QCOMPARE(outcome.unanswered, unanswered);
    // The typed result has to carry the flag on, since callers of the typed requests see this form
    // and not the plain outcome.
    const auto typed = netTypedResult<QString>(outcome, u"machineIdentifier"_s);
    QCOMPARE(typed.unanswered(), unanswered);
}

// A request whose wait ended by its time-out may still be answered: the answer names the
// request it answers, as any other does, and is not kept to stand for a later one.
void TestNetConnection::anAnswerAfterItsWaitNamesItsRequest()
{
    auto [near, far] = NetDirectTransport::makePair();
    NetClientConnection connection(std::move(near));
    ScriptedPeer peer(std::move(far));
    QStringList answered;
    // For a reply, the signal gives the operation and arguments of the request being answered. A
    // reply to id 1 is therefore noted as "machineIdentifier first", whatever the reply itself
    // contains.
    connect(&connection, &NetClientConnection::frameRead, this, [&answered](bool isReply, const QString &operation, const QCborArray &arguments) {
        if (isReply)
            answered.append(operation + u' ' + arguments.at(0).toString());
    });
    connection.setReplyTimeout(0);
    // The wait ends at once, but the request has gone out: the next check finds its id at the
    // peer, where it can still be answered.
    QVERIFY(connection.call(u"machineIdentifier"_s, {u"first"_s}).unanswered);
    QCOMPARE(peer.requests, QList<qint64>{1});

    connection.setReplyTimeout(20'000);
    // Both answers arrive during the second wait. A connection that took whichever reply came next
    // would give "late" to the second request; matching by id gives it "second's" and still
    // reports the first.
    peer.answerLater(NetFrame::reply(1, u"late"_s));
    peer.answerLater(NetFrame::reply(2, u"second's"_s));
    const NetOutcome second = connection.call(u"machineIdentifier"_s, {u"second"_s});
    QVERIFY(!second.failed());
    QCOMPARE(second.result.toString(), u"second's"_s);
    QCOMPARE(answered, (QStringList{u"machineIdentifier first"_s, u"machineIdentifier second"_s}));
    // An answer to nothing sent is no one's.
    peer.transport->write(NetFrame::reply(7, u"stray"_s).encode());
    // Still the two answers from before: the reply to id 7 matches no request, so it is not
    // reported, and it does not cost the connection either.
    QCOMPARE(answered.size(), 2);
    QVERIFY(connection.isConnected());
}

// No windows are needed, but an application object is: quitEndsWaits runs its event loop and quits
// it.
QTEST_GUILESS_MAIN(TestNetConnection)
#include "tst_netconnection.moc"
