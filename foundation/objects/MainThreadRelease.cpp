#include "foundation/objects/MainThreadRelease.h"

#include "foundation/Logging.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>

#include <mutex>
#include <optional>
#include <utility>

namespace {

std::mutex pendingLock;
// Absent until the first object arrives after a release pass: its creation is
// what schedules the next pass.
std::optional<QList<std::shared_ptr<const void>>> pendingObjects;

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
            pendingObjects.emplace();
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
    std::optional<QList<std::shared_ptr<const void>>> released;
    {
        const std::lock_guard guard(pendingLock);
        released.swap(pendingObjects);
    }
    // The destructors run here, outside the lock: one of them may hand on
    // another object.
}
