/*
 * Works out whether a menu or toolbar item is enabled and, where a rule says so, its title, check
 * mark and command, from the State passed in. For menu items, validateMenuItem asks rules(), which
 * either returns at once for a command it can settle or runs its switch and hands the answer on to
 * lastSteps; the unavailable set is then applied over the result. Toolbar items take a shorter
 * path of their own. Nothing is kept between calls, so an answer holds only for the State it came
 * from and must be asked for again when that changes.
 */
#include "shell/main/MenuValidation.h"

#include <QCoreApplication>

namespace MenuValidation {

namespace {

    // Without a translation loaded, the source string itself comes back, so the leading spaces in
    // some titles are part of both the lookup key and the shown text.
    QString text(const char *source)
    {
        return QCoreApplication::translate("MenuValidation", source);
    }

    // Groups the commands that rules() turns off together while the billing tab is shown. A new
    // info pane command left out here would fall to the default and escape that check.
    bool infoPaneCommand(Command command)
    {
        switch (command) {
        case Command::ShowFileCabinetPane:
        case Command::ShowInfoPane:
        case Command::ShowEventLogPane:
        case Command::ShowToDosPane:
        case Command::ShowWorkdayPane:
        case Command::HideInfoPane:
            return true;
        default:
            return false;
        }
    }

    Answer financeSelection(const State &state)
    {
        Answer answer;
        answer.command = Command::FinanceSelection;
        // There is no default: a responder added without a case would keep Answer's initial
        // values, an enabled item with its title unchanged.
        switch (state.responder) {
        case Responder::JobEventList:
            answer.title = text("   Selected Job Event To");
            answer.enabled = state.jobEventsSelected > 0;
            break;
        case Responder::ProjectTable:
            answer.title = text("   Selected Project To");
            answer.enabled = state.projectSelected;
            break;
        case Responder::BillingPane:
            answer.title = state.billingActivitySelected && state.billingActivityIsPayment ? text("   Selected Payment To") : text("   No Selection");
            answer.enabled = state.billingActivitySelected;
            break;
        case Responder::None:
        case Responder::FileCabinet:
            answer.title = text("   No Selection");
            answer.enabled = false;
            break;
        }
        return answer;
    }

    // The rules from the info pane's item on, which every step that goes on reaches.
    Answer lastSteps(Command command, int tag, const State &state, Answer answer)
    {
        switch (command) {
        case Command::SyncAutomatically:
            answer.checked = state.syncAutomatically;
            break;
        case Command::FilterClients:
            answer.enabled = true;
            // A tag outside 0 to 3 leaves the check mark unset, so the item keeps the mark it has.
            if (tag >= 0 && tag <= 3)
                answer.checked = state.clientFilters.contains(tag);
            break;
        case Command::PrintDocument:
            answer.enabled = state.responderPrints;
            break;
        case Command::MakePayment:
        case Command::MakeStatement:
            answer.enabled = state.clientSelected && state.billingTabSelected;
            break;
        case Command::MakeReminder:
            answer.enabled = state.clientSelected && state.billingTabSelected && state.billingActivitySelected && !state.billingActivityIsPayment;
            break;
        default:
            break;
        }
        return answer;
    }

    Answer rules(Command command, const QString &title, int tag, const State &state)
    {
        Answer answer;
        answer.command = command;
        // Returns a copy of the answer as filled so far, so a title or check mark must be set
        // before the call. Returning through it skips both the switch and lastSteps.
        const auto done = [&answer](bool enabled) {
            answer.enabled = enabled;
            return answer;
        };
        if (command == Command::FinanceSelection)
            return financeSelection(state);
        if (command == Command::Redo)
            return done(state.canRedo);
        if (command == Command::Undo)
            return done(state.canUndo);
        if (command == Command::ImportOldProjects)
            return done(state.singleUser);
        // Must come before the switch: there the show and hide item would get a new title and
        // command but stay enabled.
        if (infoPaneCommand(command) && state.billingTabSelected)
            return done(false);
        if (command == Command::Restore || command == Command::Backup)
            return done(state.singleUser && !state.checkedOut);
        if (command == Command::DeleteBillingItem)
            return done(state.billingPaneSelected && state.billingActivitySelected);
        if (command == Command::OpenQuickTimerWindow) {
            answer.title = state.quickTimerWindowVisible ? text("Hide Quick Timer Events") : text("Show Quick Timer Events");
            return done(true);
        }
        switch (command) {
        case Command::ShowInfoPane:
        case Command::HideInfoPane:
            // Both commands share one rule because the same item may arrive carrying either;
            // visibility alone decides which it runs next.
            answer.title = state.infoPaneVisible ? text("Hide Info Pane") : text("Show Info Pane");
            answer.command = state.infoPaneVisible ? Command::HideInfoPane : Command::ShowInfoPane;
            break;
        case Command::CreateInvoiceOrEstimate:
            answer.enabled = state.projectSelected;
            break;
        case Command::OpenCustomInvoiceMaker:
        case Command::OpenClassicTextReport:
        case Command::OpenInvoiceHistory:
            return done(state.clientSelected);
        case Command::CreateInvoice: {
            answer.enabled = state.projectSelected;
            const bool estimate = state.projectSelected && state.projectDisplayCode == 1;
            // The comparison is with translated titles, so it holds in any language, and a title
            // that is neither of the two is left alone. With "Create Estimate" showing and display
            // code 0, or no project selected, the title goes back to "Create Invoice".
            if (title == text("Create Invoice") && estimate)
                answer.title = text("Create Estimate");
            else if (title == text("Create Estimate") && !estimate)
                answer.title = text("Create Invoice");
            break;
        }
        case Command::Cut:
        case Command::Copy:
            // Three selected job events still give a disabled item while the billing pane is the
            // selected one.
            answer.enabled = state.jobEventsSelected > 0 && !state.billingPaneSelected;
            break;
        case Command::Paste:
            // With the file cabinet focused only files count; job events on the pasteboard do not
            // enable the item.
            if (state.responder == Responder::FileCabinet) {
                answer.enabled = state.pasteboardHasFiles;
                break;
            }
            answer.enabled = state.jobEventListHasProject && state.pasteboardHasJobEvents && !state.billingPaneSelected;
            break;
        case Command::OpenCheckoutFromServerWindow:
            answer.enabled = !state.checkedOut;
            break;
        case Command::RemoveToDo:
        case Command::MakeCalendarToDo:
            return done(state.toDoSelected);
        case Command::AddToDo:
        case Command::ImportCalendarToDos:
            return done(state.toDoListHasProject);
        case Command::FilterToDos:
            // Sets the mark either way, so the filter chosen before loses its own: with state 2,
            // tag 2 is checked and tags 0 and 1 are cleared.
            answer.checked = tag == state.toDoFilterState;
            return done(true);
        case Command::SynchronizeWithServer:
            answer.enabled = state.checkedOut;
            break;
        default:
            break;
        }
        return lastSteps(command, tag, state, answer);
    }

} // namespace

Answer validateMenuItem(Command command, const QString &title, int tag, const State &state)
{
    Answer answer = rules(command, title, tag, state);
    // Applied last, so it also overrides the early returns in rules(). It can only disable; the
    // title, check mark and command stay as worked out.
    if (state.unavailable.contains(command))
        answer.enabled = false;
    return answer;
}

Answer validateToolbarItem(ToolbarItem item, const State &state)
{
    Answer answer;
    switch (item) {
    case ToolbarItem::Report:
        answer.enabled = state.clientSelected;
        break;
    case ToolbarItem::ConnectToServer:
        answer.title = state.connected ? text("Disconnect") : text("Connect");
        answer.enabled = !state.checkedOut;
        break;
    case ToolbarItem::Backup:
    case ToolbarItem::Restore:
        // The same condition as for the Backup and Restore commands in rules(); change both
        // together, or menu and toolbar will disagree.
        answer.enabled = state.singleUser && !state.checkedOut;
        break;
    case ToolbarItem::Other:
        break;
    }
    return answer;
}

} // namespace MenuValidation
