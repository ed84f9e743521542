/*
 * Runs the billing pane: a list of account activities with filter buttons and a sort menu, a
 * balance line, a preview, and the commands on the selected activity. A change of clients asks the
 * server for their activities, and the answer comes back as a push into setAccountActivities(),
 * which fills the model behind the filter and the table. Edits, payments and deletions go to the
 * server through the gateway, and a refusal shows an alert and fetches the list again. Code that
 * changes the rows or the selection in several steps runs inside changeSelection(), so that the
 * preview, the menu and listeners are updated once at the end. Rows of the table are rows of the
 * filter and must be mapped to the source before the model is asked.
 */
#include "panes/billing/BillingWindowController.h"

#include "controls/shared/ChildWindows.h"
#include "controls/windows/ArrowPopupWindow.h"
#include "foundation/dates/Clock.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/AccountActivity.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/InvoiceReminder.h"
#include "model/accounts/JUVPayment.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/FileExport.h"
#include "panes/PaneImages.h"
#include "panes/PanesLogging.h"
#include "panes/billing/BillingActivityModel.h"
#include "panes/billing/BillingExports.h"
#include "panes/billing/BillingFilterModel.h"
#include "panes/billing/BillingInspectorView.h"
#include "panes/billing/BillingPreviewView.h"
#include "panes/billing/NewPaymentWindowController.h"
#include "panes/clients/ClientListController.h"
#include "shell/exchange/InterAppCommunication.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/clients/ClientSpec.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;
using Role = PaneRegistry::Role;

// The settings are found again by these names, so a changed text would leave the values already
// stored unread.
const QString BillingWindowController::FilterOptionsKey = u"accountActivitiesFilterOptions"_s;
const QString BillingWindowController::SortOrderKey = u"accountActivitiesSortOrder"_s;
const QString BillingWindowController::SplitViewWidthKey = u"billingSplitViewWidth"_s;

namespace {

// The first controller constructed, until it is destroyed. Later ones do not replace it, and null
// means there is none.
BillingWindowController *s_sharedBilling = nullptr;

// Keeps the order and drops null entries and objects of other types, so the result can be shorter
// than the list that was pushed.
QList<AccountActivityPtr> typedActivities(const QList<ArchivablePtr> &objects)
{
    QList<AccountActivityPtr> activities;
    activities.reserve(objects.size());
    for (const ArchivablePtr &object : objects) {
        if (auto activity = std::dynamic_pointer_cast<AccountActivity>(object))
            activities.append(activity);
    }
    return activities;
}

// The default case carries the overdue title, so a new filter tag needs a case of its own or it
// would show that title too.
QString filterTitle(int tag)
{
    switch (tag) {
    case BillingFilterModel::ShowAll:
        return QCoreApplication::translate("BillingWindowController", "All");
    case BillingFilterModel::Invoices:
        return QCoreApplication::translate("BillingWindowController", "Invoices");
    case BillingFilterModel::Estimates:
        return QCoreApplication::translate("BillingWindowController", "Estimates");
    case BillingFilterModel::Reminders:
        return QCoreApplication::translate("BillingWindowController", "Reminders");
    case BillingFilterModel::Statements:
        return QCoreApplication::translate("BillingWindowController", "Statements");
    case BillingFilterModel::PaidInvoices:
        return QCoreApplication::translate("BillingWindowController", "Paid");
    case BillingFilterModel::UnpaidInvoices:
        return QCoreApplication::translate("BillingWindowController", "Unpaid");
    default:
        return QCoreApplication::translate("BillingWindowController", "Overdue");
    }
}

} // namespace

// The order counts: the filter needs its model, the view needs the filter, and readDefaults() sets
// the sort menu, buttons and splitter that buildView() made. The receiver and the registry come
// last, so that pushes and lookups reach a pane that is fully built.
BillingWindowController::BillingWindowController(Defaults *defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults ? *defaults : Defaults::standard())
{
    if (!s_sharedBilling)
        s_sharedBilling = this;
    PaneImages::registerAll();
    m_model = new BillingActivityModel(this);
    m_filter = new BillingFilterModel(this);
    m_filter->setSourceModel(m_model);
    buildView();
    buildMenu();
    readDefaults();
    // The receiver in place before is kept so that the destructor can put it back.
    m_previousReceiver = BillingPaneReceiver::exchange(this);
    PaneRegistry::shared().registerPane(Role::Billing, this);
}

// Undoes the constructor's registrations before the widgets go. The model and the filter are
// children of this object, so they are destroyed after this body has run and outlive the table
// that shows them.
BillingWindowController::~BillingWindowController()
{
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    PaneRegistry::shared().unregisterPane(Role::Billing, this);
    // Another receiver may have been installed since; it is left in place.
    if (&BillingPaneReceiver::current() == this)
        BillingPaneReceiver::setCurrent(m_previousReceiver);
    delete m_view.data();
    if (s_sharedBilling == this)
        s_sharedBilling = nullptr;
}

BillingWindowController *BillingWindowController::sharedInstance()
{
    return s_sharedBilling;
}

// --- View ---

void BillingWindowController::buildView()
{
    // The view has no parent here, so the destructor deletes it. The widgets put into its layouts
    // become its children and go with it.
    auto *view = new QWidget;
    view->setObjectName(u"billingPane"_s);
    m_view = view;

    auto *list = new QWidget;
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(2);

    // Two rows of four, so that the narrowest list still shows every title.
    auto *filters = new QGridLayout;
    filters->setSpacing(1);
    // The tag gives the place in the grid: tag 5, the paid invoices, lands in row 5 / 4 = 1 and
    // column 5 % 4 = 1.
    for (int tag = 0; tag < BillingFilterModel::FilterCount; ++tag) {
        auto *button = new QToolButton;
        button->setText(filterTitle(tag));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setObjectName(BillingFilterModel::keyForFilterType(tag));
        // The clicked signal comes from a click and not from setChecked(), so
        // updateFilterButtonStates() can set the buttons without starting another round of
        // filtering.
        connect(button, &QToolButton::clicked, this, [this, tag](bool on) { filterAccountActivities(tag, on); });
        m_filterButtons.insert(tag, button);
        filters->addWidget(button, tag / 4, tag % 4);
    }
    listLayout->addLayout(filters);

    m_sortPopUp = new QComboBox;
    m_sortPopUp->setObjectName(u"billingSortPopUp"_s);
    // The titles stand in the order of the sort codes, 0 to 7. Each code is stored with its item,
    // and sortWithSortOrder() finds the item again by it.
    const QStringList sortTitles{tr("Due Date, Earliest First"), tr("Due Date, Latest First"), tr("Number, Lowest First"), tr("Number, Highest First"),
                                 tr("Amount, Lowest First"),     tr("Amount, Highest First"),  tr("Date, Earliest First"), tr("Date, Latest First")};
    for (int code = 0; code < sortTitles.size(); ++code)
        m_sortPopUp->addItem(sortTitles.at(code), code);
    // The activated signal answers the user's choice and not setCurrentIndex(), so
    // sortWithSortOrder() can set the menu without being called again.
    connect(m_sortPopUp, &QComboBox::activated, this, [this](int index) { sortWithSortOrder(m_sortPopUp->itemData(index).toInt()); });
    listLayout->addWidget(m_sortPopUp);

    m_table = new BillingTableView;
    m_table->setObjectName(u"billingTableView"_s);
    m_table->setModel(m_filter);
    m_table->setBillingDelegate(this);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEmptyMessage(tr("Invoices Will Show Up Here\nAfter They Have Been Created\nFrom the Projects Tab"));
    // While a change is held by changeSelection(), the steps in between are passed over; the held
    // change reports itself when it ends.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_selectionHeld == 0)
            selectionDidChange();
    });
    m_viewport = m_table->viewport();
    // Mouse presses on the cells go to the viewport and not to the table, so the filter has to sit
    // there for eventFilter() to see them.
    m_viewport->installEventFilter(this);
    listLayout->addWidget(m_table, 1);

    m_infoField = new QLabel;
    m_infoField->setObjectName(u"billingInfoField"_s);
    listLayout->addWidget(m_infoField);
    auto *balance = new QHBoxLayout;
    m_owesField = new QLabel;
    m_owesField->setObjectName(u"clientOwesText"_s);
    m_balanceField = new QLabel;
    m_balanceField->setObjectName(u"clientBalance"_s);
    balance->addWidget(m_owesField);
    balance->addWidget(m_balanceField);
    balance->addStretch(1);
    listLayout->addLayout(balance);

    list->setMinimumWidth(MinimumListWidth);
    list->setMaximumWidth(MaximumListWidth);

    m_preview = new BillingPreviewView;

    m_split = new QSplitter(Qt::Horizontal);
    m_split->addWidget(list);
    m_split->addWidget(m_preview);
    m_split->setStretchFactor(1, 1);
    // Hidden, the list would hide every amount and status with it.
    m_split->setCollapsible(0, false);
    connect(m_split, &QSplitter::splitterMoved, this, [this] { m_defaults.setValue(SplitViewWidthKey, double(m_split->widget(0)->width())); });
    // A resize made by fitColumns() is not recorded; one that comes at another time marks the
    // column as sized by the user, which stops fitColumns() from narrowing it.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (!m_fittingColumns)
            m_userSizedColumns.insert(column);
    });
    // New rows, new values and a new order can all ask for wider columns, so each of these signals
    // fits them again.
    connect(m_filter, &QAbstractItemModel::modelReset, this, &BillingWindowController::fitColumns);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, &BillingWindowController::fitColumns);
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, &BillingWindowController::fitColumns);
    connect(m_filter, &QAbstractItemModel::dataChanged, this, &BillingWindowController::fitColumns);
    // The titles, before any activity arrives.
    fitColumns();

    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);
    // Fills the fields and the preview for the empty list. The menu does not exist yet, which is
    // why selectionDidChange() tests for it.
    updateBalanceField();
    refreshInfoString();
    selectionDidChange();
}

// Actions entered in m_menuItems are enabled and renamed by validateMenu(). The accounting export
// and the choice of the most recent overdue invoice are not entered, so they stay enabled whatever
// is selected.
void BillingWindowController::buildMenu()
{
    m_billingMenu = new QMenu(tr("Billing"), m_view);
    m_billingMenu->setObjectName(u"billingMenu"_s);
    m_menuItems.insert(Command::AddPaymentForSelectedInvoice,
                       m_billingMenu->addAction(tr("Add Payment for Selected Invoice"), this, &BillingWindowController::addPaymentForSelectedInvoice));
    m_menuItems.insert(Command::Edit, m_billingMenu->addAction(tr("Edit..."), this, &BillingWindowController::edit));
    m_billingMenu->addSeparator();
    m_menuItems.insert(Command::Delete, m_billingMenu->addAction(tr("Delete..."), this, &BillingWindowController::deleteSelectedActivity));
    m_billingMenu->addSeparator();
    // The document, even when the table has the focus.
    m_menuItems.insert(Command::PrintDocument, m_billingMenu->addAction(tr("Print Document..."), this, [this] { printWithDialog(false); }));
    m_menuItems.insert(Command::ShowInPreview, m_billingMenu->addAction(tr("Open in PDF Viewer"), this, &BillingWindowController::showInPreview));
    m_menuItems.insert(Command::Export, m_billingMenu->addAction(tr("Export Document..."), this, &BillingWindowController::exportDocument));
    m_menuItems.insert(Command::ExportXML, m_billingMenu->addAction(tr("Export as XML..."), this, &BillingWindowController::exportXML));
    m_billingMenu->addAction(tr("Export Invoices for Accounting..."), this, &BillingWindowController::exportIIF)->setObjectName(u"exportIIF"_s);
    m_billingMenu->addSeparator();
    m_menuItems.insert(Command::MailAsPDFAttachment, m_billingMenu->addAction(tr("PDF Attachment Using Mail"), this, [this] { emailInvoice(0); }));
    m_menuItems.insert(Command::MailAsText, m_billingMenu->addAction(tr("Text Using Mail"), this, [this] { emailInvoice(1); }));
    m_billingMenu->addSeparator();
    m_menuItems.insert(Command::ShowProjects,
                       m_billingMenu->addAction(tr("Show Projects for Selected Invoices"), this, &BillingWindowController::showProjectsForSelectedInvoices));
    m_billingMenu->addAction(tr("Select Most Recent Overdue Invoice"), this, &BillingWindowController::selectMostRecentOverdueInvoice);
    m_menuItems.insert(Command::AddReminder,
                       m_billingMenu->addAction(tr("Add Reminder for Selected Invoice"), this, &BillingWindowController::addInvoiceReminderForSelectedInvoice));
    m_menuItems.insert(
        Command::AddRemindersForOverdue,
        m_billingMenu->addAction(tr("Add Reminders for Overdue Invoices..."), this, &BillingWindowController::addInvoiceReminderForOverdueInvoices));
    // Validated again just before it opens, because the services or the selected activity's state
    // may have changed without a change of selection.
    connect(m_billingMenu, &QMenu::aboutToShow, this, &BillingWindowController::validateMenu);
    // Document production registering its services enables its commands.
    connect(&SubsystemEntries::shared(), &SubsystemEntries::entriesChanged, m_billingMenu, [this] { validateMenu(); });
    validateMenu();
}

// An empty title from validateCommand() means that the command keeps the text it has. A command
// that changes its title must therefore return one in each state, or the title of the last
// selection would stay.
void BillingWindowController::validateMenu()
{
    const AccountActivityPtr selected = selectedActivity();
    for (auto it = m_menuItems.cbegin(); it != m_menuItems.cend(); ++it) {
        const CommandState state = validateCommand(it.key(), selected.get());
        it.value()->setEnabled(state.enabled);
        if (!state.title.isEmpty())
            it.value()->setText(state.title);
    }
}

// Decides from the one activity given, which may be null. The cast to ArchivedInvoice tells
// documents from payments: with a payment selected, Edit is enabled as "Edit Payment...", while
// the exports and mail commands are disabled because there is no document.
BillingWindowController::CommandState BillingWindowController::validateCommand(Command command, const AccountActivity *selected)
{
    const auto *document = dynamic_cast<const ArchivedInvoice *>(selected);
    switch (command) {
    case Command::AddPaymentForSelectedInvoice:
        // Invoices and statements; a statement is an archived invoice too.
        return {document && !document->isReminder() && !document->isEstimate(),
                document && document->isStatement() ? tr("Add Payment for Selected Statement") : tr("Add Payment for Selected Invoice")};
    case Command::Edit:
        // Something selected that is no ArchivedInvoice is titled as a payment. With nothing
        // selected the plain title comes back and the command is disabled.
        return {selected != nullptr, selected && !document ? tr("Edit Payment...") : tr("Edit...")};
    case Command::Delete:
    case Command::PrintDocument:
        return {selected != nullptr, {}};
    case Command::Export:
    case Command::ExportXML:
    case Command::ShowInPreview:
        return {document != nullptr, {}};
    case Command::ShowProjects:
        // Goes by the activity type and not by the class, because statements and reminders are
        // archived invoices as well.
        return {selected
                    && (selected->activityType() == AccountActivity::ActivityTypeInvoice || selected->activityType() == AccountActivity::ActivityTypeEstimate),
                {}};
    case Command::AddReminder:
        return {canMakeReminders() && document && !document->isReminder() && !document->isEstimate(),
                document && document->isStatement() ? tr("Add Reminder for Selected Statement") : tr("Add Reminder for Selected Invoice")};
    case Command::AddRemindersForOverdue:
        return {canMakeReminders(), {}};
    case Command::MailAsPDFAttachment:
    case Command::MailAsText:
        // Needs a registered mail service besides the document; the entriesChanged connection in
        // buildMenu() brings this up to date when one is registered.
        return {document != nullptr && SubsystemEntries::shared().documentServices().mail != nullptr, {}};
    }
    return {};
}

bool BillingWindowController::selectedActivityIsPayment() const
{
    const AccountActivityPtr selected = selectedActivity();
    return selected && selected->activityType() == AccountActivity::ActivityTypePayment;
}

// Makes each column up to the status column as wide as its title and contents need, then sets the
// limits of the list so that those columns fit. For a needed width of 80, a column at 100 shrinks
// to 80, unless the user sized it, when it stays at 100; a user's column at 60 grows to 80.
// Columns after the status column are neither fitted nor counted.
void BillingWindowController::fitColumns()
{
    QHeaderView *header = m_table->horizontalHeader();
    int columnsWidth = 0;
    {
        // Tells the sectionResized handler that these resizes are not the user's. The flag returns
        // to its former value at the end of the block.
        const QScopedValueRollback fitting(m_fittingColumns, true);
        for (int column = 0; column <= BillingActivityModel::StatusColumn; ++column) {
            // QTableView makes its override of sizeHintForColumn() protected; through the base
            // class the call is allowed and still reaches the override.
            const int fitted = qMax(header->sectionSizeHint(column), static_cast<QAbstractItemView *>(m_table)->sizeHintForColumn(column));
            // A width the user chose is only ever widened.
            if (m_userSizedColumns.contains(column) ? header->sectionSize(column) < fitted : header->sectionSize(column) != fitted)
                header->resizeSection(column, fitted);
            columnsWidth += header->sectionSize(column);
        }
    }
    QWidget *list = m_split->widget(0);
    const QMargins margins = list->layout()->contentsMargins();
    // The scroll bar is counted even while it is hidden, so that it does not cover part of the
    // fitted columns when it appears. The frame counts twice, for the left and the right edge.
    const int needed = columnsWidth + 2 * m_table->frameWidth() + m_table->verticalScrollBar()->sizeHint().width() + margins.left() + margins.right();
    list->setMinimumWidth(qMax(MinimumListWidth, needed));
    // The upper limit moves with the lower one, so wide columns still leave the user
    // ExtraListWidth to drag the splitter.
    list->setMaximumWidth(qMax(MaximumListWidth, list->minimumWidth() + ExtraListWidth));
}

// Restores order, filters and splitter. With no stored order the code is 0, due date with the
// earliest first, and sortWithSortOrder() writes the code in use back to the settings. Stored
// filter options that are no map are ignored and leave the filter as it was.
void BillingWindowController::readDefaults()
{
    const int code = m_defaults.objectForKey(SortOrderKey).isValid() ? int(m_defaults.integerForKey(SortOrderKey)) : 0;
    sortWithSortOrder(code);
    const QVariant options = m_defaults.objectForKey(FilterOptionsKey);
    if (options.typeId() == QMetaType::QVariantMap)
        m_filter->mergeOptions(options.toMap());
    updateFilterButtonStates();
    const QVariant width = m_defaults.objectForKey(SplitViewWidthKey);
    if (width.isValid()) {
        const QWidget *list = m_split->widget(0);
        // The stored width may come from a list with other columns, so it is held within the
        // limits that fitColumns() set. The preview gets at least 1, because the splitter may
        // still be narrower than the list at this point.
        const int first = qBound(list->minimumWidth(), int(m_defaults.doubleForKey(SplitViewWidthKey)), list->maximumWidth());
        m_split->setSizes({first, qMax(1, m_split->width() - first)});
    }
}

QWidget *BillingWindowController::paneView()
{
    return m_view;
}

bool BillingWindowController::isFirstResponderController() const
{
    return m_table && m_table->hasFocus();
}

// --- Clients and loading ---

void BillingWindowController::setClient(const std::shared_ptr<ClientSpec> &client)
{
    m_client = client;
    Q_EMIT balanceChanged();
}

// A single client also becomes the pane's client; with none or several there is none. While the
// pane is not the selected one the request is put off, and setIsSelectedPane() makes it when the
// pane is next shown.
void BillingWindowController::setCurrentClients(const QList<std::shared_ptr<ClientSpec>> &clients)
{
    m_clients = clients;
    // A selection asked for the clients before is not made in these clients' list.
    m_selectOverdueOnArrival = false;
    setClient(clients.size() == 1 ? clients.first() : nullptr);
    if (m_isSelectedPane)
        fetchAccountActivityInfoFromServer();
    else
        m_needsDataRefetched = true;
}

// Fetches when the pane becomes the selected one and a change of clients is still waiting.
// Selecting it again without such a change sends no request.
void BillingWindowController::setIsSelectedPane(bool selected)
{
    if (selected && !m_isSelectedPane && m_needsDataRefetched)
        fetchAccountActivityInfoFromServer();
    m_isSelectedPane = selected;
}

// Asks for the activities of the current clients. With no clients no request is sent and the list
// is emptied at once.
void BillingWindowController::fetchAccountActivityInfoFromServer()
{
    m_needsDataRefetched = false;
    if (m_clients.isEmpty()) {
        // Nothing listed is nothing owed.
        setAccountActivities(std::nullopt);
        return;
    }
    QStringList identifiers;
    for (const auto &client : std::as_const(m_clients))
        identifiers.append(client->uniqueIdentifier());
    // The answer arrives as the push of the list, which may come before the call returns.
    m_awaitingActivities = true;
    // When the request fails no list will be pushed, so the waiting flag is taken back. The
    // activities already listed stay.
    if (!NetClientController::sharedInstance().gateway().accountActivitiesForClientsWithIds(identifiers)) {
        m_awaitingActivities = false;
        qCWarning(lcPanes) << "billing: the request for the account activities failed";
    }
    updateBalanceField();
}

// Takes over a client that was changed in the client list, if it is the one billing works with.
// The object is replaced both as the pane's client and among the current ones, so that neither
// keeps the old data.
void BillingWindowController::listedClientChanged(const std::shared_ptr<ClientSpec> &client)
{
    const auto billing = clientForBilling();
    if (!client || !billing || billing->uniqueIdentifier() != client->uniqueIdentifier())
        return;
    setClient(client);
    for (auto &current : m_clients) {
        if (current->uniqueIdentifier() == client->uniqueIdentifier())
            current = client;
    }
    updateBalanceField();
}

// --- Pushes ---

const QList<AccountActivityPtr> &BillingWindowController::activities() const
{
    return m_model->activities();
}

// The activities in the order and choice the table shows; activities() gives all of them in the
// order of the model.
QList<AccountActivityPtr> BillingWindowController::arrangedActivities() const
{
    QList<AccountActivityPtr> arranged;
    arranged.reserve(m_filter->rowCount());
    for (int row = 0; row < m_filter->rowCount(); ++row)
        arranged.append(m_model->activity(m_filter->mapToSource(m_filter->index(row, 0)).row()));
    return arranged;
}

// Replaces the whole list. The objects are new even for activities listed before, so the selection
// is carried over by identifier, and just for the last of several selected rows. No value gives an
// empty list. The wish to select an overdue invoice is met after the held change, once the new
// rows are in place.
void BillingWindowController::setAccountActivities(const std::optional<QList<ArchivablePtr>> &objects)
{
    const AccountActivityPtr last = selectedActivity();
    const QString lastId = last ? last->uniqueIdentifier() : QString();
    changeSelection([&] {
        m_model->setActivities(typedActivities(objects.value_or(QList<ArchivablePtr>())));
        // The activity selected before, else the last row.
        if ((lastId.isEmpty() || !selectActivityWithId(lastId)) && m_filter->rowCount() > 0)
            m_table->selectRow(m_filter->rowCount() - 1);
        updateBalanceField();
        refreshInfoString();
    });
    m_awaitingActivities = false;
    // The flag is cleared before the selection is made, so the wish is met once and not again at
    // the next push.
    if (std::exchange(m_selectOverdueOnArrival, false))
        selectMostRecentOverdueInvoice();
}

// The row goes in without touching the selection. The filter decides whether it shows, but the
// balance counts it either way.
void BillingWindowController::addAccountActivity(const ArchivablePtr &object)
{
    const auto activity = std::dynamic_pointer_cast<AccountActivity>(object);
    if (!activity)
        return;
    m_model->appendActivity(activity);
    updateBalanceField();
    refreshInfoString();
}

QList<ArchivablePtr> BillingWindowController::accountActivities() const
{
    QList<ArchivablePtr> objects;
    objects.reserve(activities().size());
    for (const AccountActivityPtr &activity : activities())
        objects.append(std::dynamic_pointer_cast<Archivable>(activity));
    return objects;
}

// The index counts in the unfiltered list, as accountActivities() returns it, and not in rows of
// the table. An index out of range or an object that is no activity changes nothing.
void BillingWindowController::replaceObjectInAccountActivitiesAtIndex(qsizetype index, const ArchivablePtr &object)
{
    const auto activity = std::dynamic_pointer_cast<AccountActivity>(object);
    if (!activity || index < 0 || index >= activities().size())
        return;
    const QList<AccountActivityPtr> selectedBefore = selectedActivities();
    changeSelection([&] {
        m_model->replaceActivity(int(index), activity);
        // The selection stays on the same activities, the replaced one by its identifier.
        QList<AccountActivityPtr> reselect;
        for (const AccountActivityPtr &each : selectedBefore)
            reselect.append(each->uniqueIdentifier() == activity->uniqueIdentifier() ? activity : each);
        // Selected activities that the filter now hides, because the new version no longer
        // matches, are passed over.
        if (!reselect.isEmpty())
            selectAccountActivities(reselect);
        updateBalanceField();
        refreshInfoString();
    });
}

// --- Balance ---

Decimal BillingWindowController::balanceOf(const QList<AccountActivityPtr> &activities)
{
    Decimal sum = Decimal::fromInt(0);
    for (const AccountActivityPtr &activity : activities) {
        if (const std::optional<Decimal> amount = activity->amountForBalance())
            sum += *amount;
    }
    return sum;
}

// Counts the activities hidden by the filters too, so the balance stays the same when the user
// filters.
Decimal BillingWindowController::clientBalance() const
{
    return balanceOf(activities());
}

QString BillingWindowController::clientOwesText() const
{
    return clientBalance().compareWithZero() < 0 ? tr("You owe:") : tr("Client owes:");
}

// The sign is told by the words and the amount is shown without it: a balance of -25 reads "You
// owe:" with 25, and zero reads "Client owes:". The signal goes out even when the balance is the
// same as before.
void BillingWindowController::updateBalanceField()
{
    if (m_owesField) {
        const Decimal balance = clientBalance();
        m_owesField->setText(clientOwesText());
        m_balanceField->setText(localizedString(balance.compareWithZero() < 0 ? -balance : balance));
    }
    Q_EMIT balanceChanged();
}

// Finds the client a billing command is for. With no current clients the pane's own client is
// taken; otherwise the selected activity decides, looked up in the client list and then compared
// with the pane's client. All Clients is not taken from the pane's client. Callers must expect
// null.
std::shared_ptr<ClientSpec> BillingWindowController::clientForBilling() const
{
    if (m_clients.isEmpty() && m_client && !m_client->isAllClient())
        return m_client;
    const AccountActivityPtr activity = selectedActivity();
    if (!activity) {
        // With nothing selected, only a single client that is not All Clients.
        return m_client && !m_client->isAllClient() ? m_client : nullptr;
    }
    if (auto client = ClientListController::clientSpecForId(activity->clientIdentifier()))
        return client;
    if (m_client && !m_client->isAllClient() && m_client->uniqueIdentifier() == activity->clientIdentifier())
        return m_client;
    qCWarning(lcPanes) << "couldn't get client for billing operation";
    return nullptr;
}

bool BillingWindowController::canAddPayment() const
{
    return m_clients.size() == 1 && m_client && !m_client->isAllClient();
}

// --- Selection ---

AccountActivityPtr BillingWindowController::selectedActivity() const
{
    const QList<AccountActivityPtr> selected = selectedActivities();
    return selected.isEmpty() ? nullptr : selected.last();
}

QList<AccountActivityPtr> BillingWindowController::selectedActivities() const
{
    QList<AccountActivityPtr> selected;
    if (!m_table)
        return selected;
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    // Qt does not promise an order for the selected rows. Sorted by row, they follow the table,
    // which selectedActivity() relies on when it takes the last.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &row : std::as_const(rows)) {
        if (AccountActivityPtr activity = m_model->activity(m_filter->mapToSource(row).row()))
            selected.append(activity);
    }
    return selected;
}

// Looks the activities up by identifier, so older objects of the same activities will do. Those
// not listed or filtered out are skipped. If none is left the result is false and the present
// selection stays untouched.
bool BillingWindowController::selectAccountActivities(const QList<AccountActivityPtr> &wanted)
{
    QItemSelection selection;
    QModelIndex last;
    for (const AccountActivityPtr &activity : wanted) {
        const int sourceRow = activity ? m_model->rowOfIdentifier(activity->uniqueIdentifier()) : -1;
        const QModelIndex shown = sourceRow < 0 ? QModelIndex() : m_filter->mapFromSource(m_model->index(sourceRow, 0));
        if (!shown.isValid())
            continue;
        // The range runs to the last column, so that the whole row is selected and counts in
        // selectedRows().
        selection.select(shown, shown.siblingAtColumn(BillingActivityModel::ColumnCount - 1));
        last = shown;
    }
    if (!last.isValid())
        return false;
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moves the keyboard position to the last row found; NoUpdate keeps the selection just made,
    // which may hold several rows.
    m_table->selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
    m_table->scrollTo(last);
    return true;
}

// Turns show-all on first, because rows that are filtered out cannot be selected. The filters stay
// that way even when none of the identifiers is listed and the result is false.
bool BillingWindowController::showAccountActivities(const QStringList &identifiers)
{
    bool selected = false;
    changeSelection([&] {
        filterAccountActivities(BillingFilterModel::ShowAll, true);
        QList<AccountActivityPtr> wanted;
        for (const QString &identifier : identifiers) {
            const int row = m_model->rowOfIdentifier(identifier);
            if (row >= 0)
                wanted.append(m_model->activity(row));
        }
        selected = selectAccountActivities(wanted);
    });
    return selected;
}

bool BillingWindowController::selectActivityWithId(const QString &identifier)
{
    const int row = m_model->rowOfIdentifier(identifier);
    return row >= 0 && selectAccountActivities({m_model->activity(row)});
}

// Counts rows and not cells, whichever columns the selection spans.
int BillingWindowController::selectedItemCount() const
{
    return m_table ? int(m_table->selectionModel()->selectedRows().size()) : 0;
}

// Runs a change with the selection reports held back, then reports once. Calls may be nested:
// showAccountActivities() calls filterAccountActivities(), the counter goes from 0 to 1 to 2 and
// back, and just the outermost call, which finds it at 0 again, reports. The report comes even if
// the selection ended as it began.
void BillingWindowController::changeSelection(const std::function<void()> &change)
{
    {
        const QScopedValueRollback held(m_selectionHeld, m_selectionHeld + 1);
        change();
    }
    if (m_selectionHeld == 0)
        selectionDidChange();
}

// Brings up to date what depends on the selection. Rows that were not selected themselves can
// change colour, as backgroundColorForRow() marks the reminders of the selected invoice, so the
// whole viewport is painted again.
void BillingWindowController::selectionDidChange()
{
    previewSelection();
    m_table->viewport()->update();
    if (m_billingMenu)
        validateMenu();
    PaneRegistry::shared().selectionChanged(Role::Billing);
    Q_EMIT selectionChanged();
}

// --- Filters and order ---

void BillingWindowController::filterAccountActivities(int tag, bool on)
{
    // The activities still shown stay selected.
    const QList<AccountActivityPtr> selected = selectedActivities();
    changeSelection([&] {
        m_filter->filterAccountActivities(tag, on);
        selectAccountActivities(selected);
    });
    updateFilterButtonStates();
    refreshInfoString();
}

void BillingWindowController::updateFilterButtonStates()
{
    for (auto it = m_filterButtons.cbegin(); it != m_filterButtons.cend(); ++it)
        it.value()->setChecked(m_filter->isOn(it.key()));
}

// Toggling a filter does not store the flags; they are written when this is called.
void BillingWindowController::saveFilterOptions()
{
    m_defaults.setValue(FilterOptionsKey, m_filter->options());
}

// The code is read back from the filter, so that the menu and the stored setting show what the
// filter holds and not just what was asked for.
void BillingWindowController::sortWithSortOrder(int code)
{
    m_filter->sortWithSortOrder(code);
    m_sortPopUp->setCurrentIndex(m_sortPopUp->findData(m_filter->sortCode()));
    m_defaults.setValue(SortOrderKey, m_filter->sortCode());
}

// With 3 of 10 activities shown the text is "Showing 3 of 10 items". An empty list has equal
// counts and reads as nothing filtered out.
void BillingWindowController::refreshInfoString()
{
    const int shown = m_filter->rowCount();
    const int all = int(activities().size());
    m_infoString = shown != all ? tr("Showing %1 of %2 items").arg(shown).arg(all) : tr("No items filtered out");
    if (m_infoField)
        m_infoField->setText(m_infoString);
}

// --- Table ---

std::optional<QColor> BillingWindowController::backgroundColorForRow(int row) const
{
    const AccountActivityPtr selected = selectedActivity();
    if (row < 0 || row >= m_filter->rowCount() || !selected)
        return std::nullopt;
    const AccountActivityPtr activity = m_model->activity(m_filter->mapToSource(m_filter->index(row, 0)).row());
    if (!activity)
        return std::nullopt;
    const auto *reminder = dynamic_cast<const InvoiceReminder *>(activity.get());
    const auto *selectedReminder = dynamic_cast<const InvoiceReminder *>(selected.get());
    const bool remindsOfSelected = reminder && reminder->attachedActivityID() == selected->uniqueIdentifier();
    const bool selectedRemindsOf = selectedReminder && selectedReminder->attachedActivityID() == activity->uniqueIdentifier();
    if (!remindsOfSelected && !selectedRemindsOf)
        return std::nullopt;
    return m_table->palette().color(QPalette::Inactive, QPalette::Highlight);
}

// The payment is confirmed before the child windows are closed, while its window is still open to
// give its values.
void BillingWindowController::closePopupInspector()
{
    // A click into the list confirms the payment being edited.
    if (m_paymentController && m_paymentController->isOpen())
        m_paymentController->ok();
    ChildWindows::ofMainWindow().closeChildWindows();
    if (m_inspector)
        m_inspector->close();
}

// The point a pop-up's arrow aims at, in coordinates of the table's window. It is the middle of
// the visible part of the cell in the selected row; with no selection, or a cell that stays out of
// sight, it is the top middle of the list.
QPoint BillingWindowController::cellPoint(int column)
{
    QWidget *viewport = m_table->viewport();
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return viewport->mapTo(m_table->window(), QPoint(viewport->width() / 2, 0));
    // In a narrow split the column can lie beyond the visible ones: the arrow would point
    // over the preview at a cell the user cannot see.
    const QModelIndex index = rows.last().siblingAtColumn(column);
    // Scrolling comes first, since the rectangle of the cell is measured where the cell now
    // stands.
    m_table->scrollTo(index);
    const QRect visible = m_table->visualRect(index) & viewport->rect();
    if (visible.isEmpty())
        return viewport->mapTo(m_table->window(), QPoint(viewport->width() / 2, 0));
    return viewport->mapTo(m_table->window(), visible.center());
}

// Tells which column of the selected activity lies under the point. A point over another row or
// beside the cells gives an empty text, so the editor is not opened on a column the user did not
// mean.
QString BillingWindowController::columnIdentifierAt(const QPoint &windowPoint) const
{
    const QModelIndex cell = m_table->indexAt(m_table->viewport()->mapFrom(m_table->window(), windowPoint));
    const AccountActivityPtr selected = selectedActivity();
    if (!cell.isValid() || !selected || m_model->activity(m_filter->mapToSource(cell).row()) != selected)
        return {};
    return BillingActivityModel::columnIdentifier(cell.column());
}

// Opens the editor for the selected activity: a payment goes to the payment window, other
// activities to the inspector. The column under the point decides which field gets the keyboard.
void BillingWindowController::showPopUpInspectorAtPoint(const QPoint &windowPoint)
{
    const AccountActivityPtr activity = selectedActivity();
    if (!activity)
        return;
    const QString column = columnIdentifierAt(windowPoint);
    if (const auto payment = std::dynamic_pointer_cast<JUVPayment>(activity)) {
        // The name in the client list is preferred; the one kept in the payment serves when the
        // client is not found there.
        const auto client = ClientListController::clientSpecForId(payment->clientIdentifier());
        paymentController()->showPayment(PaymentDraft::fromPayment(*payment), activities(), true, client ? client->clientName() : payment->clientName(), column,
                                         windowPoint, m_table->window());
        return;
    }
    // The edit goes to the document the inspector shows, whatever pushes select meanwhile.
    auto *view = new BillingInspectorView(
        activity, [this, activity](const QVariantMap &values) { commitInvoiceEdit(activity, values); },
        [this](const QVariantMap &) {
            ChildWindows::ofMainWindow().closeChildWindows();
            if (m_inspector)
                m_inspector->close();
        });
    m_inspectorView = view;
    m_inspector = ArrowPopupWindow::popUpInspector(view, windowPoint, m_table->window());
    // The focus is set after the pop-up has been opened, so that opening the window does not take
    // it away from the field.
    view->fieldWithTag(BillingInspectorView::editablePropertyTagForIdentifier(column))->setFocus(Qt::PopupFocusReason);
}

BillingInspectorView *BillingWindowController::inspectorView() const
{
    return m_inspectorView;
}

ArrowPopupWindow *BillingWindowController::inspectorWindow() const
{
    return m_inspector;
}

// True comes back even when there was nothing to show and the beep was the answer.
bool BillingWindowController::getInfo()
{
    if (!selectedActivity()) {
        UserInterfaceServices::current().beep();
        return true;
    }
    showPopUpInspectorAtPoint(cellPoint(BillingActivityModel::DateColumn));
    return true;
}

void BillingWindowController::edit()
{
    if (!selectedActivity()) {
        UserInterfaceServices::current().beep();
        return;
    }
    m_table->scrollTo(m_table->selectionModel()->selectedRows().last());
    showPopUpInspectorAtPoint(cellPoint(BillingActivityModel::StatusColumn));
}

// --- Payments and edits ---

void BillingWindowController::requestRefused(const QString &reason)
{
    UserInterfaceServices::current().runAlert(
        UserInterfaceServices::AlertStyle::Critical, tr("Server Error"),
        !reason.isEmpty() ? reason
                          : tr("The %1 could not be found and/or modified on the server.  Perhaps it was deleted by another user or is in use by another user.")
                                .arg(tr("account activity")));
    fetchAccountActivityInfoFromServer();
}

// Made at first use and kept for later payments. Its callback is handlePaymentDictionary(), whose
// result tells the window whether the payment was accepted.
NewPaymentWindowController *BillingWindowController::paymentController()
{
    if (!m_paymentController) {
        m_paymentController = new NewPaymentWindowController(
            [this](const QVariantMap &payment, bool editing) { return handlePaymentDictionary(payment, editing); }, &m_defaults, this);
    }
    return m_paymentController;
}

// Opens the window for a new payment, with the open balance of the client filled in as the amount.
void BillingWindowController::makePayment()
{
    const auto client = clientForBilling();
    if (!client || client->isAllClient()) {
        UserInterfaceServices::current().beep();
        return;
    }
    // The list's own balance when it shows just this client; else the client's.
    const bool listed = canAddPayment() && m_client->uniqueIdentifier() == client->uniqueIdentifier();
    const Decimal balance = listed ? clientBalance() : client->balance().value_or(Decimal::fromInt(0));
    // Payments carry negative amounts: a balance of 120 proposes -120. A client who owes nothing,
    // at 0 or -30, gets a proposal of 0.
    const Decimal amount = balance.compareWithZero() > 0 ? -balance : Decimal::fromInt(0);
    const PaymentDraft draft = PaymentDraft::newPayment(client->uniqueIdentifier(), amount, Clock::current().now());
    paymentController()->showPayment(draft, activities(), false, client->clientName(), u"amount"_s, cellPoint(BillingActivityModel::StatusColumn),
                                     m_table->window());
}

// Pays the selected invoices and statements in full with one payment, without opening the payment
// window. Reminders, estimates and payments in the selection are passed over.
void BillingWindowController::addPaymentForSelectedInvoice()
{
    // These pointers do not own the documents; the model's list keeps them alive. They are not
    // used after the alert or the request below, during which a push may replace that list.
    QList<const ArchivedInvoice *> documents;
    QSet<QString> clients;
    for (const AccountActivityPtr &activity : selectedActivities()) {
        const auto *document = dynamic_cast<const ArchivedInvoice *>(activity.get());
        if (document && !document->isReminder() && !document->isEstimate()) {
            documents.append(document);
            clients.insert(document->clientIdentifier());
        }
    }
    if (clients.size() > 1) {
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Invoices of Several Clients"),
                                                  tr("A payment comes from one client. Select the invoices of one client to pay them together."));
        return;
    }
    const QDateTime now = Clock::current().now();
    QVariantList allocations;
    Decimal total = Decimal::fromInt(0);
    for (const ArchivedInvoice *document : std::as_const(documents)) {
        // What is still open of it, not its whole amount.
        const Decimal open = document->unpaidBalance();
        if (open.compareWithZero() <= 0 || document->isCancelled())
            continue;
        // Each allocation and the total are negative, as for other payments: open balances of 100
        // and 50 give allocations of -100 and -50 and a payment of -150.
        allocations.append(QVariantMap{{u"uniqueIdentifier"_s, generateUniqueId()},
                                       {u"invoiceIdentifier"_s, document->uniqueIdentifier()},
                                       {u"amount"_s, QVariant::fromValue(-open)},
                                       {u"date"_s, now}});
        total -= open;
    }
    if (allocations.isEmpty()) {
        UserInterfaceServices::current().beep();
        return;
    }
    // There is an allocation at this point, so at least one document was found and the set holds
    // exactly one client.
    handlePaymentDictionary({{u"uniqueIdentifier"_s, generateUniqueId()},
                             {u"activityType"_s, AccountActivity::ActivityTypePayment},
                             {u"clientIdentifier"_s, *clients.cbegin()},
                             {u"dateReceived"_s, now},
                             {u"amount"_s, QVariant::fromValue(total)},
                             {u"paymentAllocations"_s, allocations}},
                            false);
}

// Sends a new or edited payment and selects it in the list. A payment without a client gets the
// one from clientForBilling(). With no client or no identifier no request is sent, and the general
// refusal text is shown. True means that the server took the payment, even if it could not be
// selected afterwards.
bool BillingWindowController::handlePaymentDictionary(const QVariantMap &payment, bool editingExistingPayment)
{
    QString clientId = payment.value(u"clientIdentifier"_s).toString();
    if (clientId.isEmpty()) {
        const auto client = clientForBilling();
        clientId = client ? client->uniqueIdentifier() : QString();
    }
    const QString identifier = payment.value(u"uniqueIdentifier"_s).toString();
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    QString refusal;
    const bool accepted = !clientId.isEmpty() && !identifier.isEmpty()
        && (editingExistingPayment ? gateway.replaceAccountActivityWithId(identifier, payment, clientId, &refusal)
                                   : gateway.insertNewPayment(payment, clientId, &refusal));
    if (!accepted) {
        requestRefused(refusal);
        return false;
    }
    // The service pushed the list during the request: the payment is in it.
    if (!selectActivityWithId(identifier) && !editingExistingPayment) {
        // A new payment hidden by the filters turns show-all on so that the user sees it. An
        // edited one leaves the filters as they are.
        filterAccountActivities(BillingFilterModel::ShowAll, true);
        if (!selectActivityWithId(identifier))
            qCInfo(lcPanes) << "not going to show payment window because payments are probably filtered out";
    }
    return true;
}

bool BillingWindowController::commitInvoiceEdit(const QVariantMap &values)
{
    return commitInvoiceEdit(selectedActivity(), values);
}

// Sends the changed values for the activity given, which need not be the selected one. The pop-ups
// are closed whether or not the server accepts the edit.
bool BillingWindowController::commitInvoiceEdit(const AccountActivityPtr &activity, const QVariantMap &values)
{
    ChildWindows::ofMainWindow().closeChildWindows();
    if (m_inspector)
        m_inspector->close();
    if (!activity)
        return false;
    QVariantMap info = values;
    // The inspector's values do not name the client, so it is added here; the gateway takes it as
    // an argument as well.
    info.insert(u"clientIdentifier"_s, activity->clientIdentifier());
    QString refusal;
    if (!NetClientController::sharedInstance().gateway().replaceAccountActivityWithId(activity->uniqueIdentifier(), info, activity->clientIdentifier(),
                                                                                      &refusal)) {
        requestRefused(refusal);
        return false;
    }
    return true;
}

// Deletes after a question. The activity is held from before the alert, so the one deleted is the
// one the question was about, whatever is selected when it is answered.
void BillingWindowController::deleteSelectedActivity()
{
    const AccountActivityPtr activity = selectedActivity();
    if (!activity) {
        UserInterfaceServices::current().beep();
        return;
    }
    const int answer = UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, activity->deleteMessageTitle(),
                                                                 activity->deleteMessage(), {tr("Cancel"), tr("Delete")});
    // Only the Delete button deletes; a closed alert is no answer.
    if (answer != 1)
        return;
    const QVariantMap info = activity->recordInfo();
    // Pushes handled while the alert ran may have moved or removed the row.
    const int sourceRow = m_model->rowOfIdentifier(activity->uniqueIdentifier());
    const QModelIndex shown = sourceRow < 0 ? QModelIndex() : m_filter->mapFromSource(m_model->index(sourceRow, 0));
    // The row above is selected before the request, so that the pushed list can carry the
    // selection over by identifier: deleting row 4 leaves row 3 selected. For the first row, or
    // one no longer shown, the selection is cleared.
    if (shown.row() > 0)
        m_table->selectRow(shown.row() - 1);
    else
        m_table->clearSelection();
    if (!NetClientController::sharedInstance().gateway().deleteActivityWithInfo(info, activity->clientIdentifier()))
        requestRefused();
}

// Opens an editor for the notes over the cell of the selected row. The caller has to select the
// row first, since the cell is taken from the selection.
void BillingWindowController::openNotesWindowInColumn(int column)
{
    const AccountActivityPtr activity = selectedActivity();
    if (!activity)
        return;
    const QRect cell = m_table->visualRect(m_table->selectionModel()->selectedRows().last().siblingAtColumn(column));
    const QPoint origin = m_table->viewport()->mapToGlobal(cell.topLeft());
    const int width = m_table->horizontalHeader()->sectionSize(column);
    // A narrow column gets a taller editor: a width of 100 gives a height of 120. From a width of
    // 250 on, the height stays at 75.
    const int height = qRound(qMax(75.0, 150.0 - 0.3 * width));
    // Whose notes they are, for when the pop-up closes.
    auto *editor = new QObject(this);
    editor->setProperty("activityId", activity->uniqueIdentifier());
    editor->setProperty("clientId", activity->clientIdentifier());
    editor->setProperty("notes", activity->notes());
    ZYRPopUpTextView *view = ZYRPopUpTextView::open(m_table->window(), QRect(origin, QSize(width, height)), activity->notes(), this, editor);
    // The helper object lives as long as the text view, so its properties can still be read when
    // the notes are closed.
    connect(view, &QObject::destroyed, editor, &QObject::deleteLater);
}

// Sends the notes if they differ from the text the editor was opened with. The identifiers come
// from the helper object and not from the selection, which may have moved on. The list is fetched
// again after success, and after a refusal by requestRefused().
void BillingWindowController::closeNotesWindow(ZYRPopUpTextView *textView, QObject *editor)
{
    if (textView && editor && textView->toPlainText() != editor->property("notes").toString()) {
        if (!NetClientController::sharedInstance().gateway().accountActivityWithId(editor->property("activityId").toString(), textView->toPlainText(),
                                                                                   u"notes"_s, editor->property("clientId").toString()))
            requestRefused();
        else
            fetchAccountActivityInfoFromServer();
    }
    ChildWindows::ofMainWindow().closeChildWindows();
    // The window is closed if it is the editor's own. If the text view sits inside the table's
    // window, closing that would close the window of the whole pane.
    if (textView && textView->window() != m_table->window())
        textView->window()->close();
    m_table->setFocus();
}

bool BillingWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // Alt-click on the notes of a row opens its notes; nothing else edits in place.
    if (watched == m_viewport.data() && event->type() == QEvent::MouseButtonPress) {
        const auto *click = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_table->indexAt(click->position().toPoint());
        if ((click->modifiers() & Qt::AltModifier) && index.isValid() && index.column() == BillingActivityModel::NotesColumn) {
            // The row is selected first, because openNotesWindowInColumn() works on the selection.
            // Returning true keeps the press from the table, which would otherwise handle the
            // click as well.
            m_table->selectRow(index.row());
            openNotesWindowInColumn(index.column());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// --- Exports ---

bool BillingWindowController::exportIIF()
{
    // Each line names its client as the client list does now.
    const QString text = BillingExports::IIFText(activities());
    return FileExport::exportData(m_table->window(), tr("Export Invoices for Accounting"), FileExport::desktopFolder() + u"/Invoices.iif"_s, u"iif"_s,
                                  text.toUtf8());
}

// Hands the selected payment on to the given account. Without a payment selected it beeps, and the
// result is true in both cases.
bool BillingWindowController::makeTransactionInFenro(const QString &accountIdentifier)
{
    const auto payment = std::dynamic_pointer_cast<JUVPayment>(selectedActivity());
    if (!payment) {
        UserInterfaceServices::current().beep();
        return true;
    }
    InterAppCommunication::sharedInstance().addTransaction(payment->notificationDictionary(), accountIdentifier);
    return true;
}
