#pragma once

#include "foundation/objects/NotificationCenter.h"

#include <functional>

class QObject;

// The "stopEditing" convention: a control about to take the mouse posts it with itself
// as object (or with no object), and every drawn editor that is not the poster ends its
// edit; the shell closes the main window's child windows on it.
namespace StopEditing {

inline const QString NotificationName = QStringLiteral("stopEditing");

// Posts on the default centre; `sender` may be null.
void post(const void *sender = nullptr);

// Calls `handler` on every post whose object is not `self` (a null `self` hears every
// post). The observation ends with `owner`.
NotificationCenter::ObserverId observe(QObject *owner, const void *self, std::function<void()> handler);

} // namespace StopEditing
