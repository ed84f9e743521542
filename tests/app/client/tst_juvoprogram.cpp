#include "../ProgramTestSupport.h"

#include "app/client/JuvoProgram.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;

// The program's options, the platform it picks, and juvo started in either edition and ended
// by SIGTERM or SIGINT as by Quit.
class TestJuvoProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void options_data();
    void options();
    void platform_data();
    void platform();
    void startsAndQuitsOnSignals_data();
    void startsAndQuitsOnSignals();
};

void TestJuvoProgram::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("network");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("error");

    QTest::newRow("single-user by default") << QStringList{u"juvo"_s} << false << false << false;
    QTest::newRow("network client") << QStringList{u"juvo"_s, u"--network"_s} << true << false << false;
    QTest::newRow("help") << QStringList{u"juvo"_s, u"--help"_s} << false << true << false;
    QTest::newRow("unknown option") << QStringList{u"juvo"_s, u"--server"_s} << false << false << true;
}

void TestJuvoProgram::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, network);
    QFETCH(bool, help);
    QFETCH(bool, error);
    const JuvoProgram::Options options = JuvoProgram::parseArguments(arguments);
    QCOMPARE(options.network(), network);
    QCOMPARE(options.bundleFramework == JuvoProgram::NetworkEditionCode, network);
    QCOMPARE(options.help, help);
    QCOMPARE(!options.error.isEmpty(), error);
}

void TestJuvoProgram::platform_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QByteArray>("platform");

    QTest::newRow("wayland runs through xcb") << QByteArray() << QByteArray("wayland-0") << QByteArray("xcb");
    QTest::newRow("the user's choice stays") << QByteArray("offscreen") << QByteArray("wayland-0") << QByteArray("offscreen");
    QTest::newRow("X11 left alone") << QByteArray() << QByteArray() << QByteArray();
}

void TestJuvoProgram::platform()
{
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, platform);
    const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
    chosen.isEmpty() ? qunsetenv("QT_QPA_PLATFORM") : qputenv("QT_QPA_PLATFORM", chosen);
    wayland.isEmpty() ? qunsetenv("WAYLAND_DISPLAY") : qputenv("WAYLAND_DISPLAY", wayland);
    qunsetenv("XDG_SESSION_TYPE");
    JuvoProgram::choosePlatform();
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), platform);
    qputenv("QT_QPA_PLATFORM", saved);
    qunsetenv("WAYLAND_DISPLAY");
}

void TestJuvoProgram::startsAndQuitsOnSignals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("signal");

    QTest::newRow("single-user, SIGTERM") << QStringList() << SIGTERM;
    QTest::newRow("single-user, SIGINT") << QStringList() << SIGINT;
    QTest::newRow("network client, SIGTERM") << QStringList{u"--network"_s} << SIGTERM;
}

void TestJuvoProgram::startsAndQuitsOnSignals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, signal);
    QTemporaryDir home;
    QProcess juvo;
    juvo.setProcessEnvironment(programEnvironment(home));
    juvo.setProcessChannelMode(QProcess::ForwardedChannels);
    juvo.start(QStringLiteral(JUVO_PROGRAM), arguments);
    QVERIFY(juvo.waitForStarted());
    // The single-user edition makes its data folder, with its parents, at start.
    const QString dataFolder = home.filePath(u"data/ZYR Software/Juvo"_s);
    if (arguments.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dataFolder).isDir(), 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(juvo.processId(), signal), 20'000);
    // Running on a while, so that the signal reaches a started program, not one still starting.
    QTest::qWait(1500);
    QCOMPARE(juvo.state(), QProcess::Running);
    ::kill(pid_t(juvo.processId()), signal);
    QVERIFY(juvo.waitForFinished(20'000));
    QCOMPARE(juvo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(juvo.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestJuvoProgram)
#include "tst_juvoprogram.moc"
