#include "model/DocumentProductionHooks.h"

#include "model/ArchivedInvoice.h"
#include "model/Logging.h"

bool DocumentProductionHooks::emailAsPDFAttachmentUsingMail(const ArchivedInvoice &invoice) const
{
    qCInfo(lcModel).noquote() << "no mail service to send the invoice" << invoice.uniqueIdentifier();
    return false;
}
