/*
 * Converts stored client data on this process's own model and writes the result back to disk. One
 * conversion loads the projects of the listed clients and writes their search item files; another
 * turns settled invoices into payments and then raises the version of the client list, which keeps
 * it from running again. Both walk the clients gathered by one helper and save the list last. The
 * remaining code asks the user how to go on with an upgrade and supplies the headless hook
 * defaults.
 */
#include "network/maintenance/UpdateController.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/numbers/LeadingNumber.h"
#include "model/accounts/AccountActivity.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/JUVPayment.h"
#include "model/clients/AllClient.h"
#include "model/clients/ClientList.h"
#include "model/projects/JUVMDItem.h"
#include "model/projects/Project.h"
#include "network/NetLogging.h"

#include <QCoreApplication>

#include <cmath>

void UpgradeHooks::openProductPage(const QUrl &address) const
{
    qCInfo(lcNetServer).noquote() << "server: the product page is" << address.toString();
}

// QCoreApplication::quit has an effect only while the event loop runs; a call before exec() starts
// is lost.
void UpgradeHooks::quitApplication() const
{
    QCoreApplication::quit();
}

namespace {

// Entries that are not a Client are dropped by the cast. The All Clients entry can be among the
// result, so both callers sort it out themselves.
QList<ClientPtr> upgradeClients()
{
    QList<ClientPtr> clients;
    for (const ClientEntryPtr &entry : ClientList::sharedInstance().clientsAndChildrenClients())
        if (auto client = std::dynamic_pointer_cast<Client>(entry))
            clients.append(client);
    return clients;
}

// UpdateController is no QObject and has no tr(), so the translation context is named by hand;
// changing it would detach the existing translations.
QString upgradeText(const char *text)
{
    return QCoreApplication::translate("UpdateController", text);
}

} // namespace

void UpdateController::createMetadataFilesForSpotlight()
{
    UserInterfaceServices &interface = UserInterfaceServices::current();
    // The All Clients entry shows everyone's projects; each is indexed under its own client.
    QList<ClientPtr> clients = upgradeClients();
    clients.removeIf([](const ClientPtr &client) { return client->isAllClient(); });
    interface.startProgress(upgradeText("Upgrading data..."), int(clients.size()));
    QList<ProjectPtr> projects;
    for (const ClientPtr &client : std::as_const(clients)) {
        client->loadProjects();
        client->updateClientStatus();
        projects += client->projects();
        interface.advanceProgress(1);
    }
    // A second progress run is needed because the number of projects is known only once every
    // client's projects are loaded.
    interface.startProgress(upgradeText("Upgrading data..."), int(projects.size()));
    for (const ProjectPtr &project : std::as_const(projects)) {
        JUVMDItem::writeToDiskWithInfo(project->metadataInfo());
        interface.advanceProgress(1);
    }
    interface.stopProgress();
    ClientList::sharedInstance().writeToDisk();
}

void UpdateController::createPaymentsFromPastInvoices()
{
    ClientList &list = ClientList::sharedInstance();
    // The last step of this conversion sets version 4, so a later call returns here and cannot
    // lower the invoice numbers twice.
    if (list.versionNumber() > 3) {
        qCInfo(lcNetServer) << "wrong version number, not going to create payments from Juvo 2 invoices";
        return;
    }
    for (const ClientPtr &client : upgradeClients()) {
        if (client->uniqueIdentifier() == AllClient::Identifier || clientAlreadyHasPaymentsAdded(*client)) {
            qCInfo(lcNetServer).noquote() << QStringLiteral(
                                                 "not going to create payments for %1 client, could be all client or client might already have payments")
                                                 .arg(client->clientName());
            continue;
        }
        for (const ArchivedInvoicePtr &invoice : client->invoices()) {
            // Only a number that starts with digits counts down; "A-101" keeps its text.
            const QString number = invoice->invoiceNumber();
            if (!number.isEmpty() && number.front() >= u'0' && number.front() <= u'9') {
                // For example, "12" becomes "11". This happens whatever the invoice's status is,
                // hence before the status check below.
                invoice->setInvoiceNumberText(QString::number(leadingIntValue(number) - 1));
                invoice->writeToDisk();
            }
            if (invoice->status() != 1)
                continue;
            const double amount = invoice->invoiceAmount();
            auto payment = std::make_shared<JUVPayment>();
            payment->setClientIdentifier(client->uniqueIdentifier());
            // The amount is stored negated: an invoice of 250 gives a payment of -250. An infinite
            // or NaN amount counts as 0, so that it never reaches the decimal conversion.
            payment->setAmount(-Decimal::fromDouble(std::isfinite(amount) ? amount : 0.0));
            payment->setDateReceived(invoice->date().addDays(1));
            client->insertObjectInPaymentsAtIndex(payment, -1);
        }
        client->updateClientStatus();
        client->writePaymentsToDisk();
    }
    list.setVersionNumber(4);
    list.writeToDisk();
}

// One payment among the activities is enough, wherever it came from. Such a client is passed over
// entirely, with its invoice numbers left alone too.
bool UpdateController::clientAlreadyHasPaymentsAdded(Client &client)
{
    const QList<AccountActivityPtr> activities = client.accountActivities();
    return std::any_of(activities.begin(), activities.end(),
                       [](const AccountActivityPtr &activity) { return activity->activityType() == AccountActivity::ActivityTypePayment; });
}

int UpdateController::run2point2UpdateNoticePanel()
{
    static const int answers[] = {Onward, QuitToEdit, QuitToDownload};
    const int chosen = UserInterfaceServices::current().runAlert(
        UserInterfaceServices::AlertStyle::Warning, upgradeText("2.2 Update Project->Job Events Dynamic Linking"),
        upgradeText("It appears that you are upgrading from an earlier version of Tovak.  In Tovak 2.2 there is a new dynamic link between a project's "
                    "status (e.g. paid or invoiced) and the status' of the job events it contains; the status of a project is now based on the status "
                    "of its job events.\n\nDuring this upgrade the manual settings of the project checkboxes will be replaced by the checkbox status of "
                    "its job events.  It is recommended that you launch a previous version of Tovak 2.1 and change the status of your job events so "
                    "that the status of your projects will update correctly.\n\nHow would you like to proceed?"),
        {upgradeText("Onward with 2.2!"), upgradeText("Quit, I need to edit my job events"), upgradeText("Quit and take me to get 2.1")}, 1);
    // The alert answers with a button's position, so the table must keep the order of the button
    // list: 0 gives Onward, 1 QuitToEdit, 2 QuitToDownload. An answer outside 0 to 2 counts as
    // QuitToEdit, so nothing is converted by accident.
    return chosen >= 0 && chosen < 3 ? answers[chosen] : QuitToEdit;
}
