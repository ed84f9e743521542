#pragma once

#include "tests/foundation/PythonScript.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

// python3-icalendar as another calendar program reading and changing a calendar's files.
namespace IndependentCalendar {

// What python3-icalendar reads from the files, one object a component, times in UTC.
inline QJsonArray independentRead(const QString &folder)
{
    // The foundation tests' reader.
    QFile script(QDir::cleanPath(qEnvironmentVariable("JUVO_TEST_DATA") + QStringLiteral("/../../foundation/data/calendar/dump.py")));
    if (!script.open(QIODevice::ReadOnly))
        return {};
    QStringList paths;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name))
        paths.append(QDir(folder).filePath(name));
    return QJsonDocument::fromJson(PythonScript::run(QString::fromUtf8(script.readAll()), paths, PythonScript::systemExecutable())).array();
}

// Changes the item of the file as python3-icalendar writes it; false when it failed.
inline bool otherProgramEdits(const QString &file, const QJsonObject &edits)
{
    QFile script(qEnvironmentVariable("JUVO_TEST_DATA") + QStringLiteral("/edit.py"));
    if (!script.open(QIODevice::ReadOnly))
        return false;
    QProcess python;
    python.start(PythonScript::systemExecutable(),
                 {QStringLiteral("-c"), QString::fromUtf8(script.readAll()), file, QString::fromUtf8(QJsonDocument(edits).toJson(QJsonDocument::Compact))});
    if (!python.waitForFinished(60'000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        qWarning().noquote() << python.readAllStandardError();
        return false;
    }
    return true;
}

} // namespace IndependentCalendar
