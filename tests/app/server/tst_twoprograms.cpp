#include "../ProgramTestSupport.h"
#include "tests/network/NetTestSupport.h"

#include "app/client/JuvoProgram.h"
#include "app/server/ClientListController_Server.h"
#include "app/server/JuvoServerProgram.h"
#include "app/server/ServerAppController.h"
#include "model/clients/ClientList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

// Both programs as a user meets them: juvo-server and juvo --network each in a process of
// its own, under an X server and a D-Bus session of the test's own, each with its own home.
// The same executable runs each program through its start-up function (JuvoServerProgram::run,
// JuvoProgram::run) and, inside it, what the user does there; the test between them reads
// what each says on its standard output.

namespace {

const char AsServer[] = "--as-server";
const char AsClient[] = "--as-client";

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Writes the window as the X server shows it, in the build folder.
void grabWindow(QWidget *window, const QString &name)
{
    if (!window || !window->windowHandle())
        return;
    const QString folder = qEnvironmentVariable("JUVO_GALLERY_DIR");
    QDir().mkpath(folder);
    window->screen()->grabWindow(window->winId()).save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Every text an item view of the program shows in its first column, members included.
QStringList shownTexts()
{
    QStringList texts;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        auto *view = qobject_cast<QAbstractItemView *>(widget);
        if (!view || !view->model() || !view->isVisible())
            continue;
        const QAbstractItemModel &model = *view->model();
        QList<QModelIndex> parents{QModelIndex()};
        while (!parents.isEmpty()) {
            const QModelIndex parent = parents.takeFirst();
            for (int row = 0; row < model.rowCount(parent); ++row) {
                const QModelIndex index = model.index(row, 0, parent);
                texts.append(index.data().toString());
                if (model.hasChildren(index))
                    parents.append(index);
            }
        }
    }
    return texts;
}

// --- In the server's process

void onCommand(const std::function<void(const QString &)> &handle)
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [handle] {
        char line[256] = {};
        if (::read(STDIN_FILENO, line, sizeof line - 1) > 0)
            handle(QString::fromUtf8(line).trimmed());
    });
}

QString s_listedArgument;

void serverScenario()
{
    QTimer::singleShot(0, qApp, [] {
        ServerAppController *server = ServerAppController::sharedInstance();
        say(QStringLiteral("listening %1").arg(ServerController::sharedInstance().currentPort()));
        // After a restart: what the stored client list holds.
        if (s_listedArgument == QStringLiteral("list")) {
            QTimer::singleShot(500, qApp, [] {
                for (const ClientEntryPtr &entry : ClientList::sharedInstance().clients())
                    say(QStringLiteral("stored %1").arg(entry->clientName()));
                say(QStringLiteral("listed"));
            });
            return;
        }
        QTimer::singleShot(500, qApp, [server] {
            server->clientList()->createClient({{QStringLiteral("firstName"), QStringLiteral("Ann")}, {QStringLiteral("lastName"), QStringLiteral("Lee")}});
            grabWindow(server->window(), QStringLiteral("programs-server-outline"));
            say(QStringLiteral("ready"));
        });
        onCommand([server](const QString &command) {
            if (command == QStringLiteral("add")) {
                server->clientList()->createClient({{QStringLiteral("firstName"), QStringLiteral("Bea")}, {QStringLiteral("lastName"), QStringLiteral("Roe")}});
                say(QStringLiteral("added"));
            }
        });
    });
}

// --- In the client's process

void clientScenario()
{
    auto *poll = new QTimer(qApp);
    static QStringList seen;
    QObject::connect(poll, &QTimer::timeout, qApp, [] {
        const QStringList shown = shownTexts();
        for (const QString &name : {QStringLiteral("Lee, Ann"), QStringLiteral("Roe, Bea")}) {
            if (shown.contains(name) && !seen.contains(name)) {
                seen.append(name);
                say(QStringLiteral("seen %1").arg(name));
                const QWidgetList windows = QApplication::topLevelWidgets();
                for (QWidget *window : windows) {
                    if (qobject_cast<QMainWindow *>(window) && window->isVisible())
                        grabWindow(window, QStringLiteral("programs-network-client-online-%1").arg(seen.size()));
                }
            }
        }
    });
    poll->start(200);
}

int runAs(const QString &role, const QStringList &arguments)
{
    QList<QByteArray> kept;
    for (const QString &argument : arguments)
        kept.append(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : kept)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = int(kept.size());
    if (role == QLatin1String(AsServer)) {
        qAddPreRoutine(serverScenario);
        return JuvoServerProgram::run(argc, argv.data());
    }
    qAddPreRoutine(clientScenario);
    return JuvoProgram::run(argc, argv.data());
}

// --- The test

// An X server on a display of its own, without TCP, and a D-Bus session bus.
struct Desktop
{
    bool start()
    {
        for (int display = 90 + int(::getpid() % 400); display < 1000; display += 7) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)) || QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)))
                continue;
            x.start(QStringLiteral("Xvfb"),
                    {QStringLiteral(":%1").arg(display), QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("1280x800x24")});
            if (!x.waitForStarted())
                return false;
            QDeadlineTimer deadline(10'000);
            while (!deadline.hasExpired() && x.state() == QProcess::Running && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)))
                QTest::qWait(50);
            if (x.state() == QProcess::Running) {
                this->display = QStringLiteral(":%1").arg(display);
                break;
            }
            x.waitForFinished();
        }
        if (display.isEmpty())
            return false;
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!bus.waitForStarted() || !bus.waitForReadyRead(10'000))
            return false;
        address = QString::fromUtf8(bus.readLine()).trimmed();
        return !address.isEmpty();
    }

    ~Desktop()
    {
        for (QProcess *process : {&bus, &x}) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }

    QProcessEnvironment environment(const QTemporaryDir &home) const
    {
        QProcessEnvironment environment = programEnvironment(home);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return environment;
    }

    QProcess x;
    QProcess bus;
    QString display;
    QString address;
};

// One program in its process, its lines read as they come.
struct Program
{
    Program(const Desktop &desktop, const QTemporaryDir &home, const QString &role, const QStringList &arguments)
    {
        process.setProcessEnvironment(desktop.environment(home));
        process.setReadChannel(QProcess::StandardOutput);
        // Their logs go with the test's.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), QStringList{role} + arguments);
    }

    // Waits for a line starting with the text; the rest of it.
    std::optional<QString> waitFor(const QString &start, int milliseconds = 60'000)
    {
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                lines.append(line);
                if (line.startsWith(start))
                    return line.mid(start.size()).trimmed();
            }
            if (process.state() == QProcess::NotRunning)
                return std::nullopt;
            process.waitForReadyRead(100);
        }
        return std::nullopt;
    }

    bool quit()
    {
        QDeadlineTimer deadline(20'000);
        while (!deadline.hasExpired() && !catchesSignal(process.processId(), SIGTERM))
            QTest::qWait(50);
        ::kill(pid_t(process.processId()), SIGTERM);
        return process.waitForFinished(30'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QProcess process;
    QStringList lines;
};

} // namespace

class TestTwoPrograms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clientSeesTheServersEdits();
};

void TestTwoPrograms::clientSeesTheServersEdits()
{
    Desktop desktop;
    if (!desktop.start())
        QSKIP("no X server or D-Bus session could be started");
    QTemporaryDir serverHome;
    QTemporaryDir clientHome;
    const quint16 base = freeBasePort();
    QVERIFY(base);

    Program server(desktop, serverHome, QString::fromLatin1(AsServer), {QStringLiteral("juvo-server"), QStringLiteral("--port"), QString::number(base)});
    const std::optional<QString> port = server.waitFor(QStringLiteral("listening"));
    QVERIFY2(port && port->toUShort() != 0, qPrintable(server.lines.join(u'\n')));
    QVERIFY(server.waitFor(QStringLiteral("ready")));

    // The client's user met the server before: its address, and its certificate trusted.
    {
        Defaults settings(clientHome.filePath(QStringLiteral("config/ZYR Software/Juvo.plist")));
        settings.setValue(QStringLiteral("connectToRemoteServer"), true);
        settings.setValue(QStringLiteral("remoteIP"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("remotePort"), *port);
        settings.setValue(QStringLiteral("SetupAssistantHasBeenDisplayedV4"), true);
        QVERIFY(settings.synchronize());
        const TrustingUser user;
        const ScopedHook<NetTrustQuestion> answering(user);
        NetTrustStore trust(clientHome.filePath(QStringLiteral("config/ZYR Software/Trusted Services")));
        QVERIFY(netConnectToService(QStringLiteral("127.0.0.1"), port->toUShort(), trust, nullptr, 10'000));
    }

    Program client(desktop, clientHome, QString::fromLatin1(AsClient), {QStringLiteral("juvo"), QStringLiteral("--network")});
    QVERIFY2(client.waitFor(QStringLiteral("seen Lee, Ann")), qPrintable(client.lines.join(u'\n')));
    // An edit in the server's window reaches the connected client.
    server.process.write("add\n");
    QVERIFY(server.waitFor(QStringLiteral("added")));
    QVERIFY(client.waitFor(QStringLiteral("seen Roe, Bea")));

    QVERIFY(client.quit());
    QVERIFY(server.quit());

    // Both clients are kept across a restart of the server.
    Program again(desktop, serverHome, QString::fromLatin1(AsServer),
                  {QStringLiteral("juvo-server"), QStringLiteral("--port"), QString::number(base), QStringLiteral("list")});
    QVERIFY(again.waitFor(QStringLiteral("listed")));
    QVERIFY(again.lines.contains(QStringLiteral("stored Lee, Ann")));
    QVERIFY(again.lines.contains(QStringLiteral("stored Roe, Bea")));
    QVERIFY(again.quit());
}

int main(int argc, char **argv)
{
    if (argc >= 2 && (qstrcmp(argv[1], AsServer) == 0 || qstrcmp(argv[1], AsClient) == 0)) {
        QStringList arguments;
        for (int i = 2; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        if (qstrcmp(argv[1], AsServer) == 0 && arguments.last() == QStringLiteral("list"))
            s_listedArgument = arguments.takeLast();
        return runAs(QString::fromLocal8Bit(argv[1]), arguments);
    }
    QApplication application(argc, argv);
    TestTwoPrograms test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_twoprograms.moc"
