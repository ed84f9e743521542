#include "NetTestSupport.h"
#include "tests/DiskCutsShort.h"
#include "tests/FilesBelow.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/rules/PasswordHash.h"
#include "network/rules/UserPasswords.h"
#include "network/service/LoginGate.h"
#include "network/wire/NetFrame.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QtTest>

#include <functional>

#include <openssl/evp.h>

using namespace Qt::StringLiterals;
using Transport = ServiceFixture::Transport;

// Stores a password the way the service keeps it; false when refused.
using SavePassword = std::function<bool(const QString &password, QString *error)>;
Q_DECLARE_METATYPE(SavePassword)

namespace {

const QString RegisterSelector = u"registerConnectedClient:withInfoData:"_s;
// A login deadline short enough for a test to outlast.
constexpr int LoginDeadline = 500;

// A TLS peer that writes its login as one frame and takes the answers as they come, without
// waiting for them.
struct RawPeer
{
    std::unique_ptr<NetTransport> transport;
    NetFrameReader reader;
    std::optional<bool> answer;
    bool closed = false;

    bool open(quint16 port)
    {
        NetTrustStore trust(NetTrustStore::defaultPath());
        transport = netConnectToService(u"127.0.0.1"_s, port, trust, nullptr, 10'000);
        if (!transport)
            return false;
        QObject::connect(transport.get(), &NetTransport::received, transport.get(), [this](const QByteArray &bytes) {
            reader.append(bytes);
            while (std::optional<NetFrame> frame = reader.next()) {
                if (frame->kind == NetFrame::Reply && frame->id == 1)
                    answer = frame->result.toBool();
            }
        });
        QObject::connect(transport.get(), &NetTransport::closed, transport.get(), [this] { closed = true; });
        return true;
    }
    void logIn(const QString &clientId, const QString &name, const QString &password)
    {
        transport->write(NetFrame::request(1, RegisterSelector, {registrationData(clientId, name, {{u"password"_s, password}})}).encode());
    }
};

// A client connection that the service has taken: it answered a request served before login.
std::unique_ptr<NetClientConnection> connectedPeer(ServiceFixture &services)
{
    std::unique_ptr<NetClientConnection> connection = services.connect(Transport::Tls);
    if (!connection || !NetServerProxy(connection.get()).passwordRequiredForConnection().ok())
        return nullptr;
    return connection;
}

bool logIn(NetClientConnection &connection, const QString &clientId, const QString &name, const QString &password)
{
    return NetServerProxy(&connection).registerConnectedClient(registrationData(clientId, name, {{u"password"_s, password}})).valueOr(false);
}

// Wrong guesses at Ann's password, one after the other, each on a connection of its own.
bool guessWrong(ServiceFixture &services, int guesses)
{
    for (int i = 0; i < guesses; ++i) {
        std::unique_ptr<NetClientConnection> guess = services.connect(Transport::Tls);
        if (!guess || logIn(*guess, u"guess-%1"_s.arg(i), u"Ann"_s, u"wrong"_s))
            return false;
    }
    return true;
}

// Gives Ann her password in the stored form with the most iterations the service reads,
// whose check outlasts a short login deadline on any machine.
// Made once for all rows: the test's own hash takes as long as the service's check.
bool giveAnnASlowPassword()
{
    static const QByteArray stored = []() -> QByteArray {
        constexpr int Iterations = 10 * PasswordHash::Iterations;
        const QByteArray salt = QByteArrayLiteral("slow-salt-of-the-test");
        const QByteArray password = passwordOf(u"Ann"_s).toUtf8();
        QByteArray hash(32, '\0');
        if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                              Iterations, EVP_sha256(), int(hash.size()), reinterpret_cast<unsigned char *>(hash.data()))
            != 1)
            return QByteArray();
        return "pbkdf2-sha256$" + QByteArray::number(Iterations) + '$' + salt.toHex() + '$' + hash.toHex();
    }();
    return !stored.isEmpty()
        && PropertyList::writeFile(UserPasswords::filePath(), QVariantMap{{u"Ann"_s, QString::fromLatin1(stored)}}, PropertyList::Format::Xml);
}

// A service over TLS with Bob logged in; he is no listed user, so his login has no
// password to check.
struct ServiceWithBob
{
    bool start()
    {
        bob = services.listening ? services.connect(Transport::Tls) : nullptr;
        return bob && logIn(*bob, u"bob"_s, u"Bob"_s, QString());
    }
    quint16 port() const { return services.service.currentPort().toUShort(); }
    bool bobIsServed() const { return NetServerProxy(bob.get()).validConnection().valueOr(false); }

    ServiceFixture services;
    std::unique_ptr<NetClientConnection> bob;
};

} // namespace

// Logins as a guessing or flooding peer meets them: the password is checked off the
// service's thread, failures make their address wait, and connections that do not log in
// make way and are closed.
class TestServerLogins : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void waitsGrowWithFailures_data();
    void waitsGrowWithFailures();
    void checksAreCappedAndSuccessClears();
    void passwordChecksLeaveOthersServed();
    void aBurstOfWrongPasswordsIsTurnedAway();
    void loginsThatLeaveWhileWaitingMakeWay();
    void closesPeersThatDoNotLogIn();
    void aLoginInTimeIsAnsweredHoweverLongItsCheck_data();
    void aLoginInTimeIsAnsweredHoweverLongItsCheck();
    void aSlowAnswerToTheCertificateStillLogsIn();
    void theNameTypedIsTheUsers_data();
    void theNameTypedIsTheUsers();
    void connectionsNotLoggedInMakeWay();
    void handshakesMakeWayForNewPeers();
    void aWriteTheDiskCutsShortKeepsTheOldFile_data();
    void aWriteTheDiskCutsShortKeepsTheOldFile();

private:
    std::unique_ptr<ClientFixture> m_data;
};

void TestServerLogins::init()
{
    m_data = std::make_unique<ClientFixture>();
    JUVPermissionsManager::resetSharedPermissionsManager();
    auto ann = std::make_shared<JUVPermissionUserSetting>();
    ann->setName(u"Ann"_s);
    JUVPermissionsManager::sharedPermissionsManager().setPermissionUserSettings({ann});
    QVERIFY(giveOwnPasswords({u"Ann"_s}));
}

void TestServerLogins::cleanup()
{
    JUVPermissionsManager::resetSharedPermissionsManager();
    m_data.reset();
}

void TestServerLogins::waitsGrowWithFailures_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<qint64>("since");
    QTest::addColumn<qint64>("longestWait");
    QTest::addColumn<qint64>("wait");

    QTest::newRow("no failure") << 0 << qint64(0) << qint64(10'000) << qint64(0);
    QTest::newRow("one failure just now") << 1 << qint64(0) << qint64(10'000) << qint64(500);
    QTest::newRow("one failure waited out") << 1 << qint64(600) << qint64(10'000) << qint64(0);
    QTest::newRow("three failures, partly waited") << 3 << qint64(100) << qint64(10'000) << qint64(1'900);
    QTest::newRow("many failures, at most half a minute") << 40 << qint64(0) << qint64(60'000) << qint64(30'000);
    // A wait that outlasts the connection's time to log in is a refusal at once.
    QTest::newRow("past the deadline") << 6 << qint64(0) << qint64(10'000) << qint64(-1);
}

void TestServerLogins::waitsGrowWithFailures()
{
    QFETCH(int, failures);
    QFETCH(qint64, since);
    QFETCH(qint64, longestWait);
    QFETCH(qint64, wait);

    LoginGate gate;
    const qint64 failedAt = 5'000;
    for (int i = 0; i < failures; ++i) {
        gate.started(u"10.0.0.1"_s);
        gate.finished(u"10.0.0.1"_s, false, failedAt);
    }
    QCOMPARE(gate.checking(), 0);
    LoginGate::Refusal refusal = LoginGate::Refusal::None;
    QCOMPARE(gate.waitFor(u"10.0.0.1"_s, failedAt + since, longestWait, &refusal).value_or(-1), wait);
    QCOMPARE(refusal, wait < 0 ? LoginGate::Refusal::Waiting : LoginGate::Refusal::None);
    // Another address owes nothing.
    QCOMPARE(gate.waitFor(u"10.0.0.2"_s, failedAt + since, longestWait).value_or(-1), 0);
}

void TestServerLogins::checksAreCappedAndSuccessClears()
{
    LoginGate gate;
    for (int i = 0; i < LoginGate::MaxCheckingPerAddress; ++i)
        gate.started(u"10.0.0.1"_s);
    LoginGate::Refusal refusal = LoginGate::Refusal::None;
    QVERIFY(!gate.waitFor(u"10.0.0.1"_s, 0, 10'000, &refusal));
    QCOMPARE(refusal, LoginGate::Refusal::Busy);
    for (int i = LoginGate::MaxCheckingPerAddress; i < LoginGate::MaxChecking; ++i)
        gate.started(u"10.0.1.%1"_s.arg(i));
    QVERIFY(!gate.waitFor(u"10.0.0.9"_s, 0, 10'000, &refusal));
    QCOMPARE(refusal, LoginGate::Refusal::Busy);

    gate.finished(u"10.0.0.1"_s, false, 0);
    gate.abandoned(u"10.0.1.3"_s);
    QCOMPARE(gate.checking(), LoginGate::MaxChecking - 2);
    QCOMPARE(gate.failuresOf(u"10.0.0.1"_s), 1);
    gate.finished(u"10.0.0.1"_s, true, 10);
    QCOMPARE(gate.failuresOf(u"10.0.0.1"_s), 0);
    QCOMPARE(gate.waitFor(u"10.0.0.1"_s, 10, 10'000).value_or(-1), 0);
}

void TestServerLogins::passwordChecksLeaveOthersServed()
{
    ServiceWithBob session;
    QVERIFY(session.start());
    ServiceFixture &services = session.services;
    // Three wrong guesses make the next check from this address wait two seconds.
    QVERIFY(guessWrong(services, 3));

    RawPeer ann;
    QVERIFY(ann.open(session.port()));
    ann.logIn(u"ann"_s, u"Ann"_s, passwordOf(u"Ann"_s));
    // The service answers Bob while Ann's login waits.
    for (int i = 0; i < 3; ++i)
        QVERIFY(session.bobIsServed());
    QVERIFY(!ann.answer);
    QTRY_VERIFY_WITH_TIMEOUT(ann.answer.has_value(), 10'000);
    QCOMPARE(*ann.answer, true);
    QVERIFY(services.service.queryConnectedClient(u"ann"_s));
    QVERIFY(services.service.queryConnectedClient(u"bob"_s));
}

void TestServerLogins::aBurstOfWrongPasswordsIsTurnedAway()
{
    ServiceWithBob session;
    QVERIFY(session.start());
    ServiceFixture &services = session.services;

    std::vector<std::unique_ptr<RawPeer>> burst;
    for (int i = 0; i < 20; ++i) {
        burst.push_back(std::make_unique<RawPeer>());
        QVERIFY(burst.back()->open(session.port()));
    }
    for (std::size_t i = 0; i < burst.size(); ++i)
        burst[i]->logIn(u"burst-%1"_s.arg(i), u"Ann"_s, u"wrong"_s);
    QVERIFY(session.bobIsServed());
    // A check may wait as long as its peer has left to log in, then take its time on a
    // loaded machine.
    for (const std::unique_ptr<RawPeer> &peer : burst) {
        QTRY_VERIFY_WITH_TIMEOUT(peer->answer.has_value(), ServerController::DefaultLoginDeadline + 10'000);
        QCOMPARE(*peer->answer, false);
    }

    // The burst's checks failed two or more logins, as many as a busy machine let start. Two
    // more, each checked after its wait, make the next wait at least four seconds from the
    // last: longer than all the time a connection with two seconds to log in has, however
    // long its handshake took.
    QVERIFY(guessWrong(services, 2));
    // With the failures' wait longer than the time left to log in, even the right
    // password is refused at once; with time enough, more than the longest wait, it is
    // checked after the wait.
    services.service.setLoginDeadline(2'000);
    std::unique_ptr<NetClientConnection> hurried = services.connect(Transport::Tls);
    QVERIFY(hurried && !logIn(*hurried, u"ann-hurried"_s, u"Ann"_s, passwordOf(u"Ann"_s)));
    services.service.setLoginDeadline(LoginGate::MaxDelay + ServerController::DefaultLoginDeadline);
    std::unique_ptr<NetClientConnection> patient = services.connect(Transport::Tls);
    QVERIFY(patient && logIn(*patient, u"ann"_s, u"Ann"_s, passwordOf(u"Ann"_s)));
    QVERIFY(session.bobIsServed());
}

// Logins that wait out their address's failures hold its checks while they wait; once
// their peers have left, a login from there is checked in its turn, not refused as though
// the others were still being checked.
void TestServerLogins::loginsThatLeaveWhileWaitingMakeWay()
{
    ServiceWithBob session;
    QVERIFY(session.start());
    ServiceFixture &services = session.services;
    // Four wrong guesses make the next check from this address wait four seconds.
    QVERIFY(guessWrong(services, 4));
    std::vector<std::unique_ptr<RawPeer>> leaving;
    for (int i = 0; i < LoginGate::MaxCheckingPerAddress; ++i) {
        leaving.push_back(std::make_unique<RawPeer>());
        QVERIFY(leaving.back()->open(session.port()));
        leaving.back()->logIn(u"leaving-%1"_s.arg(i), u"Ann"_s, passwordOf(u"Ann"_s));
    }
    // Both wait: a guess is turned away at once.
    const auto turnedAway = [&session] {
        RawPeer guess;
        if (!guess.open(session.port()))
            return false;
        guess.logIn(u"guess"_s, u"Ann"_s, u"wrong"_s);
        return QTest::qWaitFor([&guess] { return guess.answer.has_value(); }, 1'000) && !*guess.answer;
    };
    QVERIFY(QTest::qWaitFor(turnedAway, 3'000));
    leaving.clear();

    RawPeer ann;
    QVERIFY(ann.open(session.port()));
    ann.logIn(u"ann"_s, u"Ann"_s, passwordOf(u"Ann"_s));
    QTRY_VERIFY_WITH_TIMEOUT(ann.answer.has_value(), 20'000);
    QCOMPARE(*ann.answer, true);
    QVERIFY(session.bobIsServed());
}

void TestServerLogins::closesPeersThatDoNotLogIn()
{
    ServiceFixture services;
    QVERIFY(services.listening);
    // Bob logs in with the usual time to do it, which a busy machine may take more than the
    // short deadline for; the deadline a connection gets is the one when it is taken.
    std::unique_ptr<NetClientConnection> bob = connectedPeer(services);
    QVERIFY(bob && logIn(*bob, u"bob"_s, u"Bob"_s, QString()));
    services.service.setLoginDeadline(2'000);
    std::unique_ptr<NetClientConnection> idle = connectedPeer(services);
    QVERIFY(idle);
    QTRY_VERIFY_WITH_TIMEOUT(!idle->isConnected(), 20'000);
    QVERIFY(bob->isConnected());
    QVERIFY(NetServerProxy(bob.get()).validConnection().valueOr(false));
}

void TestServerLogins::aLoginInTimeIsAnsweredHoweverLongItsCheck_data()
{
    QTest::addColumn<bool>("rightPassword");
    QTest::newRow("right password logs in") << true;
    QTest::newRow("wrong password is refused, then closed") << false;
}

// The deadline closes connections that sent no login; one whose password is still being
// checked when it passes is answered all the same.
void TestServerLogins::aLoginInTimeIsAnsweredHoweverLongItsCheck()
{
    QFETCH(bool, rightPassword);

    QVERIFY(giveAnnASlowPassword());
    ServiceWithBob session;
    QVERIFY(session.start());
    session.services.service.setLoginDeadline(300);
    RawPeer ann;
    QVERIFY(ann.open(session.port()));
    ann.logIn(u"ann"_s, u"Ann"_s, rightPassword ? passwordOf(u"Ann"_s) : u"wrong"_s);
    QTRY_VERIFY_WITH_TIMEOUT(ann.answer.has_value() || ann.closed, 60'000);
    QVERIFY2(ann.answer.has_value(), "the connection was closed before its login was answered");
    QCOMPARE(*ann.answer, rightPassword);
    QCOMPARE(session.services.service.queryConnectedClient(u"ann"_s), rightPassword);
    if (rightPassword) {
        QVERIFY(session.bobIsServed());
        QVERIFY(!ann.closed);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(ann.closed, 10'000);
    }
    QVERIFY(session.bobIsServed());
}

// A user who takes longer to compare a new service's fingerprint than the service gives a
// connection to log in: once trusted, the client connects anew and logs in.
void TestServerLogins::aSlowAnswerToTheCertificateStillLogsIn()
{
    class SlowUser : public NetTrustQuestion
    {
    public:
        bool trustNewService(const Service &) const override
        {
            QTest::qWait(3 * LoginDeadline);
            return true;
        }
    };
    ServiceFixture services;
    QVERIFY(services.listening);
    services.service.setLoginDeadline(LoginDeadline);
    QTemporaryDir folder;
    NetTrustStore trust(QDir(folder.path()).filePath(u"trust"_s));
    const SlowUser user;
    const ScopedHook<NetTrustQuestion> answering(user);
    QString error;
    std::unique_ptr<NetTransport> transport = netConnectToService(u"127.0.0.1"_s, services.service.currentPort().toUShort(), trust, &error, 10'000);
    QVERIFY2(transport, qPrintable(error));
    NetClientConnection connection(std::move(transport));
    QVERIFY(logIn(connection, u"bob"_s, u"Bob"_s, QString()));
    QVERIFY(services.service.queryConnectedClient(u"bob"_s));
}

void TestServerLogins::theNameTypedIsTheUsers_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("admitted");

    const QString own = passwordOf(u"Ann"_s);
    QTest::newRow("a listed name typed, her password") << u"Ann Lane"_s << u"Ann"_s << own << true;
    // Ann's name typed asks for Ann's password, though the account's name is no one's.
    QTest::newRow("a listed name typed, a wrong password") << u"Ann Lane"_s << u"Ann"_s << u"wrong"_s << false;
    QTest::newRow("the account's name listed, nothing typed") << u"Ann"_s << QString() << own << true;
    QTest::newRow("the account's name listed, nothing typed, a wrong password") << u"Ann"_s << QString() << u"wrong"_s << false;
    // An unlisted name typed proves nothing: the account's name stays the user's.
    QTest::newRow("the account's name listed, another typed") << u"Ann"_s << u"Annie"_s << own << true;
}

// The name typed in the password panel is the user the service checks its list against,
// not the full name of the client's computer account.
void TestServerLogins::theNameTypedIsTheUsers()
{
    QFETCH(QString, account);
    QFETCH(QString, typed);
    QFETCH(QString, password);
    QFETCH(bool, admitted);

    ServiceFixture services;
    QVERIFY(services.listening);
    std::unique_ptr<NetClientConnection> connection = connectedPeer(services);
    QVERIFY(connection);
    QVariantMap credentials{{u"password"_s, password}};
    if (!typed.isEmpty())
        credentials.insert(u"username"_s, typed);
    QCOMPARE(NetServerProxy(connection.get()).registerConnectedClient(registrationData(u"ann"_s, account, credentials)).valueOr(false), admitted);
    QCOMPARE(services.service.queryConnectedClient(u"ann"_s), admitted);
}

void TestServerLogins::connectionsNotLoggedInMakeWay()
{
    ServiceFixture services;
    QVERIFY(services.listening);
    services.service.setConnectionLimits(3, 2);
    std::unique_ptr<NetClientConnection> first = connectedPeer(services);
    std::unique_ptr<NetClientConnection> second = connectedPeer(services);
    QVERIFY(first && second);

    // Two wait for their login already: the oldest makes way for Bob.
    std::unique_ptr<NetClientConnection> bob = connectedPeer(services);
    QVERIFY(bob && logIn(*bob, u"bob"_s, u"Bob"_s, QString()));
    QTRY_VERIFY(!first->isConnected());
    QVERIFY(second->isConnected());
    std::unique_ptr<NetClientConnection> cy = connectedPeer(services);
    QVERIFY(cy && logIn(*cy, u"cy"_s, u"Cy"_s, QString()));
    // Three are open: the one not logged in makes way again.
    std::unique_ptr<NetClientConnection> dee = connectedPeer(services);
    QVERIFY(dee && logIn(*dee, u"dee"_s, u"Dee"_s, QString()));
    QTRY_VERIFY(!second->isConnected());
    // Three logged in fill the service: the next is refused and they stay.
    std::unique_ptr<NetClientConnection> eve = services.connect(Transport::Tls);
    QVERIFY(!eve || !NetServerProxy(eve.get()).passwordRequiredForConnection().ok());
    for (NetClientConnection *connection : {bob.get(), cy.get(), dee.get()})
        QVERIFY(NetServerProxy(connection).validConnection().valueOr(false));
    QCOMPARE(services.service.getNumberOfConnectedClients(), 3);
}

void TestServerLogins::handshakesMakeWayForNewPeers()
{
    QTemporaryDir folder;
    const std::optional<NetServerIdentity> identity = NetServerIdentity::loadOrCreate(folder.path());
    QVERIFY(identity);
    NetTlsServer server(*identity);
    server.setHandshakeLimit(3);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    int ready = 0;
    connect(&server, &NetTlsServer::transportReady, this, [&ready](NetTransport *transport) {
        ++ready;
        transport->deleteLater();
    });

    // Peers that open TCP and never start TLS.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(idle.back()->waitForConnected(5'000));
    }
    QTRY_COMPARE(idle.front()->state(), QAbstractSocket::UnconnectedState);
    for (std::size_t i = 1; i < idle.size(); ++i)
        QCOMPARE(idle[i]->state(), QAbstractSocket::ConnectedState);
    NetTrustStore trust(QDir(folder.path()).filePath(u"trust"_s));
    const TrustingUser user;
    const ScopedHook<NetTrustQuestion> answering(user);
    const std::unique_ptr<NetTransport> client = netConnectToService(u"127.0.0.1"_s, server.serverPort(), trust, nullptr, 10'000);
    QVERIFY(client);
    QTRY_COMPARE(ready, 1);
}

void TestServerLogins::aWriteTheDiskCutsShortKeepsTheOldFile_data()
{
    QTest::addColumn<SavePassword>("save");
    QTest::newRow("a user's password") << SavePassword(
        [](const QString &password, QString *error) { return UserPasswords::setPassword(u"Bo"_s, password, error); });
    QTest::newRow("the server's password") << SavePassword(&ServerController::setServerPassword);
}

// A disk that takes only part of the bytes (full, or over a size limit, as here) fails the
// save and leaves the old file whole, with nothing beside it: no one is locked out.
void TestServerLogins::aWriteTheDiskCutsShortKeepsTheOldFile()
{
    QFETCH(SavePassword, save);
    QString error;
    QVERIFY2(save(u"first secret"_s, &error), qPrintable(error));
    const QMap<QString, QByteArray> before = filesBelow(DataFolder::savePath());

    bool saved = true;
    {
        const DiskCutsShort full(64);
        saved = save(u"second secret"_s, &error);
    }
    QVERIFY(!saved);
    QVERIFY(!error.isEmpty());
    QCOMPARE(filesBelow(DataFolder::savePath()), before);
}

QTEST_GUILESS_MAIN(TestServerLogins)
#include "tst_serverlogins.moc"
