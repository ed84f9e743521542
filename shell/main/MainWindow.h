#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QVariantMap>

class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class ShellPane;
class WBSearchTextField;

// The main window: the client list beside the main tabs (projects, billing), a collapsible
// info pane of four tabs, the toolbar's search field, a drawer, the connection's status icon
// and the menu bar's frame. The panes fill it through the PaneRegistry; commands that act on
// a list go to the one with the keyboard focus.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static const QString BillingTabIdentifier; // "BillingTabView"
    static const QString InfoPaneWidthKey; // "InfoPaneWidth"
    static const QString AccessoryTabKey; // "selectedAccessoryTabViewIndex"
    static constexpr double DefaultInfoPaneWidth = 260;
    // The client list's width at a first launch unless its names need more, and the most a
    // user may widen it to.
    static constexpr int ClientListDefaultWidth = 250;
    static constexpr int ListsMaximumWidth = 400;
    // Narrower, client names read as "…".
    static constexpr int ClientListMinimumWidth = 170;
    // Nearly the whole of a 1280×800 screen, with the desktop's panel and the window's title
    // bar: the lists show their columns whole beside client names of thirty characters.
    static constexpr QSize DefaultSize{1260, 720};
    static constexpr int SearchFieldTag = 21;

    enum MainTab { ProjectsTab = 0, BillingTab = 1 };
    enum InfoTab { ToDosTab = 0, FileCabinetTab = 1, WorkdayTab = 2, EventLogTab = 3 };

    explicit MainWindow(QWidget *parent = nullptr);

    // Main tabs. The billing tab is refused while the rule "clientBilling" is in force.
    QTabWidget *mainTabView() const { return m_mainTabs; }
    bool selectMainTab(int index);
    bool billingTabSelected() const;
    // Puts the panes' views in place; run again when a pane registers.
    void setupMainTabView();
    // New rules that forbid billing go back to the projects tab.
    void updateViewsForPermissionSettings(const QVariantMap &rules);

    // Info pane.
    QSplitter *infoPaneSplitView() const { return m_infoSplit; }
    QTabWidget *infoPane() const { return m_infoTabs; }
    bool infoPaneVisible() const;
    void showInfoPane();
    void hideInfoPane();
    // Shows the pane when hidden, then selects the tab through "selectedAccessoryTabViewIndex".
    void showInfoTab(InfoTab tab);
    // The event log pane's view.
    void setEventLogView(QWidget *view);

    // The client list takes the width its rows need, as far as the window is wider than its
    // default size, until the user moves its divider; till then it is fitted at every launch.
    bool clientListFitted() const { return m_clientListFitted; }
    void fitClientList(int width);

    // Search: type 0 searches clients, any other projects.
    WBSearchTextField *searchField() const { return m_searchField; }
    int currentSearchType() const { return m_currentSearchType; }
    void search();
    void beginSearch(const QString &text);
    void changeSearchType(int tag);

    // The pane whose table has the keyboard focus, or null.
    ShellPane *firstResponderController() const;
    void getInfo();
    void print();

    // The drawer, and the frame the window takes when it opens.
    QDockWidget *drawer() const { return m_drawer; }
    static QRect frameFittingDrawer(const QRect &window, int drawerWidth, const QRect &screen, bool leftEdge);

    // The connection's icon in the status bar; empty hides it.
    void setConnectionStatus(const QString &image, const QString &toolTip);
    QLabel *connectionStatusImageView() const { return m_statusIcon; }

    // The window's frame, maximised state, splitters and toolbar, kept in the user defaults
    // under "<autosaveName> Frame" (one name an edition). A frame that no longer fits the
    // screen comes back onto it.
    void restoreFrame(const QString &autosaveName);
    void saveFrame() const;
    // The frame moved, and shrunk where larger, into the screen's available area.
    static QRect frameOnScreen(const QRect &frame, const QRect &available);

    // The menu bar's frame, which the menus fill.
    QMenu *fileMenu() const { return m_fileMenu; }
    QMenu *editMenu() const { return m_editMenu; }
    QAction *quitAction() const { return m_quitAction; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void mainTabChanged(int index);
    void drawerDidOpen();
    void buildMenus();
    void buildInfoPane();
    void applyClientListFit();

    QSplitter *m_infoSplit = nullptr;
    QSplitter *m_listsSplit = nullptr;
    QWidget *m_clientListHolder = nullptr;
    QTabWidget *m_mainTabs = nullptr;
    QTabWidget *m_infoTabs = nullptr;
    QDockWidget *m_drawer = nullptr;
    WBSearchTextField *m_searchField = nullptr;
    QMenu *m_searchMenu = nullptr;
    QLabel *m_statusIcon = nullptr;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QAction *m_quitAction = nullptr;
    QString m_frameKey;
    // Stored splitter sizes, put in place once the window is laid out.
    QVariantMap m_pendingSizes;
    int m_currentSearchType = 0;
    bool m_clientListFitted = true;
    int m_fittedClientListWidth = 0;
    int m_shownTab = ProjectsTab;
};
