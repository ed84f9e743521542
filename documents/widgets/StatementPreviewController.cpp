/*
 * Gives the invoice preview a commit of its own for statements. commitDocument() has
 * archivedInvoiceToCommit() build the record from the filled layout and its info, sends it to the
 * data service under the client's identifier, and answers the record's identifier.
 */
#include "documents/widgets/StatementPreviewController.h"

#include "documents/statements/StatementGeneratorController.h"
#include "model/accounts/ArchivedStatement.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"

using namespace Qt::StringLiterals;

StatementPreviewController::StatementPreviewController(FilledInvoice filled, CalendarStore &calendars, QWidget *parent)
    : InvoicePreviewController(std::move(filled), calendars, parent)
{
    setHideTotalsInfo(true);
}

std::shared_ptr<ArchivedInvoice> StatementPreviewController::archivedInvoiceToCommit() const
{
    const QVariantMap &info = filled().info;
    std::shared_ptr<ArchivedStatement> statement = StatementGeneratorController::archivedStatementToCommit(*filled().layout, info);
    statement->setPersistentPDFData(PDFData());
    // The due date as the window shows it.
    statement->setDueDate(info.value(u"invoiceDueDate"_s).toDateTime());
    // The client comes from the same info entry that commitDocument() sends along, so the record
    // and the call name the same client.
    statement->setClientSpec(info.value(u"clientIdentifier"_s).toString(), info.value(u"clientName"_s).toString());
    return statement;
}

// When the service refuses, the result is empty and `error` is written, so it must not be null.
std::optional<QString> StatementPreviewController::commitDocument(QString *error)
{
    // One record is both sent and asked for its identifier; building it twice could answer with
    // another one.
    const std::shared_ptr<ArchivedInvoice> statement = archivedInvoiceToCommit();
    if (!NetClientController::sharedInstance().gateway().setArchivedStatement(statement, filled().info.value(u"clientIdentifier"_s).toString())) {
        *error = tr("The data service did not take the statement.");
        return std::nullopt;
    }
    return statement->uniqueIdentifier();
}
