/*
 * Checks the command line and the platform choice by calling JuvoProgram inside the test, and the
 * rest by running built programs in child processes. The tests that start juvo give it a temporary
 * home, wait until /proc shows its signal handler in place, send the signal and expect a normal
 * exit with code 0. What one run leaves for the next, a socket or a stored window frame, passes
 * through files in that home. The last test installs the desktop files into a temporary prefix and
 * looks them up there.
 */
#include "../ProgramTestSupport.h"

#include "app/client/JuvoProgram.h"
#include "shell/main/MainWindow.h"

#include "foundation/plist/PropertyList.h"
#include "foundation/settings/Defaults.h"

#include <QFile>
#include <QMimeDatabase>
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
    // Qt Test runs these slots in the order declared, each with the rows of its _data slot. The
    // install test changes XDG_DATA_DIRS for the test process itself, and programEnvironment()
    // copies that variable, so a test placed after it would start its programs with the changed
    // value.
    void options_data();
    void options();
    void platform_data();
    void platform();
    void startsAndQuitsOnSignals_data();
    void startsAndQuitsOnSignals();
    void aSecondStartHandsItsFilesOver();
    void frameKeptAcrossRestarts_data();
    void frameKeptAcrossRestarts();
    void desktopEntriesAndTypesInstall();
};

void TestJuvoProgram::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("network");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QStringList>("files");

    QTest::newRow("single-user by default") << QStringList{u"juvo"_s} << false << false << false << QStringList();
    QTest::newRow("network client") << QStringList{u"juvo"_s, u"--network"_s} << true << false << false << QStringList();
    QTest::newRow("help") << QStringList{u"juvo"_s, u"--help"_s} << false << true << false << QStringList();
    QTest::newRow("unknown option") << QStringList{u"juvo"_s, u"--server"_s} << false << false << true << QStringList();
    // An option may stand between two documents: the files come back in their order, without the
    // program name and without --network.
    QTest::newRow("documents") << QStringList{u"juvo"_s, u"a.juvo"_s, u"--network"_s, u"/b/c.juvtemplate"_s} << true << false << false
                               << QStringList{u"a.juvo"_s, u"/b/c.juvtemplate"_s};
}

void TestJuvoProgram::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, network);
    QFETCH(bool, help);
    QFETCH(bool, error);
    QFETCH(QStringList, files);
    // The list includes the program name as its first entry, as argv does.
    const JuvoProgram::Options options = JuvoProgram::parseArguments(arguments);
    QCOMPARE(options.files, files);
    QCOMPARE(options.network(), network);
    // The edition is readable in two ways, and both must agree: without --network, bundleFramework
    // must differ from the network code.
    QCOMPARE(options.bundleFramework == JuvoProgram::NetworkEditionCode, network);
    QCOMPARE(options.help, help);
    // Whether there is an error text is compared, not its wording.
    QCOMPARE(!options.error.isEmpty(), error);
}

// An empty value stands for an unset variable, in the two inputs as in the expected result:
// qgetenv() gives an empty array for an unset variable.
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
    // Removed so that the kind of session the tests run in has no say in the result.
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
    // Declared before the process, so destroyed after it: the folder is still there for as long as
    // the program can use it.
    QTemporaryDir home;
    QProcess juvo;
    juvo.setProcessEnvironment(programEnvironment(home));
    juvo.setProcessChannelMode(QProcess::ForwardedChannels);
    juvo.start(QStringLiteral(JUVO_PROGRAM), arguments);
    QVERIFY(juvo.waitForStarted());
    // The single-user edition makes its data folder, with its parents, at start.
    const QString dataFolder = home.filePath(u"data/ZYR Software/Juvo"_s);
    // Checked for the single-user rows, the ones without arguments.
    if (arguments.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dataFolder).isDir(), 20'000);
    // Signal n is bit n-1 of the kernel's mask. With a mask of 0x4002, SIGTERM (15) shifts it by
    // 14 and SIGINT (2) by 1, and both leave a lowest bit of 1.
    QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(juvo.processId(), signal), 20'000);
    // Running on a while, so that the signal reaches a started program, not one still starting.
    QTest::qWait(1500);
    // Also guards the next step: QProcess gives 0 as the id of an ended process, and kill() with 0
    // signals the whole process group, the test included.
    QCOMPARE(juvo.state(), QProcess::Running);
    ::kill(pid_t(juvo.processId()), signal);
    QVERIFY(juvo.waitForFinished(20'000));
    // A program ended by an unhandled signal counts as CrashExit, so a normal exit shows that the
    // handler took it.
    QCOMPARE(juvo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(juvo.exitCode(), 0);
}

void TestJuvoProgram::aSecondStartHandsItsFilesOver()
{
    QTemporaryDir home;
    QProcessEnvironment environment = programEnvironment(home);
    const QString runtime = home.filePath(u"runtime"_s);
    QVERIFY(QDir().mkpath(runtime));
    // Read, write and enter for the owner alone (4+2+1, mode 0700), as the XDG specification asks
    // of a runtime folder.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    // A search item that names no project: the running program says so in its log.
    const QString item = home.filePath(u"lost item.juvomditem"_s);
    QVERIFY(PropertyList::writeFile(item, QVariantMap{{u"projectName"_s, u"Lost"_s}}, PropertyList::Format::Xml));

    QProcess first;
    first.setProcessEnvironment(environment);
    // Kept for the test to read instead of forwarded: the hand-over is proved by what this program
    // logs.
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(QStringLiteral(JUVO_PROGRAM), {});
    QVERIFY(first.waitForStarted());
    // The second program must not start before this socket exists, or it would find nobody to hand
    // its file to.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(runtime + u"/juvo-single"_s), 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(first.processId(), SIGTERM), 20'000);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(JUVO_PROGRAM), {item});
    // No signal is sent to this one: it must end by itself once the file is handed over.
    QVERIFY(second.waitForFinished(20'000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QByteArray log;
    // The condition is evaluated again and again and readAll() empties the buffer, so the pieces
    // are gathered in log; a path split between two reads is still found.
    QTRY_VERIFY_WITH_TIMEOUT((log += first.readAll()).contains(item.toUtf8()), 20'000);
    QVERIFY(log.contains("names no project"));
    // The socket is the user's alone.
    QCOMPARE(QFileInfo(runtime + u"/juvo-single"_s).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
             QFile::Permissions());

    // The other edition runs on its own.
    QProcess network;
    // The same runtime folder as the first program's, so that only the socket's name keeps the
    // editions apart.
    network.setProcessEnvironment(environment);
    network.setProcessChannelMode(QProcess::ForwardedChannels);
    network.start(QStringLiteral(JUVO_PROGRAM), {u"--network"_s});
    QVERIFY(network.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(runtime + u"/juvo-network"_s), 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(network.processId(), SIGTERM), 20'000);
    QCOMPARE(network.state(), QProcess::Running);
    for (QProcess *program : {&first, &network}) {
        ::kill(pid_t(program->processId()), SIGTERM);
        QVERIFY(program->waitForFinished(20'000));
        QCOMPARE(program->exitCode(), 0);
    }
    // A start after the first ended runs again, over the socket the first left.
    QProcess again;
    again.setProcessEnvironment(environment);
    again.setProcessChannelMode(QProcess::ForwardedChannels);
    again.start(QStringLiteral(JUVO_PROGRAM), {});
    QVERIFY(again.waitForStarted());
    // The socket file may be there from the first run and says nothing about this start, so the
    // handler is what is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(again.processId(), SIGTERM), 20'000);
    QTest::qWait(500);
    // Still running after the pause, where a start that handed over would have ended.
    QCOMPARE(again.state(), QProcess::Running);
    ::kill(pid_t(again.processId()), SIGTERM);
    QVERIFY(again.waitForFinished(20'000));
}

// The rows swap the two keys, so each edition is also checked for leaving the other's frame alone.
void TestJuvoProgram::frameKeptAcrossRestarts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("otherKey");

    QTest::newRow("single-user") << QStringList() << u"Juvo Main Window Frame"_s << u"Juvo Client Main Window Frame"_s;
    QTest::newRow("network client") << QStringList{u"--network"_s} << u"Juvo Client Main Window Frame"_s << u"Juvo Main Window Frame"_s;
}

void TestJuvoProgram::frameKeptAcrossRestarts()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, key);
    QFETCH(QString, otherKey);
    QTemporaryDir home;
    // A screen of 1280×800.
    const QString screens = home.filePath(u"screens.json"_s);
    {
        // The block closes the file, which writes out its buffer before a program reads it.
        QFile file(screens);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "dpr": 1}]})");
    }
    const QRect screen(0, 0, 1280, 800);
    QProcessEnvironment environment = programEnvironment(home);
    // Replaces the plain offscreen platform set by programEnvironment(); the plugin takes its
    // screens from the file.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen:configfile="_s + screens);
    const QString settings = home.filePath(u"config/ZYR Software/Juvo.plist"_s);
    // One whole session, from start to a clean exit, so that the settings are read between runs
    // and not during one. It returns false instead of using QVERIFY, whose bare return does not
    // fit a lambda with a result.
    const auto run = [&] {
        QProcess juvo;
        juvo.setProcessEnvironment(environment);
        juvo.setProcessChannelMode(QProcess::ForwardedChannels);
        juvo.start(QStringLiteral(JUVO_PROGRAM), arguments);
        if (!juvo.waitForStarted() || !QTest::qWaitFor([&] { return catchesSignal(juvo.processId(), SIGTERM); }, 20'000))
            return false;
        QTest::qWait(1500);
        ::kill(pid_t(juvo.processId()), SIGTERM);
        return juvo.waitForFinished(20'000) && juvo.exitStatus() == QProcess::NormalExit && juvo.exitCode() == 0;
    };
    // The frame is stored as x, y, width and height. A list of any other length, as for a missing
    // key, gives an invalid rectangle.
    const auto storedFrame = [&settings](const QString &name) {
        const QVariantList frame = Defaults(settings).dictionaryForKey(name).value(u"frame"_s).toList();
        return frame.size() == 4 ? QRect(frame.at(0).toInt(), frame.at(1).toInt(), frame.at(2).toInt(), frame.at(3).toInt()) : QRect();
    };

    // A first start opens at the default size, which the window's content does not outgrow.
    QVERIFY(run());
    const QRect first = storedFrame(key);
    QCOMPARE(first.size(), MainWindow::DefaultSize);
    QVERIFY(screen.contains(first));
    QVERIFY(!storedFrame(otherKey).isValid());

    // A frame left far off the screen, as after a second screen was unplugged.
    {
        Defaults defaults(settings);
        // The screen covers x 0 to 1279 and y 0 to 799, so a top edge at 3000 puts the whole frame
        // below it.
        defaults.setValue(key, QVariantMap{{u"frame"_s, QVariantList{-4000, 3000, MainWindow::DefaultSize.width(), MainWindow::DefaultSize.height()}}});
    }
    QVERIFY(run());
    // Whole, on the screen.
    const QRect restored = storedFrame(key);
    // Only the position may change to bring the window back, not its size.
    QCOMPARE(restored.size(), MainWindow::DefaultSize);
    QVERIFY2(screen.contains(restored), qPrintable(u"%1,%2"_s.arg(restored.x()).arg(restored.y())));
    // Started again, the program stands where it was left.
    QVERIFY(run());
    // A frame already on the screen must come back exactly, or the window would creep a little
    // with each start.
    QCOMPARE(storedFrame(key), restored);
}

void TestJuvoProgram::desktopEntriesAndTypesInstall()
{
    QTemporaryDir prefix;
    QProcess install;
    install.setProcessChannelMode(QProcess::ForwardedChannels);
    // Installs from the build folder, which must be built already, and only the desktop component.
    install.start(QStringLiteral(CMAKE_PROGRAM),
                  {u"--install"_s, QStringLiteral(JUVO_BUILD_DIR), u"--component"_s, u"desktop"_s, u"--prefix"_s, prefix.path()});
    QVERIFY(install.waitForFinished(60'000));
    QCOMPARE(install.exitCode(), 0);
    const QString share = prefix.filePath(u"share"_s);
    // The cache is written by update-mime-database, so its presence shows that the install ran
    // that tool.
    QVERIFY(QFileInfo::exists(share + u"/mime/mime.cache"_s));

    // Read by Qt from the installed folder, the system's for the types ours derive from.
    qputenv("XDG_DATA_HOME", share.toUtf8());
    // Set before the database below is first used, since Qt looks for its type definitions in
    // these folders.
    qputenv("XDG_DATA_DIRS", (share + u":/usr/share"_s).toUtf8());
    const QMimeDatabase types;
    // Matched by extension alone, so the file need not exist.
    QCOMPARE(types.mimeTypeForFile(u"/nowhere/Mine.juvobackup"_s, QMimeDatabase::MatchExtension).name(), u"application/x-juvobackup"_s);
    QCOMPARE(types.mimeTypeForFile(u"/nowhere/Project.juvo"_s, QMimeDatabase::MatchExtension).name(), u"application/x-juvo"_s);
    QCOMPARE(types.mimeTypeForFile(u"/nowhere/Project.juvomditem"_s, QMimeDatabase::MatchExtension).name(), u"application/x-juvomditem"_s);
    QVERIFY(types.mimeTypeForName(u"application/x-juvobackup"_s).inherits(u"application/zip"_s));

    // The desktop's own tool finds the single-user edition for projects and search items
    // among the installed entries.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // xdg-mime picks a desktop's own helper by these variables; without them its generic lookup
    // answers, whatever desktop the tests run under.
    for (const QString &name : {u"XDG_CURRENT_DESKTOP"_s, u"KDE_FULL_SESSION"_s, u"GNOME_DESKTOP_SESSION_ID"_s, u"DESKTOP_SESSION"_s})
        environment.remove(name);
    environment.insert(u"XDG_DATA_HOME"_s, share);
    // Unlike above, the system's folder is left out, and the configuration folders lie in the
    // prefix too, so no entry or default of the machine can answer.
    environment.insert(u"XDG_DATA_DIRS"_s, share);
    environment.insert(u"XDG_CONFIG_HOME"_s, prefix.filePath(u"config"_s));
    environment.insert(u"XDG_CONFIG_DIRS"_s, prefix.filePath(u"config"_s));
    for (const QString &type : {u"application/x-juvo"_s, u"application/x-juvomditem"_s}) {
        QProcess query;
        query.setProcessEnvironment(environment);
        query.start(u"xdg-mime"_s, {u"query"_s, u"default"_s, type});
        QVERIFY(query.waitForFinished(30'000));
        // Both editions' entries list both types, as checked below, so the answer shows which one
        // is preferred.
        QCOMPARE(query.readAllStandardOutput().trimmed(), QByteArray("juvo.desktop"));
    }
    for (const QString &entry : {u"juvo.desktop"_s, u"juvo-client.desktop"_s}) {
        QFile file(share + u"/applications/"_s + entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("MimeType=application/x-juvo;application/x-juvomditem;"));
    }
}

// No GUI application is needed in this process: the windows belong to the programs it starts.
QTEST_GUILESS_MAIN(TestJuvoProgram)
#include "tst_juvoprogram.moc"
