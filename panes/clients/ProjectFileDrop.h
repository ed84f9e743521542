#pragma once

#include "model/projects/Project.h"

#include <QList>
#include <QUrl>

// Project files dropped on a client in the single-user edition: each becomes a new project
// of that client. The file is read as an untrusted property list and must have the stored
// project's shape; the project, its job events and its to-dos get fresh identifiers, so a
// file dropped twice makes two projects and never takes over another's.
namespace ProjectFileDrop {

// The project of a file, with fresh identifiers; null when the file is no project (a
// reason is given).
ProjectPtr projectFromFile(const QString &path, QString *why = nullptr);
// The identifier the project of a file was stored under; empty when the file holds no
// project or the project none.
QString projectIdentifier(const QString &path);
// Whether the data names local files a drop may take: plain files without extension or
// with "plist" or "juvo".
bool acceptsFiles(const QList<QUrl> &urls);
// Files each made a project of the client; answers how many were.
int insertProjectsFromFiles(const QList<QUrl> &urls, const QString &clientIdentifier);

} // namespace ProjectFileDrop
