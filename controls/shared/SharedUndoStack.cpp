/*
 * Makes the undo stack at the first request and keeps it in one static slot until the reset
 * empties it. A reference obtained before a reset must not be used after it.
 */
#include "controls/shared/SharedUndoStack.h"

#include "foundation/SharedInstances.h"

#include <QUndoStack>

#include <memory>

namespace {
SharedInstance<QUndoStack> &stack()
{
    static constinit SharedInstance<QUndoStack> instance(SharedInstances::Stage::Interface);
    return instance;
}
} // namespace

QUndoStack &sharedUndoStack()
{
    if (!stack())
        stack() = std::make_unique<QUndoStack>();
    return *stack();
}

void resetSharedUndoStack()
{
    stack().reset();
}
