#pragma once

#include "foundation/io/FileIdentity.h"
#include "foundation/plist/PropertyListXml.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// A file whose next version takes its unchanged stretches straight from the last. When
// every stretch lies where it lay, only the bytes between them are written, in place,
// through a redo log: the log is synced first, then the file, so that a save cut short
// at any point is finished by the next recover(), and one that fails before the file is
// touched never takes effect. Otherwise the file is saved whole: the stretches go from
// file to file inside the kernel, never through this process's memory, into a file that
// takes a name (hidden, see isTemporary()) only once it is whole. Nothing is held open
// between saves. The last file is known by its stamp, so one that
// another program changed is never taken from nor written in place.
class SplicedFile
{
public:
    using Stretch = PropertyListXml::Writer::Stretch;

    // Writes own bytes with stretches of the last file between them: in place when each
    // stretch would land at its own offset, else atomically (a file of its own in the same
    // folder, synced, then renamed over the path). False, with the reason, when it cannot;
    // no stretch is taken from the last file after that.
    bool write(const QString &path, QByteArrayView own, const std::vector<Stretch> &stretches, QString *error);
    // Finishes a save in place that was cut short, before the file at path is read: the
    // log applied again when it is whole and for this very file, else set aside. False,
    // with the reason, when the file could not be finished and must not be read.
    static bool recover(const QString &path, QString *error = nullptr);
    // While one lives, no save goes in place: each writes a new file whole, so that a
    // program copying the files (a backup) never reads one half-written. A save in place
    // under way is waited for.
    class InPlacePause
    {
    public:
        InPlacePause();
        ~InPlacePause();
        InPlacePause(const InPlacePause &) = delete;
        InPlacePause &operator=(const InPlacePause &) = delete;
    };
    // Whether the last write() went in place.
    bool wroteInPlace() const { return m_inPlace; }
    // The points of a save in place, and of a whole one before and after its file takes a
    // name, for tests that stop a process at each.
    enum class Step { LogWritten, LogSynced, PieceWritten, FileSynced, Done, WholeWritten, WholeNamed };
    static void setStepHook(void (*hook)(Step));
    // Keeps a note on the last file written, beside its stamp, in the user's cache: a later
    // process that finds the file as written takes it for the last one through recall(). A
    // note that cannot be written is left out, which only costs that process's first save.
    // It is written on a thread of its own, before the process ends.
    void remember(QByteArray note) const;
    // Waits until every note given to remember() is written or left out.
    static void settleNotes();
    // Takes the file at path for the last one written, with the note kept on it, when the
    // file is exactly as that save left it; nothing otherwise.
    std::optional<QByteArray> recall(const QString &path);
    // Whether a name in a folder is that of a file's redo log, which lies beside the file,
    // hidden: a folder's readers pass over it.
    static bool isRedoLog(const QString &fileName);
    // Whether a name in a folder is that of a whole save's file before it replaces its
    // target: hidden beside the target, for a folder's readers and a backup to pass over.
    static bool isTemporary(const QString &fileName);
    // The names of those files as a wildcard (for zip's -x).
    static QString temporaryWildcard();
    // Removes the temporary file at path when no save is writing it (its process was
    // killed); true when it went.
    static bool removeLeftover(const QString &path);
    // Whether a failed write() left a save in place part-way, which the next recover()
    // finishes; cleared by a later write() that succeeds.
    bool leftPending() const { return m_leftPending; }
    // Removes the note and the redo log kept on the file at path, for a file that is gone
    // for good.
    static void dropNote(const QString &path);
    // Whether the last file written is still as written, so that stretches can come from it.
    bool isCurrent() const;
    void forget();

private:
    // Where the last file was written, symbolic links followed, and how it was then.
    QString m_path;
    std::optional<FileStamp> m_stamp;
    bool m_inPlace = false;
    bool m_leftPending = false;

    // False when the save must go whole instead, with the reason when it went wrong after
    // the file was touched (leftPending()), which then only recover() may read.
    bool writeInPlace(const QByteArray &target, QByteArrayView own, const std::vector<Stretch> &stretches, QString *reason);
};
