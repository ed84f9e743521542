/*
 * Routes calls made through the interface hooks to the pane registered for the role at that
 * moment. Each forwarding method resolves its pane anew through pane(), so a pane may come or go
 * between two calls, and a missing one falls back to m_defaults. Permission rules are stored
 * first, then pushed to the registered panes and lastly to the observer. The undo stack and the
 * user log are answered without a pane.
 */
#include "shell/hooks/ShellInterfaceHooks.h"

#include "controls/shared/SharedUndoStack.h"
#include "shell/registry/ShellPane.h"

using Role = PaneRegistry::Role;

// A registered pane that supplies no interface hooks counts as absent. Use the reference for the
// one call and don't keep it, since the pane behind it may leave the registry.
const InterfaceHooks &ShellInterfaceHooks::pane(Role role) const
{
    const ShellPane *registered = PaneRegistry::shared().pane(role);
    const InterfaceHooks *hooks = registered ? registered->interfaceHooks() : nullptr;
    return hooks ? *hooks : m_defaults;
}

void ShellInterfaceHooks::setPermissionSettings(const QVariantMap &rules) const
{
    // Stored first, so that a pane or the observer asking for a rule while it updates gets the new
    // answer.
    InterfaceHooks::setPermissionSettings(rules);
    for (ShellPane *each : PaneRegistry::shared().panes())
        each->updateForPermissionSettings(rules);
    if (m_rulesObserver)
        m_rulesObserver(rules);
}

QUndoStack *ShellInterfaceHooks::undoStack() const
{
    return &sharedUndoStack();
}

QList<std::shared_ptr<UserLogSpec>> ShellInterfaceHooks::userLogListUserLog() const
{
    // Until a source is set, the log reads as empty.
    return m_userLogSource ? m_userLogSource() : QList<std::shared_ptr<UserLogSpec>>();
}

QList<std::shared_ptr<JobEventGroupSpec>> ShellInterfaceHooks::jobEventListJobEvents() const
{
    return pane(Role::JobEventList).jobEventListJobEvents();
}

QList<std::shared_ptr<ProjectSpec>> ShellInterfaceHooks::projectListProjects() const
{
    return pane(Role::ProjectList).projectListProjects();
}

std::shared_ptr<ClientSpec> ShellInterfaceHooks::clientSpecForId(const QString &identifier) const
{
    return pane(Role::ClientList).clientSpecForId(identifier);
}

bool ShellInterfaceHooks::timerRegistryKnowsJobEvent(const QString &identifier) const
{
    // Timer questions go to the job event list's pane, whose hooks answer for timers as well as
    // for entries.
    return pane(Role::JobEventList).timerRegistryKnowsJobEvent(identifier);
}

void ShellInterfaceHooks::runTimerNotSelectedSheet() const
{
    pane(Role::JobEventList).runTimerNotSelectedSheet();
}

std::shared_ptr<JobEventGroupSpec> ShellInterfaceHooks::jobEventListEntry(const QString &identifier) const
{
    return pane(Role::JobEventList).jobEventListEntry(identifier);
}

void ShellInterfaceHooks::reloadJobEventWithId(const QString &identifier) const
{
    pane(Role::JobEventList).reloadJobEventWithId(identifier);
}

void ShellInterfaceHooks::reloadItem(const std::shared_ptr<JobEventGroupSpec> &jobEvent) const
{
    pane(Role::JobEventList).reloadItem(jobEvent);
}

void ShellInterfaceHooks::commitSelectedJobEventEditing() const
{
    pane(Role::JobEventList).commitSelectedJobEventEditing();
}

void ShellInterfaceHooks::commitPopupEditorEditing() const
{
    pane(Role::JobEventList).commitPopupEditorEditing();
}

void ShellInterfaceHooks::updateTimeline() const
{
    pane(Role::Workday).updateTimeline();
}

void ShellInterfaceHooks::jobEventListTakeValue(const QString &jobEventIdentifier, const QString &parentIdentifier, const QString &projectIdentifier,
                                                const QVariant &value, const QString &key) const
{
    pane(Role::JobEventList).jobEventListTakeValue(jobEventIdentifier, parentIdentifier, projectIdentifier, value, key);
}

std::shared_ptr<ProjectSpec> ShellInterfaceHooks::jobEventListCurrentProject() const
{
    return pane(Role::JobEventList).jobEventListCurrentProject();
}

std::shared_ptr<JobEventGroup> ShellInterfaceHooks::jobEventPresetMatchingName(const QString &name) const
{
    return pane(Role::Presets).jobEventPresetMatchingName(name);
}

void ShellInterfaceHooks::commitSelectedProjectEditing() const
{
    pane(Role::ProjectList).commitSelectedProjectEditing();
}

void ShellInterfaceHooks::refreshJobEvents() const
{
    pane(Role::JobEventList).refreshJobEvents();
}
