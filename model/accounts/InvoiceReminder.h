#pragma once

#include "model/accounts/ArchivedInvoice.h"

// An overdue reminder: the watermarked PDF of an overdue invoice, kept as an archived
// document of the invoice's client. It never counts in the balance (it has no amount),
// is never overdue (it has no due date) and has no editable status or taxes; its file
// keeps the invoice's number and due date all the same.
class InvoiceReminder : public ArchivedInvoice
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_DECLARE_TR_FUNCTIONS(InvoiceReminder)
    Q_PROPERTY(QString attachedActivityID READ attachedActivityID WRITE setAttachedActivityID)

public:
    QString archiveClassName() const override;
    bool loadWithDictionary(const QVariantMap &dictionary, AllocationLinking linking = AllocationLinking::Stored, QString *error = nullptr) override;
    QVariantMap dictionary() const override;
    // A new copy of its own class each call, without rich text, web archive and PDF.
    ArchivedInvoice *networkVersion() override;

    // The identifier of the overdue invoice the reminder belongs to.
    QString attachedActivityID() const { return m_attachedActivityID; }
    void setAttachedActivityID(const QString &identifier) { m_attachedActivityID = identifier; }

    QString activityType() const override { return ActivityTypeInvoiceReminder; }
    bool isReminder() const override { return true; }
    bool isEstimate() const override { return false; }
    bool canEditTaxes() const override { return false; }
    bool canEditStatus() const override { return false; }
    QString invoiceNumber() const override;
    std::optional<qint64> number() const override;
    QString typeName() const override;
    QString statusName() const override { return {}; }
    std::optional<Decimal> amount() const override { return std::nullopt; }
    QDateTime dueDate() const override { return {}; }
    std::optional<Decimal> balance() const override { return std::nullopt; }
    QString headerText() const override { return typeName(); }
    Image image() const override;
    QString deleteMessageTitle() const override;
    QString deleteMessage() const override;
    void refreshAttributedInfo() override;

private:
    QString m_attachedActivityID;
};
