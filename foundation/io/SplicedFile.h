#pragma once

#include "foundation/io/FileIdentity.h"
#include "foundation/plist/PropertyListXml.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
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
    // Takes the file at path, as it is now, for the last one written when keep, given its
    // bytes, says so and the file did not change meanwhile: a file that was read rather
    // than written can then give stretches too. keep calls done(n) once it will read none
    // of the first n bytes again, which then leave memory. False when it did not take it.
    using Keep = std::function<bool(QByteArrayView bytes, const std::function<void(qsizetype)> &done)>;
    bool adopt(const QString &path, const Keep &keep);
    // Whether the last file written is still as written, so that stretches can come from it.
    bool isCurrent() const;
    void forget();

private:
    // Where the last file was written, symbolic links followed, and how it was then.
    QString m_path;
    std::optional<FileStamp> m_stamp;
};
