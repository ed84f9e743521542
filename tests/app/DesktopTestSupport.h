#pragma once

#include "ProgramTestSupport.h"
#include "tests/controls/Gallery.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <unistd.h>

// Programs as a user meets them: each in a process of its own, under an X server and a
// D-Bus session of the test's own. The test executable runs each program itself (with a
// role as its first argument) and, inside it, what the user does there; the test between
// them reads what each says on its standard output and writes commands to its input.
namespace DesktopTest {

// One line to the test.
inline void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Writes the window as the X server shows it, in the build folder, under the light and
// then the dark palette: "<name>-light.png" and "<name>-dark.png".
inline void grabWindow(QWidget *window, const QString &name)
{
    if (!window || !window->windowHandle())
        return;
    const QString folder = qEnvironmentVariable("JUVO_GALLERY_DIR");
    QDir().mkpath(folder);
    // Programs share the screen: the window grabbed is put above the others.
    window->raise();
    const QPalette original = QApplication::palette();
    for (const auto &[palette, suffix] : {std::pair{Gallery::lightPalette(), "light"}, std::pair{Gallery::darkPalette(), "dark"}}) {
        QApplication::setPalette(palette);
        // Until the X server shows the window repainted.
        QEventLoop settle;
        QTimer::singleShot(400, &settle, &QEventLoop::quit);
        settle.exec();
        window->screen()->grabWindow(window->winId()).save(QDir(folder).filePath(name + QStringLiteral("-%1.png").arg(QLatin1String(suffix))));
    }
    QApplication::setPalette(original);
}

// Runs `handle` with each line the test writes to the program's input.
inline void onCommand(const std::function<void(const QString &)> &handle)
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [handle] {
        char line[256] = {};
        if (::read(STDIN_FILENO, line, sizeof line - 1) > 0)
            handle(QString::fromUtf8(line).trimmed());
    });
}

// An X server on a display of its own, without TCP, and a D-Bus session bus.
struct Desktop
{
    bool start()
    {
        for (int number = 90 + int(::getpid() % 400); number < 1000; number += 7) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) || QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                continue;
            x.start(QStringLiteral("Xvfb"),
                    {QStringLiteral(":%1").arg(number), QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("1280x800x24")});
            if (!x.waitForStarted())
                return false;
            QDeadlineTimer deadline(10'000);
            while (!deadline.hasExpired() && x.state() == QProcess::Running && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                QTest::qWait(50);
            if (x.state() == QProcess::Running) {
                display = QStringLiteral(":%1").arg(number);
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
        // Mesa's driver, unloaded at exit, takes the only pointer to some of its memory with
        // it; only the full unwinder reaches the callers that the suppressions name.
        QString leaks = environment.value(QStringLiteral("LSAN_OPTIONS"));
        if (!leaks.isEmpty())
            leaks += u':';
        environment.insert(QStringLiteral("LSAN_OPTIONS"), leaks + QStringLiteral("fast_unwind_on_malloc=0"));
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

    // Writes the command line and waits for the line that tells it done.
    std::optional<QString> ask(const QString &command, const QString &answer, int milliseconds = 60'000)
    {
        process.write((command + u'\n').toUtf8());
        return waitFor(answer, milliseconds);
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

// The arguments after the role as the program's own command line, with `run` called on
// them: argv[0] is the program's name.
inline int runWithArguments(const QStringList &arguments, const std::function<int(int, char **)> &run)
{
    QList<QByteArray> kept;
    for (const QString &argument : arguments)
        kept.append(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : kept)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return run(int(kept.size()), argv.data());
}

} // namespace DesktopTest
