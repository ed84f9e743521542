/*
 * Packs projects into drag data and unpacks them again, where one unfit object makes read() refuse
 * the whole list.
 */
#include "panes/DraggedProjects.h"

#include "foundation/plist/KeyedArchiver.h"
#include "network/client/NetClientPayloads.h"
#include "transfer/projects/ProjectSpec.h"

#include <QMimeData>

namespace DraggedProjects {

QMimeData *write(const QList<std::shared_ptr<ProjectSpec>> &projects)
{
    if (projects.isEmpty())
        return nullptr;
    // The caller owns the new object until it hands it on, for instance to a QDrag.
    auto *data = new QMimeData;
    data->setData(MimeType, KeyedArchiver::archivedObjects(projects));
    return data;
}

std::optional<QList<std::shared_ptr<ProjectSpec>>> read(const QMimeData &data)
{
    const QByteArray payload = data.data(MimeType);
    // Data without our MIME type gives an empty array and ends here too. A payload of exactly
    // 4194304 bytes still passes.
    if (payload.isEmpty() || payload.size() > MaximumPayload)
        return std::nullopt;
    const std::optional<QList<ArchivablePtr>> objects = NetClientPayloads::objects(payload, ProjectSpec::archiveClassNames());
    if (!objects || objects->isEmpty())
        return std::nullopt;
    QList<std::shared_ptr<ProjectSpec>> projects;
    for (const ArchivablePtr &object : *objects) {
        // The allowed class names also cover what a project is made of, so an object that
        // unarchives may still not be a project; the cast sorts those out.
        auto project = std::dynamic_pointer_cast<ProjectSpec>(object);
        if (!project || project->uniqueIdentifier().isEmpty())
            return std::nullopt;
        projects.append(std::move(project));
    }
    return projects;
}

} // namespace DraggedProjects
