/*
 * Runs one backup or restore at a time through the service, behind the shared modal progress
 * window. start() stores in m_running the name of the notification that will end the run, and
 * finished() accepts only that name. A run the service refuses is passed to finished() as a
 * made-up failure, so it closes the window and reports like a run that failed later. The outcome
 * goes out as backupFinished or restoreFinished, except after a cancel, which ends without alert
 * or signal.
 */
#include "shell/setup/BackupRestoreRunner.h"

#include "controls/windows/ZYRProgressController.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/io/ZYRFileCompress.h"
#include "network/maintenance/BackupRestoreController.h"
#include "network/service/ServerController.h"
#include "shell/ShellLogging.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

const QString BackupRestoreRunner::BackupDidFinish = u"BackupDidFinish"_s;
const QString BackupRestoreRunner::RestoreDidFinish = u"RestoreDidFinish"_s;

BackupRestoreRunner::BackupRestoreRunner(ServerController &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, BackupDidFinish, nullptr, [this](const Notification &posted) { finished(posted); });
    center.addObserver(this, RestoreDidFinish, nullptr, [this](const Notification &posted) { finished(posted); });
    // The progress window's Cancel: the service still reports the stopped backup, which is
    // then no failure to show.
    center.addObserver(this, ZYRFileCompress::CancelNotification, nullptr, [this](const Notification &) {
        // Cancel counts only during a backup; otherwise the flag could silence the result of a
        // restore.
        if (m_running == BackupDidFinish)
            m_cancelled = true;
    });
}

BackupRestoreRunner::~BackupRestoreRunner()
{
    // The observers capture this, so they must be gone before the object is.
    NotificationCenter::defaultCenter().removeObserver(this);
    // No window stays up for an end nobody waits for any more.
    if (isRunning() && ZYRProgressController::hasSharedInstance())
        ZYRProgressController::sharedInstance().hide();
}

QString BackupRestoreRunner::suggestedBackupName(QDate day)
{
    // The fixed year-first format makes the names sort by date, as in "Juvo data 2024-03-05".
    return tr("Juvo data %1").arg(day.toString(u"yyyy-MM-dd"_s));
}

QString BackupRestoreRunner::backupTarget(const QString &chosen)
{
    const QString extension = u'.' + BackupRestoreController::BackupPathExtension;
    // A name that is nothing but the extension is kept, as chopping it would leave no file name.
    // If the extension were ".ext", "a/b.ext" would give "a/b", while "a/.ext" stays, its 4
    // characters being no more than the extension's 4.
    if (chosen.endsWith(extension) && QFileInfo(chosen).fileName().size() > extension.size())
        return chosen.chopped(extension.size());
    return chosen;
}

bool BackupRestoreRunner::start(const QString &notification, const QString &message, bool cancellable)
{
    m_running = notification;
    // Clears the cancel of an earlier run, which would otherwise hide this one's result.
    m_cancelled = false;
    ZYRProgressController &progress = ZYRProgressController::sharedInstance();
    progress.setMessage(message);
    progress.setCancellable(cancellable);
    progress.startAnimation();
    progress.showWindowAsModal();
    return true;
}

bool BackupRestoreRunner::backupToPath(const QString &path)
{
    if (isRunning())
        return false;
    // Comes before the service call, so that an end posted during that call already finds
    // m_running set.
    start(BackupDidFinish, tr("Backing up -- Please be patient"), true);
    if (m_service.backupFilesToPath(path))
        return true;
    // The caller gets both the backupFinished(false) signal, sent from here, and the false return
    // value.
    finished({BackupDidFinish,
              nullptr,
              {{BackupRestoreController::SucceededKey, false},
               {BackupRestoreController::ErrorStringKey, tr("A restore is running; back up when it has finished.")}}});
    return false;
}

bool BackupRestoreRunner::restoreFromPath(const QString &path, bool restoreAddressBookPeople)
{
    if (isRunning())
        return false;
    start(RestoreDidFinish, tr("Restoring data -- Please be patient"), false);
    if (m_service.restoreWithFileAtPath(path, restoreAddressBookPeople))
        return true;
    finished({RestoreDidFinish,
              nullptr,
              {{BackupRestoreController::SucceededKey, false},
               {BackupRestoreController::ErrorStringKey, tr("A backup or another restore is running; restore when it has finished.")}}});
    return false;
}

void BackupRestoreRunner::finished(const Notification &notification)
{
    // Another program part's run, or one this runner did not start.
    if (notification.name != m_running)
        return;
    // Cleared before the alert and the signals, so a repeated post of the same end is ignored.
    m_running.clear();
    ZYRProgressController &progress = ZYRProgressController::sharedInstance();
    progress.stopAnimation();
    progress.hide();
    const bool backup = notification.name == BackupDidFinish;
    const bool succeeded = notification.userInfo.value(BackupRestoreController::SucceededKey).toBool();
    // Tested before the result, so a cancelled backup stays quiet even if the service reports
    // success.
    if (m_cancelled) {
        qCInfo(lcShell) << "the backup was cancelled";
        return;
    }
    if (!succeeded) {
        const QString title = backup ? tr("Backup Failed") : tr("Restore Failed");
        const QString reason = notification.userInfo.value(BackupRestoreController::ErrorStringKey).toString();
        qCWarning(lcShell).noquote() << title << reason;
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, title, reason);
    }
    if (backup)
        Q_EMIT backupFinished(succeeded);
    else
        Q_EMIT restoreFinished(succeeded);
}
