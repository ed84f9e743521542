#pragma once

#include "foundation/io/SplicedFile.h"
#include "foundation/io/ZYRFileCompress.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class BackupRestoreController;
class QTemporaryDir;
class ZYRFileUncompress;

// Told when a backup or a restore has ended, whatever its outcome; the controller says how
// it went.
class BackupRestoreControllerDelegate
{
public:
    virtual ~BackupRestoreControllerDelegate() = default;
    virtual void backupRestoreControllerDidFinishBackup(BackupRestoreController &controller) = 0;
    virtual void backupRestoreControllerDidFinishRestore(BackupRestoreController &controller, bool restoreABPeople) = 0;
};

// One backup or one restore of the data folder. A backup packs the folder (a link to it is
// followed, links inside it are refused) into a ".juvobackup" zip archive readable by its
// owner only, whose root holds the folder under its own name, and unpacks it again with
// the restore's checks before it reports success. A restore
// unpacks such an archive (within caps on entries and bytes, leaving a margin of free space)
// into a fresh folder beside the data folder, checks that it holds a clients file the
// client list reads, then moves the data folder aside under a dated name and the unpacked
// one into its place; a restore that fails anywhere leaves the data folder as it was.
// Main thread only.
class BackupRestoreController
    : public QObject
    , private ZYRFileCompressDelegate
{
    Q_OBJECT

public:
    static const QString BackupPathExtension; // "juvobackup"
    // The user default capping how many bytes an archive may unpack to.
    static const QString MaximumRestoreSizeKey; // "maximumRestoreSize"
    static constexpr qint64 DefaultMaximumRestoreSize = qint64(8) * 1024 * 1024 * 1024;
    // The user default capping how many entries an archive may hold.
    static const QString MaximumRestoreEntriesKey; // "maximumRestoreEntries"
    static constexpr qsizetype DefaultMaximumRestoreEntries = 50'000;
    // Left free on the disk by what a restore unpacks.
    static constexpr qint64 FreeSpaceMargin = qint64(64) * 1024 * 1024;
    // The user information of "BackupDidFinish" and "RestoreDidFinish": whether it worked,
    // and why not.
    static const QString SucceededKey; // "succeeded"
    static const QString ErrorStringKey; // "errorString"

    explicit BackupRestoreController(QObject *parent = nullptr);
    ~BackupRestoreController() override;

    // The folder a backup packs and a restore replaces: the data folder.
    static QString backupFilePath();
    // The archive a backup of `path` makes: the path with the backup extension appended,
    // unless it ends in it already.
    static QString backupArchivePath(const QString &path);

    // Each starts the run and reports its end to the delegate later, from the event loop.
    void backupFilesToPath(const QString &path);
    void restoreWithFileAtPath(const QString &path, bool restoreABPeople);
    void restoreWithFileAtPath(const QString &path);

    // Not owned.
    BackupRestoreControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(BackupRestoreControllerDelegate *delegate) { m_delegate = delegate; }
    bool restoreAddressBookPeople() const { return m_restoreAddressBookPeople; }
    void setRestoreAddressBookPeople(bool restore) { m_restoreAddressBookPeople = restore; }

    bool succeeded() const { return m_succeeded; }
    // Why the run failed; empty after a success.
    QString errorString() const { return m_errorString; }

private:
    enum class Kind { Backup, Restore };

    void fileCompress(ZYRFileCompress *compressor, int status) override;
    void fileUncompress(ZYRFileUncompress *uncompressor, int status) override;
    // Swaps the unpacked folder in; the reason when it did not happen.
    QString swapInRestoredFolder();
    // Unpacks an archive into a fresh folder in `parent` under the restore's caps.
    void startUnpacking(const QString &archive, const QString &parent);
    // Why the data folder unpacked into the fresh folder may not replace the data folder.
    QString unpackedFolderProblem() const;
    void finish(bool succeeded, const QString &error);
    // Ends the run from the event loop, as the task objects do.
    void failSoon(const QString &error);

    Kind m_kind = Kind::Backup;
    // Declared before the task objects, so that a running unzip is stopped before the
    // folder it writes into goes.
    std::unique_ptr<QTemporaryDir> m_unpacking;
    std::unique_ptr<ZYRFileCompress> m_fileCompress;
    // While zip reads the data folder, saves write new files whole, never in place.
    std::optional<SplicedFile::InPlacePause> m_inPlacePaused;
    std::unique_ptr<ZYRFileUncompress> m_fileUncompress;
    BackupRestoreControllerDelegate *m_delegate = nullptr;
    bool m_restoreAddressBookPeople = false;
    bool m_succeeded = false;
    QString m_errorString;
    // The archive a backup wrote, unpacked again with the restore's own checks before the
    // backup is reported.
    QString m_writtenArchive;
};
