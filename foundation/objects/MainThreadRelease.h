#pragma once

#include <memory>

// Hands the last reference of an object to the main thread, so that its
// destructor runs there. Callable from any thread; the main thread needs a
// running event loop of the QCoreApplication.
void zyrfReleaseOnMainThread(std::shared_ptr<const void> object);

// The pending list behind it: adding schedules one release pass on the main
// thread when the list was empty; the pass drops every pending reference.
void zyrfAddObjectToRelease(std::shared_ptr<const void> object);
void zyrfReleaseObjects();
