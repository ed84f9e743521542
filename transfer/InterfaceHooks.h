#pragma once

#include "foundation/Hook.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class ClientSpec;
class JobEventGroup;
class JobEventGroupSpec;
class ProjectSpec;
class QUndoStack;
class UserLogSpec;

// What value copies ask of the user interface that holds them: the user's permission
// rules, the lists the main window shows and the registry of running timers. The
// application installs its own hooks; the headless defaults know no rules, show no
// lists and run no timers.
class InterfaceHooks : public Hook<InterfaceHooks>
{
public:
    virtual ~InterfaceHooks() = default;

    // The current user's permission rules, rule name to boolean value.
    virtual QVariantMap permissionSettings() const;
    // Takes the user's rules as the data service sent them (empty for none). The default
    // keeps them for permissionSettings() and in the user default "permissionSettings",
    // which a checked-out client goes by offline.
    virtual void setPermissionSettings(const QVariantMap &rules) const;
    // Whether the rule is in force: its value is the boolean YES.
    bool permissionRuleIsSet(const QString &rule) const;

    // The top-level job event copies of the job event list.
    virtual QList<std::shared_ptr<JobEventGroupSpec>> jobEventListJobEvents() const;
    // The project copies of the project list.
    virtual QList<std::shared_ptr<ProjectSpec>> projectListProjects() const;
    // The client copy the client list registered for the identifier, or null.
    virtual std::shared_ptr<ClientSpec> clientSpecForId(const QString &identifier) const;
    // Whether a timer was run on this event by this client since it started.
    virtual bool timerRegistryKnowsJobEvent(const QString &identifier) const;
    // The application's undo stack; none by default.
    virtual QUndoStack *undoStack() const;
    // Tells the user that a timer needs a timed job event that nobody else works on;
    // the default shows the alert through the interface services.
    virtual void runTimerNotSelectedSheet() const;

    // The job event list's copy of the event, at any level of its tree, or null.
    virtual std::shared_ptr<JobEventGroupSpec> jobEventListEntry(const QString &identifier) const;
    // Redraw the list's row of the event with the identifier, or of the copy.
    virtual void reloadJobEventWithId(const QString &identifier) const;
    virtual void reloadItem(const std::shared_ptr<JobEventGroupSpec> &jobEvent) const;
    // End the edit in progress in the selected job event's inspector, or in the list's
    // pop-up editor.
    virtual void commitSelectedJobEventEditing() const;
    virtual void commitPopupEditorEditing() const;
    // Show the timed events of the selected event's day in the day timeline.
    virtual void updateTimeline() const;
    // An edit of a job event from the list: registers its undo, then sends it; the
    // default only sends it through the connection.
    virtual void jobEventListTakeValue(const QString &jobEventIdentifier, const QString &parentIdentifier, const QString &projectIdentifier,
                                       const QVariant &value, const QString &key) const;
    // The project copy whose job events the list shows.
    virtual std::shared_ptr<ProjectSpec> jobEventListCurrentProject() const;
    // The timer log entries the user log pane shows.
    virtual QList<std::shared_ptr<UserLogSpec>> userLogListUserLog() const;
    // The job event preset with the name, or null.
    virtual std::shared_ptr<JobEventGroup> jobEventPresetMatchingName(const QString &name) const;

    // End the edit in the selected project's inspector.
    virtual void commitSelectedProjectEditing() const;
    // Reload the current project's job events from the data service.
    virtual void refreshJobEvents() const;
};
