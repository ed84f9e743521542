#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>

// Runs one test function of this test program again, in a process of its own inside a new
// user namespace whose file watches are limited: a limit of its own, which leaves the
// machine's alone. The inner run knows itself by kInsideWatchLimit in its environment.
namespace WatchLimit {

inline constexpr char kInsideWatchLimit[] = "JUVO_INSIDE_WATCH_LIMIT";

inline bool inside()
{
    return qEnvironmentVariableIsSet(kInsideWatchLimit);
}

struct Run
{
    // False when the namespace or its limit could not be made: the output says why.
    bool ran = false;
    bool passed = false;
    QString output;
};

inline Run runWithWatches(int watches, const QString &testFunction)
{
    // 77: the limit could not be set; the test program itself never exits so.
    const QString script = QStringLiteral("echo %1 > /proc/sys/user/max_inotify_watches || exit 77; exec \"$0\" \"$1\"").arg(watches);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInsideWatchLimit), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("unshare"),
                  {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                   QCoreApplication::applicationFilePath(), testFunction});
    Run run;
    if (!process.waitForStarted(10'000)) {
        run.output = QStringLiteral("unshare could not start: ") + process.errorString();
        return run;
    }
    process.waitForFinished(120'000);
    run.output = QString::fromLocal8Bit(process.readAll());
    // The inner test program prints its totals; without them it never ran.
    run.ran = process.exitStatus() == QProcess::NormalExit && process.exitCode() != 77 && run.output.contains(QStringLiteral("Totals:"));
    run.passed = run.ran && process.exitCode() == 0;
    return run;
}

} // namespace WatchLimit
