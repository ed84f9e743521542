/*
 * Checks the rules that decide how a menu or toolbar item looks and what it runs, with one table
 * row for each case. Each _data method lists cases as a State plus the expected results, and the
 * method of the same name hands them to validateMenuItem or validateToolbarItem and compares the
 * Answer. States start from State(), network() or billing(), and with() changes a copy, so a row
 * shows just the flags that matter to it. No window, service or settings take part: what the rules
 * know arrives in their arguments, and rows share nothing that one could spoil for the next.
 */
#include "shell/main/MenuValidation.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace MenuValidation;

// Table cells travel from addColumn() to QFETCH inside Qt's type-erased storage, which needs these
// types known to the meta-type system. The macro specialises a Qt template, so it has to stand at
// global scope with qualified names, outside the anonymous namespace below.
Q_DECLARE_METATYPE(MenuValidation::Command)
Q_DECLARE_METATYPE(MenuValidation::ToolbarItem)
Q_DECLARE_METATYPE(MenuValidation::State)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Clears singleUser and leaves the rest at its default. The toolbar row for an offline client
// relies on that, since it expects "Connect" without touching the connected flag.
State network()
{
    State state;
    state.singleUser = false;
    return state;
}

// Sets the tab, the pane and the client together but selects no billing activity. Rows that need
// an invoice or a payment add that themselves, so a row with plain billing() also covers the case
// where nothing is selected in the pane.
State billing()
{
    State state;
    state.billingTabSelected = true;
    state.billingPaneSelected = true;
    state.clientSelected = true;
    return state;
}

// The state comes in by value, so the change reaches a copy and the caller's state stays as it
// was. The callable has to take State by reference: one taking it by value would still compile,
// but its edits would be lost and the row would test the unchanged state.
template<typename Change>
State with(State state, Change change)
{
    change(state);
    return state;
}

} // namespace

// The rules of the menu items and toolbar items, action by action.
class TestMenuValidation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with its table by name: it calls X_data() first and then runs X() once
    // for each row. Renaming one without the other leaves the test without its columns, and QFETCH
    // then fails.
    void menuItems_data();
    void menuItems();
    void financeSelection_data();
    void financeSelection();
    void invoiceTitle_data();
    void invoiceTitle();
    void toolbarItems_data();
    void toolbarItems();
};

// Each row gives a command, its tag and a state, then the four parts of the Answer. An empty title
// means the rule offers no new one, and an empty checked value means it says nothing about a check
// mark.
void TestMenuValidation::menuItems_data()
{
    // Rows stream their values in exactly this order and with exactly these types. Qt Test checks
    // that only at run time, so a new column has to be added to every row and to the QFETCH list
    // in menuItems() as well.
    QTest::addColumn<Command>("command");
    QTest::addColumn<int>("tag");
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("title");
    QTest::addColumn<std::optional<bool>>("checked");
    // The command the item should run after validation. It equals the command asked about except
    // in the info pane rows, where the state swaps it.
    QTest::addColumn<Command>("runs");
    // Different from false: an item that can carry a check mark but has none expects
    // std::optional(false), as the filter rows below do.
    const std::optional<bool> unchanged;

    QTest::newRow("undo, nothing to undo") << Command::Undo << 0 << State() << false << QString() << unchanged << Command::Undo;
    QTest::newRow("undo") << Command::Undo << 0 << with(State(), [](State &s) { s.canUndo = true; }) << true << QString() << unchanged << Command::Undo;
    // Undo is possible here while redo is left at its default, so a rule that read the wrong flag
    // would enable the item and fail the row.
    QTest::newRow("redo looks at redo alone") << Command::Redo << 0 << with(State(), [](State &s) { s.canUndo = true; }) << false << QString() << unchanged
                                              << Command::Redo;
    QTest::newRow("import, single-user") << Command::ImportOldProjects << 0 << State() << true << QString() << unchanged << Command::ImportOldProjects;
    QTest::newRow("import, network client") << Command::ImportOldProjects << 0 << network() << false << QString() << unchanged << Command::ImportOldProjects;
    QTest::newRow("to-dos pane on the billing tab") << Command::ShowToDosPane << 0 << billing() << false << QString() << unchanged << Command::ShowToDosPane;
    QTest::newRow("to-dos pane") << Command::ShowToDosPane << 0 << State() << true << QString() << unchanged << Command::ShowToDosPane;
    QTest::newRow("info pane on the billing tab") << Command::ShowInfoPane << 0 << billing() << false << QString() << unchanged << Command::ShowInfoPane;
    // The item arrives holding HideInfoPane although the pane is hidden. The state wins over the
    // command it held, so both the title and the command come back as the show variant.
    QTest::newRow("info pane hidden") << Command::HideInfoPane << 0 << State() << true << u"Show Info Pane"_s << unchanged << Command::ShowInfoPane;
    // The reverse of the row above: the pane is visible, so an item still holding ShowInfoPane has
    // to come back as HideInfoPane.
    QTest::newRow("info pane shown") << Command::ShowInfoPane << 0 << with(State(), [](State &s) { s.infoPaneVisible = true; }) << true << u"Hide Info Pane"_s
                                     << unchanged << Command::HideInfoPane;
    QTest::newRow("backup, single-user") << Command::Backup << 0 << State() << true << QString() << unchanged << Command::Backup;
    // Differs from the row before by checkedOut alone, so that flag is enough to block a backup
    // even for a single user.
    QTest::newRow("backup, checked out") << Command::Backup << 0 << with(State(), [](State &s) { s.checkedOut = true; }) << false << QString() << unchanged
                                         << Command::Backup;
    QTest::newRow("restore, network client") << Command::Restore << 0 << network() << false << QString() << unchanged << Command::Restore;
    // billing() has a client selected, which must not be enough: deleting needs a selected billing
    // activity, as the next row adds.
    QTest::newRow("delete billing item, none selected")
        << Command::DeleteBillingItem << 0 << billing() << false << QString() << unchanged << Command::DeleteBillingItem;
    QTest::newRow("delete billing item") << Command::DeleteBillingItem << 0 << with(billing(), [](State &s) { s.billingActivitySelected = true; }) << true
                                         << QString() << unchanged << Command::DeleteBillingItem;
    // Unlike the info pane, one command serves both directions here. Only the title turns with the
    // window's visibility, and the last column stays the same in both rows.
    QTest::newRow("quick timers hidden") << Command::OpenQuickTimerWindow << 0 << State() << true << u"Show Quick Timer Events"_s << unchanged
                                         << Command::OpenQuickTimerWindow;
    QTest::newRow("quick timers shown") << Command::OpenQuickTimerWindow << 0 << with(State(), [](State &s) { s.quickTimerWindowVisible = true; }) << true
                                        << u"Hide Quick Timer Events"_s << unchanged << Command::OpenQuickTimerWindow;
    QTest::newRow("template item, no project") << Command::CreateInvoiceOrEstimate << 2 << State() << false << QString() << unchanged
                                               << Command::CreateInvoiceOrEstimate;
    QTest::newRow("template item") << Command::CreateInvoiceOrEstimate << 2 << with(State(), [](State &s) { s.projectSelected = true; }) << true << QString()
                                   << unchanged << Command::CreateInvoiceOrEstimate;
    QTest::newRow("invoice history, no client") << Command::OpenInvoiceHistory << 0 << State() << false << QString() << unchanged
                                                << Command::OpenInvoiceHistory;
    QTest::newRow("custom invoice maker") << Command::OpenCustomInvoiceMaker << 0 << with(State(), [](State &s) { s.clientSelected = true; }) << true
                                          << QString() << unchanged << Command::OpenCustomInvoiceMaker;
    QTest::newRow("copy, events selected") << Command::Copy << 0 << with(State(), [](State &s) { s.jobEventsSelected = 2; }) << true << QString() << unchanged
                                           << Command::Copy;
    // The same two job events that enable Copy in the row above are selected, but the billing pane
    // is too, and that has to win.
    QTest::newRow("cut, billing pane selected") << Command::Cut << 0 << with(billing(), [](State &s) { s.jobEventsSelected = 2; }) << false << QString()
                                                << unchanged << Command::Cut;
    // Pasting job events takes two things, a project to receive them and events on the pasteboard.
    // This row has only the first, and the next one adds the second.
    QTest::newRow("paste, nothing on the pasteboard") << Command::Paste << 0 << with(State(), [](State &s) { s.jobEventListHasProject = true; }) << false
                                                      << QString() << unchanged << Command::Paste;
    QTest::newRow("paste") << Command::Paste << 0
                           << with(State(),
                                   [](State &s) {
                                       s.jobEventListHasProject = true;
                                       s.pasteboardHasJobEvents = true;
                                   })
                           << true << QString() << unchanged << Command::Paste;
    // With the focus in the file cabinet the rule looks at files instead of job events, so no
    // project is set here and the item is still expected to be enabled.
    QTest::newRow("paste files into the file cabinet") << Command::Paste << 0 << with(State(), [](State &s) {
        s.responder = Responder::FileCabinet;
        s.pasteboardHasFiles = true;
    }) << true << QString() << unchanged << Command::Paste;
    // Everything the plain paste row needs is present, yet the focus is in the file cabinet and
    // the pasteboard holds no files. The item has to stay disabled, which shows that the focus
    // picks the rule before the pasteboard is judged.
    QTest::newRow("paste job events while the file cabinet has the keyboard") << Command::Paste << 0 << with(State(), [](State &s) {
        s.responder = Responder::FileCabinet;
        s.jobEventListHasProject = true;
        s.pasteboardHasJobEvents = true;
    }) << false << QString() << unchanged << Command::Paste;
    QTest::newRow("check out, connected") << Command::OpenCheckoutFromServerWindow << 0 << network() << true << QString() << unchanged
                                          << Command::OpenCheckoutFromServerWindow;
    QTest::newRow("check out, checked out") << Command::OpenCheckoutFromServerWindow << 0 << with(network(), [](State &s) { s.checkedOut = true; }) << false
                                            << QString() << unchanged << Command::OpenCheckoutFromServerWindow;
    // Checking in mirrors checking out: from the same network() state, checkedOut disables the one
    // and enables the other, so the two are never both enabled in these four rows.
    QTest::newRow("check in, not checked out") << Command::SynchronizeWithServer << 0 << network() << false << QString() << unchanged
                                               << Command::SynchronizeWithServer;
    QTest::newRow("check in, checked out") << Command::SynchronizeWithServer << 0 << with(network(), [](State &s) { s.checkedOut = true; }) << true << QString()
                                           << unchanged << Command::SynchronizeWithServer;
    QTest::newRow("sync automatically") << Command::SyncAutomatically << 0 << with(State(), [](State &s) { s.syncAutomatically = true; }) << true << QString()
                                        << std::optional(true) << Command::SyncAutomatically;
    // clientFilters holds the tags in force. With {2}, the item tagged 2 is checked, and the item
    // tagged 1 in the next row is expected to be explicitly unchecked.
    QTest::newRow("client filter in force") << Command::FilterClients << 2 << with(State(), [](State &s) { s.clientFilters = {2}; }) << true << QString()
                                            << std::optional(true) << Command::FilterClients;
    QTest::newRow("client filter not in force") << Command::FilterClients << 1 << with(State(), [](State &s) { s.clientFilters = {2}; }) << true << QString()
                                                << std::optional(false) << Command::FilterClients;
    // Tag 7 lies outside the known filters, so the rule gives no check mark at all, neither true
    // nor false, and leaves the item enabled.
    QTest::newRow("client filter beyond the four") << Command::FilterClients << 7 << State() << true << QString() << unchanged << Command::FilterClients;
    QTest::newRow("print, the focused list prints") << Command::PrintDocument << 0 << with(State(), [](State &s) { s.responderPrints = true; }) << true
                                                    << QString() << unchanged << Command::PrintDocument;
    QTest::newRow("print, nothing to print") << Command::PrintDocument << 0 << State() << false << QString() << unchanged << Command::PrintDocument;
    // A selected client alone does not do: the same flag is set by billing(), but here the billing
    // tab is missing.
    QTest::newRow("payment, projects tab") << Command::MakePayment << 0 << with(State(), [](State &s) { s.clientSelected = true; }) << false << QString()
                                           << unchanged << Command::MakePayment;
    // A statement needs no billing activity, unlike the reminder below, which takes one that is
    // not a payment.
    QTest::newRow("statement, billing tab") << Command::MakeStatement << 0 << billing() << true << QString() << unchanged << Command::MakeStatement;
    QTest::newRow("reminder, an invoice selected") << Command::MakeReminder << 0 << with(billing(), [](State &s) { s.billingActivitySelected = true; }) << true
                                                   << QString() << unchanged << Command::MakeReminder;
    QTest::newRow("reminder, a payment selected") << Command::MakeReminder << 0 << with(billing(), [](State &s) {
        s.billingActivitySelected = true;
        s.billingActivityIsPayment = true;
    }) << false << QString() << unchanged << Command::MakeReminder;
    // Builds the state for the to-do rows from two flags. The inner lambda copies both, so nothing
    // in it refers back to the call.
    const auto toDos = [](bool selected, bool project) {
        return with(State(), [=](State &s) {
            s.toDoSelected = selected;
            s.toDoListHasProject = project;
        });
    };
    // The tuples must all deduce to one type for the braced list to work, and they do because each
    // name decays to const char * whatever its length. Deleting and making a calendar to-do need a
    // selection, so a project without one gives false. Adding and importing need just the project,
    // so the same flags, false and true, give true.
    for (const auto &[name, command, selected, project, enabled] : {
             std::tuple{"delete to-do, a project but none selected", Command::RemoveToDo, false, true, false},
             std::tuple{"delete to-do", Command::RemoveToDo, true, true, true},
             std::tuple{"make calendar to-do, none selected", Command::MakeCalendarToDo, false, true, false},
             std::tuple{"make calendar to-do", Command::MakeCalendarToDo, true, true, true},
             std::tuple{"new to-do, no project", Command::AddToDo, false, false, false},
             std::tuple{"new to-do", Command::AddToDo, false, true, true},
             std::tuple{"import calendar to-dos, no project", Command::ImportCalendarToDos, false, false, false},
             std::tuple{"import calendar to-dos, nothing selected", Command::ImportCalendarToDos, false, true, true},
         })
        QTest::newRow(name) << command << 0 << toDos(selected, project) << enabled << QString() << unchanged << command;
    // The filter in force is 1, so of the tags 0, 1 and 2 only the second row expects a check
    // mark. The other two expect an explicit false, since these items show which one of them
    // applies.
    for (int tag : {0, 1, 2})
        QTest::addRow("to-do filter %d while 1 is in force", tag) << Command::FilterToDos << tag << with(State(), [](State &s) { s.toDoFilterState = 1; })
                                                                  << true << QString() << std::optional<bool>(tag == 1) << Command::FilterToDos;
    QTest::newRow("any other command") << Command::Other << 0 << State() << true << QString() << unchanged << Command::Other;
    // The client is selected, which enabled this very command in the "custom invoice maker" row.
    // Being listed in unavailable has to override that rule.
    QTest::newRow("a command nobody registered") << Command::OpenCustomInvoiceMaker << 0 << with(State(), [](State &s) {
        s.clientSelected = true;
        s.unavailable = {Command::OpenCustomInvoiceMaker};
    }) << false << QString() << unchanged << Command::OpenCustomInvoiceMaker;
}

// Runs one row through validateMenuItem and compares all four parts of the Answer. QCOMPARE leaves
// the method at the first mismatch, so a failing enabled value hides whatever differs after it.
void TestMenuValidation::menuItems()
{
    QFETCH(Command, command);
    QFETCH(int, tag);
    QFETCH(State, state);
    QFETCH(bool, enabled);
    QFETCH(QString, title);
    QFETCH(std::optional<bool>, checked);
    QFETCH(Command, runs);
    // The title passed in is a fixed word that no row expects, so any title in the answer was set
    // by the rule and not handed back from here.
    const Answer answer = validateMenuItem(command, u"Item"_s, tag, state);
    QCOMPARE(answer.enabled, enabled);
    QCOMPARE(answer.title, title);
    QCOMPARE(answer.checked, checked);
    QCOMPARE(answer.command, runs);
}

// The title follows the list that has the focus, and the enabled value follows that list's
// selection. The leading spaces belong to the titles and are compared too.
void TestMenuValidation::financeSelection_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("no list has the focus") << State() << u"   No Selection"_s << false;
    // The title already names the list although nothing is selected in it; only the enabled value
    // waits for a selection.
    QTest::newRow("job events, none selected") << with(State(), [](State &s) { s.responder = Responder::JobEventList; }) << u"   Selected Job Event To"_s
                                               << false;
    QTest::newRow("job events") << with(State(),
                                        [](State &s) {
                                            s.responder = Responder::JobEventList;
                                            s.jobEventsSelected = 1;
                                        })
                                << u"   Selected Job Event To"_s << true;
    QTest::newRow("projects") << with(State(),
                                      [](State &s) {
                                          s.responder = Responder::ProjectTable;
                                          s.projectSelected = true;
                                      })
                              << u"   Selected Project To"_s << true;
    QTest::newRow("billing, a payment") << with(billing(), [](State &s) {
        s.responder = Responder::BillingPane;
        s.billingActivitySelected = true;
        s.billingActivityIsPayment = true;
    }) << u"   Selected Payment To"_s << true;
    // Title and enabled value are judged apart: an invoice keeps the "No Selection" title but
    // counts as a selection. The next row has the same title and is disabled, so neither value can
    // be worked out from the other.
    QTest::newRow("billing, an invoice") << with(billing(), [](State &s) {
        s.responder = Responder::BillingPane;
        s.billingActivitySelected = true;
    }) << u"   No Selection"_s << true;
    QTest::newRow("billing, nothing selected") << with(billing(), [](State &s) { s.responder = Responder::BillingPane; }) << u"   No Selection"_s << false;
}

// The finance item tagged -13 follows the focus, and nothing else applies to it.
void TestMenuValidation::financeSelection()
{
    QFETCH(State, state);
    QFETCH(QString, title);
    QFETCH(bool, enabled);
    // Set for every row, including those built from State(), so that differences between rows come
    // from the focus and the selection and not from the tab.
    state.billingTabSelected = true;
    // The title passed in is the one for projects. Rows for other lists show it being replaced,
    // and the projects row expects it to be returned in full, not left empty as the invoice title
    // is when it already fits.
    const Answer answer = validateMenuItem(Command::FinanceSelection, u"   Selected Project To"_s, -13, state);
    QCOMPARE(answer.title, title);
    QCOMPARE(answer.enabled, enabled);
}

// Here title is what the item shows beforehand and shown is what the rule answers. An empty shown
// means the present title can stay. Display code 1 asks for the estimate wording and 0 for the
// invoice wording.
void TestMenuValidation::invoiceTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("displayCode");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("an estimate's project") << u"Create Invoice"_s << true << 1 << u"Create Estimate"_s << true;
    // Feeds the result of the row above back in, as happens when the menu opens a second time. The
    // wording already fits, so no new title is expected.
    QTest::newRow("and again at the next opening") << u"Create Estimate"_s << true << 1 << QString() << true;
    QTest::newRow("a work project") << u"Create Estimate"_s << true << 0 << u"Create Invoice"_s << true;
    // Without a selected project the display code is ignored: it is 1 here, yet the title goes
    // back to the invoice wording and the item is disabled.
    QTest::newRow("no project") << u"Create Estimate"_s << false << 1 << u"Create Invoice"_s << false;
    // Only the two "Create" wordings are swapped. An item with any other title keeps it, even
    // though code 1 would otherwise ask for the estimate wording.
    QTest::newRow("another title stays") << u"Invoice..."_s << true << 1 << QString() << true;
}

void TestMenuValidation::invoiceTitle()
{
    QFETCH(QString, title);
    QFETCH(bool, selected);
    QFETCH(int, displayCode);
    QFETCH(QString, shown);
    QFETCH(bool, enabled);
    State state;
    state.projectSelected = selected;
    state.projectDisplayCode = displayCode;
    const Answer answer = validateMenuItem(Command::CreateInvoice, title, 0, state);
    QCOMPARE(answer.title, shown);
    QCOMPARE(answer.enabled, enabled);
}

// Covers the toolbar rules, which share State with the menus but are asked by ToolbarItem and take
// neither a tag nor a present title.
void TestMenuValidation::toolbarItems_data()
{
    QTest::addColumn<ToolbarItem>("item");
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("title");

    QTest::newRow("report, no client") << ToolbarItem::Report << State() << false << QString();
    QTest::newRow("report") << ToolbarItem::Report << with(State(), [](State &s) { s.clientSelected = true; }) << true << QString();
    QTest::newRow("connect, offline") << ToolbarItem::ConnectToServer << network() << true << u"Connect"_s;
    QTest::newRow("connect, connected") << ToolbarItem::ConnectToServer << with(network(), [](State &s) { s.connected = true; }) << true << u"Disconnect"_s;
    // Title and enabled value use different flags: connected still gives "Disconnect", while
    // checkedOut disables the item.
    QTest::newRow("connect, checked out") << ToolbarItem::ConnectToServer << with(network(), [](State &s) {
        s.connected = true;
        s.checkedOut = true;
    }) << false << u"Disconnect"_s;
    QTest::newRow("backup, single-user") << ToolbarItem::Backup << State() << true << QString();
    QTest::newRow("restore, network client") << ToolbarItem::Restore << network() << false << QString();
    QTest::newRow("backup, checked out") << ToolbarItem::Backup << with(State(), [](State &s) { s.checkedOut = true; }) << false << QString();
    QTest::newRow("any other item") << ToolbarItem::Other << State() << true << QString();
}

// Compares only enabled and title; the check mark and the command in the Answer are not looked at
// for toolbar items.
void TestMenuValidation::toolbarItems()
{
    QFETCH(ToolbarItem, item);
    QFETCH(State, state);
    QFETCH(bool, enabled);
    QFETCH(QString, title);
    const Answer answer = validateToolbarItem(item, state);
    QCOMPARE(answer.enabled, enabled);
    QCOMPARE(answer.title, title);
}

// Makes a QCoreApplication only, which is enough because the rules touch no widgets. The moc
// include after it is needed since the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMenuValidation)
#include "tst_menuvalidation.moc"
