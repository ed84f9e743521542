#pragma once

#include <QString>

// The data folder: the root folder of the user default "RootDirectory" (when absent, the
// XDG data folder joined with "ZYR Software", stored back into the defaults), tilde
// expanded, joined with "Juvo". Every stored class answers its own folder inside it.
namespace DataFolder {

inline const QString RootDirectoryKey = QStringLiteral("RootDirectory");

QString rootDirectory();
QString savePath();

// The root's default, without consulting the defaults.
QString defaultRootDirectory();

} // namespace DataFolder
