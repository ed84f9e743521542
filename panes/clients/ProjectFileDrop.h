#pragma once

#include "model/projects/Project.h"

#include <QList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// Files dropped on a client in the single-user edition: project files of this program and
// of the former product become new projects of that client, and archived invoice or
// estimate folders (".invoice") new documents of it. Every file is read as untrusted, by
// decoders that make only the classes and shapes they expect, within size bounds. What is
// made gets fresh identifiers (a project, its job events and to-dos; a document), so a
// file dropped twice makes two and never takes over another's.
namespace ProjectFileDrop {

// The stored project a file holds, read once and checked; nothing (with the reason) when
// it holds none.
std::optional<QVariantMap> readProjectFile(const QString &path, QString *why = nullptr);
// The project of such a dictionary, with fresh identifiers; null when it loads no project.
ProjectPtr projectFromDictionary(const QVariantMap &dictionary);
// Whether the data names local files a drop may take: files without extension or with
// "plist", "juvo" or "tovak", and ".invoice" folders.
bool acceptsFiles(const QList<QUrl> &urls);
// Each file made a project or document of the client, in order; then the clients file
// is written. Answers how many were made.
int insertFromFiles(const QList<QUrl> &urls, const QString &clientIdentifier);
// Adds the project to the client and writes the clients file; false when no such client.
bool insertProject(const ProjectPtr &project, const QString &clientIdentifier);

} // namespace ProjectFileDrop
