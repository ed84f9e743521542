#include "controls/lists/ProjectsTableView.h"

ProjectsTableView::ProjectsTableView(QWidget *parent)
    : EditingList<PersistentColumnsTableView>(parent)
{
    m_endOfEdit = EndOfEdit::Table;
    m_gestures.post = ListGestures::StopEditingPost::Anonymous;
    m_gestures.before = ListGestures::BeforeClick::ProjectDrawer;
    m_gestures.emptyDoubleClick = ListGestures::EmptyDoubleClick::AddProject;
    m_gestures.rowDoubleClick = ListGestures::RowDoubleClick::InspectorWithClients;
    columns().setAutosaveName(QStringLiteral("SavedProjectsTableView"));
    columns().setHiddenOnFirstLaunch({QStringLiteral("clientIdentifier"), QStringLiteral("projectBalance")});
    columns().setChecksPermissions(true);
}

void ProjectsTableView::showClientColumn()
{
    const PersistentColumns all = columns().allColumns();
    for (int logical = 0; logical < all.size(); ++logical) {
        if (all.at(logical).identifier != QStringLiteral("clientIdentifier") || !horizontalHeader()->isSectionHidden(logical))
            continue;
        horizontalHeader()->setSectionHidden(logical, false);
        horizontalHeader()->moveSection(horizontalHeader()->visualIndex(logical), 0);
    }
}
