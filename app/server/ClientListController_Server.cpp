/*
 * Builds the server's main window and carries out the changes made there to the client list.
 * Commands, sheets and drops end in a few methods that change the list, save it and then tell the
 * connected users through the service. The selection in the outline decides which commands are
 * enabled and which clients are announced to listeners. Saving comes before a general refresh, and
 * bulk changes save once at the end. The list and the service are held by reference and must
 * outlive this controller.
 */
#include "app/server/ClientListController_Server.h"

#include "shell/sheets/AssociateClientController.h"

#include "app/server/ConnectedUsers.h"
#include "app/server/ServerClientOutlineModel.h"
#include "controls/lists/Server_ClientsTableView.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientGroup.h"
#include "model/clients/ClientList.h"
#include "network/service/ServerController.h"
#include "shell/setup/FormerProjectsImport.h"
#include "shell/sheets/AddClientController.h"
#include "shell/sheets/AddClientGroupController.h"
#include "shell/sheets/ContactCardEditor.h"

#include <QDockWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTableView>
#include <QToolBar>

using namespace Qt::StringLiterals;

ClientListController_Server::ClientListController_Server(ServerController &service, ClientList &list, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_list(list)
{
    buildWindow();
}

// Members are destroyed before the QObject base deletes its children, so the window and its views
// go before the two models they show, which are parented to this controller.
ClientListController_Server::~ClientListController_Server() = default;

// Order matters here: the outline needs its model before its selection model is connected, and the
// menu actions must exist before validateMenus() runs at the end.
void ClientListController_Server::buildWindow()
{
    m_window = std::make_unique<QMainWindow>();
    m_window->setObjectName(u"serverMainWindow"_s);
    m_window->setWindowTitle(tr("Juvo Server"));
    m_model = new ServerClientOutlineModel(m_list, this);
    // The model calls back for a move instead of changing the list itself, so that saving and
    // telling the users stay in moveClient().
    m_model->setMover([this](const ClientPtr &client, ClientGroup *group, int index) { return moveClient(client, group, index); });
    connect(m_model, &ServerClientOutlineModel::entryEdited, this, &ClientListController_Server::entryEdited);
    m_outline = new Server_ClientsTableView(m_window.get());
    m_outline->setObjectName(u"clientOutline"_s);
    m_outline->setModel(m_model);
    m_outline->header()->setSectionResizeMode(ServerClientOutlineModel::NameColumn, QHeaderView::Stretch);
    // Without this the last column would stretch as well and take spare width from the name
    // column.
    m_outline->header()->setStretchLastSection(false);
    m_outline->columns().start();
    m_window->setCentralWidget(m_outline);
    // This has to follow setModel(), which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(m_outline->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ClientListController_Server::selectionChanged);
    // A reload drops the selection without a selection change.
    connect(m_model, &QAbstractItemModel::modelReset, this, &ClientListController_Server::selectionChanged);

    m_users = new ConnectedUsers(m_service, this);
    m_usersTable = new QTableView;
    m_usersTable->setObjectName(u"connectedUsersTable"_s);
    m_usersTable->setModel(m_users);
    m_usersTable->verticalHeader()->hide();
    m_usersTable->horizontalHeader()->setSectionResizeMode(ConnectedUsers::NameColumn, QHeaderView::Stretch);
    m_usersTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_drawer = new QDockWidget(tr("Connected Users"), m_window.get());
    m_drawer->setObjectName(u"connectedUsersDrawer"_s);
    m_drawer->setWidget(m_usersTable);
    m_window->addDockWidget(Qt::RightDockWidgetArea, m_drawer);

    QToolBar *toolbar = m_window->addToolBar(tr("Clients"));
    toolbar->setObjectName(u"connectedUsersToolbarIdentifier"_s);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Qt keeps this action's check mark in step with the dock, also when the user closes the dock
    // by its own button, so no slot is needed.
    QAction *users = m_drawer->toggleViewAction();
    users->setText(tr("Users"));
    users->setToolTip(tr("Connected Users"));
    toolbar->addAction(users);
    QAction *admin = toolbar->addAction(tr("Administration"));
    admin->setObjectName(u"adminToolbarItemIdentifier"_s);
    admin->setToolTip(tr("Open administration window."));
    connect(admin, &QAction::triggered, this, &ClientListController_Server::openAdministration);

    m_clientsMenu = m_window->menuBar()->addMenu(tr("&Clients"));
    m_clientsMenu->addAction(tr("Add Client..."), this, &ClientListController_Server::addNewClient)->setObjectName(u"addNewClient"_s);
    m_addGroupAction = m_clientsMenu->addAction(tr("Add Client Group..."), this, &ClientListController_Server::addNewClientGroup);
    m_addGroupAction->setObjectName(u"addNewClientGroup"_s);
    m_deleteAction = m_clientsMenu->addAction(tr("Delete Client..."), this, &ClientListController_Server::deleteClient);
    m_deleteAction->setObjectName(u"deleteClient"_s);
    m_deleteAction->setShortcut(QKeySequence::Delete);
    m_clientsMenu->addSeparator();
    // Tag 0 shows the card, tag 1 edits it.
    m_showCardAction = m_clientsMenu->addAction(tr("Show Client Card"));
    m_showCardAction->setObjectName(u"openInAddressBook"_s);
    m_showCardAction->setData(0);
    connect(m_showCardAction, &QAction::triggered, this, [this] { openInAddressBook(m_showCardAction->data().toInt() == 1); });
    m_editCardAction = m_clientsMenu->addAction(tr("Edit Client Card..."), this, &ClientListController_Server::editInAddressBook);
    m_editCardAction->setObjectName(u"editInAddressBook"_s);
    m_associateAction = m_clientsMenu->addAction(tr("Link to a Person in Contacts..."), this, &ClientListController_Server::associateABPersonWithClient);
    m_associateAction->setObjectName(u"associateABPersonWithClient"_s);
    QAction *editClient = toolbar->addAction(tr("Edit Client"), this, &ClientListController_Server::editInAddressBook);
    editClient->setObjectName(u"editClientToolbarItem"_s);
    editClient->setToolTip(tr("Edit Client in Contacts"));
    // The toolbar button has no rule of its own but copies the menu action's state on each change.
    // Actions start out enabled, so the first validateMenus() with nothing selected disables the
    // menu action and, through this connection, the button too. Connecting after that call would
    // leave the button enabled.
    connect(m_editCardAction, &QAction::changed, editClient, [this, editClient] { editClient->setEnabled(m_editCardAction->isEnabled()); });
    // Double-clicking a name that can be edited in place does nothing here; otherwise the card
    // would open on top of the inline editor.
    connect(m_outline, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.column() == ServerClientOutlineModel::NameColumn && !index.flags().testFlag(Qt::ItemIsEditable))
            editInAddressBook();
    });
    validateMenus();
}

// Qt's selectedRows() counts a row only when all its columns are selected, so code that selects in
// the outline must select whole rows, as addClientGroup() does. Indexes for which the model has no
// entry are left out.
QList<ClientEntryPtr> ClientListController_Server::selectedEntries() const
{
    QList<ClientEntryPtr> entries;
    const QModelIndexList rows = m_outline->selectionModel()->selectedRows(ServerClientOutlineModel::NameColumn);
    for (const QModelIndex &row : rows) {
        if (ClientEntryPtr entry = m_model->entry(row))
            entries.append(entry);
    }
    return entries;
}

// Turns selected rows into the clients they stand for, so that listeners need not know about
// groups. An empty selection gives an empty list.
QList<ClientEntryPtr> ClientListController_Server::clientsOfSelection(const QList<ClientEntryPtr> &selected, const ClientList &list)
{
    QList<ClientEntryPtr> clients;
    // The members are copied one by one because a list of client pointers does not convert to a
    // list of entry pointers.
    auto membersOf = [](const ClientListEntry &group) {
        QList<ClientEntryPtr> members;
        for (const ClientPtr &member : group.children())
            members.append(member);
        return members;
    };
    for (const ClientEntryPtr &entry : selected) {
        if (entry->isAllClient()) {
            // All Clients stands for the whole list, so what earlier rows contributed is dropped
            // before the list is added.
            clients.clear();
            for (const ClientEntryPtr &row : list.clients())
                clients.append(row->isClientGroup() ? membersOf(*row) : QList<ClientEntryPtr>{row});
        } else if (entry->isClientGroup()) {
            // A group is replaced by its members: selecting a group of two and one client outside
            // it gives three entries, while an empty group adds none.
            clients.append(membersOf(*entry));
        } else {
            clients.append(entry);
        }
    }
    return clients;
}

// Runs for a changed selection and for a model reset. The menus are brought up to date first, so
// listeners of the signal find them matching the new selection.
void ClientListController_Server::selectionChanged()
{
    validateMenus();
    Q_EMIT clientSelectionChanged(clientsOfSelection(selectedEntries(), m_list));
}

// Deleting works on several entries at once, the card and link commands on exactly one client.
// With two clients selected only Delete stays enabled; with All Clients among the selection none
// of them is.
void ClientListController_Server::validateMenus()
{
    const QList<ClientEntryPtr> selected = selectedEntries();
    const bool group = selected.size() == 1 && selected.first()->isClientGroup();
    const bool allClients = std::any_of(selected.cbegin(), selected.cend(), [](const ClientEntryPtr &entry) { return entry->isAllClient(); });
    m_deleteAction->setText(group ? tr("Delete Client Group...") : tr("Delete Client..."));
    m_deleteAction->setEnabled(!selected.isEmpty() && !allClients);
    // All Clients has no card either.
    m_editCardAction->setEnabled(selected.size() == 1 && !allClients && !group);
    m_showCardAction->setEnabled(m_editCardAction->isEnabled());
    m_associateAction->setEnabled(m_editCardAction->isEnabled());
}

// Called after the model has changed an entry in place, so only saving and telling the users are
// left to do.
void ClientListController_Server::entryEdited(const ClientEntryPtr &entry)
{
    m_list.writeToDisk();
    // A client's own flag reaches the clients through the model's hooks; a group tells
    // nothing itself.
    if (entry->isClientGroup())
        m_service.refreshClientsOfAllConnectedUsers();
}

// Returns the new group, or null when the name is blank after trimming; in that case nothing is
// added or saved.
std::shared_ptr<ClientGroup> ClientListController_Server::addClientGroup(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    auto group = std::make_shared<ClientGroup>();
    group->setName(trimmed);
    // Set before the group is inserted and sent, so the users get it with the flag already on.
    group->setClientAvailable(true);
    m_list.insertInClients(group, m_list.numberOfClients());
    m_list.writeToDisk();
    m_service.insertClientToAllUsers(*group, m_list.numberOfClients());
    // Looked up after the insertion, for the group has no row before it. Selecting it also runs
    // selectionChanged(), which switches the Delete command to its group wording.
    const QModelIndex row = m_model->indexOf(group.get());
    m_outline->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_outline->scrollTo(row);
    return group;
}

// Entries that are neither in a group nor in the list are passed over, so a stale selection does
// no harm. However many entries are removed, the list is saved once and the users are refreshed
// once.
void ClientListController_Server::deleteEntries(const QList<ClientEntryPtr> &entries)
{
    bool changed = false;
    for (const ClientEntryPtr &entry : entries) {
        if (entry->isAllClient())
            continue;
        // The cast gives null for a group, which sends it to the top-level branch below. A client
        // with a parent is taken out of that group, and the top-level list is not searched for it.
        auto client = std::dynamic_pointer_cast<Client>(entry);
        if (ClientGroup *group = client ? client->parent() : nullptr) {
            group->removeObjectInChildren(client);
            changed = true;
        } else if (const qsizetype index = m_list.clients().indexOf(entry); index >= 0) {
            m_list.removeInClients(entry, index);
            changed = true;
        }
    }
    // Nothing was removed, for instance because only All Clients was given, so there is nothing to
    // save or announce.
    if (!changed)
        return;
    m_list.writeToDiskAndSaveAddressBookDataIfNecessary();
    m_service.refreshClientsOfAllConnectedUsers();
}

// Moves a client between groups or between a group and the top level; a null group means the top
// level. Returns false, with nothing changed, for no client, for All Clients and for a move within
// the same place. Reordering inside a group or at the top level is therefore refused.
bool ClientListController_Server::moveClient(const ClientPtr &client, ClientGroup *group, int index)
{
    ClientGroup *from = client ? client->parent() : nullptr;
    if (!client || client->isAllClient() || from == group)
        return false;
    if (group) {
        // A member takes its group's shown flag.
        client->setClientAvailable(group->clientAvailable());
        if (from)
            from->removeObjectInChildren(client);
        else
            m_list.removeObjectInClients(client);
        // The index is clamped to the group's size: in a group of three, -1 becomes 0 and 9
        // becomes 3, which is the end.
        group->insertObjectInChildrenAtIndex(client, qBound(0, index, int(group->children().size())));
    } else {
        // The client must have a parent here: with a null target, a client without one was turned
        // away by the comparison at the top.
        from->removeObjectInChildren(client);
        m_list.insertInClients(client, qBound(0, index, m_list.numberOfClients()));
    }
    // Leaving a group takes the person out of the clients' group; it stays a client.
    m_list.addClientToAddressBookGroupNamed(*client, ClientList::addressBookGroupName());
    m_list.writeToDiskAndSaveAddressBookDataIfNecessary();
    m_service.refreshClientsOfAllConnectedUsers();
    return true;
}

void ClientListController_Server::addNewClientGroup()
{
    auto *sheet = new AddClientGroupController(m_window.get());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setMainTitle(tr("Add Client Group"));
    // The group is added only on Ok; any other return code leaves the list as it was. A blank name
    // is caught by addClientGroup().
    sheet->beginSheet([this, sheet](int returnCode) {
        if (returnCode == AddClientGroupController::Ok)
            addClientGroup(sheet->name());
    });
}

void ClientListController_Server::deleteClient()
{
    // The entries are taken before the question is asked, and these same entries are deleted,
    // whatever is selected by the time of the answer.
    const QList<ClientEntryPtr> selected = selectedEntries();
    if (selected.isEmpty())
        return;
    const bool group = selected.size() == 1 && selected.first()->isClientGroup();
    const int answer = UserInterfaceServices::current().runAlert(
        UserInterfaceServices::AlertStyle::Warning, group ? tr("Delete Client Group") : tr("Delete Client"),
        group ? tr("Delete the client group and its clients with their projects? Connected users lose them too.")
              : tr("Delete the selected clients with their projects? A client inside a group only leaves the group."),
        {tr("Cancel"), tr("Delete")});
    // The answer is the position of the button in the list above: 0 is Cancel and 1 is Delete.
    if (answer == 1)
        deleteEntries(selected);
}

// Shows the alert itself when adding is refused, so callers simply return. It is asked before the
// sheet opens and again when clients are created, since the state can change while the sheet is
// open.
bool ClientListController_Server::mayAddClients() const
{
    if (!ClientList::userIsCheckedout())
        return true;
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("Can Not Add Client"),
                                              tr("Can't add clients while checked out from the server. Please synchronize with the "
                                                 "server and try again."));
    return false;
}

// The shared last step of adding a client. It does not save; the caller does that, which lets
// addPeople() add many clients with a single write.
void ClientListController_Server::appendClient(const ClientPtr &client)
{
    client->setClientAvailable(true);
    client->updateClientStatus();
    m_list.insertInClients(client, m_list.numberOfClients());
    m_service.insertClientToAllUsers(*client, m_list.numberOfClients());
}

// Returns null when adding is refused or no client could be made from the info; the list is then
// unchanged.
ClientPtr ClientListController_Server::createClient(const QVariantMap &info)
{
    if (!mayAddClients())
        return {};
    const ClientPtr client = Client::initAndCreateAddressBookPersonWithInfo(info);
    if (!client)
        return {};
    appendClient(client);
    m_list.writeToDiskAndSaveAddressBookDataIfNecessary();
    return client;
}

// Returns only the clients really added, which may be fewer than the identifiers given. Of three
// people, one unknown and one already a client, a single client is added and returned.
QList<ClientPtr> ClientListController_Server::addPeople(const QStringList &personIdentifiers)
{
    QList<ClientPtr> added;
    if (!mayAddClients())
        return added;
    for (const QString &identifier : personIdentifiers) {
        const std::optional<ContactCard> person = ClientAddressBook::book().personForUniqueId(identifier);
        // A person who is a client already stays one client.
        if (!person || Client::clientForId(person->uniqueId))
            continue;
        const ClientPtr client = Client::initWithAddressBookRecord(*person);
        m_list.addClientToAddressBookGroupNamed(*client, ClientList::addressBookGroupName());
        appendClient(client);
        added.append(client);
    }
    // One write covers all the added people; when none was added, nothing is written.
    if (!added.isEmpty())
        m_list.writeToDiskAndSaveAddressBookDataIfNecessary();
    return added;
}

// The card must carry the client's own identifier, or one client would take over another person's
// details. On a mismatch or a null client it returns false and changes nothing. Only this client
// is sent to the users, not the whole list.
bool ClientListController_Server::saveCard(const ClientPtr &client, const ContactCard &card)
{
    if (!client || card.uniqueId != client->uniqueIdentifier())
        return false;
    client->setAddressBookPropertiesFromRecord(card);
    m_list.writeToDisk();
    m_service.refreshClientForAllConnectedUsers(*client);
    return true;
}

void ClientListController_Server::addNewClient()
{
    if (!mayAddClients())
        return;
    auto *sheet = new AddClientController(m_window.get());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &AddClientController::createNewClientWithInfo, this, &ClientListController_Server::createClient);
    connect(sheet, &AddClientController::addABRecordsWithIds, this, &ClientListController_Server::addPeople);
    sheet->runAsSheet(&ClientAddressBook::book(), {}, false);
}

// Gives null unless exactly one real client is selected: no selection, several rows, a group and
// All Clients all count as none. Callers can rely on a non-null result having a card identifier to
// look up.
ClientPtr ClientListController_Server::selectedClient() const
{
    const QList<ClientEntryPtr> selected = selectedEntries();
    const ClientPtr client = selected.size() == 1 ? std::dynamic_pointer_cast<Client>(selected.first()) : ClientPtr();
    return client && !client->isAllClient() ? client : nullptr;
}

void ClientListController_Server::openInAddressBook(bool edit)
{
    const ClientPtr client = selectedClient();
    if (!client) {
        UserInterfaceServices::current().beep();
        return;
    }
    // The card is read from the address book at each opening, so the editor starts from the
    // current entry and not from the details kept with the client.
    const std::optional<ContactCard> card = ClientAddressBook::book().personForUniqueId(client->uniqueIdentifier());
    if (!card) {
        // The client's own program sends its user to the server's computer; here is that
        // computer.
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("Client Not Found"),
                                                  tr("Juvo Server could not find the selected client in Contacts. Was it accidentally deleted?"));
        return;
    }
    auto *editor = new ContactCardEditor(ClientAddressBook::book(), *card, edit, m_window.get());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // Only an editing session saves. The lambda shares ownership of the client, which keeps it
    // alive while the editor is open even if it leaves the list. The editor can still be read
    // here, because Qt defers the deletion of a widget that deletes itself on close.
    if (edit)
        connect(editor, &QDialog::accepted, this, [this, client, editor] { saveCard(client, editor->editedCard()); });
    editor->open();
}

// Links the client to another person. The checks run from the user's lock to the person's
// existence to the link itself, and the first that fails explains itself in an alert and ends the
// attempt. A null client returns false without an alert.
bool ClientListController_Server::associateClient(const ClientPtr &client, const QString &personIdentifier)
{
    // Returns false in each case, so that a refusal can show its reason and leave the method in
    // one statement.
    const auto refuse = [](const QString &reason) {
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Can Not Link Client"), reason, {tr("OK")});
        return false;
    };
    if (!client)
        return false;
    const QString identifier = client->uniqueIdentifier();
    if (const std::optional<QString> user = m_service.checkedOutBy(identifier))
        return refuse(tr("%1 is checked out by %2. Link the client once the data is synchronized.").arg(client->clientName(), *user));
    if (!ClientAddressBook::book().personForUniqueId(personIdentifier))
        return refuse(tr("That person is no longer in the address book."));
    if (!m_service.reassociateClient(identifier, personIdentifier))
        return refuse(tr("That person is already another client."));
    // The reset that comes with a reload reaches selectionChanged(), so menus and listeners are
    // updated without a call here.
    m_model->reload();
    return true;
}

void ClientListController_Server::associateABPersonWithClient()
{
    const ClientPtr client = selectedClient();
    if (!client) {
        UserInterfaceServices::current().beep();
        return;
    }
    auto *sheet = new AssociateClientController(m_window.get());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The result can be ignored, since associateClient() has already told the user why a link was
    // refused.
    connect(sheet, &AssociateClientController::associate, this, [this, client](const QString &person) { associateClient(client, person); });
    sheet->openWindow(ClientAddressBook::book(), client->clientName());
}

// Nothing is saved or reloaded at this point; the import is handed the running service to work
// with.
void ClientListController_Server::importOldProjects()
{
    FormerProjectsImport::importOldProjects(Defaults::standard(), true, &m_service);
}
