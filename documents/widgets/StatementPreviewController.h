#pragma once

#include "documents/widgets/InvoicePreviewController.h"

// The preview of a filled statement: the invoice preview, whose Done stores an archived
// statement whose amount is the late fee alone. A statement takes no invoice number from
// the service, and has no projects' totals to show.
class StatementPreviewController : public InvoicePreviewController
{
    Q_OBJECT

public:
    StatementPreviewController(FilledInvoice filled, CalendarStore &calendars, QWidget *parent = nullptr);

protected:
    std::shared_ptr<ArchivedInvoice> archivedInvoiceToCommit() const override;
    std::optional<QString> commitDocument(QString *error) override;
    bool takesInvoiceNumber() const override { return false; }
};
