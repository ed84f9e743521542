#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QtDebug>

// Runs small python3 scripts, the independent reader and writer the property-list tests
// check against.
namespace PythonScript {

inline QString executable()
{
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// The system's own interpreter, which sees the modules of Debian's python3-* packages
// (a python3 earlier on the PATH may not).
inline QString systemExecutable()
{
    const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    return system.isEmpty() ? executable() : system;
}

// The script's standard output, trimmed; empty when it fails.
inline QByteArray run(const QString &script, const QStringList &args, const QString &interpreter = executable())
{
    QProcess process;
    process.start(interpreter, QStringList{QStringLiteral("-c"), script} + args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << process.readAllStandardError();
        return {};
    }
    return process.readAllStandardOutput().trimmed();
}

} // namespace PythonScript
