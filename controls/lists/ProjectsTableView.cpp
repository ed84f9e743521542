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
