/*
 * Runs the service as a separate process and talks to it over TLS on the loopback address, both as
 * a proper client and as a raw socket that sends broken input. The project file is written first,
 * then the process is started and announces its port on standard output, which later connections
 * use. One process serves the whole run until cleanupTestCase ends it, so what one test changes is
 * still there for the next. Proper clients come from login, which connects and registers, while
 * rawPeer leaves the bytes to the test.
 */
#include "NetTestSupport.h"

#include "foundation/Defaults.h"
#include "foundation/KeyedArchiver.h"
#include "model/JobEventFactory.h"
#include "model/JobEventKeys.h"
#include "model/Project.h"
#include "network/NetFrame.h"
#include "spec/JobEventSpecFactory.h"
#include "spec/ValueCopies.h"

#include <QProcess>
#include <QSslSocket>
#include <QtTest>

namespace {

// A raw TLS peer that writes whatever the test gives it.
std::unique_ptr<QSslSocket> rawPeer(quint16 port)
{
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // With verification on, a certificate unknown to this machine would end the handshake, and the
    // rows are about what happens after it.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->setSslConfiguration(configuration);
    // Returns before the handshake is done, so the caller has to wait until the socket is
    // encrypted.
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    return socket;
}

} // namespace

// The service in a process of its own, a client over loopback TLS, and peers that misbehave.
class TestNetEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void loginRequestAndPush();
    void jobEventEditsReachTheProjectFile();
    void misbehavingPeersLeaveTheOthersServed_data();
    void misbehavingPeersLeaveTheOthersServed();

private:
    std::unique_ptr<NetClientConnection> login(const QString &clientId);

    QProcess m_service;
    // Stays 0 until initTestCase has read the port from the service's output.
    quint16 m_port = 0;
    // Kept because the project object itself lives only within initTestCase; later tests name the
    // project, and load it again, by this identifier.
    QString m_projectId;
};

void TestNetEndToEnd::initTestCase()
{
    // A project file in the data folder the service will read, with one timed event.
    Project project;
    project.setProjectName(QStringLiteral("Remote"));
    JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    event->setJobEventName(QStringLiteral("Design"));
    project.insertInJobEvents(event, 0);
    QVERIFY(QDir().mkpath(Project::projectSavePath()));
    QVERIFY(project.writeProjectToDisk());
    m_projectId = project.uniqueIdentifier();
    // The service is another process and cannot see settings that are held only in memory here, so
    // they are written out before it starts.
    QVERIFY(Defaults::standard().synchronize());

    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    // Errors of the service show up in the test's own error output, while its standard output
    // stays readable here, where the port is announced.
    m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_service.start(QStringLiteral(JUVO_TEST_SERVICE), {QString::number(base)});
    QVERIFY(m_service.waitForStarted());
    QByteArray output;
    // Output can arrive in pieces, so each try appends what is new and searches all of it.
    QTRY_VERIFY_WITH_TIMEOUT((output += m_service.readAllStandardOutput()).contains("listening "), 20'000);
    // "listening " has 10 characters, so this is the position of the port's first digit. If the
    // output is "listening 50123" and a line break, the digits start at 10, the line break is at
    // 15, and 5 characters are taken.
    const qsizetype at = output.indexOf("listening ") + 10;
    m_port = output.mid(at, output.indexOf('\n', at) - at).toUShort();
    // The service may settle on a port above the base, within PortTries ports counted from it. The
    // check also catches text that is not a number, since toUShort gives 0 for it and the base is
    // not 0.
    QVERIFY(m_port >= base && m_port < base + ServerController::PortTries);
}

void TestNetEndToEnd::cleanupTestCase()
{
    m_service.terminate();
    QVERIFY(m_service.waitForFinished(10'000));
}

// Gives null if the connection fails, or if the registration is refused or gets no answer, so a
// caller has to check the result before using it.
std::unique_ptr<NetClientConnection> TestNetEndToEnd::login(const QString &clientId)
{
    NetTrustStore trust(NetTrustStore::defaultPath());
    QString error;
    std::unique_ptr<NetTransport> transport = netConnectToService(QStringLiteral("127.0.0.1"), m_port, trust, &error, 10'000);
    if (!transport) {
        qWarning() << error;
        return nullptr;
    }
    auto client = std::make_unique<NetClientConnection>(std::move(transport));
    // The proxy is a temporary that is handed a plain pointer; the connection stays with the
    // unique pointer and is returned only once it is registered.
    if (!NetServerProxy(client.get()).registerConnectedClient(registrationData(clientId)).valueOr(false))
        return nullptr;
    return client;
}

void TestNetEndToEnd::loginRequestAndPush()
{
    std::unique_ptr<NetClientConnection> client = login(QStringLiteral("e2e-first"));
    QVERIFY(client);
    RecordingPushes pushes(client->pushes());
    NetServerProxy server(client.get());
    QVERIFY(server.queryConnectedClient(QStringLiteral("e2e-first")).valueOr(false));
    QVERIFY(server.allClientsForClient(QStringLiteral("e2e-first")).valueOr(false));
    // There is no waiting here: the test counts on the push having arrived by the time the request
    // before it is answered.
    QCOMPARE(pushes.operations(), QStringList{QStringLiteral("setClients:")});
    const std::optional<QVariant> clients
        = ZYREncrypt::decryptData(pushes.records.first().arguments.first().toByteArray(), ZYREncrypt::password(ZYREncrypt::Role::ClientList));
    QVERIFY(clients);
    // No clients were stored, and yet a list is sent. The check above tells an empty list from
    // data that could not be decrypted.
    QCOMPARE(clients->toList().size(), 0);
    QVERIFY(server.unregisterConnectedClientWithId(QStringLiteral("e2e-first")).valueOr(false));
}

void TestNetEndToEnd::jobEventEditsReachTheProjectFile()
{
    JobEventSpecFactory::registerArchiveClasses();
    std::unique_ptr<NetClientConnection> client = login(QStringLiteral("e2e-events"));
    QVERIFY(client);
    RecordingPushes pushes(client->pushes());
    NetServerProxy server(client.get());
    const QString me = QStringLiteral("e2e-events");

    JobEventPtr made = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
    made->setJobEventName(QStringLiteral("Fee"));
    // The index -1 appends, so "Fee" ends up behind "Design"; the checks on the last event below
    // rely on that.
    QVERIFY(server.insertJobEventOnServer(KeyedArchiver::archivedData(*jobEventSpec(*made)), QString(), -1, m_projectId, me).valueOr(false));
    QVERIFY(
        server.jobEventWithId(made->uniqueIdentifier(), QString(), m_projectId, QVariant(QStringLiteral("Paid on delivery")), JobEventKeys::JobEventNotes, me)
            .valueOr(false));
    // A name must be text, so the 5 is refused. The fallback is true, so a request that gets no
    // answer fails here and only an answer of false passes.
    QVERIFY(!server.jobEventWithId(made->uniqueIdentifier(), QString(), m_projectId, QVariant(5), JobEventKeys::JobEventName, me).valueOr(true));
    QVERIFY(server.requestJobEventsForProjectWithId(m_projectId, me).valueOr(false));
    // Four requests but three pushes: the refused edit must not be announced.
    QCOMPARE(pushes.operations(),
             (QStringList{QStringLiteral("insertInJobEvents:inParentWithId:atIndex:inProjectWithId:"),
                          QStringLiteral("replaceJobEventWithId:inParentWithId:atIndex:withNewEvent:"), QStringLiteral("setJobEvents:forProjectSpecWithId:")}));
    const QList<JobEventGroupSpecPtr> events = JobEventSpecFactory::jobEventsWithData(pushes.records.last().arguments.at(0).toByteArray());
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.last()->jobEventNotes(), QStringLiteral("Paid on delivery"));

    // The service wrote what it answered.
    const ProjectPtr stored = Project::loadProjectWithId(m_projectId);
    QVERIFY(stored);
    QCOMPARE(stored->jobEvents().size(), 2);
    QCOMPARE(stored->jobEvents().last()->jobEventName(), QStringLiteral("Fee"));
    QCOMPARE(stored->jobEvents().last()->jobEventNotes(), QStringLiteral("Paid on delivery"));
}

void TestNetEndToEnd::misbehavingPeersLeaveTheOthersServed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closedByService");

    // Both frames are built as a proper client would build them, so the last row gets past the
    // registration and breaks off in the middle of a later frame.
    const QByteArray registration
        = NetFrame::request(1, QStringLiteral("registerConnectedClient:withInfoData:"), {registrationData(QStringLiteral("e2e-peer"))}).encode();
    const QByteArray request = NetFrame::request(2, QStringLiteral("queryConnectedClient:"), {QStringLiteral("e2e-peer")}).encode();
    // The size is given because the literal holds zero bytes, at which a plain conversion would
    // stop. The first four bytes state a length of 5 and "hello" follows, 9 bytes in all: the
    // length is right, but the content is not a message.
    QTest::newRow("garbage") << QByteArray("\x00\x00\x00\x05hello", 9) << true;
    // The length claims 2147483647 bytes and only 64 follow. The service has to close on the
    // length alone, since waiting for the rest would run into the timeout.
    QTest::newRow("a length far over the limit") << QByteArray::fromHex("7fffffff") + QByteArray(64, 'x') << true;
    // The length is 1048576 bytes, of which 1024 are sent, so here too the decision has to be made
    // before the frame is complete.
    QTest::newRow("a large frame before registering") << QByteArray::fromHex("00100000") + QByteArray(1024, 'x') << true;
    QTest::newRow("a frame clients do not send") << NetFrame::reply(1, QCborValue(true)).encode() << true;
    QTest::newRow("half a request, then gone") << registration + request.left(request.size() / 2) << false;
}

void TestNetEndToEnd::misbehavingPeersLeaveTheOthersServed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closedByService);

    // Ids of their own per row: the last row's clients may still be on their way out.
    const QString steady = QStringLiteral("e2e-steady ") + QString::fromLatin1(QTest::currentDataTag());
    std::unique_ptr<NetClientConnection> client = login(steady);
    QVERIFY(client);
    std::unique_ptr<QSslSocket> peer = rawPeer(m_port);
    // Once the handshake is over, a close by the service is an answer to the bytes written next
    // and not a failed connection.
    QTRY_VERIFY(peer->isEncrypted());
    peer->write(bytes);
    // Half a request is no error yet, as the rest could still come, so in that row the test itself
    // drops the connection.
    if (closedByService)
        QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, 10'000);
    else
        peer->abort();

    NetServerProxy server(client.get());
    // Uses the connection that was open all along, so it shows that the service kept an existing
    // client.
    QVERIFY(server.queryConnectedClient(steady).valueOr(false));
    // The peer's registration, if it got that far, went with its connection.
    QTRY_VERIFY(!server.queryConnectedClient(QStringLiteral("e2e-peer")).valueOr(true));
    // A new login shows that the service still accepts connections, and through it the steady
    // client is seen to be registered still.
    std::unique_ptr<NetClientConnection> another = login(QStringLiteral("e2e-another ") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(another);
    QVERIFY(NetServerProxy(another.get()).queryConnectedClient(steady).valueOr(false));
}

QTEST_GUILESS_MAIN(TestNetEndToEnd)
#include "tst_netendtoend.moc"
