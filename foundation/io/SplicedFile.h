#pragma once

#include "foundation/io/FileIdentity.h"
#include "foundation/plist/PropertyListXml.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// A file saved whole each time, whose next version takes its unchanged stretches straight
// from the last: they go from file to file inside the kernel, never through this
// process's memory, and nothing is held open between saves. The last file is known by
// its stamp, so one that another program changed in place is never taken from.
class SplicedFile
{
public:
    using Stretch = PropertyListXml::Writer::Stretch;

    // Writes the file atomically (a file of its own in the same folder, synced, then
    // renamed over the path): own bytes with stretches of the last file written between
    // them. False, with the reason, when it cannot; no stretch is taken from the last
    // file after that.
    bool write(const QString &path, QByteArrayView own, const std::vector<Stretch> &stretches, QString *error);
    // Keeps a note on the last file written, beside its stamp, in the user's cache: a later
    // process that finds the file as written takes it for the last one through recall(). A
    // note that cannot be written is left out, which only costs that process's first save.
    void remember(QByteArrayView note) const;
    // Takes the file at path for the last one written, with the note kept on it, when the
    // file is exactly as that save left it; nothing otherwise.
    std::optional<QByteArray> recall(const QString &path);
    // Removes the note kept on the file at path, for a file that is gone for good.
    static void dropNote(const QString &path);
    // Whether the last file written is still as written, so that stretches can come from it.
    bool isCurrent() const;
    void forget();

private:
    // Where the last file was written, symbolic links followed, and how it was then.
    QString m_path;
    std::optional<FileStamp> m_stamp;
};
