/*
 * Answers as a single-user program that has no undo stack.
 */
#include "model/hooks/ApplicationHooks.h"

bool ApplicationHooks::singleUserVersion() const
{
    return true;
}

QUndoStack *ApplicationHooks::undoManager() const
{
    return nullptr;
}
