#include "model/projects/ProjectLoading.h"

namespace {
// Main thread only, like the rest of the stored model.
bool g_projectsAreLoading = false;
} // namespace

bool ProjectLoading::projectsAreLoading()
{
    return g_projectsAreLoading;
}

void ProjectLoading::setProjectsAreLoading(bool loading)
{
    g_projectsAreLoading = loading;
}

ProjectLoading::Scope::Scope()
    : m_previous(g_projectsAreLoading)
{
    g_projectsAreLoading = true;
}

ProjectLoading::Scope::~Scope()
{
    g_projectsAreLoading = m_previous;
}
