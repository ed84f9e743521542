#pragma once

#include "foundation/objects/NotificationCenter.h"

#include <QDate>
#include <QObject>
#include <QString>

class ServerController;

// Backup and restore of the data folder by the data service of this process, shown in the
// shared progress window until the service tells the end: a backup can be cancelled from
// the window, a failure (at once or at the end) gets an alert, and the window closes
// whatever happens. Both programs run their commands through it.
class BackupRestoreRunner : public QObject
{
    Q_OBJECT

public:
    static const QString BackupDidFinish; // "BackupDidFinish"
    static const QString RestoreDidFinish; // "RestoreDidFinish"

    explicit BackupRestoreRunner(ServerController &service, QObject *parent = nullptr);
    ~BackupRestoreRunner() override;

    // The name a save panel suggests: "Juvo data 2009-03-14".
    static QString suggestedBackupName(QDate day);
    // What the service is handed for the file the user chose: without the backup
    // extension, which the service adds.
    static QString backupTarget(const QString &chosen);

    // Each starts the run, or shows why it could not start; false when nothing started.
    bool backupToPath(const QString &path);
    bool restoreFromPath(const QString &path, bool restoreAddressBookPeople);
    bool isRunning() const { return !m_running.isEmpty(); }

Q_SIGNALS:
    // After the progress window closed and a failure was shown; not after a cancel.
    void backupFinished(bool succeeded);
    void restoreFinished(bool succeeded);

private:
    bool start(const QString &notification, const QString &message, bool cancellable);
    void finished(const Notification &notification);

    ServerController &m_service;
    // The notification the running backup or restore ends with; empty while none runs.
    QString m_running;
    bool m_cancelled = false;
};
