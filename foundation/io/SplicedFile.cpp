#include "foundation/io/SplicedFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

FileStamp stampOf(const struct stat &info)
{
    return FileStamp{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                     qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec, quint64(info.st_ino)};
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Closes the descriptor when it goes.
struct Descriptor
{
    int fd = -1;
    explicit Descriptor(int opened)
        : fd(opened)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
};

bool writeAll(int fd, const char *data, qsizetype length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, size_t(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= n;
    }
    return true;
}

// Copies a stretch of one file to the end of what was written of the other; the kernel
// does it where it can, else it goes through a small buffer. errno is 0 when the source
// ended first.
bool copyStretch(int from, qsizetype offset, qsizetype length, int to)
{
    loff_t at = offset;
    while (length > 0) {
        const ssize_t n = ::copy_file_range(from, &at, to, nullptr, size_t(length), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            break;
        if (n <= 0) {
            if (n == 0)
                errno = 0;
            return false;
        }
        length -= n;
    }
    char buffer[1 << 16];
    while (length > 0) {
        const ssize_t n = ::pread(from, buffer, size_t(std::min<qsizetype>(length, qsizetype(sizeof buffer))), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = 0;
            return false;
        }
        if (!writeAll(to, buffer, n))
            return false;
        at += n;
        length -= n;
    }
    return true;
}

// A new file beside the target, readable as the target is (or as a new file would be).
std::pair<int, QByteArray> createBeside(const QByteArray &target)
{
    struct stat existing
    {
    };
    const bool exists = ::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd >= 0 && exists)
            ::fchmod(fd, existing.st_mode & 07777);
        return {fd, name};
    }
    return {-1, {}};
}

} // namespace

bool SplicedFile::adopt(const QString &path, const Keep &keep)
{
    forget();
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.isSymLink() ? info.symLinkTarget() : path);
    // Non-blocking, so that a pipe put in the file's place is refused rather than waited on.
    const Descriptor file(::open(target.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat before
    {
    };
    if (file.fd < 0 || ::fstat(file.fd, &before) != 0 || !S_ISREG(before.st_mode) || before.st_size <= 0)
        return false;
    void *mapped = ::mmap(nullptr, size_t(before.st_size), PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (mapped == MAP_FAILED)
        return false;
    ::madvise(mapped, size_t(before.st_size), MADV_SEQUENTIAL);
    // Pages are let go a megabyte at a time, so that a large file is not held whole.
    qsizetype released = 0;
    const auto done = [mapped, &released](qsizetype bytes) {
        const qsizetype chunk = 1 << 20;
        if (bytes - released < chunk)
            return;
        const qsizetype upTo = bytes / chunk * chunk;
        ::madvise(static_cast<char *>(mapped) + released, size_t(upTo - released), MADV_DONTNEED);
        released = upTo;
    };
    const bool kept = keep(QByteArrayView(static_cast<const char *>(mapped), qsizetype(before.st_size)), done);
    ::munmap(mapped, size_t(before.st_size));
    // Changed while compared, its bytes may be other than those kept.
    struct stat after
    {
    };
    if (!kept || ::fstat(file.fd, &after) != 0 || stampOf(after) != stampOf(before))
        return false;
    m_path = QFile::decodeName(target);
    m_stamp = stampOf(after);
    return true;
}

bool SplicedFile::isCurrent() const
{
    return m_stamp && fileStamp(m_path) == m_stamp;
}

void SplicedFile::forget()
{
    m_path.clear();
    m_stamp.reset();
}

bool SplicedFile::write(const QString &path, QByteArrayView own, const std::vector<Stretch> &stretches, QString *error)
{
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = u"cannot write %1: %2"_s.arg(path, reason);
        forget();
        return false;
    };
    // Another program may have changed the last file since; only that very file, as it was
    // written, can give stretches.
    std::optional<Descriptor> source;
    if (!stretches.empty()) {
        if (!m_stamp)
            return fail(u"nothing was saved before to take unchanged parts from"_s);
        source.emplace(::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC));
        struct stat info
        {
        };
        if (source->fd < 0 || ::fstat(source->fd, &info) != 0 || stampOf(info) != *m_stamp)
            return fail(u"the file changed since it was last saved"_s);
        for (const Stretch &stretch : stretches) {
            if (stretch.offset < 0 || stretch.length < 0 || stretch.offset + stretch.length > m_stamp->size || stretch.at < 0 || stretch.at > own.size())
                return fail(u"a part to keep lies outside the last saved file"_s);
        }
    }

    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.isSymLink() ? info.symLinkTarget() : path);
    const auto [fd, temporary] = createBeside(target);
    if (fd < 0)
        return fail(systemError());
    Descriptor written(fd);
    const auto abandon = [&, temporary = temporary](const QString &reason) {
        ::unlink(temporary.constData());
        return fail(reason);
    };

    qsizetype from = 0;
    for (const Stretch &stretch : stretches) {
        if (!writeAll(fd, own.data() + from, stretch.at - from))
            return abandon(systemError());
        if (!copyStretch(source->fd, stretch.offset, stretch.length, fd))
            return abandon(errno == 0 ? u"the last saved file was cut short while being read"_s : systemError());
        from = stretch.at;
    }
    if (!writeAll(fd, own.data() + from, own.size() - from) || ::fdatasync(fd) != 0)
        return abandon(systemError());
    if (::rename(temporary.constData(), target.constData()) != 0)
        return abandon(systemError());

    // The stamp of the file as it now is, renamed: what a later save looks for.
    struct stat after
    {
    };
    if (::fstat(fd, &after) != 0) {
        forget();
        return true;
    }
    m_path = QFile::decodeName(target);
    m_stamp = stampOf(after);
    return true;
}
