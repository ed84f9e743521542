/*
 * Replaces files through a temporary one and a rename, and remembers in m_folders which folders
 * still have changes to be synced. write() and note() add folders; sync() reduces them to one per
 * file system, syncs each and empties the set only when all have succeeded.
 */
#include "foundation/io/DeferredSync.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeAll(int fd, const QByteArray &data)
{
    // write() may take only part of the data or be interrupted by a signal, so it goes on from
    // what was written.
    for (qsizetype at = 0; at < data.size();) {
        const ssize_t written = ::write(fd, data.constData() + at, size_t(data.size() - at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
    }
    return true;
}

} // namespace

bool DeferredSync::write(const QString &path, const QByteArray &data, QString *error)
{
    // A link is written through, as a save of the file it names.
    const QFileInfo link(path);
    // A link whose target is missing keeps its own path, so the rename then replaces the link
    // itself.
    const QFileInfo target(link.isSymLink() && link.exists() ? link.canonicalFilePath() : path);
    const QByteArray name = QFile::encodeName(target.filePath());
    struct stat existing
    {
    };
    const bool replaces = ::stat(name.constData(), &existing) == 0;
    // Hidden, and named unlike the folder's files, so that no lister takes it for one.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        // In the target's own folder, so that the rename stays within one file system.
        temporary
            = QFile::encodeName(target.absolutePath() + u"/."_s + target.fileName() + u'.' + QString::number(QRandomGenerator::global()->generate64(), 36));
        // O_EXCL refuses a name already taken, and only that failure is worth another random name.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        if (error)
            *error = u"could not write %1: %2"_s.arg(path, reasonOf(errno));
        return false;
    }
    // The old file's mode is set before any data goes in, so the contents are never readable under
    // wider permissions.
    bool written = (!replaces || ::fchmod(fd, existing.st_mode & 07777) == 0) && writeAll(fd, data);
    // Kept now, because close() and unlink() can overwrite errno.
    int reason = errno;
    // close() may be the first to report a failed write; an earlier failure keeps its own reason.
    if (::close(fd) != 0 && written) {
        written = false;
        reason = errno;
    }
    if (written && ::rename(temporary.constData(), name.constData()) != 0) {
        written = false;
        reason = errno;
    }
    if (!written) {
        ::unlink(temporary.constData());
        if (error)
            *error = u"could not write %1: %2"_s.arg(path, reasonOf(reason));
        return false;
    }
    m_folders.insert(target.absolutePath());
    return true;
}

void DeferredSync::note(const QString &path)
{
    m_folders.insert(QFileInfo(path).absolutePath());
}

bool DeferredSync::sync(QString *error)
{
    // One folder of each file system: syncfs() writes out the whole of it.
    QHash<dev_t, QString> fileSystems;
    for (const QString &folder : std::as_const(m_folders)) {
        struct stat info
        {
        };
        // A folder gone since holds nothing to keep.
        if (::stat(QFile::encodeName(folder).constData(), &info) == 0)
            fileSystems.insert(info.st_dev, folder);
    }
    for (const QString &folder : std::as_const(fileSystems)) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::syncfs(fd) == 0;
        const int reason = errno;
        if (fd >= 0)
            ::close(fd);
        if (!synced) {
            if (error)
                *error = u"could not sync the files written in %1: %2"_s.arg(folder, reasonOf(reason));
            // Leaves before the set is cleared, so folders already synced are synced again next
            // time.
            return false;
        }
    }
    m_folders.clear();
    return true;
}
