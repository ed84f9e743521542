#pragma once

#include "foundation/Hook.h"

class QUndoStack;

// What the stored model asks of the application shell. The shell installs its own
// hooks; the headless defaults answer for a program without windows.
class ApplicationHooks : public Hook<ApplicationHooks>
{
public:
    virtual ~ApplicationHooks() = default;

    // Whether the single-user edition runs (no connected users to tell of changes);
    // true by default.
    virtual bool singleUserVersion() const;
    // The application's shared undo stack; null by default.
    virtual QUndoStack *undoManager() const;
};
