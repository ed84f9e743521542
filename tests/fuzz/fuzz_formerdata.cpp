#include "model/former/FormerProductData.h"
#include "model/former/FormerProductImport.h"
#include "model/templates/SupportingFiles.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

// Any bytes read as the former product's data file, a dropped former project file or
// a template's supporting files must not crash or hang; whatever is accepted imports,
// and accepted supporting files hold only bare, distinct names within the limits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto projects = FormerProductData::projectsFromDataFile(bytes)) {
        for (const AWProjectPtr &project : *projects)
            FormerProductImport::projectFromOldProject(*project);
    }
    if (const auto file = FormerProductData::projectFile(bytes))
        FormerProductImport::projectFromDictionaryOfOldTovakFile(*file, QStringLiteral("/x/y.tovak"), {});
    if (const auto files = SupportingFiles::unarchive(bytes)) {
        if (files->size() > SupportingFiles::MaximumFileCount)
            __builtin_trap();
        for (const SupportingFiles::File &file : *files) {
            if (file.fileName.isEmpty() || file.fileName.contains(u'/') || file.fileName == QStringLiteral(".."))
                __builtin_trap();
        }
    }
    return 0;
}
