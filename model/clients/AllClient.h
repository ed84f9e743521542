#pragma once

#include "model/clients/Client.h"

// The All Clients row, first in the client list: not a real client, it answers the
// client questions with the union of every other row's answers (a group answers for its
// members). Only its shown flag is stored, with the clients file.
class AllClient : public Client
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_DECLARE_TR_FUNCTIONS(AllClient)

public:
    static const QString Identifier;

    AllClient();

    QString clientName() const override;
    Image clientImage() const override;
    bool isAllClient() const override { return true; }
    bool expandable() const override { return false; }
    std::optional<Decimal> balance() const override { return std::nullopt; }
    std::optional<Decimal> overdueBalance() override { return std::nullopt; }
    std::optional<qint64> numberOverdueInvoices() const override { return std::nullopt; }
    // Store the flag only, whatever the save flag; the list writes it with the clients file.
    void setClientAvailable(bool available) override;
    void setClientAvailable(bool available, bool save);

    QList<ArchivedInvoicePtr> invoices() override;
    QList<ArchivedInvoicePtr> estimates() override;
    QList<ArchivedInvoicePtr> statements() override;
    QList<ArchivedInvoicePtr> invoiceReminders() override;
    QList<PaymentPtr> payments() override;
    QStringList projectIds() const override;
    // Every project of the projects folder, after each row has loaded its own.
    QList<ProjectPtr> specProjects() override;

private:
    // Every row of the shared list that is not the All Clients row.
    static QList<ClientEntryPtr> otherEntries();
};
