#include "network/maintenance/BackupRestoreController.h"

#include "foundation/dates/Clock.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/io/FileIdentity.h"
#include "foundation/io/ZYRFileUncompress.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientList.h"
#include "model/clients/ClientsFile.h"
#include "model/projects/Project.h"
#include "network/NetLogging.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <system_error>

const QString BackupRestoreController::BackupPathExtension = QStringLiteral("juvobackup");
const QString BackupRestoreController::MaximumRestoreSizeKey = QStringLiteral("maximumRestoreSize");
const QString BackupRestoreController::MaximumRestoreEntriesKey = QStringLiteral("maximumRestoreEntries");
const QString BackupRestoreController::SucceededKey = QStringLiteral("succeeded");
const QString BackupRestoreController::ErrorStringKey = QStringLiteral("errorString");

namespace {

QString renameError(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), error);
    return error ? QString::fromStdString(error.message()) : QString();
}

// The date as the former data folder's name carries it: "2026-12-13 02:30:00 +0100".
QString dateDescription(const QDateTime &date)
{
    const int offset = date.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// How many bytes a restore may unpack, by the setting.
qint64 restoreSizeCap()
{
    const qint64 cap = Defaults::standard().integerForKey(BackupRestoreController::MaximumRestoreSizeKey);
    return cap > 0 ? cap : BackupRestoreController::DefaultMaximumRestoreSize;
}

// What a restore may unpack into the folder's disk so that the margin stays free: nothing
// on a disk fuller than that; negative when the disk's free space is unknown.
qint64 spareSpace(const QString &folder)
{
    const qint64 available = QStorageInfo(folder).bytesAvailable();
    return available < 0 ? -1 : std::max<qint64>(available - BackupRestoreController::FreeSpaceMargin, 0);
}

qsizetype restoreEntriesCap()
{
    const qint64 cap = Defaults::standard().integerForKey(BackupRestoreController::MaximumRestoreEntriesKey);
    return cap > 0 ? qsizetype(cap) : BackupRestoreController::DefaultMaximumRestoreEntries;
}

// The first link inside the folder, or empty: a link in a backup would point at whatever
// the restoring machine holds there.
QString firstLinkInside(const QString &folder)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (entry.isSymLink())
            return entry.filePath();
    }
    return {};
}

} // namespace

BackupRestoreController::BackupRestoreController(QObject *parent)
    : QObject(parent)
{
}

BackupRestoreController::~BackupRestoreController() = default;

QString BackupRestoreController::backupFilePath()
{
    return QDir::cleanPath(DataFolder::savePath());
}

QString BackupRestoreController::backupArchivePath(const QString &path)
{
    const QString suffix = QLatin1Char('.') + BackupPathExtension;
    return path.endsWith(suffix) ? path : path + suffix;
}

void BackupRestoreController::backupFilesToPath(const QString &path)
{
    m_kind = Kind::Backup;
    const QString dataFolder = backupFilePath();
    // A data folder that is a link is backed up as the folder it leads to, under the data
    // folder's own name, which the restore looks for.
    const QString source = QFileInfo(dataFolder).isSymLink() ? QFileInfo(dataFolder).canonicalFilePath() : dataFolder;
    if (source.isEmpty() || !QFileInfo(source).isDir()) {
        qCWarning(lcNetServer) << "source files aren't at path, can't backup";
        UserInterfaceServices::current().beep();
        failSoon(tr("There is no data folder at %1 to back up.").arg(source));
        return;
    }
    // The path is the server user's own choice; a relative one would depend on where the
    // service happened to start.
    if (!QDir::isAbsolutePath(path)) {
        failSoon(tr("The backup needs a full path, not \"%1\".").arg(path));
        return;
    }
    if (QFileInfo(source).fileName() != QFileInfo(dataFolder).fileName()) {
        failSoon(tr("The data folder %1 is a link to %2, whose name differs: a restore would not find it. Name the folder %3.")
                     .arg(dataFolder, source, QFileInfo(dataFolder).fileName()));
        return;
    }
    if (const QString link = firstLinkInside(source); !link.isEmpty()) {
        failSoon(tr("The data folder holds a link, %1, which a backup cannot carry. Put the file or folder it leads to in its place.").arg(link));
        return;
    }
    const QFileInfo archive(backupArchivePath(QDir::cleanPath(path)));
    m_fileCompress = std::make_unique<ZYRFileCompress>(source);
    // It holds the service's private key and the password hashes.
    m_fileCompress->setOwnerOnly(true);
    // A save under way, or one a killed process left, is no part of the data.
    m_fileCompress->setExcludedNames({SplicedFile::temporaryWildcard()});
    m_fileCompress->setDestinationPath(archive.absolutePath());
    m_fileCompress->setCompressedFileName(archive.fileName());
    // The archive's name already carries its extension.
    m_fileCompress->setHideZipPathExtension(true);
    m_fileCompress->setDelegate(this);
    m_inPlacePaused.emplace();
    // A save in place that a crash cut short, of a project not loaded since, is finished
    // before zip reads its file.
    QString error;
    const QString projectsFolder = Project::projectSavePath();
    const std::optional<QStringList> projects = QFileInfo(projectsFolder).isDir()
        ? folderEntries(projectsFolder, FolderEntryKind::Files, QLatin1Char('.') + Project::FileExtension, &error)
        : QStringList();
    for (const QString &name : projects.value_or(QStringList())) {
        if (!SplicedFile::recover(QDir(projectsFolder).filePath(name), &error))
            break;
    }
    if (!error.isEmpty()) {
        m_inPlacePaused.reset();
        failSoon(tr("The backup could not read the projects: %1").arg(error));
        return;
    }
    m_fileCompress->compress();
}

void BackupRestoreController::restoreWithFileAtPath(const QString &path, bool restoreABPeople)
{
    m_restoreAddressBookPeople = restoreABPeople;
    restoreWithFileAtPath(path);
}

void BackupRestoreController::restoreWithFileAtPath(const QString &path)
{
    m_kind = Kind::Restore;
    if (!QDir::isAbsolutePath(path)) {
        failSoon(tr("The restore needs a full path, not \"%1\".").arg(path));
        return;
    }
    const QString parent = QFileInfo(backupFilePath()).absolutePath();
    QDir().mkpath(parent);
    // Unpacked beside the data folder, on the same disk, so that the swap is a rename.
    startUnpacking(path, parent);
}

void BackupRestoreController::startUnpacking(const QString &archive, const QString &parent)
{
    m_unpacking = std::make_unique<QTemporaryDir>(QDir(parent).filePath(QStringLiteral(".restore-XXXXXX")));
    if (!m_unpacking->isValid()) {
        const QString reason = tr("No folder to unpack the archive into can be made in %1: %2").arg(parent, m_unpacking->errorString());
        m_unpacking.reset();
        failSoon(reason);
        return;
    }
    m_fileUncompress = std::make_unique<ZYRFileUncompress>(archive);
    m_fileUncompress->setDestinationPath(m_unpacking->path());
    m_fileUncompress->setMaximumUnpackedSize(restoreSizeCap());
    m_fileUncompress->setAvailableSpace(spareSpace(parent));
    m_fileUncompress->setMaximumEntries(restoreEntriesCap());
    m_fileUncompress->setDelegate(this);
    m_fileUncompress->uncompress();
}

void BackupRestoreController::fileCompress(ZYRFileCompress *compressor, int status)
{
    m_inPlacePaused.reset();
    if (status != 0) {
        finish(false, tr("The backup could not be written: %1").arg(compressor->errorString()));
        return;
    }
    // Unpacked once more beside the archive, as a restore would, before anyone is told.
    m_writtenArchive = compressor->archivePath();
    startUnpacking(m_writtenArchive, QFileInfo(m_writtenArchive).absolutePath());
}

void BackupRestoreController::fileUncompress(ZYRFileUncompress *uncompressor, int status)
{
    QString problem = status != 0 ? uncompressor->errorString() : unpackedFolderProblem();
    if (m_kind == Kind::Backup) {
        m_unpacking.reset();
        if (!problem.isEmpty()) {
            // An archive that would not restore is no backup.
            QFile::remove(m_writtenArchive);
            finish(false, tr("The backup was written but would not restore, so it was removed: %1").arg(problem));
            return;
        }
        finish(true, QString());
        return;
    }
    if (status != 0) {
        m_unpacking.reset();
        finish(false, tr("The archive could not be restored: %1").arg(problem));
        return;
    }
    if (problem.isEmpty())
        problem = swapInRestoredFolder();
    m_unpacking.reset();
    finish(problem.isEmpty(), problem);
}

QString BackupRestoreController::unpackedFolderProblem() const
{
    const QString name = QFileInfo(backupFilePath()).fileName();
    const QFileInfo unpacked(QDir(m_unpacking->path()).filePath(name));
    if (!unpacked.isDir() || unpacked.isSymLink())
        return tr("The archive holds no %1 folder: it is not a backup of this program's data.").arg(name);
    // Checked before the data folder goes aside: a restore that the client list would not
    // read leaves the data as it was.
    if (const QString error = clientsFileError(QDir(unpacked.filePath()).filePath(ClientList::FileName)); !error.isEmpty())
        return tr("The archive's clients file cannot be used: %1").arg(error);
    return {};
}

QString BackupRestoreController::swapInRestoredFolder()
{
    const QString dataFolder = backupFilePath();
    const QFileInfo unpacked(QDir(m_unpacking->path()).filePath(QFileInfo(dataFolder).fileName()));
    QString aside;
    if (QFileInfo::exists(dataFolder) || QFileInfo(dataFolder).isSymLink()) {
        const QString dated = dataFolder + QLatin1Char('-') + dateDescription(Clock::current().now());
        aside = dated;
        // Two restores within one second would otherwise meet.
        for (int attempt = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++attempt)
            aside = dated + QStringLiteral(" %1").arg(attempt);
        if (const QString error = renameError(dataFolder, aside); !error.isEmpty()) {
            qCWarning(lcNetServer).noquote() << "got error" << error;
            return tr("The data folder %1 could not be moved aside: %2").arg(dataFolder, error);
        }
    }
    if (const QString error = renameError(unpacked.filePath(), dataFolder); !error.isEmpty()) {
        qCWarning(lcNetServer).noquote() << "got error" << error;
        if (!aside.isEmpty()) {
            if (const QString back = renameError(aside, dataFolder); !back.isEmpty())
                return tr("The restored data could not be moved into place (%1), and the former data stays at %2 (%3).").arg(error, aside, back);
        }
        return tr("The restored data could not be moved into place: %1").arg(error);
    }
    return {};
}

void BackupRestoreController::failSoon(const QString &error)
{
    QTimer::singleShot(0, this, [this, error] { finish(false, error); });
}

void BackupRestoreController::finish(bool succeeded, const QString &error)
{
    m_succeeded = succeeded;
    m_errorString = error;
    if (!succeeded)
        qCWarning(lcNetServer).noquote() << "server:" << error;
    if (!m_delegate)
        return;
    if (m_kind == Kind::Backup)
        m_delegate->backupRestoreControllerDidFinishBackup(*this);
    else
        m_delegate->backupRestoreControllerDidFinishRestore(*this, m_restoreAddressBookPeople);
}
