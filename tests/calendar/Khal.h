/*
 * Runs khal as a separate process on a calendar folder that the tests also use, so that its
 * reading of the files can be compared with the program's. The constructor writes the
 * configuration once, and each run() starts a new process with it.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtDebug>

#include <optional>

// khal, a calendar program keeping the same folder, with a home and configuration of its
// own and Berlin as its zone.
class Khal
{
public:
    // `m_config` is worked out from `m_home`, which therefore has to be declared first. In the
    // text below arg() replaces only a percent sign followed by a digit, so patterns such as %H:%M
    // reach the file unchanged.
    explicit Khal(const QString &folder)
        : m_config(QDir(m_home.path()).filePath(QStringLiteral("khal.conf")))
    {
        QFile file(m_config);
        if (file.open(QIODevice::WriteOnly))
            file.write(QStringLiteral("[calendars]\n[[work]]\npath = %1\ntype = calendar\n[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                                      "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                                      "default_timezone = Europe/Berlin\nlocal_timezone = Europe/Berlin\n")
                           .arg(folder)
                           .toUtf8());
    }

    static QString executable() { return QStandardPaths::findExecutable(QStringLiteral("khal")); }

    // Its standard output; none when it failed or did not end normally.
    std::optional<QString> run(const QStringList &arguments) const
    {
        QProcess khal;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // These three keep khal's data and settings inside the temporary home, away from those of
        // the user running the tests.
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        khal.setProcessEnvironment(environment);
        khal.start(executable(), QStringList{QStringLiteral("-c"), m_config} + arguments);
        // Waits up to 60 seconds; a failed start, a timeout, a crash and a non-zero exit code all
        // end here.
        if (!khal.waitForFinished(60'000) || khal.exitStatus() != QProcess::NormalExit || khal.exitCode() != 0) {
            qWarning().noquote() << khal.readAllStandardError();
            return std::nullopt;
        }
        return QString::fromUtf8(khal.readAllStandardOutput());
    }

private:
    QTemporaryDir m_home;
    QString m_config;
};
