/*
 * Works out where the program's data lives, asking the user defaults first and storing the
 * fallback there when they hold no root.
 */
#include "foundation/settings/DataFolder.h"

#include "foundation/settings/Defaults.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace DataFolder {

QString defaultRootDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(u"ZYR Software"_s);
}

QString rootDirectory()
{
    Defaults &defaults = Defaults::standard();
    QString root = defaults.stringForKey(RootDirectoryKey);
    if (root.isEmpty()) {
        root = defaultRootDirectory();
        defaults.setValue(RootDirectoryKey, root);
    }
    // The tilde is expanded in the result alone; the stored text keeps it. "~/Data" becomes the
    // home path plus "/Data", while "~name" stays as written.
    if (root == u"~"_s || root.startsWith(u"~/"_s))
        root = QDir::homePath() + root.mid(1);
    return QDir::cleanPath(root);
}

QString savePath()
{
    return QDir(rootDirectory()).filePath(u"Juvo"_s);
}

} // namespace DataFolder
