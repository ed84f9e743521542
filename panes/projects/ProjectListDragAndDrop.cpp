#include "panes/projects/ProjectListDragAndDrop.h"

#include "foundation/plist/KeyedArchiver.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientPayloads.h"
#include "panes/DraggedProjects.h"
#include "shell/registry/SubsystemEntries.h"
#include "spec/jobevents/JobEventGroupSpec.h"
#include "spec/jobevents/JobEventSpecFactory.h"

#include <QMimeData>
#include <QSet>

namespace ProjectListDragAndDrop {

bool canDropOnProject(const QMimeData &data)
{
    return data.hasFormat(QuickTimerEventsMimeType) && !data.hasFormat(DraggedProjects::MimeType);
}

int fileQuickTimerEvents(const QMimeData &data, const QString &projectIdentifier, const QString &parentIdentifier, qint64 index)
{
    if (!canDropOnProject(data) || projectIdentifier.isEmpty())
        return 0;
    const QByteArray payload = data.data(QuickTimerEventsMimeType);
    if (payload.size() > MaximumPayload)
        return 0;
    const std::optional<QList<ArchivablePtr>> objects = NetClientPayloads::objects(payload, JobEventSpecFactory::archiveClassNames());
    if (!objects)
        return 0;
    QList<JobEventGroupSpecPtr> events;
    for (const ArchivablePtr &object : *objects) {
        const auto event = std::dynamic_pointer_cast<JobEventGroupSpec>(object);
        if (!event)
            return 0;
        events.append(event);
    }
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    for (const JobEventGroupSpecPtr &event : std::as_const(events)) {
        gateway.insertJobEventOnServer(KeyedArchiver::archivedData(*event), parentIdentifier, index, projectIdentifier);
        if (index >= 0)
            ++index;
    }
    // The request answers whether the job event list took the event, which lists another
    // project or none; what the project holds now tells which were filed.
    QSet<QString> stored;
    for (const JobEventGroupSpecPtr &event : gateway.jobEventSpecsForProjectWithId(projectIdentifier)) {
        stored.insert(event->uniqueIdentifier());
        for (const JobEventGroupSpecPtr &child : event->children())
            stored.insert(child->uniqueIdentifier());
    }
    QStringList filed;
    for (const JobEventGroupSpecPtr &event : std::as_const(events)) {
        if (stored.contains(event->uniqueIdentifier()))
            filed.append(event->uniqueIdentifier());
    }
    if (!filed.isEmpty())
        SubsystemEntries::shared().quickTimerEventsFiled(filed);
    return int(filed.size());
}

} // namespace ProjectListDragAndDrop
