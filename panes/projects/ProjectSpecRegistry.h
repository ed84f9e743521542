#pragma once

#include "transfer/InterfaceHooks.h"

#include <QHash>

#include <functional>

// The project copies the project list registered by identifier, and the members of the
// interface hooks that the list answers for the shell.
class ProjectSpecRegistry : public InterfaceHooks
{
public:
    using Listed = std::function<QList<std::shared_ptr<ProjectSpec>>()>;
    using Commit = std::function<void()>;

    ProjectSpecRegistry(Listed listed, Commit commit);

    // A copy without identifier is not stored.
    void addProject(const std::shared_ptr<ProjectSpec> &project);
    void removeProject(const QString &identifier);
    std::shared_ptr<ProjectSpec> projectForId(const QString &identifier) const { return m_projects.value(identifier); }
    bool contains(const QString &identifier) const { return m_projects.contains(identifier); }
    qsizetype size() const { return m_projects.size(); }
    void clear() { m_projects.clear(); }

    // InterfaceHooks
    QList<std::shared_ptr<ProjectSpec>> projectListProjects() const override;
    void commitSelectedProjectEditing() const override;

private:
    QHash<QString, std::shared_ptr<ProjectSpec>> m_projects;
    Listed m_listed;
    Commit m_commit;
};
