#pragma once

#include "model/clients/ClientListEntry.h"

#include <QObject>
#include <QPointer>

#include <memory>

class ClientGroup;
struct ContactCard;
class ClientList;
class ConnectedUsers;
class QAction;
class QDockWidget;
class QMainWindow;
class QMenu;
class QTableView;
class ServerClientOutlineModel;
class ServerController;
class Server_ClientsTableView;

// The server's main window: the outline of the workgroup's clients and client groups over
// the stored model, the drawer of connected users, and the commands on the clients. Every
// change is made in the stored model, written at once, and sent to the connected clients
// as their own edits would be, so that none keeps a stale copy.
class ClientListController_Server : public QObject
{
    Q_OBJECT

public:
    ClientListController_Server(ServerController &service, ClientList &list, QObject *parent = nullptr);
    ~ClientListController_Server() override;

    QMainWindow *window() const { return m_window.get(); }
    Server_ClientsTableView *outlineView() const { return m_outline; }
    ServerClientOutlineModel *model() const { return m_model; }
    ConnectedUsers *connectedUsers() const { return m_users; }
    QDockWidget *connectedUsersDrawer() const { return m_drawer; }
    QMenu *clientsMenu() const { return m_clientsMenu; }

    QList<ClientEntryPtr> selectedEntries() const;
    // The clients a selection stands for: All Clients stands for every client outside the
    // groups, each group's members and itself; a group for its members; a client for itself.
    static QList<ClientEntryPtr> clientsOfSelection(const QList<ClientEntryPtr> &selected, const ClientList &list);

    // The commands, apart from the questions that lead to them.
    std::shared_ptr<ClientGroup> addClientGroup(const QString &name);
    // Members leave their group; other rows leave the list with their projects.
    void deleteEntries(const QList<ClientEntryPtr> &entries);
    bool moveClient(const ClientPtr &client, ClientGroup *group, int index);

    // A client of a new person with those details ("firstName", "lastName" and the others
    // of the add-client sheet), or of people of the address book; each is sent to the
    // connected clients. Nothing while a copy is checked out.
    ClientPtr createClient(const QVariantMap &info);
    QList<ClientPtr> addPeople(const QStringList &personIdentifiers);
    // Writes the edited card of the client's person and shows it in the client everywhere.
    bool saveCard(const ClientPtr &client, const ContactCard &card);
    // Links the client to another person of the address book, told to every connected
    // client; refused, with the reason shown, for another client's person, a person no
    // longer in the book, or a client a user has checked out, whose check-in names it by
    // its identifier.
    bool associateClient(const ClientPtr &client, const QString &personIdentifier);

    // The commands as the menu runs them: a sheet or a question first.
    void addNewClient();
    void addNewClientGroup();
    void deleteClient();
    // Shows the selected client's card, or edits it; "Client Not Found" when the address
    // book no longer holds it.
    void openInAddressBook(bool edit);
    void editInAddressBook() { openInAddressBook(true); }
    void associateABPersonWithClient();
    // The question whether to import the former product's projects, and the import into
    // the stored clients, which every connected client then receives anew.
    void importOldProjects();

Q_SIGNALS:
    // "clientSelectionChanged": the clients the selection stands for.
    void clientSelectionChanged(const QList<ClientEntryPtr> &clients);
    void openAdministration();

private:
    void buildWindow();
    void entryEdited(const ClientEntryPtr &entry);
    void selectionChanged();
    void validateMenus();
    // Refuses with the alert while a copy is checked out.
    bool mayAddClients() const;
    void appendClient(const ClientPtr &client);
    // The one selected client, never a group or All Clients.
    ClientPtr selectedClient() const;

    ServerController &m_service;
    ClientList &m_list;
    std::unique_ptr<QMainWindow> m_window;
    ServerClientOutlineModel *m_model = nullptr;
    Server_ClientsTableView *m_outline = nullptr;
    ConnectedUsers *m_users = nullptr;
    QDockWidget *m_drawer = nullptr;
    QTableView *m_usersTable = nullptr;
    QMenu *m_clientsMenu = nullptr;
    QAction *m_addGroupAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_showCardAction = nullptr;
    QAction *m_editCardAction = nullptr;
    QAction *m_associateAction = nullptr;
};
