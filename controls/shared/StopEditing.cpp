/*
 * Posts and observes the "stopEditing" notification on the default centre. observe listens to
 * every sender and compares the object itself, because one sender has to be left out rather than
 * singled out.
 */
#include "controls/shared/StopEditing.h"

namespace StopEditing {

void post(const void *sender)
{
    NotificationCenter::defaultCenter().post(NotificationName, sender);
}

NotificationCenter::ObserverId observe(QObject *owner, const void *self, std::function<void()> handler)
{
    return NotificationCenter::defaultCenter().addObserver(owner, NotificationName, nullptr, [self, handler = std::move(handler)](const Notification &n) {
        if (self && n.object == self)
            return;
        handler();
    });
}

} // namespace StopEditing
