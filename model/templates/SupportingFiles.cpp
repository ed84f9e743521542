/*
 * Packs supporting files into a property list, unpacks them again, and reads or writes them as
 * plain files in a folder. Unpacking and writing share one check of names, count and total size,
 * which runs over the complete list before a result is returned or a file is written. Reading a
 * folder applies the count and size limits itself while it walks the entries, so it can stop
 * before loading too much. Failures give a reason through the error text.
 */
#include "model/templates/SupportingFiles.h"
#include "foundation/Error.h"

#include "foundation/io/PathSafety.h"
#include "foundation/plist/FolderSync.h"
#include "foundation/plist/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>

using namespace Qt::StringLiterals;

const QString SupportingFiles::AttributesFileName = u"Attributes"_s;

namespace {

const QString SupportingFileNameKey = u"fileName"_s;
const QString DataKey = u"data"_s;

// Names, uniqueness, count and size of a list of files.
bool check(const QList<SupportingFiles::File> &files, QString *error)
{
    if (files.size() > SupportingFiles::MaximumFileCount)
        return failWithText(error, u"more than %1 supporting files"_s.arg(SupportingFiles::MaximumFileCount));
    QSet<QString> names;
    qint64 total = 0;
    for (const SupportingFiles::File &file : files) {
        // "Attributes" is refused because writing it would replace the template's own attributes
        // file in the same folder.
        if (!PathSafety::isBareFileName(file.fileName) || file.fileName == SupportingFiles::AttributesFileName)
            return failWithText(error, u"the supporting file name \"%1\" is not allowed"_s.arg(file.fileName));
        if (names.contains(file.fileName))
            return failWithText(error, u"the supporting file \"%1\" appears twice"_s.arg(file.fileName));
        names.insert(file.fileName);
        total += file.data.size();
        // The sum is tested after each file, and exactly 67,108,864 bytes still pass.
        if (total > SupportingFiles::MaximumTotalSize)
            return failWithText(error, u"the supporting files hold more than %1 bytes"_s.arg(SupportingFiles::MaximumTotalSize));
    }
    return true;
}

} // namespace

// Applies no limits of its own; they take effect when the data is unpacked.
QByteArray SupportingFiles::archive(const QList<File> &files)
{
    QVariantList list;
    list.reserve(files.size());
    for (const File &file : files)
        list.append(QVariantMap{{DataKey, file.data}, {SupportingFileNameKey, file.fileName}});
    return PropertyList::toBinary(list);
}

std::optional<QList<SupportingFiles::File>> SupportingFiles::unarchive(const QByteArray &data, QString *error)
{
    PropertyList::Limits limits;
    // These limits stop oversized input during parsing, before the file list exists. The extra 1
    // MiB leaves room for names and list structure beside 64 MiB of contents. The object limit is
    // 4 × 256 + 16 = 1040, while each file needs a dictionary, a name and a data value.
    limits.maxBytes = MaximumTotalSize + 1024 * 1024;
    limits.maxDepth = 4;
    limits.maxObjects = 4 * MaximumFileCount + 16;
    QString why;
    const auto value = PropertyList::fromData(data, &why, limits);
    if (!value) {
        failWithText(error, u"the supporting files cannot be read: %1"_s.arg(why));
        return std::nullopt;
    }
    if (value->typeId() != QMetaType::QVariantList) {
        failWithText(error, u"the supporting files are not a list"_s);
        return std::nullopt;
    }
    QList<File> files;
    for (const QVariant &entry : value->toList()) {
        const QVariantMap map = entry.toMap();
        const QVariant name = map.value(SupportingFileNameKey);
        const QVariant bytes = map.value(DataKey);
        // The types are compared exactly because QVariant would otherwise convert, for example, a
        // number into a name. An entry that is no dictionary gives an empty map above, and a
        // missing key gives an invalid value, so both end here.
        if (entry.typeId() != QMetaType::QVariantMap || name.typeId() != QMetaType::QString || bytes.typeId() != QMetaType::QByteArray) {
            failWithText(error, u"a supporting file lacks its name or data"_s);
            return std::nullopt;
        }
        files.append({name.toString(), bytes.toByteArray()});
    }
    if (!check(files, error))
        return std::nullopt;
    return files;
}

std::optional<QList<SupportingFiles::File>> SupportingFiles::readFolder(const QString &folderPath, QString *error)
{
    QList<File> files;
    // Hidden files are included so that they are not lost when a template is packed. Symbolic
    // links are skipped below, which keeps contents from elsewhere out of the result.
    const QFileInfoList entries = QDir(folderPath).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    qint64 total = 0;
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() == AttributesFileName || entry.isSymLink())
            continue;
        if (files.size() >= MaximumFileCount) {
            failWithText(error, u"%1 holds more than %2 supporting files"_s.arg(folderPath).arg(MaximumFileCount));
            return std::nullopt;
        }
        // Uses the size from the folder entry, so a file that would exceed the limit is refused
        // before it is read.
        total += entry.size();
        if (total > MaximumTotalSize) {
            failWithText(error, u"the supporting files of %1 hold more than %2 bytes"_s.arg(folderPath).arg(MaximumTotalSize));
            return std::nullopt;
        }
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        files.append({entry.fileName(), file.readAll()});
    }
    return files;
}

bool SupportingFiles::writeIntoFolder(const QString &folderPath, const QList<File> &files, QString *error)
{
    if (!check(files, error))
        return false;
    if (!QDir().mkpath(folderPath))
        return failWithText(error, u"cannot make the folder %1"_s.arg(folderPath));
    for (const File &file : files) {
        // QSaveFile replaces the target only on commit, so a failed write leaves an existing file
        // of that name as it was. Files committed earlier in the loop stay, so a false result can
        // leave the folder partly updated.
        QSaveFile out(QDir(folderPath).filePath(file.fileName));
        if (!out.open(QIODevice::WriteOnly) || out.write(file.data) != file.data.size() || !out.flush() || !out.commit())
            return failWithText(error, u"cannot write %1: %2"_s.arg(out.fileName(), writeFailure(out)));
    }
    return true;
}
