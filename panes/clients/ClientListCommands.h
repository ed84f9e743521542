#pragma once

#include "shell/registry/SubsystemEntries.h"
#include "shell/sheets/AddClientController.h"
#include "shell/sheets/AddClientGroupController.h"
#include "shell/sheets/AssociateClientController.h"
#include "shell/sheets/ContactCardEditor.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class ClientListController;
class QAction;
class QMenu;
class ShellPane;

// The client list's commands: groups, deleting and merging, mail, the main tabs and the
// documents of the selected clients. Each edit is a request to the data service; the list
// changes when the service's push comes back. Commands the user's rules forbid show the
// "Restricted Permission" alert and do nothing else.
class ClientListCommands : public QObject
{
    Q_OBJECT

public:
    static const QString MainTabKey; // "mainTabViewSelectionIndex"

    explicit ClientListCommands(ClientListController &list);
    ~ClientListCommands() override;

    // The add-client sheet: people of the address book (the service's for a network
    // client not checked out) or a new person; the client made is selected.
    void addNewClient();
    AddClientController *addClientSheet() const { return m_addClientSheet; }
    // Links the selected client to another person of the local address book (single-user
    // edition).
    void associateABPersonWithClient();
    AssociateClientController *associateSheet() const { return m_associateSheet; }
    // Shows or edits the selected client's card (single-user edition, clients made from a
    // card); a card that is gone says so.
    void openInAddressBook(bool edit);
    void openPersonInAddressBook(const QString &identifier, bool edit);
    ContactCardEditor *cardEditor() const { return m_cardEditor; }
    void addNewClientGroup();
    void editClientGroup();
    // Asks first; only the Delete button's answer deletes.
    void deleteClient();
    // Deletes the selected entries without asking (the answer to the question).
    void deleteObjectFromKeyDown();
    // The question before deleting the entries: what goes, and for a client shown in a group,
    // that it leaves the whole list.
    static QString deleteQuestion(const QList<ArchivablePtr> &selected);
    // Merges the second and later selected clients into the first, once the user agreed.
    void combineClients();
    void sendEmail();
    void selectProjectsTab();
    void selectBillingTab();
    bool billingTabSelected() const;
    // The shortcuts from the selected clients into the other panes; each closes the child
    // windows first and does nothing while its pane is not there.
    // The projects tab with the open projects shown.
    void showOpenProjects();
    // The billing tab with the overdue invoices and reminders, the latest overdue invoice
    // selected.
    void showOverdueInvoices();
    // The billing tab with every activity.
    void showClientBalance();
    // Shows the open projects, marks them for invoicing, each under its own client, selects
    // them all and starts the quick invoice.
    void makeInvoiceOfOpenProjects();
    // The document and report commands: run the subsystem's entry after the guards.
    void runDocumentEntry(SubsystemEntries::Entry entry);

    // "mailto:" with the address as its path, so that nothing in it adds headers.
    static QUrl mailUrl(const QString &address);
    // Tests: what opens a link instead of the desktop.
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { m_openUrl = std::move(opener); }
    // The sheet of the group being named, while it shows.
    AddClientGroupController *groupSheet() const { return m_groupSheet; }

    // Adds the commands to the menu and keeps their titles and states up to date.
    void addToMenu(QMenu &menu);
    void validateMenu();

private:
    // False, with the alert, when the user's rules forbid it.
    static bool permitted(const QString &rule);
    // The network client adds nothing without a connection (a beep).
    static bool connectedForAdding();
    // False, with the alert, while the user works on a checked-out copy.
    static bool notCheckedOut();
    QWidget *window() const;
    // The billing tab shown, its child windows closed; null, having done nothing, when
    // the pane is not built in or the user's rules forbid billing.
    ShellPane *showBillingPane();

    ClientListController &m_list;
    QPointer<AddClientGroupController> m_groupSheet;
    QPointer<AddClientController> m_addClientSheet;
    QPointer<AssociateClientController> m_associateSheet;
    QPointer<ContactCardEditor> m_cardEditor;
    QAction *m_showCard = nullptr;
    QAction *m_editCard = nullptr;
    QAction *m_associate = nullptr;
    std::function<bool(const QUrl &)> m_openUrl;
    QAction *m_editGroup = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_merge = nullptr;
    QAction *m_mail = nullptr;
    QAction *m_projectsTab = nullptr;
    QAction *m_billingTab = nullptr;
    QAction *m_showOpenProjects = nullptr;
    QAction *m_showOverdueInvoices = nullptr;
    QAction *m_showClientBalance = nullptr;
    QAction *m_invoiceOpenProjects = nullptr;
};
