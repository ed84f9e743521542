#pragma once

#include <QStringList>

class ListController;
class QAbstractItemView;
class QKeyEvent;
class QMouseEvent;

// The mouse and key rules that the editing lists share, each list choosing its own: what
// a click tells the controller and the drawn editors, what a double-click on empty space
// or on a selected row asks for, and where the Delete key goes.
struct ListGestures
{
    enum class StopEditingPost { FromList, Anonymous, None };
    enum class BeforeClick { Nothing, JobEventDrawer, ProjectDrawer };
    enum class EmptyDoubleClick { Nothing, AddJobEvent, AddProject, AddToDo, NewTimedEvent };
    enum class RowDoubleClick { Nothing, Inspector, InspectorWithClients };
    enum class DeleteKey { List, DeleteJobEvent, RemoveToDo, RemoveEvent, RemoveByTableViewKeyDown };

    StopEditingPost post = StopEditingPost::FromList;
    BeforeClick before = BeforeClick::Nothing;
    EmptyDoubleClick emptyDoubleClick = EmptyDoubleClick::Nothing;
    RowDoubleClick rowDoubleClick = RowDoubleClick::Nothing;
    DeleteKey deleteKey = DeleteKey::List;
    // While a cell is being edited, keys go to its editor (nothing is deleted).
    bool keysToCellBeingEdited = false;
    // While an attached pop-up is open, keys go to the window (nothing is deleted).
    bool keysToWindowWithChildWindows = false;

    // Before the view handles a press.
    void press(QAbstractItemView &view, ListController *controller) const;
    // Before the view handles a double-click; the selection is read before the view
    // changes it.
    void doubleClick(QAbstractItemView &view, ListController *controller, const QMouseEvent &event) const;
    // True when the key was taken here.
    bool key(QAbstractItemView &view, ListController *controller, QKeyEvent &event) const;

    // Whether Tab from the edited column of a job event outline ends the edit on its row
    // instead of moving on: into the notes or the earnings, out of the earnings, or from the name of a
    // group. Columns are given by identifier in display order.
    static bool tabEndsJobEventEdit(const QStringList &displayOrder, int editedIndex, bool groupRow);
};
