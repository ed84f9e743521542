#include "model/DocumentProductionHooks.h"

#include "model/ArchivedInvoice.h"
#include "model/Logging.h"

namespace {
const DocumentProductionHooks g_defaults;
const DocumentProductionHooks *g_current = nullptr;
} // namespace

bool DocumentProductionHooks::emailAsPDFAttachmentUsingMail(const ArchivedInvoice &invoice) const
{
    qCInfo(lcModel).noquote() << "no mail service to send the invoice" << invoice.uniqueIdentifier();
    return false;
}

const DocumentProductionHooks &DocumentProductionHooks::current()
{
    return g_current ? *g_current : g_defaults;
}

void DocumentProductionHooks::setCurrent(const DocumentProductionHooks *hooks)
{
    g_current = hooks;
}
