/*
 * Writes and removes the small property list files through which the desktop search finds
 * projects, and registers their folder with the search tool. Paths are built from the cache folder
 * downwards, with the project's identifier as the file name; an identifier that cannot name a file
 * gives an empty path, which writing and deleting both check for. Registration runs an external
 * program and blocks the caller while it does.
 */
#include "model/projects/JUVMDItem.h"

#include "foundation/io/PathSafety.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/Defaults.h"
#include "model/Logging.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {
const QString ItemIdentifierKey = u"uniqueIdentifier"_s;
const QString SearchFolderAskedKey = u"addedJUVMDItemFolderToDesktopSearch"_s;
// The longest time a start of the program can wait for the tool to answer, in milliseconds.
constexpr int SearchToolTimeoutMs = 15000;
} // namespace

QString JUVMDItem::pathExtension()
{
    return u"juvomditem"_s;
}

QString JUVMDItem::rootSavePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath(u"Metadata"_s);
}

QString JUVMDItem::savePath()
{
    const QString path = QDir(rootSavePath()).filePath(u"Juvo"_s);
    // The desktop has no cache folder of this name of its own, so the root is made too.
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}

QString JUVMDItem::itemPath(const QString &identifier)
{
    return PathSafety::identifierPath(savePath(), identifier, pathExtension()).value_or(QString());
}

bool JUVMDItem::writeToDiskWithInfo(const QVariantMap &info)
{
    const QString path = itemPath(info.value(ItemIdentifierKey).toString());
    QString error;
    // An empty path ends the test before a write is tried; the log line then carries the
    // information but no error text.
    if (path.isEmpty() || !PropertyList::writeFile(path, info, PropertyList::Format::Xml, &error)) {
        QString description;
        QDebug(&description) << info;
        qCWarning(lcModel).noquote() << u"coudn't write JUVMDItem with info=%1 to disk"_s.arg(description) << error;
        return false;
    }
    return true;
}

void JUVMDItem::deleteItemFromDiskWithId(const QString &identifier)
{
    const QString path = itemPath(identifier);
    if (!path.isEmpty())
        QFile::remove(path);
}

JUVMDItem::SearchFolder JUVMDItem::addSaveFolderToDesktopSearch(Defaults &defaults)
{
    if (defaults.boolForKey(SearchFolderAskedKey))
        return SearchFolder::AlreadyAsked;
    const QString tool = QStandardPaths::findExecutable(u"balooctl"_s);
    if (tool.isEmpty()) {
        qCInfo(lcModel) << "no desktop search tool (balooctl): the search item folder is not indexed";
        return SearchFolder::NoIndexer;
    }
    const QString folder = savePath();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Program and arguments are passed separately, without a shell, so a folder name with spaces
    // stays one argument.
    process.start(tool, {u"config"_s, u"add"_s, u"includeFolders"_s, folder});
    // A tool that could not be started ends up here as well as one that ran too long or crashed.
    // The flag stays unset in these cases, so the next start tries again.
    if (!process.waitForFinished(SearchToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        qCWarning(lcModel).noquote() << u"couldn't add %1 to the desktop search's folders:"_s.arg(folder) << process.errorString();
        process.kill();
        // Waits for the killed process to end before the process object is destroyed.
        process.waitForFinished();
        return SearchFolder::Failed;
    }
    // A folder the list holds already is refused with an exit code; either way the tool
    // has answered and is not asked again.
    const QString answer = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (process.exitCode() == 0)
        qCInfo(lcModel).noquote() << u"added %1 to the desktop search's folders"_s.arg(folder) << answer;
    else
        qCWarning(lcModel).noquote() << u"the desktop search kept its folders (%1): %2"_s.arg(folder, answer);
    // Reached for a refusal as well as for success, since both are answers.
    defaults.setValue(SearchFolderAskedKey, true);
    defaults.synchronize();
    return SearchFolder::Asked;
}
