#pragma once

#include <QString>

// Whether two paths name the same file (same file system and file number,
// links followed). The second path is read first; when reading either fails,
// *error (when given) receives the reason and the answer is false.
bool zyrfIsPathEquivalentToPath(const QString &path, const QString &otherPath, QString *error = nullptr);

// Whether path names otherPath or one of its parent folders, tried from
// otherPath upwards. The root and the empty path end the search with false.
bool zyrfIsPathAncestorOfPath(const QString &path, const QString &otherPath, QString *error = nullptr);
