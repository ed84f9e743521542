/*
 * Runs unzip up to three times in turn, twice to list the archive and once to unpack it, with
 * m_step telling taskEnded which run has ended. uncompress() starts the first; checkNames and
 * checkTypes each vet one listing and start the next run; moveIntoPlace checks the unpacked files
 * and merges them into the destination. The names kept from the first listing are matched by
 * position with the lines of the second. Success, refusal and failure all end in checkATaskStatus,
 * which drops the staging folder before anyone is told.
 */
#include "foundation/io/ZYRFileUncompress.h"

#include "foundation/Logging.h"
#include "foundation/objects/NotificationCenter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

// These hide the base class's constants of the same names, so unqualified uses in this class post
// the unpacking notifications.
const QString ZYRFileUncompress::DidFinishNotification = u"ZYRFileUncompressDidFinish"_s;
const QString ZYRFileUncompress::DidFailNotification = u"ZYRFileUncompressDidFail"_s;

namespace {

// The short listing: two header lines, one line an entry, one line of totals.
constexpr int ListingHeaderLines = 2;
// The column of an entry's line in the short listing that holds its unpacked size.
constexpr int ListingSizeColumn = 3;
// How often the bytes written by the unpacking program are looked at.
constexpr int SizeWatchMilliseconds = 50;

// The bytes a process has written so far, or -1 when that cannot be read.
qint64 bytesWrittenByProcess(qint64 pid)
{
    QFile io(u"/proc/%1/io"_s.arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    const QByteArrayList lines = io.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // Counts the bytes handed to write calls, whatever they went to, so it can run ahead of
        // what the files hold on disk.
        if (line.startsWith("wchar:")) {
            bool ok = false;
            const qint64 written = line.mid(6).trimmed().toLongLong(&ok);
            return ok ? written : -1;
        }
    }
    return -1;
}

QByteArrayList listingLines(const QByteArray &listing)
{
    QByteArrayList lines = listing.split('\n');
    // Output ending in a line feed splits into a last empty piece: "a\nb\n" gives "a", "b" and "".
    // Only trailing empties go; an empty line in the middle stays and is refused by checkNames as
    // an entry without a name.
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// Moves every entry of `from` into `to`: folders merge with folders already there, files
// replace files. A folder never replaces a file and a file never replaces a folder.
QString mergeInto(const QString &from, const QString &to)
{
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString target = QDir(to).filePath(entry.fileName());
        const QFileInfo targetInfo(target);
        // exists() follows links and is false for a dangling one, so links are asked for
        // separately.
        const bool targetExists = targetInfo.exists() || targetInfo.isSymLink();
        if (entry.isDir() && targetExists) {
            // A link to a folder is refused as well, since merging through it would write wherever
            // it points.
            if (!targetInfo.isDir() || targetInfo.isSymLink())
                return u"%1 exists and is not a folder."_s.arg(target);
            const QString problem = mergeInto(entry.filePath(), target);
            if (!problem.isEmpty())
                return problem;
            continue;
        }
        if (!entry.isDir() && targetInfo.isDir() && !targetInfo.isSymLink())
            return u"%1 exists and is a folder."_s.arg(target);
        std::error_code error;
        // The staging folder lies inside the destination, so this is normally a move within one
        // file system, without copying. A folder new to the destination moves whole, with all it
        // holds; an existing file or link is replaced itself.
        std::filesystem::rename(QFile::encodeName(entry.filePath()).toStdString(), QFile::encodeName(target).toStdString(), error);
        if (error)
            return u"%1 could not be moved into place: %2"_s.arg(target, QString::fromStdString(error.message()));
    }
    return {};
}

} // namespace

ZYRFileUncompress::~ZYRFileUncompress()
{
    // The process goes before the staging folder it writes into.
    dropTask();
}

QString ZYRFileUncompress::unsafeEntryReason(const QByteArray &name)
{
    if (name.isEmpty())
        return u"The archive holds an entry without a name."_s;
    if (name.startsWith('/') || name.startsWith('\\'))
        return u"The archive holds an entry with an absolute path: %1"_s.arg(QString::fromUtf8(name));
    // Backslashes count as separators here, so "a\..\b" is refused like "a/../b". Only a whole
    // component of ".." matches; "a..b" passes.
    QByteArray normalized = name;
    normalized.replace('\\', '/');
    const QByteArrayList components = normalized.split('/');
    for (const QByteArray &component : components) {
        if (component == "..")
            return u"The archive holds an entry that leads out of its folder: %1"_s.arg(QString::fromUtf8(name));
    }
    return {};
}

void ZYRFileUncompress::uncompress()
{
    m_sizeWatch.stop();
    m_oversize = false;
    // Waits for a running process to end, so nothing writes into the staging folder when it is
    // removed next. It also voids a failure report still queued from an earlier run.
    dropTask();
    m_staging.reset();
    m_names.clear();
    qCInfo(lcFoundation, "starting uncompress");

    // Made absolute because unzip runs in the destination and later in the staging folder, where a
    // relative path would point elsewhere.
    m_archive = QFileInfo(sourcePath()).absoluteFilePath();
    if (sourcePath().isEmpty() || !QFileInfo(m_archive).isFile()) {
        failRun(u"The archive %1 does not exist."_s.arg(sourcePath()));
        return;
    }
    if (destinationPath().isEmpty() || !QFileInfo(destinationPath()).isDir()) {
        failRun(u"The folder %1 to unpack into does not exist."_s.arg(destinationPath()));
        return;
    }
    m_step = Step::ListNames;
    startTask(UnzipProgram, {u"-Z1"_s, m_archive}, destinationPath(), true);
}

void ZYRFileUncompress::taskEnded(int status, const QByteArray &output, const QString &errorText)
{
    m_sizeWatch.stop();
    if (status != 0) {
        // A file the size limit stopped is exactly as big as the cap.
        const std::optional<qint64> limit = unpackLimit();
        // Two signs show that the limit ended the program: the watcher's flag, or a staged file
        // that reached the limit. The second is skipped for a limit of 0, which any empty file
        // would meet.
        if (m_step == Step::Extract && limit && (m_oversize || (*limit > 0 && largestStagedFile() >= *limit)))
            m_errorString = oversizeReason();
        else
            m_errorString
                = (m_step == Step::Extract ? u"unzip ended with status %1: %2"_s : u"The archive cannot be read (status %1): %2"_s).arg(status).arg(errorText);
        qCWarning(lcFoundation).noquote() << m_errorString;
        checkATaskStatus(status);
        return;
    }
    switch (m_step) {
    case Step::ListNames:
        checkNames(output);
        break;
    case Step::ListTypes:
        checkTypes(output);
        break;
    case Step::Extract:
        moveIntoPlace();
        break;
    }
}

void ZYRFileUncompress::checkNames(const QByteArray &listing)
{
    // unzip shows control characters in names escaped, so each line is one entry.
    m_names = listingLines(listing);
    if (m_maximumEntries > 0 && m_names.size() > m_maximumEntries) {
        failRun(u"The archive holds %1 entries, more than the %2 allowed."_s.arg(m_names.size()).arg(m_maximumEntries));
        return;
    }
    for (const QByteArray &name : std::as_const(m_names)) {
        const QString reason = unsafeEntryReason(name);
        if (!reason.isEmpty()) {
            failRun(reason);
            return;
        }
    }
    // Set before the start, because taskEnded picks its handler by the step.
    m_step = Step::ListTypes;
    startTask(UnzipProgram, {u"-Z"_s, m_archive}, destinationPath(), true);
}

void ZYRFileUncompress::checkTypes(const QByteArray &listing)
{
    const QByteArrayList lines = listingLines(listing);
    // Three names need 2 + 3 + 1 = 6 lines. With any other count, a line could be matched with the
    // wrong name.
    if (lines.size() != ListingHeaderLines + m_names.size() + 1) {
        failRun(u"The archive's listing cannot be read."_s);
        return;
    }
    const std::optional<qint64> limit = unpackLimit();
    // Never exceeds the limit when there is one, so the subtraction below cannot go negative: with
    // a limit of 100 and 70 declared, an entry of 40 is refused because 40 > 30.
    qint64 declared = 0;
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        const QByteArray &line = lines.at(ListingHeaderLines + i);
        // The first column is the entry's mode, "l" for a symbolic link.
        if (line.startsWith('l')) {
            failRun(u"The archive holds a symbolic link: %1"_s.arg(QString::fromUtf8(m_names.at(i))));
            return;
        }
        bool ok = false;
        // Runs of blanks are collapsed first, so "-rw-r--r--  3.0 unx   1234 tx" has 1234 at index
        // 3. A missing column yields an empty value, which fails to convert and ends the run.
        const qint64 size = line.simplified().split(' ').value(ListingSizeColumn).toLongLong(&ok);
        if (!ok || size < 0) {
            failRun(u"The archive's listing cannot be read."_s);
            return;
        }
        // Before adding, so that no claimed size can wrap the sum around.
        if (limit && size > *limit - declared) {
            failRun(oversizeReason());
            return;
        }
        declared += size;
    }

    // Made only once both listings have passed, so an archive refused by them puts nothing in the
    // destination.
    m_staging = std::make_unique<QTemporaryDir>(QDir(destinationPath()).filePath(u".unzip-XXXXXX"_s));
    if (!m_staging->isValid()) {
        // Taken before the reset, which destroys the object holding the error text.
        const QString reason = u"No private folder can be made in %1: %2"_s.arg(destinationPath(), m_staging->errorString());
        m_staging.reset();
        failRun(reason);
        return;
    }
    m_step = Step::Extract;
    // The listing's sizes are the archive's word only: the files written are held to the
    // cap one by one, and all together by watching what the program writes.
    // No room at all still limits each file, to a byte.
    startTask(UnzipProgram, {u"-qq"_s, u"-o"_s, m_archive}, m_staging->path(), false, limit ? std::max<qint64>(*limit, 1) : 0);
    if (limit) {
        // The unique connection keeps repeated runs of one object from calling the watcher several
        // times a tick.
        connect(&m_sizeWatch, &QTimer::timeout, this, &ZYRFileUncompress::watchUnpackedSize, Qt::UniqueConnection);
        m_sizeWatch.start(SizeWatchMilliseconds);
    }
}

void ZYRFileUncompress::watchUnpackedSize()
{
    QProcess *task = runningTask();
    if (!task || m_step != Step::Extract) {
        m_sizeWatch.stop();
        return;
    }
    // An unreadable count is -1 and never exceeds the limit; the limit on each file and the total
    // in moveIntoPlace still apply then. Writing exactly the limit is allowed.
    if (bytesWrittenByProcess(task->processId()) > unpackLimit().value_or(0)) {
        m_sizeWatch.stop();
        // Tells taskEnded why the program died; the kill alone would read as a failure of unzip.
        m_oversize = true;
        task->kill();
    }
}

qint64 ZYRFileUncompress::largestStagedFile() const
{
    qint64 largest = 0;
    if (!m_staging)
        return largest;
    QDirIterator it(m_staging->path(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        largest = std::max(largest, it.nextFileInfo().size());
    return largest;
}

std::optional<qint64> ZYRFileUncompress::unpackLimit() const
{
    // Space 500 with cap 1000 gives 500; unknown space (-1) with cap 1000 gives 1000. Space 0 is a
    // real limit of 0, whereas a cap of 0 means none.
    if (m_availableSpace >= 0 && (m_maximumUnpackedSize <= 0 || m_availableSpace < m_maximumUnpackedSize))
        return m_availableSpace;
    return m_maximumUnpackedSize > 0 ? std::optional<qint64>(m_maximumUnpackedSize) : std::nullopt;
}

QString ZYRFileUncompress::oversizeReason() const
{
    // The same test as in unpackLimit, so that the text names the limit that applied; the two must
    // change together.
    if (m_availableSpace >= 0 && (m_maximumUnpackedSize <= 0 || m_availableSpace < m_maximumUnpackedSize))
        return u"The archive unpacks to more than the %1 bytes its disk has free for it."_s.arg(m_availableSpace);
    return u"The archive unpacks to more than %1 bytes."_s.arg(m_maximumUnpackedSize);
}

void ZYRFileUncompress::moveIntoPlace()
{
    const QString staging = m_staging->path();
    // Looks at what was really written, whatever the listings said, and finishes before the first
    // move, so a refusal here leaves the destination's own files untouched.
    QDirIterator it(staging, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    qint64 unpacked = 0;
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        if (entry.isSymLink()) {
            failRun(u"The archive holds a symbolic link: %1"_s.arg(QDir(staging).relativeFilePath(it.filePath())));
            return;
        }
        if (entry.isFile())
            unpacked += entry.size();
    }
    if (const std::optional<qint64> limit = unpackLimit(); limit && unpacked > *limit) {
        failRun(oversizeReason());
        return;
    }
    const QString problem = mergeInto(staging, destinationPath());
    if (!problem.isEmpty()) {
        failRun(problem);
        return;
    }
    m_errorString.clear();
    checkATaskStatus(0);
}

// Does not call the base version, which would post the packing notifications and call
// fileCompress.
void ZYRFileUncompress::checkATaskStatus(int status)
{
    m_sizeWatch.stop();
    // Dropped before the post, so observers find no staging folder left in the destination.
    m_staging.reset();
    qCInfo(lcFoundation, status == 0 ? "Task succeeded." : "Task failed.");
    // An observer may delete this object during the post; the delegate is then not called.
    QPointer<ZYRFileUncompress> self = this;
    NotificationCenter::defaultCenter().post(status == 0 ? DidFinishNotification : DidFailNotification, this);
    if (self && delegate())
        delegate()->fileUncompress(this, status);
}
