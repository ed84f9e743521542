#pragma once

#include "foundation/Hook.h"

class ArchivedInvoice;

// What the stored model asks of document production. Document production installs its
// own hooks; without them the headless defaults below answer.
class DocumentProductionHooks : public Hook<DocumentProductionHooks>
{
public:
    virtual ~DocumentProductionHooks() = default;

    // Mails the document's PDF as an attachment; false when it was not sent (the
    // default: there is no mail service).
    virtual bool emailAsPDFAttachmentUsingMail(const ArchivedInvoice &invoice) const;
};
