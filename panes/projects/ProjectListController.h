#pragma once

#include "controls/editors/ZYRPopUpTextView.h"
#include "controls/tables/ListController.h"
#include "controls/windows/ArrowPopupWindow.h"
#include "foundation/calendar/CalendarStore.h"
#include "network/client/NetClientReceivers.h"
#include "panes/clients/ClientListController.h"
#include "panes/projects/ProjectInspectorView.h"
#include "panes/projects/ProjectSpecRegistry.h"
#include "shell/registry/ShellPane.h"
#include "transfer/projects/ProjectFilter.h"
#include "transfer/projects/ProjectSpec.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

#include <memory>
#include <optional>

class ClientSpec;
class JobEventGroupSpec;
struct JobEventExportRow;
class ProjectAccessoryView;
class Defaults;
class ProjectListModel;
class RetainerWindowController;
class SyncOptionsController;
class ProjectsTableView;
class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QModelIndex;
class QPrinter;
class QWidget;

// The project table of the main window: the projects of the clients the client list
// selected, one row a project. It never changes stored projects: it lists the copies
// the data service pushes, sends every edit, insertion and deletion back through the
// client connection, and registers the undo of each edit as "Project Change". The
// selected project goes to the job event list, the to-dos and the file cabinet.
class ProjectListController
    : public QObject
    , public ShellPane
    , public ListController
    , public ProjectListReceiver
    , public NotesPopUpDelegate
{
    Q_OBJECT

public:
    // The primary order of the rows: a column's key and its direction.
    using SortDescriptor = ClientListController::SortDescriptor;

    // The search types of the main window's search field that search projects.
    enum SearchType { NameSearch = 1, NumberSearch = 2, NotesSearch = 3, ClientNameSearch = 4 };

    static const QString SortDescriptorKey; // "projectsSortDescriptor"
    static const QString ClientColumnWidthKey; // "clientTableColumnWidth"
    static const QString ClientColumnIndexKey; // "clientTableColumnIndex"
    static const QString SelectedProjectKey; // "selectedProjectIdentifier"
    static const QString UpdateQuickTimerProjects; // "updateQuickTimerProjects"
    // Present and not 1: dates are typed into their cells rather than picked.
    static const QString EditDatesWithCalendarKey; // "editDatesWithCalendar"
    // Deleting this many projects or more drives the progress bar.
    static constexpr int ProgressFromCount = 50;

    // Installs itself as the receiver of the project pushes and registers as the project
    // list pane; undone when it dies. `defaults` null: the standard user defaults.
    explicit ProjectListController(Defaults *defaults = nullptr, QObject *parent = nullptr);
    ~ProjectListController() override;

    // The live instance, or null.
    static ProjectListController *sharedInstance();
    // The registered copy of the identifier, or null.
    static std::shared_ptr<ProjectSpec> projectForId(const QString &identifier);

    ProjectsTableView *tableView() const { return m_table; }
    ProjectListModel *model() const { return m_model; }
    const ProjectSpecRegistry &registry() const { return m_registry; }
    QMenu *projectsMenu() const { return m_projectsMenu; }

    // The listed copies in table order, and those the filters and the search hide.
    const QList<std::shared_ptr<ProjectSpec>> &projects() const;
    QList<std::shared_ptr<ProjectSpec>> hiddenProjects() const;
    // The clients whose projects are listed (All Clients given as its clients).
    QList<std::shared_ptr<ClientSpec>> currentClients() const { return m_currentClients; }

    // Selection.
    std::shared_ptr<ProjectSpec> selectedProject() const;
    QList<std::shared_ptr<ProjectSpec>> selectedProjects() const;
    // Replaces the selection; false when the project is not listed.
    bool selectProject(const std::shared_ptr<ProjectSpec> &project);
    // True only when every project was listed.
    bool selectProjects(const QList<std::shared_ptr<ProjectSpec>> &projects);
    void selectAllProjects() override;
    // The project last selected for the last current client, or none.
    void selectLastSelectedProject();
    bool estimateSelected() const;
    QString invoiceActionTitle() const;

    // The undoable edit: sends the value and registers its undo. False (after the "Server
    // Error" alert and a reload) when the service refused it, or (after the permissions
    // alert) when the user's rules forbid editing projects.
    bool projectWithId(const QString &projectId, const QString &clientId, const QVariant &value, const QString &key);

    // Sends the value without undo (the inspector, the notes and rate editors); false after
    // the permissions alert when the rules forbid editing projects, or after the "Server
    // Error" alert.
    bool sendWithoutUndo(const QString &projectId, const QString &clientId, const QVariant &value, const QString &key);

    // The pop-up inspector of the selected project, at a point of the table's window.
    ArrowPopupWindow *inspectorWindow() const { return m_inspector; }
    ProjectInspectorView *inspectorView() const { return m_inspectorView; }
    void closePopupInspector();
    // The pane under the table.
    ProjectAccessoryView *accessoryView() const { return m_accessory; }

    // A double-click with Alt held on a cell of the selected row: the notes pop-up, the
    // date picker, or an edit in place where the column takes one.
    void editCellInPlace(const QModelIndex &index);
    void openNotesWindowInColumn(int column);
    void openCalendarWindowInColumn(int column);
    // The notes pop-up over a column that wide.
    static QSize notesWindowSize(int columnWidth);

    // The list of events the selected projects show: 0 work, 1 estimate.
    void projectTypeChanged(int code);
    void showWorkEventsForCurrentProject() { projectTypeChanged(ProjectSpec::WorkList); }
    void showEstimateEventsForCurrentProject() { projectTypeChanged(ProjectSpec::EstimateList); }
    void changeSelectedProjectsToDisplayCode(int code);
    void discountSwitchChanged(bool on);

    // Commands.
    void deleteProject();
    // The deposits of the selected projects, in a dialog over the list's window; made on
    // first use.
    void openRetainers();
    RetainerWindowController *retainerWindowController();
    // The calendar-sync sheet of the selected project over the list's window, offering
    // calendar sync's links; OK sets the project's calendar and, with undo, its sync
    // direction. A beep without a selected project or without calendar sync; false when
    // no sheet opened.
    bool showSyncOptions();
    SyncOptionsController *syncOptionsSheet() const;
    // The sheet's choices for the project: its calendar link, then its sync direction.
    void applySyncOptions(const QString &projectId, const SyncOptionsController &sheet);
    // Deletes the selected projects without asking.
    void deleteObjectFromKeyDown();
    // Prints the table fitted to the page.
    void printTable(QPrinter &printer);

    // --- Exports and actions on the selected projects ---
    static const QString TabSeparatedFilter; // "Tab-separated text (*.txt)"
    static const QString QifFilter; // "QIF (*.qif)"
    // Asks for a file and writes the export into it, QIF text for a ".qif" name or the QIF
    // filter, tab-separated text otherwise; the "Export" alert without a selection. When the
    // job events of a selected project cannot be read, an alert says so and nothing is written.
    void exportSelectedProjects();
    // The job events of the selected projects in row order, a group as its children: one
    // tab-separated line each, in UTF-8 as the file holds it. Nothing without a selection,
    // or (with `failure` told why) when a project's job events cannot be read.
    std::optional<QByteArray> tabDelimitedFromSelectedProjects(QString *failure = nullptr) const;
    static QString tabDelimitedJobEvent(const JobEventExportRow &jobEvent);
    // The same events as QIF text in UTF-8, a header before each project's.
    std::optional<QByteArray> qifStringFromSelectedProjects(QString *failure = nullptr) const;
    static QString qifHeaderForProject(const ProjectSpec &project);
    static QString qifStringFromJobEvent(const JobEventExportRow &jobEvent);
    // An all-day event on each selected project's due date in the calendar, named and
    // noted as the project is; at the first that cannot be made (or without a calendar) a
    // beep and the "Error" alert, and the rest are left. False then.
    bool makeiCalDueDate(const std::optional<CalendarStore::Calendar> &calendar);
    // The selected project to the finance application's account, its earnings as exact
    // decimal text.
    bool makeTransactionInFenro(const QString &accountIdentifier) override;
    // Asks the file manager to show the selected project's file (the older form without
    // extension, else the current one); false when there is none to show.
    bool revealInFinder();
    // Shows the billing pane with the selected project's client alone, its invoices of
    // the selected projects selected; "Invoice Not Found" when there are none.
    void showInvoicesForSelectedProjects();

    // The two text fields under the table.
    QString totalsText() const;
    QString infoText() const;
    void updateInfoField();

    // Filters: the six flags by tag (ProjectFilter::Tag), "showAllProjects" on exactly
    // while no other flag is.
    QVariantMap showProjectOptions() const { return m_options; }
    void setShowProjectOptions(const QVariantMap &options);
    // The user's toggle of one flag; reloads the list.
    void filterProjects(int tag, bool on) override;
    void setFilterButtonStates();
    ProjectFilter projectFiltersPredicate() const;
    QAbstractButton *filterButton(int tag) const { return m_filterButtons.value(tag); }
    // Saves the flags.
    void appWillTerminate();

    // Sorting.
    SortDescriptor sortDescriptor() const { return m_sort; }
    void setSortDescriptor(const SortDescriptor &descriptor);
    // Sorts by the column's key in the stored direction.
    void sortWithIdentifier(const QString &identifier);
    // A click on a column's header: ascending by that column, or the other way round
    // when the rows are sorted by it already.
    void columnClicked(const QString &identifier);

    // ShellPane
    QWidget *paneView() override;
    bool isFirstResponderController() const override;
    void updateForPermissionSettings(const QVariantMap &rules) override;
    // Asks for a printer, then prints the table.
    bool printDocument() override;
    bool answersPrintDocument() const override { return true; }
    bool setColumnMenuItem(QAction *item) override;
    int selectedItemCount() const override;
    int selectedProjectDisplayCode() const override;
    void beginSearch(const QString &text, int searchType) override;
    void setCurrentClients(const QList<std::shared_ptr<ClientSpec>> &clients) override;
    bool showProject(const std::shared_ptr<ProjectSpec> &project) override;
    bool showProjects(const QList<std::shared_ptr<ProjectSpec>> &projects) override;
    const InterfaceHooks *interfaceHooks() const override { return &m_registry; }

    // ListController
    bool selectProjectDrawer() override { return false; }
    bool addNewProject() override;
    bool closeNotesWindow() override;
    bool showPopUpInspectorAtPoint(const QPoint &point) override;
    bool getInfo() override;
    int selectedClientCount() const override;

    // NotesPopUpDelegate: the pop-up's notes go to its project as an undoable edit.
    void closeNotesWindow(ZYRPopUpTextView *textView, QObject *editor) override;

    // ProjectListReceiver: the service's pushes.
    void insertInProjectSpecs(const std::shared_ptr<ProjectSpec> &project, qint64 index, bool moreComing) override;
    void removeInProjectSpecs(const QString &projectIdentifier, qint64 index) override;
    void projectChanged(const std::shared_ptr<ProjectSpec> &project, const QString &clientIdentifier) override;
    void updateProjectTotalsField() override;
    void selectionDidChange() override;

Q_SIGNALS:
    // The project the other panes and the inspector now show; null for none.
    void selectedProjectChanged(const std::shared_ptr<ProjectSpec> &project);
    // The selected project's copy was replaced by a pushed one.
    void selectedProjectRefreshed(const std::shared_ptr<ProjectSpec> &project);

private:
    // The start date sorts by default; the rule that guards every edit of a project.
    static const QString StartDateKey;
    static const QString EditProjectsRule;

    void buildView();
    void buildMenu();
    void buildExportMenu();
    // Every selected project's job events as the export writes them, a group given as its
    // children; nothing, with `failure` told why, when the service sent a project's none
    // (refused, timed out, or the project gone): an export without it would pass for whole.
    std::optional<QList<std::pair<std::shared_ptr<ProjectSpec>, QList<JobEventExportRow>>>> exportedJobEvents(QString *failure) const;
    void validateMenu();
    void readDefaults();
    // Sends an edit typed in a cell of the row.
    void editRow(int row, const QString &key, const QVariant &value);
    bool sendEdit(const QString &projectId, const QString &clientId, const QVariant &value, const QString &key);
    // Hands the selection on; `byUser` drops the undo actions first.
    void handOnSelection(bool byUser);
    // Lists the copies that pass the filters and the search, in the current order.
    void showPassing();
    bool passesSearch(const ProjectSpec &project) const;
    void applyFilter();
    void sortPassing();
    void sortRows();
    QSet<const ProjectSpec *> listedSet() const;
    void showSortIndicator();
    // Restores the invariant of the flags; true when it changed them.
    bool updateFilterButtons();
    void reload();
    // Whether All Clients is among the clients handed to the list.
    bool showsAllClients() const;
    // Asks the service for the client's projects; false after the "Network Error" alert.
    bool requestProjectsOf(const std::shared_ptr<ClientSpec> &client);
    // All Clients lists the projects of clients added after it was chosen.
    void clientsArrived(const QList<std::shared_ptr<ClientSpec>> &clients);
    // Applies the flags anew to the projects of the last load.
    void refilter();
    void storeClientColumn();
    void placeClientColumn(bool shown);
    void selectRows(const QList<int> &rows);
    bool ruleIsSet(const QString &rule) const;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The point in the table's window at the cell of the selected row in that column.
    QPoint cellPoint(int column) const;
    void raisedEditorCommitted(const QString &key, const QVariant &value);

    Defaults &m_defaults;
    ProjectSpecRegistry m_registry;
    ProjectListModel *m_model = nullptr;
    QPointer<QWidget> m_view;
    ProjectsTableView *m_table = nullptr;
    // Watched for Alt double-clicks.
    QPointer<QWidget> m_viewport;
    ProjectAccessoryView *m_accessory = nullptr;
    QPointer<ArrowPopupWindow> m_inspector;
    QPointer<ProjectInspectorView> m_inspectorView;
    QLabel *m_infoField = nullptr;
    QLabel *m_totalField = nullptr;
    QMenu *m_projectsMenu = nullptr;
    RetainerWindowController *m_retainers = nullptr;
    QAction *m_retainerItem = nullptr;
    QAction *m_classicInvoiceItem = nullptr;
    QPointer<SyncOptionsController> m_syncSheet;
    QAction *m_syncOptionsItem = nullptr;
    QList<QAbstractButton *> m_filterButtons;
    QList<QAction *> m_filterItems;
    QAction *m_addItem = nullptr;
    QAction *m_deleteItem = nullptr;
    // The commands that act on the selected projects.
    QList<QAction *> m_selectionItems;
    // The copies that pass the status filters, in table order; the listed ones are those
    // of them that also pass the search.
    QList<std::shared_ptr<ProjectSpec>> m_passing;
    QList<std::shared_ptr<ProjectSpec>> m_statusHidden;
    QList<std::shared_ptr<ClientSpec>> m_handedClients;
    QList<std::shared_ptr<ClientSpec>> m_currentClients;
    // The clients whose projects this showing asked for.
    QSet<QString> m_askedClients;
    std::shared_ptr<ClientSpec> m_currentClient;
    QVariantMap m_options;
    SortDescriptor m_sort;
    QString m_searchText;
    int m_searchType = 0;
    bool m_loading = false;
    bool m_ignoreFilterBecauseOfInsert = false;
    int m_programmaticSelection = 0;
    ProjectListReceiver *m_previousReceiver = nullptr;
};
