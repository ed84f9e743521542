#pragma once

#include "controls/tables/ListController.h"
#include "controls/windows/ArrowPopupWindow.h"
#include "network/client/NetClientReceivers.h"
#include "panes/todos/ToDoInspectorView.h"
#include "shell/registry/ShellPane.h"
#include "transfer/projects/ProjectSpec.h"
#include "transfer/projects/ProjectToDoSpec.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class Defaults;
class NetClientGateway;
class ProjectToDo;
class QAction;
class QComboBox;
class QMenu;
class QModelIndex;
class QToolButton;
class ToDoListModel;
class ToDoTableView;

// The To-Dos tab of the info pane: the to-dos of the project the project list selected.
// It never changes a stored to-do: every change is a request to the data service, with
// undo, and comes back as a push that the pane applies by identifier to its registry and
// list. It keeps all of the project's to-dos and lists those the filter lets through.
// The server's own to-do pane derives from it, so the working members are virtual.
class ToDoController
    : public QObject
    , public ShellPane
    , public ListController
    , public ToDoListReceiver
{
    Q_OBJECT

public:
    // What "toDoFilterState" lists.
    enum FilterState { CompletedOnly = 0, OpenOnly = 1, AllToDos = 2 };
    Q_ENUM(FilterState)

    static const QString FilterStateKey; // "toDoFilterState"

    // Installs itself as the receiver of the to-do pushes and registers as the to-do
    // pane; undone when it dies. `defaults` null: the standard user defaults.
    explicit ToDoController(Defaults *defaults = nullptr, QObject *parent = nullptr);
    ~ToDoController() override;

    // The registry of to-do copies by identifier. It keeps every copy ever listed until a
    // push removes it.
    static void addProjectToDoSpec(const ProjectToDoSpecPtr &toDo);
    static void removeProjectToDoSpec(const ProjectToDoSpecPtr &toDo);
    static ProjectToDoSpecPtr registeredToDo(const QString &identifier);
    // Tests: empties the registry.
    static void resetRegistry();

    ToDoTableView *tableView() const { return m_table; }
    ToDoListModel *model() const { return m_model; }
    QComboBox *filterPopUp() const { return m_filterPopUp; }
    QToolButton *iCalButton() const { return m_iCalButton; }
    std::shared_ptr<ProjectSpec> currentProject() const { return m_currentProject; }
    // The listed to-dos, in table order.
    const QList<ProjectToDoSpecPtr> &toDos() const;
    // Every to-do of the project, listed or not, in the list's order.
    const QList<ProjectToDoSpecPtr> &allToDos() const { return m_allToDos; }
    bool usesServerToDoItems() const { return m_usesServerToDoItems; }
    ProjectToDoSpecPtr selectedToDoSpec() const;
    QList<ProjectToDoSpecPtr> selectedToDos() const;
    bool selectToDo(const QString &identifier);

    // The project whose to-dos are listed; `reload` asks the data service for them again.
    void setCurrentProject(const std::shared_ptr<ProjectSpec> &project, bool reload) override;
    void reloadToDos();
    // The project's whole list, as the service sends it: registered, in the order the
    // sort arrow shows, and filtered.
    void setToDos(const QList<ProjectToDoSpecPtr> &toDos);

    // --- Filter ---
    int filterState() const;
    // Stores the state (0 completed, 1 open, 2 all) and lists again, keeping the selected
    // to-dos selected while they stay listed.
    virtual void toDoFilterChanged(int state);
    void filterToDoItems();

    // --- Sorting ---
    // A click on a column's header: the comparison named after the column, "Ascending" on
    // the first click and the other way on the next.
    void tableColumnClicked(int column);
    // Sorts by the column in the direction its arrow gives; "completed" for empty.
    virtual void sortWithIdentifier(const QString &identifier);
    // The comparison name last sent ("priorityImageAscending:"), empty before any sort.
    QString sortKey() const { return m_sortKey; }

    // --- Editing ---
    // The one change of one value of a to-do: refused (with the server alert) for server
    // to-dos and while checked out unless the key is "completed"; nothing for an unchanged
    // value; otherwise sent, and undoable as "To Do Change" once the service took it. A
    // change the service refused gets an alert and the list again.
    virtual bool toDoWithId(const QString &identifier, const QVariant &value, const QString &key, const QString &projectIdentifier);
    // A value edited in the table: the priority column moves the to-do on to its next
    // priority (0, 9, 5, 1, 0).
    bool setCellValue(const ProjectToDoSpecPtr &toDo, const QString &column, const QVariant &value);
    // Whether the cell may be edited in place: only with Option held, and with server
    // to-dos only the completion (the others run the server alert).
    virtual bool shouldEditTableColumn(int column, bool optionHeld);
    bool addToDo() override;
    // The undoable "Add To Do" of a new to-do at the index of the project's list (-1 the end).
    virtual bool insertInToDos(const std::shared_ptr<ProjectToDo> &toDo, qint64 index);
    bool removeToDo() override;
    // The undoable "Delete To Do".
    virtual bool removeInToDos(const ProjectToDoSpecPtr &toDo, qint64 index);
    // Whether to-dos other than their completion may be changed now.
    bool mayEditToDos() const;
    void runServerAlertPanel();

    // --- Inspector ---
    bool showPopUpInspectorAtPoint(const QPoint &point) override;
    void closePopupInspector();
    bool getInfo() override;
    ArrowPopupWindow *popupInspector() const { return m_popup; }
    ToDoInspectorView *popupInspectorView() const { return m_popupView; }
    // Enables the inspector's fields; never with server to-dos in a network client.
    void setFieldsEditable(bool editable);
    void setHasDueDate(bool on);
    void setDueDate(const QDateTime &dueDate);
    void showDueDatePicker();

    // --- Calendar ---
    // "Make Calendar To Do" and "Import Calendar To Dos".
    QMenu *iCalMenu() const { return m_iCalMenu; }
    // Adds each selected to-do to the project's calendar of the calendar store, else the
    // one chosen for calendar actions; stops at the first that fails.
    virtual void makeiCalToDo();
    // The to-dos of the project's calendar that the project does not hold yet, through
    // calendar sync's import, each added as "Add To Do".
    virtual void importiCalToDos();

    // ShellPane
    QWidget *paneView() override;
    bool isFirstResponderController() const override;
    int selectedItemCount() const override;
    // The menu bar's commands.
    bool makeCalendarToDo() override;
    bool importCalendarToDos() override;
    bool filterToDos(int state) override;
    bool hasCurrentProject() const override { return m_currentProject != nullptr; }
    int toDoFilterState() const override { return filterState(); }

    // ToDoListReceiver: the service's pushes.
    void insertInToDosFromServer(const ProjectToDoSpecPtr &toDo, qint64 index) override;
    void removeInToDosFromServer(const ProjectToDoSpecPtr &toDo, qint64 index) override;
    void replaceToDoWithIdFromServer(const QString &identifier, const ProjectToDoSpecPtr &toDo) override;
    void setUsesServerToDoItems(bool uses) override;
    ProjectToDoSpecPtr projectToDoSpecWithId(const QString &identifier) const override;

    static NetClientGateway toDosGateway();

protected:
    // The pop-up inspector goes with the pane that shows its to-do.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The project's to-dos as the list takes them, and the order the sort names kept for
    // them: the data service's in a client.
    virtual QList<ProjectToDoSpecPtr> fetchToDos(const ProjectSpec &project);
    virtual void sortProjectToDos(const QString &sortKey, const QString &projectIdentifier);

private:
    void buildView();
    void validateCommands();
    void selectionDidChange();
    void showSortIndicator();
    void sortAll();
    void connectInspector(ToDoInspectorView *inspector);
    void refillInspector();
    void updateAssignedToColumn();
    bool isListed(const ProjectToDoSpec &toDo) const;
    QString currentProjectId() const;
    // Sends without recording; false after the alert and the reload when the service did
    // not answer with its push.
    bool sendChange(const QString &identifier, const QVariant &value, const QString &key, const QString &projectIdentifier);
    bool sendPresence(const QVariantMap &values, qint64 index, const QString &projectIdentifier, bool present);
    // Runs `send` waiting for the push of `identifier`; false after the alert and the
    // reload when it did not come.
    bool awaitPush(const QString &identifier, const std::function<bool()> &send);
    void refused();
    void editCellInPlace(const QModelIndex &index);

    Defaults &m_defaults;
    ToDoListModel *m_model = nullptr;
    QPointer<QWidget> m_view;
    ToDoTableView *m_table = nullptr;
    QComboBox *m_filterPopUp = nullptr;
    QToolButton *m_iCalButton = nullptr;
    QMenu *m_iCalMenu = nullptr;
    QAction *m_makeiCalToDo = nullptr;
    QAction *m_importiCalToDos = nullptr;
    QPointer<ArrowPopupWindow> m_popup;
    QPointer<ToDoInspectorView> m_popupView;
    std::shared_ptr<ProjectSpec> m_currentProject;
    QList<ProjectToDoSpecPtr> m_allToDos;
    QString m_sortColumn;
    QString m_sortKey;
    bool m_usesServerToDoItems = false;
    bool m_isAddingNewToDo = false;
    // The push the request in flight waits for: the identifier and what came of it.
    enum class Answer { Waiting, Arrived, Reported };
    QString m_awaited;
    Answer m_answer = Answer::Waiting;
    ToDoListReceiver *m_previousReceiver = nullptr;
};
