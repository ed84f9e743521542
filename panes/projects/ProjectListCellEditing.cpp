/*
 * Takes edits that start in pop-ups, raised editors and switches and chooses how each is sent. The
 * inspector and the raised editors use sendWithoutUndo, while the notes window, the calendar and
 * the accessory switches use projectWithId, which adds an undo step. Pop-ups can outlive the
 * selection, so the notes and calendar windows carry the identifiers of the project they were
 * opened for. When a send fails, the editors here that keep showing the refused value are filled
 * again from the stored copy.
 */
#include "panes/projects/ProjectListController.h"

#include "controls/editors/ProjectDiscountControl.h"
#include "controls/editors/ProjectRateEditor.h"
#include "controls/lists/ProjectsTableView.h"
#include "controls/shared/ChildWindows.h"
#include "controls/windows/ArrowPopupWindow.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"
#include "network/client/NetClientGateway.h"
#include "panes/ZYRPopUpCalendarController.h"
#include "panes/projects/ProjectAccessoryView.h"
#include "panes/projects/ProjectInspectorView.h"
#include "panes/projects/ProjectListModel.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/projects/ProjectSpec.h"

#include <QEvent>
#include <QMouseEvent>

// The project list's editing outside its cells: the pop-up inspector, the notes and date
// pop-ups that Alt double-clicks open, and the switches of the pane under the table.

using namespace Qt::StringLiterals;

// Makes the same rule check as projectWithId but goes straight to sendEdit, so nothing lands on
// the shared undo stack. False means that the rule forbade the edit or that the send failed; the
// user has seen an alert in both cases.
bool ProjectListController::sendWithoutUndo(const QString &projectId, const QString &clientId, const QVariant &value, const QString &key)
{
    if (ruleIsSet(EditProjectsRule)) {
        NetClientGateway::runPermissionsAlertPanel();
        return false;
    }
    return sendEdit(projectId, clientId, value, key);
}

// After a failed send the editor still shows the value that was not stored, so the pane is filled
// again. The selection is read anew for that, because sendEdit may have reloaded the list.
void ProjectListController::raisedEditorCommitted(const QString &key, const QVariant &value)
{
    const std::shared_ptr<ProjectSpec> project = selectedProject();
    // Every finished edit is reported, changed or not.
    if (!project || project->valueForKey(key) == value)
        return;
    if (!sendWithoutUndo(project->uniqueIdentifier(), project->clientIdentifier(), value, key))
        m_accessory->populateFields(selectedProject());
}

// Gives the centre of the selected project's cell in the coordinates of the table's window, which
// showPopUpInspectorAtPoint maps back to the viewport. Without a listed selection the result is a
// null point.
QPoint ProjectListController::cellPoint(int column) const
{
    const auto project = selectedProject();
    const int row = project ? m_model->rowOf(project->uniqueIdentifier()) : -1;
    if (row < 0)
        return {};
    // A hidden section has no rectangle to point at, so the column at the first visual position
    // stands in.
    if (m_table->horizontalHeader()->isSectionHidden(column))
        column = m_table->horizontalHeader()->logicalIndex(0);
    const QRect cell = m_table->visualRect(m_model->index(row, column));
    return m_table->viewport()->mapTo(m_table->window(), cell.center());
}

// True means that the request was answered, be it with the inspector or with the permissions
// alert. False means only that no project is selected.
bool ProjectListController::showPopUpInspectorAtPoint(const QPoint &point)
{
    if (ruleIsSet(EditProjectsRule)) {
        NetClientGateway::runPermissionsAlertPanel();
        return true;
    }
    const auto project = selectedProject();
    if (!project)
        return false;
    // The field of the column under the point, in the selected row.
    const QPoint inTable = m_table->viewport()->mapFrom(m_table->window(), point);
    const QModelIndex cell = m_table->indexAt(inTable);
    // A point outside the selected row yields an empty identifier, and with it the name field.
    const bool onSelectedRow = cell.isValid() && m_model->project(cell.row()) == project;
    const int tag = ProjectInspectorView::editablePropertyTagForIdentifier(onSelectedRow ? ProjectListModel::columnIdentifier(cell.column()) : QString());
    // The project is asked of the view at each edit, not captured at opening, since
    // handOnSelection can put another project into an open inspector.
    auto *view = new ProjectInspectorView([this](const QString &key, const QVariant &value) {
        if (const auto shown = m_inspectorView ? m_inspectorView->project() : nullptr)
            sendWithoutUndo(shown->uniqueIdentifier(), shown->clientIdentifier(), value, key);
    });
    view->setProject(project);
    view->setSyncOptionsAvailable(SubsystemEntries::shared().calendarLinksAvailable());
    // Queued: the pop-up closes after its button's click is done.
    connect(
        view, &ProjectInspectorView::syncOptionsRequested, this,
        [this] {
            closePopupInspector();
            showSyncOptions();
        },
        Qt::QueuedConnection);
    m_inspectorView = view;
    m_inspector = ArrowPopupWindow::popUpInspector(view, point, m_table->window());
    view->fieldWithTag(tag)->setFocus(Qt::PopupFocusReason);
    return true;
}

bool ProjectListController::getInfo()
{
    if (!selectedProject()) {
        UserInterfaceServices::current().beep();
        return true;
    }
    return showPopUpInspectorAtPoint(cellPoint(ProjectListModel::NameColumn));
}

// Commits before anything closes, while the view is still there to be read.
void ProjectListController::closePopupInspector()
{
    if (m_inspectorView)
        m_inspectorView->commitEditing();
    ChildWindows::ofMainWindow().closeChildWindows();
    if (m_inspector)
        m_inspector->close();
}

bool ProjectListController::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows Alt double-clicks on empty space too, so the table's own
    // double-click handling sees only those without Alt.
    if (watched == m_viewport.data() && event->type() == QEvent::MouseButtonDblClick) {
        const auto *click = static_cast<QMouseEvent *>(event);
        if (click->modifiers() & Qt::AltModifier) {
            const QModelIndex index = m_table->indexAt(click->position().toPoint());
            // The click selects its row first.
            if (index.isValid()) {
                selectRows({index.row()});
                editCellInPlace(index);
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ProjectListController::editCellInPlace(const QModelIndex &index)
{
    const QString identifier = ProjectListModel::columnIdentifier(index.column());
    if (identifier == u"projectNotes"_s) {
        openNotesWindowInColumn(index.column());
        return;
    }
    if (identifier == StartDateKey || identifier == u"projectDueDate"_s) {
        const QVariant choice = m_defaults.objectForKey(EditDatesWithCalendarKey);
        // The calendar is the default: no stored choice or a stored 1 opens it, while a stored 0
        // edits the date in its cell.
        if (choice.isValid() && m_defaults.integerForKey(EditDatesWithCalendarKey) != 1)
            m_table->edit(index);
        else
            openCalendarWindowInColumn(index.column());
        return;
    }
    // Asking a view to edit an index without this flag fails with a warning on the console.
    if (m_model->flags(index) & Qt::ItemIsEditable)
        m_table->edit(index);
}

// The window is as wide as its column, and a narrow column gets a taller one. A width of 100 gives
// 150 - 30 = 120 in height; from 250 on the height stays at 75.
QSize ProjectListController::notesWindowSize(int columnWidth)
{
    return QSize(columnWidth, qRound(qMax(75.0, 150.0 - 0.3 * columnWidth)));
}

void ProjectListController::openNotesWindowInColumn(int column)
{
    const auto project = selectedProject();
    if (!project)
        return;
    const QRect cell = m_table->visualRect(m_model->index(m_model->rowOf(project->uniqueIdentifier()), column));
    const QPoint origin = m_table->viewport()->mapToGlobal(cell.topLeft());
    // Who the notes belong to, for when the pop-up closes.
    auto *editor = new QObject(this);
    editor->setProperty("projectId", project->uniqueIdentifier());
    editor->setProperty("clientId", project->clientIdentifier());
    ZYRPopUpTextView *view = ZYRPopUpTextView::open(m_table->window(), QRect(origin, notesWindowSize(m_table->horizontalHeader()->sectionSize(column))),
                                                    project->projectNotes(), this, editor);
    // The carrier of the identifiers goes when the text view goes; deleteLater lets a handler that
    // is still using it finish first.
    connect(view, &QObject::destroyed, editor, &QObject::deleteLater);
}

// Sends the text only when the registry still finds the project and the text differs from its
// notes. The identifiers come from the editor object, so a moved selection does not redirect the
// notes.
void ProjectListController::closeNotesWindow(ZYRPopUpTextView *textView, QObject *editor)
{
    if (textView && editor) {
        const QString projectId = editor->property("projectId").toString();
        const auto project = m_registry.projectForId(projectId);
        if (project && project->projectNotes() != textView->toPlainText())
            projectWithId(projectId, editor->property("clientId").toString(), textView->toPlainText(), u"projectNotes"_s);
    }
    ChildWindows::ofMainWindow().closeChildWindows();
    // A text view placed inside the table's own window must not take that window down with it.
    if (textView && textView->window() != m_table->window())
        textView->window()->close();
}

bool ProjectListController::closeNotesWindow()
{
    ChildWindows::ofMainWindow().closeChildWindows();
    return true;
}

// The identifiers and the key are captured by value, so the chosen date goes to the project whose
// cell was opened. The starting date is looked up when the picker asks, from the copy held then.
void ProjectListController::openCalendarWindowInColumn(int column)
{
    const auto project = selectedProject();
    if (!project)
        return;
    const QString key = ProjectListModel::columnIdentifier(column);
    const QString projectId = project->uniqueIdentifier();
    const QString clientId = project->clientIdentifier();
    const QRect cell = m_table->visualRect(m_model->index(m_model->rowOf(projectId), column));
    ZYRPopUpCalendarController::sharedPopUpCalendarController().showDatePickerOnView(
        m_table->viewport(), cell,
        [this, projectId, key] {
            const auto shown = m_registry.projectForId(projectId);
            return shown ? shown->valueForKey(key).toDateTime() : QDateTime();
        },
        [this, projectId, clientId, key](const QDateTime &date) { projectWithId(projectId, clientId, date, key); });
}

// Hands the selection on even when nothing was sent or the edit was refused, which puts the stored
// code back into the pane. Passing false leaves the undo stack alone, so the change just made can
// be undone.
void ProjectListController::projectTypeChanged(int code)
{
    const auto project = selectedProject();
    if (!project)
        return;
    if (project->projectDisplayCode() != code)
        projectWithId(project->uniqueIdentifier(), project->clientIdentifier(), code, u"projectDisplayCode"_s);
    updateInfoField();
    handOnSelection(false);
}

// selectedProjects returns its own list, so the loop goes on undisturbed if a send replaces copies
// or reloads the rows. Each project that changes gets its own undo step.
void ProjectListController::changeSelectedProjectsToDisplayCode(int code)
{
    for (const auto &project : selectedProjects()) {
        if (project->projectDisplayCode() != code)
            projectWithId(project->uniqueIdentifier(), project->clientIdentifier(), code, u"projectDisplayCode"_s);
    }
    updateInfoField();
    handOnSelection(false);
}

// The discount editor is closed before the switch is sent. The value goes out as 1 or 0, and a
// refused change fills the pane again so that the switch returns to the stored state.
void ProjectListController::discountSwitchChanged(bool on)
{
    const auto project = selectedProject();
    if (!project)
        return;
    m_accessory->discountControl()->editOff();
    m_accessory->discountControl()->setSelected(-1);
    if (!projectWithId(project->uniqueIdentifier(), project->clientIdentifier(), on ? 1 : 0, u"projectDiscounted"_s))
        m_accessory->populateFields(selectedProject());
}
