#include "controls/shared/SharedUndoStack.h"

#include <QUndoStack>

#include <memory>

namespace {
std::unique_ptr<QUndoStack> &stack()
{
    static std::unique_ptr<QUndoStack> instance;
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
