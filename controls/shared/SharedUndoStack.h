#pragma once

class QUndoStack;

// The undo stack of the main window, shared by every editor of the program.
QUndoStack &sharedUndoStack();
// Tests: drops the stack with its commands; the next call makes an empty one.
void resetSharedUndoStack();
