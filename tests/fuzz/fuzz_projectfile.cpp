#include "foundation/plist/PropertyList.h"
#include "model/projects/Project.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

namespace {
QByteArray reloaded(const QVariantMap &dictionary)
{
    if (!Project::storedFormError(dictionary).isEmpty())
        __builtin_trap();
    return PropertyList::toXml(Project::loadWithDictionary(dictionary)->dictionary());
}
} // namespace

// Any bytes read as a project file must not crash or hang: a file is refused whole or
// loaded. What a loaded project writes is accepted again, and from the second writing
// on, reading and writing keep it as it is.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QVariant> value = PropertyList::fromData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!value || value->typeId() != QMetaType::QVariantMap || !Project::storedFormError(value->toMap()).isEmpty())
        return 0;
    const QByteArray first = reloaded(value->toMap());
    const QByteArray second = reloaded(PropertyList::fromData(first).value_or(QVariant()).toMap());
    if (reloaded(PropertyList::fromData(second).value_or(QVariant()).toMap()) != second)
        __builtin_trap();
    return 0;
}
