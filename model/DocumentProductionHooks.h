#pragma once

class ArchivedInvoice;

// What the stored model asks of document production. Document production installs its
// own hooks; without them the headless defaults below answer.
class DocumentProductionHooks
{
public:
    virtual ~DocumentProductionHooks() = default;

    // Mails the document's PDF as an attachment; false when it was not sent (the
    // default: there is no mail service).
    virtual bool emailAsPDFAttachmentUsingMail(const ArchivedInvoice &invoice) const;

    // The hooks in use; never null. Installing nullptr restores the defaults. The caller
    // keeps ownership and removes its hooks before they die.
    static const DocumentProductionHooks &current();
    static void setCurrent(const DocumentProductionHooks *hooks);
};
