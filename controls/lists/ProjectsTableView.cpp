/*
 * Configures the inherited editing, gesture and column handling for projects; there is no event
 * code of its own. The Delete key gesture is not set here, so it stays at the base's default.
 */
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
    // The notes have their own field under the list.
    columns().setHiddenOnFirstLaunch({QStringLiteral("clientIdentifier"), QStringLiteral("projectBalance"), QStringLiteral("projectNotes")});
    // Applies the column keeper's permission checks to this table too.
    columns().setChecksPermissions(true);
}
