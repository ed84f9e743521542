#pragma once

#include "controls/tables/ListController.h"
#include "foundation/objects/NotificationCenter.h"
#include "network/client/NetClientReceivers.h"
#include "panes/clients/ClientSpecRegistry.h"
#include "shell/registry/ShellPane.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

class ArchivedInvoice;
class ClientFilterRule;
class ClientListCommands;
class ClientGroupSpec;
class ClientListFilter;
class ClientListModel;
class ClientSpec;
class Project;
class ProjectSpec;
class ClientsOutlineView;
class Defaults;
class QAction;
class QMenu;
class QModelIndex;
class QWidget;

// The client list: the outline of All Clients, the clients and the client groups beside
// the main tabs. It never changes stored data: every edit goes to the data service, and
// the outline changes when the service's push comes back. It keeps the registry of the
// copies it shows, tells the project list, the billing pane and the check-out window which
// clients are selected, and keeps its order, expanded groups, filter rules and per-client
// preferences in the user defaults.
class ClientListController
    : public QObject
    , public ShellPane
    , public ListController
    , public ClientListReceiver
{
    Q_OBJECT

public:
    // A sort step: the copies' value for the key, in that direction; texts ignore case.
    struct SortDescriptor
    {
        QString key;
        bool ascending = true;
        friend bool operator==(const SortDescriptor &, const SortDescriptor &) = default;
    };

    static const QString ClientSelectionChanged; // "clientSelectionChanged"
    static const QString ClientSortChanged; // "clientSortChanged"
    static const QString SortDescriptorsKey; // "clientsSortDescriptors"
    static const QString ExpandedStatesKey; // "clientGroupsExpandedStates"
    static const QString MiscPreferencesKey; // "miscPreferences"
    static const QString FilterRulesKey; // "clientFilterRules"
    static const QString DisplayOptionKey; // "clientDisplayOption"
    static const QString LastSelectedClientsKey; // "lastSelectedClients"
    static const QString SortTagKey; // "clientsSortTag"

    enum DisplayOption { NoExtraColumn = 0, OverdueInvoicesColumn = 1, BalanceColumn = 2 };

    // Installs itself as the receiver of the client pushes and the client-name hook, and
    // registers as the client list pane; undone when it dies. `defaults` null: the
    // standard user defaults.
    explicit ClientListController(Defaults *defaults = nullptr, QObject *parent = nullptr);
    ~ClientListController() override;

    // The live instance, or null.
    static ClientListController *sharedInstance();

    ClientsOutlineView *outlineView() const { return m_outline; }
    ClientListModel *model() const { return m_model; }
    ClientListFilter *filter() const { return m_filter; }
    const ClientSpecRegistry &registry() const { return m_registry; }
    // Registered client copy for the identifier; null for a group or an unknown one.
    static std::shared_ptr<ClientSpec> clientSpecForId(const QString &identifier);
    // The billing pane in front showing the client, with its invoices that `bills` accepts
    // selected; the "Invoice Not Found" sheet saying `notFound` when there are none, a beep
    // without the client or a billing pane. True when invoices are shown.
    static bool showInvoicesOfClient(const QString &clientId, const std::function<bool(const ArchivedInvoice &)> &bills, const QString &notFound);

    // Top-level entries: All Clients, clients and groups, in list order.
    const QList<ArchivablePtr> &clients() const;
    QList<ArchivablePtr> selectedClients() const;
    ArchivablePtr selectedClient() const;
    // The selected clients with each group replaced by its members and All Clients by
    // every client.
    QList<std::shared_ptr<ClientSpec>> selectedNonGroupClients() const;
    // Every client but All Clients, top-level ones and members, in list order.
    QList<std::shared_ptr<ClientSpec>> nonGroupClients() const;
    QList<ArchivablePtr> allClientsAndGroupClients() const;
    QList<ArchivablePtr> clientsWithoutAllClient() const;
    bool timerRunning() const;
    // The entry the inspector shows: the one selected row's, or null.
    ArchivablePtr inspectedClient() const { return m_inspected; }
    // The identifier of the entry the service inserted last.
    QString lastInsertedIdentifier() const { return m_lastInserted; }
    // The clients the last selection change handed on.
    QList<std::shared_ptr<ClientSpec>> currentClients() const { return m_currentClients; }

    // Selects that entry's row alone; false when it is not shown.
    bool selectClient(const ArchivablePtr &entry);
    bool selectClientWithIdentifier(const QString &identifier);
    // What follows each change of the selection (and filters, searches and removals).
    void selectionDidChange();
    // Posts the selection to the check-out window once more (it asks after it opened).
    void postClientSelection() override;

    // Sorting.
    QList<SortDescriptor> sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<SortDescriptor> &descriptors);
    void sortClients();
    void sortClientsByName();
    void sortClientsByStatus();
    // A click on a column's header: by that column, the other way round when it is the
    // current order's column already.
    void sortWithIdentifier(const QString &columnIdentifier);

    // Display option 0 (no extra column), 1 (overdue invoices) or 2 (balance).
    void changeClientDisplayOption();
    void refreshClientsDisplayNames();

    // The client filter rules: the user's toggle of one.
    void filterClients(int tag, bool on);
    // The Clients menu: the filter rules, marked while on, and the two sorts. Owned by the
    // pane's view.
    QMenu *clientsMenu() const { return m_clientsMenu; }

    // Per-client interface preferences (the project and job event lists' last selections).
    QVariantMap preferencesDictionaryForId(const QString &identifier) const;
    void setPreferencesDictionaryForId(const QString &identifier, const QVariantMap &preferences);

    // The contact pop-up's menu: toggles a client's timer. The caller owns it.
    QMenu *clientsMenuForTimers(QWidget *parent = nullptr) const;

    // Saves the filter rules, preferences and expanded groups.
    void appWillTerminate();

    // ShellPane
    QWidget *paneView() override;
    bool isFirstResponderController() const override;
    void updateForPermissionSettings(const QVariantMap &rules) override;
    void beginSearch(const QString &text, int searchType) override;
    void refreshClientsMaintainSelection() override;
    // A project file the data holds selects its client and the project; another one is
    // added as a new project of the one selected client, once the user agrees, as a file
    // dropped on it is (single-user edition only).
    bool openProjectFile(const QString &path) override;
    QList<int> selectedRows() const override;
    const InterfaceHooks *interfaceHooks() const override { return &m_registry; }

    ClientListCommands &commands() const { return *m_commands; }

    // ListController
    int selectedClientCount() const override;
    // A double click: a client opens its inspector pop-up, a group its sheet, All Clients
    // nothing.
    bool showPopUpInspectorAtPoint(const QPoint &point) override;
    // The inspector at the selected row; a beep without one.
    bool getInfo() override;
    QWidget *inspector() const { return m_inspector; }
    // Delete asks before deleting the selected rows.
    bool removeByTableViewKeyDown() override;

    // ClientListReceiver: the service's pushes.
    void setClients(const QList<ArchivablePtr> &clients) override;
    void removeAllClients() override;
    void selectLastSelectedClients() override;
    bool clientChanged(const std::shared_ptr<ClientSpec> &client) override;
    bool replaceClientWithId(const QString &identifier, const ArchivablePtr &client) override;
    void insertInClientSpecs(const ArchivablePtr &client, qint64 index, bool moreComing) override;
    void removeInClientSpecsClientWithId(const QString &identifier, qint64 index) override;
    bool openInvoiceHistoryWithInvoices(const QByteArray &invoices, const QString &clientIdentifier) override;

Q_SIGNALS:
    void currentClientsChanged(const QList<std::shared_ptr<ClientSpec>> &clients);
    // Clients the service pushed that the list did not hold, a group's given as its members.
    void clientsArrived(const QList<std::shared_ptr<ClientSpec>> &clients);

private:
    void buildView();
    void buildMenu();
    // Marks the filter rules that are on and the sort in use.
    void validateMenu();
    void readDefaults();
    // The shown entries of the selected rows, in row order.
    QList<QModelIndex> selectedSourceIndexes() const;
    void selectEntries(const QList<ArchivablePtr> &entries, bool extend);
    void restoreExpandedGroups();
    // Asks the window for the width the rows need, once the event loop runs again.
    void scheduleFit();
    void showSortIndicator();
    void insertEntry(const ArchivablePtr &entry, qsizetype index);
    // Hands the selection on to the other panes and observers.
    void handOn(const QList<std::shared_ptr<ClientSpec>> &clients);
    bool showSavedProject(const std::shared_ptr<ProjectSpec> &project, const QString &path);
    // The project read from the file at the path (null when it held none, for the reason).
    bool addProjectFile(const QString &path, const std::shared_ptr<Project> &project, const QString &why);

    Defaults &m_defaults;
    ClientFilterRule &m_rules;
    ClientSpecRegistry m_registry;
    ClientListModel *m_model = nullptr;
    ClientListFilter *m_filter = nullptr;
    QPointer<QWidget> m_view;
    ClientsOutlineView *m_outline = nullptr;
    QMenu *m_clientsMenu = nullptr;
    QPointer<QWidget> m_inspector;
    ClientListCommands *m_commands = nullptr;
    QList<QAction *> m_ruleItems;
    QAction *m_sortByName = nullptr;
    QAction *m_sortByStatus = nullptr;
    QList<SortDescriptor> m_sortDescriptors;
    QVariantMap m_expandedStates;
    QVariantMap m_preferences;
    QVariantMap m_permissionRules;
    ArchivablePtr m_inspected;
    QString m_lastInserted;
    QList<std::shared_ptr<ClientSpec>> m_currentClients;
    bool m_inSelectionChange = false;
    bool m_fitScheduled = false;
    bool m_terminated = false;
    NotificationCenter::ObserverId m_sortObserver = 0;
    ClientListReceiver *m_previousReceiver = nullptr;
    const ClientListHooks *m_previousNames = nullptr;
};

Q_DECLARE_METATYPE(ClientListController::SortDescriptor)
