/*
 * Flushes a saved file's folder to disk, so that the rename itself is stored, and words the reason
 * for a failed write.
 */
#include "foundation/plist/FolderSync.h"

#include "foundation/Error.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

bool syncFolderOf(const QString &path, QString *error)
{
    // The folder the save renamed into: QSaveFile follows a chain of links to its end.
    QFileInfo file(path);
    // The limit ends the walk when links form a cycle.
    for (int depth = 128; depth > 0 && file.isSymLink(); --depth)
        file.setFile(file.symLinkTarget());
    const QString folder = file.absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool synced = ::fsync(fd) == 0;
    // Saved at once, because close may overwrite errno.
    const int reason = errno;
    ::close(fd);
    if (!synced)
        setErrorText(error, u"the folder %1 could not be synced: %2"_s.arg(folder, QString::fromLocal8Bit(std::strerror(reason))));
    return synced;
}

QString writeFailure(const QFileDevice &file)
{
    // Read before the calls below can change it; it replaces the text only when Qt has nothing
    // more specific than "Unknown error".
    const int reason = errno;
    const QString text = file.errorString();
    if (reason != 0 && text == QIODevice::tr("Unknown error"))
        return QString::fromLocal8Bit(std::strerror(reason));
    return text;
}
