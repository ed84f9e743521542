#include "model/projects/JUVMDItem.h"

#include "foundation/io/PathSafety.h"
#include "foundation/plist/PropertyList.h"
#include "model/Logging.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {
const QString ItemIdentifierKey = u"uniqueIdentifier"_s;
}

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
