/*
 * Supplies the do-nothing answers a pane inherits for the members it does not override, so the
 * shell can send a request to whichever pane is registered without first asking what it supports.
 */
#include "shell/registry/ShellPane.h"

void ShellPane::updateForPermissionSettings(const QVariantMap &) { }

void ShellPane::beginSearch(const QString &, int) { }

void ShellPane::setIsSelectedPane(bool) { }

void ShellPane::setCurrentClients(const QList<std::shared_ptr<ClientSpec>> &) { }

void ShellPane::setCurrentProject(const std::shared_ptr<ProjectSpec> &, bool) { }

// False tells the caller that the state was not applied, which a void member could not.
bool ShellPane::filterToDos(int)
{
    return false;
}

bool ShellPane::makeTransactionInFenro(const QString &)
{
    return false;
}

bool ShellPane::setColumnMenuItem(QAction *)
{
    return false;
}

bool ShellPane::openProjectFile(const QString &)
{
    return false;
}

bool ShellPane::showProject(const std::shared_ptr<ProjectSpec> &)
{
    return false;
}

void ShellPane::listedClientChanged(const std::shared_ptr<ClientSpec> &) { }

bool ShellPane::showProjects(const QList<std::shared_ptr<ProjectSpec>> &)
{
    return false;
}

// The null QString passes isEmpty(), so callers need no separate test for it.
QString ShellPane::addCustomJobEventWithName(const QString &)
{
    return {};
}

bool ShellPane::showAccountActivities(const QStringList &)
{
    return false;
}

void ShellPane::filterAccountActivities(int, bool) { }

void ShellPane::filterProjects(int, bool) { }
