/*
 * Turns a drop of archived quick timer events into one batch of insert requests for a project. The
 * payload must pass the format and size tests before it is decoded, and each decoded object must
 * be a job event group before anything is sent, so one foreign object in the archive files
 * nothing. The batch's answers then decide which identifiers are reported to the quick timers and
 * counted for the caller.
 */
#include "panes/projects/ProjectListDragAndDrop.h"

#include "foundation/plist/KeyedArchiver.h"
#include "network/client/JobEventRequestBatch.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientPayloads.h"
#include "panes/DraggedProjects.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

#include <QMimeData>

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
    // One batch; its answers tell which events the service filed.
    JobEventRequestBatch batch(NetClientController::sharedInstance().gateway(), projectIdentifier);
    for (const JobEventGroupSpecPtr &event : std::as_const(events)) {
        batch.insert(KeyedArchiver::archivedData(*event), parentIdentifier, index);
        // Consecutive positions keep the dropped order: three events dropped at 3 go to 3, 4 and
        // 5. A negative index is left as it is, so -1 goes out with each event.
        if (index >= 0)
            ++index;
    }
    const JobEventRequestBatch::Answer answer = batch.send();
    QStringList filed;
    // Answers are matched to events by position, so the batch has to be filled in the order of
    // this list.
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (answer.taken.at(i))
            filed.append(events.at(i)->uniqueIdentifier());
    }
    if (!filed.isEmpty())
        SubsystemEntries::shared().quickTimerEventsFiled(filed);
    return int(filed.size());
}

} // namespace ProjectListDragAndDrop
