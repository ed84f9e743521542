#pragma once

#include <QString>

class QFileDevice;

// A rename reaches the disk only with its folder: without this a crash soon after a save
// can bring the previous file back. Syncs the folder holding the file at the path (the
// last target's of a chain of symbolic links); false, with the reason, when the sync
// failed. A folder the user may write but not read cannot be opened to sync: its rename
// stands as the file system keeps it.
bool syncFolderOf(const QString &path, QString *error = nullptr);

// Why a write, flush or commit of the file failed. When the system takes only part of a
// write (a full disk, the file-size limit, a quota) Qt keeps no text of its own, only
// "Unknown error"; errno then still names the cause. Call it right after the failed call,
// before anything else can change errno.
QString writeFailure(const QFileDevice &file);
