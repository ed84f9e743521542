/*
 * Returns the stack that ShellInterfaceHooks also hands out, keeping one history.
 */
#include "shell/hooks/ShellApplicationHooks.h"

#include "controls/shared/SharedUndoStack.h"

QUndoStack *ShellApplicationHooks::undoManager() const
{
    return &sharedUndoStack();
}
