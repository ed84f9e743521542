#pragma once

#include "controls/editors/ValueControlControllers.h"
#include "controls/editors/ZYRPopUpTextView.h"
#include "controls/tables/ListController.h"
#include "controls/windows/ArrowPopupWindow.h"
#include "foundation/calendar/CalendarStore.h"
#include "model/jobevents/JobEventGroup.h"
#include "network/client/NetClientReceivers.h"
#include "panes/jobevents/CustomJobEventsController.h"
#include "panes/jobevents/JobEventCommands.h"
#include "panes/jobevents/JobEventEditRules.h"
#include "panes/jobevents/JobEventInspectorView.h"
#include "shell/registry/ShellPane.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/JobEventSortOrder.h"
#include "transfer/projects/ProjectSpec.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMimeData;
class Defaults;
class NetClientGateway;
class JobEventListModel;
class JobEventOutlineView;
class QMenu;
class QModelIndex;
class QTabBar;
class QWidget;

// The job event outline of the main window: the job events of the project the project
// list selected, top-level events and groups with their children. It never changes stored
// job events: it shows the copies the data service pushes (inserted, removed, replaced,
// or the whole list), keeps the class-wide registry of the copies it shows, the order the
// user chose, and the selection and the open groups of each project.
class JobEventListController
    : public QObject
    , public ShellPane
    , public ListController
    , public JobEventListReceiver
    , public NotesPopUpDelegate
{
    Q_OBJECT
    Q_PROPERTY(int countOfJobEvents READ countOfJobEvents NOTIFY countOfJobEventsChanged)
    Q_PROPERTY(QStringList customJobEventNames READ customJobEventNames NOTIFY customJobEventNamesChanged)

public:
    // One key of the order and its direction, stored as documents read it.
    using SortDescriptor = JobEventSortOrder::Step;

    static const QString DockMenuNotification; // "udpateDockMenu"
    static const QString QuickTimerGroupsNotification; // "updateQuickTimerJobEventGroups"
    static const QString StatusMenuNotification; // "updateStatusMenuItem"
    static const QString SelectedJobEventKey; // "selectedJobEventIdentifier"
    static const QString ExpandedJobEventsKey; // "expandedJobEventIdentifiers"
    static const QString StartDateKey; // "jobEventStartDate"
    static const QString EditDatesWithCalendarKey; // "editDatesWithCalendar"
    // After a replace push, the inspector shows the new copy this much later.
    static constexpr int InspectorDelay = 50;

    // Installs itself as the receiver of the job event pushes and registers as the job
    // event list pane; undone when it dies. `defaults` null: the standard user defaults.
    explicit JobEventListController(Defaults *defaults = nullptr, QObject *parent = nullptr);
    ~JobEventListController() override;

    static JobEventListController *sharedInstance();
    // The registry: the list's copy of a job event by identifier, at any level, or null.
    // It outlives project switches; pushes replace and remove its entries.
    static JobEventGroupSpecPtr jobEventSpecForId(const QString &identifier);
    static const QHash<QString, JobEventGroupSpecPtr> &jobEventsDictionary();

    JobEventOutlineView *outlineView() const { return m_outline; }
    // The menu bar's job event menu: the presets window, and presets from the selection.
    QMenu *jobEventsMenu() const { return m_menu; }
    JobEventListModel *model() const { return m_model; }
    // The selected event's fields under the outline.
    JobEventInspectorView *inspectorView() const { return m_inspector; }
    // The Work and Estimate tabs above the outline: choosing one shows that list of the
    // project.
    QTabBar *listTabs() const { return m_listTabs; }
    void listTabChosen(int index);
    // The top-level copies in display order.
    const QList<JobEventGroupSpecPtr> &jobEvents() const { return m_jobEvents; }
    int countOfJobEvents() const { return int(m_jobEvents.size()); }
    std::shared_ptr<ProjectSpec> currentProject() const { return m_currentProject; }
    JobEventGroupSpecPtr selectedJobEvent() const override;
    QList<JobEventGroupSpecPtr> selectedJobEvents() const;
    // Selects the row of the registry's copy; false when it is not shown.
    bool selectJobEvent(const QString &identifier);
    // Starts editing the selected event's name in its row (F2, the menu, a double click on
    // the name); a beep without a selection.
    void renameSelectedJobEvent();
    // The names of the presets, sorted, while the selected event is still untitled.
    QStringList customJobEventNames() const;

    // The project whose events are shown; `reload` asks the data service for them again.
    void setCurrentProject(const std::shared_ptr<ProjectSpec> &project, bool reload) override;
    void refreshJobEvents();

    // Sorting: the order of the rows, stored as the list of {"key", "ascending"} that
    // documents read too.
    QList<SortDescriptor> sortDescriptors() const { return m_sort; }
    void setSortDescriptors(const QList<SortDescriptor> &descriptors);
    // A click on a column's header: ascending by that column, or the other way round when
    // the rows are sorted by it already.
    void columnClicked(const QString &identifier);
    // Sorts by the column in the present direction.
    void sortWithIdentifier(const QString &identifier);

    // Redraws the event's row; while a cell is edited the row waits for the edit to end, so
    // that the editor keeps what the user typed.
    void reloadItem(const JobEventGroupSpecPtr &jobEvent);
    void reloadJobEventWithId(const QString &identifier);
    // Marks the timed events of the selected event's day for the day timeline and tells it.
    void updateTimeline();
    void selectLastSelectedJobEvent();

    // ShellPane
    QWidget *paneView() override;
    bool isFirstResponderController() const override;
    int selectedItemCount() const override;
    void updateForPermissionSettings(const QVariantMap &rules) override;
    const InterfaceHooks *interfaceHooks() const override { return &m_hooks; }

    // JobEventListReceiver: the service's pushes.
    bool insertInJobEvents(const JobEventGroupSpecPtr &jobEvent, const QString &parentIdentifier, qint64 index, const QString &projectIdentifier,
                           bool moreComing) override;
    bool removeInJobEvents(const QString &identifier, const QString &parentIdentifier, qint64 index, const QString &projectIdentifier) override;
    void replaceJobEvent(const QString &identifier, const QString &parentIdentifier, qint64 index, const JobEventGroupSpecPtr &jobEvent) override;
    void setJobEvents(const QList<JobEventGroupSpecPtr> &jobEvents, const QString &projectIdentifier) override;
    void refreshCurrentProject() override;

    // Tests: empties the registry.
    static void resetRegistry();

    // --- Editing ---
    // The one edit of one value of a job event from the interface: registers the undo of
    // "Job Event Change" with the registry's old value, gives a running copy a typed time at
    // once, and sends the change; a refusal shows the "Server Error" sheet and reloads the
    // project's events (false).
    bool jobEventWithId(const QString &eventId, const QString &parentId, const QString &projectId, const QVariant &value, const QString &key);
    // A new kind or new values for the event, made by the service; then the project again.
    bool replaceJobEventOnServer(const QString &identifier, uint type, const QVariantMap &dictionary, const QString &parentId, const QString &projectId);
    // Asks the service to push the current project again (its totals), or without one the
    // project list to show its clients again.
    void requestProjectRefresh();
    void jobEventErrorSheet(const QString &name);

    // The inspector's switches and the type, over the selected rows.
    void changeTaxable(bool on);
    void changeMarkup(bool on);
    void changeNonBillable(bool on);
    // Unbilled → invoiced → paid → unbilled, each selected row from its own state.
    void markAsPaid();
    void changeType(int type);
    // A name chosen or typed in the name column: a preset's name turns the event into that
    // preset, keeping its time, dates, notes and rate; any other name renames it. False
    // when the service did not take the change.
    bool comboBoxDidChangeForItem(const JobEventGroupSpecPtr &jobEvent, const QString &value);
    // A value edited in a cell.
    bool setCellValue(const JobEventGroupSpecPtr &jobEvent, int column, const QVariant &value);
    // What editing the cell does: with Option held the cell may be edited in place, or opens
    // the notes or the calendar pop-up; without it the inspector takes the keyboard.
    JobEventEditRules::CellEdit shouldEditCell(const QModelIndex &index, bool optionHeld);
    void editCellInPlace(const QModelIndex &index, bool optionHeld);

    // Pop-ups over the selected row.
    ArrowPopupWindow *popupInspector() const { return m_popup; }
    JobEventInspectorView *popupInspectorView() const { return m_popupView; }
    void closePopupInspector();
    void commitPopupEditorEditing();
    void commitSelectedJobEventEditing();
    void openNotesWindowInColumn(int column);
    void openCalendarWindowInColumn(int column);
    // The pop-up date picker at `frame` of `view` for the selected event's date under the
    // key; the picked date is an undoable edit.
    void showDatePicker(QWidget *view, const QRect &frame, const QString &key);
    // Sends the inspector's pending edit, then asks the day timeline to set the selected
    // timed event's time from its dates; a beep for any other event.
    void recalculateBillableHours();
    // The point of a column's cell in the selected row, in the outline's window.
    QPoint cellPoint(int column) const;

    // The identifier of the event's group, empty at the top level.
    static QString parentIdOf(const JobEventGroupSpec &event);
    // The client connection's requests.
    static NetClientGateway eventsGateway();

    // Edits of the kit's value controls come through here.
    JobEventEditingController &editingController() { return m_editing; }

    // ListController
    bool showPopUpInspectorAtPoint(const QPoint &point) override;
    bool closeNotesWindow() override;
    // ShellPane: the pop-up inspector of the selected row, or a beep.
    bool getInfo() override;
    // NotesPopUpDelegate: the pop-up's notes go to its event as an undoable edit.
    void closeNotesWindow(ZYRPopUpTextView *textView, QObject *editor) override;

    void runTimerNotSelectedSheet();

    // --- Adding and deleting ---
    // The undoable pair "Add Job Event" / "Delete Job Event" of the copy at the place (the
    // parent's identifier, empty at the top level, and the index there), in the current
    // project. Undo and redo keep the identifier. An "Untitled" event put back on screen
    // opens the pop-up inspector to be named, or with Alt held its name cell.
    void insertInJobEvents(const JobEventGroupSpecPtr &jobEvent, const QString &parentId, qint64 index);
    // The shown events (never a child beside its group) deleted as one batch and one undo
    // step that puts back the service's copies, children and timer logs included, in
    // their places.
    // Whether any of them went.
    bool removeJobEvents(const QList<JobEventGroupSpecPtr> &events);
    struct PresenceSent
    {
        // The places whose change holds on the service.
        QList<JobEventPresenceCommand::Place> taken;
        // The batch did not go through whole: refused (what earlier chunks did is taken
        // back) or left without an answer (what the service did is asked of it). The
        // "Server Error" sheet was shown and the list shows the project again as the
        // service holds it.
        bool failed = false;
    };
    // Job events put into a project (`present`) or taken out of it as one batch of
    // requests; for more than one, the pushes they bring show in one change of the outline.
    PresenceSent sendPresence(const QList<JobEventPresenceCommand::Place> &places, bool present);
    // Runs `send` with the pushes that arrive meanwhile held, then shows them together.
    void withPushesHeld(const std::function<void()> &send);
    // A new event of the project's kind (a payment in a retainer list, timed otherwise), or
    // the "Job Event Error" sheet without a project. The identifiers answer what was added
    // (empty for nothing).
    bool addNewJobEvent() override;
    QString addNewJobEventWithId();
    QString addEventOfThisType(int type);
    // The preset at the tag (from the add menu), or a timed event past the presets.
    QString addNewJobEventFromMenu(int tag);
    // Into the selected group or the selected event's group: the preset at the tag, or an
    // untitled timed event for -1.
    QString addNewChildJobEventFromMenu(int tag);
    // The last preset of the name, or a new timed event with that name (the file cabinet).
    QString addCustomJobEventWithName(const QString &name) override;
    // A new timed event at the end of the selected group, made by the service; no undo.
    void insertNewJobEvent();
    // The default rate and taxes of the presets, or the project's fixed rate.
    void adjustRateOfJobEvent(JobEventGroup &jobEvent) const;
    // False when nothing went because the service refused it or did not answer; a
    // deletion refused here (the permissions alert, a beep without a selection) counts as
    // handled.
    bool deleteJobEvent() override;
    // Whether the selected events went, or the permissions alert told why not.
    bool deleteJobEventFromKeyDown();
    // The estimate's events become work events of the project, with new identifiers.
    void createWorkEventsFromEstimateEvents();
    bool canMakeWorkFromEstimate() const;
    // The billing pane shows the current project's client with the invoices that billed a
    // selected event selected; the "Invoice Not Found" sheet when there are none, a beep
    // without a client or a billing pane. True when invoices are shown.
    bool showInvoicesForSelectedEvents();
    // The selected event to the finance application's account.
    bool makeTransactionInFenro(const QString &accountIdentifier) override;

    // --- Calendar actions ---
    // A new menu the caller owns: a calendar to-do or event of the selected job events, an
    // event for the selected projects' due dates, and the calendar they go to.
    QMenu *iCalMenu();
    // The current project's calendar, else the one chosen for calendar actions; nothing
    // when there is neither.
    std::optional<CalendarStore::Calendar> actionCalendar() const;
    // A calendar event of each selected timed job event (others are skipped), named and
    // noted as the event and its project are, in actionCalendar(). At the first that
    // cannot be made a beep and the "Error" alert, and the rest are left: false.
    bool makeiCalEvent();
    // A calendar to-do of each selected job event, due hoursOfDays() from now; the
    // "Calendar" alert when there is no calendar, and the failures as above.
    bool makeiCalToDo();
    // 0 when the start falls on today's date; otherwise the whole hours from now to the
    // start, a day more for a start ahead.
    static qint64 hoursOfDays(const QDateTime &start, const QDateTime &now);
    // The event given the values and kind of the first preset of its name; the event
    // unchanged when there is none.
    static JobEventPtr setPropertiesForJobEventFromCustom(const JobEventPtr &jobEvent);
    // Each selected timed event is recorded in the calendar journal to be added to the
    // project's calendar at the next synchronisation; the journal drops those of a project
    // without a calendar. The journal is saved by the synchronisation.
    void markEventsAsNeedingToBeAddedToiCal();
    // The events of the chosen calendar that the current project lacks, each after the
    // preset of its name, into the selected group or at the top level. False, after an
    // alert saying why, when the calendar cannot be read.
    bool importiCal();

    // --- Timers ---
    static const QString RoundTimeSelectionKey; // "roundTimeSelection"
    // Starts or stops the selected event's timer; without a selection adds an event and
    // starts the timer of that event, once the service agrees. A sender tagged 13 takes
    // another user's running timer over.
    void startTimer(QObject *sender = nullptr);
    void stopAllTimers();
    // Rounds the selected timed events' times up to the step in minutes (0 rounds nothing)
    // and keeps the step for the timers' own rounding.
    void roundTime(int step);
    // JobEventListReceiver: the service toggles the timer of the copy (the list's own when
    // it shows the event).
    void startTimer(const JobEventGroupSpecPtr &jobEvent) override;

    // --- Pasteboard, drag and drop ---
    // Copy: fresh copies of the selected events from the service, with neither a running
    // timer nor a check-out mark, as our own type and as text; cut stops their timers,
    // copies and deletes them (an undoable delete). Paste inserts the copies with new
    // identifiers at the end of the current project, into the selected group unless a copy
    // is a group. Files of the file cabinet pasted onto the selected timed event open as
    // their drop does. False when there was nothing to do.
    bool copy() override;
    bool cut() override;
    bool paste() override;
    bool canPaste() const override;
    // The drag of the rows: their fresh copies and text; remembers them as the drag's nodes.
    QMimeData *dragData(const QList<JobEventGroupSpecPtr> &rows);
    bool dropCabinetFiles(const QMimeData *data, const JobEventGroupSpecPtr &target, int row, bool perform);
    bool dropQuickTimerEvents(const QMimeData *data, const JobEventGroupSpecPtr &target, int row, bool perform);
    // A drop of the outline's own drag: each dragged event moves whole, keeping its
    // identifier, into the group or to the top level. Files of the file cabinet dropped
    // onto a timed event open so that its timer follows the last of them while it is in
    // use. Nothing else is taken.
    bool dropJobEvents(const QMimeData *data, const JobEventGroupSpecPtr &target, int row, bool perform);
    // The application monitor's intervals onto a timed job event: their time adds to it.
    bool dropAppUseLogs(const QMimeData *data, const JobEventGroupSpecPtr &target, int row, bool perform);

    // The commands of the job event menu, enabled by validateMenuItem().
    enum class Action {
        AddJobEvent,
        AddJobEventGroup,
        AddFromPreset,
        AddChildFromPreset,
        EditJobEvent,
        DeleteJobEvent,
        StartTimer,
        StopAllTimers,
        RoundTime,
        MarkAsPaid,
        ChangeType,
        CreateWorkFromEstimate,
        MakeTransaction,
        MakeCalendarItem,
        ImportCalendar,
        MarkForCalendar,
        ShowInvoices,
    };
    struct MenuState
    {
        bool hasProject = false;
        int displayCode = 0;
        int selectedRows = 0;
        bool hasJobEvents = false;
        bool timedSelected = false;
        bool billingTabSelected = false;
        // The selected event is invoiced or paid.
        bool selectedPaid = false;
    };
    static bool validateMenuItem(Action action, const MenuState &state);
    MenuState menuState() const;
    QAction *menuAction(Action action) const { return m_actions.value(action); }

Q_SIGNALS:
    void countOfJobEventsChanged();
    void customJobEventNamesChanged();
    // The selected row's copy, null for none (the inspector and the event log follow it).
    void selectedJobEventChanged(const JobEventGroupSpecPtr &jobEvent);
    // The event log's event: the selected timed event and its project, or null and null.
    void selectedTimedJobEventChanged(const JobEventGroupSpecPtr &jobEvent, const std::shared_ptr<ProjectSpec> &project);
    // The inspector's Calculate: the day timeline computes the time of the event.
    void recalculateBillableHoursRequested(const QString &eventId);

private:
    // The members of the interface hooks that the list answers for the shell.
    class Hooks : public InterfaceHooks
    {
    public:
        explicit Hooks(JobEventListController &list)
            : m_list(list)
        {
        }
        QList<JobEventGroupSpecPtr> jobEventListJobEvents() const override { return m_list.jobEvents(); }
        JobEventGroupSpecPtr jobEventListEntry(const QString &identifier) const override { return jobEventSpecForId(identifier); }
        std::shared_ptr<ProjectSpec> jobEventListCurrentProject() const override { return m_list.currentProject(); }
        void reloadJobEventWithId(const QString &identifier) const override { m_list.reloadJobEventWithId(identifier); }
        void reloadItem(const JobEventGroupSpecPtr &jobEvent) const override { m_list.reloadItem(jobEvent); }
        void refreshJobEvents() const override { m_list.refreshJobEvents(); }
        void jobEventListTakeValue(const QString &jobEventIdentifier, const QString &parentIdentifier, const QString &projectIdentifier, const QVariant &value,
                                   const QString &key) const override
        {
            m_list.jobEventWithId(jobEventIdentifier, parentIdentifier, projectIdentifier, value, key);
        }
        void commitSelectedJobEventEditing() const override { m_list.commitSelectedJobEventEditing(); }
        void commitPopupEditorEditing() const override { m_list.commitPopupEditorEditing(); }
        void runTimerNotSelectedSheet() const override { m_list.runTimerNotSelectedSheet(); }
        bool timerRegistryKnowsJobEvent(const QString &identifier) const override;

    private:
        JobEventListController &m_list;
    };

    // What the kit's value controls ask of the list.
    class Editing : public JobEventEditingController
    {
    public:
        explicit Editing(JobEventListController &list)
            : m_list(list)
        {
        }
        std::optional<ValueCellRules::Event> selectedJobEvent() const override;
        QList<ValueCellRules::Event> selectedJobEvents() const override;
        bool takeValue(const QString &eventId, const QString &parentId, const QVariant &value, const QString &key) override;

    private:
        JobEventListController &m_list;
    };

    // The preset menus call the list through this.
    class PresetMenus : public PresetMenuTarget
    {
    public:
        explicit PresetMenus(JobEventListController &list)
            : m_list(list)
        {
        }
        void addNewJobEvent() override { m_list.addNewJobEventWithId(); }
        void addNewJobEventGroup() override { m_list.addEventOfThisType(JobEventGroupSpec::GroupType); }
        void addNewJobEventFromMenu(int tag) override { m_list.addNewJobEventFromMenu(tag); }
        void addNewChildJobEventFromMenu(int tag) override { m_list.addNewChildJobEventFromMenu(tag); }

    private:
        JobEventListController &m_list;
    };

    void buildCommands();
    void buildCalendarCommands();
    // The calendar actions' items, made anew: the calendars come and go.
    void fillCalendarMenu(QMenu *menu);
    // Makes one calendar item of each selected event the builder gives one; false after
    // the beep and the "Error" alert at the first the store refuses.
    bool addCalendarItems(const std::optional<CalendarStore::Calendar> &calendar,
                          const std::function<std::optional<CalendarItem>(const JobEventGroupSpec &)> &build);
    // The selected events' fresh copies and their text; stops their timers when asked.
    bool putSelectedEventsOnPboard(bool stopTimers);
    void timerChanged(const JobEventGroupSpecPtr &jobEvent);
    void validateCommands();
    // The pop-up inspector, or the name cell with Alt held, for a selected "Untitled" event.
    void nameUntitledEvent();
    // Whether the whole batch went and the service took some of it.
    bool applyPresence(const QList<JobEventPresenceCommand::Place> &places, bool present);
    JobEventPresenceCommand::Apply presenceApplier();
    void showHeldPushes();
    // The rows, and the children of each group, in the order of the sort descriptors.
    void sortEventsAndChildren();
    QString insertPreset(const JobEventPtr &preset, const QString &parentId, qint64 index, bool adjustRate);
    // Sends one edit without recording it; false after the sheet and the reload.
    bool sendChange(const QString &eventId, const QString &parentId, const QString &projectId, const QVariant &value, const QString &key);
    void changeFlag(const QString &key, bool on);
    void setUpEditing();
    void connectInspector(JobEventInspectorView *inspector);
    void sendExpanded(const JobEventGroupSpecPtr &group, bool expanded);
    bool eventFilter(QObject *watched, QEvent *event) override;

    void buildView();
    void buildMenu();
    void readSortDescriptors();
    QString sortColumn() const;
    void showSortIndicator();
    void sortRows();
    void selectionDidChange();
    void updateTableColumnTitles(const JobEventGroupSpecPtr &jobEvent);
    void adopt(const JobEventGroupSpecPtr &jobEvent);
    void restoreExpansion();
    void rememberExpansion(const QModelIndex &index, bool expanded);
    QVariantMap projectPreferences() const;
    void setProjectPreference(const QString &key, const QVariant &value);
    void takeRunningTime(const JobEventGroupSpecPtr &jobEvent, bool withSeconds, bool *found);
    QString currentProjectId() const;

    Defaults &m_defaults;
    Hooks m_hooks;
    Editing m_editing;
    PresetMenus m_presetMenus;
    // The outline's last drag: its rows and the token its data carries.
    QList<JobEventGroupSpecPtr> m_draggedNodes;
    QByteArray m_dragToken;
    QHash<Action, QAction *> m_actions;
    QPointer<QWidget> m_viewport;
    // The rows reloaded while a cell was edited, redrawn once the edit ends.
    // The identifiers of rows reloaded while a cell was edited: the copies shown once the
    // edit ends may be newer ones.
    QStringList m_reloadsAfterEdit;
    QPointer<ArrowPopupWindow> m_popup;
    QPointer<JobEventInspectorView> m_popupView;
    JobEventListModel *m_model = nullptr;
    QPointer<QWidget> m_view;
    JobEventOutlineView *m_outline = nullptr;
    QTabBar *m_listTabs = nullptr;
    QMenu *m_menu = nullptr;
    JobEventInspectorView *m_inspector = nullptr;
    QList<JobEventGroupSpecPtr> m_jobEvents;
    std::shared_ptr<ProjectSpec> m_currentProject;
    QList<SortDescriptor> m_sort;
    // Inserts that wait for the last of their batch.
    bool m_batchPending = false;
    // Pushes held while this list's batch is out, and whether they are being shown (the
    // outline then takes the whole list at the end).
    QList<std::function<void()>> m_heldPushes;
    int m_holdingPushes = 0;
    bool m_showingHeld = false;
    int m_restoring = 0;
    // A removal the service pushed: where the event stood at that moment.
    struct RemovalPush
    {
        QString identifier;
        QString parentId;
        qint64 index = -1;
    };
    // The removal pushes that arrive while this list's own removals are out; null otherwise.
    QList<RemovalPush> *m_removalPushes = nullptr;
    JobEventListReceiver *m_previousReceiver = nullptr;
};
