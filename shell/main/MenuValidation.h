#pragma once

#include <QSet>
#include <QString>

#include <optional>

// The rules that enable, retitle and check the menu items and toolbar items, as one pure
// function of the program's state, so that they are tested apart from any window.
namespace MenuValidation {

// The commands the rules know; every other command stays enabled.
enum class Command {
    Other,
    Undo,
    Redo,
    ImportOldProjects,
    ShowFileCabinetPane,
    ShowInfoPane,
    ShowEventLogPane,
    ShowToDosPane,
    ShowWorkdayPane,
    HideInfoPane,
    Restore,
    Backup,
    DeleteBillingItem,
    OpenQuickTimerWindow,
    CreateInvoiceOrEstimate,
    OpenCustomInvoiceMaker,
    OpenInvoiceHistory,
    CreateInvoice,
    Cut,
    Copy,
    Paste,
    OpenCheckoutFromServerWindow,
    SynchronizeWithServer,
    SyncAutomatically,
    FilterClients,
    PrintDocument,
    MakePayment,
    MakeStatement,
    MakeReminder,
    // The finance menu's item for the selection (tag -13).
    FinanceSelection,
    // The to-do list's commands; the filter items carry the filter state as tag.
    AddToDo,
    RemoveToDo,
    MakeCalendarToDo,
    ImportCalendarToDos,
    FilterToDos,
    // Commands with no rule but their subsystem's presence.
    CreateEstimate,
    OpenReportsBuilder,
    OpenClassicTextReport,
    OpenAlarm,
    RefreshEventsFromCalendar,
    ResetFromCalendar,
    RefreshCalendars,
    Count
};

enum class ToolbarItem { Other, Report, ConnectToServer, Backup, Restore };

// The list with the keyboard focus, as far as the rules care.
enum class Responder { None, JobEventList, ProjectTable, BillingPane, FileCabinet };

struct State
{
    bool singleUser = true;
    bool checkedOut = false;
    bool connected = false;
    bool canUndo = false;
    bool canRedo = false;
    // The billing tab of the main window is shown.
    bool billingTabSelected = false;
    // The billing pane is the selected pane (the tab shown and the pane told so).
    bool billingPaneSelected = false;
    bool billingActivitySelected = false;
    bool billingActivityIsPayment = false;
    bool clientSelected = false;
    bool projectSelected = false;
    int projectDisplayCode = 0;
    int jobEventsSelected = 0;
    bool jobEventListHasProject = false;
    bool pasteboardHasJobEvents = false;
    // The file cabinet has a project and the pasteboard holds files to add to it.
    bool pasteboardHasFiles = false;
    // The to-do list: a to-do selected (the one its inspector shows), a project shown, and
    // "toDoFilterState" (0 completed, 1 open, 2 all).
    bool toDoSelected = false;
    bool toDoListHasProject = false;
    int toDoFilterState = 2;
    bool infoPaneVisible = false;
    bool quickTimerWindowVisible = false;
    bool syncAutomatically = false;
    // The client filters 0 to 3 in force.
    QSet<int> clientFilters;
    Responder responder = Responder::None;
    // Whether the list with the focus prints.
    bool responderPrints = false;
    // Commands whose subsystem or pane has not registered: always disabled.
    QSet<Command> unavailable;
    // Toolbar items whose subsystem has not registered, by identifier.
    QSet<QString> unavailableToolbarItems;
};

struct Answer
{
    bool enabled = true;
    // The title to show; empty leaves the item's own.
    QString title;
    // The check mark; none leaves it as it is.
    std::optional<bool> checked;
    // The command the item runs from now on (the info pane item swaps show and hide).
    Command command = Command::Other;
};

// `title` is the item's title now, `tag` its tag (the client filter's number).
Answer validateMenuItem(Command command, const QString &title, int tag, const State &state);
Answer validateToolbarItem(ToolbarItem item, const State &state);

} // namespace MenuValidation
