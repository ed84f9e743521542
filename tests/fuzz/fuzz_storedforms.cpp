#include "foundation/plist/PropertyList.h"
#include "model/projects/AssociatedFile.h"
#include "model/projects/JUVMDItem.h"
#include "model/projects/ProjectToDo.h"

#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>

#include <cstddef>
#include <cstdint>

namespace {

QVariantMap toDoRoundTrip(const QVariantMap &dictionary)
{
    return ProjectToDo::loadWithDictionary(dictionary)->dictionary();
}

QVariantMap associatedFileRoundTrip(const QVariantMap &dictionary)
{
    const AssociatedFilePtr file = AssociatedFile::loadWithDictionary(dictionary);
    const QVariantMap written = file->dictionary();
    AssociatedFile::removeAssociatedFile(file);
    return written;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startStoredObjectTarget<QCoreApplication>(argc, argv);
    return 0;
}

// Any property list read as the stored form of a to-do or an associated file is refused
// or loaded without crashing, and what was loaded writes a form that loads back the same.
// As a search item's information it is written inside the search item folder only, as
// a file that reads back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PropertyList::Limits limits;
    limits.maxDepth = 64;
    limits.maxObjects = 100'000;
    const std::optional<QVariant> stored = PropertyList::fromData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), nullptr, limits);
    if (!stored || stored->typeId() != QMetaType::QVariantMap)
        return 0;
    const QVariantMap dictionary = stored->toMap();

    if (ProjectToDo::storedFormError(dictionary).isEmpty()) {
        const QVariantMap written = toDoRoundTrip(dictionary);
        if (!ProjectToDo::storedFormError(written).isEmpty() || toDoRoundTrip(written) != written)
            __builtin_trap();
    }
    if (AssociatedFile::storedFormError(dictionary).isEmpty()) {
        const QVariantMap written = associatedFileRoundTrip(dictionary);
        if (!AssociatedFile::storedFormError(written).isEmpty() || associatedFileRoundTrip(written) != written)
            __builtin_trap();
    }

    const QString path = JUVMDItem::itemPath(dictionary.value(QStringLiteral("uniqueIdentifier")).toString());
    if (JUVMDItem::writeToDiskWithInfo(dictionary)) {
        if (path.isEmpty() || QFileInfo(path).dir().canonicalPath() != QDir(JUVMDItem::savePath()).canonicalPath())
            __builtin_trap();
        const std::optional<QVariant> read = PropertyList::readFile(path);
        if (!read || read->toMap().value(QStringLiteral("uniqueIdentifier")) != dictionary.value(QStringLiteral("uniqueIdentifier")))
            __builtin_trap();
        JUVMDItem::deleteItemFromDiskWithId(dictionary.value(QStringLiteral("uniqueIdentifier")).toString());
    }
    return 0;
}
