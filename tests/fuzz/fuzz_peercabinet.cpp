#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/DataManager.h"
#include "foundation/plist/PropertyList.h"
#include "model/projects/Project.h"
#include "network/service/PeerCabinet.h"
#include "transfer/projects/ProjectToDoSpec.h"

#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

const QString ProjectId = QStringLiteral("11111111-2222-3333-4444-555555555555");

// The project saves with what was accepted, and its file loads back as it was written.
void savesAndLoadsBack(Project &project)
{
    if (!project.writeProjectToDisk())
        __builtin_trap();
    QFile file(QDir(Project::projectSavePath()).filePath(ProjectId + QStringLiteral(".juvo")));
    if (!file.open(QIODevice::ReadOnly))
        __builtin_trap();
    const std::optional<QVariant> saved = PropertyList::fromData(file.readAll());
    const DataManager::ClosedToAdditions closed;
    const ProjectPtr back = Project::loadProjectWithId(ProjectId);
    if (!saved || !back || back->dictionary() != saved->toMap())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startStoredObjectTarget<QCoreApplication>(argc, argv);
    ProjectToDo::registerArchiveClass();
    ProjectToDoSpec::registerArchiveClass();
    AssociatedFile::registerArchiveClass();
    static AlertsEndTheRun alerts;
    static const ScopedHook<UserInterfaceServices> installed(alerts);
    return 0;
}

// Any bytes a peer sends as the archive of a to-do, its copy or a file of the cabinet are
// read or refused as the service reads them, and what it would insert the project saves
// and loads back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    auto project = std::make_shared<Project>();
    project->setUniqueIdentifier(ProjectId);
    if (const ProjectToDoPtr toDo = PeerCabinet::toDo(bytes); toDo && PeerCabinet::storableInList(toDo->dictionary())) {
        project->insertInToDos(toDo, 0);
        savesAndLoadsBack(*project);
    }
    if (const AssociatedFilePtr file = PeerCabinet::file(bytes); file && PeerCabinet::storableInList(file->dictionary())) {
        project->insertInAssociatedFiles(file, 0);
        savesAndLoadsBack(*project);
        project->removeInAssociatedFiles(file, 0);
        AssociatedFile::removeAssociatedFile(file);
    }
    return 0;
}
