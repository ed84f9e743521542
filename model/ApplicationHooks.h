#pragma once

class QUndoStack;

// What the stored model asks of the application shell. The shell installs its own
// hooks; the headless defaults answer for a program without windows.
class ApplicationHooks
{
public:
    virtual ~ApplicationHooks() = default;

    // Whether the single-user edition runs (no connected users to tell of changes);
    // true by default.
    virtual bool singleUserVersion() const;
    // The application's shared undo stack; null by default.
    virtual QUndoStack *undoManager() const;

    // The hooks in use; never null. Installing nullptr restores the defaults. The caller
    // keeps ownership and removes its hooks before they die.
    static const ApplicationHooks &current();
    static void setCurrent(const ApplicationHooks *hooks);
};
