#include "DesktopTestSupport.h"
#include "tests/network/NetTestSupport.h"

#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/wire/NetTrustQuestion.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace DesktopTest;

namespace {

// The settings file of the program run in the home.
QString defaultsPath(const QTemporaryDir &home)
{
    return home.filePath(u"config/ZYR Software/Juvo.plist"_s);
}

// One of the programs as built, in its process on the test's X server, its log read as it
// comes.
struct RealProgram
{
    RealProgram(const Desktop &desktop, const QTemporaryDir &home, const QString &path, const QStringList &arguments, const QMap<QString, QString> &extra = {})
    {
        QProcessEnvironment environment = desktop.environment(home);
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            environment.insert(it.key(), it.value());
        // The lines of the connection's log tell what the program did.
        environment.insert(u"QT_LOGGING_RULES"_s, u"juvo.network.*.info=true"_s);
        process.setProcessEnvironment(environment);
        process.setReadChannel(QProcess::StandardError);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(path, arguments);
        process.waitForStarted();
    }

    // A test that failed midway leaves no program behind.
    ~RealProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10'000);
        }
    }

    // Whether a line of its log contains the text, read until then.
    bool waitForLog(const QString &text, int milliseconds = 120'000)
    {
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                log.append(line);
                if (line.contains(text))
                    return true;
            }
            if (process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(100);
        }
        return false;
    }

    // Ends it as the desktop's session end does, once it handles the signal; true when it
    // ended by itself with status 0.
    bool quit()
    {
        QDeadlineTimer deadline(60'000);
        while (!deadline.hasExpired() && !catchesSignal(process.processId(), SIGTERM))
            QTest::qWait(50);
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(60'000))
            return false;
        log.append(QString::fromUtf8(process.readAllStandardError()).split(u'\n'));
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QProcess process;
    QStringList log;
};

// xdotool on the test's X server; its output's lines.
QStringList xdotool(const Desktop &desktop, const QStringList &arguments)
{
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, desktop.display);
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(u"xdotool"_s, arguments);
    run.waitForFinished(30'000);
    return QString::fromUtf8(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The program's visible window of the title, waited for; empty when none came.
QString waitForWindow(const Desktop &desktop, const QProcess &program, const QString &title, int milliseconds = 120'000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired() && program.state() == QProcess::Running) {
        const QStringList windows
            = xdotool(desktop, {u"search"_s, u"--all"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(program.processId()), u"--name"_s, u"^"_s + title});
        if (!windows.isEmpty())
            return windows.first();
        QTest::qWait(250);
    }
    return QString();
}

// Keys typed into the window once it has the focus: text and key names in turn, as
// {"type", "127.0.0.1"} or {"key", "Tab"}. Each goes by a call of its own: chained after
// the focus, xdotool would send them to the window as synthetic events, which Qt ignores.
void typeInto(const Desktop &desktop, const QString &window, const QList<QPair<QString, QString>> &keys)
{
    xdotool(desktop, {u"windowfocus"_s, window});
    QTest::qWait(500);
    for (const auto &[how, what] : keys) {
        if (how == u"type"_s)
            xdotool(desktop, {u"type"_s, u"--delay"_s, u"40"_s, what});
        else
            xdotool(desktop, {u"key"_s, what});
        QTest::qWait(300);
    }
}

// The window as the X server shows it, written as "<name>.png" under $JUVO_GALLERY_DIR for
// review by eye; whether it came out as a picture of something, not one flat colour.
bool grabProgramWindow(const Desktop &desktop, const QString &window, const QString &name)
{
    QString dir = qEnvironmentVariable("JUVO_GALLERY_DIR");
    if (dir.isEmpty())
        dir = QDir::temp().filePath(u"juvo-gallery"_s);
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + u".png"_s);
    QProcess grab;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, desktop.display);
    grab.setProcessEnvironment(environment);
    grab.setProcessChannelMode(QProcess::ForwardedChannels);
    grab.start(QStringLiteral(JUVO_SCREEN_GRAB), {window, path});
    if (!grab.waitForFinished(30'000) || grab.exitStatus() != QProcess::NormalExit || grab.exitCode() != 0)
        return false;
    const QImage image(path);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 3; y += 7) {
        for (int x = 0; x < image.width() && colours.size() < 3; x += 7)
            colours.insert(image.pixel(x, y));
    }
    return colours.size() >= 3;
}

} // namespace

// A newcomer connects: juvo-server and the network client as built, each in its process
// with its own home, under an X server and a D-Bus session of the test's own, and no Avahi
// daemon to find the server with. The client says so in its connect sheet; the user types
// the server's address there, compares the certificate's fingerprint for longer than the
// service waits for a login, trusts it, and logs in as a user the server lists, by the name
// typed. Both programs end with status 0.
class TestNewcomerConnects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typesTheAddressAndTheirName();
};

void TestNewcomerConnects::typesTheAddressAndTheirName()
{
    Desktop desktop;
    if (!desktop.start())
        QSKIP("no X server or D-Bus session could be started");
    QTemporaryDir serverHome;
    QTemporaryDir clientHome;

    // The administrator listed Ann with her own password and finished the server's first run.
    const QString serverRoot = serverHome.filePath(u"Documents"_s);
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, serverRoot);
    auto ann = std::make_shared<JUVPermissionUserSetting>();
    ann->setName(u"Ann"_s);
    JUVPermissionsManager::sharedPermissionsManager().setPermissionUserSettings({ann});
    QVERIFY(JUVPermissionsManager::sharedPermissionsManager().writeToDisk());
    QVERIFY(giveOwnPasswords({u"Ann"_s}));
    JUVPermissionsManager::resetSharedPermissionsManager();
    {
        Defaults server(defaultsPath(serverHome));
        server.setValue(DataFolder::RootDirectoryKey, serverRoot);
        server.setValue(u"SetupAssistantHasBeenDisplayed"_s, true);
        QVERIFY(server.synchronize());
        // A returning user of the client program, who never met this server.
        Defaults client(defaultsPath(clientHome));
        client.setValue(u"SetupAssistantHasBeenDisplayed"_s, true);
        client.setValue(u"SetupAssistantHasBeenDisplayedV4"_s, true);
        QVERIFY(client.synchronize());
    }

    const quint16 base = freeBasePort();
    QVERIFY(base);
    const QMap<QString, QString> asTheDesktop{{u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s}, {u"ASAN_OPTIONS"_s, u"new_delete_type_mismatch=0"_s}};
    RealProgram server(desktop, serverHome, QStringLiteral(JUVO_SERVER_PROGRAM), {u"--port"_s, QString::number(base)}, asTheDesktop);
    QTRY_VERIFY_WITH_TIMEOUT(acceptsConnections(base), 120'000);

    // No system bus: no Avahi daemon answers the client.
    QMap<QString, QString> withoutAvahi = asTheDesktop;
    withoutAvahi.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, u"unix:path=/nonexistent/system_bus_socket"_s);
    RealProgram client(desktop, clientHome, QStringLiteral(JUVO_PROGRAM), {u"--network"_s}, withoutAvahi);

    // The sheet opens by itself, saying why nothing was found.
    const QString sheet = waitForWindow(desktop, client.process, u"Connect to Server"_s);
    QVERIFY2(!sheet.isEmpty(), qPrintable(client.log.join(u'\n')));
    typeInto(desktop, sheet,
             {{u"key"_s, u"alt+s"_s}, {u"type"_s, u"127.0.0.1"_s}, {u"key"_s, u"alt+p"_s}, {u"key"_s, u"ctrl+a"_s}, {u"type"_s, QString::number(base)}});
    QVERIFY(grabProgramWindow(desktop, sheet, u"newcomer-connect-sheet"_s));
    typeInto(desktop, sheet, {{u"key"_s, u"alt+c"_s}});

    // The question of the certificate, compared for longer than the service waits for a login.
    const QString question = waitForWindow(desktop, client.process, NetTrustQuestion::title());
    QVERIFY2(!question.isEmpty(), qPrintable(client.log.join(u'\n')));
    QVERIFY(grabProgramWindow(desktop, question, u"newcomer-certificate-question"_s));
    QTest::qWait(15'000);
    typeInto(desktop, question, {{u"key"_s, u"alt+t"_s}});

    // The password panel: her own name typed over the account's, and her own password.
    const QString panel = waitForWindow(desktop, client.process, u"Server Password"_s);
    QVERIFY2(!panel.isEmpty(), qPrintable(client.log.join(u'\n')));
    typeInto(desktop, panel,
             {{u"key"_s, u"shift+Tab"_s}, {u"key"_s, u"ctrl+a"_s}, {u"type"_s, u"Ann"_s}, {u"key"_s, u"Tab"_s}, {u"type"_s, passwordOf(u"Ann"_s)}});
    QVERIFY(grabProgramWindow(desktop, panel, u"newcomer-password-panel"_s));
    typeInto(desktop, panel, {{u"key"_s, u"Return"_s}});
    if (!server.waitForLog(u"server: registering client client"_s, 60'000)) {
        client.waitForLog(u"no such line"_s, 1000);
        QFAIL(qPrintable(server.log.join(u'\n') + u"\n--- client:\n"_s + client.log.join(u'\n')));
    }
    QVERIFY2(server.log.last().endsWith(u"with name Ann"_s), qPrintable(server.log.last()));
    QVERIFY2(client.waitForLog(u"trusting the certificate of 127.0.0.1"_s, 10'000), qPrintable(client.log.join(u'\n')));
    const QString main = waitForWindow(desktop, client.process, u"Juvo"_s);
    QVERIFY(!main.isEmpty());
    QTest::qWait(1000);
    QVERIFY(grabProgramWindow(desktop, main, u"newcomer-logged-in"_s));

    QVERIFY2(client.quit(), qPrintable(client.log.join(u'\n')));
    QVERIFY2(server.quit(), qPrintable(server.log.join(u'\n')));
    // What the sheet remembered is where the next start connects.
    const Defaults remembered(defaultsPath(clientHome));
    QVERIFY(remembered.boolForKey(u"connectToRemoteServer"_s));
    QCOMPARE(remembered.stringForKey(u"remoteIP"_s), u"127.0.0.1"_s);
    QCOMPARE(remembered.stringForKey(u"remotePort"_s), QString::number(base));
    QCOMPARE(remembered.stringForKey(u"username"_s), u"Ann"_s);
}

QTEST_MAIN(TestNewcomerConnects)
#include "tst_newcomerconnects.moc"
