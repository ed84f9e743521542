#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/PropertyList.h"
#include "model/templates/JUVTemplate.h"
#include "model/templates/JUVTemplateList.h"

#include "FuzzSupport.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

namespace {

QVariantMap sent(const QVariantMap &dictionary)
{
    return JUVTemplate::initWithDictionary(dictionary)->dictionaryToSendToServer();
}

QByteArray archived(const QList<JUVTemplatePtr> &templates)
{
    QVariantList list;
    for (const JUVTemplatePtr &item : templates)
        list.append(QVariant::fromValue(ArchivablePtr(item)));
    return KeyedArchiver::archivedValue(list);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startStoredObjectTarget<QGuiApplication>(argc, argv);
    return 0;
}

// Any property list a peer sends as a template dictionary, and any bytes read as an
// archive of templates, are taken or refused without crashing; what was taken sends a
// dictionary (or writes an archive) that reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    PropertyList::Limits limits;
    limits.maxDepth = 64;
    limits.maxObjects = 100'000;
    const std::optional<QVariant> stored = PropertyList::fromData(bytes, nullptr, limits);
    if (stored && stored->typeId() == QMetaType::QVariantMap) {
        const QVariantMap first = sent(stored->toMap());
        if (sent(first) != first)
            __builtin_trap();
    }
    if (const auto templates = JUVTemplateList::templatesFromArchive(bytes)) {
        const QByteArray written = archived(*templates);
        const auto again = JUVTemplateList::templatesFromArchive(written);
        if (!again || archived(*again) != written)
            __builtin_trap();
    }
    return 0;
}
