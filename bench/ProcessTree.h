#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <unistd.h>

// The web engine's renderers are processes of their own: what they cost is measured here,
// from /proc, beside what this process costs.

// This process and every process under it (the page host's renderers stay until the end).
inline QList<qint64> ourProcesses()
{
    QHash<qint64, qint64> parents;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // The parent follows the command's closing parenthesis and the state.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        parents.insert(pid, fields.value(1).toLongLong());
    }
    const auto under = [&parents](qint64 pid) {
        for (qint64 at = pid; at > 1; at = parents.value(at, 0)) {
            if (at == QCoreApplication::applicationPid())
                return true;
        }
        return false;
    };
    QList<qint64> ours;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        if (under(it.key()))
            ours.append(it.key());
    }
    return ours;
}

// The CPU time of each of those processes, in seconds: on a busy machine the wall time of
// a print waits on other programs as much as on the renderer.
inline QHash<qint64, double> ourCpuTimes()
{
    static const double ticks = double(::sysconf(_SC_CLK_TCK));
    QHash<qint64, double> times;
    for (const qint64 pid : ourProcesses()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // User and system time are the 12th and 13th fields after the state.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        times.insert(pid, double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / ticks);
    }
    return times;
}

// What those processes have taken since the times given, in seconds: one started since then
// counts whole, and one gone since then (a renderer let go) no longer subtracts what it
// had taken before.
inline double ourCpuSecondsSince(const QHash<qint64, double> &before)
{
    double taken = 0;
    const QHash<qint64, double> now = ourCpuTimes();
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        taken += it.value() - before.value(it.key(), 0);
    return taken;
}

// A field of this process's status ("VmRSS:", "VmHWM:"), in KiB; -1 when it cannot be read.
inline qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Sets this process's peak resident memory back to what it holds now, so that "VmHWM:" next
// tells the peak of what runs from here.
inline bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}
