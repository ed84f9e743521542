#pragma once

#include <QString>

// A rename reaches the disk only with its folder: without this a crash soon after a save
// can bring the previous file back. Syncs the folder holding the file at the path (the
// last target's of a chain of symbolic links); false, with the reason, when the sync
// failed. A folder the user may write but not read cannot be opened to sync: its rename
// stands as the file system keeps it.
bool syncFolderOf(const QString &path, QString *error = nullptr);
