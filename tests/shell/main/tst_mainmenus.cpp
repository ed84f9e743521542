/*
 * Checks the menus and the toolbar that AppController builds in either edition against the state
 * that governs them. A typical test builds a controller, changes one piece of shared state, such
 * as a registered pane, a subsystem entry, the check-out flag or the connection, and lets the
 * rules run through validateAll or a menu's aboutToShow. It then reads the actions' titles and
 * enabled states, and triggers commands that have to reach the pane or entry registered for them.
 * This state belongs to the whole process, so init stores the defaults again and cleanup resets
 * the shared objects.
 */
#include "NetTestSupport.h"
#include "ShellTestSupport.h"

#include "controls/shared/SharedUndoStack.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientList.h"
#include "network/checkout/CheckoutController.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "network/widgets/ConnectSheet.h"
#include "shell/main/AppController.h"
#include "shell/main/MainMenus.h"
#include "shell/main/MainWindow.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/jobevents/RunningTimerRegistry.h"

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;
using Command = MenuValidation::Command;
using Entry = SubsystemEntries::Entry;
Q_DECLARE_METATYPE(MenuValidation::Command)

namespace {

// The toolbar's item identifiers in order, separators as "", the flexible space as "-".
QStringList toolbarItems(const QToolBar &toolbar)
{
    QStringList items;
    const QList<QAction *> actions = toolbar.actions();
    for (QAction *item : actions) {
        // Whatever is neither a separator nor has an identifier is taken for the flexible space.
        // An item that lost its identifier would therefore show up as "-" in the comparison.
        if (item->isSeparator())
            items << QString();
        else if (const QString identifier = item->property("toolbarIdentifier").toString(); !identifier.isEmpty())
            items << identifier;
        else
            items << u"-"_s;
    }
    return items;
}

// Separators are given as "-", so that a test can compare a stretch of a menu together with its
// dividing lines.
QStringList titles(const QMenu &menu)
{
    QStringList all;
    const QList<QAction *> items = menu.actions();
    for (const QAction *item : items)
        all << (item->isSeparator() ? u"-"_s : item->text());
    return all;
}

// Opens the menu as the user would, so that its rules run, and grabs it.
void openAndGrab(QMenu &menu, const QString &name)
{
    // Unlike exec, popup returns at once, so the test goes on and can close the menu itself. It
    // also emits aboutToShow, on which the menu's rules run.
    menu.popup(QPoint(20, 20));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    grabLightAndDark(menu, name);
    menu.hide();
}

QAction *toolbarAction(const MainMenus &menus, const QString &identifier)
{
    return menus.toolbarAction(identifier);
}

// A timer registry that notes whether the connection still stood when the timers stopped.
class WatchedTimers : public RunningTimerRegistry
{
public:
    // Notes the edition as well, because the check-in changes it soon after the timers stop. Both
    // values are taken during the call, and no timer is really stopped, since the base class is
    // not called.
    void stopAllQuickTimers() override
    {
        const NetClientController &client = NetClientController::sharedInstance();
        connectedWhenStopped = client.connection() && client.connection()->isConnected();
        singleUserWhenStopped = AppController::singleUserVersion();
        ++stops;
    }
    bool connectedWhenStopped = false;
    bool singleUserWhenStopped = false;
    int stops = 0;
};

} // namespace

// The menus and toolbar of the program's window in either edition, their rules against
// the real state, and the commands they forward.
class TestMainMenus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void toolbarByEdition_data();
    void toolbarByEdition();
    void templateShortcuts_data();
    void templateShortcuts();
    void connectItemFollowsTheConnection();
    void checkoutItems();
    void checkinStopsTheTimersFirst();
    void infoPaneItems();
    void quickTimerItems();
    void calendarCommands_data();
    void calendarCommands();
    void columnMenus();
    void toDoItems();
    void menusInBothEditions_data();
    void menusInBothEditions();

private:
    std::optional<QTemporaryDir> m_root;
    RecordedAlerts m_alerts;
};

// Runs before each data row. The values stored here make a network client go to a fixed loopback
// address and keep the set-up assistant out of the launches.
void TestMainMenus::init()
{
    m_root.emplace();
    Defaults &defaults = Defaults::standard();
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->path());
    defaults.setValue(u"SetupAssistantHasBeenDisplayedV4"_s, true);
    defaults.setValue(u"connectToRemoteServer"_s, true);
    defaults.setValue(u"remoteIP"_s, u"127.0.0.1"_s);
    // Nothing listens on this port, so a network client stays without a connection unless the test
    // starts a service and stores that service's port.
    defaults.setValue(u"remotePort"_s, QString::number(freeBasePort()));
    defaults.removeObjectForKey(u"syncAutomatically"_s);
    m_alerts.titles.clear();
}

// The check-out controller and the undo stack are shared objects too and get a reset of their own.
// The folder goes last, after the objects that keep their data in it.
void TestMainMenus::cleanup()
{
    CheckoutController::resetSharedInstance();
    resetProgramState();
    resetSharedUndoStack();
    m_root.reset();
}

void TestMainMenus::toolbarByEdition_data()
{
    QTest::addColumn<bool>("network");
    QTest::newRow("single-user") << false;
    QTest::newRow("network client") << true;
}

// The items by edition, in their order; an item whose subsystem is not there is disabled,
// and enabled once it registers.
void TestMainMenus::toolbarByEdition()
{
    QFETCH(bool, network);
    AppController controller({network});
    const QStringList items = toolbarItems(*controller.menus()->toolbar());
    // The toolbar has to equal the list that MainMenus gives for the edition. The checks after it
    // pin single items by name, so that a mistake in that list itself is noticed.
    QCOMPARE(items, MainMenus::defaultToolbarItems(!network));
    QCOMPARE(items.first(), u"searchFieldToolbarItemIdentifier"_s);
    QCOMPARE(items.last(), u"FenroToolbarItemIdentifier"_s);
    QCOMPARE(items.contains(u"connectToServerToolbarItem"_s), network);
    QCOMPARE(items.contains(u"backupToolbarItemIdentifier"_s), !network);
    QCOMPARE(items.contains(u"restoreToolbarItemIdentifier"_s), !network);
    QVERIFY(!items.contains(u"estimateToolbarItemIdentifier"_s));
    // The index counts separators and spaces as well, because toolbarItems keeps them in the list.
    QCOMPARE(items.indexOf(u"reportToolbarItemIdentifier"_s), 5);
    // Every item but the search field shows an image, whether or not the desktop has a theme.
    for (const QString &identifier : items) {
        if (identifier.isEmpty() || identifier == u"-"_s || identifier == items.first())
            continue;
        // A button is found by its object name, which has to equal the item's identifier.
        const auto *button = controller.menus()->toolbar()->findChild<QToolButton *>(identifier);
        QVERIFY2(button && !button->icon().isNull(), qPrintable(identifier));
    }
    QAction *sync = toolbarAction(*controller.menus(), u"syncToolbarItemIdentifier"_s);
    QVERIFY(!sync->isEnabled());
    int synced = 0;
    SubsystemEntries::shared().registerEntry(Entry::SyncCalendars, [&synced] { ++synced; });
    // No validateAll comes in between: asking the action right after the registration has to be
    // enough.
    QVERIFY(sync->isEnabled());
    // Clicks the button and not the action, so the whole way from the toolbar to the registered
    // entry is covered.
    controller.menus()->toolbar()->findChild<QToolButton *>(u"syncToolbarItemIdentifier"_s)->click();
    QCOMPARE(synced, 1);
    // The single-user edition backs up and restores with its own service.
    if (!network)
        QVERIFY(toolbarAction(*controller.menus(), u"backupToolbarItemIdentifier"_s)->isEnabled());
    controller.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
    grabLightAndDark(*controller.menus()->toolbar(), network ? u"mainmenus-toolbar-network"_s : u"mainmenus-toolbar-single-user"_s);
}

// The value -1 registers no menu at all. The last row has more templates than there are digits
// from 1 to 9, so only nine of its twelve get a shortcut.
void TestMainMenus::templateShortcuts_data()
{
    QTest::addColumn<int>("templates");
    QTest::addColumn<int>("shortcuts");

    QTest::newRow("none registered") << -1 << 0;
    QTest::newRow("three") << 3 << 3;
    QTest::newRow("twelve") << 12 << 9;
}

// The template library's menu under the Invoice menu: Ctrl+1 to Ctrl+9 for the first nine,
// enabled only with a selected project.
void TestMainMenus::templateShortcuts()
{
    QFETCH(int, templates);
    QFETCH(int, shortcuts);
    // Registered before the controller is built, so that the menu is there to be taken up when the
    // Invoice menu is made.
    if (templates >= 0) {
        SubsystemEntries::shared().registerMenu(SubsystemEntries::Menu::InvoiceTemplates, [templates] {
            auto *menu = new QMenu;
            for (int i = 0; i < templates; ++i)
                menu->addAction(u"Template %1"_s.arg(i + 1));
            return menu;
        });
    }
    AppController controller({});
    QMenu *menu = controller.menus()->invoiceTemplateMenu();
    // Without a registered menu the count expected is qMax(0, -1), which is 0: there is still a
    // menu object to ask, only an empty one.
    QCOMPARE(menu->actions().size(), qMax(0, templates));
    // The second entry of the Invoice menu leads to the templates and is disabled as long as there
    // are none.
    QCOMPARE(controller.menus()->invoiceMenu()->actions().at(1)->isEnabled(), templates > 0);
    const QList<QAction *> items = menu->actions();
    for (int position = 0; position < items.size(); ++position) {
        // Position 0 expects Ctrl+1 and position 8 Ctrl+9. In the row of twelve, positions 9 to 11
        // expect an empty key sequence.
        const QKeySequence expected = position < shortcuts ? QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + position)) : QKeySequence();
        QCOMPARE(items.at(position)->shortcut(), expected);
    }
    // No project list, so no project is selected.
    controller.menus()->validateAll();
    for (const QAction *item : items)
        QVERIFY(!item->isEnabled());
    RecordingPane projects;
    ScopedPane registered(PaneRegistry::Role::ProjectList, projects);
    // The row without templates has nothing to show, so no menu is opened for it.
    if (!items.isEmpty()) {
        controller.window()->show();
        openAndGrab(*menu, u"mainmenus-templates-"_s + QString::number(templates));
    }
}

// Connect reads Disconnect while connected, and the item is disabled while checked out.
void TestMainMenus::connectItemFollowsTheConnection()
{
    ServerController &service = ServerController::sharedInstance();
    QVERIFY(service.createAndSetUpServiceOnPort(freeBasePort()));
    // Takes the place of the unused port from init, so that the start finds the service made
    // above.
    Defaults::standard().setValue(u"remotePort"_s, service.currentPort());
    QVERIFY(trustServiceAt(service.currentPort().toUShort()));
    AppController controller({true});
    ScopedHook<UserInterfaceServices> alerts(m_alerts);
    QAction *connect = toolbarAction(*controller.menus(), u"connectToServerToolbarItem"_s);
    // Before the start there is no connection, so the item has to offer one.
    controller.menus()->validateAll();
    QCOMPARE(connect->text(), u"Connect"_s);
    QVERIFY(connect->isEnabled());
    controller.start();
    QVERIFY(controller.isConnected());
    // The title has changed without a call of validateAll: the new connection has to make the
    // rules run by itself.
    QCOMPARE(connect->text(), u"Disconnect"_s);
    auto *button = controller.menus()->toolbar()->findChild<QToolButton *>(u"connectToServerToolbarItem"_s);
    button->click();
    QVERIFY(!controller.isConnected());
    QCOMPARE(connect->text(), u"Connect"_s);
    // Connect opens the sheet, which holds the address last used.
    button->click();
    QVERIFY(controller.connectSheet() && controller.connectSheet()->isVisible());
    // Nothing is typed into the sheet, so this works only because the address is still in it. The
    // connection stands as soon as the click returns.
    controller.connectSheet()->findChild<QPushButton *>(u"connect"_s)->click();
    QVERIFY(controller.isConnected());
    QCOMPARE(connect->text(), u"Disconnect"_s);
    ClientList::setUserIsCheckedout(true);
    // Raising the flag tells nobody. This call makes the controller look at the state again and so
    // disables both the action and its button.
    controller.connectionStatusChanged();
    QVERIFY(!connect->isEnabled());
    QVERIFY(!button->isEnabled());
}

// The network client offers check-out and check-in at the top of the File menu, each while
// it applies; the single-user edition does not.
void TestMainMenus::checkoutItems()
{
    {
        // The single-user controller lives in its own block, so that it is gone before the program
        // state is reset for the network client.
        AppController single({});
        single.start();
        // The command does not exist in this edition at all; it is not merely disabled.
        QVERIFY(!single.menus()->action(Command::OpenCheckoutFromServerWindow));
    }
    resetProgramState();
    AppController controller({true});
    ScopedHook<UserInterfaceServices> alerts(m_alerts);
    controller.start();
    QMenu *file = controller.window()->fileMenu();
    QCOMPARE(titles(*file).mid(0, 3), (QStringList{u"Checkout From Server..."_s, u"Synchronize With Server"_s, u"-"_s}));
    QAction *checkout = controller.menus()->action(Command::OpenCheckoutFromServerWindow);
    QAction *checkin = controller.menus()->action(Command::SynchronizeWithServer);
    controller.menus()->validateAll();
    // This test starts no server for the client, so the check-out item is enabled without a
    // connection. The check-out flag decides which of the two items applies.
    QVERIFY(checkout->isEnabled());
    QVERIFY(!checkin->isEnabled());
    ClientList::setUserIsCheckedout(true);
    controller.connectionStatusChanged();
    QVERIFY(!checkout->isEnabled());
    QVERIFY(checkin->isEnabled());
    // Inserted once, however often the state changes.
    QCOMPARE(titles(*file).count(u"Synchronize With Server"_s), 1);
    ClientList::setUserIsCheckedout(false);
    controller.connectionStatusChanged();
    // The rules forbid it: the window does not open.
    InterfaceHooks::current().setPermissionSettings({{u"checkoutFromServer"_s, true}});
    // Triggering a disabled action does nothing, so the one alert shows that the item was enabled
    // and that the refusal came when the command ran.
    checkout->trigger();
    QCOMPARE(m_alerts.titles.size(), 1);
    // The settings belong to the shared hooks, so they are emptied again before the test ends.
    InterfaceHooks::current().setPermissionSettings({});
}

// The check-in pushes the running timers' times and stops them while the connection still
// stands, before the data stops counting as the single-user edition's.
void TestMainMenus::checkinStopsTheTimersFirst()
{
    WatchedTimers timers;
    ScopedHook<RunningTimerRegistry> installed(timers);
    // A copy checked out earlier: the in-process service serves the local folder.
    ClientList::setUserIsCheckedout(true);
    // Written while the flag is up, so that the file says checked out. With flag and list dropped
    // afterwards, the start has to find that out from the disk.
    QVERIFY(ClientList::sharedInstance().writeToDisk());
    ClientList::setUserIsCheckedout(false);
    ClientList::resetSharedInstance();
    AppController controller({true});
    ScopedHook<UserInterfaceServices> alerts(m_alerts);
    controller.start();
    QVERIFY(controller.isConnected());
    QVERIFY(ClientList::userIsCheckedout());
    // Set by hand, because a network client that starts from a stored copy leaves the flag off.
    // Without it the test could not see whether the timers stop before or after the edition
    // changes.
    AppController::setSingleUserVersion(true);
    QAction *checkin = controller.menus()->action(Command::SynchronizeWithServer);
    controller.menus()->validateAll();
    QVERIFY(checkin->isEnabled());
    checkin->trigger();
    QCOMPARE(timers.stops, 1);
    QVERIFY(timers.connectedWhenStopped);
    // True at the moment the timers stopped and false once trigger has returned: the edition
    // changes in between.
    QVERIFY(timers.singleUserWhenStopped);
    QVERIFY(!AppController::singleUserVersion());
}

// The quick timer window's menu item and toolbar item wait for time tracking, then show or
// hide its window, the item titled by whether the window shows.
void TestMainMenus::quickTimerItems()
{
    // Outlives the controller, whose end validates the menus once more.
    bool shown = false;
    AppController controller({});
    QAction *item = controller.menus()->action(Command::OpenQuickTimerWindow);
    QAction *toolbarItem = toolbarAction(*controller.menus(), u"quickTimersToolbarItemIdentifier"_s);
    QVERIFY(item && toolbarItem);
    QMenu *window = controller.menus()->windowMenu();
    QVERIFY(window->actions().contains(item));
    // Emitting the signal runs the menu's rules without putting a window on the screen.
    Q_EMIT window->aboutToShow();
    QVERIFY(!item->isEnabled());
    // With no window registered, the toolbar item has to be refused as well as the menu item.
    QVERIFY(!controller.menus()->validateToolbarItem(toolbarItem));
    // This callback says whether the window shows, and the entry registered next turns that answer
    // round. Together they stand for the quick timer window.
    SubsystemEntries::shared().registerQuickTimerWindowShown([&shown] { return shown; });
    SubsystemEntries::shared().registerEntry(Entry::OpenQuickTimerWindow, [&shown] { shown = !shown; });
    QVERIFY(controller.menus()->validateToolbarItem(toolbarItem));
    Q_EMIT window->aboutToShow();
    QVERIFY(item->isEnabled());
    QCOMPARE(item->text(), u"Show Quick Timer Events"_s);
    item->trigger();
    QVERIFY(shown);
    Q_EMIT window->aboutToShow();
    QCOMPARE(item->text(), u"Hide Quick Timer Events"_s);
    // No aboutToShow follows this click: the toolbar's command has to bring the menu item's title
    // up to date itself.
    controller.menus()->toolbar()->findChild<QToolButton *>(u"quickTimersToolbarItemIdentifier"_s)->click();
    QVERIFY(!shown);
    QCOMPARE(item->text(), u"Show Quick Timer Events"_s);
}

void TestMainMenus::calendarCommands_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("title");
    QTest::newRow("refresh events") << Command::RefreshEventsFromCalendar << Entry::RefreshEventsFromCalendar << u"Refresh Events from Calendar…"_s;
    QTest::newRow("reset") << Command::ResetFromCalendar << Entry::ResetFromCalendar << u"Reset from Calendar…"_s;
    QTest::newRow("refresh calendars") << Command::RefreshCalendars << Entry::RefreshCalendars << u"Refresh Calendars…"_s;
}

// The calendar commands sit after "Sync Calendars Automatically", disabled until calendar
// sync registers them, and then run what it registered.
void TestMainMenus::calendarCommands()
{
    QFETCH(Command, command);
    QFETCH(Entry, entry);
    QFETCH(QString, title);
    int runs = 0;
    AppController controller({});
    QAction *item = controller.menus()->action(command);
    QVERIFY(item);
    QCOMPARE(item->text(), title);
    const QList<QAction *> items = controller.menus()->windowMenu()->actions();
    // For an action that is not in the menu indexOf gives -1, which is not greater than any index,
    // so the check also fails when the command is missing.
    QVERIFY(items.indexOf(item) > items.indexOf(controller.menus()->action(Command::SyncAutomatically)));
    Q_EMIT controller.menus()->windowMenu()->aboutToShow();
    QVERIFY(!item->isEnabled());
    SubsystemEntries::shared().registerEntry(entry, [&runs] { ++runs; });
    Q_EMIT controller.menus()->windowMenu()->aboutToShow();
    QVERIFY(item->isEnabled());
    item->trigger();
    QCOMPARE(runs, 1);
    // The registry outlives this test, while the entry refers to the local counter, so it is taken
    // out before the counter goes.
    SubsystemEntries::shared().unregister(entry);
}

// The info pane's item swaps between showing and hiding; the billing tab disables it.
void TestMainMenus::infoPaneItems()
{
    AppController controller({});
    controller.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
    // Hidden first, so that the test begins from a known state however the pane starts out.
    controller.window()->hideInfoPane();
    controller.menus()->validateAll();
    // The item runs whichever of show and hide its title says.
    QAction *info = controller.menus()->action(Command::ShowInfoPane);
    QVERIFY(info);
    QCOMPARE(info->text(), u"Show Info Pane"_s);
    info->trigger();
    QVERIFY(controller.window()->infoPaneVisible());
    controller.menus()->validateAll();
    QCOMPARE(info->text(), u"Hide Info Pane"_s);
    info->trigger();
    QVERIFY(!controller.window()->infoPaneVisible());
    // The event log item shows the pane at its tab.
    controller.menus()->action(Command::ShowEventLogPane)->trigger();
    QVERIFY(controller.window()->infoPaneVisible());
    QCOMPARE(controller.window()->infoPane()->currentIndex(), int(MainWindow::EventLogTab));
    RecordingPane billing;
    // The pane stands in the billing role before its tab is selected, and selectMainTab has to
    // report success.
    ScopedPane registered(PaneRegistry::Role::Billing, billing);
    QVERIFY(controller.window()->selectMainTab(MainWindow::BillingTab));
    controller.menus()->validateAll();
    QVERIFY(!info->isEnabled());
    // The items that open the pane at one of its tabs fall under the same rule as the info pane's
    // own item.
    for (Command command : {Command::ShowToDosPane, Command::ShowEventLogPane})
        QVERIFY(!controller.menus()->action(command)->isEnabled());
}

// A list that keeps its columns offers its column menu under View while it is there.
void TestMainMenus::columnMenus()
{
    class ColumnsPane : public RecordingPane
    {
    public:
        // Returning true says that this list has columns to offer. The menu stays a member of the
        // pane, as setMenu does not take it over.
        bool setColumnMenuItem(QAction *item) override
        {
            item->setMenu(&columns);
            return true;
        }
        QMenu columns;
    };
    AppController controller({});
    // Looks the item up by its title at each use and gives null when there is none.
    const auto item = [&controller](const QString &title) {
        const QList<QAction *> items = controller.menus()->viewMenu()->actions();
        const auto found = std::find_if(items.cbegin(), items.cend(), [&title](const QAction *each) { return each->text() == title; });
        return found == items.cend() ? nullptr : *found;
    };
    QVERIFY(!item(u"Project Columns"_s)->isVisible());
    {
        ColumnsPane projects;
        RecordingPane clients;
        // Declared after the panes, so each registration ends before its pane is destroyed.
        ScopedPane registered(PaneRegistry::Role::ProjectList, projects);
        ScopedPane alsoRegistered(PaneRegistry::Role::ClientList, clients);
        QVERIFY(item(u"Project Columns"_s)->isVisible());
        QCOMPARE(item(u"Project Columns"_s)->menu(), &projects.columns);
        // A list without columns to keep offers none.
        QVERIFY(!item(u"Client Columns"_s)->isVisible());
    }
    QVERIFY(!item(u"Project Columns"_s)->isVisible());
    // The menu went away together with its pane, so the item must have let go of it.
    QCOMPARE(item(u"Project Columns"_s)->menu(), nullptr);
}

// The To Dos menu follows the to-do list and runs its commands on it.
void TestMainMenus::toDoItems()
{
    // Stands in for the to-do list: it notes each command it is given, and its public fields let
    // the test set the state that the rules ask for.
    class ToDoPane : public RecordingPane
    {
    public:
        bool addToDo() override { return record(u"add"_s); }
        bool removeToDo() override { return record(u"remove"_s); }
        bool makeCalendarToDo() override { return record(u"to calendar"_s); }
        bool importCalendarToDos() override { return record(u"import"_s); }
        bool filterToDos(int state) override
        {
            filter = state;
            return record(u"filter %1"_s.arg(state));
        }
        int selectedItemCount() const override { return selected; }
        bool hasCurrentProject() const override { return project; }
        int toDoFilterState() const override { return filter; }
        // Returning true reports the command as carried out.
        bool record(const QString &call)
        {
            calls.append(call);
            return true;
        }
        int selected = 0;
        bool project = false;
        int filter = 2;
    };
    AppController controller({});
    MainMenus *menus = controller.menus();
    // Runs the rules, then gives the enabled states in the order add, remove, to calendar, import,
    // filter. The expected lists below are to be read in that order.
    const auto enabled = [menus] {
        menus->validateAll();
        QList<bool> shown;
        for (Command command : {Command::AddToDo, Command::RemoveToDo, Command::MakeCalendarToDo, Command::ImportCalendarToDos, Command::FilterToDos})
            shown.append(menus->action(command)->isEnabled());
        return shown;
    };
    QCOMPARE(enabled(), (QList<bool>{false, false, false, false, false}));
    ToDoPane toDos;
    ScopedPane registered(PaneRegistry::Role::ToDoList, toDos);
    // With a list but no project, only the filter applies.
    QCOMPARE(enabled(), (QList<bool>{false, false, false, false, true}));
    toDos.project = true;
    // A current project adds the commands that need no selection: add and import.
    QCOMPARE(enabled(), (QList<bool>{true, false, false, true, true}));
    toDos.selected = 2;
    // Selected items enable the remaining two, remove and to calendar.
    QCOMPARE(enabled(), (QList<bool>{true, true, true, true, true}));
    QList<QAction *> filters;
    // Several actions share the filter command, so action cannot tell them apart. They are
    // collected through their menuCommand property, in menu order.
    for (QAction *item : menus->toDosMenu()->actions()) {
        if (item->property("menuCommand").toInt() == int(Command::FilterToDos))
            filters.append(item);
    }
    QCOMPARE(filters.size(), 3);
    // The items check the state the list is in.
    QVERIFY(filters.at(2)->isChecked());
    for (Command command : {Command::AddToDo, Command::RemoveToDo, Command::MakeCalendarToDo, Command::ImportCalendarToDos})
        menus->action(command)->trigger();
    // The position in the menu is the state sent: the item at index 1 calls filterToDos with 1,
    // which is recorded as "filter 1".
    filters.at(1)->trigger();
    QCOMPARE(toDos.calls, (QStringList{u"add"_s, u"remove"_s, u"to calendar"_s, u"import"_s, u"filter 1"_s}));
    // The check mark has moved from the last item to the middle one, and exactly one item is
    // checked.
    QCOMPARE((QList<bool>{filters.at(0)->isChecked(), filters.at(1)->isChecked(), filters.at(2)->isChecked()}), (QList<bool>{false, true, false}));
}

void TestMainMenus::menusInBothEditions_data()
{
    QTest::addColumn<bool>("network");
    QTest::newRow("single-user") << false;
    QTest::newRow("network client") << true;
}

// Opens each menu of the started program, so that its rules run against a real state, and takes a
// picture of it in both editions.
void TestMainMenus::menusInBothEditions()
{
    QFETCH(bool, network);
    AppController controller({network});
    ScopedHook<UserInterfaceServices> alerts(m_alerts);
    controller.start();
    controller.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
    const QString edition = network ? u"network"_s : u"single-user"_s;
    const QList<QAction *> menus = controller.window()->menuBar()->actions();
    for (QAction *item : menus) {
        // An entry of the menu bar without a menu is passed over. The picture's name drops the
        // mnemonic's ampersand: in the network edition a menu titled "&File" gives
        // "mainmenus-network-file".
        if (QMenu *menu = item->menu())
            openAndGrab(*menu, u"mainmenus-%1-%2"_s.arg(edition, menu->title().remove(u'&').toLower()));
    }
}

QTEST_MAIN(TestMainMenus)
#include "tst_mainmenus.moc"
