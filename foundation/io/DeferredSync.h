#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

// Files written whole by a rename but left to reach the disk on the file system's own
// schedule, then made durable together: one sync of each file system they are on instead
// of a sync of every file and its folder, which over thousands of files costs a hundred
// times as much. Until sync() succeeds a crash may take back any of them, each whole.
class DeferredSync
{
public:
    // Writes the data whole or not at all, keeping the permissions of the file it replaces;
    // false (with the reason) when it cannot.
    bool write(const QString &path, const QByteArray &data, QString *error = nullptr);
    // A file the caller renamed or removed in the folder, made durable by the next sync().
    void note(const QString &path);

    bool pending() const { return !m_folders.isEmpty(); }
    // Syncs the file systems of every folder written since the last sync that succeeded;
    // false (with the reason) when one failed, and those folders stay pending.
    bool sync(QString *error = nullptr);

private:
    QSet<QString> m_folders;
};
