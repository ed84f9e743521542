#include "spec/InterfaceHooks.h"

#include "foundation/UserInterfaceServices.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
const InterfaceHooks g_defaults;
const InterfaceHooks *g_current = nullptr;
}

QVariantMap InterfaceHooks::permissionSettings() const
{
    return {};
}

bool InterfaceHooks::permissionRuleIsSet(const QString &rule) const
{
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
    UserInterfaceServices::current().runAlert(
        UserInterfaceServices::AlertStyle::Critical, QCoreApplication::translate("JobEventListController", "Timer"),
        QCoreApplication::translate("JobEventListController",
                                    "Please make sure that the job event selected is a timed event before starting "
                                    "the timer, or make sure another user on the network is not working on the "
                                    "selected job event."));
}

const InterfaceHooks &InterfaceHooks::current()
{
    return g_current ? *g_current : g_defaults;
}

void InterfaceHooks::setCurrent(const InterfaceHooks *hooks)
{
    g_current = hooks;
}
