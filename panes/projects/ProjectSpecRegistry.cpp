/*
 * Keeps project copies in a hash by identifier and answers the interface hooks through two
 * functions given at construction; an empty one yields no projects or does nothing.
 */
#include "panes/projects/ProjectSpecRegistry.h"

#include "transfer/projects/ProjectSpec.h"

ProjectSpecRegistry::ProjectSpecRegistry(Listed listed, Commit commit)
    : m_listed(std::move(listed))
    , m_commit(std::move(commit))
{
}

void ProjectSpecRegistry::addProject(const std::shared_ptr<ProjectSpec> &project)
{
    // A later copy with the same identifier replaces the earlier one.
    if (project && !project->uniqueIdentifier().isEmpty())
        m_projects.insert(project->uniqueIdentifier(), project);
}

void ProjectSpecRegistry::removeProject(const QString &identifier)
{
    m_projects.remove(identifier);
}

QList<std::shared_ptr<ProjectSpec>> ProjectSpecRegistry::projectListProjects() const
{
    return m_listed ? m_listed() : QList<std::shared_ptr<ProjectSpec>>();
}

void ProjectSpecRegistry::commitSelectedProjectEditing() const
{
    if (m_commit)
        m_commit();
}
