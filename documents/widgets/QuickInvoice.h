#pragma once

#include "transfer/jobevents/JobEventFilter.h"

#include <QList>

#include <memory>
#include <optional>

class InvoicePreviewController;
class JUVTemplate;
class ProjectSpec;
class QMenu;
class SubsystemEntries;

// Invoices and estimates of the projects the user selected: the menu of invoice templates,
// the alerts of what stops a document, and one preview a client.
namespace QuickInvoice {

// Fills the template for the projects, one document a client in the order of the
// projects, and shows a preview of each; an alert for each that cannot be made. The
// previews shown, which delete themselves when closed.
QList<InvoicePreviewController *> displayInvoiceForProjects(const QList<std::shared_ptr<ProjectSpec>> &projects,
                                                            const std::shared_ptr<JUVTemplate> &jobTemplate, const std::optional<JobEventFilter> &filter,
                                                            bool estimate);

// The project list's selected projects with the invoice template at that place of the
// library's order; alerts when no project is selected, when retainer transactions are shown
// or when there is no such template.
QList<InvoicePreviewController *> createInvoiceOrEstimate(qsizetype templateIndex, bool estimate);

// The invoice templates in the library's order, one item each titled with its name,
// making an estimate while the project list shows estimates, else an invoice.
QMenu *invoiceMenu();

// The menu and the commands of the client list.
void registerEntries(SubsystemEntries &entries);

} // namespace QuickInvoice
