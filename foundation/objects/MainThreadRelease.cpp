#include "foundation/objects/MainThreadRelease.h"

#include "foundation/Logging.h"
#include "foundation/SharedInstances.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>

#include <mutex>
#include <utility>

namespace {

using Pending = QList<std::shared_ptr<const void>>;

std::mutex pendingLock;
// Absent until the first object arrives after a release pass: its creation is
// what schedules the next pass. Objects still pending at quit go first of all.
constinit SharedInstance<Pending> pendingObjects(SharedInstances::Stage::Interface);

} // namespace

void zyrfReleaseOnMainThread(std::shared_ptr<const void> object)
{
    zyrfAddObjectToRelease(std::move(object));
}

void zyrfAddObjectToRelease(std::shared_ptr<const void> object)
{
    bool schedule = false;
    {
        const std::lock_guard guard(pendingLock);
        if (!pendingObjects) {
            pendingObjects.reset(new Pending);
            schedule = true;
        }
        pendingObjects->append(std::move(object));
    }
    if (!schedule)
        return;
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &zyrfReleaseObjects, Qt::QueuedConnection);
    else
        qCWarning(lcFoundation) << "No application to release objects on; they stay pending";
}

void zyrfReleaseObjects()
{
    Pending released;
    {
        const std::lock_guard guard(pendingLock);
        if (pendingObjects) {
            released.swap(*pendingObjects);
            pendingObjects.reset();
        }
    }
    // The destructors run here, outside the lock: one of them may hand on
    // another object.
}
