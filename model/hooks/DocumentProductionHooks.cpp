/*
 * Logs the identifier of the invoice and reports it as not sent.
 */
#include "model/hooks/DocumentProductionHooks.h"

#include "model/Logging.h"
#include "model/accounts/ArchivedInvoice.h"

bool DocumentProductionHooks::emailAsPDFAttachmentUsingMail(const ArchivedInvoice &invoice) const
{
    qCInfo(lcModel).noquote() << "no mail service to send the invoice" << invoice.uniqueIdentifier();
    return false;
}
