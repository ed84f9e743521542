/*
 * Lays out the main window and routes its commands to the panes. Two nested splitters hold the
 * client list, the main tabs and the info pane; their empty holders are filled from PaneRegistry,
 * at construction and again whenever a pane changes. restoreFrame() belongs before the first show:
 * it sets the key saveFrame() writes under and keeps the splitter sizes until showEvent() can
 * apply them. The client list's width follows its content until the user drags the splitter.
 * Searches, Get Info and printing go to whichever registered pane fits the current search type,
 * tab or focus.
 */
#include "shell/main/MainWindow.h"

#include "controls/pickers/WBSearchTextField.h"
#include "controls/shared/ChildWindows.h"
#include "controls/shared/ImageLookup.h"
#include "controls/shared/SharedUndoStack.h"
#include "foundation/settings/Defaults.h"
#include "network/client/NetClientGateway.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/ShellPane.h"
#include "transfer/InterfaceHooks.h"

#include <QAction>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Role = PaneRegistry::Role;

const QString MainWindow::BillingTabIdentifier = u"BillingTabView"_s;
const QString MainWindow::InfoPaneWidthKey = u"InfoPaneWidth"_s;
// The selected info tab's index. buildInfoPane() ties it to the tab widget in both directions, so
// writing this default is how other code switches the tab.
const QString MainWindow::AccessoryTabKey = u"selectedAccessoryTabViewIndex"_s;

namespace {

// A rule that forbids: when it is set, the Billing tab cannot be opened.
const QString ClientBillingRule = u"clientBilling"_s;
const QString FrameKey = u"frame"_s;
const QString MaximizedKey = u"maximized"_s;
const QString ToolbarsKey = u"toolbars"_s;
const QString ListsKey = u"lists"_s;
const QString InfoPaneKey = u"infoPane"_s;
// Records whether the stored list width came from the automatic fit. Without it a restored width
// could not be told from one the user dragged.
const QString ListsFittedKey = u"listsFitted"_s;

QVariantList sizesList(const QList<int> &sizes)
{
    QVariantList list;
    for (int size : sizes)
        list.append(size);
    return list;
}

// Stored sizes of a splitter, when they fit its panes.
void restoreSizes(QSplitter *splitter, const QVariant &stored)
{
    // A missing value gives an empty list, which fails the count test and leaves the splitter
    // alone. Negative entries become 0, so {300, -5} is applied as {300, 0}.
    const QVariantList list = stored.toList();
    if (list.size() != splitter->count())
        return;
    QList<int> sizes;
    for (const QVariant &size : list)
        sizes.append(qMax(0, size.toInt()));
    splitter->setSizes(sizes);
}

// Picks the screen under the frame's centre. When no screen is there, as after a monitor was
// unplugged, the primary one serves; the result is null only when there is no screen at all.
const QScreen *screenOf(const QRect &frame)
{
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    return screen ? screen : QGuiApplication::primaryScreen();
}

// A tab's place holder until its pane registers.
QWidget *emptyTab(const QString &name)
{
    auto *holder = new QWidget;
    holder->setObjectName(name);
    new QVBoxLayout(holder);
    holder->layout()->setContentsMargins(0, 0, 0, 0);
    return holder;
}

// Can be called any number of times. A role without a pane leaves the holder as it is, and a view
// already inside is not added again, which would take it out of the layout and append it anew at
// each registry change.
void putPaneView(QWidget *holder, Role role)
{
    ShellPane *pane = PaneRegistry::shared().pane(role);
    QWidget *view = pane ? pane->paneView() : nullptr;
    if (view && view->parentWidget() != holder)
        holder->layout()->addWidget(view);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(u"MainWindow"_s);
    setWindowTitle(u"Juvo"_s);

    m_clientListHolder = emptyTab(u"clientList"_s);
    m_clientListHolder->setMaximumWidth(ListsMaximumWidth);
    m_clientListHolder->setMinimumWidth(ClientListMinimumWidth);
    m_mainTabs = new QTabWidget;
    m_mainTabs->setObjectName(u"projectBillingTabView"_s);
    m_mainTabs->addTab(emptyTab(u"projectView"_s), tr("Projects"));
    m_mainTabs->addTab(emptyTab(BillingTabIdentifier), tr("Billing"));
    // Connected after both tabs are added: the first addTab() emits currentChanged, and
    // mainTabChanged() uses the search field, which is made further down.
    connect(m_mainTabs, &QTabWidget::currentChanged, this, &MainWindow::mainTabChanged);

    m_listsSplit = new QSplitter(Qt::Horizontal);
    m_listsSplit->addWidget(m_clientListHolder);
    m_listsSplit->addWidget(m_mainTabs);
    m_listsSplit->setObjectName(u"listsSplitView"_s);
    // The client list keeps its width as the window grows or shrinks; only the tabs change.
    m_listsSplit->setChildrenCollapsible(false);
    m_listsSplit->setStretchFactor(0, 0);
    m_listsSplit->setStretchFactor(1, 1);
    // Only a drag is the user's choice of width.
    connect(m_listsSplit, &QSplitter::splitterMoved, this, [this] { m_clientListFitted = false; });

    buildInfoPane();
    m_infoSplit = new QSplitter(Qt::Horizontal);
    m_infoSplit->setObjectName(u"infoPaneSplitView"_s);
    // Collapsing must be allowed here, because a hidden info pane is simply one of width 0.
    m_infoSplit->setChildrenCollapsible(true);
    m_infoSplit->addWidget(m_listsSplit);
    m_infoSplit->addWidget(m_infoTabs);
    // The info pane keeps the default factor of 0, so extra window width goes to the lists.
    m_infoSplit->setStretchFactor(0, 1);
    setCentralWidget(m_infoSplit);

    m_searchField = new WBSearchTextField;
    m_searchField->setObjectName(u"searchField"_s);
    m_searchField->setProperty("tag", SearchFieldTag);
    m_searchMenu = new QMenu(this);
    for (const auto &[tag, title] : {std::pair{0, tr("Clients")}, std::pair{1, tr("Projects")}}) {
        QAction *item = m_searchMenu->addAction(title);
        item->setData(tag);
        item->setCheckable(true);
        item->setChecked(tag == m_currentSearchType);
        connect(item, &QAction::triggered, this, [this, tag = tag] { changeSearchType(tag); });
    }
    m_searchField->setScopeMenu(m_searchMenu);
    connect(m_searchField, &QLineEdit::returnPressed, this, &MainWindow::search);
    connect(m_searchField, &WBSearchTextField::searchFieldCleared, this, [this] { beginSearch(QString()); });
    QToolBar *toolbar = addToolBar(tr("Toolbar"));
    toolbar->setObjectName(u"mainToolbar"_s);
    toolbar->setMovable(false);
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The spacer pushes the field to the right edge. The field must stay the last action, because
    // MainMenus::buildToolbar() takes the last one as the search field and removes the others.
    toolbar->addWidget(spacer);
    toolbar->addWidget(m_searchField);

    m_drawer = new QDockWidget(tr("Drawer"), this);
    m_drawer->setObjectName(u"drawer"_s);
    m_drawer->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    addDockWidget(Qt::RightDockWidgetArea, m_drawer);
    m_drawer->hide();
    connect(m_drawer, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            drawerDidOpen();
    });

    m_statusIcon = new QLabel;
    m_statusIcon->setObjectName(u"connectionStatusImageView"_s);
    statusBar()->addPermanentWidget(m_statusIcon);
    m_statusIcon->hide();

    buildMenus();
    // Takes in the panes registered before this window existed; the connection below catches later
    // ones. Both need the holders made above.
    setupMainTabView();
    connect(&PaneRegistry::shared(), &PaneRegistry::paneChanged, this, &MainWindow::setupMainTabView);
    ChildWindows::ofMainWindow().setParentWindow(this);
    const QScreen *shown = screen();
    resize(shown ? DefaultSize.boundedTo(shown->availableGeometry().size()) : DefaultSize);
}

// --- Frame ---

QRect MainWindow::frameOnScreen(const QRect &frame, const QRect &available)
{
    // The size is bounded first, so no move below can push the opposite edge off the screen. With
    // 1920x1080 available from 0,0, a 400x300 frame at x 1800 has its right edge moved to 1919 and
    // ends at x 1520.
    QRect fitted(frame.topLeft(), frame.size().boundedTo(available.size()));
    if (fitted.right() > available.right())
        fitted.moveRight(available.right());
    if (fitted.bottom() > available.bottom())
        fitted.moveBottom(available.bottom());
    if (fitted.left() < available.left())
        fitted.moveLeft(available.left());
    if (fitted.top() < available.top())
        fitted.moveTop(available.top());
    return fitted;
}

void MainWindow::restoreFrame(const QString &autosaveName)
{
    // Until this is set, saveFrame() writes nothing and showEvent() does not move the window.
    m_frameKey = autosaveName + u" Frame"_s;
    const QVariantMap stored = Defaults::standard().dictionaryForKey(m_frameKey);
    const QVariantList frame = stored.value(FrameKey).toList();
    // A frame that is missing, incomplete or without area is ignored, and the size set by the
    // constructor stays.
    if (frame.size() == 4) {
        const QRect rect(frame.at(0).toInt(), frame.at(1).toInt(), frame.at(2).toInt(), frame.at(3).toInt());
        if (rect.isValid()) {
            const QScreen *target = screenOf(rect);
            setGeometry(target ? frameOnScreen(rect, target->availableGeometry()) : rect);
        }
    }
    restoreState(stored.value(ToolbarsKey).toByteArray());
    // The splitters have no final width before the window is shown, so the sizes wait here for
    // showEvent().
    m_pendingSizes.clear();
    for (const QString &key : {ListsKey, InfoPaneKey}) {
        if (stored.value(key).typeId() == QMetaType::QVariantList)
            m_pendingSizes.insert(key, stored.value(key));
    }
    // With no stored list sizes the automatic fit is on. With sizes but no flag it is off, and the
    // stored width counts as the user's choice.
    m_clientListFitted = !m_pendingSizes.contains(ListsKey) || stored.value(ListsFittedKey).toBool();
    // A first launch gives the lists the whole width, so that they show their values; the
    // info pane opens from the View menu at its default width.
    if (!m_pendingSizes.contains(InfoPaneKey))
        m_pendingSizes.insert(InfoPaneKey, QVariantList{width(), 0});
    if (stored.value(MaximizedKey).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The window manager's frame, known only now, stays on the screen too.
    if (const QScreen *shown = screen(); shown && !m_frameKey.isEmpty() && !isMaximized() && !isFullScreen()) {
        // Includes the title bar and borders, unlike the geometry restoreFrame() set. A frame
        // whose title bar begins 30 pixels above the available area is moved down by 30; the size
        // is left alone.
        const QRect frame = frameGeometry();
        const QRect fitted = frameOnScreen(frame, shown->availableGeometry());
        if (fitted.topLeft() != frame.topLeft())
            move(fitted.topLeft());
    }
    if (!m_pendingSizes.isEmpty()) {
        restoreSizes(m_listsSplit, m_pendingSizes.value(ListsKey));
        restoreSizes(m_infoSplit, m_pendingSizes.value(InfoPaneKey));
        // Applied once only, so hiding and showing the window again keeps the widths the user has
        // set since.
        m_pendingSizes.clear();
    }
    // Comes after the stored sizes, so that an automatic fit overrides the restored width.
    applyClientListFit();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The room that bounds the fit changed.
    if (isVisible() && m_pendingSizes.isEmpty())
        applyClientListFit();
}

// Takes the width the client list's content asks for. It is remembered even while the window is
// hidden, and showEvent() applies it. After a drag of the splitter the request is dropped.
void MainWindow::fitClientList(int width)
{
    if (!m_clientListFitted)
        return;
    m_fittedClientListWidth = width;
    if (isVisible() && m_pendingSizes.isEmpty())
        applyClientListFit();
}

// Sets the client list to the requested width within the room the window leaves. It does nothing
// when the user chose the width, when no width was requested yet, or when the splitter does not
// hold two panes.
void MainWindow::applyClientListFit()
{
    const QList<int> sizes = m_listsSplit->sizes();
    if (!m_clientListFitted || m_fittedClientListWidth <= 0 || sizes.size() != 2)
        return;
    // Narrower than this, the project list needs all the room beside a client list of the
    // default width; room beyond it goes to the client names first.
    constexpr int ListsBalancedWidth = 1200;
    // Up to a window width of 1200 the limit is the default width; at 1300 it is the default plus
    // 100, and so on up to ListsMaximumWidth. qBound() needs ListsMaximumWidth to be no smaller
    // than the default.
    const int most = qBound(ClientListDefaultWidth, ClientListDefaultWidth + width() - ListsBalancedWidth, ListsMaximumWidth);
    const int fitted = qBound(ClientListDefaultWidth, m_fittedClientListWidth, most);
    // The sum of both widths stays the same and the tabs keep at least one pixel. setSizes() does
    // not emit splitterMoved, so the automatic fit stays on.
    if (sizes.at(0) != fitted && sizes.at(0) + sizes.at(1) > fitted)
        m_listsSplit->setSizes({fitted, sizes.at(0) + sizes.at(1) - fitted});
}

void MainWindow::saveFrame() const
{
    if (m_frameKey.isEmpty())
        return;
    // For a maximized window this is the frame it returns to, so the screen-filling size is not
    // stored as the normal one.
    const QRect frame = normalGeometry().isValid() ? normalGeometry() : geometry();
    // Sizes still pending are written back as they were read. A window saved before it was shown
    // would otherwise store widths its splitters never really had.
    Defaults::standard().setValue(m_frameKey,
                                  QVariantMap{
                                      {FrameKey, QVariantList{frame.x(), frame.y(), frame.width(), frame.height()}},
                                      {MaximizedKey, isMaximized()},
                                      {ToolbarsKey, saveState()},
                                      {ListsKey, m_pendingSizes.value(ListsKey, sizesList(m_listsSplit->sizes()))},
                                      {ListsFittedKey, m_clientListFitted},
                                      {InfoPaneKey, m_pendingSizes.value(InfoPaneKey, sizesList(m_infoSplit->sizes()))},
                                  });
}

// The tabs must be added in the order of the InfoTab values, since those serve as indexes into the
// widget and as the stored default.
void MainWindow::buildInfoPane()
{
    m_infoTabs = new QTabWidget;
    m_infoTabs->setObjectName(u"infoPane"_s);
    m_infoTabs->addTab(emptyTab(u"toDos"_s), tr("To-Dos"));
    m_infoTabs->addTab(emptyTab(u"fileCabinet"_s), tr("File Cabinet"));
    m_infoTabs->addTab(emptyTab(u"workday"_s), tr("Workday"));
    m_infoTabs->addTab(emptyTab(u"eventLog"_s), tr("Event Log"));
    // The tab follows the default, whoever writes it.
    Defaults &defaults = Defaults::standard();
    // An index out of range is brought to the nearest tab: -1 selects the first, one past the end
    // selects the event log.
    m_infoTabs->setCurrentIndex(int(qBound<qint64>(0, defaults.integerForKey(AccessoryTabKey), EventLogTab)));
    connect(&defaults, &Defaults::valueChanged, m_infoTabs, [this](const QString &key) {
        if (key == AccessoryTabKey)
            m_infoTabs->setCurrentIndex(int(qBound<qint64>(0, Defaults::standard().integerForKey(AccessoryTabKey), EventLogTab)));
    });
    // Connected last, because the first addTab() emits currentChanged(0) and would overwrite the
    // stored index. The comparison ends the circle in which a changed default moves the tab and
    // the tab writes the default.
    connect(m_infoTabs, &QTabWidget::currentChanged, this, [](int index) {
        if (Defaults::standard().integerForKey(AccessoryTabKey) != index)
            Defaults::standard().setValue(AccessoryTabKey, index);
    });
}

// Must run before MainMenus is made, which inserts its items before Quit and appends to Edit.
void MainWindow::buildMenus()
{
    m_fileMenu = menuBar()->addMenu(tr("&File"));
    m_quitAction = m_fileMenu->addAction(tr("Quit Juvo"));
    m_quitAction->setObjectName(u"quit"_s);
    m_quitAction->setShortcut(QKeySequence::Quit);
    m_quitAction->setMenuRole(QAction::QuitRole);
    m_editMenu = menuBar()->addMenu(tr("&Edit"));
    // The stack keeps the action's text and enabled state current by itself; it has no command
    // tag, so MainMenus does not touch it.
    QAction *undo = sharedUndoStack().createUndoAction(this, tr("Undo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = sharedUndoStack().createRedoAction(this, tr("Redo"));
    redo->setShortcut(QKeySequence::Redo);
    m_editMenu->addAction(undo);
    m_editMenu->addAction(redo);
}

void MainWindow::setupMainTabView()
{
    putPaneView(m_clientListHolder, Role::ClientList);
    // The project list and the job events share this tab, stacked in one vertical layout.
    QWidget *projects = m_mainTabs->widget(ProjectsTab);
    putPaneView(projects, Role::ProjectList);
    putPaneView(projects, Role::JobEventList);
    putPaneView(m_mainTabs->widget(BillingTab), Role::Billing);
    putPaneView(m_infoTabs->widget(ToDosTab), Role::ToDoList);
    putPaneView(m_infoTabs->widget(FileCabinetTab), Role::FileCabinet);
    putPaneView(m_infoTabs->widget(WorkdayTab), Role::Workday);
}

// The event log's view is handed over directly instead of coming through the registry.
void MainWindow::setEventLogView(QWidget *view)
{
    m_infoTabs->widget(EventLogTab)->layout()->addWidget(view);
}

// --- Main tabs ---

bool MainWindow::selectMainTab(int index)
{
    // Refusing before the switch keeps the forbidden tab from showing at all; mainTabChanged()
    // covers clicks on the tab itself.
    if (index == BillingTab && InterfaceHooks::current().permissionRuleIsSet(ClientBillingRule)) {
        NetClientGateway::runPermissionsAlertPanel();
        return false;
    }
    m_mainTabs->setCurrentIndex(index);
    return true;
}

void MainWindow::mainTabChanged(int index)
{
    // A click on a tab the rules forbid goes back to the tab shown before.
    if (index == BillingTab && InterfaceHooks::current().permissionRuleIsSet(ClientBillingRule)) {
        // Going back would emit currentChanged and enter this method again. m_shownTab still names
        // the previous tab, because it is updated only once the rule has passed.
        const QSignalBlocker blocker(m_mainTabs);
        m_mainTabs->setCurrentIndex(m_shownTab);
        NetClientGateway::runPermissionsAlertPanel();
        return;
    }
    m_shownTab = index;
    const bool billing = index == BillingTab;
    // Searches go only to the client and project lists, so the field has no use on the Billing
    // tab.
    m_searchField->setEnabled(!billing);
    if (ShellPane *pane = PaneRegistry::shared().pane(Role::Billing))
        pane->setIsSelectedPane(billing);
}

bool MainWindow::billingTabSelected() const
{
    return m_mainTabs->currentIndex() == BillingTab;
}

void MainWindow::updateViewsForPermissionSettings(const QVariantMap &rules)
{
    // A rule missing from the map counts as not set. When the projects are already showing, the
    // call changes nothing.
    if (rules.value(ClientBillingRule).toBool())
        m_mainTabs->setCurrentIndex(ProjectsTab);
}

// --- Info pane ---

bool MainWindow::infoPaneVisible() const
{
    const QList<int> sizes = m_infoSplit->sizes();
    // A width of 0 or 1 counts as hidden.
    return sizes.size() > 1 && sizes.at(1) >= 2;
}

void MainWindow::hideInfoPane()
{
    // A hidden pane's width of nothing would open it as nothing the next time.
    if (!infoPaneVisible())
        return;
    QList<int> sizes = m_infoSplit->sizes();
    // Stored before the width is cleared, for showInfoPane() to read. Sizes of {900, 300} store
    // 300 and become {1200, 0}.
    Defaults::standard().setValue(InfoPaneWidthKey, double(sizes.at(1)));
    sizes[0] += sizes.at(1);
    sizes[1] = 0;
    m_infoSplit->setSizes(sizes);
}

// Expects a hidden pane, as the width is added to the one it has: {1200, 0} with 300 stored
// becomes {900, 300}. showInfoTab() checks this first.
void MainWindow::showInfoPane()
{
    const Defaults &defaults = Defaults::standard();
    const QVariant stored = defaults.objectForKey(InfoPaneWidthKey);
    const int width = qRound(stored.isValid() ? defaults.doubleForKey(InfoPaneWidthKey) : DefaultInfoPaneWidth);
    QList<int> sizes = m_infoSplit->sizes();
    sizes[0] -= width;
    sizes[1] += width;
    m_infoSplit->setSizes(sizes);
}

void MainWindow::showInfoTab(InfoTab tab)
{
    if (!infoPaneVisible())
        showInfoPane();
    // The tab is not set here; it follows through the valueChanged connection made in
    // buildInfoPane().
    Defaults::standard().setValue(AccessoryTabKey, int(tab));
}

// --- Search ---

void MainWindow::search()
{
    beginSearch(m_searchField->text());
    m_searchField->setFocus();
    // Puts the cursor behind the text with nothing selected, so that typing extends the search
    // instead of replacing it.
    m_searchField->end(false);
}

void MainWindow::beginSearch(const QString &text)
{
    // Type 0 searches the clients, any other the projects. Without a registered pane for the role
    // nothing happens.
    const Role role = m_currentSearchType == 0 ? Role::ClientList : Role::ProjectList;
    if (ShellPane *pane = PaneRegistry::shared().pane(role))
        pane->beginSearch(text, m_currentSearchType);
}

void MainWindow::changeSearchType(int tag)
{
    // Leaving a client search drops its filter of the client list.
    if (m_currentSearchType == 0 && tag != 0) {
        if (ShellPane *clients = PaneRegistry::shared().pane(Role::ClientList))
            clients->refreshClientsMaintainSelection();
        m_searchField->clear();
    }
    m_currentSearchType = tag;
    // The items belong to no action group, so the single check mark is kept here. It also restores
    // the mark when the chosen item is clicked again and unchecks itself.
    for (QAction *item : m_searchMenu->actions())
        item->setChecked(item->data().toInt() == tag);
    // Going from projects to clients runs the typed text again in the new list. Leaving the
    // clients emptied the field above, so no search follows.
    if (!m_searchField->text().isEmpty())
        beginSearch(m_searchField->text());
}

// --- Routed commands ---

ShellPane *MainWindow::firstResponderController() const
{
    // The order decides when more than one pane claims the focus: the first in the list gets the
    // command.
    for (Role role : {Role::ProjectList, Role::JobEventList, Role::ClientList, Role::Billing, Role::FileCabinet, Role::ToDoList}) {
        ShellPane *pane = PaneRegistry::shared().pane(role);
        if (pane && pane->isFirstResponderController())
            return pane;
    }
    return nullptr;
}

void MainWindow::getInfo()
{
    if (ChildWindows::ofMainWindow().hasChildWindows())
        return;
    if (ShellPane *pane = firstResponderController())
        pane->getInfo();
}

void MainWindow::print()
{
    // On the Billing tab the document is printed whatever has the focus, and no other pane is
    // tried even when the billing pane is missing.
    if (billingTabSelected()) {
        if (ShellPane *billing = PaneRegistry::shared().pane(Role::Billing))
            billing->printDocument();
        return;
    }
    if (ShellPane *pane = firstResponderController())
        pane->printDocument();
}

// --- Drawer ---

QRect MainWindow::frameFittingDrawer(const QRect &window, int drawerWidth, const QRect &screen, bool leftEdge)
{
    if (window.width() + drawerWidth <= screen.width())
        return window;
    // With a 1200 wide window, a 300 wide drawer and a 1400 wide screen the excess is 100, so the
    // window shrinks to 1070. A drawer on the left also moves its left edge by 110.
    const int excess = window.width() + drawerWidth - screen.width();
    QRect fitted(window.x(), window.y(), window.width() - excess - 30, window.height());
    if (leftEdge)
        fitted.moveLeft(window.x() + excess + 10);
    return fitted;
}

void MainWindow::drawerDidOpen()
{
    const QScreen *shown = screen();
    // A maximized or full-screen window keeps its geometry, since resizing it would take it out of
    // that state.
    if (!shown || isMaximized() || isFullScreen())
        return;
    // Uses the width the drawer's content asks for, or the dock's own while it is empty.
    const int drawerWidth = m_drawer->widget() ? m_drawer->widget()->sizeHint().width() : m_drawer->width();
    const bool left = dockWidgetArea(m_drawer) == Qt::LeftDockWidgetArea;
    const QRect fitted = frameFittingDrawer(geometry(), drawerWidth, shown->availableGeometry(), left);
    if (fitted != geometry())
        setGeometry(fitted);
}

// --- Connection status ---

void MainWindow::setConnectionStatus(const QString &image, const QString &toolTip)
{
    if (image.isEmpty()) {
        m_statusIcon->clear();
        m_statusIcon->setToolTip(QString());
        m_statusIcon->hide();
        return;
    }
    m_statusIcon->setPixmap(ImageLookup::imageNamed(image));
    // The label holds only the pixmap, so the name is kept beside it for anyone who needs to know
    // which state is shown.
    m_statusIcon->setProperty("imageName", image);
    m_statusIcon->setToolTip(toolTip);
    m_statusIcon->show();
}
