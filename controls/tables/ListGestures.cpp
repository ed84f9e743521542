/*
 * Carries out the mouse and key gestures of the editing lists according to the rules set in the
 * object's fields. EditingList calls press and doubleClick before the view's own handling, and
 * gives the view a key only when key answers false. The methods are const and remember nothing
 * from one gesture to the next.
 */
#include "controls/tables/ListGestures.h"

#include "controls/shared/ChildWindows.h"
#include "controls/shared/StopEditing.h"
#include "controls/tables/ListController.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace {

bool hasSelectedRow(const QAbstractItemView &view)
{
    // A view without a model has no selection model and counts as having nothing selected.
    return view.selectionModel() && view.selectionModel()->hasSelection();
}

bool windowHasChildWindows(const QAbstractItemView &view)
{
    const ChildWindows &children = ChildWindows::ofMainWindow();
    // A list in any window other than the registry's parent answers false, whatever is open over
    // the main window.
    return children.parentWindow() == view.window() && children.hasChildWindows();
}

} // namespace

void ListGestures::press(QAbstractItemView &view, ListController *controller) const
{
    if (controller) {
        if (before == BeforeClick::JobEventDrawer)
            controller->selectJobEventDrawer();
        if (before == BeforeClick::ProjectDrawer) {
            controller->selectProjectDrawer();
            controller->closeNotesWindow();
        }
    }
    // Posted after the controller's calls, and also without a controller. With the view as object,
    // an observer that gave this view as its self skips the post; the anonymous one reaches every
    // observer.
    if (post == StopEditingPost::FromList)
        StopEditing::post(&view);
    else if (post == StopEditingPost::Anonymous)
        StopEditing::post();
}

void ListGestures::doubleClick(QAbstractItemView &view, ListController *controller, const QMouseEvent &event) const
{
    // Read before press, whose controller calls and stop notification may change the selection.
    const bool rowSelected = hasSelectedRow(view);
    press(view, controller);
    if (!controller)
        return;
    // The selection decides here, not what lies under the pointer.
    if (!rowSelected) {
        switch (emptyDoubleClick) {
        case EmptyDoubleClick::AddJobEvent:
            controller->addNewJobEvent();
            break;
        case EmptyDoubleClick::AddProject:
            // A new project needs exactly one selected client; with none or several the
            // double-click does nothing.
            if (controller->selectedClientCount() == 1)
                controller->addNewProject();
            break;
        case EmptyDoubleClick::AddToDo:
            controller->addToDo();
            break;
        case EmptyDoubleClick::NewTimedEvent:
            controller->newTimedEvent();
            break;
        case EmptyDoubleClick::Nothing:
            break;
        }
        return;
    }
    // Alt holds back the inspector only; the adding above does not look at it.
    if (event.modifiers() & Qt::AltModifier)
        return;
    const bool inspector
        = rowDoubleClick == RowDoubleClick::Inspector || (rowDoubleClick == RowDoubleClick::InspectorWithClients && controller->selectedClientCount() > 0);
    // The event's position is relative to the viewport, while the controller gets it in the
    // window's coordinates.
    if (inspector)
        controller->showPopUpInspectorAtPoint(view.viewport()->mapTo(view.window(), event.position().toPoint()));
}

bool ListGestures::key(QAbstractItemView &view, ListController *controller, QKeyEvent &event) const
{
    if (keysToCellBeingEdited) {
        const QModelIndex edited = view.currentIndex();
        QWidget *editor = edited.isValid() ? view.indexWidget(edited) : nullptr;
        const QWidget *focus = QApplication::focusWidget();
        // A key the editor itself passed on is not handed back to it.
        if (editor && focus != editor && !editor->isAncestorOf(focus)) {
            // The edit goes on with this key, so Delete while typing never deletes the row.
            editor->setFocus(Qt::OtherFocusReason);
            // sendEvent does not follow focus proxies, so an editor that leaves its typing to an
            // inner widget needs the key sent there.
            QCoreApplication::sendEvent(editor->focusProxy() ? editor->focusProxy() : editor, &event);
            return true;
        }
    }
    // Comes after the open editor, which has the first claim on the key, and before the delete
    // rules, so here Delete goes to the window too.
    if (keysToWindowWithChildWindows && windowHasChildWindows(view)) {
        QCoreApplication::sendEvent(view.window(), &event);
        return true;
    }
    const bool deleteKey = event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete;
    if (!deleteKey || !controller)
        return false;
    // The local deleteKey hides the rule of the same name, hence this->. The first two rules need
    // a selection and answer what the controller answers, so a refused delete goes on to the view.
    // The next two take the key whatever the selection or the answer.
    switch (this->deleteKey) {
    case DeleteKey::DeleteJobEvent:
        return hasSelectedRow(view) && controller->deleteJobEvent();
    case DeleteKey::RemoveToDo:
        return hasSelectedRow(view) && controller->removeToDo();
    case DeleteKey::RemoveEvent:
        controller->removeEvent();
        return true;
    case DeleteKey::RemoveByTableViewKeyDown:
        controller->removeByTableViewKeyDown();
        return true;
    case DeleteKey::List:
        break;
    }
    return false;
}

bool ListGestures::tabEndsJobEventEdit(const QStringList &displayOrder, int editedIndex, bool groupRow)
{
    // A position outside the list gives an empty string, which equals no column name, so the last
    // column has no neighbour to run into.
    const auto at = [&](int i) { return i >= 0 && i < displayOrder.size() ? displayOrder.at(i) : QString(); };
    const QString edited = at(editedIndex);
    // With jobEventName followed by jobEventNotes, Tab in the name (index 0) ends the edit, while
    // in the notes (index 1, nothing after) it does not. Tab in the earnings ends it wherever that
    // column stands.
    if (at(editedIndex + 1) == u"jobEventNotes"_s || at(editedIndex + 1) == u"jobEventEarnings"_s || edited == u"jobEventEarnings"_s)
        return true;
    // In a group row the name ends the edit whatever column follows.
    return groupRow && edited == u"jobEventName"_s;
}
