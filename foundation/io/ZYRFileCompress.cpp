#include "foundation/io/ZYRFileCompress.h"

#include "foundation/Logging.h"
#include "foundation/objects/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace Qt::StringLiterals;

const QString ZYRFileCompress::CancelNotification = u"CancelFileCompress"_s;
const QString ZYRFileCompress::DidFinishNotification = u"ZYRFileCompressDidFinish"_s;
const QString ZYRFileCompress::DidFailNotification = u"ZYRFileCompressDidFail"_s;
const QString ZYRFileCompress::ZipProgram = u"/usr/bin/zip"_s;
const QString ZYRFileCompress::UnzipProgram = u"/usr/bin/unzip"_s;

namespace {

// How long a cancelled program gets to clean up before it is killed.
constexpr int CancelGraceMilliseconds = 5000;

// A path that begins with "-" would be read as an option.
QString asArgument(const QString &path)
{
    return path.startsWith(u'-') ? u"./"_s + path : path;
}

// zip's status when it could not read a file it had listed.
constexpr int ZipLeftFilesOut = 18;

// The files zip listed in the folder but could not read, as its output names them: only
// on a line of their own, so that a file named with these words is not taken for one.
QStringList unreadFiles(const QByteArray &output)
{
    static const QByteArray Unread = "zip warning: could not open for reading: ";
    QStringList names;
    for (const QByteArray &line : output.split('\n')) {
        // Indented by zip; a name may end in blanks of its own.
        const QByteArrayView warning = QByteArrayView(line).sliced(std::min(line.size(), qsizetype(std::strspn(line.constData(), " \t"))));
        if (warning.startsWith(Unread))
            names.append(QFile::decodeName(warning.sliced(Unread.size()).toByteArray()));
    }
    return names;
}

// Why an archive cannot be made in the folder, naming the folder at fault.
QString unwritableFolderText(const QString &folder)
{
    // The outermost folder missing on the way, which the user must make or choose again.
    QString missing;
    for (QFileInfo step(folder); !step.exists() && !step.isRoot(); step.setFile(step.absolutePath()))
        missing = step.absoluteFilePath();
    if (!missing.isEmpty())
        return u"The folder %1 does not exist."_s.arg(missing);
    const QFileInfo info(folder);
    if (!info.isDir())
        return u"%1 is no folder."_s.arg(folder);
    if (!info.isWritable())
        return u"You may not write in the folder %1."_s.arg(folder);
    return u"There is no room for the archive in %1."_s.arg(folder);
}

} // namespace

void ZYRFileCompressDelegate::fileCompress(ZYRFileCompress *, int) { }
void ZYRFileCompressDelegate::fileUncompress(ZYRFileUncompress *, int) { }

ZYRFileCompress::ZYRFileCompress(QObject *parent)
    : QObject(parent)
{
    NotificationCenter::defaultCenter().addObserver(this, CancelNotification, nullptr, [this](const Notification &) { cancelTask(); });
}

ZYRFileCompress::ZYRFileCompress(const QString &sourcePath, QObject *parent)
    : ZYRFileCompress(parent)
{
    m_sourcePath = sourcePath;
}

ZYRFileCompress::~ZYRFileCompress()
{
    dropTask();
    NotificationCenter::defaultCenter().removeObserver(this);
}

QString ZYRFileCompress::archivePath() const
{
    QString path = m_destinationPath;
    if (!m_compressedFileName.isEmpty())
        path = QDir(path).filePath(m_compressedFileName);
    if (!m_hideZipPathExtension)
        path += u".zip"_s;
    if (!m_appendedPathExtension.isEmpty())
        path += u'.' + m_appendedPathExtension;
    return path;
}

void ZYRFileCompress::compress()
{
    dropTask();
    removePartialArchive();
    qCInfo(lcFoundation, "starting compress");

    const QString source = QDir::cleanPath(QFileInfo(m_sourcePath).absoluteFilePath());
    const QFileInfo sourceInfo(source);
    if (m_sourcePath.isEmpty() || sourceInfo.fileName().isEmpty()) {
        failRun(u"There is no file or folder to pack."_s);
        return;
    }
    if (m_destinationPath.isEmpty()) {
        failRun(u"There is no folder to put the archive in."_s);
        return;
    }
    const QString workingFolder = sourceInfo.absolutePath();
    const QFileInfo archive(QDir(workingFolder).absoluteFilePath(archivePath()));
    m_archiveTarget = archive.absoluteFilePath();

    // zip adds to an archive that exists already and appends ".zip" to a name without an
    // extension; a fresh partial file renamed over the target at the end avoids both and
    // keeps an earlier archive whole until the new one is complete. The partial file and
    // zip's own temporary file live in a private folder beside the target, so a run that
    // is killed leaves nothing behind once that folder goes.
    QTemporaryDir partialFolder(archive.absoluteDir().filePath(u".%1.partial-XXXXXX"_s.arg(archive.fileName())));
    if (!partialFolder.isValid()) {
        failRun(unwritableFolderText(archive.absolutePath()));
        return;
    }
    partialFolder.setAutoRemove(false);
    m_partialFolder = partialFolder.path();
    // Ends in ".zip" whatever the target's name, so zip adds no extension of its own.
    m_partialArchive = QDir(m_partialFolder).filePath(u"archive.zip"_s);

    // -y stores links as links, so packing never reaches outside the source. Not quiet:
    // its output names each file it could not read.
    m_workingFolder = workingFolder;
    QStringList arguments{u"-r"_s, u"-y"_s, u"-b"_s, m_partialFolder, m_partialArchive, asArgument(sourceInfo.fileName())};
    if (!m_excludedNames.isEmpty()) {
        // zip's wildcards match the whole path, "*" across folders too.
        arguments.append(u"-x"_s);
        for (const QString &wildcard : m_excludedNames)
            arguments.append(u"*/"_s + wildcard);
    }
    startTask(ZipProgram, arguments, workingFolder, true);
}

void ZYRFileCompress::cancelTask()
{
    if (!m_task)
        return;
    m_cancelled = true;
    m_task->terminate();
    QPointer<QProcess> task = m_task;
    QTimer::singleShot(CancelGraceMilliseconds, this, [task] {
        if (task && task->state() != QProcess::NotRunning)
            task->kill();
    });
}

void ZYRFileCompress::startTask(const QString &program, const QStringList &arguments, const QString &workingDirectory, bool keepOutput, qint64 fileSizeLimit)
{
    m_task = new QProcess(this);
    m_task->setProgram(program);
    m_task->setArguments(arguments);
    m_task->setWorkingDirectory(workingDirectory);
    // Without a terminal and with an empty input, a program that wants to ask something
    // (a password, whether to overwrite) fails instead of waiting for an answer.
    m_task->setStandardInputFile(QProcess::nullDevice());
    if (!keepOutput)
        m_task->setStandardOutputFile(QProcess::nullDevice());
    m_task->setChildProcessModifier([fileSizeLimit] {
        ::setsid();
        if (fileSizeLimit > 0) {
            const rlimit size{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &size);
            // A program the limit ends leaves no core file behind.
            const rlimit core{0, 0};
            ::setrlimit(RLIMIT_CORE, &core);
        }
    });
    connect(m_task, &QProcess::finished, this, &ZYRFileCompress::onTaskFinished);
    connect(m_task, &QProcess::errorOccurred, this, &ZYRFileCompress::onTaskError);
    m_task->start();
}

void ZYRFileCompress::dropTask()
{
    m_cancelled = false;
    ++m_run;
    if (!m_task)
        return;
    QProcess *task = std::exchange(m_task, nullptr);
    task->disconnect(this);
    if (task->state() != QProcess::NotRunning) {
        task->kill();
        task->waitForFinished();
    }
    task->deleteLater();
}

void ZYRFileCompress::onTaskFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    QProcess *task = std::exchange(m_task, nullptr);
    task->disconnect(this);
    task->deleteLater();
    const QByteArray output = task->readAllStandardOutput();
    const QString errorText = QString::fromLocal8Bit(task->readAllStandardError()).trimmed();

    int status = exitCode;
    // A process that ended through a signal is never a success.
    if (exitStatus == QProcess::CrashExit && status == 0)
        status = InternalFailureStatus;
    if (std::exchange(m_cancelled, false)) {
        removePartialArchive();
        m_errorString = u"The run was cancelled."_s;
        qCInfo(lcFoundation).noquote() << m_errorString;
        checkATaskStatus(status == 0 ? InternalFailureStatus : status);
        return;
    }
    taskEnded(status, output, errorText);
}

void ZYRFileCompress::onTaskError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart || !m_task)
        return;
    const QString program = m_task->program();
    QProcess *task = std::exchange(m_task, nullptr);
    task->disconnect(this);
    task->deleteLater();
    m_cancelled = false;
    failRun(u"The program %1 could not be started."_s.arg(program));
}

void ZYRFileCompress::taskEnded(int status, const QByteArray &output, const QString &errorText)
{
    // A file gone between zip's listing of the folder and its reading of the file (a
    // save's temporary file, renamed into place meanwhile) is no longer in the folder:
    // the archive holds the folder as it is. Any other file it could not read fails the run.
    if (status == ZipLeftFilesOut) {
        const QStringList unread = unreadFiles(output);
        const QDir folder(m_workingFolder);
        if (!unread.isEmpty() && std::none_of(unread.cbegin(), unread.cend(), [&folder](const QString &name) {
                struct stat info
                {
                };
                return ::lstat(QFile::encodeName(folder.filePath(name)).constData(), &info) == 0 || errno != ENOENT;
            })) {
            qCInfo(lcFoundation).noquote() << u"zip left out files gone while it read the folder:"_s << unread.join(u", "_s);
            status = 0;
        }
    }
    if (status != 0) {
        removePartialArchive();
        m_errorString = u"zip ended with status %1: %2"_s.arg(status).arg(errorText);
        qCWarning(lcFoundation).noquote() << m_errorString;
        checkATaskStatus(status);
        return;
    }
    if (m_ownerOnly && !QFile::setPermissions(m_partialArchive, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        removePartialArchive();
        failRun(u"The archive could not be made private to its owner."_s);
        return;
    }
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(m_partialArchive).toStdString(), QFile::encodeName(m_archiveTarget).toStdString(), error);
    if (error) {
        removePartialArchive();
        failRun(u"The archive could not be moved to %1: %2"_s.arg(m_archiveTarget, QString::fromStdString(error.message())));
        return;
    }
    removePartialArchive();
    m_errorString.clear();
    checkATaskStatus(0);
}

void ZYRFileCompress::failRun(const QString &reason)
{
    qCWarning(lcFoundation).noquote() << reason;
    // Reported from the event loop like every other end, never from inside compress().
    const quint64 run = m_run;
    QTimer::singleShot(0, this, [this, run, reason] {
        if (run != m_run)
            return;
        m_errorString = reason;
        checkATaskStatus(InternalFailureStatus);
    });
}

void ZYRFileCompress::checkATaskStatus(int status)
{
    qCInfo(lcFoundation, status == 0 ? "Task succeeded." : "Task failed.");
    QPointer<ZYRFileCompress> self = this;
    NotificationCenter::defaultCenter().post(status == 0 ? DidFinishNotification : DidFailNotification, this);
    if (self && m_delegate)
        m_delegate->fileCompress(this, status);
}

void ZYRFileCompress::removePartialArchive()
{
    m_partialArchive.clear();
    if (m_partialFolder.isEmpty())
        return;
    QDir(m_partialFolder).removeRecursively();
    m_partialFolder.clear();
}
