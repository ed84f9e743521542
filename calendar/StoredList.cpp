#include "calendar/StoredList.h"

#include "calendar/Logging.h"
#include "foundation/io/FileIdentity.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace StoredList {

namespace {

    constexpr qint64 MaxFileSize = 256 * 1024 * 1024;

    // Whether the file still holds what was last written: while it keeps a stamp that could be
    // trusted, without reading it; else by its bytes, keeping its stamp once that can be trusted.
    bool holdsAlready(const QString &path, Written &last)
    {
        const std::optional<FileStamp> stamp = fileStamp(path);
        if (!stamp)
            return false;
        if (last.stamp)
            return *stamp == *last.stamp;
        // Settled before the bytes are read, the stamp changes with any change they miss.
        const bool settled = fileStampSettled(*stamp);
        QFile file(path);
        if (stamp->size != last.data.size() || !file.open(QIODevice::ReadOnly) || file.readAll() != last.data)
            return false;
        if (settled && fileStamp(path) == stamp)
            last.stamp = stamp;
        return true;
    }

} // namespace

bool moveAside(const QString &path)
{
    QString aside = path + QStringLiteral(".unreadable");
    for (int number = 2; QFile::exists(aside); ++number)
        aside = path + QStringLiteral(".unreadable-%1").arg(number);
    if (QFile::rename(path, aside)) {
        qCWarning(lcCalendar).noquote() << QStringLiteral("kept the unreadable %1 as %2").arg(path, aside);
        return true;
    }
    qCWarning(lcCalendar).noquote() << QStringLiteral("could not move the unreadable %1 aside; it will not be written").arg(path);
    return false;
}

std::optional<QList<ArchivablePtr>> fromData(const QByteArray &data, const QStringList &allowedClasses, QString *error)
{
    const std::optional<QVariant> root = KeyedUnarchiver::unarchivedValue(data, error, allowedClasses);
    if (!root)
        return std::nullopt;
    if (root->typeId() != QMetaType::QVariantList) {
        *error = QStringLiteral("its root is not a list");
        return std::nullopt;
    }
    QList<ArchivablePtr> objects;
    for (const QVariant &value : root->toList()) {
        if (value.typeId() != qMetaTypeId<ArchivablePtr>() || !value.value<ArchivablePtr>()) {
            *error = QStringLiteral("it holds something else than the objects it keeps");
            return std::nullopt;
        }
        objects += value.value<ArchivablePtr>();
    }
    return objects;
}

std::optional<QList<ArchivablePtr>> read(const QString &path, const QStringList &allowedClasses, bool *blocked, QByteArray *data)
{
    if (blocked)
        *blocked = false;
    QFile file(path);
    if (!file.exists())
        return QList<ArchivablePtr>();
    QString error;
    std::optional<QList<ArchivablePtr>> objects;
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else if (file.size() > MaxFileSize) {
        error = QStringLiteral("larger than %1 bytes").arg(MaxFileSize);
    } else {
        const QByteArray bytes = file.readAll();
        objects = fromData(bytes, allowedClasses, &error);
        if (data)
            *data = bytes;
    }
    file.close();
    if (objects)
        return objects;
    qCWarning(lcCalendar).noquote() << QStringLiteral("could not read %1: %2").arg(path, error);
    if (!moveAside(path) && blocked)
        *blocked = true;
    return std::nullopt;
}

QByteArray toData(const QList<ArchivablePtr> &objects)
{
    QString error;
    const QByteArray data = KeyedArchiver::archivedValue(KeyedArchiver::objectList(objects), &error);
    if (data.isEmpty())
        qCWarning(lcCalendar).noquote() << QStringLiteral("could not archive calendar data: %1").arg(error);
    return data;
}

bool write(const QString &path, const QList<ArchivablePtr> &objects, Written *last)
{
    const QByteArray data = toData(objects);
    if (data.isEmpty()) {
        qCWarning(lcCalendar).noquote() << QStringLiteral("could not write %1").arg(path);
        return false;
    }
    QString error;
    // Objects change in place without telling: only their bytes show whether they did.
    if (last && last->data == data && holdsAlready(path, *last))
        return true;
    // A removed data folder comes back with the first save.
    QDir().mkpath(QFileInfo(path).path());
    if (!saveFileAtomically(path, data, &error)) {
        qCWarning(lcCalendar).noquote() << error;
        if (last)
            last->stamp.reset();
        return false;
    }
    // Taken in the tick of the write, the stamp could outlast another program's change.
    if (last)
        *last = {data, std::nullopt};
    return true;
}

} // namespace StoredList
