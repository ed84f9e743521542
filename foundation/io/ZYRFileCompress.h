#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class ZYRFileCompress;
class ZYRFileUncompress;

// Told when a zip or unzip run ends; either operation may be left as it is.
class ZYRFileCompressDelegate
{
public:
    virtual ~ZYRFileCompressDelegate() = default;
    virtual void fileCompress(ZYRFileCompress *compressor, int status);
    virtual void fileUncompress(ZYRFileUncompress *uncompressor, int status);
};

// Packs a folder or file into a zip archive with the system's zip program, as a child
// process. The end is reported through a notification and the delegate. Every live
// compressor stops its process when "CancelFileCompress" is posted.
class ZYRFileCompress : public QObject
{
    Q_OBJECT

public:
    static const QString CancelNotification; // "CancelFileCompress"
    static const QString DidFinishNotification; // "ZYRFileCompressDidFinish"
    static const QString DidFailNotification; // "ZYRFileCompressDidFail"
    static const QString ZipProgram; // "/usr/bin/zip"
    static const QString UnzipProgram; // "/usr/bin/unzip"

    // Status reported when the run failed without a program's own exit status (the
    // program could not be started, the archive was refused, the result could not be
    // moved into place). Cancelled runs report the status of the terminated process.
    static constexpr int InternalFailureStatus = -1;

    explicit ZYRFileCompress(QObject *parent = nullptr);
    explicit ZYRFileCompress(const QString &sourcePath, QObject *parent = nullptr);
    ~ZYRFileCompress() override;

    QString sourcePath() const { return m_sourcePath; }
    void setSourcePath(const QString &path) { m_sourcePath = path; }
    QString compressedFileName() const { return m_compressedFileName; }
    void setCompressedFileName(const QString &name) { m_compressedFileName = name; }
    QString destinationPath() const { return m_destinationPath; }
    void setDestinationPath(const QString &path) { m_destinationPath = path; }
    QString appendedPathExtension() const { return m_appendedPathExtension; }
    void setAppendedPathExtension(const QString &extension) { m_appendedPathExtension = extension; }
    bool hideZipPathExtension() const { return m_hideZipPathExtension; }
    void setHideZipPathExtension(bool hide) { m_hideZipPathExtension = hide; }
    // The archive is readable and writable by its owner only, from before it takes its name.
    bool ownerOnly() const { return m_ownerOnly; }
    void setOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }
    // Files whose names match one of these wildcards, in any folder, are left out.
    QStringList excludedNames() const { return m_excludedNames; }
    void setExcludedNames(const QStringList &wildcards) { m_excludedNames = wildcards; }
    // Not owned: the delegate must outlive the run or be cleared first.
    ZYRFileCompressDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZYRFileCompressDelegate *delegate) { m_delegate = delegate; }

    // The archive that compress() makes: the destination, the compressed file name as a
    // further component, then ".zip" unless hidden, then the appended extension.
    QString archivePath() const;

    // Starts packing; a run still under way is stopped first.
    void compress();
    // Stops the running process; its end is reported as a failure.
    void cancelTask();

    bool isRunning() const { return m_task != nullptr; }
    // Why the last run failed, in words; empty after a success.
    QString errorString() const { return m_errorString; }

protected:
    // Starts one step of a run; without `keepOutput` the program's output is dropped. A
    // positive `fileSizeLimit` caps the size of every file the program writes: one that
    // grows past it ends the program.
    void startTask(const QString &program, const QStringList &arguments, const QString &workingDirectory, bool keepOutput, qint64 fileSizeLimit = 0);
    // Stops observing the held process, stops it if it runs and frees it.
    void dropTask();
    // The program of the step under way; null between steps.
    QProcess *runningTask() const { return m_task; }
    // Called with the status of each process that ends (never for a replaced one).
    virtual void taskEnded(int status, const QByteArray &output, const QString &errorText);
    // Reports the end of a run: log line, notification, delegate.
    virtual void checkATaskStatus(int status);
    // Logs the run's own failure and reports it as ended, from the event loop.
    void failRun(const QString &reason);

    QString m_errorString;

private:
    void onTaskFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onTaskError(QProcess::ProcessError error);
    void removePartialArchive();

    QString m_sourcePath;
    QString m_compressedFileName;
    QString m_destinationPath;
    bool m_ownerOnly = false;
    QStringList m_excludedNames;
    QString m_appendedPathExtension;
    bool m_hideZipPathExtension = false;
    ZYRFileCompressDelegate *m_delegate = nullptr;
    QProcess *m_task = nullptr;
    bool m_cancelled = false;
    quint64 m_run = 0; // counts starts, so a late report of a replaced run is dropped
    QString m_partialFolder;
    QString m_partialArchive;
    QString m_archiveTarget;
    // The folder zip runs in, which the names in its output are relative to.
    QString m_workingFolder;
};
