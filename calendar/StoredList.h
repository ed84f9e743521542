#pragma once

#include "foundation/io/FileIdentity.h"
#include "foundation/plist/Archivable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The files of calendar synchronisation: a keyed archive of one list of objects. A file
// that cannot be read is moved aside, never written over, so nothing in it is lost.
namespace StoredList {

// The objects of the file; an empty list when there is none. Nothing when the file could
// not be read; it is then renamed beside itself ("SyncData.unreadable", then numbered)
// and, should that fail, `blocked` is set: the caller must not write the file. `data`
// receives the bytes read, readable or not.
std::optional<QList<ArchivablePtr>> read(const QString &path, const QStringList &allowedClasses, bool *blocked, QByteArray *data = nullptr);

// The objects of an archive of one list; nothing (with the reason) when it is not one of
// objects of the allowed classes.
std::optional<QList<ArchivablePtr>> fromData(const QByteArray &data, const QStringList &allowedClasses, QString *error);

// The archive of the list; empty (logged) when an object cannot be archived.
QByteArray toData(const QList<ArchivablePtr> &objects);

// Renames an unreadable file beside itself, never over another; false (logged) when it
// cannot.
bool moveAside(const QString &path);

// What a file was last written with, and its stamp once that could be trusted to change
// with the file's next change.
struct Written
{
    QByteArray data;
    std::optional<FileStamp> stamp;
};

// Writes the list atomically; false (logged) when it cannot. Given what was last written,
// the same bytes are not written again over the file as it was left.
bool write(const QString &path, const QList<ArchivablePtr> &objects, Written *last = nullptr);

} // namespace StoredList
