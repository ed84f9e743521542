#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Whether two paths name the same file (same file system and file number,
// links followed). The second path is read first; when reading either fails,
// *error (when given) receives the reason and the answer is false.
bool zyrfIsPathEquivalentToPath(const QString &path, const QString &otherPath, QString *error = nullptr);

// Whether path names otherPath or one of its parent folders, tried from
// otherPath upwards. The root and the empty path end the search with false.
bool zyrfIsPathAncestorOfPath(const QString &path, const QString &otherPath, QString *error = nullptr);

// What a file looked like when last seen (size, times in nanoseconds, file number), to
// tell whether another program changed it since.
struct FileStamp
{
    qint64 size = -1;
    qint64 modified = 0;
    qint64 changed = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp &) const = default;
};
// Nothing when the file cannot be read.
std::optional<FileStamp> fileStamp(const QString &path);
// Whether the stamp is old enough to change with the file's next change. Kernels stamp
// files from a clock that moves in ticks of a few milliseconds, and some file systems in
// whole seconds: a file changed within the same tick as its stamp was taken can be changed
// again without a new stamp.
bool fileStampSettled(const FileStamp &stamp);

// Writes the data whole or not at all, synced with its folder; false (with the reason)
// when it cannot.
bool saveFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr);

// The names of a folder's visible files or subfolders (links followed) whose names end in
// the suffix, any case, in name order. Nothing (with the reason) when the folder cannot be
// listed whole: QDir reads such a failure (out of descriptors, an I/O error) as an empty
// folder, which would tell its callers that everything in it is gone.
enum class FolderEntryKind { Files, Folders };
std::optional<QStringList> folderEntries(const QString &folder, FolderEntryKind kind, const QString &suffix = {}, QString *error = nullptr);
