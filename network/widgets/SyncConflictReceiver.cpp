/*
 * Turns a conflict push into a window of its own and answers the push without waiting for the
 * user.
 */
#include "network/widgets/SyncConflictReceiver.h"

#include "model/projects/Project.h"
#include "network/NetLogging.h"
#include "network/widgets/SyncConflictController.h"

namespace {

// Keeps the objects that are job events, in their order; a null or an object of another type is
// left out.
QList<JobEventPtr> jobEvents(const QList<ArchivablePtr> &objects)
{
    QList<JobEventPtr> events;
    for (const ArchivablePtr &object : objects) {
        if (auto event = std::dynamic_pointer_cast<JobEventGroup>(object))
            events.append(event);
    }
    return events;
}

} // namespace

qint64 SyncConflictReceiver::runConflictDialog(qint64 eventCode, const QList<ArchivablePtr> &savedEvents, const QList<ArchivablePtr> &remoteEvents,
                                               const std::shared_ptr<Project> &project)
{
    // The window needs a project to show; without one nothing is opened and no choice is sent.
    if (!project) {
        qCWarning(lcNetClient) << "client: a conflict push without its project, the server keeps its events";
        return 0;
    }
    auto *controller = new SyncConflictController;
    controller->setEventCode(int(eventCode));
    controller->runModalForSavedEvents(jobEvents(savedEvents), jobEvents(remoteEvents), *project);
    // The same answer as without a project: it tells nothing of the user's choice, which is not
    // yet made.
    return 0;
}
