/*
 * Turns the selected projects into filled invoices or estimates, each in its own preview window.
 * The menu items and the two registered commands meet in createInvoiceOrEstimate, which checks the
 * selection, the list's display and the template, and stops with an alert at the first that fails.
 * It then calls displayInvoiceForProjects, which groups the projects by client and carries on past
 * a client that cannot be done. No state is kept here; selection and templates are asked of the
 * shared controllers at each call.
 */
#include "documents/widgets/QuickInvoice.h"

#include "documents/widgets/InvoiceFill.h"
#include "documents/widgets/InvoicePreviewController.h"
#include "documents/widgets/TemplatesWindowController.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/clients/ClientListController.h"
#include "panes/projects/ProjectListController.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace {

// Free functions have no tr() of their own, so the translation context is given by name; the
// translations have to be filed under the same "QuickInvoice".
QString trQuick(const char *text)
{
    return QCoreApplication::translate("QuickInvoice", text);
}

void alert(const QString &text)
{
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, trQuick("Invoice"), text);
}

} // namespace

namespace QuickInvoice {

QList<InvoicePreviewController *> displayInvoiceForProjects(const QList<std::shared_ptr<ProjectSpec>> &projects,
                                                            const std::shared_ptr<JUVTemplate> &jobTemplate, const std::optional<JobEventFilter> &filter,
                                                            bool estimate)
{
    // Projects of several clients make one document a client.
    QStringList clientIds;
    // A QHash has no dependable order, so clientIds records the order in which clients first
    // appear. Projects A1, B1, A2 give the clients A, B and the groups A: A1, A2 and B: B1.
    QHash<QString, QList<std::shared_ptr<ProjectSpec>>> byClient;
    for (const auto &project : projects) {
        if (!project)
            continue;
        // Has to be asked before the append below, whose operator[] creates the client's entry;
        // afterwards the client would never look new.
        if (!byClient.contains(project->clientIdentifier()))
            clientIds.append(project->clientIdentifier());
        byClient[project->clientIdentifier()].append(project);
    }
    QList<InvoicePreviewController *> previews;
    for (const QString &clientId : std::as_const(clientIds)) {
        const auto client = ClientListController::clientSpecForId(clientId);
        if (!client) {
            alert(trQuick("The client of the selected projects could not be found."));
            // One client's failure costs only that client's document, so the result may be shorter
            // than the list of clients, or empty.
            continue;
        }
        QString error;
        std::optional<FilledInvoice> filled = InvoiceFill::fill(byClient.value(clientId), *client, jobTemplate, filter, estimate, &error);
        if (!filled) {
            alert(error);
            continue;
        }
        // Created without a parent and given the filled invoice by move, so filled is not to be
        // used after this.
        auto *preview = new InvoicePreviewController(std::move(*filled), CalendarStore::sharedCalendarStore());
        preview->show();
        previews.append(preview);
    }
    return previews;
}

QList<InvoicePreviewController *> createInvoiceOrEstimate(qsizetype templateIndex, bool estimate)
{
    ProjectListController *list = ProjectListController::sharedInstance();
    const QList<std::shared_ptr<ProjectSpec>> projects = list ? list->selectedProjects() : QList<std::shared_ptr<ProjectSpec>>();
    if (projects.isEmpty()) {
        alert(trQuick("You have not selected a project for which to make a quick invoice.  Select a client's project, or choose 'Client>Invoice "
                      "Builder...' for more invoicing options."));
        return {};
    }
    // The last selected project stands for the whole selection. It is looked up by its identifier
    // through the gateway, and one that is not found there does not stop the invoice.
    const auto last = NetClientController::sharedInstance().gateway().projectForProjectWithId(projects.last()->uniqueIdentifier());
    if (last && last->projectDisplayCode() == ProjectSpec::RetainerList) {
        alert(trQuick("Retainer transactions/actions are currently being displayed. To make an invoice please select \"Work\" tab in the main window to "
                      "make an invoice."));
        return {};
    }
    const auto jobTemplate = TemplatesWindowController::sharedTemplatesController().templateAtIndex(templateIndex);
    if (!jobTemplate) {
        alert(trQuick("There is no invoice template to make the document with. Add one in the template library."));
        return {};
    }
    // No job event filter is applied on this path; callers that have one use
    // displayInvoiceForProjects directly.
    return displayInvoiceForProjects(projects, jobTemplate, std::nullopt, estimate);
}

QMenu *invoiceMenu()
{
    // Has no parent, so it lives until whoever receives it deletes it or takes it over.
    auto *menu = new QMenu;
    const QList<std::shared_ptr<JUVTemplate>> ordered = TemplatesWindowController::sharedTemplatesController().orderedInvoiceTemplates();
    for (qsizetype position = 0; position < ordered.size(); ++position) {
        QAction *item = menu->addAction(ordered.at(position)->name());
        // The item stands for a place in the order, not for a template. templateAtIndex resolves
        // it at the click, so its order has to be that of orderedInvoiceTemplates.
        item->setData(position);
        // The menu is the connection's context, so the connection ends with it. Invoice or
        // estimate is decided at the click, not when the menu is built; without a project list it
        // is an invoice.
        QObject::connect(item, &QAction::triggered, menu, [position] {
            const ProjectListController *list = ProjectListController::sharedInstance();
            createInvoiceOrEstimate(position, list && list->estimateSelected());
        });
    }
    return menu;
}

void registerEntries(SubsystemEntries &entries)
{
    // Both commands take the template at place 0, the first in the library, and fix the kind of
    // document themselves, whatever the project list shows.
    entries.registerEntry(SubsystemEntries::Entry::CreateInvoice, [] { createInvoiceOrEstimate(0, false); });
    entries.registerEntry(SubsystemEntries::Entry::CreateEstimate, [] { createInvoiceOrEstimate(0, true); });
    // The function itself is handed over, so no menu is built and no template is read at
    // registration.
    entries.registerMenu(SubsystemEntries::Menu::InvoiceTemplates, &invoiceMenu);
}

} // namespace QuickInvoice
