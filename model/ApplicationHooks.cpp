#include "model/ApplicationHooks.h"

namespace {
const ApplicationHooks g_defaults;
const ApplicationHooks *g_current = nullptr;
} // namespace

bool ApplicationHooks::singleUserVersion() const
{
    return true;
}

QUndoStack *ApplicationHooks::undoManager() const
{
    return nullptr;
}

const ApplicationHooks &ApplicationHooks::current()
{
    return g_current ? *g_current : g_defaults;
}

void ApplicationHooks::setCurrent(const ApplicationHooks *hooks)
{
    g_current = hooks;
}
