#pragma once

#include "model/hooks/ApplicationHooks.h"

// The edition as the shell runs it: single-user unless started as the network client;
// a network client counts as single-user while it works on a copy it checked out during
// this run (a copy found at launch leaves it a network client).
class ShellApplicationHooks : public ApplicationHooks
{
public:
    explicit ShellApplicationHooks(bool singleUser = true)
        : m_singleUser(singleUser)
    {
    }

    bool singleUserVersion() const override { return m_singleUser; }
    void setSingleUserVersion(bool singleUser) { m_singleUser = singleUser; }
    // The main window's undo stack.
    QUndoStack *undoManager() const override;

private:
    bool m_singleUser;
};
