#include "NetTestSupport.h"
#include "RandomCheckIn.h"

#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "network/checkout/Checkout.h"
#include "network/checkout/CheckoutClient.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/projects/ProjectSpec.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QtTest>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace RandomCheckIn;

namespace {

const QString AnnId = u"ann-client"_s;
// More links of files into the data folder than the merge of the random check-in makes: a
// file stored anew is linked in once, one stored over an old one up to three times.
constexpr int MergeLinks = 12;
const QString BobId = u"bob-client"_s;

QByteArray archivedList(const QList<ArchivablePtr> &objects)
{
    QVariantList list;
    for (const ArchivablePtr &object : objects)
        list.append(QVariant::fromValue(object));
    return KeyedArchiver::archivedValue(list);
}

// Another program filling the disk the data folder is on while the test runs: blocks of a
// megabyte written and synced to a file beside it, over and over, until destroyed.
class DiskLoad
{
public:
    explicit DiskLoad(const QString &folder)
        : m_path(QDir(folder).filePath(u"disk-load"_s).toLocal8Bit())
        , m_writer([this](std::stop_token stop) { write(stop); })
    {
    }
    ~DiskLoad()
    {
        m_writer.request_stop();
        m_writer.join();
        ::unlink(m_path.constData());
    }

private:
    void write(std::stop_token stop) const
    {
        const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        const QByteArray block(1 << 20, 'x');
        for (int written = 0; !stop.stop_requested(); ++written) {
            // 64 MB, then over again from the start.
            if (written % 64 == 0)
                ::lseek(fd, 0, SEEK_SET);
            if (::write(fd, block.constData(), size_t(block.size())) < 0 || ::fdatasync(fd) < 0)
                break;
        }
        ::close(fd);
    }

    QByteArray m_path;
    std::jthread m_writer;
};

// A logged-in user of the service in its own process, answering every push.
struct User
{
    User(quint16 port, const QString &clientId, const QString &name)
    {
        NetTrustStore trust(NetTrustStore::defaultPath());
        std::unique_ptr<NetTransport> transport = netConnectToService(u"127.0.0.1"_s, port, trust, nullptr, 10'000);
        if (!transport)
            return;
        connection = std::make_unique<NetClientConnection>(std::move(transport));
        pushes = std::make_unique<RecordingPushes>(connection->pushes());
        if (!server().registerConnectedClient(registrationData(clientId, name)).valueOr(false))
            connection.reset();
    }

    NetServerProxy server() const { return NetServerProxy(connection.get()); }

    std::unique_ptr<NetClientConnection> connection;
    std::unique_ptr<RecordingPushes> pushes;
};

// Acme's project Site in the data folder of a service run in its own process over loopback
// TLS, which Ann and Bob use unrestricted; fill the project, then start.
struct ServiceOnDisk
{
    ServiceOnDisk()
    {
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        acme = Client::initWithAddressBookRecord(data.addPerson(u"Ada"_s, u"Lane"_s, u"Acme"_s));
        acme->setClientAvailable(true);
        list.insertInClients(acme, -1);
        site = ClientFixture::storedProject(u"Site"_s, acme->uniqueIdentifier());
        acme->insertInProjects(site, 0);
        acme->insertInProjectIds(site->uniqueIdentifier(), 0);
        yard = ClientFixture::storedProject(u"Yard"_s, acme->uniqueIdentifier());
        acme->insertInProjects(yard, 1);
        acme->insertInProjectIds(yard->uniqueIdentifier(), 1);
    }

    ~ServiceOnDisk() { kill(); }

    bool start()
    {
        if (!site->writeProjectToDisk() || !yard->writeProjectToDisk() || !ClientList::sharedInstance().writeToDisk())
            return false;
        data.book().save();
        Defaults serviceDefaults(QDir(home.filePath(u"config"_s)).filePath(u"ZYR Software/Juvo.plist"_s));
        serviceDefaults.setValue(DataFolder::RootDirectoryKey, data.root());
        serviceDefaults.setValue(AddressBook::kDirectoryDefaultsKey, data.contactsFolder());
        serviceDefaults.setValue(u"restrictedConnectedUsers"_s, QVariantMap{{u"Ann"_s, false}, {u"Bob"_s, false}});
        base = serviceDefaults.synchronize() ? freeBasePort() : 0;
        return base != 0 && restart();
    }

    // Starts the service again on its data once it has ended, through the launcher given.
    bool restart(const QStringList &launcher = {})
    {
        if (service.state() != QProcess::NotRunning && !service.waitForFinished(10'000))
            return false;
        port = startService(service, home.path(), base, launcher);
        return port != 0;
    }

    // Starts the service again under strace, which kills it as it is about to make its link
    // number `link` (from its start) of a file into the data folder: every file stored is
    // made aside and linked in, so each such kill falls between two stored files.
    bool restartKilledAtLink(int link) { return restart(traced({u"inject=linkat:signal=KILL:when=%1"_s.arg(link)})); }
    // Starts the service again under strace counting its links into `log`.
    bool restartCountingLinks(const QString &log) { return restart(traced({u"trace=linkat"_s}, log)); }

    void kill()
    {
        if (service.state() == QProcess::NotRunning)
            return;
        // Under strace, the service itself: strace killed would leave it running.
        QFile children(u"/proc/%1/task/%1/children"_s.arg(service.processId()));
        if (children.open(QIODevice::ReadOnly)) {
            for (const QByteArray &child : children.readAll().split(' ')) {
                if (const int pid = child.trimmed().toInt(); pid > 0)
                    ::kill(pid, SIGKILL);
            }
        }
        service.kill();
        service.waitForFinished(10'000);
    }

    static QStringList traced(const QStringList &expressions, const QString &log = u"/dev/null"_s)
    {
        QStringList launcher{u"strace"_s, u"-f"_s, u"-qq"_s, u"-o"_s, log};
        for (const QString &expression : expressions)
            launcher += {u"-e"_s, expression};
        return launcher;
    }

    // Ann's check-out of Site, and of Yard when asked: the client copies as her client reads
    // them.
    QList<ClientPtr> checkOut(User &ann, const QString &checkoutId, bool withYard = false) const
    {
        QList<ArchivablePtr> projects{projectSpec(*site)};
        if (withYard)
            projects.append(projectSpec(*yard));
        const QByteArray answer = ann.server().checkoutClients(archivedList({clientSpec(*acme)}), archivedList(projects), checkoutId, AnnId).valueOr({});
        QList<ClientPtr> copies;
        const DataManager::ClosedToAdditions closed;
        const std::optional<QVariant> read = KeyedUnarchiver::unarchivedValue(answer, nullptr, CheckoutClient::archiveClassNames());
        for (const QVariant &entry : read.value_or(QVariant()).toList())
            copies.append(std::dynamic_pointer_cast<Client>(entry.value<ArchivablePtr>()));
        return copies;
    }

    ClientFixture data;
    ClientPtr acme;
    ProjectPtr site;
    ProjectPtr yard;
    QTemporaryDir home;
    QProcess service;
    quint16 base = 0;
    quint16 port = 0;
};

// The notes of each event in the conflicts pushed, the returned and the server's versions
// of each pair.
QList<QStringList> conflictNotes(const RecordingPushes &pushes)
{
    QList<QStringList> pairs;
    const DataManager::ClosedToAdditions closed;
    for (const RecordingPushes::Record &record : pushes.records) {
        if (record.operation != u"showConflictingEvents:forSavedEvents:forProject:withEventCode:"_s)
            continue;
        QList<QStringList> sides;
        for (int side : {0, 1}) {
            QStringList notes;
            const std::optional<QVariant> events
                = KeyedUnarchiver::unarchivedValue(record.arguments.at(side).toByteArray(), nullptr, JobEventFactory::archiveClassNames());
            for (const QVariant &entry : events.value_or(QVariant()).toList()) {
                const auto event = std::dynamic_pointer_cast<JobEventGroup>(entry.value<ArchivablePtr>());
                notes.append(event ? event->jobEventNotes() : QString());
            }
            sides.append(notes);
        }
        for (qsizetype at = 0; at < sides.at(0).size(); ++at)
            pairs.append({sides.at(0).at(at), sides.at(1).value(at)});
    }
    return pairs;
}

} // namespace

// The check-in against the service in its own process over loopback TLS, the service
// killed at random moments of it (a delay after the request left, or the first push the
// merge sends) or at each file the merge stores in turn, started again on its data and the
// same check-in sent anew until it is taken. Both sides worked at random before: edits, moves into, out of and between groups,
// deletes and new events, offline and by another user on the server; edits and kind changes
// of a second project's events, to-dos, and a project and a client made offline.
// Afterwards each identifier stands once, nothing either side changed is lost and no
// mark is left.
class TestCheckInInterrupted : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void killedMidwayAndSentAgain_data();
    void killedMidwayAndSentAgain();
    void conflictsOutliveARestart_data();
    void conflictsOutliveARestart();
};

void TestCheckInInterrupted::initTestCase()
{
    ClientSpec::registerArchiveClasses();
    CheckoutClient::registerArchiveClasses();
    JobEventFactory::registerArchiveClasses();
    JobEventSpecFactory::registerArchiveClasses();
    ProjectToDo::registerArchiveClass();
    Project::registerArchiveClass();
}

void TestCheckInInterrupted::killedMidwayAndSentAgain_data()
{
    QTest::addColumn<quint32>("seed");
    // The merge's link of a file into the data folder that the service is killed at, counted
    // from the check-in; 0: killed at random moments instead.
    QTest::addColumn<int>("killedAtLink");
    // Another program syncing to the same disk, which slows every store of the service.
    QTest::addColumn<bool>("underDiskLoad");
    for (const quint32 seed : {3u, 14u, 17u, 101u, 2024u})
        QTest::addRow("seed %u", seed) << seed << 0 << false;
    // Past the merge's last link, the check-in runs whole.
    for (const quint32 seed : {3u, 101u}) {
        for (int link = 1; link <= MergeLinks; ++link)
            QTest::addRow("seed %u, killed at link %d", seed, link) << seed << link << false;
    }
    for (const quint32 seed : {14u, 2024u})
        QTest::addRow("seed %u, under disk load", seed) << seed << 0 << true;
    for (const int link : {1, 4, 8, MergeLinks})
        QTest::addRow("seed 3, killed at link %d, under disk load", link) << 3u << link << true;
}

void TestCheckInInterrupted::killedMidwayAndSentAgain()
{
    QFETCH(quint32, seed);
    QFETCH(int, killedAtLink);
    QFETCH(bool, underDiskLoad);
    QRandomGenerator random(seed);

    // The service's data: Acme's project Site of three groups of two events and six
    // events at the top, stamped long before anything below.
    ServiceOnDisk onDisk;
    std::optional<DiskLoad> load;
    if (underDiskLoad)
        load.emplace(onDisk.home.path());
    const ProjectPtr site = onDisk.site;
    const QString siteId = site->uniqueIdentifier();
    Work work = fillProject(*site, 6, onDisk.data.clock().now());
    Extras extras;
    fillSecondProject(*onDisk.yard, extras, 5, onDisk.data.clock().now());
    QVERIFY(onDisk.start());
    QProcess &service = onDisk.service;
    quint16 &port = onDisk.port;

    // Ann takes Site away.
    auto ann = std::make_unique<User>(port, AnnId, u"Ann"_s);
    QVERIFY(ann->connection);
    const QString checkoutId = generateUniqueId();
    QList<ClientPtr> copies = onDisk.checkOut(*ann, checkoutId, true);
    QCOMPARE(copies.size(), 1);
    QVERIFY(copies.first());
    QCOMPARE(copies.first()->projects().size(), 2);
    QMap<QString, QVariantMap> offlineProjects;
    for (const ProjectPtr &project : copies.first()->projects())
        offlineProjects.insert(project->uniqueIdentifier(), project->dictionary());
    OfflineList offline(offlineProjects.value(siteId).value(ProjectKeys::JobEvents).toList());

    // Random work on both sides: offline on the copy, on the server by Bob.
    User bob(port, BobId, u"Bob"_s);
    QVERIFY(bob.connection);
    const QDateTime start = QDateTime::currentDateTime();
    // Thirty steps, and more until both sides edited, moved, deleted and made an event.
    Tally tally;
    for (int number = 0; number < 30 || (!tally.complete() && number < 30 + Tally::MoreSteps); ++number) {
        const QDateTime now = start.addSecs(number);
        const std::optional<Step> step = nextStep(random, work, number);
        if (!step)
            continue;
        if (step->op == 9) {
            QString identifier;
            QByteArray archived;
            {
                const DataManager::ClosedToAdditions closed;
                const JobEventPtr event = leaf(step->notes);
                event->setLastModifiedDate(now);
                identifier = event->uniqueIdentifier();
                if (step->client)
                    offline.put(event->dictionary(), step->target, now);
                else
                    archived = KeyedArchiver::archivedData(*jobEventSpec(*event));
            }
            if (!step->client)
                QVERIFY(bob.server().insertJobEventOnServer(archived, step->target, 0, siteId, BobId).valueOr(false));
            work.histories.insert(identifier, made(*step));
            tally.add(*step);
            continue;
        }
        History &h = work.histories[step->identifier];
        if (step->client) {
            if (applyOffline(offline, h, *step, now))
                tally.add(*step);
            continue;
        }
        // A move to where the event stands is none, and the service refuses it.
        if (step->op >= 4 && step->op < 7 && step->target == h.serverPlace) {
            QVERIFY(!bob.server().moveJobEventWithId(step->identifier, step->target, -1, siteId, BobId).valueOr(true));
            continue;
        }
        tally.add(*step);
        if (step->op < 4) {
            QVERIFY(
                bob.server().jobEventWithId(step->identifier, h.serverPlace, siteId, QVariant(step->notes), JobEventKeys::JobEventNotes, BobId).valueOr(false));
            h.serverEdited = !h.serverNew;
            h.serverText = step->notes;
        } else if (step->op < 7) {
            // Into, out of and between groups, carried out whole by the service.
            QVERIFY(bob.server().moveJobEventWithId(step->identifier, step->target, -1, siteId, BobId).valueOr(false));
            h.serverPlace = step->target;
        } else {
            QVERIFY(bob.server().removeInJobEvents(step->identifier, 0, h.serverPlace, siteId, BobId).valueOr(false));
            h.serverDeleted = true;
        }
    }
    // Every seed of the table has both sides do each kind of work on the first project.
    QVERIFY2(tally.complete(), qPrintable(tally.text()));
    // The second project: Bob edits the notes of some events and makes some another kind, at
    // least one of each; the offline side edits some and makes some another kind; to-dos, a
    // project and a client are made offline, and Bob makes a to-do in each project.
    const QDateTime later = start.addSecs(60);
    const QStringList yardEvents = extras.yard.keys();
    for (qsizetype at = 0; at < yardEvents.size(); ++at) {
        History &h = extras.yard[yardEvents.at(at)];
        const int what = at < 2 ? int(at) : int(random.bounded(3));
        if (what == 2)
            continue;
        h.serverEdited = true;
        h.serverText = u"yard server %1"_s.arg(h.made);
        if (what == 0) {
            QVERIFY(bob.server()
                        .jobEventWithId(yardEvents.at(at), QString(), extras.yardId, QVariant(h.serverText), JobEventKeys::JobEventNotes, BobId)
                        .valueOr(false));
            continue;
        }
        extras.serverKinds.insert(yardEvents.at(at), JobEventGroup::QuantityType);
        const QVariantMap quantity{{JobEventKeys::JobEventNotes, h.serverText}, {JobEventKeys::LastModifiedDate, start.addSecs(40 + at)}};
        QVERIFY(bob.server()
                    .replaceJobEventWithId(yardEvents.at(at), qint64(JobEventGroup::QuantityType), QVariant(quantity), QString(), extras.yardId, BobId)
                    .valueOr(false));
    }
    for (const QString &projectId : {siteId, extras.yardId}) {
        QByteArray toDo;
        {
            const DataManager::ClosedToAdditions closed;
            ProjectToDo item;
            item.setName(u"on the server"_s);
            toDo = KeyedArchiver::archivedData(item);
            extras.toDos[projectId].append(item.uniqueIdentifier());
        }
        bob.server().insertToDo(toDo, -1, projectId, BobId);
    }
    offlineProjects[siteId].insert(ProjectKeys::JobEvents, offline.list());
    workOfflineOnExtras(random, extras, offlineProjects, later);
    const ProjectPtr madeProject = projectMadeOffline(onDisk.acme->uniqueIdentifier(), u"made offline"_s, extras.newProjectEvents, later);
    extras.newProjectId = madeProject->uniqueIdentifier();
    const ClientPtr madeClient = clientMadeOffline(extras, later);
    copies.first()->setProjects({World::detached(offlineProjects.value(siteId)), World::detached(offlineProjects.value(extras.yardId)), madeProject});
    copies.first()->setProjectsIds({siteId, extras.yardId, extras.newProjectId});
    const QByteArray returned = archivedList({copies.first(), madeClient});

    // The check-in, the service killed up to three times along the way; a kill may come
    // after the answer left, so a taken check-in may find the service gone as well.
    const auto restart = [&] {
        ann = onDisk.restart() ? std::make_unique<User>(port, AnnId, u"Ann"_s) : nullptr;
        return ann && ann->connection;
    };
    const int kills = killedAtLink > 0 ? 0 : 1 + int(random.bounded(3));
    int killed = 0;
    std::optional<qint64> status;
    if (killedAtLink > 0) {
        // The links a start and Ann's login make, counted on a start of their own; then the
        // same again, killed at the merge's link asked for.
        QTemporaryFile log;
        QVERIFY(log.open());
        ann.reset();
        onDisk.kill();
        QVERIFY(onDisk.restartCountingLinks(log.fileName()));
        ann = std::make_unique<User>(port, AnnId, u"Ann"_s);
        QVERIFY(ann->connection);
        ann.reset();
        onDisk.kill();
        QFile counted(log.fileName());
        QVERIFY(counted.open(QIODevice::ReadOnly));
        const int before = int(counted.readAll().count("linkat("));
        QVERIFY(onDisk.restartKilledAtLink(before + killedAtLink));
        ann = std::make_unique<User>(port, AnnId, u"Ann"_s);
        QVERIFY(ann->connection);
        ann->connection->setReplyTimeout(60'000);
        const NetResult<qint64> answered = ann->server().syncClients(returned, QByteArray(), checkoutId, AnnId);
        status = answered.ok() ? std::optional<qint64>(answered.value()) : std::nullopt;
        // Killed, or past the merge's links and taken whole.
        QVERIFY2(status == qint64(CheckInStatus::Accepted) || service.state() == QProcess::NotRunning || service.waitForFinished(10'000),
                 qPrintable(u"check-in answered %1 with the service running"_s.arg(status.value_or(-1))));
        killed = status == qint64(CheckInStatus::Accepted) ? 0 : 1;
        onDisk.kill();
        QVERIFY(restart());
    }
    for (int attempt = 0; attempt < kills + 3 && status != qint64(CheckInStatus::Accepted); ++attempt) {
        const int killedBefore = killed;
        bool killing = false;
        const auto kill = [&] {
            if (std::exchange(killing, false) && service.state() != QProcess::NotRunning) {
                service.kill();
                ++killed;
            }
        };
        QTimer killer;
        killer.setSingleShot(true);
        QObject::connect(&killer, &QTimer::timeout, kill);
        if (killed < kills) {
            killing = true;
            if (random.bounded(2) == 0) {
                killer.start(int(random.bounded(120)));
            } else {
                // While the merge pushes its conflicts to the user checking in.
                ann->connection->pushes().handle<NetClientOps::showConflictingEvents>(
                    [&](NetPushContext &, const QByteArray &, const QByteArray &, const QByteArray &, qint64) {
                        kill();
                        return qint64(0);
                    });
            }
        }
        ann->connection->setReplyTimeout(60'000);
        const NetResult<qint64> answered = ann->server().syncClients(returned, QByteArray(), checkoutId, AnnId);
        status = answered.ok() ? std::optional<qint64>(answered.value()) : std::nullopt;
        killer.stop();
        killing = false;
        // Only a killed service leaves a check-in untaken.
        QVERIFY2(status == qint64(CheckInStatus::Accepted) || killed > killedBefore,
                 qPrintable(u"check-in answered %1 with the service running"_s.arg(status.value_or(-1))));
        if (killed > killedBefore || service.state() == QProcess::NotRunning)
            QVERIFY(restart());
    }
    QCOMPARE(status, std::optional<qint64>(qint64(CheckInStatus::Accepted)));
    qInfo("seed %u: the check-in was taken after %d kills; %s; kind changes: %d offline, %d on the server", seed, killed, qPrintable(tally.text()),
          int(extras.kinds.size()), int(extras.serverKinds.size()));

    // A repeat of the same check-in gets the same answer and changes nothing; the store
    // holds every identifier once, what both sides did, and no mark.
    QCOMPARE(ann->server().syncClients(returned, QByteArray(), checkoutId, AnnId).valueOr(-1), qint64(CheckInStatus::Accepted));
    ProjectPtr stored;
    {
        const DataManager::ClosedToAdditions closed;
        stored = Project::loadProjectWithId(siteId);
    }
    const std::optional<QString> wrong = verify(seed, stored.get(), work.histories, work.groups);
    QVERIFY2(!wrong, qPrintable(wrong.value_or(QString()) + u" after %1 kills"_s.arg(killed)));
    QVERIFY(!stored->checkedout());
    const std::optional<QString> wrongExtras = verifyExtras(seed, extras, [](const QString &identifier) {
        const DataManager::ClosedToAdditions closed;
        return Project::loadProjectWithId(identifier);
    });
    QVERIFY2(!wrongExtras, qPrintable(wrongExtras.value_or(QString()) + u" after %1 kills"_s.arg(killed)));
}

void TestCheckInInterrupted::conflictsOutliveARestart_data()
{
    // Bob edits the event again once the service is back.
    QTest::addColumn<bool>("editedAfterRestart");
    // Ann keeps the server's version, not her own.
    QTest::addColumn<bool>("serverChosen");

    QTest::newRow("the offline version chosen") << false << false;
    QTest::newRow("the server's chosen, edited after the restart") << true << true;
}

// Conflicts a taken check-in found are kept with it on disk: the service killed once the used
// record is stored (whether or not its answer got out), the check-in sent again is answered
// with the same conflicts, the server's side as it stands then; once answered, a restart
// offers them no more.
void TestCheckInInterrupted::conflictsOutliveARestart()
{
    QFETCH(bool, editedAfterRestart);
    QFETCH(bool, serverChosen);

    ServiceOnDisk stored;
    const JobEventPtr disputed = leaf(u"original"_s);
    disputed->setLastModifiedDate(stored.data.clock().now());
    stored.site->insertInJobEvents(disputed, 0);
    const QString siteId = stored.site->uniqueIdentifier();
    QVERIFY(stored.start());

    auto ann = std::make_unique<User>(stored.port, AnnId, u"Ann"_s);
    QVERIFY(ann->connection);
    const QString checkoutId = generateUniqueId();
    QList<ClientPtr> copies = stored.checkOut(*ann, checkoutId);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies.first()->projects().size(), 1);
    const ProjectPtr copy = copies.first()->projects().first();
    QCOMPARE(copy->jobEvents().size(), 1);
    // Both sides change the event after the check-out.
    {
        User bob(stored.port, BobId, u"Bob"_s);
        QVERIFY(bob.connection);
        QVERIFY(bob.server()
                    .jobEventWithId(disputed->uniqueIdentifier(), QString(), siteId, QVariant(u"on the server"_s), JobEventKeys::JobEventNotes, BobId)
                    .valueOr(false));
    }
    const JobEventPtr offline = copy->jobEvents().first();
    offline->setJobEventNotes(u"offline"_s);
    offline->setLastModifiedDate(QDateTime::currentDateTime().addSecs(3600));
    const QByteArray returned = archivedList({copies.first()});
    const QString serverNotes = editedAfterRestart ? u"later on the server"_s : u"on the server"_s;
    const QList<QStringList> expected{{u"offline"_s, serverNotes}};

    // Killed as soon as the used record is on disk, seen from here while the check-in runs.
    const QString record = QDir(Checkout::oldCheckoutDirectory()).filePath(checkoutId);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QFileInfo::exists(record)) {
            watch.stop();
            stored.kill();
        }
    });
    watch.start(1);
    ann->connection->setReplyTimeout(60'000);
    ann->server().syncClients(returned, QByteArray(), checkoutId, AnnId);
    QTRY_VERIFY_WITH_TIMEOUT(!watch.isActive(), 60'000);
    QCOMPARE(stored.service.state(), QProcess::NotRunning);

    // Sent again to the restarted service: the same answer, the same conflicts.
    QVERIFY(stored.restart());
    if (editedAfterRestart) {
        User bob(stored.port, BobId, u"Bob"_s);
        QVERIFY(bob.connection);
        QVERIFY(bob.server()
                    .jobEventWithId(disputed->uniqueIdentifier(), QString(), siteId, QVariant(serverNotes), JobEventKeys::JobEventNotes, BobId)
                    .valueOr(false));
    }
    ann = std::make_unique<User>(stored.port, AnnId, u"Ann"_s);
    QVERIFY(ann->connection);
    QCOMPARE(ann->server().syncClients(returned, QByteArray(), checkoutId, AnnId).valueOr(-1), qint64(CheckInStatus::Accepted));
    QCOMPARE(conflictNotes(*ann->pushes), expected);

    // Ann answers with the version she keeps, as her conflict window sends it; the service
    // restarted again holds it and offers nothing more.
    copy->setProjectDisplayCode(Project::WorkList);
    QByteArray chosen = archivedList({offline});
    for (const RecordingPushes::Record &record : std::as_const(ann->pushes->records)) {
        if (serverChosen && record.operation == u"showConflictingEvents:forSavedEvents:forProject:withEventCode:"_s)
            chosen = record.arguments.at(1).toByteArray();
    }
    QVERIFY(ann->server().replaceEventsOnServer(chosen, KeyedArchiver::archivedData(*copy), AnnId).ok());
    stored.kill();
    QVERIFY(stored.restart());
    ann = std::make_unique<User>(stored.port, AnnId, u"Ann"_s);
    QVERIFY(ann->connection);
    QCOMPARE(ann->server().syncClients(returned, QByteArray(), checkoutId, AnnId).valueOr(-1), qint64(CheckInStatus::Accepted));
    QCOMPARE(conflictNotes(*ann->pushes), QList<QStringList>());
    const DataManager::ClosedToAdditions closed;
    const ProjectPtr site = Project::loadProjectWithId(siteId);
    QVERIFY(site);
    QCOMPARE(site->jobEvents().size(), 1);
    QCOMPARE(site->jobEvents().first()->jobEventNotes(), serverChosen ? serverNotes : u"offline"_s);
}

QTEST_GUILESS_MAIN(TestCheckInInterrupted)
#include "tst_checkininterrupted.moc"
