#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Identifiers and names that arrive from outside (files, the network, drops) become part
// of a path only through these checks, so no input can reach outside its folder.
namespace PathSafety {

// The textual form of a universally unique identifier: 8-4-4-4-12 hexadecimal digits.
bool isUniqueIdentifierForm(QStringView text);

// The prefixed form given to duplicate and merged clients: "com.razavozizir.Juvo.client-"
// followed by a unique identifier.
bool isPrefixedClientIdentifierForm(QStringView text);

// Either of the two forms above.
bool isStoredIdentifier(QStringView text);

// A bare file name: not empty, not "." or "..", no "/" and no NUL.
bool isBareFileName(QStringView name);

// The path of `name` inside `folder`, or nothing when the name is not a bare file name.
std::optional<QString> childPath(const QString &folder, const QString &name);

// The path of the file named by a stored identifier and an extension (without the dot;
// empty for none) inside `folder`, or nothing when the identifier has neither stored form.
std::optional<QString> identifierPath(const QString &folder, const QString &identifier, const QString &extension = {});

// Whether `path`, once "." and ".." are resolved, lies inside `folder`.
bool isInside(const QString &folder, const QString &path);

// One private folder (mode 0700) for this process's temporary files, made on first use
// and removed when the process ends.
QString privateTemporaryFolder();

} // namespace PathSafety
