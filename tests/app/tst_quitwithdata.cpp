#include "ProgramTestSupport.h"
#include "tests/model/ClientTestSupport.h"
#include "tests/network/NetTestSupport.h"

#include "foundation/SharedInstances.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/ProjectToDo.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;

// Both programs as the run command builds them, and the data service alone in its process,
// on a data folder that holds a client, a project with job events and a to-do, and a running
// timer: Quit, SIGTERM and SIGINT end each with status 0, the server and the service with a
// client logged in, and the data is there afterwards as it was, the timer's time kept. Runs
// under an X server and a D-Bus session of its own.
class TestQuitWithData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void clientQuits_data();
    void clientQuits();
    void serverQuitsWithAClientLoggedIn_data();
    void serverQuitsWithAClientLoggedIn();
    void serviceQuitsWithAClientLoggedIn_data();
    void serviceQuitsWithAClientLoggedIn();

private:
    // The program's environment: the test's own home, data and defaults, on the X server.
    static QProcessEnvironment environment();
    // Ends the program as the row says and checks it ended by itself with status 0.
    static void quit(QProcess &program, const QString &how);
    // Reads everything back from the data folder, as a new process would.
    void verifyData();
    // A network client logs in at the port and renames an event, as a user at work does.
    void workAt(quint16 port);

    std::unique_ptr<ClientFixture> m_data;
    QString m_clientId;
    QString m_projectId;
    QString m_flatId;
    QString m_timedId;
    QString m_toDoId;
    QDateTime m_timerStarted;
    std::unique_ptr<NetClientConnection> m_loggedIn;
};

void TestQuitWithData::init()
{
    m_data = std::make_unique<ClientFixture>();
    // The programs run on the real clock: the timer started an hour before now.
    m_timerStarted = QDateTime::currentDateTime().addSecs(-3600);
    m_data->clock().setNow(m_timerStarted);
    const ClientPtr client = addWorkgroupClient(*m_data);
    m_clientId = client->uniqueIdentifier();

    Project project;
    project.setProjectName(u"Kitchen"_s);
    project.setClientIdentifier(m_clientId);
    JobEventPtr flat = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
    flat->setJobEventName(u"Tiles"_s);
    project.insertInJobEvents(flat, 0);
    JobEventPtr timed = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    timed->setJobEventName(u"Fitting"_s);
    project.insertInJobEvents(timed, 1);
    static_cast<TimedJobEvent &>(*timed).startTimer(nullptr, u"Ann"_s, m_clientId);
    QVERIFY(timed->timerRunning());
    auto toDo = std::make_shared<ProjectToDo>();
    toDo->setName(u"Order the sink"_s);
    project.insertInToDos(toDo, 0);
    QVERIFY(QDir().mkpath(Project::projectSavePath()));
    QVERIFY(project.writeProjectToDisk());
    m_projectId = project.uniqueIdentifier();
    m_flatId = flat->uniqueIdentifier();
    m_timedId = timed->uniqueIdentifier();
    m_toDoId = toDo->uniqueIdentifier();
    client->insertInProjectIds(m_projectId, 0);
    QVERIFY(ClientList::sharedInstance().writeToDisk());
    m_data->book().save();
    // A returning user: no setup assistant over the window.
    Defaults::standard().setValue(u"SetupAssistantHasBeenDisplayedV4"_s, true);
    QVERIFY(Defaults::standard().synchronize());
    // The program reads what is on disk; nothing of this process's copies may answer later.
    SharedInstances::endAll();
}

void TestQuitWithData::cleanup()
{
    m_loggedIn.reset();
    m_data.reset();
    SharedInstances::endAll();
}

QProcessEnvironment TestQuitWithData::environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // Qt WebEngine, which makes template thumbnails, refuses its sandbox as root.
    environment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s);
    return environment;
}

void TestQuitWithData::quit(QProcess &program, const QString &how)
{
    QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(program.processId(), SIGTERM), 60'000);
    if (how == u"Quit"_s) {
        // The Quit menu item's keys, typed into each window the program shows until it ends:
        // keys typed before its menus stand, or into a window closing as they go out, are lost.
        const auto xdotool = [](const QStringList &arguments) {
            QProcess run;
            run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            run.start(u"xdotool"_s, arguments);
            run.waitForFinished(30'000);
            return QString::fromUtf8(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        };
        QDeadlineTimer deadline(60'000);
        while (program.state() == QProcess::Running && !deadline.hasExpired()) {
            const QStringList windows = xdotool({u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(program.processId()), u"--name"_s, u"Juvo"_s});
            for (const QString &window : windows) {
                xdotool({u"windowfocus"_s, window, u"sleep"_s, u"0.5"_s, u"key"_s, u"--clearmodifiers"_s, u"ctrl+q"_s});
                if (program.waitForFinished(3000))
                    break;
            }
            if (windows.isEmpty())
                program.waitForFinished(500);
        }
    } else {
        // Running on a while, so that the signal reaches a started program.
        QTest::qWait(2000);
        QCOMPARE(program.state(), QProcess::Running);
        ::kill(pid_t(program.processId()), how == u"SIGINT"_s ? SIGINT : SIGTERM);
    }
    QVERIFY(program.state() == QProcess::NotRunning || program.waitForFinished(60'000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void TestQuitWithData::verifyData()
{
    QVERIFY(Defaults::standard().synchronize());
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    const ClientEntryPtr entry = Client::clientForId(m_clientId);
    QVERIFY(entry);
    const ProjectPtr project = Project::loadProjectWithId(m_projectId);
    QVERIFY(project);
    QCOMPARE(project->projectName(), u"Kitchen"_s);
    QCOMPARE(project->jobEvents().size(), 2);
    QCOMPARE(project->jobEvents().at(0)->uniqueIdentifier(), m_flatId);
    QCOMPARE(project->jobEvents().at(0)->jobEventName(), u"Tiles"_s);
    QCOMPARE(project->jobEvents().at(1)->uniqueIdentifier(), m_timedId);
    QCOMPARE(project->toDos().size(), 1);
    QCOMPARE(project->toDos().at(0)->uniqueIdentifier(), m_toDoId);
    QCOMPARE(project->toDos().at(0)->name(), u"Order the sink"_s);

    // The timer's log still holds its start, from which its time goes on counting, or it
    // stopped at the quit with the hour it ran.
    const JobEventGroup &timed = *project->jobEvents().at(1);
    QCOMPARE(timed.jobEventName(), u"Fitting"_s);
    const QList<UserLogPtr> log = timed.userLog();
    QVERIFY(!log.isEmpty());
    QCOMPARE(log.first()->timerAction(), 1);
    QVERIFY(qAbs(log.first()->userLogDate().secsTo(m_timerStarted)) <= 1);
    if (log.size() == 1) {
        QCOMPARE(log.first()->timerAction(), 1);
    } else {
        QCOMPARE(log.last()->timerAction(), 0);
        QVERIFY2(timed.hours() * 3600 + timed.minutes() * 60 + timed.seconds() >= 3600, "the timer lost the time it ran");
    }
}

void TestQuitWithData::clientQuits_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Quit") << u"Quit"_s;
    QTest::newRow("SIGTERM") << u"SIGTERM"_s;
    QTest::newRow("SIGINT") << u"SIGINT"_s;
}

void TestQuitWithData::clientQuits()
{
    QFETCH(QString, how);
    QProcess juvo;
    juvo.setProcessEnvironment(environment());
    juvo.setProcessChannelMode(QProcess::ForwardedChannels);
    juvo.start(QStringLiteral(JUVO_PROGRAM), {});
    QVERIFY(juvo.waitForStarted());
    quit(juvo, how);
    verifyData();
}

void TestQuitWithData::workAt(quint16 port)
{
    QVERIFY(trustServiceAt(port));
    std::unique_ptr<NetClientConnection> ann = loggedInAt(port, registrationData(u"ann-client"_s));
    QVERIFY(ann);
    QVERIFY(
        NetServerProxy(ann.get()).jobEventWithId(m_flatId, QString(), m_projectId, QVariant(u"Tiles"_s), u"jobEventName"_s, u"ann-client"_s).valueOr(false));
    // Still logged in as the program ends: the connection lives on in the test's process.
    m_loggedIn = std::move(ann);
}

void TestQuitWithData::serverQuitsWithAClientLoggedIn_data()
{
    clientQuits_data();
}

void TestQuitWithData::serverQuitsWithAClientLoggedIn()
{
    QFETCH(QString, how);
    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    QProcess server;
    server.setProcessEnvironment(environment());
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    server.start(QStringLiteral(JUVO_SERVER_PROGRAM), {u"--port"_s, QString::number(base)});
    QVERIFY(server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(acceptsConnections(base), 60'000);
    workAt(base);
    quit(server, how);
    verifyData();
}

void TestQuitWithData::serviceQuitsWithAClientLoggedIn_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("SIGTERM") << u"SIGTERM"_s;
    QTest::newRow("SIGINT") << u"SIGINT"_s;
}

// The data service alone in its process, as the end-to-end tests run it.
void TestQuitWithData::serviceQuitsWithAClientLoggedIn()
{
    QFETCH(QString, how);
    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    QProcess service;
    const quint16 port = startService(service, QString(), base);
    QVERIFY(port != 0);
    workAt(port);
    quit(service, how);
    verifyData();
}

QTEST_MAIN(TestQuitWithData)
#include "tst_quitwithdata.moc"
