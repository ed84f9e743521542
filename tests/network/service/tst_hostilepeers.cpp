#include "NetTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/plist/KeyedArchiver.h"
#include "model/jobevents/JobEventFactory.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/rules/JUVUserSetting.h"
#include "network/service/LoginGate.h"
#include "network/wire/NetFrame.h"
#include "network/wire/NetServerProtocal.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

#include <QScopeGuard>
#include <QSet>
#include <QSslSocket>
#include <QTcpSocket>
#include <QtTest>

#include <vector>

using namespace Qt::StringLiterals;
namespace Ops = NetServerOps;

namespace {

// The service's descriptors: enough for itself, its users and the peers its caps let wait
// for a TLS handshake, far fewer than the flood would take without the caps.
constexpr int DescriptorLimit = 96;
// Fewer than the service's caps let connections take: a flood would run it out.
constexpr int OutOfDescriptorsLimit = 40;
// A project whose job events make a reply of several megabytes, more than the loopback
// socket buffers hold.
constexpr int LargeProjectEvents = 6'000;

// A peer that speaks TLS but none of the rules: it sends what it likes and reads only
// when told to.
std::unique_ptr<QSslSocket> rawPeer(quint16 port)
{
    auto socket = std::make_unique<QSslSocket>();
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->connectToHostEncrypted(u"127.0.0.1"_s, port);
    // The reply time-out: under the sanitizers on a loaded machine, the service may finish
    // hundreds of earlier handshakes first. The event loop runs meanwhile, so that the users'
    // connections answer the service's pings.
    if (!QTest::qWaitFor([&socket] { return socket->isEncrypted() || socket->state() == QAbstractSocket::UnconnectedState; }, 30'000) || !socket->isEncrypted())
        return nullptr;
    // The handshake's last message goes out now, not when the event loop next runs: the
    // service takes the peer for connected.
    socket->flush();
    return socket;
}

// The number the next descriptor a process opens would take: the lowest one free.
int lowestFreeDescriptor(qint64 pid)
{
    QSet<int> open;
    for (const QString &name : QDir(u"/proc/%1/fd"_s.arg(pid)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        open.insert(name.toInt());
    int free = 0;
    while (open.contains(free))
        ++free;
    return free;
}

// The soft and hard limits of a process's descriptors, as /proc writes them.
QStringList descriptorLimits(qint64 pid)
{
    QFile limits(u"/proc/%1/limits"_s.arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : limits.readAll().split('\n')) {
        if (line.startsWith("Max open files"))
            return QString::fromLatin1(line.mid(14)).split(u' ', Qt::SkipEmptyParts).mid(0, 2);
    }
    return {};
}

bool setDescriptorLimits(qint64 pid, const QString &soft, const QString &hard)
{
    return QProcess::execute(u"prlimit"_s, {u"--pid"_s, QString::number(pid), u"--nofile=%1:%2"_s.arg(soft, hard)}) == 0;
}

template<typename Op, typename... A>
QByteArray requestFrame(qint64 id, const A &...arguments)
{
    return NetFrame::request(id, netSelector(Op::selector), netEncodeArguments<Op>(arguments...)).encode();
}

} // namespace

// The data service in its own process over loopback TLS, its descriptors limited with
// prlimit, under hostile peers: idle TCP connections that never start TLS, connections
// that finish TLS and never log in, a burst of wrong passwords, frames of absurd lengths
// and a peer that stops reading in the middle of a large reply. Ann and Bob, real clients
// logged in before, keep editing and hearing of each other's edits throughout; once the
// flood is gone, a newcomer logs in as well.
class TestHostilePeers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void largeDownloadLetsOthersIn();
    void manyIdleConnections();
    void aFullHouseTurnsNewcomersAway();
    void misbehavingPeers();
    void outOfDescriptors();
    void silentPeersAtTheCeiling();
    void acceptFailsAndResumes();

private:
    std::unique_ptr<NetClientConnection> login(const QString &clientId, const QString &name, int timeout = 10'000);
    // The service started anew under the launcher given, with at most that many connections
    // open when given, Ann and Bob logged in again.
    bool restartService(const QStringList &launcher, int connectionLimit = 0);
    // An edit by Ann answered to her, and a move of the client, whose new list reaches Bob;
    // false when any of it did not happen.
    bool roundTrip(const QString &city);

    std::unique_ptr<ClientFixture> m_data;
    QString m_clientId;
    QByteArray m_clientCopy;
    QString m_projectId;
    // Two events of the large project, and the name they were stored with.
    QString m_firstEventId;
    QString m_secondEventId;
    QString m_eventName;
    bool logged(const char *text) const;
    // After a failed check: the service's log, which goes with the data folder, kept in the
    // temporary folder and its end printed.
    void keepLogIfFailed() const;

    QProcess m_service;
    QString m_logFile;
    quint16 m_base = 0;
    quint16 m_port = 0;
    std::unique_ptr<NetClientConnection> m_ann;
    std::unique_ptr<NetClientConnection> m_bob;
    std::unique_ptr<RecordingPushes> m_annPushes;
    std::unique_ptr<RecordingPushes> m_bobPushes;
};

void TestHostilePeers::initTestCase()
{
    const auto keep = qScopeGuard([this] { keepLogIfFailed(); });
    m_data = std::make_unique<ClientFixture>();
    ClientSpec::registerArchiveClasses();
    const ClientPtr client = addWorkgroupClient(*m_data);
    m_clientId = client->uniqueIdentifier();
    m_clientCopy = KeyedArchiver::archivedData(*clientSpec(*client));
    Project project;
    project.setProjectName(u"Large"_s);
    project.setClientIdentifier(m_clientId);
    const QString notes(1'000, u'n');
    for (int i = 0; i < LargeProjectEvents; ++i) {
        JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
        event->setJobEventNotes(notes);
        project.insertInJobEvents(event, i);
    }
    QVERIFY(QDir().mkpath(Project::projectSavePath()));
    QVERIFY(project.writeProjectToDisk());
    m_projectId = project.uniqueIdentifier();
    m_firstEventId = project.jobEvents().at(0)->uniqueIdentifier();
    m_secondEventId = project.jobEvents().at(1)->uniqueIdentifier();
    m_eventName = project.jobEvents().at(0)->jobEventName();
    client->insertInProjectIds(m_projectId, 0);
    QVERIFY(ClientList::sharedInstance().writeToDisk());
    m_data->book().save();

    QList<std::shared_ptr<JUVPermissionUserSetting>> users;
    for (const QString &name : {u"Ann"_s, u"Bob"_s, u"Cy"_s}) {
        auto user = std::make_shared<JUVPermissionUserSetting>();
        user->setName(name);
        users.append(user);
    }
    JUVPermissionsManager::sharedPermissionsManager().setPermissionUserSettings(users);
    QVERIFY(JUVPermissionsManager::sharedPermissionsManager().writeToDisk());
    QVERIFY(giveOwnPasswords({u"Ann"_s, u"Bob"_s, u"Cy"_s}));
    setRestrictedUsers({{u"Ann"_s, false}, {u"Bob"_s, false}, {u"Cy"_s, false}});
    QVERIFY(Defaults::standard().synchronize());

    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    // Its log goes to a file, read here to see the caps at work.
    m_logFile = QDir(m_data->root()).filePath(u"service.log"_s);
    m_base = base;
    QVERIFY(restartService({u"prlimit"_s, u"--nofile=%1:%1"_s.arg(DescriptorLimit)}));
    QVERIFY(roundTrip(u"Before"_s));
}

bool TestHostilePeers::restartService(const QStringList &launcher, int connectionLimit)
{
    m_annPushes.reset();
    m_bobPushes.reset();
    m_ann.reset();
    m_bob.reset();
    if (m_service.state() != QProcess::NotRunning) {
        m_service.terminate();
        if (!m_service.waitForFinished(10'000))
            return false;
    }
    m_port = startService(m_service, QString(), m_base, launcher, m_logFile, 0, connectionLimit);
    if (m_port == 0)
        return false;
    // A service just started on a loaded machine may take a while to answer.
    m_ann = login(u"ann-client"_s, u"Ann"_s, 30'000);
    m_bob = login(u"bob-client"_s, u"Bob"_s, 30'000);
    if (!m_ann || !m_bob)
        return false;
    m_annPushes = std::make_unique<RecordingPushes>(m_ann->pushes());
    m_bobPushes = std::make_unique<RecordingPushes>(m_bob->pushes());
    return true;
}

void TestHostilePeers::cleanup()
{
    keepLogIfFailed();
}

void TestHostilePeers::keepLogIfFailed() const
{
    if (!QTest::currentTestFailed() || m_logFile.isEmpty())
        return;
    const QString kept
        = QDir::temp().filePath(u"tst_hostilepeers-%1-%2.log"_s.arg(QCoreApplication::applicationPid()).arg(QString::fromLatin1(QTest::currentTestFunction())));
    QFile::remove(kept);
    if (!QFile::copy(m_logFile, kept)) {
        qWarning().noquote() << "the service's log" << m_logFile << "could not be kept";
        return;
    }
    QFile log(kept);
    if (!log.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = log.readAll().split('\n');
    qWarning().noquote() << "the service's log is kept at" << kept << "and ends:";
    for (const QByteArray &line : lines.mid(std::max<qsizetype>(0, lines.size() - 60)))
        qWarning().noquote() << QString::fromUtf8(line);
}

void TestHostilePeers::cleanupTestCase()
{
    m_annPushes.reset();
    m_bobPushes.reset();
    m_ann.reset();
    m_bob.reset();
    m_service.terminate();
    QVERIFY(m_service.waitForFinished(10'000));
    JUVPermissionsManager::resetSharedPermissionsManager();
    m_data.reset();
}

std::unique_ptr<NetClientConnection> TestHostilePeers::login(const QString &clientId, const QString &name, int timeout)
{
    QDeadlineTimer deadline(timeout);
    QString error;
    // A service out of descriptors takes no one until some are free: try again until then.
    do {
        NetTrustStore trust(NetTrustStore::defaultPath());
        std::unique_ptr<NetTransport> transport = netConnectToService(u"127.0.0.1"_s, m_port, trust, &error, 5'000);
        if (transport) {
            auto client = std::make_unique<NetClientConnection>(std::move(transport));
            if (NetServerProxy(client.get()).registerConnectedClient(loginData(clientId, name)).valueOr(false))
                return client;
            error = u"the login was refused"_s;
        }
        QTest::qWait(200);
    } while (!deadline.hasExpired());
    qInfo().noquote() << name << "could not log in:" << error;
    return nullptr;
}

bool TestHostilePeers::logged(const char *text) const
{
    QFile log(m_logFile);
    return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
}

bool TestHostilePeers::roundTrip(const QString &city)
{
    m_bobPushes->records.clear();
    NetServerProxy ann(m_ann.get());
    if (!ann.clientWithId(m_clientId, QVariant(city), u"city"_s, u"ann-client"_s).valueOr(false)
        || !ann.moveClient(m_clientCopy, QByteArray(), 0, u"ann-client"_s).ok())
        return false;
    // Bob's connection reads the push as the event loop runs; as long as a reply may take,
    // since the wrong passwords' checks share a loaded machine's cores.
    return QTest::qWaitFor([this] { return m_bobPushes->operations().contains(u"setClients:"_s); }, NetClientConnection::DefaultReplyTimeout);
}

// Five hundred connections that never start TLS, against a service allowed fewer than a
// hundred descriptors: the oldest waiting handshakes make way, the users logged in go on
// being served, and once the flood is gone a newcomer gets in.
void TestHostilePeers::manyIdleConnections()
{
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 500; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, m_port);
    }
    QTRY_VERIFY_WITH_TIMEOUT(logged("TLS handshakes are under way; dropping the oldest"), 20'000);
    for (int i = 0; i < 5; ++i)
        QVERIFY2(roundTrip(u"Flooded %1"_s.arg(i)), "an edit was not answered or not pushed during the flood");

    idle.clear();
    const std::unique_ptr<NetClientConnection> cy = login(u"cy-client"_s, u"Cy"_s, 30'000);
    QVERIFY2(cy, "nobody could log in once the flood was gone");
    QVERIFY(NetServerProxy(cy.get()).queryConnectedClient(u"cy-client"_s).valueOr(false));
    QVERIFY(roundTrip(u"After the flood"_s));
    QCOMPARE(m_service.state(), QProcess::Running);
}

// A download of the large project takes the service a long while to encode: meanwhile
// another user is answered, renames an event and removes another, all before the first byte
// of the download arrives. The download is the project as it stood when asked, whole, and
// nothing sent to its client after it was asked overtakes it.
void TestHostilePeers::largeDownloadLetsOthersIn()
{
    QVERIFY(roundTrip(u"Before the download"_s));
    std::unique_ptr<QSslSocket> downloader = rawPeer(m_port);
    QVERIFY(downloader);
    NetFrameReader reader;
    // The frames the downloader received, in order.
    QList<NetFrame> frames;
    const auto receive = [&] {
        reader.append(downloader->readAll());
        while (std::optional<NetFrame> frame = reader.next())
            frames.append(std::move(*frame));
        return !frames.isEmpty();
    };
    downloader->write(requestFrame<Ops::registerConnectedClient>(1, loginData(u"downloader"_s, u"Cy"_s)));
    QVERIFY(QTest::qWaitFor(receive, NetClientConnection::DefaultReplyTimeout));
    QCOMPARE(frames.constFirst().kind, NetFrame::Reply);
    QVERIFY(frames.constFirst().result.toBool());
    frames.clear();

    downloader->write(requestFrame<Ops::jobEventsForProjectWithId>(2, m_projectId));
    QVERIFY(downloader->waitForBytesWritten(5'000));
    // Each of the other user's requests is answered within the bound of its connection,
    // which fails a reply that takes longer, while the download is served. Which arrives
    // first, the download or an answer, depends on the machine's speed alone.
    NetServerProxy ann(m_ann.get());
    for (int i = 0; i < 3; ++i)
        QVERIFY2(ann.queryConnectedClient(u"bob-client"_s).valueOr(false), "the download held the other user up");
    QVERIFY2(ann.jobEventWithId(m_firstEventId, QString(), m_projectId, QVariant(u"Renamed"_s), u"jobEventName"_s, u"ann-client"_s).valueOr(false),
             "the download held the other user's edit up");
    QVERIFY2(ann.removeInJobEvents(m_secondEventId, 1, QString(), m_projectId, u"ann-client"_s).valueOr(false),
             "the download held the other user's removal up");

    QVERIFY(QTest::qWaitFor(receive, 120'000));
    const NetFrame &answer = frames.constFirst();
    QCOMPARE(answer.kind, NetFrame::Reply);
    QCOMPARE(answer.id, qint64(2));
    // The project as it stood at one moment: before the edits, between them or after them,
    // as the service happened to take the download among them.
    const QList<JobEventGroupSpecPtr> downloaded = JobEventSpecFactory::jobEventsWithData(answer.result.toByteArray());
    QVERIFY(downloaded.size() == LargeProjectEvents || downloaded.size() == LargeProjectEvents - 1);
    const bool removed = downloaded.size() == LargeProjectEvents - 1;
    QCOMPARE(downloaded.at(0)->uniqueIdentifier(), m_firstEventId);
    if (removed)
        QCOMPARE(downloaded.at(0)->jobEventName(), u"Renamed"_s);
    else
        QVERIFY(downloaded.at(0)->jobEventName() == m_eventName || downloaded.at(0)->jobEventName() == u"Renamed"_s);
    QCOMPARE(downloaded.at(1)->uniqueIdentifier() == m_secondEventId, !removed);

    // The edits were stored all the same.
    const QList<JobEventGroupSpecPtr> now = JobEventSpecFactory::jobEventsWithData(
        ann.jobEventDataForJobEventsWithIds(QStringList{m_firstEventId, m_secondEventId}, u"ann-client"_s).valueOr(QByteArray()));
    QCOMPARE(now.size(), 1);
    QCOMPARE(now.at(0)->jobEventName(), u"Renamed"_s);
    QVERIFY(roundTrip(u"After the download"_s));
}

// Peers that finish TLS and never log in, wrong passwords in a burst, frames of absurd
// lengths and a peer that stops reading a large reply: none stops the service answering
// the users.
void TestHostilePeers::misbehavingPeers()
{
    std::vector<std::unique_ptr<QSslSocket>> peers;
    // Finished TLS, never logged in.
    for (int i = 0; i < 200; ++i) {
        if (std::unique_ptr<QSslSocket> peer = rawPeer(m_port))
            peers.push_back(std::move(peer));
        if (i % 50 == 49)
            QVERIFY(roundTrip(u"Handshakes %1"_s.arg(i)));
    }
    // A burst of wrong passwords, each on a connection of its own.
    for (int i = 0; i < 100; ++i) {
        std::unique_ptr<QSslSocket> peer = rawPeer(m_port);
        if (!peer)
            continue;
        peer->write(requestFrame<Ops::registerConnectedClient>(1, registrationData(u"guess-%1"_s.arg(i), u"Ann"_s, {{u"password"_s, u"guess"_s}})));
        peers.push_back(std::move(peer));
    }
    QVERIFY(roundTrip(u"Guessed at"_s));
    // The peers above may hold every descriptor the service gives connections until their
    // login deadline closes them: each of the peers below comes in as soon as one is free.
    const auto waitedPeer = [this] {
        std::unique_ptr<QSslSocket> peer;
        // A peer that never came in stays null, which the caller checks.
        static_cast<void>(QTest::qWaitFor([this, &peer] { return (peer = rawPeer(m_port)) != nullptr; }, NetClientConnection::DefaultReplyTimeout));
        return peer;
    };
    // Lengths no frame has, before and after logging in.
    std::vector<std::unique_ptr<QSslSocket>> absurd;
    for (const QByteArray &length : {QByteArray("\xff\xff\xff\xff", 4), QByteArray("\x7f\x00\x00\x00", 4)}) {
        std::unique_ptr<QSslSocket> peer = waitedPeer();
        QVERIFY(peer);
        peer->write(length + QByteArray(64, 'x'));
        absurd.push_back(std::move(peer));
    }
    // Logged in as Cy, it asks for the large project and stops reading after a kilobyte.
    std::unique_ptr<QSslSocket> stalled = waitedPeer();
    QVERIFY(stalled);
    stalled->write(requestFrame<Ops::registerConnectedClient>(1, loginData(u"stalled"_s, u"Cy"_s)));
    stalled->write(requestFrame<Ops::jobEventsForProjectWithId>(2, m_projectId));
    stalled->setReadBufferSize(1024);
    QVERIFY(stalled->waitForBytesWritten(5'000));

    for (int i = 0; i < 5; ++i)
        QVERIFY2(roundTrip(u"Meanwhile %1"_s.arg(i)), "an edit was not answered or not pushed while peers misbehaved");
    // The absurd lengths were refused with their connections.
    for (const std::unique_ptr<QSslSocket> &peer : absurd)
        QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, 10'000);
    // The stalled reader got part of the reply and holds the rest up for itself alone.
    QVERIFY(stalled->state() == QAbstractSocket::ConnectedState);
    QVERIFY(roundTrip(u"Still served"_s));

    peers.clear();
    stalled.reset();
    QVERIFY(roundTrip(u"Afterwards"_s));
    // The wrong passwords came from this test's own address: a login from there first waits
    // out their delay, as long as the longest, then logs in as any other.
    const std::unique_ptr<NetClientConnection> cy = login(u"cy-again"_s, u"Cy"_s, int(LoginGate::MaxDelay) + 30'000);
    QVERIFY(cy);
    QCOMPARE(m_service.state(), QProcess::Running);
}

// Every connection the service takes held by a user logged in: newcomers that finish TLS
// are refused once their handshake is done, those that never start it wait their deadline,
// the users go on being served throughout, no one else gets in, and a SIGTERM still ends
// the service cleanly.
void TestHostilePeers::aFullHouseTurnsNewcomersAway()
{
    constexpr int Slots = 3;
    QVERIFY(restartService({}, Slots));
    const std::unique_ptr<NetClientConnection> cy = login(u"cy-full-house"_s, u"Cy"_s, 30'000);
    QVERIFY(cy);
    QVERIFY(roundTrip(u"Full house"_s));

    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 5; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->connectToHost(QHostAddress::LocalHost, m_port);
    }
    for (int i = 0; i < 8; ++i) {
        // Refused at once, or closed as soon as the service has seen the handshake end.
        if (const std::unique_ptr<QSslSocket> newcomer = rawPeer(m_port))
            QTRY_COMPARE_WITH_TIMEOUT(newcomer->state(), QAbstractSocket::UnconnectedState, 10'000);
        QVERIFY2(roundTrip(u"Newcomer %1"_s.arg(i)), "an edit was not answered or not pushed while newcomers were refused");
        QCOMPARE(m_service.state(), QProcess::Running);
    }
    QVERIFY(logged("are open, the most this service takes; refusing"));
    QVERIFY(!login(u"dee-full-house"_s, u"Cy"_s, 0));
    QVERIFY(NetServerProxy(cy.get()).queryConnectedClient(u"cy-full-house"_s).valueOr(false));
    QVERIFY(roundTrip(u"After the newcomers"_s));

    m_service.terminate();
    QVERIFY(m_service.waitForFinished(10'000));
    QCOMPARE(m_service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_service.exitCode(), 0);
    // The next test finds the service as the others leave it.
    QVERIFY(restartService({u"prlimit"_s, u"--nofile=%1:%1"_s.arg(DescriptorLimit)}));
}

// A service allowed so few descriptors that a flood of connections would take the last
// of them: it refuses the connections that would, and says so, keeps serving the users
// logged in, edits stored included, and once the flood is gone accepts again by itself,
// so that a newcomer logs in and edits.
void TestHostilePeers::outOfDescriptors()
{
    QVERIFY(restartService({u"prlimit"_s, u"--nofile=%1:%1"_s.arg(OutOfDescriptorsLimit)}));
    QVERIFY(roundTrip(u"Before running out"_s));

    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 2 * OutOfDescriptorsLimit; ++i) {
        flood.push_back(std::make_unique<QTcpSocket>());
        flood.back()->connectToHost(QHostAddress::LocalHost, m_port);
    }
    QTRY_VERIFY_WITH_TIMEOUT(logged("all this service gives connections; refusing new ones"), 20'000);
    // The descriptors kept back store the users' edits.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(roundTrip(u"Out of descriptors %1"_s.arg(i)), "an edit was not answered or not pushed while descriptors ran out");

    flood.clear();
    const std::unique_ptr<NetClientConnection> cy = login(u"cy-after"_s, u"Cy"_s, 30'000);
    QVERIFY2(cy, "nobody could log in once descriptors were free again");
    QVERIFY(logged("server: accepting connections again"));
    QVERIFY(roundTrip(u"After running out"_s));
    QVERIFY(!logged("cannot accept connections"));
    QCOMPARE(m_service.state(), QProcess::Running);
}

// Peers that finish TLS and never log in, against a service whose descriptors run out long
// before its cap on connections not logged in is reached: the oldest of them makes way, so
// that a user gets in at the first try, not once their login deadline has come. With only
// users left holding the descriptors, a newcomer is refused, the users go on being served,
// and once some leave a newcomer gets in again.
void TestHostilePeers::silentPeersAtTheCeiling()
{
    QVERIFY(restartService({u"prlimit"_s, u"--nofile=%1:%1"_s.arg(OutOfDescriptorsLimit)}));
    std::vector<std::unique_ptr<QSslSocket>> silent;
    for (int i = 0; i < OutOfDescriptorsLimit; ++i) {
        if (std::unique_ptr<QSslSocket> peer = rawPeer(m_port))
            silent.push_back(std::move(peer));
    }
    // Well before the silent peers' 10 s login deadline, which would free descriptors anyway.
    const std::unique_ptr<NetClientConnection> cy = login(u"cy-at-once"_s, u"Cy"_s, 5'000);
    QVERIFY2(cy, "a user was refused while silent peers held the descriptors");
    QVERIFY(logged("the descriptors this service gives connections run out; closing the oldest not logged in"));
    QVERIFY(roundTrip(u"Among silent peers"_s));
    silent.clear();

    std::vector<std::unique_ptr<NetClientConnection>> users;
    while (users.size() < size_t(OutOfDescriptorsLimit)) {
        std::unique_ptr<NetClientConnection> user = login(u"cy-%1"_s.arg(users.size()), u"Cy"_s, 0);
        if (!user)
            break;
        users.push_back(std::move(user));
    }
    QVERIFY(users.size() < size_t(OutOfDescriptorsLimit));
    QVERIFY(logged("all this service gives connections; refusing new ones"));
    QVERIFY(roundTrip(u"Full of users"_s));
    users.clear();
    QVERIFY(login(u"cy-after-users"_s, u"Cy"_s, 30'000));
    QVERIFY(logged("server: accepting connections again"));
    QCOMPARE(m_service.state(), QProcess::Running);
}

// A service truly out of descriptors, its limit lowered while it runs to the lowest number
// free, so that accepting fails (any lower and poll(2) would refuse to watch the sockets
// it has): the service says so and retries now and then; once descriptors are free again
// it accepts by itself, and every connection after that is taken as any other, without
// another failure or pause.
void TestHostilePeers::acceptFailsAndResumes()
{
    QVERIFY(restartService({}));
    QVERIFY(roundTrip(u"Before the limit"_s));
    const qint64 pid = m_service.processId();
    const QStringList limits = descriptorLimits(pid);
    QCOMPARE(limits.size(), 2);
    const int allowed = lowestFreeDescriptor(pid);
    QVERIFY(setDescriptorLimits(pid, QString::number(allowed), limits[1]));

    // More than one, should a descriptor below the limit come free meanwhile.
    std::vector<std::unique_ptr<QTcpSocket>> newcomers;
    for (int i = 0; i < 3; ++i) {
        newcomers.push_back(std::make_unique<QTcpSocket>());
        newcomers.back()->connectToHost(QHostAddress::LocalHost, m_port);
    }
    const bool failed = QTest::qWaitFor([this] { return logged("server: cannot accept connections"); }, 20'000);
    QVERIFY(setDescriptorLimits(pid, limits[0], limits[1]));
    QVERIFY2(failed, qPrintable(u"no failure to accept with %1 descriptors allowed"_s.arg(allowed)));
    QCOMPARE(m_service.state(), QProcess::Running);
    QTRY_VERIFY_WITH_TIMEOUT(logged("server: accepting connections again"), 20'000);
    newcomers.clear();

    // Each login its own burst of accepts, which must end as a burst does, not in the
    // first failure again.
    for (int i = 0; i < 3; ++i) {
        const std::unique_ptr<NetClientConnection> cy = login(u"cy-resumed-%1"_s.arg(i), u"Cy"_s, 30'000);
        QVERIFY2(cy, "nobody could log in once accepting resumed");
    }
    QVERIFY(roundTrip(u"After resuming"_s));
    QFile log(m_logFile);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll().count("server: cannot accept connections"), 1);
    QCOMPARE(m_service.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestHostilePeers)
#include "tst_hostilepeers.moc"
