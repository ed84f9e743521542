// The data service under a busy workgroup's load, in its own process, every client over
// loopback TLS. Measured from this process: a logged-in user's edit round trip (a change
// of a client answered to Ann and pushed to Bob) alone, while another user
// downloads a project of 100,000 job events again and again, while 100 peers hold
// connections without logging in and wrong-password logins arrive 50 at a time, and while
// eight users in processes of their own log in, download, edit and ask for reports; and a
// filtered report over 10,000 job events choosing 1,000 by identifier. Each gives
// the median and the 99th percentile of its round trips, beside a bare TLS echo of the same
// loopback. Goals: p99 under 20 ms alone and under 100 ms under load; the report under 50 ms.
// JUVO_BENCH_EVENTS sets another size of the large project, JUVO_BENCH_SECONDS another
// length of each loaded run (10 s).
#include "foundation/contacts/AddressBook.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/Project.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/rules/JUVUserSetting.h"
#include "network/rules/UserPasswords.h"
#include "network/service/ServerController.h"
#include "network/wire/NetClientConnection.h"
#include "network/wire/NetFrame.h"
#include "network/wire/NetServerProtocal.h"
#include "network/wire/NetTls.h"
#include "network/wire/NetTrustQuestion.h"
#include "network/wire/ZYREncrypt.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventFilter.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTextStream>
#include <QTimer>
#include <QUuid>

#include "DataFolderBench.h"
#include "ManualTiming.h"
#include "NetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
namespace Ops = NetServerOps;

namespace {

constexpr int ReportEvents = 10'000;
constexpr int ReportIdentifiers = 1'000;
constexpr int WorkEvents = 2'000;
constexpr int WorkgroupUsers = 8;
constexpr int IdlePeers = 100;
constexpr int WrongLogins = 50;

int largeEvents()
{
    return benchCount("JUVO_BENCH_EVENTS", 100'000);
}

int loadedMilliseconds()
{
    return benchCount("JUVO_BENCH_SECONDS", 10) * 1000;
}

QString passwordFor(const QString &name)
{
    return name.toLower() + u"-bench"_s;
}

QByteArray loginData(const QString &clientId, const QString &name, const QString &password)
{
    const QVariantMap registration{{u"clientId"_s, clientId},      {u"clientName"_s, name},         {u"restrictedPermission"_s, false},
                                   {u"passwordRequired"_s, false}, {u"singleUserVersion"_s, false}, {u"password"_s, password}};
    return ZYREncrypt::encryptObject(registration, ZYREncrypt::password(ZYREncrypt::Role::Registration));
}

template<typename Op, typename... A>
QByteArray requestFrame(qint64 id, const A &...arguments)
{
    return NetFrame::request(id, netSelector(Op::selector), netEncodeArguments<Op>(arguments...)).encode();
}

std::unique_ptr<NetClientConnection> connectTo(quint16 port)
{
    NetTrustStore trust(NetTrustStore::defaultPath());
    QString error;
    std::unique_ptr<NetTransport> transport = netConnectToService(u"127.0.0.1"_s, port, trust, &error, 30'000);
    if (!transport)
        return nullptr;
    auto connection = std::make_unique<NetClientConnection>(std::move(transport));
    connection->setReplyTimeout(120'000);
    return connection;
}

// A user logged in with its own password, trying again for a minute as a person would:
// the users share this machine's address, which other peers' failed logins make wait.
std::unique_ptr<NetClientConnection> loggedIn(quint16 port, const QString &name, const QString &clientId)
{
    QDeadlineTimer deadline(60'000);
    do {
        std::unique_ptr<NetClientConnection> connection = connectTo(port);
        if (connection && NetServerProxy(connection.get()).registerConnectedClient(loginData(clientId, name, passwordFor(name))).valueOr(false))
            return connection;
        QEventLoop pause;
        QTimer::singleShot(500, &pause, &QEventLoop::quit);
        pause.exec();
    } while (!deadline.hasExpired());
    return nullptr;
}

// Lets the event loop run until the condition holds, looking again after every event;
// false when the time ran out first.
bool waitFor(const std::function<bool()> &condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    // Wakes the wait below once the time is up.
    QTimer alarm;
    alarm.setSingleShot(true);
    alarm.start(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const auto index = size_t(fraction * double(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

// ---- The data folder, made by the benchmark's process before the service starts.

struct DataSet
{
    QString clientId;
    QString largeId;
    QString reportId;
    QString workId;
    QStringList reportEventIds;
};

// A project of `count` events written straight to disk: the stored form of a hundred
// events the model made, copied under identifiers of their own.
QString writeProject(const QString &clientId, const QString &name, int count, QStringList *eventIds = nullptr)
{
    static const QVariantList pattern = [] {
        Project project;
        const QDateTime start(QDate(2009, 1, 5), QTime(9, 0), Qt::LocalTime);
        for (int i = 0; i < 100; ++i)
            project.insertInJobEvents(benchJobEvent(i, start), i);
        const QVariantList events = project.dictionary().value(u"jobEvents"_s).toList();
        JobEventGroup::removeAllJobEvents();
        return events;
    }();
    Project project;
    project.setProjectName(name);
    project.setClientIdentifier(clientId);
    QVariantMap stored = project.dictionary();
    QVariantList events;
    events.reserve(count);
    for (int i = 0; i < count; ++i) {
        QVariantMap event = pattern.at(i % pattern.size()).toMap();
        const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        event[u"uniqueIdentifier"_s] = identifier;
        event[u"jobEventName"_s] = u"Job event %1"_s.arg(i);
        events.append(event);
        if (eventIds)
            eventIds->append(identifier);
    }
    stored[u"jobEvents"_s] = events;
    QFile file(QDir(Project::projectSavePath()).filePath(project.uniqueIdentifier() + u'.' + Project::FileExtension));
    if (!file.open(QIODevice::WriteOnly) || file.write(PropertyList::toBinary(stored)) < 0)
        qFatal("cannot write a benchmark project");
    return project.uniqueIdentifier();
}

QStringList userNames()
{
    QStringList names{u"Ann"_s, u"Bob"_s, u"Cy"_s};
    for (int i = 0; i < WorkgroupUsers; ++i)
        names.append(u"Worker%1"_s.arg(i));
    return names;
}

DataSet makeDataFolder(const QString &root)
{
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, root);
    Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, QDir(root).filePath(u"Contacts"_s));
    AddressBook::resetSharedAddressBook();
    QDir().mkpath(Project::projectSavePath());
    ClientSpec::registerArchiveClasses();

    DataSet data;
    AddressBook &book = ClientAddressBook::book();
    const ContactGroup group = book.addGroup(ClientAddressBook::GroupName);
    ContactCard person;
    person.firstName = u"Ada"_s;
    person.lastName = u"Lane"_s;
    person.organization = u"Acme"_s;
    book.addPerson(person);
    book.addMember(group.uniqueId, person.uniqueId);
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    ClientPtr client = Client::initWithAddressBookRecord(person);
    client->setClientAvailable(true);
    data.clientId = client->uniqueIdentifier();
    data.largeId = writeProject(data.clientId, u"Large"_s, largeEvents());
    data.reportId = writeProject(data.clientId, u"Report"_s, ReportEvents, &data.reportEventIds);
    data.workId = writeProject(data.clientId, u"Work"_s, WorkEvents);
    for (const QString &project : {data.largeId, data.reportId, data.workId})
        client->insertInProjectIds(project, client->projectIds().size());
    list.insertInClients(client, -1);
    list.setVersionNumber(ClientList::HighestVersionNumber);
    if (!list.writeToDisk())
        qFatal("cannot write the benchmark's clients");
    book.save();

    QList<JUVPermissionUserSettingPtr> users;
    QVariantMap unrestricted;
    for (const QString &name : userNames()) {
        auto user = std::make_shared<JUVPermissionUserSetting>();
        user->setName(name);
        users.append(user);
        unrestricted.insert(name, false);
        if (!UserPasswords::setPassword(name, passwordFor(name)))
            qFatal("cannot give the benchmark's users their passwords");
    }
    JUVPermissionsManager::sharedPermissionsManager().setPermissionUserSettings(users);
    if (!JUVPermissionsManager::sharedPermissionsManager().writeToDisk())
        qFatal("cannot write the benchmark's users");
    // The service reads them; this process has no use for them.
    JUVPermissionsManager::resetSharedPermissionsManager();
    Defaults::standard().setValue(u"restrictedConnectedUsers"_s, unrestricted);
    Defaults::standard().synchronize();
    emptyModelTables();
    return data;
}

// ---- The processes: the service, and the loads that run beside the measurements.

// The service alone, as the workgroup's server runs it.
int serve(quint16 base)
{
    ServerController &service = ServerController::sharedInstance();
    service.loadClientData();
    if (!service.createAndSetUpServiceOnPort(base)) {
        QTextStream(stderr) << "not listening: " << service.serviceError() << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "listening " << service.currentPort() << Qt::endl;
    const int status = QCoreApplication::exec();
    ServerController::resetSharedInstance();
    return status;
}

void say(const QString &line)
{
    QTextStream out(stdout);
    out << line << Qt::endl;
}

// Cy downloads the large project again and again, saying how long each took.
int downloadLoad(quint16 port, const QString &projectId)
{
    std::unique_ptr<NetClientConnection> cy = loggedIn(port, u"Cy"_s, u"cy-client"_s);
    if (!cy)
        return 1;
    NetServerProxy server(cy.get());
    for (bool first = true;; first = false) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray events = server.jobEventsForProjectWithId(projectId).valueOr(QByteArray());
        if (events.isEmpty())
            return 1;
        say(u"download %1 %2"_s.arg(timer.elapsed()).arg(events.size()));
        if (first)
            say(u"ready"_s);
    }
}

// 100 peers that finish TLS and never log in, each replaced when the service closes it at
// its login deadline, and a burst of 50 wrong-password logins every five seconds, each on a
// connection of its own.
int hostileLoad(quint16 port)
{
    std::vector<std::unique_ptr<QSslSocket>> idle(IdlePeers);
    std::vector<std::unique_ptr<QSslSocket>> guessing;
    qint64 guesses = 0;
    const auto open = [port](std::unique_ptr<QSslSocket> &slot) {
        slot = std::make_unique<QSslSocket>();
        slot->setPeerVerifyMode(QSslSocket::VerifyNone);
        slot->connectToHostEncrypted(u"127.0.0.1"_s, port);
    };
    const auto burst = [&] {
        guessing.clear();
        guessing.resize(WrongLogins);
        for (std::unique_ptr<QSslSocket> &slot : guessing) {
            open(slot);
            QSslSocket *socket = slot.get();
            QObject::connect(socket, &QSslSocket::encrypted, socket, [socket, n = ++guesses] {
                socket->write(requestFrame<Ops::registerConnectedClient>(1, loginData(u"guess-%1"_s.arg(n), u"Ann"_s, u"guess"_s)));
            });
        }
    };
    for (std::unique_ptr<QSslSocket> &slot : idle)
        open(slot);
    burst();
    QTimer bursts;
    QObject::connect(&bursts, &QTimer::timeout, burst);
    bursts.start(5'000);
    QTimer keep;
    QObject::connect(&keep, &QTimer::timeout, [&] {
        for (std::unique_ptr<QSslSocket> &slot : idle) {
            if (slot->state() == QAbstractSocket::UnconnectedState)
                open(slot);
        }
    });
    keep.start(200);
    QTimer::singleShot(2'000, [] { say(u"ready"_s); });
    return QCoreApplication::exec();
}

// A user of the workgroup at work: downloads of a project of 2,000 events, renames of its
// events, filtered reports and now and then a fresh login, a short pause between each.
int workgroupLoad(quint16 port, const QString &name, quint32 seed, const QString &workId, const QString &reportId)
{
    QRandomGenerator random(seed);
    const QString clientId = name.toLower() + u"-client"_s;
    std::unique_ptr<NetClientConnection> connection = loggedIn(port, name, clientId);
    if (!connection)
        return 1;
    QStringList workEvents;
    for (const JobEventGroupSpecPtr &event :
         JobEventSpecFactory::jobEventsWithData(NetServerProxy(connection.get()).jobEventsForProjectWithId(workId).valueOr({})))
        workEvents.append(event->uniqueIdentifier());
    JobEventFilter filter;
    for (const JobEventGroupSpecPtr &event :
         JobEventSpecFactory::jobEventsWithData(NetServerProxy(connection.get()).jobEventsForProjectWithId(reportId).valueOr({}))) {
        if (filter.jobEventIds.size() < ReportIdentifiers)
            filter.jobEventIds.append(event->uniqueIdentifier());
    }
    if (workEvents.isEmpty() || filter.jobEventIds.isEmpty())
        return 1;
    const QByteArray filterData = filter.data();
    say(u"ready"_s);
    for (qint64 step = 0;; ++step) {
        const int pick = random.bounded(100);
        if (pick < 10) {
            connection = loggedIn(port, name, clientId);
            if (!connection)
                return 1;
        }
        NetServerProxy server(connection.get());
        bool ok = true;
        if (pick < 40)
            ok = !server.jobEventsForProjectWithId(workId).valueOr(QByteArray()).isEmpty();
        else if (pick < 80)
            ok = server
                     .jobEventWithId(workEvents.at(random.bounded(workEvents.size())), QString(), workId, QVariant(u"Renamed %1"_s.arg(step)),
                                     u"jobEventName"_s, clientId)
                     .valueOr(false);
        else
            ok = !server.projectSpecsForReportFromProjectsWithIds(QStringList{reportId}, filterData, clientId).valueOr(QByteArray()).isEmpty();
        if (!ok)
            return 1;
        QEventLoop pause;
        QTimer::singleShot(20 + random.bounded(180), &pause, &QEventLoop::quit);
        pause.exec();
    }
}

// ---- The measurements, in the benchmark's process.

// A child process of this program, and the lines it said.
class Child
{
public:
    explicit Child(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_output += m_process.readAllStandardOutput();
            qsizetype end = 0;
            while ((end = m_output.indexOf('\n')) >= 0) {
                lines.append(QString::fromUtf8(m_output.left(end)));
                m_output.remove(0, end + 1);
            }
        });
        m_process.start(QCoreApplication::applicationFilePath(), arguments);
    }
    ~Child()
    {
        m_process.kill();
        m_process.waitForFinished(10'000);
    }

    // The first line that starts with the prefix, waited for while the child runs.
    std::optional<QString> line(const QString &prefix, int milliseconds = 600'000)
    {
        std::optional<QString> found;
        waitFor(
            [&] {
                for (const QString &line : std::as_const(lines)) {
                    if (line.startsWith(prefix))
                        found = line;
                }
                return found || m_process.state() == QProcess::NotRunning;
            },
            milliseconds);
        return found;
    }
    bool running() const { return m_process.state() == QProcess::Running; }

    QStringList lines;

private:
    QProcess m_process;
    QByteArray m_output;
};

struct Run
{
    QTemporaryDir root;
    DataSet data;
    std::unique_ptr<Child> service;
    quint16 port = 0;
    std::unique_ptr<NetClientConnection> ann;
    std::unique_ptr<NetClientConnection> bob;
    int bobsChanges = 0;
    // Median and 99th percentile of each run, in milliseconds, by name.
    QList<std::tuple<QString, double, double, size_t>> figures;

    bool start()
    {
        data = makeDataFolder(root.path());
        service = std::make_unique<Child>(QStringList{u"--serve"_s, QString::number(freeLoopbackPort())});
        const std::optional<QString> listening = service->line(u"listening "_s);
        port = listening ? listening->mid(10).toUShort() : 0;
        ann = port ? loggedIn(port, u"Ann"_s, u"ann-client"_s) : nullptr;
        bob = port ? loggedIn(port, u"Bob"_s, u"bob-client"_s) : nullptr;
        if (!ann || !bob)
            return false;
        bob->pushes().handle<NetClientOps::clientChanged>([this](NetPushContext &, const QByteArray &) {
            ++bobsChanges;
            return true;
        });
        return true;
    }

    // Ann changes the client's city and is answered, and the change reaches Bob;
    // milliseconds from the change to Bob's copy, nothing when any of it failed.
    std::optional<double> editRoundTrip(int i)
    {
        QElapsedTimer timer;
        timer.start();
        const int before = bobsChanges;
        NetServerProxy server(ann.get());
        if (!server.clientWithId(data.clientId, QVariant(u"City %1"_s.arg(i)), u"city"_s, u"ann-client"_s).valueOr(false)
            || !waitFor([&] { return bobsChanges > before; }, 30'000))
            return std::nullopt;
        return double(timer.nsecsElapsed()) / 1e6;
    }

    // Round trips for the time given, at least 200 of them.
    bool editRoundTrips(const QString &name, int milliseconds)
    {
        std::vector<double> samples;
        QElapsedTimer timer;
        timer.start();
        while (samples.size() < 200 || timer.elapsed() < milliseconds) {
            const std::optional<double> sample = editRoundTrip(int(samples.size()));
            if (!sample)
                return false;
            samples.push_back(*sample);
        }
        note(name, samples);
        return true;
    }

    void note(const QString &name, const std::vector<double> &samples)
    {
        figures.append({name, percentile(samples, 0.5), percentile(samples, 0.99), samples.size()});
    }
};

Run *g_run = nullptr;

Run &run()
{
    return *g_run;
}

void report(benchmark::State &state)
{
    const auto &[name, p50, p99, count] = run().figures.constLast();
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    state.counters["n"] = double(count);
    state.SetIterationTime(p50 / 1000);
}

// The floor: a bare TLS socket pair of the same loopback echoing 2 KB.
void BM_EchoFloorTls(benchmark::State &state)
{
    for (auto _ : state) {
        TlsEcho pair(QDir(run().root.path()).filePath(u"echo"_s));
        NetTransport *client = pair.client.get();
        if (!client) {
            state.SkipWithError("no connection");
            return;
        }
        const QByteArray bytes(2048, 'e');
        qsizetype received = 0;
        QObject::connect(client, &NetTransport::received, [&](const QByteArray &chunk) { received += chunk.size(); });
        std::vector<double> samples;
        for (int i = 0; i < 2000; ++i) {
            QElapsedTimer timer;
            timer.start();
            received = 0;
            client->write(bytes);
            if (!waitFor([&] { return received >= bytes.size(); }, 10'000)) {
                state.SkipWithError("the echo stopped");
                return;
            }
            samples.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        run().note(u"bare TLS echo"_s, samples);
        report(state);
    }
}

void BM_EditRoundTripAlone(benchmark::State &state)
{
    for (auto _ : state) {
        if (!run().editRoundTrips(u"edit round trip alone"_s, 0)) {
            state.SkipWithError("an edit was not answered or not pushed");
            return;
        }
        report(state);
    }
}

void BM_EditRoundTripDuringDownloads(benchmark::State &state)
{
    for (auto _ : state) {
        Child download({u"--load"_s, u"download"_s, QString::number(run().port), run().data.largeId});
        if (!download.line(u"ready"_s)) {
            state.SkipWithError("the download load did not start");
            return;
        }
        if (!run().editRoundTrips(u"edit round trip during downloads"_s, loadedMilliseconds()) || !download.running()) {
            state.SkipWithError("an edit was not answered or not pushed, or the download failed");
            return;
        }
        report(state);
        std::vector<double> downloads;
        for (const QString &line : std::as_const(download.lines)) {
            if (line.startsWith(u"download "_s))
                downloads.push_back(line.split(u' ').value(1).toDouble());
        }
        state.counters["downloads"] = double(downloads.size());
        state.counters["download_ms"] = percentile(downloads, 0.5);
    }
}

void BM_EditRoundTripAmongHostilePeers(benchmark::State &state)
{
    for (auto _ : state) {
        Child hostile({u"--load"_s, u"hostile"_s, QString::number(run().port)});
        if (!hostile.line(u"ready"_s)) {
            state.SkipWithError("the hostile load did not start");
            return;
        }
        if (!run().editRoundTrips(u"edit round trip among hostile peers"_s, loadedMilliseconds())) {
            state.SkipWithError("an edit was not answered or not pushed");
            return;
        }
        report(state);
    }
}

void BM_EditRoundTripInBusyWorkgroup(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<std::unique_ptr<Child>> users;
        for (int i = 0; i < WorkgroupUsers; ++i) {
            users.push_back(std::make_unique<Child>(QStringList{u"--load"_s, u"workgroup"_s, QString::number(run().port), u"Worker%1"_s.arg(i),
                                                                QString::number(1000 + i), run().data.workId, run().data.reportId}));
        }
        for (const std::unique_ptr<Child> &user : users) {
            if (!user->line(u"ready"_s)) {
                state.SkipWithError("a user of the workgroup did not start");
                return;
            }
        }
        const bool measured = run().editRoundTrips(u"edit round trip in a busy workgroup"_s, loadedMilliseconds());
        const bool working = std::all_of(users.cbegin(), users.cend(), [](const std::unique_ptr<Child> &user) { return user->running(); });
        if (!measured || !working) {
            state.SkipWithError("an edit was not answered or not pushed, or a user's request failed");
            return;
        }
        report(state);
    }
}

void BM_FilteredReport(benchmark::State &state)
{
    for (auto _ : state) {
        JobEventFilter filter;
        for (int i = 0; i < ReportIdentifiers; ++i)
            filter.jobEventIds.append(run().data.reportEventIds.at(i * (ReportEvents / ReportIdentifiers)));
        const QByteArray filterData = filter.data();
        NetServerProxy server(run().ann.get());
        std::vector<double> samples;
        for (int i = 0; i < 30; ++i) {
            QElapsedTimer timer;
            timer.start();
            if (server.projectSpecsForReportFromProjectsWithIds(QStringList{run().data.reportId}, filterData, u"ann-client"_s)
                    .valueOr(QByteArray())
                    .isEmpty()) {
                state.SkipWithError("no report");
                return;
            }
            samples.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        // The first loads the project.
        samples.erase(samples.begin());
        run().note(u"filtered report, 1,000 of 10,000 events"_s, samples);
        report(state);
    }
}

BENCHMARK(BM_EchoFloorTls)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditRoundTripAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditRoundTripDuringDownloads)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditRoundTripInBusyWorkgroup)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilteredReport)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Last: the wrong passwords make this machine's address wait for later logins.
BENCHMARK(BM_EditRoundTripAmongHostilePeers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The benchmark's own service, met for the first time in a home of its own: trusted.
class TrustingUser : public NetTrustQuestion
{
public:
    bool trustNewService(const Service &) const override { return true; }
};

} // namespace

int main(int argc, char **argv)
{
    TrustingUser user;
    const ScopedHook<NetTrustQuestion> trusting(user);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--serve" || mode == "--load") {
        // A child of the benchmark, in its home.
        QCoreApplication application(argc, argv);
        const QStringList arguments = QCoreApplication::arguments();
        if (mode == "--serve")
            return serve(arguments.value(2).toUShort());
        const QString load = arguments.value(2);
        const quint16 port = arguments.value(3).toUShort();
        if (load == u"download"_s)
            return downloadLoad(port, arguments.value(4));
        if (load == u"hostile"_s)
            return hostileLoad(port);
        if (load == u"workgroup"_s)
            return workgroupLoad(port, arguments.value(4), arguments.value(5).toUInt(), arguments.value(6), arguments.value(7));
        return 2;
    }
    BenchmarkHome home;
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    Run measured;
    g_run = &measured;
    if (!measured.start()) {
        std::fprintf(stderr, "the service did not start or its users could not log in\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-44s %10s %10s %8s\n", "round trip", "p50 ms", "p99 ms", "n");
    for (const auto &[name, p50, p99, count] : std::as_const(measured.figures))
        std::printf("%-44s %10.2f %10.2f %8zu\n", qPrintable(name), p50, p99, count);
    return 0;
}
