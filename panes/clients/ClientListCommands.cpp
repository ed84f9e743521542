/*
 * Carries out the client list's menu commands: adding, linking, grouping, deleting, merging and
 * mailing clients, switching tabs and starting documents. Commands on clients read the selection
 * from the list controller when they run, pass guards that themselves tell the user of a refusal,
 * and then send the change through the gateway. Others bring a pane forward and set its filters.
 * addToMenu connects the actions, and validateMenu refreshes their state whenever the menu is
 * about to show; the commands still check for themselves, since a disabled action covers only some
 * of the conditions.
 */
#include "panes/clients/ClientListCommands.h"

#include "controls/lists/ClientsOutlineView.h"
#include "controls/shared/ChildWindows.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientGroup.h"
#include "model/clients/ClientList.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/clients/ClientListController.h"
#include "panes/clients/ClientListModel.h"
#include "shell/main/AppController.h"
#include "shell/main/MainWindow.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/sheets/AddClientGroupController.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectFilter.h"
#include "transfer/projects/ProjectSpec.h"

#include <QDesktopServices>
#include <QMenu>
#include <QSet>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
using Entry = SubsystemEntries::Entry;
using Style = UserInterfaceServices::AlertStyle;

const QString ClientListCommands::MainTabKey = u"mainTabViewSelectionIndex"_s;

namespace {

const QString CreateClientsRule = u"createClients"_s;
const QString DeleteClientsRule = u"deleteClients"_s;
const QString CreateInvoicesRule = u"createInvoices"_s;
const QString CreateEstimatesRule = u"createEstimates"_s;
const QString CreateReportsRule = u"createReports"_s;
const QString ClientBillingRule = u"clientBilling"_s;
constexpr int SelectNewGroupDelay = 100;
// The billing pane's filters the shortcuts turn on.
constexpr int AllActivitiesFilter = 0;
constexpr int RemindersFilter = 3;
constexpr int OverdueInvoicesFilter = 7;
// Clients made from a card carry the card's identifier, which is at least this long.
constexpr qsizetype CardIdentifierLength = 38;

// Uses the class name as context, the same one the class's tr() uses, so the static methods and
// the free functions here find their texts beside the others.
QString trCommands(const char *text)
{
    return QCoreApplication::translate("ClientListCommands", text);
}

// Null while the pane of the role is not built in.
ShellPane *paneOf(PaneRegistry::Role role)
{
    return PaneRegistry::shared().pane(role);
}

// The rule each document command answers to.
QString ruleForEntry(Entry entry)
{
    switch (entry) {
    case Entry::CreateEstimate:
        return CreateEstimatesRule;
    case Entry::OpenReportsBuilder:
        return CreateReportsRule;
    // Statements, reminders and the custom invoice maker have no rule of their own here and answer
    // to the one for invoices, as does any entry added later without a case.
    default:
        return CreateInvoicesRule;
    }
}

} // namespace

ClientListCommands::ClientListCommands(ClientListController &list)
    : QObject(&list)
    , m_list(list)
    , m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
}

// The sheets are made with the window and not with this object, so they would outlive it and could
// still call back into it. Deleting one that was never opened is harmless, since deleting null
// does nothing.
ClientListCommands::~ClientListCommands()
{
    delete m_groupSheet.data();
    delete m_addClientSheet.data();
    delete m_associateSheet.data();
    delete m_cardEditor.data();
}

// A rule that is set takes the right away, so an unset rule means yes. The refusal has already
// been shown when this returns false; callers just return and add no message of their own.
bool ClientListCommands::permitted(const QString &rule)
{
    if (!InterfaceHooks::current().permissionRuleIsSet(rule))
        return true;
    NetClientGateway::runPermissionsAlertPanel();
    return false;
}

// The single-user version needs no connection and passes at once. Otherwise a missing connection
// is answered with a beep, so callers stay silent.
bool ClientListCommands::connectedForAdding()
{
    if (AppController::singleUserVersion() || NetClientController::sharedInstance().isConnected())
        return true;
    UserInterfaceServices::current().beep();
    return false;
}

bool ClientListCommands::notCheckedOut()
{
    if (!ClientList::userIsCheckedout())
        return true;
    UserInterfaceServices::current().runAlert(Style::Critical, trCommands("Not Connected To Juvo Server"),
                                              trCommands("Juvo Client can not continue without being connected to Juvo Server."));
    return false;
}

QWidget *ClientListCommands::window() const
{
    return m_list.outlineView()->window();
}

// --- Clients ---

void ClientListCommands::addNewClient()
{
    if (!permitted(CreateClientsRule) || !connectedForAdding())
        return;
    // The sheet is built at the first use and then kept. Its signals are connected only here,
    // because connecting them at each opening would add the same client several times.
    if (!m_addClientSheet) {
        m_addClientSheet = new AddClientController(window());
        // The signal has to carry at least one identifier, since last() has no valid result on an
        // empty list. When several people are added, the last of them ends up selected.
        connect(m_addClientSheet, &AddClientController::addABRecordsWithIds, this, [this](const QStringList &identifiers) {
            NetClientController::sharedInstance().gateway().addABPeopleWithIds(identifiers);
            m_list.selectClientWithIdentifier(identifiers.last());
        });
        connect(m_addClientSheet, &AddClientController::createNewClientWithInfo, this, [this](const QVariantMap &info) {
            // The call's own result is not looked at; a changed last inserted identifier is the
            // sign that a client was made. If it is the same as before, the selection stays where
            // it was.
            const QString before = m_list.lastInsertedIdentifier();
            NetClientController::sharedInstance().gateway().createNewClientWithInfo(info);
            if (m_list.lastInsertedIdentifier() != before)
                m_list.selectClientWithIdentifier(m_list.lastInsertedIdentifier());
        });
    }
    // With a server in use the people come from the service and no local address book is handed
    // over. The single-user version and a checked-out user get the local book and an empty list
    // instead. No answer from the service also counts as an empty list.
    const bool remote = !AppController::singleUserVersion() && !ClientList::userIsCheckedout();
    QList<ClientSpecPtr> people;
    if (remote)
        people = NetClientController::sharedInstance().gateway().clientSpecsForAllAddressBookPeople().value_or(QList<ClientSpecPtr>());
    m_addClientSheet->runAsSheet(remote ? nullptr : &AddressBook::sharedAddressBook(), people, remote);
}

void ClientListCommands::associateABPersonWithClient()
{
    const auto client = ClientListModel::clientOf(m_list.selectedClient());
    if (!AppController::singleUserVersion() || !client || client->isAllClient()) {
        UserInterfaceServices::current().beep();
        return;
    }
    if (!m_associateSheet) {
        m_associateSheet = new AssociateClientController(window());
        connect(m_associateSheet, &AssociateClientController::associate, this, [this](const QString &personIdentifier) {
            // The client is looked up when the signal arrives. This connection is made once for a
            // sheet that is reused, so a client captured here would stay the one of the first
            // opening.
            const auto linked = ClientListModel::clientOf(m_list.selectedClient());
            if (!linked)
                return;
            // The last argument names the attribute and the second gives its new value: here the
            // client takes over the person's identifier. editClientGroup renames a group with the
            // same call.
            NetClientController::sharedInstance().gateway().clientWithId(linked->uniqueIdentifier(), personIdentifier, u"uniqueIdentifier"_s);
            m_list.selectionDidChange();
        });
    }
    m_associateSheet->openWindow(AddressBook::sharedAddressBook(), client->clientName());
}

void ClientListCommands::openInAddressBook(bool edit)
{
    const auto client = ClientListModel::clientOf(m_list.selectedClient());
    // A shorter identifier cannot belong to a card, so the address book is not even asked. With 38
    // as the limit, an identifier of 36 characters beeps and one of 38 is looked up.
    if (!AppController::singleUserVersion() || !client || client->uniqueIdentifier().size() < CardIdentifierLength) {
        UserInterfaceServices::current().beep();
        return;
    }
    openPersonInAddressBook(client->uniqueIdentifier(), edit);
}

void ClientListCommands::openPersonInAddressBook(const QString &identifier, bool edit)
{
    AddressBook &book = AddressBook::sharedAddressBook();
    const std::optional<ContactCard> card = book.personForUniqueId(identifier);
    if (!card) {
        UserInterfaceServices::current().runAlert(Style::Critical, trCommands("Client Not Found"),
                                                  trCommands("Juvo could not find the selected client in Contacts.  Was it accidentally deleted, "
                                                             "or perhaps it resides on the computer on which Juvo Server is running?"));
        return;
    }
    // Removes an editor that is still open, so there is at most one at a time and m_cardEditor
    // stands for the latest.
    delete m_cardEditor.data();
    m_cardEditor = new ContactCardEditor(book, *card, edit, window());
    m_cardEditor->setAttribute(Qt::WA_DeleteOnClose);
    m_cardEditor->open();
}

// --- Groups ---

void ClientListCommands::addNewClientGroup()
{
    // New and Edit share m_groupSheet, so while either sheet is open a second request does
    // nothing. The sheet deletes itself on closing, which is why each opening builds a new one.
    if (!connectedForAdding() || m_groupSheet)
        return;
    m_groupSheet = new AddClientGroupController(window());
    m_groupSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_groupSheet->beginSheet([this, sheet = m_groupSheet](int returnCode) {
        // The sheet may be gone by the time the answer arrives, so the pointer is tested before
        // the name is read. An empty name is treated like Cancel and creates nothing.
        if (returnCode != AddClientGroupController::Ok || !sheet || sheet->name().isEmpty())
            return;
        ClientGroup group;
        group.setName(sheet->name());
        NetClientController::sharedInstance().gateway().insertClientGroup(group);
        // Selecting waits 100 milliseconds, which lets the event loop run before the group is
        // looked for in the list. Only the identifier is captured, because the group itself ends
        // with this block. With this object as the timer's context, nothing runs once it is
        // destroyed.
        QTimer::singleShot(SelectNewGroupDelay, this, [this, identifier = group.uniqueIdentifier()] { m_list.selectClientWithIdentifier(identifier); });
    });
}

void ClientListCommands::editClientGroup()
{
    const auto group = ClientListModel::groupOf(m_list.selectedClient());
    if (!group || m_list.selectedClients().size() != 1) {
        UserInterfaceServices::current().beep();
        return;
    }
    if (m_groupSheet)
        return;
    m_groupSheet = new AddClientGroupController(window());
    m_groupSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_groupSheet->setMainTitle(tr("Edit Client Group"));
    m_groupSheet->setName(group->clientName());
    // The group's identifier is taken when the sheet opens, so the new name goes to that group
    // even if the selection has changed by the time the sheet is answered.
    m_groupSheet->beginSheet([sheet = m_groupSheet, identifier = group->uniqueIdentifier()](int returnCode) {
        if (returnCode != AddClientGroupController::Ok || !sheet || sheet->name().isEmpty())
            return;
        NetClientController::sharedInstance().gateway().clientWithId(identifier, sheet->name(), u"name"_s);
    });
}

// --- Deleting and merging ---

void ClientListCommands::deleteClient()
{
    // The right and the confirmation are settled here because deleteObjectFromKeyDown asks for
    // neither. A new way to delete that comes from the user should start at this method.
    if (!permitted(DeleteClientsRule))
        return;
    const int count = int(m_list.selectedClients().size());
    if (count == 0) {
        UserInterfaceServices::current().beep();
        return;
    }
    const QString text = deleteQuestion(m_list.selectedClients());
    const QStringList buttons{trCommands("Cancel"), trCommands("Delete")};
    // Only the Delete button deletes: closing the question any other way keeps everything.
    if (UserInterfaceServices::current().runAlert(Style::Critical, trCommands("Delete Client"), text, buttons) == 1)
        deleteObjectFromKeyDown();
}

QString ClientListCommands::deleteQuestion(const QList<ArchivablePtr> &selected)
{
    const int count = int(selected.size());
    // A client shown in a group is deleted from the list itself, not taken out of the group:
    // the user who picked it there must not take the one for the other.
    QStringList groups;
    for (const ArchivablePtr &entry : selected) {
        const auto client = ClientListModel::clientOf(entry);
        // Groups among the selected entries give no client and add nothing. Each group name is
        // kept once, and what matters below is mainly whether there is one at all.
        if (const auto group = client ? client->parent() : nullptr; group && !groups.contains(group->name()))
            groups.append(group->name());
    }
    if (groups.isEmpty()) {
        return trCommands("Delete %1 selected %2? Doing so will delete all associated projects. This action can not be undone.")
            .arg(count)
            .arg(count == 1 ? trCommands("client") : trCommands("clients"));
    }
    // The list of groups is not empty here, so first() is valid. With three clients selected and
    // just one of them in a group, the count is 3 and the plural text below is used for all three.
    if (count == 1) {
        // Both names go in with one arg() call, which replaces the markers in a single pass. With
        // two calls in a row, a client name containing %2 would be filled with the group's name.
        return trCommands("Delete the client \"%1\"? It leaves the whole client list, not only the group \"%2\", and all its projects are deleted. "
                          "To take it out of the group alone, drag it out of the group instead. This action can not be undone.")
            .arg(ClientListModel::nameOf(selected.first()), groups.first());
    }
    return trCommands("Delete %1 selected clients? They leave the whole client list, not only their groups, and all their projects are deleted. "
                      "To take clients out of a group alone, drag them out of the group instead. This action can not be undone.")
        .arg(count);
}

void ClientListCommands::deleteObjectFromKeyDown()
{
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    for (const ArchivablePtr &entry : m_list.selectedClients()) {
        const auto client = ClientListModel::clientOf(entry);
        // The All Clients row is passed over with a beep, and the loop goes on to delete the other
        // selected entries.
        if (client && client->isAllClient()) {
            UserInterfaceServices::current().beep();
            continue;
        }
        const auto group = ClientListModel::groupOf(entry);
        // Timers are stopped while the entry still exists, since the removal below takes it out of
        // the list. For a group, the timers of all its members are stopped as soon as the group
        // reports one running.
        if (client && client->timerRunning())
            client->stopAllTimers(nullptr);
        if (group && group->timerRunning()) {
            for (const auto &member : group->children())
                member->stopAllTimers(nullptr);
        }
        gateway.removeClientWithId(ClientListModel::identifierOf(entry), -1);
    }
    m_list.selectionDidChange();
}

// Merges the other selected clients into the first selected one, so the order of the selection
// decides which client is kept. The result is judged by comparing the listed identifiers before
// and after the call.
void ClientListCommands::combineClients()
{
    const QList<ArchivablePtr> selected = m_list.selectedClients();
    if (selected.size() < 2 || !permitted(DeleteClientsRule))
        return;
    QStringList merged;
    // Groups and the All Clients row are left out without a message. Selecting client A, a group
    // and client B therefore merges only B into A. If the first entry is itself a group, there is
    // nothing to merge into and the command beeps.
    for (const ArchivablePtr &entry : selected.mid(1)) {
        const auto client = ClientListModel::clientOf(entry);
        if (!client || client->isAllClient())
            continue;
        merged.append(client->uniqueIdentifier());
    }
    const auto kept = ClientListModel::clientOf(selected.first());
    if (!kept || kept->isAllClient() || merged.isEmpty()) {
        UserInterfaceServices::current().beep();
        return;
    }
    // The number counts only the clients that will disappear: with three clients selected the text
    // says 2. The name is put in last, so a percent sign in it is not taken for a marker, and it
    // fills both places of %2.
    const QString text = trCommands("Merge %1 selected clients into %2? Their projects, documents and payments move to %2, and they are deleted. "
                                    "This action can not be undone.")
                             .arg(merged.size())
                             .arg(kept->clientName());
    if (UserInterfaceServices::current().runAlert(Style::Critical, trCommands("Merge Clients"), text, {trCommands("Cancel"), trCommands("Merge")}) != 1)
        return;
    // The service gives the kept client a new identifier: while the merge's pushes arrive
    // no pane may ask for the old one, so nothing stays selected until the kept client is
    // found again under its new one.
    QSet<QString> before;
    for (const auto &client : m_list.nonGroupClients())
        before.insert(client->uniqueIdentifier());
    m_list.outlineView()->selectionModel()->clearSelection();
    const bool answered = NetClientController::sharedInstance().gateway().mergeClientsWithIds(merged, kept->uniqueIdentifier());
    // This second look at the list relies on the merge's changes having reached it by the time the
    // call returns. A merged client that is still listed counts as a refusal.
    QSet<QString> after;
    for (const auto &client : m_list.nonGroupClients())
        after.insert(client->uniqueIdentifier());
    // The service leaves every client as it was when it refuses, without always saying so.
    const bool refused = !answered || std::any_of(merged.cbegin(), merged.cend(), [&after](const QString &identifier) { return after.contains(identifier); });
    if (refused) {
        // The selection was cleared before the call. After a refusal the kept client still has its
        // old identifier, so it can be selected again.
        m_list.selectClientWithIdentifier(kept->uniqueIdentifier());
        UserInterfaceServices::current().runAlert(Style::Critical, trCommands("Clients Not Merged"),
                                                  trCommands("Juvo Server did not merge the clients. Perhaps your permission settings do not allow it, "
                                                             "or one of them is checked out or was deleted by another user."));
        return;
    }
    for (const auto &client : m_list.nonGroupClients()) {
        // The kept client is the one whose identifier is new and whose name is unchanged. If A, B
        // and C were listed and B and C went into A, a new D with A's name is selected. The name
        // alone would not do, as another client may share it. Without a match nothing is selected.
        if (!before.contains(client->uniqueIdentifier()) && client->clientName() == kept->clientName()) {
            m_list.selectClientWithIdentifier(client->uniqueIdentifier());
            return;
        }
    }
}

// --- Mail ---

QUrl ClientListCommands::mailUrl(const QString &address)
{
    QUrl url;
    url.setScheme(u"mailto"_s);
    // Decoded mode takes the address literally: a %20 in it stays three characters and does not
    // become a space, and a question mark stays part of the address and cannot begin a query.
    url.setPath(address.trimmed(), QUrl::DecodedMode);
    return url;
}

void ClientListCommands::sendEmail()
{
    const auto client = ClientListModel::clientOf(m_list.selectedClient());
    // A group or no selection gives no client and so an empty address. An address of nothing but
    // spaces is trimmed to the same, and each of these ends in the beep.
    const QString address = client ? client->clientEmail().trimmed() : QString();
    if (address.isEmpty()) {
        UserInterfaceServices::current().beep();
        return;
    }
    m_openUrl(mailUrl(address));
}

// --- Tabs ---

void ClientListCommands::selectProjectsTab()
{
    // The choice is stored first, so it is kept even when there is no main window to switch.
    Defaults::standard().setValue(MainTabKey, MainWindow::ProjectsTab);
    if (MainWindow *main = AppController::mainWindow())
        main->selectMainTab(MainWindow::ProjectsTab);
}

void ClientListCommands::selectBillingTab()
{
    if (!permitted(ClientBillingRule))
        return;
    Defaults::standard().setValue(MainTabKey, MainWindow::BillingTab);
    if (MainWindow *main = AppController::mainWindow())
        main->selectMainTab(MainWindow::BillingTab);
}

bool ClientListCommands::billingTabSelected() const
{
    // Reads the stored setting and not the window, so the check marks in the menu follow what the
    // two tab commands last wrote. Any value other than 0 counts as billing.
    return Defaults::standard().integerForKey(MainTabKey) != 0;
}

// --- Documents ---

void ClientListCommands::runDocumentEntry(Entry entry)
{
    if (!permitted(ruleForEntry(entry)))
        return;
    // The custom invoice maker and the report builder can start without a selected client; the
    // other documents need one. Of all entries only the report builder also runs while the user is
    // checked out.
    const bool needsSelection = entry != Entry::OpenCustomInvoiceMaker && entry != Entry::OpenReportsBuilder;
    if (needsSelection && m_list.selectedClients().isEmpty()) {
        UserInterfaceServices::current().beep();
        return;
    }
    if (entry != Entry::OpenReportsBuilder && !notCheckedOut())
        return;
    SubsystemEntries::shared().run(entry);
}

void ClientListCommands::showOpenProjects()
{
    ShellPane *projects = paneOf(PaneRegistry::Role::ProjectList);
    if (!projects)
        return;
    ChildWindows::ofMainWindow().closeChildWindows();
    selectProjectsTab();
    projects->filterProjects(ProjectFilter::ShowOpen, true);
}

// Returns null when the pane is absent or the rule forbids it, and callers then simply stop. The
// pane is tested first, so the permissions alert never appears for a pane that is not there.
ShellPane *ClientListCommands::showBillingPane()
{
    ShellPane *billing = paneOf(PaneRegistry::Role::Billing);
    if (!billing || !permitted(ClientBillingRule))
        return nullptr;
    ChildWindows::ofMainWindow().closeChildWindows();
    selectBillingTab();
    return billing;
}

void ClientListCommands::showOverdueInvoices()
{
    ShellPane *billing = showBillingPane();
    if (!billing)
        return;
    billing->filterAccountActivities(OverdueInvoicesFilter, true);
    billing->selectMostRecentOverdueInvoice();
    // The reminders of those invoices beside them.
    billing->filterAccountActivities(RemindersFilter, true);
}

void ClientListCommands::showClientBalance()
{
    if (ShellPane *billing = showBillingPane())
        billing->filterAccountActivities(AllActivitiesFilter, true);
}

void ClientListCommands::makeInvoiceOfOpenProjects()
{
    ShellPane *projects = paneOf(PaneRegistry::Role::ProjectList);
    // All conditions are tested before anything is shown or written, so a refusal leaves the tab,
    // the filters and the projects as they were.
    if (!projects || !permitted(CreateInvoicesRule) || !notCheckedOut())
        return;
    // Has to come first: it sets the filter that decides which projects the loop below receives
    // and which ones selectAllProjects then takes.
    showOpenProjects();
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    // The projects the list shows now, the open ones, each under its own client: with
    // several clients or All Clients selected the selected row names none of them.
    for (const auto &project : InterfaceHooks::current().projectListProjects()) {
        // Projects whose code is already 0 are skipped, which spares a needless write to the
        // service.
        if (project && project->projectDisplayCode() != 0)
            gateway.projectWithId(project->uniqueIdentifier(), project->clientIdentifier(), 0, u"projectDisplayCode"_s);
    }
    projects->selectAllProjects();
    // Started directly and not through runDocumentEntry, whose permission and connection tests
    // were already made above. Its demand for a selected client would not fit here, since the
    // projects bring their own.
    SubsystemEntries::shared().run(Entry::CreateInvoice);
}

// --- Menu ---

void ClientListCommands::addToMenu(QMenu &menu)
{
    menu.addSeparator();
    menu.addAction(tr("New Client..."), this, &ClientListCommands::addNewClient);
    menu.addAction(tr("New Client Group..."), this, &ClientListCommands::addNewClientGroup);
    m_editGroup = menu.addAction(tr("Edit Client Group..."), this, &ClientListCommands::editClientGroup);
    m_delete = menu.addAction(tr("Delete Client..."), this, &ClientListCommands::deleteClient);
    m_merge = menu.addAction(tr("Merge Clients..."), this, &ClientListCommands::combineClients);
    m_mail = menu.addAction(tr("Send Email"), this, &ClientListCommands::sendEmail);
    m_associate = menu.addAction(tr("Link to Contact..."), this, &ClientListCommands::associateABPersonWithClient);
    m_showCard = menu.addAction(tr("Show Card"), this, [this] { openInAddressBook(false); });
    m_editCard = menu.addAction(tr("Edit Card..."), this, [this] { openInAddressBook(true); });
    menu.addSeparator();
    m_projectsTab = menu.addAction(tr("Projects"), this, &ClientListCommands::selectProjectsTab);
    m_billingTab = menu.addAction(tr("Billing"), this, &ClientListCommands::selectBillingTab);
    m_projectsTab->setCheckable(true);
    m_billingTab->setCheckable(true);
    m_showOpenProjects = menu.addAction(tr("Show Open Projects"), this, &ClientListCommands::showOpenProjects);
    m_showOverdueInvoices = menu.addAction(tr("Show Overdue Invoices"), this, &ClientListCommands::showOverdueInvoices);
    m_showClientBalance = menu.addAction(tr("Show Client Balance"), this, &ClientListCommands::showClientBalance);
    menu.addSeparator();
    m_invoiceOpenProjects = menu.addAction(tr("Invoice Open Projects"), this, &ClientListCommands::makeInvoiceOfOpenProjects);
    const std::pair<QString, Entry> documents[] = {
        {tr("Quick Invoice"), Entry::CreateInvoice},
        {tr("Quick Estimate"), Entry::CreateEstimate},
        {tr("Statement"), Entry::CreateStatement},
        {tr("Reminders"), Entry::CreateReminder},
        {tr("Custom Invoice..."), Entry::OpenCustomInvoiceMaker},
        {tr("Report Builder..."), Entry::OpenReportsBuilder},
    };
    for (const auto &[title, entry] : documents) {
        QAction *item = menu.addAction(title);
        // Disabled until the subsystem registers its entry.
        const auto follow = [item, entry = entry] { item->setEnabled(SubsystemEntries::shared().available(entry)); };
        follow();
        // The action is the context of this connection, so it ends with the action and the lambda
        // cannot reach one that is deleted. The entry is copied into both lambdas because the
        // array it comes from is local to this method.
        connect(&SubsystemEntries::shared(), &SubsystemEntries::entriesChanged, item, follow);
        connect(item, &QAction::triggered, this, [this, entry = entry] { runDocumentEntry(entry); });
    }
    connect(&menu, &QMenu::aboutToShow, this, &ClientListCommands::validateMenu);
    // Sets the state once now, so that the actions are right even before the menu has been opened
    // for the first time.
    validateMenu();
}

void ClientListCommands::validateMenu()
{
    // Until addToMenu has run there are no actions to update.
    if (!m_delete)
        return;
    const QList<ArchivablePtr> selected = m_list.selectedClients();
    // Only a single selected group counts. Two selected groups leave the title at "Delete
    // Client..." and the edit action disabled, matching the test in editClientGroup.
    const bool group = selected.size() == 1 && ClientListModel::groupOf(selected.first());
    m_delete->setText(group ? tr("Delete Client Group...") : tr("Delete Client..."));
    m_delete->setEnabled(!selected.isEmpty());
    m_editGroup->setEnabled(group);
    // The rule is read directly and not through permitted(), which would show its alert each time
    // the menu opens.
    m_merge->setEnabled(selected.size() > 1 && !InterfaceHooks::current().permissionRuleIsSet(DeleteClientsRule));
    m_mail->setEnabled(selected.size() == 1 && ClientListModel::clientOf(selected.first()));
    const bool oneClient = selected.size() == 1 && ClientListModel::clientOf(selected.first()) && !ClientListModel::clientOf(selected.first())->isAllClient();
    m_associate->setEnabled(AppController::singleUserVersion() && oneClient);
    m_showCard->setEnabled(AppController::singleUserVersion() && oneClient);
    m_editCard->setEnabled(AppController::singleUserVersion() && oneClient);
    m_projectsTab->setChecked(!billingTabSelected());
    m_billingTab->setChecked(billingTabSelected());
    // A pane not built in disables the shortcuts into it.
    const bool projects = paneOf(PaneRegistry::Role::ProjectList) != nullptr;
    const bool billing = paneOf(PaneRegistry::Role::Billing) != nullptr;
    m_showOpenProjects->setEnabled(projects);
    m_showOverdueInvoices->setEnabled(billing);
    m_showClientBalance->setEnabled(billing);
    // Needs both the project pane, whose projects it selects, and the registered entry that makes
    // the invoice. The state is read when the menu opens, so an entry registered later is picked
    // up then.
    m_invoiceOpenProjects->setEnabled(projects && SubsystemEntries::shared().available(Entry::CreateInvoice));
}
