#include "panes/projects/ProjectListController.h"

#include "foundation/dates/Clock.h"
#include "transfer/clients/ClientSpec.h"

#include <QAbstractButton>

// The project list's filters by status and its search: both choose among the copies the
// last load and the pushes keep, without asking the service.

// --- Filters ---

ProjectFilter ProjectListController::projectFiltersPredicate() const
{
    return ProjectFilter(m_options, m_defaults, Clock::current().now());
}

void ProjectListController::setShowProjectOptions(const QVariantMap &options)
{
    for (int tag = 0; tag < ProjectFilter::TagCount; ++tag)
        m_options.insert(ProjectFilter::flagKey(tag), options.value(ProjectFilter::flagKey(tag)).toInt() != 0 ? 1 : 0);
    updateFilterButtons();
}

bool ProjectListController::updateFilterButtons()
{
    const QVariantMap before = m_options;
    bool anySpecific = false;
    for (int tag = 1; tag < ProjectFilter::TagCount; ++tag)
        anySpecific = anySpecific || m_options.value(ProjectFilter::flagKey(tag)).toInt() != 0;
    m_options.insert(ProjectFilter::flagKey(ProjectFilter::ShowAll), anySpecific ? 0 : 1);
    return m_options != before;
}

void ProjectListController::filterProjects(int tag, bool on)
{
    if (tag >= 0 && tag < ProjectFilter::TagCount) {
        m_options.insert(ProjectFilter::flagKey(tag), on ? 1 : 0);
        if (tag == ProjectFilter::ShowAll && on) {
            for (int other = 1; other < ProjectFilter::TagCount; ++other)
                m_options.insert(ProjectFilter::flagKey(other), 0);
        }
    }
    updateFilterButtons();
    setFilterButtonStates();
    refilter();
}

void ProjectListController::refilter()
{
    // The pushes keep every copy of the last load current, so the flags choose among them
    // again without asking the service.
    m_passing += m_statusHidden;
    m_statusHidden.clear();
    applyFilter();
    sortPassing();
    showPassing();
    if (m_handedClients.size() == 1 && !m_handedClients.first()->isAllClient())
        selectLastSelectedProject();
    else
        selectRows({});
}

void ProjectListController::setFilterButtonStates()
{
    for (int tag = 0; tag < ProjectFilter::TagCount; ++tag)
        m_filterButtons.at(tag)->setChecked(m_options.value(ProjectFilter::flagKey(tag)).toInt() != 0);
}

void ProjectListController::appWillTerminate()
{
    m_defaults.setValue(ProjectFilter::OptionsKey, m_options);
}

// --- Search ---

void ProjectListController::beginSearch(const QString &text, int searchType)
{
    if (searchType < NameSearch || searchType > ClientNameSearch)
        return;
    // Each text searches the whole list again, whether it grew or shrank.
    m_searchText = text;
    m_searchType = searchType;
    showPassing();
    selectRows({});
}
