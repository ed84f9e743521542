#pragma once

#include "shell/registry/PaneRegistry.h"
#include "transfer/InterfaceHooks.h"

#include <functional>

// The program's one set of interface hooks. It keeps the user's rules as the default does
// (and in the default "permissionSettings"), hands new rules to every pane and to the
// window, answers the undo stack and the event log itself, and forwards every other member
// to the pane registered for it; a member whose pane is absent gets the default answer.
class ShellInterfaceHooks : public InterfaceHooks
{
public:
    using RulesObserver = std::function<void(const QVariantMap &rules)>;
    using UserLogSource = std::function<QList<std::shared_ptr<UserLogSpec>>()>;

    // Told after the panes took new rules (the main window's tab gate).
    void setRulesObserver(RulesObserver observer) { m_rulesObserver = std::move(observer); }
    // The event log pane's entries.
    void setUserLogSource(UserLogSource source) { m_userLogSource = std::move(source); }

    void setPermissionSettings(const QVariantMap &rules) const override;
    QUndoStack *undoStack() const override;
    QList<std::shared_ptr<UserLogSpec>> userLogListUserLog() const override;

    QList<std::shared_ptr<JobEventGroupSpec>> jobEventListJobEvents() const override;
    QList<std::shared_ptr<ProjectSpec>> projectListProjects() const override;
    std::shared_ptr<ClientSpec> clientSpecForId(const QString &identifier) const override;
    bool timerRegistryKnowsJobEvent(const QString &identifier) const override;
    void runTimerNotSelectedSheet() const override;
    std::shared_ptr<JobEventGroupSpec> jobEventListEntry(const QString &identifier) const override;
    void reloadJobEventWithId(const QString &identifier) const override;
    void reloadItem(const std::shared_ptr<JobEventGroupSpec> &jobEvent) const override;
    void commitSelectedJobEventEditing() const override;
    void commitPopupEditorEditing() const override;
    void updateTimeline() const override;
    void jobEventListTakeValue(const QString &jobEventIdentifier, const QString &parentIdentifier, const QString &projectIdentifier, const QVariant &value,
                               const QString &key) const override;
    std::shared_ptr<ProjectSpec> jobEventListCurrentProject() const override;
    std::shared_ptr<JobEventGroup> jobEventPresetMatchingName(const QString &name) const override;
    void commitSelectedProjectEditing() const override;
    void refreshJobEvents() const override;

private:
    // The hooks of the pane in the role, or the defaults.
    const InterfaceHooks &pane(PaneRegistry::Role role) const;

    InterfaceHooks m_defaults;
    RulesObserver m_rulesObserver;
    UserLogSource m_userLogSource;
};
