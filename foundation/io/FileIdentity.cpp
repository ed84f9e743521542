/*
 * Answers questions about files from what the file system reports rather than from the text of
 * their paths: whether two paths meet in one file, whether a file changed, what a folder holds. It
 * also replaces a file whole and syncs its folder. Failures come back as false or nothing, with a
 * reason where the caller gave a place for it; fileStamp() gives none.
 */
#include "foundation/io/FileIdentity.h"

#include "foundation/plist/FolderSync.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool readIdentity(const QString &path, struct stat *info, QString *error)
{
    if (::stat(QFile::encodeName(path).constData(), info) == 0)
        return true;
    if (error)
        *error = u"Couldn't read the attributes of \"%1\": %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

// Works on the text alone: "/a/b/" gives "/a", "/a" gives "/", and a name without a slash gives an
// empty path, which ends the ancestor search.
QString parentPath(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    if (slash == 0)
        return u"/"_s;
    return trimmed.left(slash);
}

} // namespace

bool zyrfIsPathEquivalentToPath(const QString &path, const QString &otherPath, QString *error)
{
    struct stat other;
    struct stat mine;
    if (!readIdentity(otherPath, &other, error) || !readIdentity(path, &mine, error))
        return false;
    // File numbers are unique only within one file system, so the device must match too.
    return other.st_dev == mine.st_dev && other.st_ino == mine.st_ino;
}

bool zyrfIsPathAncestorOfPath(const QString &path, const QString &otherPath, QString *error)
{
    // A missing file below an existing folder is still inside it: keep going
    // upwards and hand back the last failure only when nothing matched.
    QString lastError;
    // For "/a/b/c" this tries "/a/b/c", "/a/b" and "/a"; each parent is shorter, so the walk ends.
    for (QString candidate = otherPath; !candidate.isEmpty() && candidate != u"/"_s; candidate = parentPath(candidate)) {
        if (zyrfIsPathEquivalentToPath(path, candidate, &lastError))
            return true;
    }
    // A reason can thus come with a plain no, as when otherPath is missing but its parents were
    // read.
    if (error && !lastError.isEmpty())
        *error = lastError;
    return false;
}

std::optional<FileStamp> fileStamp(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileStamp{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                     qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec, quint64(info.st_ino)};
}

bool fileStampSettled(const FileStamp &stamp)
{
    constexpr qint64 kTick = 50'000'000;
    constexpr qint64 kSecond = 1'000'000'000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
    // Both times on a full second suggest a file system that keeps no fractions. A stamp of 10.000
    // s then settles at 12.000 s, while one of 10.003 s settles at 10.053 s.
    const bool wholeSeconds = stamp.modified % kSecond == 0 && stamp.changed % kSecond == 0;
    return qMax(stamp.modified, stamp.changed) <= now - (wholeSeconds ? 2 * kSecond : kTick);
}

bool saveFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    // The data goes to a temporary file, and commit() puts it in place only after each step before
    // it has succeeded.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush() || !file.commit()) {
        if (error)
            *error = u"could not write %1: %2"_s.arg(path, writeFailure(file));
        return false;
    }
    // The file is already replaced here; false now means that its folder could not be synced.
    return syncFolderOf(path, error);
}

std::optional<QStringList> folderEntries(const QString &folder, FolderEntryKind kind, const QString &suffix, QString *error)
{
    // Reads errno, so it must be called before anything else can change it.
    auto failed = [&](const char *step) -> std::nullopt_t {
        if (error)
            *error = u"could not %1 %2: %3"_s.arg(QLatin1StringView(step), folder, QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    };
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return failed("open the folder");
    const int descriptor = ::dirfd(dir);
    const unsigned char wanted = kind == FolderEntryKind::Files ? DT_REG : DT_DIR;
    QStringList names;
    for (;;) {
        // readdir() answers null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        if (entry->d_name[0] == '.')
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        unsigned char type = entry->d_type;
        // Some file systems give no type, and a link must be judged by what it points to, which
        // fstatat() without flags follows.
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat info
            {
            };
            // Gone since, or a broken link: not an entry of either kind.
            if (::fstatat(descriptor, entry->d_name, &info, 0) != 0)
                continue;
            type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type == wanted)
            names.append(name);
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        // closedir() may have changed errno, and failed() reports from it.
        errno = readError;
        return failed("list");
    }
    // readdir() gives no useful order. This one compares character codes, so "Zeta" comes before
    // "alpha".
    std::sort(names.begin(), names.end());
    return names;
}
