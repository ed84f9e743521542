/*
 * Gives the answers a program gets when no interface has installed its own hooks: lists come back
 * empty, look-ups give null, and requests to redraw or commit do nothing. Three parts do real
 * work. The permission rules are kept in one map for the whole process and written to the user
 * defaults, the timer alert goes to the interface services, and a job event edit goes on to the
 * connection hooks.
 */
#include "transfer/InterfaceHooks.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"
#include "model/hooks/ConnectionHooks.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

const QString PermissionSettingsDefault = u"permissionSettings"_s;

// Made on first use and shared by all hooks objects, so the rules outlive any one of them and a
// const setter can replace them.
QVariantMap &keptPermissionSettings()
{
    static QVariantMap rules;
    return rules;
}

} // namespace

QVariantMap InterfaceHooks::permissionSettings() const
{
    return keptPermissionSettings();
}

void InterfaceHooks::setPermissionSettings(const QVariantMap &rules) const
{
    keptPermissionSettings() = rules;
    // permissionSettings() answers from the map above; this second copy is for readers of the user
    // default.
    Defaults::standard().setValue(PermissionSettingsDefault, rules);
}

bool InterfaceHooks::permissionRuleIsSet(const QString &rule) const
{
    // Asks the virtual permissionSettings(), so overriding that changes this answer too. A rule
    // missing from the map gives an invalid QVariant, whose toBool() is false: an unknown rule
    // counts as not set.
    return permissionSettings().value(rule).toBool();
}

QList<std::shared_ptr<JobEventGroupSpec>> InterfaceHooks::jobEventListJobEvents() const
{
    return {};
}

QList<std::shared_ptr<ProjectSpec>> InterfaceHooks::projectListProjects() const
{
    return {};
}

std::shared_ptr<ClientSpec> InterfaceHooks::clientSpecForId(const QString &) const
{
    return nullptr;
}

bool InterfaceHooks::timerRegistryKnowsJobEvent(const QString &) const
{
    return false;
}

QUndoStack *InterfaceHooks::undoStack() const
{
    return nullptr;
}

void InterfaceHooks::runTimerNotSelectedSheet() const
{
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, QCoreApplication::translate("JobEventListController", "Timer"),
                                              QCoreApplication::translate("JobEventListController",
                                                                          "Please make sure that the job event selected is a timed event before starting "
                                                                          "the timer, or make sure another user on the network is not working on the "
                                                                          "selected job event."));
}

std::shared_ptr<JobEventGroupSpec> InterfaceHooks::jobEventListEntry(const QString &) const
{
    return nullptr;
}

void InterfaceHooks::reloadJobEventWithId(const QString &) const { }

void InterfaceHooks::reloadItem(const std::shared_ptr<JobEventGroupSpec> &) const { }

void InterfaceHooks::commitSelectedJobEventEditing() const { }

void InterfaceHooks::commitPopupEditorEditing() const { }

void InterfaceHooks::updateTimeline() const { }

// Registers no undo, in line with undoStack() giving null here; the arguments pass on unchanged.
void InterfaceHooks::jobEventListTakeValue(const QString &jobEventIdentifier, const QString &parentIdentifier, const QString &projectIdentifier,
                                           const QVariant &value, const QString &key) const
{
    ConnectionHooks::current().jobEventWithIdTakeValue(jobEventIdentifier, parentIdentifier, projectIdentifier, value, key);
}

std::shared_ptr<ProjectSpec> InterfaceHooks::jobEventListCurrentProject() const
{
    return nullptr;
}

QList<std::shared_ptr<UserLogSpec>> InterfaceHooks::userLogListUserLog() const
{
    return {};
}

std::shared_ptr<JobEventGroup> InterfaceHooks::jobEventPresetMatchingName(const QString &) const
{
    return nullptr;
}

void InterfaceHooks::commitSelectedProjectEditing() const { }

void InterfaceHooks::refreshJobEvents() const { }
