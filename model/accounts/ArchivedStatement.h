#pragma once

#include "model/accounts/ArchivedInvoice.h"

// A statement of account: an archived document in the invoice's folder and dictionary,
// whose amount is the late fee charged with it (zero when there is none). A statement
// without a fee shows no status, is never overdue and cannot have its status edited.
class ArchivedStatement : public ArchivedInvoice
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_DECLARE_TR_FUNCTIONS(ArchivedStatement)

public:
    QString archiveClassName() const override;
    // A new copy of its own class each call, without rich text, web archive and PDF.
    ArchivedInvoice *networkVersion() override;

    QString activityType() const override { return ActivityTypeStatement; }
    bool isStatement() const override { return true; }
    bool canEditTaxes() const override { return false; }
    bool canEditStatus() const override;
    QString invoiceNumber() const override { return QStringLiteral(""); }
    std::optional<qint64> number() const override { return std::nullopt; }
    QString displayNumber() const override;
    QString typeName() const override;
    QString statusName() const override;
    bool overdue() const override;
    QString headerText() const override;
    QString allocateDisplayInfo() const override;
    Image image() const override;
    QVariantMap openStatusInfo() const override;
    QString deleteMessageTitle() const override;
    QString deleteMessage() const override;
    void refreshAttributedInfo() override;

private:
    bool hasFee() const;
};
