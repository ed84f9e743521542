/*
 * Runs the client list pane: a tree view shows a filter proxy over the model, while a registry
 * finds entries by identifier. An entry is a client or a group of clients, and the view's rows are
 * the filter's, so indexes are mapped to the model before an entry is looked up. Pushes of the
 * data service change registry and model together. A change of selection goes through
 * selectionDidChange and handOn to the project and billing panes, the notification and the signal.
 * Settings are read before the view is built; filter rules, preferences and expanded states are
 * written back at quit.
 */
#include "panes/clients/ClientListController.h"

#include "controls/lists/ClientsOutlineView.h"
#include "controls/windows/ArrowPopupWindow.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/PaneImages.h"
#include "panes/PanesLogging.h"
#include "panes/clients/ClientFilterRule.h"
#include "panes/clients/ClientInspectorView.h"
#include "panes/clients/ClientListCommands.h"
#include "panes/clients/ClientListDragAndDrop.h"
#include "panes/clients/ClientListFilter.h"
#include "panes/clients/ClientListModel.h"
#include "panes/clients/ProjectFileDrop.h"
#include "shell/main/AppController.h"
#include "shell/main/MainWindow.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/SubsystemEntries.h"
#include "shell/tray/StatusItemController.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using Role = PaneRegistry::Role;

// Posted with the controller as sender; the info holds "clients" only while something is selected.
const QString ClientListController::ClientSelectionChanged = u"clientSelectionChanged"_s;
// Answered by rebuilding the clients' display names; posting it does not reorder the rows.
const QString ClientListController::ClientSortChanged = u"clientSortChanged"_s;
// A list of maps with a "key" text and an "ascending" flag, the most significant step first.
const QString ClientListController::SortDescriptorsKey = u"clientsSortDescriptors"_s;
// Maps a group's identifier to whether it is expanded.
const QString ClientListController::ExpandedStatesKey = u"clientGroupsExpandedStates"_s;
const QString ClientListController::MiscPreferencesKey = u"miscPreferences"_s;
// One integer for each filter tag, in tag order; readDefaults ignores a list of any other length.
const QString ClientListController::FilterRulesKey = u"clientFilterRules"_s;
const QString ClientListController::DisplayOptionKey = u"clientDisplayOption"_s;
// Top-level rows of the filter, used once by selectLastSelectedClients and then removed.
const QString ClientListController::LastSelectedClientsKey = u"lastSelectedClients"_s;
// Says which of the two sort items is checked; the order itself is kept under SortDescriptorsKey.
const QString ClientListController::SortTagKey = u"clientsSortTag"_s;

namespace {

// The first controller built, not owned. Later ones leave it as it is, and it is cleared when that
// controller is destroyed.
ClientListController *s_shared = nullptr;

// The rules forbid: true under this key hides the balance column.
const QString DisplayBalanceRule = u"displayBalance"_s;

// Reads the key from a client or a group alike, so both sort in one list. Anything else gives an
// invalid value, which compareSortValues orders first.
QVariant sortValue(const ArchivablePtr &entry, const QString &key)
{
    if (const auto client = ClientListModel::clientOf(entry))
        return client->valueForKey(key);
    if (const auto group = ClientListModel::groupOf(entry))
        return group->valueForKey(key);
    return {};
}

// Absent values order first; decimals exactly, texts ignoring case, other values as
// numbers.
int compareSortValues(const QVariant &left, const QVariant &right)
{
    // Compares only whether there is a value: with both absent the result is a tie and the next
    // sort step decides.
    if (!left.isValid() || !right.isValid())
        return Ordering::compare(left.isValid(), right.isValid());
    const int decimal = qMetaTypeId<Decimal>();
    // One decimal side is enough: the other is parsed from its text, so a decimal 10.5 and an
    // integer 10 are compared as decimals and not as doubles.
    if (left.userType() == decimal || right.userType() == decimal) {
        const auto asDecimal
            = [decimal](const QVariant &value) { return value.userType() == decimal ? value.value<Decimal>() : Decimal::fromString(value.toString()); };
        return asDecimal(left).compare(asDecimal(right));
    }
    if (left.userType() == QMetaType::QString || right.userType() == QMetaType::QString)
        return Ordering::compareTexts(left.toString(), right.toString());
    return Ordering::compare(left.toDouble(), right.toDouble());
}

// The sort key a column orders by; empty for one that does not sort.
QString sortKeyForColumn(const QString &identifier)
{
    // The name column shows formatted text, so it orders by the plain name; a missing identifier
    // does the same.
    if (identifier.isEmpty() || identifier == u"displayClientNameAttributedString"_s)
        return u"clientName"_s;
    // The empty key tells sortWithIdentifier to keep the present order.
    if (identifier == u"clientImage"_s)
        return {};
    if (identifier == u"clientStatusImage"_s)
        return u"clientStatus"_s;
    return identifier;
}

// The column whose header shows the order of the key; -1 for none.
int columnForSortKey(const QString &key)
{
    // Several keys differ from the identifier of their column, as sortKeyForColumn shows, so they
    // are matched here before the model is asked.
    if (key == u"clientName"_s || key == u"displayClientName"_s)
        return ClientListModel::NameColumn;
    if (key == u"clientStatus"_s)
        return ClientListModel::StatusColumn;
    if (key == u"balance"_s)
        return ClientListModel::BalanceColumn;
    if (key == u"numberOverdueInvoices"_s)
        return ClientListModel::OverdueInvoicesColumn;
    return ClientListModel::columnForIdentifier(key);
}

// Steps without a key are dropped and a missing "ascending" counts as true, so a map with only the
// key "balance" becomes balance ascending.
QList<ClientListController::SortDescriptor> descriptorsFrom(const QVariantList &stored)
{
    QList<ClientListController::SortDescriptor> descriptors;
    for (const QVariant &each : stored) {
        const QVariantMap step = each.toMap();
        const QString key = step.value(u"key"_s).toString();
        if (!key.isEmpty())
            descriptors.append({key, step.value(u"ascending"_s, true).toBool()});
    }
    return descriptors;
}

} // namespace

// The steps build on each other: the filter needs the rules and the model, and readDefaults must
// fill the rules and the expanded states before buildView uses them. Only when the view stands
// does the controller become the receiver of pushes and a registered pane, since a push works on
// the view at once.
ClientListController::ClientListController(Defaults *defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults ? *defaults : Defaults::standard())
    , m_rules(ClientFilterRule::shared())
{
    if (!s_shared)
        s_shared = this;
    PaneImages::registerAll();
    m_model = new ClientListModel(this);
    m_filter = new ClientListFilter(m_rules, this);
    m_filter->setSourceModel(m_model);
    readDefaults();
    buildView();
    // From here pushes and name lookups come to this controller. The earlier receiver and registry
    // are kept for the destructor to put back.
    m_previousReceiver = ClientListReceiver::exchange(this);
    m_previousNames = ClientListHooks::exchange(&m_registry);
    m_sortObserver
        = NotificationCenter::defaultCenter().addObserver(this, ClientSortChanged, nullptr, [this](const Notification &) { refreshClientsDisplayNames(); });
    // A new display option takes effect at once, whoever sets it through these defaults.
    connect(&m_defaults, &Defaults::valueChanged, this, [this](const QString &key) {
        if (key == DisplayOptionKey)
            changeClientDisplayOption();
    });
    // Settings are saved on this signal, since the destructor writes none.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ClientListController::appWillTerminate);
    PaneRegistry::shared().registerPane(Role::ClientList, this);
}

ClientListController::~ClientListController()
{
    PaneRegistry::shared().unregisterPane(Role::ClientList, this);
    NotificationCenter::defaultCenter().removeObserver(m_sortObserver);
    // Put back only while this controller is still the current one; otherwise a receiver set later
    // would be pushed out. The registry below follows the same rule.
    if (&ClientListReceiver::current() == this)
        ClientListReceiver::setCurrent(m_previousReceiver);
    if (&ClientListHooks::current() == &m_registry)
        ClientListHooks::setCurrent(m_previousNames);
    // The pointer is null when a parent widget has already deleted the view, and deleting null
    // does nothing. The outline and the menu are children of the view and go with it.
    delete m_view.data();
    if (s_shared == this)
        s_shared = nullptr;
}

// Null before the first controller is built and after it is destroyed, so callers must check.
ClientListController *ClientListController::sharedInstance()
{
    return s_shared;
}

// Looks in the shared controller's registry and gives null when there is no such controller.
std::shared_ptr<ClientSpec> ClientListController::clientSpecForId(const QString &identifier)
{
    return s_shared ? s_shared->m_registry.clientSpecForId(identifier) : nullptr;
}

// Hands the client to the billing pane, collects the identifiers of the invoices that "bills"
// accepts, turns to the billing tab and lets the pane show them. True only when the pane reports
// that it did. A missing client or pane ends in a beep before anything changes; invoices that
// can't be shown end in an alert with the notFound text.
bool ClientListController::showInvoicesOfClient(const QString &clientId, const std::function<bool(const ArchivedInvoice &)> &bills, const QString &notFound)
{
    const std::shared_ptr<ClientSpec> client = clientSpecForId(clientId);
    ShellPane *billing = PaneRegistry::shared().pane(PaneRegistry::Role::Billing);
    if (!client || !billing) {
        qCInfo(lcPanes) << "didn't find client to show invoice";
        UserInterfaceServices::current().beep();
        return false;
    }
    billing->setCurrentClients({client});
    QStringList invoices;
    // The answer is optional; an absent one is treated as an empty list, like a client without
    // activities.
    const auto activities = NetClientController::sharedInstance().gateway().accountActivitiesForClientWithId(client->uniqueIdentifier());
    for (const ArchivablePtr &activity : activities.value_or(QList<ArchivablePtr>())) {
        // Each invoice once, however many of the selection it bills.
        const auto invoice = std::dynamic_pointer_cast<ArchivedInvoice>(activity);
        // Activities that are no invoices fail the cast and are passed over.
        if (invoice && bills(*invoice))
            invoices.append(invoice->uniqueIdentifier());
    }
    if (ClientListController *clients = sharedInstance())
        clients->commands().selectBillingTab();
    if (billing->showAccountActivities(invoices))
        return true;
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("Invoice Not Found"), notFound);
    return false;
}

void ClientListController::readDefaults()
{
    m_sortDescriptors = descriptorsFrom(m_defaults.arrayForKey(SortDescriptorsKey));
    m_expandedStates = m_defaults.dictionaryForKey(ExpandedStatesKey);
    m_preferences = m_defaults.dictionaryForKey(MiscPreferencesKey);
    // Written only when nothing is stored, so an earlier choice stays. This runs before the
    // constructor connects to valueChanged; changeClientDisplayOption would otherwise be called
    // while there is no outline yet.
    if (!m_defaults.objectForKey(DisplayOptionKey).isValid())
        m_defaults.setValue(DisplayOptionKey, 0);
    const QVariantList rules = m_defaults.arrayForKey(FilterRulesKey);
    // Stored rules count only when there is exactly one for each tag. In any other case "show all"
    // is switched on and the other tags off.
    if (rules.size() == ClientFilterRule::TagCount) {
        for (int tag = 0; tag < ClientFilterRule::TagCount; ++tag)
            m_rules.setRule(rules.at(tag).toInt(), tag);
    } else {
        m_rules.setRule(1, ClientFilterRule::ShowAll);
        for (int tag = 1; tag < ClientFilterRule::TagCount; ++tag)
            m_rules.setRule(0, tag);
    }
}

// Builds the widgets, then the connections, then the commands and the menu. The last steps have a
// fixed order: changeClientDisplayOption needs the outline, and addToMenu needs both the commands
// and the menu that buildMenu creates.
void ClientListController::buildView()
{
    m_view = new QWidget;
    m_view->setObjectName(u"clientList"_s);
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_outline = new ClientsOutlineView(m_view);
    m_outline->setObjectName(u"clientsOutlineView"_s);
    m_outline->setController(this);
    m_outline->setModel(m_filter);
    m_outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_outline->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_outline->setIndentation(20);
    m_outline->setUniformRowHeights(false);
    m_outline->setIconSize(QSize(ClientListModel::RowHeight, ClientListModel::RowHeight));
    // The order is made by sortClients in the source model. With Qt's own sorting on, a header
    // click would also sort the filter proxy.
    m_outline->setSortingEnabled(false);
    m_model->setDragAndDrop(new ClientListDragAndDrop(*this));
    m_outline->setDragEnabled(true);
    m_outline->setAcceptDrops(true);
    m_outline->setDropIndicatorShown(true);
    m_outline->setDragDropMode(QAbstractItemView::DragDrop);
    m_outline->setDefaultDropAction(Qt::MoveAction);
    QHeaderView *header = m_outline->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    // The name column takes the spare width and the others follow their contents, which is why
    // scheduleFit measures them in two ways.
    header->setSectionResizeMode(ClientListModel::NameColumn, QHeaderView::Stretch);
    for (int column = ClientListModel::StatusColumn; column < ClientListModel::ColumnCount; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    layout->addWidget(m_outline);

    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { sortWithIdentifier(ClientListModel::columnIdentifier(column)); });
    // The view gets its selection model in setModel, so this must come after it; setting a model
    // again would need a new connection.
    connect(m_outline->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ClientListController::selectionDidChange);
    // Noted under the group's identifier and not its row, so the state outlasts sorting and
    // filtering. It stays in memory until appWillTerminate stores it.
    connect(m_outline, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { m_expandedStates.insert(index.data(ClientListModel::IdentifierRole).toString(), true); });
    connect(m_outline, &QTreeView::collapsed, this,
            [this](const QModelIndex &index) { m_expandedStates.insert(index.data(ClientListModel::IdentifierRole).toString(), false); });
    // Rows the filter brings back keep their groups' state.
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, &ClientListController::restoreExpandedGroups);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, &ClientListController::restoreExpandedGroups);
    connect(m_filter, &QAbstractItemModel::modelReset, this, &ClientListController::restoreExpandedGroups);
    // Whatever can change the needed width asks for a fit; scheduleFit folds the many signals of
    // one change into a single run.
    for (const auto change : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_filter, change, this, &ClientListController::scheduleFit);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, &ClientListController::scheduleFit);
    connect(m_filter, &QAbstractItemModel::modelReset, this, &ClientListController::scheduleFit);
    connect(m_filter, &QAbstractItemModel::dataChanged, this, &ClientListController::scheduleFit);
    connect(m_outline, &QTreeView::expanded, this, &ClientListController::scheduleFit);
    changeClientDisplayOption();
    m_commands = new ClientListCommands(*this);
    buildMenu();
    m_commands->addToMenu(*m_clientsMenu);
}

// Fits the window's client list to its columns once control is back in the event loop. Does
// nothing when a fit is already waiting, or when the main window is missing or does not fit the
// list.
void ClientListController::scheduleFit()
{
    MainWindow *window = AppController::mainWindow();
    if (m_fitScheduled || !window || !window->clientListFitted())
        return;
    m_fitScheduled = true;
    // Queued, so that the measuring comes after the current change and its other slots. With this
    // object as context the call is dropped if the controller is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the checks; a fit given up below would otherwise block all later
            // ones.
            m_fitScheduled = false;
            MainWindow *window = AppController::mainWindow();
            // Asked again because the window may have gone or stopped fitting while the call
            // waited.
            if (!window || !window->clientListFitted())
                return;
            const QHeaderView *header = m_outline->header();
            // The frame counts on both sides, and the scroll bar is added whether or not it shows.
            // A frame of 1, a bar of 15, a name hint of 200 and one more shown column of 60 give 2
            // + 15 + 200 + 60 = 277.
            int width = 2 * m_outline->frameWidth() + m_outline->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_outline);
            for (int column = 0; column < header->count(); ++column) {
                // The name column stretches, so its present width tells only how wide the pane is;
                // the hint tells what its contents need. The cast is there because QTreeView makes
                // sizeHintForColumn protected while the base class has it public.
                if (!header->isSectionHidden(column))
                    width += column == ClientListModel::NameColumn ? static_cast<const QAbstractItemView *>(m_outline)->sizeHintForColumn(column)
                                                                   : header->sectionSize(column);
            }
            window->fitClientList(width);
        },
        Qt::QueuedConnection);
}

void ClientListController::buildMenu()
{
    m_clientsMenu = new QMenu(tr("Clients"), m_view);
    m_clientsMenu->setObjectName(u"clientsMenu"_s);
    // The index of a title is its filter tag, so the order must match the tags of
    // ClientFilterRule.
    const QString titles[ClientFilterRule::TagCount]
        = {tr("Show All Clients"), tr("Show Clients With Overdue Invoices"), tr("Show Clients With Outstanding Balance"), tr("Show Active Clients")};
    for (int tag = 0; tag < ClientFilterRule::TagCount; ++tag) {
        QAction *item = m_clientsMenu->addAction(titles[tag]);
        item->setCheckable(true);
        item->setData(tag);
        // setChecked does not emit triggered, so validateMenu can set the marks without filtering
        // again.
        connect(item, &QAction::triggered, this, [this, tag](bool on) { filterClients(tag, on); });
        m_ruleItems.append(item);
    }
    m_clientsMenu->addSeparator();
    m_sortByName = m_clientsMenu->addAction(tr("Sort by Name"), this, &ClientListController::sortClientsByName);
    m_sortByStatus = m_clientsMenu->addAction(tr("Sort by Status"), this, &ClientListController::sortClientsByStatus);
    m_sortByName->setCheckable(true);
    m_sortByStatus->setCheckable(true);
    connect(m_clientsMenu, &QMenu::aboutToShow, this, &ClientListController::validateMenu);
    connect(&m_rules, &ClientFilterRule::rulesChanged, this, &ClientListController::validateMenu);
    validateMenu();
}

// Takes the marks from the rules and the stored sort tag, not from the items, whose marks flip by
// themselves on a click.
void ClientListController::validateMenu()
{
    for (QAction *item : std::as_const(m_ruleItems))
        item->setChecked(m_rules.ruleForClientFilter(item->data().toInt()) != 0);
    // Any value other than 1 counts as sorting by name.
    const bool byStatus = m_defaults.integerForKey(SortTagKey) == 1;
    m_sortByName->setChecked(!byStatus);
    m_sortByStatus->setChecked(byStatus);
}

QWidget *ClientListController::paneView()
{
    return m_view;
}

bool ClientListController::isFirstResponderController() const
{
    return m_outline && m_outline->hasFocus();
}

// --- Queries ---

const QList<ArchivablePtr> &ClientListController::clients() const
{
    return m_model->entries();
}

// Walks the filter's two levels instead of taking the selection model's rows, which come in no
// promised order. The indexes returned belong to the source model, ready for its entry method.
QList<QModelIndex> ClientListController::selectedSourceIndexes() const
{
    QList<QModelIndex> selected;
    const QItemSelectionModel *selection = m_outline->selectionModel();
    // In the order the rows show, members right after their group.
    for (int row = 0; row < m_filter->rowCount(); ++row) {
        const QModelIndex top = m_filter->index(row, 0);
        if (selection->isRowSelected(row, {}))
            selected.append(m_filter->mapToSource(top));
        for (int member = 0; member < m_filter->rowCount(top); ++member) {
            // The parent is needed here: the third member of a group and the third top-level row
            // have the same row number.
            if (selection->isRowSelected(member, top))
                selected.append(m_filter->mapToSource(m_filter->index(member, 0, top)));
        }
    }
    return selected;
}

QList<ArchivablePtr> ClientListController::selectedClients() const
{
    QList<ArchivablePtr> entries;
    for (const QModelIndex &index : selectedSourceIndexes())
        entries.append(m_model->entry(index));
    return entries;
}

// The topmost selected row as shown, or null without a selection.
ArchivablePtr ClientListController::selectedClient() const
{
    const QList<ArchivablePtr> selected = selectedClients();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Turns the selection into plain clients: a group stands for its members and All Clients for every
// listed client. A group selected together with one of its members gives that member twice.
QList<std::shared_ptr<ClientSpec>> ClientListController::selectedNonGroupClients() const
{
    QList<std::shared_ptr<ClientSpec>> clients;
    for (const ArchivablePtr &entry : selectedClients()) {
        if (const auto group = ClientListModel::groupOf(entry)) {
            clients.append(group->children());
        } else if (const auto client = ClientListModel::clientOf(entry)) {
            if (client->isAllClient())
                clients.append(nonGroupClients());
            else
                clients.append(client);
        }
    }
    return clients;
}

// Reads the model and not the filter, so clients hidden by a search or a rule are included. The
// members stand where their group stands.
QList<std::shared_ptr<ClientSpec>> ClientListController::nonGroupClients() const
{
    QList<std::shared_ptr<ClientSpec>> clients;
    for (const ArchivablePtr &entry : m_model->entries()) {
        if (const auto group = ClientListModel::groupOf(entry))
            clients.append(group->children());
        else if (const auto client = ClientListModel::clientOf(entry); client && !client->isAllClient())
            clients.append(client);
    }
    return clients;
}

// Keeps the groups, each followed by its members: a group G of A and B and then a client C give G,
// A, B, C.
QList<ArchivablePtr> ClientListController::allClientsAndGroupClients() const
{
    QList<ArchivablePtr> entries;
    for (const ArchivablePtr &entry : m_model->entries()) {
        if (const auto group = ClientListModel::groupOf(entry)) {
            entries.append(entry);
            for (const auto &member : group->children())
                entries.append(member);
        } else if (const auto client = ClientListModel::clientOf(entry); client && !client->isAllClient()) {
            entries.append(entry);
        }
    }
    return entries;
}

QList<ArchivablePtr> ClientListController::clientsWithoutAllClient() const
{
    QList<ArchivablePtr> entries;
    for (const ArchivablePtr &entry : m_model->entries()) {
        const auto client = ClientListModel::clientOf(entry);
        // A group is no client and gives null here, which is how it stays in the list. Its members
        // are not listed on their own.
        if (!client || !client->isAllClient())
            entries.append(entry);
    }
    return entries;
}

bool ClientListController::timerRunning() const
{
    return std::any_of(m_model->entries().cbegin(), m_model->entries().cend(), [](const ArchivablePtr &entry) {
        if (const auto group = ClientListModel::groupOf(entry))
            return group->timerRunning();
        const auto client = ClientListModel::clientOf(entry);
        return client && client->timerRunning();
    });
}

// Counts rows, so a group is one however many members it has.
int ClientListController::selectedClientCount() const
{
    return int(m_outline->selectionModel()->selectedRows().size());
}

// Takes a point in the coordinates of the outline's window. A group opens its edit sheet and a
// client the inspector; false means that nothing was opened, as for All Clients.
bool ClientListController::showPopUpInspectorAtPoint(const QPoint &point)
{
    const QModelIndex index = m_outline->indexAt(m_outline->viewport()->mapFrom(m_outline->window(), point));
    const ArchivablePtr entry = m_model->entry(m_filter->mapToSource(index));
    if (ClientListModel::groupOf(entry)) {
        // editClientGroup takes no entry, so the group is made the only selected one first.
        selectEntries({entry}, false);
        m_commands->editClientGroup();
        return true;
    }
    const auto client = ClientListModel::clientOf(entry);
    if (!client || client->isAllClient())
        return false;
    m_inspector = ArrowPopupWindow::popUpInspector(new ClientInspectorView(client), point, m_outline->window());
    return true;
}

// Takes the same way as a click by giving the centre of the first selected row, mapped from the
// viewport to the window because showPopUpInspectorAtPoint maps it back. Returns true even when
// there is only a beep.
bool ClientListController::getInfo()
{
    const QModelIndexList rows = m_outline->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        UserInterfaceServices::current().beep();
        return true;
    }
    const QRect cell = m_outline->visualRect(rows.first());
    showPopUpInspectorAtPoint(m_outline->viewport()->mapTo(m_outline->window(), cell.center()));
    return true;
}

// Goes through deleteClient, which asks the user, and not through deleteObjectFromKeyDown, which
// deletes at once.
bool ClientListController::removeByTableViewKeyDown()
{
    m_commands->deleteClient();
    return true;
}

// Gives rows of the filter's top level, the kind selectLastSelectedClients reads. Members are left
// out because their row number means nothing without the group.
QList<int> ClientListController::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_outline->selectionModel()->selectedRows()) {
        if (!index.parent().isValid())
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// --- Selection ---

void ClientListController::selectEntries(const QList<ArchivablePtr> &entries, bool extend)
{
    // Entries that the filter does not show are skipped. Without "extend" the old selection goes
    // even when none of the entries shows.
    QItemSelection selection;
    for (const ArchivablePtr &entry : entries) {
        const QModelIndex shown = m_filter->mapFromSource(m_model->indexOfEntry(entry));
        if (!shown.isValid())
            continue;
        // A member of a collapsed group would be selected out of sight, so its group is opened.
        if (shown.parent().isValid())
            m_outline->expand(shown.parent());
        selection.select(shown, shown.siblingAtColumn(ClientListModel::ColumnCount - 1));
    }
    const auto flags = (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) | QItemSelectionModel::Rows;
    // One call for the whole selection, so that it is handed on once and not again for each entry.
    m_outline->selectionModel()->select(selection, flags);
    if (!selection.isEmpty())
        m_outline->scrollTo(selection.indexes().constFirst());
}

bool ClientListController::selectClient(const ArchivablePtr &entry)
{
    // An entry that does not show leaves the present selection alone; selectEntries would clear
    // it.
    if (!m_filter->mapFromSource(m_model->indexOfEntry(entry)).isValid())
        return false;
    selectEntries({entry}, false);
    return true;
}

bool ClientListController::selectClientWithIdentifier(const QString &identifier)
{
    // False for an empty or unknown identifier, and also for an entry that the filter hides.
    const ArchivablePtr entry = m_registry.entryForId(identifier);
    if (identifier.isEmpty() || !entry) {
        qCInfo(lcPanes) << "can't get client to select without an id";
        return false;
    }
    return selectClient(entry);
}

// Works out the current clients from the selected rows and hands them on. Groups are replaced by
// their members; the panes get plain clients or All Clients alone.
void ClientListController::selectionDidChange()
{
    // The selectEntries call below changes the selection and would bring control back here; the
    // flag ends that inner call at once.
    if (m_inSelectionChange)
        return;
    m_inSelectionChange = true;
    QList<ArchivablePtr> selected = selectedClients();
    QList<std::shared_ptr<ClientSpec>> clients;
    for (const ArchivablePtr &entry : std::as_const(selected)) {
        if (const auto group = ClientListModel::groupOf(entry)) {
            clients.append(group->children());
            continue;
        }
        const auto client = ClientListModel::clientOf(entry);
        if (!client)
            continue;
        // All Clients stands alone: it replaces every other row.
        if (client->isAllClient()) {
            // Whatever was collected so far is thrown away. With All Clients and B selected, the
            // view is cut down to All Clients and the break keeps B from being looked at.
            clients = {client};
            if (selected.size() > 1)
                selectEntries({entry}, false);
            selected = {entry};
            break;
        }
        clients.append(client);
    }
    // Set only for a single entry, which may be a group, and null for none or several. All Clients
    // counts as single, since the list was cut down to it above.
    m_inspected = selected.size() == 1 ? selected.first() : nullptr;
    handOn(clients);
    m_inSelectionChange = false;
}

// The order matters: postClientSelection reads m_currentClients, so that is set first, and the
// panes get the new clients before a running search starts again over them. The signal goes out
// last, when the panes are up to date.
void ClientListController::handOn(const QList<std::shared_ptr<ClientSpec>> &clients)
{
    m_currentClients = clients;
    for (Role role : {Role::ProjectList, Role::Billing}) {
        // A pane that is not registered is passed over.
        if (ShellPane *pane = PaneRegistry::shared().pane(role))
            pane->setCurrentClients(clients);
    }
    postClientSelection();
    // A project search runs again over the new clients' projects.
    if (MainWindow *window = AppController::mainWindow(); window && window->currentSearchType() != 0)
        window->changeSearchType(window->currentSearchType());
    Q_EMIT currentClientsChanged(clients);
}

// Shows the project when the service already has one with the file's identifier; otherwise offers
// to add it as a new one.
bool ClientListController::openProjectFile(const QString &path)
{
    // Read once: the file may change while the questions below are asked.
    QString why;
    const std::optional<QVariantMap> dictionary = ProjectFileDrop::readProjectFile(path, &why);
    const QVariant identifier = dictionary ? dictionary->value(u"uniqueIdentifier"_s) : QVariant();
    // Only a text that is not empty can name a saved project; a file with a number or nothing
    // there is treated as new.
    if (identifier.typeId() == QMetaType::QString && !identifier.toString().isEmpty()) {
        if (const auto saved = NetClientController::sharedInstance().gateway().projectForProjectWithId(identifier.toString()))
            return showSavedProject(saved, path);
    }
    const ProjectPtr project = dictionary ? ProjectFileDrop::projectFromDictionary(*dictionary) : nullptr;
    // The reader's reason is passed on when there is no dictionary; a file that was read but gave
    // no project gets its own text. The reason goes to the log only, not into the alert.
    return addProjectFile(path, project, project || !dictionary ? why : u"no project in it"_s);
}

bool ClientListController::showSavedProject(const std::shared_ptr<ProjectSpec> &project, const QString &path)
{
    const ArchivablePtr client = m_registry.entryForId(project->clientIdentifier());
    // selectClient fails for a client that the filter hides, so its project is not shown either.
    // The selection comes first because it gives the projects pane this client's projects.
    if (!client || !selectClient(client)) {
        qCInfo(lcPanes).noquote() << "client: couldn't find client spec in which to associate project at" << path;
        return false;
    }
    ShellPane *projects = PaneRegistry::shared().pane(Role::ProjectList);
    return projects && projects->showProject(project);
}

// Checks the edition, the project and the selected client, and then asks; nothing is inserted
// until all have passed. False covers a refusal, a cancel and a failed insert alike.
bool ClientListController::addProjectFile(const QString &path, const ProjectPtr &project, const QString &why)
{
    UserInterfaceServices &ui = UserInterfaceServices::current();
    const QString name = QFileInfo(path).completeBaseName();
    // Only this machine's data takes files; a network client's data is the server's.
    if (!AppController::singleUserVersion()) {
        ui.runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Project Not Added"),
                    tr("\"%1\" is not a project of the server's data. Project files are added only in the single-user edition.").arg(name));
        return false;
    }
    if (!project) {
        qCInfo(lcPanes).noquote() << "opened file left out:" << path << why;
        ui.runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Project Not Added"), tr("\"%1\" holds no project Juvo can read.").arg(name));
        return false;
    }
    const QList<ArchivablePtr> selected = selectedClients();
    // A project needs one owner, so a group, All Clients or several rows do not do.
    const auto client = selected.size() == 1 ? ClientListModel::clientOf(selected.first()) : nullptr;
    if (!client || client->isAllClient()) {
        ui.runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Select a Client"),
                    tr("Select the one client the project \"%1\" should be added to, then open the file again.").arg(name));
        return false;
    }
    const int answer = ui.runAlert(UserInterfaceServices::AlertStyle::Informational, tr("Add Project?"),
                                   tr("Add the project \"%1\" to %2 as a new project?").arg(name, client->clientName()), {tr("Cancel"), tr("Add Project")});
    // 1 is the place of "Add Project" in the button list; any other answer adds nothing.
    if (answer != 1)
        return false;
    return ProjectFileDrop::insertProject(project, client->uniqueIdentifier());
}

void ClientListController::postClientSelection()
{
    // Tests the selected rows and not m_currentClients: a selected group without members still
    // posts "clients", as an empty list, while no selection posts no such entry.
    if (selectedClients().isEmpty()) {
        NotificationCenter::defaultCenter().post(ClientSelectionChanged, this);
        return;
    }
    QVariantList clients;
    for (const auto &client : std::as_const(m_currentClients))
        clients.append(QVariant::fromValue(client));
    NotificationCenter::defaultCenter().post(ClientSelectionChanged, this, {{u"clients"_s, clients}});
}

void ClientListController::selectLastSelectedClients()
{
    const QVariantList rows = m_defaults.arrayForKey(LastSelectedClientsKey);
    QItemSelection selection;
    for (const QVariant &row : rows) {
        const QModelIndex shown = m_filter->index(row.toInt(), 0);
        // The list may be shorter than when the rows were stored; numbers past its end give no
        // index and are left out.
        if (shown.isValid())
            selection.select(shown, shown.siblingAtColumn(ClientListModel::ColumnCount - 1));
    }
    if (!selection.isEmpty())
        m_outline->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The rows are for one use only; a second call finds nothing and changes nothing.
    m_defaults.removeObjectForKey(LastSelectedClientsKey);
}

void ClientListController::refreshClientsMaintainSelection()
{
    // Identifiers and not entries are kept across the request, because a push can bring new
    // objects for the same clients.
    QStringList identifiers;
    for (const ArchivablePtr &entry : selectedClients())
        identifiers.append(ClientListModel::identifierOf(entry));
    // Without a search text, rows that the search kept out can be selected again below.
    m_filter->setSearchText({});
    NetClientController::sharedInstance().requestAllClients();
    QList<ArchivablePtr> entries;
    for (const QString &identifier : std::as_const(identifiers)) {
        if (const ArchivablePtr entry = m_registry.entryForId(identifier))
            entries.append(entry);
    }
    // Extends, so that whatever is selected by then stays so.
    selectEntries(entries, true);
}

// --- Pushes ---

void ClientListController::setClients(const QList<ArchivablePtr> &clients)
{
    // Taken before the model is filled anew; afterwards the old rows can no longer tell what was
    // selected.
    QStringList selected;
    for (const ArchivablePtr &entry : selectedClients())
        selected.append(ClientListModel::identifierOf(entry));
    QList<ArchivablePtr> entries;
    for (const ArchivablePtr &entry : clients) {
        // Entries that are neither client nor group reach neither the registry nor the model.
        if (!ClientListModel::clientOf(entry) && !ClientListModel::groupOf(entry))
            continue;
        m_registry.addClientSpec(entry);
        entries.append(entry);
    }
    m_model->setEntries(entries);
    sortClients();
    StatusItemController::refreshMenu();
    SubsystemEntries::shared().run(SubsystemEntries::Entry::RestoreQuickTimerSelections);
    // The same clients stay selected, wherever the new order puts them.
    QList<ArchivablePtr> reselect;
    for (const QString &identifier : std::as_const(selected)) {
        if (const ArchivablePtr entry = m_registry.entryForId(identifier))
            reselect.append(entry);
    }
    // Comes after the sort, so that the view scrolls to the final row. Clients that are gone drop
    // out of the selection here.
    selectEntries(reselect, false);
}

void ClientListController::removeAllClients()
{
    m_model->setEntries({});
    // A selection model that is reset emits no selectionChanged, so the panes are told here that
    // no client is left.
    selectionDidChange();
}

void ClientListController::insertInClientSpecs(const ArchivablePtr &client, qint64 index, bool moreComing)
{
    // The same test as in setClients; the lines below rely on one of the two casts giving an
    // object.
    if (!ClientListModel::clientOf(client) && !ClientListModel::groupOf(client))
        return;
    QList<std::shared_ptr<ClientSpec>> arrived;
    if (const auto group = ClientListModel::groupOf(client))
        arrived = group->children();
    else
        arrived = {ClientListModel::clientOf(client)};
    // Keeps only clients the registry does not know yet. This must come before insertEntry, which
    // registers the entry and would make a new client look known.
    arrived.removeIf([this](const std::shared_ptr<ClientSpec> &each) { return each->isAllClient() || m_registry.clientSpecForId(each->uniqueIdentifier()); });
    insertEntry(client, qsizetype(index));
    m_lastInserted = ClientListModel::identifierOf(client);
    if (!arrived.isEmpty())
        Q_EMIT clientsArrived(arrived);
    // While more inserts follow, the tray menu, the quick timers and the sorting wait, so a batch
    // pays for them once, at its last entry.
    if (!moreComing) {
        StatusItemController::refreshMenu();
        SubsystemEntries::shared().run(SubsystemEntries::Entry::RestoreQuickTimerSelections);
        sortClients();
    }
}

void ClientListController::insertEntry(const ArchivablePtr &entry, qsizetype index)
{
    // A second copy of an identifier replaces the first.
    const qsizetype held = m_model->rowOfIdentifier(ClientListModel::identifierOf(entry));
    // When the identifier is already listed, the index asked for is not used: with a copy held at
    // row 4, an insert at 0 replaces row 4.
    if (held >= 0) {
        m_model->replaceEntry(held, entry);
    } else {
        m_model->insertEntry(index, entry);
    }
    m_registry.addClientSpec(entry);
}

// Finds the entry by its identifier and ignores the row given, since sorting gives the list an
// order of its own.
void ClientListController::removeInClientSpecsClientWithId(const QString &identifier, qint64)
{
    const ArchivablePtr entry = m_registry.entryForId(identifier);
    const auto client = ClientListModel::clientOf(entry);
    const auto group = client ? client->parent() : nullptr;
    // A member lies below its group and is removed there. If the group is not in the model, the
    // identifier is looked for among the rows instead.
    if (group && m_model->indexOfEntry(group).isValid()) {
        m_model->removeMember(group, group->children().indexOf(client));
    } else {
        m_model->removeEntry(m_model->rowOfIdentifier(identifier));
    }
    // "entry" still holds the object, so its members and the comparison below work after the
    // registry has let it go.
    if (entry)
        m_registry.removeClientSpec(entry);
    // Members leave the list with their group, so their identifiers must not be found any more
    // either.
    if (const auto removedGroup = ClientListModel::groupOf(entry)) {
        for (const auto &member : removedGroup->children())
            m_registry.removeClientSpec(member);
    }
    if (m_inspected == entry)
        m_inspected = nullptr;
    // Called directly, so that the panes drop the removed client even when the view gave no
    // signal.
    selectionDidChange();
}

// Puts a new object in place of a listed client in the registry, the model, the inspected entry
// and the current clients. Returns false with nothing changed when the client is unknown or its
// row isn't found. The selection is not announced again; only the billing pane is told.
bool ClientListController::clientChanged(const std::shared_ptr<ClientSpec> &client)
{
    if (!client)
        return false;
    const auto old = ClientListModel::clientOf(m_registry.entryForId(client->uniqueIdentifier()));
    if (!old)
        return false;
    if (const auto group = old->parent(); group && m_model->indexOfEntry(group).isValid()) {
        qsizetype row = -1;
        for (qsizetype at = 0; at < group->children().size() && row < 0; ++at) {
            // Matched by identifier, as the group may hold another object for this client; the
            // loop ends at the first match.
            if (group->children().at(at)->uniqueIdentifier() == client->uniqueIdentifier())
                row = at;
        }
        if (row < 0)
            return false;
        m_registry.replaceClientSpec(old, client);
        m_model->replaceMember(group, row, client);
    } else {
        const qsizetype row = m_model->entries().indexOf(old);
        if (row < 0)
            return false;
        m_registry.replaceClientSpec(old, client);
        m_model->replaceEntry(row, client);
    }
    if (m_inspected == old)
        m_inspected = client;
    // These are held as objects, so without the swap the next client selection notification could
    // carry the old one.
    for (auto &current : m_currentClients) {
        if (current == old)
            current = client;
    }
    // The billing pane shows the client's name and balance.
    if (ShellPane *billing = PaneRegistry::shared().pane(Role::Billing))
        billing->listedClientChanged(client);
    return true;
}

// Takes the old entry out and puts the new one, whose identifier may differ, in its place.
bool ClientListController::replaceClientWithId(const QString &identifier, const ArchivablePtr &client)
{
    const ArchivablePtr old = m_registry.entryForId(identifier);
    if (!old || (!ClientListModel::clientOf(client) && !ClientListModel::groupOf(client)))
        return false;
    const auto oldClient = ClientListModel::clientOf(old);
    const auto group = oldClient ? oldClient->parent() : nullptr;
    const qsizetype row = m_model->rowOfIdentifier(identifier);
    // Group, row and selection must be read before the removal, which takes all three away.
    const bool wasSelected = selectedClients().contains(old);
    removeInClientSpecsClientWithId(identifier, -1);
    if (group && m_model->indexOfEntry(group).isValid()) {
        if (const auto member = ClientListModel::clientOf(client)) {
            m_model->insertMember(group, 0, member);
            m_registry.addClientSpec(member);
        }
    } else {
        // A negative row means that the old entry had no row to take over, so the new one goes to
        // the end.
        insertEntry(client, row < 0 ? m_model->entries().size() : row);
    }
    // Extends, so that other rows that were selected along with the old entry stay selected.
    if (wasSelected)
        selectEntries({client}, true);
    return true;
}

bool ClientListController::openInvoiceHistoryWithInvoices(const QByteArray &, const QString &)
{
    return true;
}

// --- Sorting ---

void ClientListController::setSortDescriptors(const QList<SortDescriptor> &descriptors)
{
    // An unchanged order is not stored again. The rows are not moved here; the sort methods call
    // sortClients next.
    if (descriptors == m_sortDescriptors)
        return;
    m_sortDescriptors = descriptors;
    QVariantList stored;
    for (const SortDescriptor &step : descriptors)
        stored.append(QVariantMap{{u"key"_s, step.key}, {u"ascending"_s, step.ascending}});
    m_defaults.setValue(SortDescriptorsKey, stored);
}

void ClientListController::sortClients()
{
    // Without a stored order the list goes by name, ascending.
    const QList<SortDescriptor> steps = m_sortDescriptors.isEmpty() ? QList<SortDescriptor>{{u"clientName"_s, true}} : m_sortDescriptors;
    m_model->sortEntries([&steps](const ArchivablePtr &left, const ArchivablePtr &right) {
        for (const SortDescriptor &step : steps) {
            const int order = compareSortValues(sortValue(left, step.key), sortValue(right, step.key));
            // The first step that differs decides. For a descending step the sign test is turned
            // and not the result, so equal entries never come before each other, as a sort needs.
            // With overdue invoices descending, 2 against 0 gives an order above zero, and the
            // left entry goes first.
            if (order != 0)
                return step.ascending ? order < 0 : order > 0;
        }
        return false;
    });
    showSortIndicator();
}

void ClientListController::showSortIndicator()
{
    QHeaderView *header = m_outline->header();
    // The header can show one arrow only, so it stands for the first step.
    const int column = m_sortDescriptors.isEmpty() ? int(ClientListModel::NameColumn) : columnForSortKey(m_sortDescriptors.first().key);
    if (column < 0) {
        // Section -1 takes the arrow away, for an order that no column stands for.
        header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    const bool ascending = m_sortDescriptors.isEmpty() || m_sortDescriptors.first().ascending;
    header->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ClientListController::sortClientsByName()
{
    setSortDescriptors({{u"clientName"_s, true}});
    sortClients();
    m_defaults.setValue(SortTagKey, 0);
    // A click flips a checkable item's mark, so choosing the order already in use would leave it
    // unchecked without this.
    validateMenu();
}

void ClientListController::sortClientsByStatus()
{
    // Most overdue invoices first, then the lower balance, the higher status and the name. Two
    // clients with 3 overdue invoices each and balances of -50 and 20 come out with -50 first.
    setSortDescriptors({{u"numberOverdueInvoices"_s, false}, {u"balance"_s, true}, {u"clientStatus"_s, false}, {u"clientName"_s, true}});
    sortClients();
    m_defaults.setValue(SortTagKey, 1);
    validateMenu();
}

void ClientListController::sortWithIdentifier(const QString &columnIdentifier)
{
    const QString key = sortKeyForColumn(columnIdentifier);
    if (key.isEmpty()) {
        // The header moves its arrow by itself on a click; this puts it back to the order in use.
        showSortIndicator();
        return;
    }
    // A second click on the same column turns the direction and a new column starts ascending. The
    // result has one step only: after sorting by status, whose first key is the overdue invoices
    // descending, a click on a column with that key leaves it alone, ascending.
    const bool sameKey = !m_sortDescriptors.isEmpty() && m_sortDescriptors.first().key == key;
    const bool ascending = sameKey ? !m_sortDescriptors.first().ascending : true;
    setSortDescriptors({{key, ascending}});
    sortClients();
}

// --- Display ---

void ClientListController::changeClientDisplayOption()
{
    // Shows one of the two columns at most; an option that matches neither hides both. It is
    // compared with this class's own names, not with the column numbers of ClientListModel.
    const qint64 option = m_defaults.integerForKey(DisplayOptionKey);
    const bool balanceRestricted = m_permissionRules.value(DisplayBalanceRule).toBool();
    m_outline->setColumnHidden(ClientListModel::OverdueInvoicesColumn, option != OverdueInvoicesColumn);
    m_outline->setColumnHidden(ClientListModel::BalanceColumn, option != BalanceColumn || balanceRestricted);
    // Tells the user why the chosen column stays hidden.
    if (option == BalanceColumn && balanceRestricted)
        NetClientGateway::runPermissionsAlertPanel();
}

void ClientListController::updateForPermissionSettings(const QVariantMap &rules)
{
    // Kept because changeClientDisplayOption looks at the rules again whenever the option changes.
    // Here the column is hidden without an alert.
    m_permissionRules = rules;
    if (rules.value(DisplayBalanceRule).toBool())
        m_outline->setColumnHidden(ClientListModel::BalanceColumn, true);
    m_model->refreshAll();
}

void ClientListController::refreshClientsDisplayNames()
{
    for (const ArchivablePtr &entry : m_model->entries()) {
        if (const auto group = ClientListModel::groupOf(entry)) {
            for (const auto &member : group->children())
                member->refreshDisplayClientNameAttributedString();
            group->refreshDisplayClientNameAttributedString();
        } else if (const auto client = ClientListModel::clientOf(entry); client && !client->isAllClient()) {
            client->refreshDisplayClientNameAttributedString();
        }
    }
    // The names were changed inside the entries, which the model does not notice by itself.
    m_model->refreshAll();
}

// Only expands: a group with no stored state, or a stored false, is left as it is. Expanding emits
// the signal that stores the state, which writes the same true again.
void ClientListController::restoreExpandedGroups()
{
    for (int row = 0; row < m_filter->rowCount(); ++row) {
        const QModelIndex index = m_filter->index(row, 0);
        if (index.data(ClientListModel::IsGroupRole).toBool() && m_expandedStates.value(index.data(ClientListModel::IdentifierRole).toString()).toBool())
            m_outline->expand(index);
    }
}

// --- Search and filters ---

void ClientListController::beginSearch(const QString &text, int searchType)
{
    // Type 0 is the search in this list; other types leave its text as it was.
    if (searchType != 0)
        return;
    m_filter->setSearchText(text);
    // The search may hide selected clients, so the panes get what is still selected.
    selectionDidChange();
}

void ClientListController::filterClients(int tag, bool on)
{
    m_rules.setCurrentRulesForClientFilter(tag, on ? 1 : 0);
    selectionDidChange();
}

// --- Preferences, timers, quit ---

QVariantMap ClientListController::preferencesDictionaryForId(const QString &identifier) const
{
    // Gives an empty map for an identifier without preferences.
    return identifier.isEmpty() ? QVariantMap() : m_preferences.value(identifier).toMap();
}

void ClientListController::setPreferencesDictionaryForId(const QString &identifier, const QVariantMap &preferences)
{
    // Kept in memory until appWillTerminate writes the whole map, so a change is not stored at
    // once.
    if (!identifier.isEmpty())
        m_preferences.insert(identifier, preferences);
}

// Builds a new menu on each call from the list as it is then. It belongs to the parent; without
// one the caller must delete it.
QMenu *ClientListController::clientsMenuForTimers(QWidget *parent) const
{
    auto *menu = new QMenu(parent);
    menu->addAction(tr("Toggle Timer On:"))->setEnabled(false);
    const QList<ArchivablePtr> &entries = m_model->entries();
    if (entries.isEmpty()) {
        menu->addAction(tr("No Clients"));
        return menu;
    }
    // The first entry is All Clients.
    for (qsizetype at = 1; at < entries.size(); ++at) {
        const auto client = ClientListModel::clientOf(entries.at(at));
        const auto group = ClientListModel::groupOf(entries.at(at));
        const bool running = client ? client->timerRunning() : group && group->timerRunning();
        QString name = ClientListModel::nameOf(entries.at(at));
        if (name.isEmpty())
            name = tr("No Name");
        QAction *item = menu->addAction(running ? name : u"   "_s + name);
        if (running)
            item->setIcon(QIcon(PaneImages::timerImage()));
        // A group shows whether a timer runs in it but can't be chosen, since only a client's
        // timer is started here.
        if (!client) {
            item->setEnabled(false);
            continue;
        }
        // The lambda shares ownership of the client, so the item still works if the client leaves
        // the list while the menu is open. The menu is the context, so the connection ends with
        // it.
        connect(item, &QAction::triggered, menu, [client] { client->startTimer(nullptr); });
    }
    return menu;
}

void ClientListController::appWillTerminate()
{
    // A second call writes nothing, so what the first one stored stands.
    if (m_terminated)
        return;
    m_terminated = true;
    QVariantList rules;
    // Writes exactly one value for each tag in tag order, the only form that readDefaults accepts.
    for (int tag = 0; tag < ClientFilterRule::TagCount; ++tag)
        rules.append(m_rules.ruleForClientFilter(tag));
    m_defaults.setValue(FilterRulesKey, rules);
    // The sort order is not among these, as it is stored whenever it changes.
    m_defaults.setValue(MiscPreferencesKey, m_preferences);
    m_defaults.setValue(ExpandedStatesKey, m_expandedStates);
}
