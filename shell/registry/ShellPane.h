#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class ClientSpec;
class ProjectSpec;
class InterfaceHooks;
class JobEventGroupSpec;
class QAction;
class QWidget;

// What the shell asks of a pane controller (a list of the main window or a tab of its info
// pane). A pane derives from it and registers in the PaneRegistry; every member has an
// answer for a pane that has nothing to do with it.
class ShellPane
{
public:
    virtual ~ShellPane() = default;

    // The view the main window shows for the pane; null for none.
    virtual QWidget *paneView() { return nullptr; }
    // Whether the pane's table has the keyboard focus.
    virtual bool isFirstResponderController() const { return false; }
    // Hides and shows the columns the user's rules guard.
    virtual void updateForPermissionSettings(const QVariantMap &rules);
    // Commands routed to the list with the focus; false when the pane does not answer them.
    virtual bool getInfo() { return false; }
    virtual bool printDocument() { return false; }
    // The search field's text (empty when cleared) and the search type (0 clients).
    virtual void beginSearch(const QString &text, int searchType);
    // The billing pane: whether it is the visible tab.
    virtual void setIsSelectedPane(bool selected);
    // The client list: requests all clients again, keeping the selection.
    virtual void refreshClientsMaintainSelection() { }
    // The client list: tells its selection again to whoever follows it (the check-out).
    virtual void postClientSelection() { }
    // The project list and the billing pane: the clients the client list has selected
    // (a group's members, or All Clients alone); empty for none.
    virtual void setCurrentClients(const QList<std::shared_ptr<ClientSpec>> &clients);
    // The job event list, the to-dos and the file cabinet: the project the project list
    // has selected, null for none; `reload` fetches what the pane shows of it again.
    virtual void setCurrentProject(const std::shared_ptr<ProjectSpec> &project, bool reload);
    // The client list: selects the client and the project of a project file in the data
    // folder; false when it names no listed project.
    virtual bool openProjectFile(const QString &path);
    // The project list: shows every project of its clients and selects this one alone;
    // false when it is not listed.
    virtual bool showProject(const std::shared_ptr<ProjectSpec> &project);
    // The project list: shows every project of its clients and selects these; false when
    // one of them is not listed.
    virtual bool showProjects(const QList<std::shared_ptr<ProjectSpec>> &projects);
    // The billing pane: the client list's copy of a client was replaced by the service's
    // newer one.
    virtual void listedClientChanged(const std::shared_ptr<ClientSpec> &client);
    // The client list: the selected rows, kept at quit.
    virtual QList<int> selectedRows() const { return {}; }
    // What the menus' rules read of the pane. The number of selected rows (projects, job
    // events, activities).
    virtual int selectedItemCount() const { return 0; }
    // The billing pane: whether the last selected activity is a payment.
    virtual bool selectedActivityIsPayment() const { return false; }
    // The project list: the display code of the first selected project (1 an estimate).
    virtual int selectedProjectDisplayCode() const { return 0; }
    // Whether printDocument() prints anything of this pane.
    virtual bool answersPrintDocument() const { return false; }
    // A list that keeps its columns hangs its column menu under the menu-bar item; false
    // for a pane without one.
    virtual bool setColumnMenuItem(QAction *item);
    // The billing pane: shows every activity and selects those with these identifiers;
    // false when none of them is listed.
    virtual bool showAccountActivities(const QStringList &identifiers);
    // The billing pane: turns the filter of the tag on or off as its button does (0 every
    // activity, 3 reminders, 7 overdue invoices).
    virtual void filterAccountActivities(int tag, bool on);
    // The billing pane: selects the overdue invoice of the latest date when it is shown; a
    // list still being fetched selects it when it arrives. False when nothing was selected
    // now.
    virtual bool selectMostRecentOverdueInvoice() { return false; }
    // The project list: turns the filter flag of the tag on or off as its button does
    // (ProjectFilter::Tag) and shows the buttons' new states.
    virtual void filterProjects(int tag, bool on);
    // The project list: selects every row it shows.
    virtual void selectAllProjects() { }
    // The list with the focus sends its selection to the finance application's account;
    // false when the pane does not.
    virtual bool makeTransactionInFenro(const QString &accountIdentifier);
    // The Edit menu's commands on the job event list: false when the pane does not answer
    // them. canPaste() tells whether the pasteboard holds what paste() takes.
    virtual bool copy() { return false; }
    virtual bool cut() { return false; }
    virtual bool paste() { return false; }
    virtual bool canPaste() const { return false; }
    // The job event list: the event of its last selected row, null for none.
    virtual std::shared_ptr<JobEventGroupSpec> selectedJobEvent() const { return nullptr; }
    // The job event list: adds the last preset of the name (or a timed event so named) and
    // answers its identifier; empty when nothing was added.
    virtual QString addCustomJobEventWithName(const QString &name);
    // The to-do list: the menu bar's commands on it (a filter state 0 completed, 1 open,
    // 2 all); false when the pane does not answer them.
    virtual bool addToDo() { return false; }
    virtual bool removeToDo() { return false; }
    virtual bool makeCalendarToDo() { return false; }
    virtual bool importCalendarToDos() { return false; }
    virtual bool filterToDos(int state);
    // The to-do list: whether it shows a project.
    virtual bool hasCurrentProject() const { return false; }
    // The to-do list: the to-dos it shows (0 completed, 1 open, 2 all).
    virtual int toDoFilterState() const { return 2; }
    // The members of the interface hooks the pane answers; null for none.
    virtual const InterfaceHooks *interfaceHooks() const { return nullptr; }
};
