#include "ShellTestSupport.h"

#include "controls/pickers/WBSearchTextField.h"
#include "controls/shared/ChildWindows.h"
#include "foundation/settings/Defaults.h"
#include "shell/ShellImages.h"
#include "shell/hooks/ShellInterfaceHooks.h"
#include "shell/main/MainWindow.h"
#include "shell/registry/PaneRegistry.h"

#include <QDockWidget>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
using Role = PaneRegistry::Role;

// The main window: the billing tab's gate, the info pane's width, search routing, commands
// routed to the focused list, the drawer's fit and the status icon.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void billingTabGate_data();
    void billingTabGate();
    void rulesArrivingOnBillingGoBack();
    void infoPaneWidth_data();
    void infoPaneWidth();
    void infoPaneTabFollowsTheDefault();
    void searchRouting();
    void commandsGoToTheFocusedList();
    void drawerFit_data();
    void drawerFit();
    void drawerOpensInsideTheScreen_data();
    void drawerOpensInsideTheScreen();
    void paneViewsTakeTheirPlaces();
    void frameOnScreen_data();
    void frameOnScreen();
    void frameKeptPerEdition();
    void clientListNeverCollapses();
    void clientListFitsItsRows();

private:
    // The tests read titles from this object after the window has raised its alerts, so it is
    // declared before the scoped hooks and outlives them.
    RecordedAlerts m_alerts;
    ShellInterfaceHooks m_hooks;
    // Optional, so that a hook's scope can begin in init() and end in cleanup() instead of lasting
    // as long as the test object, which serves all the tests.
    std::optional<ScopedHook<UserInterfaceServices>> m_alertsInstalled;
    std::optional<ScopedHook<InterfaceHooks>> m_hooksInstalled;
};

// Qt Test calls this before each test function and, for data-driven tests, before each row, so no
// row sees the alerts or rules of the one before.
void TestMainWindow::init()
{
    ShellImages::registerAll();
    m_alerts.titles.clear();
    m_alertsInstalled.emplace(m_alerts);
    m_hooksInstalled.emplace(m_hooks);
    // Values left under these keys would change results: the 260 default needs InfoPaneWidth to be
    // absent, and the default window size needs "One Frame" and "Other Frame" to be absent.
    for (const QString &key : {u"InfoPaneWidth"_s, u"selectedAccessoryTabViewIndex"_s, u"permissionSettings"_s, u"One Frame"_s, u"Other Frame"_s})
        Defaults::standard().removeObjectForKey(key);
    m_hooks.setPermissionSettings({});
}

void TestMainWindow::cleanup()
{
    // A test's window is gone by now: its observer must not hear the reset.
    m_hooks.setRulesObserver({});
    m_hooks.setPermissionSettings({});
    // The hooks are released in the reverse order of their installation, and only after the rules
    // have been emptied through m_hooks.
    m_hooksInstalled.reset();
    m_alertsInstalled.reset();
    PaneRegistry::resetShared();
    ChildWindows::resetMainWindowRegistry();
}

void TestMainWindow::billingTabGate_data()
{
    QTest::addColumn<bool>("forbidden");
    QTest::addColumn<int>("shownTab");

    QTest::newRow("allowed") << false << int(MainWindow::BillingTab);
    // A true value under clientBilling means forbidden, so the window is expected to stay on the
    // projects tab.
    QTest::newRow("clientBilling forbids") << true << int(MainWindow::ProjectsTab);
}

// Tries the billing tab twice, once through selectMainTab() and once by changing the tab view's
// index, and expects the same outcome from both.
void TestMainWindow::billingTabGate()
{
    QFETCH(bool, forbidden);
    QFETCH(int, shownTab);
    MainWindow window;
    RecordingPane billing;
    // Locals are destroyed in reverse order, so the registration goes first, then the pane, then
    // the window. Keep this order of declaration.
    ScopedPane registered(Role::Billing, billing);
    // The rule is set after the window has been built, so a gate that looked at the rules only
    // during construction would fail here.
    m_hooks.setPermissionSettings({{u"clientBilling"_s, forbidden}});

    QCOMPARE(window.selectMainTab(MainWindow::BillingTab), !forbidden);
    QCOMPARE(window.mainTabView()->currentIndex(), shownTab);
    // When billing is allowed this leaves the tab and gives the "unselected" call. When it is
    // forbidden the index is already the projects tab and nothing changes.
    window.mainTabView()->setCurrentIndex(MainWindow::ProjectsTab);
    // A click on the tab takes the same gate.
    window.mainTabView()->setCurrentIndex(MainWindow::BillingTab);
    QCOMPARE(window.mainTabView()->currentIndex(), shownTab);
    QCOMPARE(window.billingTabSelected(), !forbidden);
    // Two attempts give two alerts, one each. Going to the projects tab in between adds none.
    QCOMPARE(m_alerts.titles, forbidden ? QStringList(2, u"Restricted Permission"_s) : QStringList());
    // The search field is usable on the projects tab and disabled on the billing tab, so here it
    // is enabled exactly when billing was refused.
    QCOMPARE(window.searchField()->isEnabled(), forbidden);
    // A refused attempt must not reach the pane at all, not even as a "selected" followed by an
    // "unselected".
    QCOMPARE(billing.calls, forbidden ? QStringList() : (QStringList{u"selected"_s, u"unselected"_s, u"selected"_s}));
    grabLightAndDark(window, forbidden ? u"mainwindow-projects"_s : u"mainwindow-billing"_s);
}

void TestMainWindow::rulesArrivingOnBillingGoBack()
{
    MainWindow window;
    // The test itself links the hook to the window here. The lambda holds a reference to a local
    // window, so no rules may be set between the end of this function and the moment cleanup()
    // removes the observer.
    m_hooks.setRulesObserver([&](const QVariantMap &rules) { window.updateViewsForPermissionSettings(rules); });
    QVERIFY(window.selectMainTab(MainWindow::BillingTab));
    m_hooks.setPermissionSettings({{u"clientBilling"_s, true}});
    QCOMPARE(window.mainTabView()->currentIndex(), int(MainWindow::ProjectsTab));
    // Being sent back by new rules is silent, unlike a refused attempt to open the tab, which adds
    // a title.
    QCOMPARE(m_alerts.titles, QStringList());
}

void TestMainWindow::infoPaneWidth_data()
{
    QTest::addColumn<int>("paneWidth");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("shownWidth");

    // An invalid QVariant means that nothing is stored beforehand. Hiding stores 180, and showing
    // must bring the same 180 back.
    QTest::newRow("180 wide, hidden and shown") << 180 << true << QVariant() << 180;
    QTest::newRow("collapsed counts as hidden, 260 by default") << 0 << false << QVariant() << 260;
    QTest::newRow("a stored width") << 0 << false << QVariant(200.0) << 200;
}

void TestMainWindow::infoPaneWidth()
{
    QFETCH(int, paneWidth);
    QFETCH(bool, visible);
    QFETCH(QVariant, stored);
    QFETCH(int, shownWidth);
    MainWindow window;
    // The window is given a size and exposed first, because a splitter's sizes mean little until
    // its layout has run.
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSplitter *split = window.infoPaneSplitView();
    // The sum of both sizes, without the handle. Sizes passed to setSizes() should add up to it,
    // or QSplitter spreads the difference over the widgets and the pane misses its exact width.
    const int total = split->sizes().at(0) + split->sizes().at(1);
    split->setSizes({total - paneWidth, paneWidth});
    QCOMPARE(split->sizes().at(1), paneWidth);
    // Written after the window is shown, so the 200 row passes only if the default is still
    // consulted when the pane opens.
    if (stored.isValid())
        Defaults::standard().setValue(u"InfoPaneWidth"_s, stored);

    QCOMPARE(window.infoPaneVisible(), visible);
    if (visible) {
        window.hideInfoPane();
        // Hiding a hidden pane keeps the width it had.
        window.hideInfoPane();
        // After the second hide the pane is 0 wide. Storing the current width without a check
        // would have replaced 180 with 0.
        QCOMPARE(Defaults::standard().doubleForKey(u"InfoPaneWidth"_s), double(paneWidth));
        QVERIFY(!window.infoPaneVisible());
        QCOMPARE(split->sizes().at(1), 0);
        window.showInfoPane();
    } else {
        window.showInfoPane();
    }
    QCOMPARE(split->sizes().at(1), shownWidth);
    // The pane takes its width from its neighbour in the splitter and nothing is lost between
    // them.
    QCOMPARE(split->sizes().at(0) + split->sizes().at(1), total);
}

void TestMainWindow::infoPaneTabFollowsTheDefault()
{
    MainWindow window;
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Hidden first, so that showInfoTab() has to open the pane as well as choose the tab.
    window.hideInfoPane();
    window.showInfoTab(MainWindow::EventLogTab);
    QVERIFY(window.infoPaneVisible());
    QCOMPARE(window.infoPane()->currentIndex(), int(MainWindow::EventLogTab));
    QCOMPARE(Defaults::standard().integerForKey(u"selectedAccessoryTabViewIndex"_s), qint64(MainWindow::EventLogTab));
    // Changing the index directly, as a click on a tab does, must update the stored index too, not
    // only showInfoTab().
    window.infoPane()->setCurrentIndex(MainWindow::FileCabinetTab);
    QCOMPARE(Defaults::standard().integerForKey(u"selectedAccessoryTabViewIndex"_s), qint64(MainWindow::FileCabinetTab));
    grabLightAndDark(window, u"mainwindow-eventlog-tab"_s);
}

// Each recorded search reads "search", the text and the type, where 0 stands for clients and 1 for
// projects.
void TestMainWindow::searchRouting()
{
    MainWindow window;
    RecordingPane clients;
    RecordingPane projects;
    ScopedPane clientsRegistered(Role::ClientList, clients);
    ScopedPane projectsRegistered(Role::ProjectList, projects);

    // Typed text and Return search the clients.
    QTest::keyClicks(window.searchField(), u"Acme"_s);
    QTest::keyClick(window.searchField(), Qt::Key_Return);
    QCOMPARE(clients.calls, QStringList{u"search Acme 0"_s});

    // To projects: the client filter goes, the field is cleared, nothing is searched.
    window.changeSearchType(1);
    // The "refresh" is how the client list drops its filter when the search moves to the projects.
    QCOMPARE(clients.calls, (QStringList{u"search Acme 0"_s, u"refresh"_s}));
    QCOMPARE(window.searchField()->text(), QString());
    QCOMPARE(projects.calls, QStringList());
    // Pasted text searches the projects with the type.
    window.searchField()->setText(u"Logo"_s);
    window.search();
    QCOMPARE(projects.calls, QStringList{u"search Logo 1"_s});

    // Back to clients: the text stays and the search runs again as a client search.
    window.changeSearchType(0);
    QCOMPARE(window.searchField()->text(), u"Logo"_s);
    QCOMPARE(clients.calls.last(), u"search Logo 0"_s);
    // A cleared field searches with no text.
    window.beginSearch(QString());
    // The two spaces enclose the empty text: "search", nothing, then type 0.
    QCOMPARE(clients.calls.last(), u"search  0"_s);
}

void TestMainWindow::commandsGoToTheFocusedList()
{
    MainWindow window;
    RecordingPane clients;
    RecordingPane jobEvents;
    RecordingPane billing;
    ScopedPane clientsRegistered(Role::ClientList, clients);
    ScopedPane jobEventsRegistered(Role::JobEventList, jobEvents);
    ScopedPane billingRegistered(Role::Billing, billing);

    QCOMPARE(window.firstResponderController(), nullptr);
    // With no pane focused this has no target. The exact list compared below shows that the job
    // event pane did not receive it.
    window.getInfo();
    // Both panes claim the focus at once, so only the order in which they are asked decides the
    // answer.
    clients.hasFocus = true;
    jobEvents.hasFocus = true;
    // The job event outline is asked before the client outline.
    QCOMPARE(window.firstResponderController(), &jobEvents);
    window.getInfo();
    window.print();
    QCOMPARE(jobEvents.calls, (QStringList{u"getInfo"_s, u"print"_s}));

    // Get Info does nothing while an inspector is open.
    auto *inspector = new QWidget;
    ChildWindows::ofMainWindow().addChildWindow(inspector);
    window.getInfo();
    // Still the two calls from before: the job event pane has kept its focus, so only the open
    // child window can have held the command back.
    QCOMPARE(jobEvents.calls.size(), 2);
    ChildWindows::ofMainWindow().closeChildWindows();

    // On the billing tab Print goes to the billing pane.
    QVERIFY(window.selectMainTab(MainWindow::BillingTab));
    // jobEvents still reports focus here, so this shows that the billing tab takes precedence over
    // the focused list for Print.
    window.print();
    QCOMPARE(billing.calls.last(), u"print"_s);
    QCOMPARE(jobEvents.calls.size(), 2);
}

// The overflow is window width plus drawer width minus screen width; the window's x plays no part.
// With 1100 + 200 - 1280 = 20, the window becomes 50 narrower, the overflow plus 30. For a left
// drawer it also moves right by 30, the overflow plus 10, from 100 to 130. With 1080 + 200 - 1280
// = 0 the frame stays as it is.
void TestMainWindow::drawerFit_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<int>("drawer");
    QTest::addColumn<bool>("left");
    QTest::addColumn<QRect>("fitted");

    QTest::newRow("fits") << QRect(100, 50, 900, 600) << 200 << false << QRect(100, 50, 900, 600);
    QTest::newRow("right drawer overflows by 20") << QRect(100, 50, 1100, 600) << 200 << false << QRect(100, 50, 1050, 600);
    QTest::newRow("left drawer also moves right") << QRect(100, 50, 1100, 600) << 200 << true << QRect(130, 50, 1050, 600);
    QTest::newRow("exactly the screen's width") << QRect(0, 0, 1080, 600) << 200 << false << QRect(0, 0, 1080, 600);
}

void TestMainWindow::drawerFit()
{
    QFETCH(QRect, window);
    QFETCH(int, drawer);
    QFETCH(bool, left);
    QFETCH(QRect, fitted);
    QCOMPARE(MainWindow::frameFittingDrawer(window, drawer, QRect(0, 0, 1280, 1024), left), fitted);
}

namespace {

// Drawer content of a known width.
class DrawerContent : public QWidget
{
public:
    // The rows of the next test rest on this width of 300: a window that leaves 150 of the screen
    // free overflows by 300 - 150 = 150.
    QSize sizeHint() const override { return {300, 200}; }
};

} // namespace

void TestMainWindow::drawerOpensInsideTheScreen_data()
{
    QTest::addColumn<int>("spare");
    QTest::addColumn<Qt::DockWidgetArea>("edge");
    QTest::addColumn<int>("narrower");
    QTest::addColumn<int>("movedRight");

    // Width left on the screen beside the window; the drawer is 300 wide.
    QTest::newRow("right drawer, 150 too wide") << 150 << Qt::RightDockWidgetArea << 180 << 0;
    // The left edge moves by the overflow plus 10, so by 160, while the width shrinks by the same
    // 180 as for a right drawer.
    QTest::newRow("left drawer, 150 too wide") << 150 << Qt::LeftDockWidgetArea << 180 << 160;
    QTest::newRow("room enough") << 300 << Qt::RightDockWidgetArea << 0 << 0;
}

// On a real screen (the X server of the _x11 run): the window shrinks when the drawer opens.
void TestMainWindow::drawerOpensInsideTheScreen()
{
    QFETCH(int, spare);
    QFETCH(Qt::DockWidgetArea, edge);
    QFETCH(int, narrower);
    QFETCH(int, movedRight);
    MainWindow window;
    // The dock widget takes ownership of its content, so nothing here deletes it.
    window.drawer()->setWidget(new DrawerContent);
    window.addDockWidget(edge, window.drawer());
    // Hidden before the window appears, so that the show() further down is the opening under test
    // and the window first settles at its full width.
    window.drawer()->hide();
    const QRect screen = window.screen()->availableGeometry();
    const QRect before(screen.x() + 20, screen.y() + 40, screen.width() - spare, 500);
    window.setGeometry(before);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Window systems apply geometry asynchronously, so the width is polled. Opening the drawer
    // before it has settled would measure from the wrong start.
    QTRY_COMPARE(window.geometry().width(), before.width());
    window.drawer()->show();
    QTRY_COMPARE(window.geometry().width(), before.width() - narrower);
    QCOMPARE(window.geometry().x(), before.x() + movedRight);
    QCOMPARE(window.geometry().height(), before.height());
    // The row's tag becomes part of the picture's name: "right drawer, 150 too wide" gives
    // "drawer-right-drawer-150-too-wide".
    grabLightAndDark(window, u"drawer-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u','));
}

// The window exists before the panes are registered, so it must take in views that arrive later.
// The views are set before registration, which is what puts them in place.
void TestMainWindow::paneViewsTakeTheirPlaces()
{
    MainWindow window;
    RecordingPane clients;
    clients.view = new QLabel(u"Clients"_s);
    RecordingPane toDos;
    toDos.view = new QLabel(u"To-Dos"_s);
    ScopedPane clientsRegistered(Role::ClientList, clients);
    ScopedPane toDosRegistered(Role::ToDoList, toDos);
    QVERIFY(window.isAncestorOf(clients.view));
    QCOMPARE(toDos.view->parentWidget(), window.infoPane()->widget(MainWindow::ToDosTab));
    // The user may widen the client list so far.
    QCOMPARE(clients.view->parentWidget()->maximumWidth(), MainWindow::ListsMaximumWidth);
}

void TestMainWindow::frameOnScreen_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("fitted");

    // The top is at 30 rather than 0, so a frame pushed down to the screen's top can be told from
    // one merely clamped to zero.
    const QRect screen(0, 30, 1280, 770);
    QTest::newRow("inside stays") << QRect(40, 60, 800, 600) << QRect(40, 60, 800, 600);
    // The size is kept and the frame moves back: x becomes 1280 - 800 = 480 and y becomes 30 + 770
    // - 600 = 200.
    QTest::newRow("past the right and bottom edges") << QRect(900, 500, 800, 600) << QRect(480, 200, 800, 600);
    QTest::newRow("on a screen gone to the left") << QRect(-1500, -200, 800, 600) << QRect(0, 30, 800, 600);
    // The size is cut to the screen's first, which leaves the screen's own corner as the only
    // position.
    QTest::newRow("larger than the screen") << QRect(100, 0, 1600, 1000) << screen;
}

void TestMainWindow::frameOnScreen()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, fitted);
    // This must stay the same rectangle as the one in the data function, since the expected frames
    // are worked out from it.
    QCOMPARE(MainWindow::frameOnScreen(frame, QRect(0, 30, 1280, 770)), fitted);
}

// Runs four windows in turn. The first three live in blocks of their own, so each is destroyed
// before the next reads the defaults, as between two launches.
void TestMainWindow::frameKeptPerEdition()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Differs from the default position but lies wholly inside the available area, so restoring it
    // must not need to move or shrink it.
    QRect frame(available.x() + 20, available.y() + 10, available.width() - 60, available.height() - 40);
    QList<int> lists;
    {
        MainWindow window;
        window.restoreFrame(u"One"_s);
        // A new window opens at its default size, or the screen's where that is smaller.
        QCOMPARE(window.size(), MainWindow::DefaultSize.boundedTo(available.size()));
        window.setGeometry(frame);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.geometry(), frame);
        // A first launch gives the lists the whole width.
        QVERIFY(!window.infoPaneVisible());
        window.showInfoPane();
        QCOMPARE(window.infoPaneSplitView()->sizes().at(1), int(MainWindow::DefaultInfoPaneWidth));
        window.hideInfoPane();
        QSplitter *split = window.findChild<QSplitter *>(u"listsSplitView"_s);
        // Moves the divider to 30 past the client list's minimum while keeping the sum of both
        // sizes, so the splitter has no difference to spread.
        split->setSizes({MainWindow::ClientListMinimumWidth + 30, split->sizes().at(0) + split->sizes().at(1) - MainWindow::ClientListMinimumWidth - 30});
        // Read back instead of reusing the requested numbers, because the splitter may adjust them
        // to its widgets' limits.
        lists = split->sizes();
        window.saveFrame();
    }
    {
        MainWindow window;
        window.restoreFrame(u"One"_s);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.geometry(), frame);
        QCOMPARE(window.findChild<QSplitter *>(u"listsSplitView"_s)->sizes(), lists);
        QVERIFY(!window.infoPaneVisible());
    }
    {
        // The other edition keeps a frame of its own.
        MainWindow window;
        window.restoreFrame(u"Other"_s);
        // The default size shows that the frame saved under "One" was not picked up for "Other".
        QCOMPARE(window.size(), MainWindow::DefaultSize.boundedTo(available.size()));
    }
    // A frame left on a screen that is gone comes back whole onto this one.
    Defaults::standard().setValue(u"One Frame"_s, QVariantMap{{u"frame"_s, QVariantList{-3000, available.bottom() + 500, 500, 400}}});
    MainWindow window;
    window.restoreFrame(u"One"_s);
    QCOMPARE(window.geometry().size(), QSize(500, 400));
    // Only the position may change: 500 by 400 is kept, and both x and y are brought back into the
    // available area.
    QVERIFY(available.contains(window.geometry()));
}

void TestMainWindow::clientListNeverCollapses()
{
    MainWindow window;
    RecordingPane clients;
    clients.view = new QLabel(u"A client's name of thirty chars"_s);
    RecordingPane projects;
    // A pane that asks for nearly all of the window.
    projects.view = new QWidget;
    // Out of 1280 this leaves at most 280 for everything else, so the client list is squeezed
    // towards its minimum.
    projects.view->setMinimumWidth(1000);
    ScopedPane clientsRegistered(Role::ClientList, clients);
    ScopedPane projectsRegistered(Role::ProjectList, projects);
    window.resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget *list = clients.view->parentWidget();
    QVERIFY(list->width() >= MainWindow::ClientListMinimumWidth);
    grabLightAndDark(window, u"mainwindow-wide-pane-1280"_s);
    // Given room, it takes its width back; further room goes to the tabs alone.
    window.resize(1480, 800);
    // Both widths are measured only after the resize has landed, since they are the base for the
    // comparison 100 points later.
    QTRY_COMPARE(window.width(), 1480);
    const int listWidth = list->width();
    const int tabsWidth = window.mainTabView()->width();
    window.resize(1580, 800);
    QTRY_COMPARE(window.mainTabView()->width(), tabsWidth + 100);
    QCOMPARE(list->width(), listWidth);
    grabLightAndDark(window, u"mainwindow-wide-pane-1580"_s);
}

// The client list takes the width its rows ask for, within its default and the room the window
// has beyond 1,200 points, at every launch until the user drags its divider; from then on
// the user's width.
void TestMainWindow::clientListFitsItsRows()
{
    // The client list is the first widget of this splitter, which is found by its object name.
    const auto listWidth = [](MainWindow &window) { return window.findChild<QSplitter *>(u"listsSplitView"_s)->sizes().at(0); };
    {
        MainWindow window;
        window.restoreFrame(u"Fit"_s);
        // Asked for before the window has its size or is shown. The 300 must still hold once it
        // is.
        window.fitClientList(300);
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.width(), 1280);
        QCOMPARE(listWidth(window), 300);
        window.fitClientList(900);
        // At 1280 the window has 1280 - 1200 = 80 to spare, so a request for 900 ends at the
        // default plus 80.
        QCOMPARE(listWidth(window), MainWindow::ClientListDefaultWidth + 80);
        window.fitClientList(100);
        // The default is also the floor: rows that need only 100 do not make the list narrower.
        QCOMPARE(listWidth(window), MainWindow::ClientListDefaultWidth);
        window.fitClientList(900);
        // No new request follows this resize. The window must remember the 900 and fit again by
        // itself, now stopped by the maximum because 380 points are to spare.
        window.resize(1580, 800);
        QTRY_COMPARE(listWidth(window), MainWindow::ListsMaximumWidth);
        window.saveFrame();
    }
    {
        MainWindow window;
        window.restoreFrame(u"Fit"_s);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Saving the frame must not turn a fitted width into a user's width: only a drag does
        // that.
        QVERIFY(window.clientListFitted());
        window.fitClientList(280);
        QCOMPARE(listWidth(window), 280);
        // The user drags the divider 40 points to the right.
        QSplitterHandle *handle = window.findChild<QSplitter *>(u"listsSplitView"_s)->handle(1);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        // The handle follows the pointer, so the release is where it stands then.
        QTest::mouseMove(handle, grip + QPoint(40, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip);
        // 280 plus the 40 of the drag. From here on the list counts as set by the user, so the
        // request for 250 below changes nothing.
        QTRY_COMPARE(listWidth(window), 320);
        QVERIFY(!window.clientListFitted());
        window.fitClientList(250);
        QCOMPARE(listWidth(window), 320);
        window.saveFrame();
    }
    MainWindow window;
    window.restoreFrame(u"Fit"_s);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The user's choice is saved along with the frame: the new window starts unfitted, and again
    // keeps 320 against a request for 250.
    QVERIFY(!window.clientListFitted());
    window.fitClientList(250);
    QCOMPARE(listWidth(window), 320);
}

// Supplies main() with the application object that widgets need. The class with Q_OBJECT is
// declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
