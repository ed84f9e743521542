#include "foundation/io/SplicedFile.h"

#include "foundation/plist/FolderSync.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <utility>

#include <openssl/evp.h>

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

// Once the new file has replaced it, the last close of the old one frees its pages and
// blocks, which for a large file holds the kernel for a while: no save waits on that.
void closeReplaced(Descriptor &replaced)
{
    const int fd = std::exchange(replaced.fd, -1);
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error &) {
        ::close(fd);
    }
}

// Moves length bytes through transfer, which moves what it can of those left and answers
// how many; false when it fails or moves none (errno tells which).
template<class Transfer>
bool transferAll(qsizetype length, Transfer transfer)
{
    for (qsizetype done = 0; done < length;) {
        const ssize_t n = transfer(done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool writeAll(int fd, const char *data, qsizetype length)
{
    return transferAll(length, [&](qsizetype done, qsizetype left) { return ::write(fd, data + done, size_t(left)); });
}

// Reads exactly length bytes from the offset; false when the file ends before.
bool readAt(int fd, char *into, qsizetype length, qint64 offset)
{
    return transferAll(length, [&](qsizetype done, qsizetype left) { return ::pread(fd, into + done, size_t(left), offset + done); });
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

const QString TemporarySuffix = u".saving"_s;

// The name a whole save's file takes beside the target before it replaces it: hidden,
// so that the folder's readers and the backup pass over it.
QByteArray temporaryName(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/') + 1;
    return target.left(slash) + '.' + target.mid(slash) + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36)
        + QFile::encodeName(TemporarySuffix);
}

// Whether /proc lets a file made without a name be given one.
bool canNameUnnamedFiles()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// A new file beside the target, readable as the target is (or as a new file would be),
// locked for as long as it is open so that a sweep tells it from one a killed process
// left. Made without a name where the file system allows: a process killed while writing
// it then leaves nothing. The name is empty until named().
std::pair<int, QByteArray> createBeside(const QByteArray &target)
{
    struct stat existing
    {
    };
    const bool exists = ::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    const auto prepared = [&](int fd) {
        if (exists)
            ::fchmod(fd, existing.st_mode & 07777);
        return fd;
    };
    if (canNameUnnamedFiles()) {
        const qsizetype slash = target.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
        const int fd = ::open(folder.constData(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
        if (fd >= 0 && ::flock(fd, LOCK_EX) == 0)
            return {prepared(fd), {}};
        if (fd >= 0)
            ::close(fd);
        else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return {-1, {}};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = temporaryName(target);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return {-1, {}};
        // A sweep may have taken it for a leftover between its making and its lock.
        struct stat info
        {
        };
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &info) != 0 || info.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        return {prepared(fd), name};
    }
    return {-1, {}};
}

// Gives the file made by createBeside() a name beside the target, once it is whole.
QByteArray named(int fd, const QByteArray &target, const QByteArray &name)
{
    if (!name.isEmpty())
        return name;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray temporary = temporaryName(target);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW) == 0)
            return temporary;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// Where the note on a file is kept: named after the file's path, so that each data folder
// keeps its own.
QString notePath(const QString &target)
{
    const QByteArray name = QCryptographicHash::hash(target.toUtf8(), QCryptographicHash::Sha256).toHex().left(40);
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/juvo/saved/"_s + QString::fromLatin1(name);
}

constexpr char NoteMagic[8] = {'J', 'U', 'V', 'O', 'N', 'O', 'T', '3'};

// The note's header: what the file looked like when the note was written, and a sum of
// the rest, so that a note cut short or damaged is never taken.
struct NoteHeader
{
    char magic[8];
    qint64 size;
    qint64 modified;
    qint64 changed;
    quint64 inode;
    quint64 pathLength;
    quint64 noteLength;
    quint64 sum;
};

// Against damage, not forgery (only the owner can write the note): a fast sum, since each
// save writes a note of 40 bytes an event and the first save after a load reads one. The
// bytes are hashed without a seed: Qt mixes one it picks in each process into any other,
// and the note is for the next process.
quint64 noteSum(QByteArrayView path, QByteArrayView note)
{
    constexpr size_t Seed = 0x4a55564f4e4f5445;
    return quint64(qHashMulti(Seed, qHashBits(path.data(), size_t(path.size()), 0), qHashBits(note.data(), size_t(note.size()), 0)));
}

// A folder of the user's own, reached without a link, made private through its descriptor
// (again when an earlier version left it open).
bool makePrivateFolder(const QString &path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const Descriptor opened(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info
    {
    };
    return opened.fd >= 0 && ::fstat(opened.fd, &info) == 0 && info.st_uid == ::geteuid() && ::fchmod(opened.fd, 0700) == 0;
}

// The notes name the user's files, and whoever controls their folder, or the one above it
// that holds it, could choose the bytes a later save copies: both must be the user's own.
bool makeNoteFolder(const QString &folder)
{
    const QString parent = QFileInfo(folder).path();
    return QDir().mkpath(QFileInfo(parent).path()) && makePrivateFolder(parent) && makePrivateFolder(folder);
}

QMutex &noteFoldersLock()
{
    static QMutex lock;
    return lock;
}

// The folders set up in this process.
QSet<QString> &readyNoteFolders()
{
    static QSet<QString> ready;
    return ready;
}

// The folder is set up once a process, and again when it has gone since.
bool noteFolderReady(const QString &folder)
{
    const QMutexLocker locked(&noteFoldersLock());
    struct stat info
    {
    };
    if (readyNoteFolders().contains(folder) && ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    readyNoteFolders().remove(folder);
    if (!makeNoteFolder(folder))
        return false;
    readyNoteFolders().insert(folder);
    return true;
}

QByteArray temporaryNote(const QByteArray &note)
{
    return note + ".new";
}

// Written owner-only, and renamed over the last note so that a reader never finds one
// half-written; one temporary name a note, so that one left by a crash is written over
// by the next save. Not synced: a note lost to a crash, or cut short by one, fails its
// sum and costs only the next process's first save. errno tells why it failed.
bool writeNote(const QByteArray &target, std::initializer_list<QByteArrayView> kept)
{
    const QByteArray temporary = temporaryNote(target);
    bool written = false;
    {
        const Descriptor file(::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.fd < 0)
            return false;
        // One left by a crash keeps its mode otherwise.
        written = ::fchmod(file.fd, 0600) == 0
            && std::all_of(kept.begin(), kept.end(), [&file](QByteArrayView part) { return writeAll(file.fd, part.data(), part.size()); });
    }
    // Renamed over an old note, the file system would write the new one out first, holding
    // every save for it; a note lost to a crash in between only costs a first save.
    ::unlink(target.constData());
    if (!written || ::rename(temporary.constData(), target.constData()) != 0) {
        const int failure = errno;
        ::unlink(temporary.constData());
        errno = failure;
        return false;
    }
    return true;
}

// A note to write: where it goes, the file it is on and that file's stamp, and the note.
struct PendingNote
{
    QByteArray path;
    QByteArray target;
    FileStamp stamp;
    QByteArray note;
};

// Notes are written on a thread of their own, in the order given, so that no save waits
// for one: a note only spares a later process's first save. A note still waiting gives
// way to a later one on the same file. Notes still waiting are written as the process
// ends, so the thread reaches nothing the process destroys before then.
class NoteWriter
{
public:
    void post(PendingNote note)
    {
        {
            const std::lock_guard locked(m_lock);
            std::erase_if(m_waiting, [&note](const PendingNote &waiting) { return waiting.path == note.path; });
            m_waiting.push_back(std::move(note));
            // A child forked from a process that wrote notes has no thread for them.
            if (m_servedBy != ::getpid()) {
                if (m_servedBy == 0)
                    std::atexit([] { noteWriter().settle({}); });
                m_servedBy = ::getpid();
                m_writing.reset();
                std::thread([this] { serve(); }).detach();
            }
        }
        m_wake.notify_one();
    }

    // Waits until no note on the file at path (any, when empty) waits or is being written.
    void settle(const QByteArray &path)
    {
        std::unique_lock locked(m_lock);
        m_written.wait(locked, [&] {
            return (!m_writing || (!path.isEmpty() && *m_writing != path))
                && std::none_of(m_waiting.cbegin(), m_waiting.cend(), [&](const PendingNote &note) { return path.isEmpty() || note.path == path; });
        });
    }

    // Takes back the notes still waiting on the file at path, and waits for one being written.
    void drop(const QByteArray &path)
    {
        std::unique_lock locked(m_lock);
        std::erase_if(m_waiting, [&path](const PendingNote &note) { return note.path == path; });
        m_written.wait(locked, [&] { return !m_writing || *m_writing != path; });
    }

    static NoteWriter &noteWriter()
    {
        // Never destroyed: its thread waits on it until the process ends.
        static NoteWriter *const writer = new NoteWriter;
        return *writer;
    }

private:
    void serve()
    {
        std::unique_lock locked(m_lock);
        for (;;) {
            m_wake.wait(locked, [this] { return !m_waiting.empty(); });
            PendingNote note = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_writing = note.path;
            locked.unlock();
            write(note);
            locked.lock();
            m_writing.reset();
            m_written.notify_all();
        }
    }

    static void write(const PendingNote &pending)
    {
        NoteHeader header{};
        std::memcpy(header.magic, NoteMagic, sizeof NoteMagic);
        header.size = pending.stamp.size;
        header.modified = pending.stamp.modified;
        header.changed = pending.stamp.changed;
        header.inode = pending.stamp.inode;
        header.pathLength = quint64(pending.target.size());
        header.noteLength = quint64(pending.note.size());
        header.sum = noteSum(pending.target, pending.note);
        // One whose folder went meanwhile is left out.
        writeNote(pending.path, {QByteArrayView(reinterpret_cast<const char *>(&header), sizeof header), pending.target, pending.note});
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    std::deque<PendingNote> m_waiting;
    std::optional<QByteArray> m_writing;
    pid_t m_servedBy = 0;
};

const QString RedoSuffix = u".redo"_s;

// The redo log of a file: written whole and synced before the file is touched, then
// marked done once the file is synced. Unlike the note it is all that can finish a torn
// file, so it lives beside the file, hidden: on the same file system, kept when a cache
// is emptied, and moved with the folder.
QString redoPath(const QString &target)
{
    const QFileInfo info(target);
    return info.path() + u"/."_s + info.fileName() + RedoSuffix;
}

constexpr char RedoMagic[8] = {'J', 'U', 'V', 'O', 'R', 'E', 'D', '1'};

// Which file the log is for (its name in its folder, device and inode), and how large it
// was before and after; the pieces follow, each its offset and length, then its bytes.
struct RedoHeader
{
    char magic[8];
    quint64 pending;
    quint64 device;
    quint64 inode;
    qint64 oldSize;
    qint64 newSize;
    quint64 pathLength;
    quint64 bodyLength;
    char sum[32];
};

struct RedoPiece
{
    qint64 offset;
    qint64 length;
};

using RedoSum = std::array<char, sizeof RedoHeader::sum>;

// Against a log torn or cut short by a crash: every field after the state, the path and
// the pieces. OpenSSL's SHA-256, several times quicker than Qt's on a large save's log;
// nothing when it could not be made.
std::optional<RedoSum> redoSum(const RedoHeader &header, QByteArrayView path, QByteArrayView body)
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const auto *fields = reinterpret_cast<const char *>(&header.device);
    RedoSum sum{};
    unsigned int length = 0;
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1
        || EVP_DigestUpdate(hash.get(), fields, size_t(reinterpret_cast<const char *>(&header.sum) - fields)) != 1
        || EVP_DigestUpdate(hash.get(), path.data(), size_t(path.size())) != 1 || EVP_DigestUpdate(hash.get(), body.data(), size_t(body.size())) != 1
        || EVP_DigestFinal_ex(hash.get(), reinterpret_cast<unsigned char *>(sum.data()), &length) != 1 || length != sum.size())
        return std::nullopt;
    return sum;
}

// Marks the log done, synced, so that it is never applied again.
bool markRedoDone(int log)
{
    const quint64 done = 0;
    return ::pwrite(log, &done, sizeof done, offsetof(RedoHeader, pending)) == qsizetype(sizeof done) && ::fdatasync(log) == 0;
}

// Opens the log of the file, made once (its folder synced, so that it stays) when make.
int openRedoLog(const QString &target, bool make)
{
    const QString path = redoPath(target);
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && make) {
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 && !syncFolderOf(path)) {
            ::close(fd);
            ::unlink(name.constData());
            return -1;
        }
    }
    // Only a log of the user's own that no one else can write: it chooses bytes of a file.
    struct stat info
    {
    };
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)) {
        ::close(fd);
        return -1;
    }
    if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Held through each save in place; pauses counts the pauses alive.
std::mutex inPlaceLock;
int pauses = 0;

void (*stepHook)(SplicedFile::Step) = nullptr;

void reached(SplicedFile::Step step)
{
    if (stepHook)
        stepHook(step);
}

// Writes length bytes at the offset; *touched once any of them reached the file.
bool writeAt(int fd, const char *data, qsizetype length, qint64 offset, bool *touched)
{
    return transferAll(length, [&](qsizetype done, qsizetype left) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(left), offset + done);
        if (n > 0)
            *touched = true;
        else if (n == 0)
            errno = EIO;
        return n;
    });
}

// Whether the size is beyond what this process may make a file grow to.
bool beyondSizeLimit(qint64 size)
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && quint64(size) > quint64(limit.rlim_cur);
}

// Sizes the file and writes each piece of the log's body where it goes, then syncs it;
// false with errno 0 for a body that does not hold whole pieces within the size. Room
// for the growth is taken before anything changes, so that a full disk or the file size
// limit fails it untouched; *touched tells whether any of the file changed.
bool applyRedo(int fd, qint64 size, qint64 newSize, QByteArrayView body, bool *touched)
{
    *touched = false;
    std::vector<std::pair<RedoPiece, qsizetype>> pieces;
    for (qsizetype at = 0; at < body.size();) {
        RedoPiece piece{};
        errno = 0;
        if (body.size() - at < qsizetype(sizeof piece))
            return false;
        std::memcpy(&piece, body.data() + at, sizeof piece);
        at += qsizetype(sizeof piece);
        if (piece.offset < 0 || piece.length < 0 || piece.length > body.size() - at || piece.offset > newSize - piece.length)
            return false;
        pieces.push_back({piece, at});
        at += qsizetype(piece.length);
    }
    if (newSize > size) {
        if (beyondSizeLimit(newSize)) {
            errno = EFBIG;
            return false;
        }
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, size, newSize - size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
            return false;
    }
    // Sized first, so that a file cut short among the pieces has the size the log names.
    if (size != newSize) {
        if (::ftruncate(fd, newSize) != 0)
            return false;
        *touched = true;
    }
    for (const auto &[piece, from] : pieces) {
        if (!writeAt(fd, body.data() + from, qsizetype(piece.length), piece.offset, touched))
            return false;
        reached(SplicedFile::Step::PieceWritten);
    }
    return ::fdatasync(fd) == 0;
}

// Makes sure that a log whose save never changed the file is never applied: marked done,
// else removed.
void withdrawRedo(int log, const QString &target)
{
    if (markRedoDone(log))
        return;
    const QString path = redoPath(target);
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        syncFolderOf(path);
}

// Marks a log still waiting on the file done, once a whole save has replaced the file it
// was for.
void settleRedoAfterReplace(const QString &target)
{
    const Descriptor log(openRedoLog(target, false));
    quint64 pending = 0;
    if (log.fd >= 0 && readAt(log.fd, reinterpret_cast<char *>(&pending), sizeof pending, offsetof(RedoHeader, pending)) && pending != 0)
        withdrawRedo(log.fd, target);
}

} // namespace

SplicedFile::InPlacePause::InPlacePause()
{
    const std::lock_guard locked(inPlaceLock);
    ++pauses;
}

SplicedFile::InPlacePause::~InPlacePause()
{
    const std::lock_guard locked(inPlaceLock);
    --pauses;
}

void SplicedFile::setStepHook(void (*hook)(Step))
{
    stepHook = hook;
}

bool SplicedFile::recover(const QString &path, QString *error)
{
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = u"cannot finish the last save of %1: %2"_s.arg(path, reason);
        return false;
    };
    const Descriptor log(openRedoLog(target, false));
    if (log.fd < 0)
        return true;
    struct stat logInfo
    {
    };
    RedoHeader header{};
    if (::fstat(log.fd, &logInfo) != 0)
        return fail(systemError());
    const bool whole = readAt(log.fd, reinterpret_cast<char *>(&header), sizeof header, 0);
    if (whole && header.pending == 0)
        return true;
    // Anything but a whole log for this very file, as the save found or left it, is set
    // aside: the file was then never touched, or replaced since.
    // The log names the file by its name alone, which a moved folder keeps; device and
    // inode tell the very file, which a copy or a restore does not keep.
    const quint64 room = quint64(logInfo.st_size) - sizeof header;
    const QByteArray wanted = QFile::encodeName(QFileInfo(target).fileName());
    QByteArray keptPath;
    QByteArray body;
    const bool sound = whole && std::memcmp(header.magic, RedoMagic, sizeof RedoMagic) == 0 && quint64(logInfo.st_size) >= sizeof header
        && header.pathLength == quint64(wanted.size()) && header.pathLength <= room && header.bodyLength <= room - header.pathLength && header.oldSize >= 0
        && header.newSize >= 0;
    if (sound) {
        keptPath.resize(qsizetype(header.pathLength));
        body.resize(qsizetype(header.bodyLength));
        if (!readAt(log.fd, keptPath.data(), keptPath.size(), sizeof header)
            || !readAt(log.fd, body.data(), body.size(), qint64(sizeof header) + keptPath.size()))
            body.clear();
    }
    const Descriptor file(::open(QFile::encodeName(target).constData(), O_RDWR | O_CLOEXEC));
    struct stat fileInfo
    {
    };
    const std::optional<RedoSum> sum = sound && keptPath == wanted ? redoSum(header, keptPath, body) : std::nullopt;
    const bool forFile = sum && std::memcmp(sum->data(), header.sum, sizeof header.sum) == 0 && file.fd >= 0 && ::fstat(file.fd, &fileInfo) == 0
        && quint64(fileInfo.st_dev) == header.device && quint64(fileInfo.st_ino) == header.inode
        && (fileInfo.st_size == header.oldSize || fileInfo.st_size == header.newSize);
    if (forFile) {
        // Failed untouched (a full disk), the file is still as the save found it, but the
        // log must be applied before it is read.
        bool touched = false;
        if (!applyRedo(file.fd, qint64(fileInfo.st_size), header.newSize, body, &touched))
            return fail(errno == 0 ? u"the log is damaged"_s : systemError());
    }
    if (!markRedoDone(log.fd))
        return fail(systemError());
    return true;
}

void SplicedFile::remember(QByteArray note) const
{
    if (!m_stamp)
        return;
    const QString path = notePath(m_path);
    const QString folder = QFileInfo(path).path();
    if (noteFolderReady(folder))
        NoteWriter::noteWriter().post({QFile::encodeName(path), m_path.toUtf8(), *m_stamp, std::move(note)});
}

void SplicedFile::settleNotes()
{
    NoteWriter::noteWriter().settle({});
}

bool SplicedFile::isRedoLog(const QString &fileName)
{
    return fileName.startsWith(u'.') && fileName.endsWith(RedoSuffix);
}

bool SplicedFile::isTemporary(const QString &fileName)
{
    return fileName.startsWith(u'.') && fileName.endsWith(TemporarySuffix);
}

QString SplicedFile::temporaryWildcard()
{
    return u".*"_s + TemporarySuffix;
}

bool SplicedFile::removeLeftover(const QString &path)
{
    if (!isTemporary(QFileInfo(path).fileName()))
        return false;
    const QByteArray name = QFile::encodeName(path);
    // A save under way holds its file locked; one whose process ended holds nothing.
    const Descriptor opened(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held
    {
    };
    struct stat now
    {
    };
    if (opened.fd < 0 || ::fstat(opened.fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid() || ::flock(opened.fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    // Still the file locked, not one a later save gave the name meanwhile.
    return ::lstat(name.constData(), &now) == 0 && now.st_ino == held.st_ino && now.st_dev == held.st_dev && ::unlink(name.constData()) == 0;
}

void SplicedFile::dropNote(const QString &path)
{
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    const QByteArray note = QFile::encodeName(notePath(target));
    NoteWriter::noteWriter().drop(note);
    ::unlink(note.constData());
    ::unlink(temporaryNote(note).constData());
    ::unlink(QFile::encodeName(redoPath(target)).constData());
}

std::optional<QByteArray> SplicedFile::recall(const QString &path)
{
    forget();
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    // Taken only from a file of the user's own that no one else can read or write: else
    // another user could choose what the next save copies. One this process still writes
    // is waited for.
    const QByteArray notePathName = QFile::encodeName(notePath(target));
    NoteWriter::noteWriter().settle(notePathName);
    const Descriptor opened(::open(notePathName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat noteInfo
    {
    };
    if (opened.fd < 0 || ::fstat(opened.fd, &noteInfo) != 0 || !S_ISREG(noteInfo.st_mode) || noteInfo.st_uid != ::geteuid() || (noteInfo.st_mode & 077) != 0)
        return std::nullopt;
    const quint64 size = quint64(noteInfo.st_size);
    NoteHeader header{};
    if (!readAt(opened.fd, reinterpret_cast<char *>(&header), sizeof header, 0) || std::memcmp(header.magic, NoteMagic, sizeof NoteMagic) != 0
        || header.pathLength > size - sizeof header || header.noteLength != size - sizeof header - header.pathLength)
        return std::nullopt;
    // Read straight into buffers of their own sizes: the note of a large project is large.
    // One cut short since its size was read fails here, one changed otherwise its sum.
    QByteArray keptPath(qsizetype(header.pathLength), Qt::Uninitialized);
    QByteArray note(qsizetype(header.noteLength), Qt::Uninitialized);
    if (!readAt(opened.fd, keptPath.data(), keptPath.size(), sizeof header)
        || !readAt(opened.fd, note.data(), note.size(), qint64(sizeof header) + keptPath.size()))
        return std::nullopt;
    const FileStamp stamp{header.size, header.modified, header.changed, header.inode};
    if (keptPath != target.toUtf8() || noteSum(keptPath, note) != header.sum || fileStamp(target) != stamp)
        return std::nullopt;
    m_path = target;
    m_stamp = stamp;
    return note;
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
    m_inPlace = false;
    QString stopped;
    if (source && QFile::decodeName(target) == m_path && writeInPlace(target, own, stretches, &stopped)) {
        m_inPlace = true;
        return true;
    }
    if (source && !isCurrent())
        return fail(stopped.isEmpty() ? u"the file changed since it was last saved"_s : stopped);
    const auto [fd, unnamed] = createBeside(target);
    if (fd < 0)
        return fail(systemError());
    Descriptor written(fd);
    QByteArray temporary = unnamed;
    const auto abandon = [&](const QString &reason) {
        if (!temporary.isEmpty())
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
    reached(Step::WholeWritten);
    temporary = named(fd, target, temporary);
    if (temporary.isEmpty())
        return fail(systemError());
    reached(Step::WholeNamed);
    if (::rename(temporary.constData(), target.constData()) != 0)
        return abandon(systemError());
    if (source)
        closeReplaced(*source);
    if (QString reason; !syncFolderOf(QFile::decodeName(target), &reason))
        return fail(reason);
    // A save in place cut short before left its log waiting for the file it replaced.
    settleRedoAfterReplace(QFile::decodeName(target));
    m_leftPending = false;

    // Modified at a time of its own, finer than the file system's clock, so that a file
    // another program writes in the same tick of that clock, alike in size and number,
    // never passes for this one. Then the stamp as it now is: what a later save looks for.
    struct timespec times[2] = {{0, UTIME_OMIT}, {}};
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    struct stat after
    {
    };
    if (::futimens(fd, times) != 0 || ::fstat(fd, &after) != 0) {
        forget();
        return true;
    }
    m_path = QFile::decodeName(target);
    m_stamp = stampOf(after);
    return true;
}

bool SplicedFile::writeInPlace(const QByteArray &target, QByteArrayView own, const std::vector<Stretch> &stretches, QString *reason)
{
    // Each stretch where it lies: the pieces of own bytes between them are all that changes.
    std::vector<std::pair<RedoPiece, qsizetype>> pieces;
    pieces.reserve(stretches.size() + 1);
    qsizetype from = 0;
    qint64 at = 0;
    for (const Stretch &stretch : stretches) {
        if (at + (stretch.at - from) != stretch.offset)
            return false;
        if (stretch.at > from)
            pieces.push_back({{at, stretch.at - from}, from});
        at = stretch.offset + stretch.length;
        from = stretch.at;
    }
    if (own.size() > from)
        pieces.push_back({{at, own.size() - from}, from});
    const qint64 newSize = at + (own.size() - from);

    const std::lock_guard locked(inPlaceLock);
    if (pauses > 0)
        return false;
    const Descriptor file(::open(target.constData(), O_RDWR | O_CLOEXEC));
    struct stat before
    {
    };
    if (file.fd < 0 || ::fstat(file.fd, &before) != 0 || stampOf(before) != *m_stamp)
        return false;
    const Descriptor log(openRedoLog(m_path, true));
    if (log.fd < 0)
        return false;

    RedoHeader header{};
    std::memcpy(header.magic, RedoMagic, sizeof RedoMagic);
    header.pending = 1;
    header.device = quint64(before.st_dev);
    header.inode = quint64(before.st_ino);
    header.oldSize = qint64(before.st_size);
    header.newSize = newSize;
    const QByteArray name = QFile::encodeName(QFileInfo(m_path).fileName());
    header.pathLength = quint64(name.size());
    QByteArray body;
    body.reserve(qsizetype(pieces.size() * sizeof(RedoPiece)) + own.size());
    for (const auto &[piece, ownFrom] : pieces) {
        body.append(reinterpret_cast<const char *>(&piece), sizeof piece);
        body.append(own.data() + ownFrom, piece.length);
    }
    header.bodyLength = quint64(body.size());
    const std::optional<RedoSum> sum = redoSum(header, name, body);
    if (!sum)
        return false;
    std::memcpy(header.sum, sum->data(), sizeof header.sum);
    QByteArray record(reinterpret_cast<const char *>(&header), sizeof header);
    record.append(name).append(body);
    // A longer log before is cut to this one, so that nothing of it lies beyond.
    struct stat logInfo
    {
    };
    // Until the file is touched, a failure withdraws the log, so that a save reported as
    // failed never takes effect later; the caller then writes the file whole.
    const auto untouched = [&] {
        const int failure = errno;
        withdrawRedo(log.fd, m_path);
        // Taking room for the growth may have changed the file's times, not its bytes.
        struct stat now
        {
        };
        if (::fstat(file.fd, &now) == 0 && now.st_size == before.st_size)
            m_stamp = stampOf(now);
        errno = failure;
        return false;
    };
    bool logWritten = false;
    if (!writeAt(log.fd, record.constData(), record.size(), 0, &logWritten) || ::fstat(log.fd, &logInfo) != 0
        || (logInfo.st_size > record.size() && ::ftruncate(log.fd, record.size()) != 0))
        return untouched();
    reached(Step::LogWritten);
    if (::fdatasync(log.fd) != 0)
        return untouched();
    reached(Step::LogSynced);

    // Once the file is touched, a failure leaves it to the log, which the next recover()
    // applies, and the stamp no longer matches, so the caller writes it whole afresh.
    const auto broken = [&] {
        if (reason)
            *reason = u"the save in place stopped part-way (%1); the next load finishes it"_s.arg(systemError());
        m_leftPending = true;
        return false;
    };
    bool touched = false;
    if (!applyRedo(file.fd, qint64(before.st_size), newSize, body, &touched))
        return touched ? broken() : untouched();
    reached(Step::FileSynced);
    if (!markRedoDone(log.fd))
        return broken();
    reached(Step::Done);

    struct timespec times[2] = {{0, UTIME_OMIT}, {}};
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    struct stat after
    {
    };
    if (::futimens(file.fd, times) != 0 || ::fstat(file.fd, &after) != 0)
        forget();
    else
        m_stamp = stampOf(after);
    return true;
}
