#pragma once

#include "foundation/numbers/Decimal.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class ArchivedInvoice;
class Client;
class JUVPayment;

// What a client's payments allocate to each of its documents, with a change applied before
// the change is made: the service refuses a change that would leave a document paid beyond
// what it owes, an allocation paying money out, a payment allocating more than it received
// or nothing received at all, or anything allocated to a canceled document or to one that
// is no invoice or statement of the client. Only what the change touched is checked, so an
// account stored before these rules does not block unrelated changes.
class AllocationLedger
{
    Q_DECLARE_TR_FUNCTIONS(AllocationLedger)

public:
    explicit AllocationLedger(Client &client);

    // The payment's allocations take the place of those of the stored payment of its
    // identifier (none for a new payment).
    void setPayment(const JUVPayment &payment);
    void setPaymentAmount(const QString &paymentId, const Decimal &amount);
    void setAllocationAmount(const QString &allocationId, const Decimal &amount);
    void removeAllocation(const QString &allocationId);
    // The document as it would be stored (a new one, or one of the same identifier replaced).
    void setDocument(const ArchivedInvoice &document);
    void setDocumentAmount(const QString &documentId, const Decimal &amount);
    void setDocumentStatus(const QString &documentId, int status);

    // Why the change cannot stand; nothing when it can.
    std::optional<QString> refusal() const;

private:
    struct Entry
    {
        QString allocation;
        QString payment;
        QString document;
        Decimal amount;
        // Made or changed by the change: a stored allocation of a document deleted since
        // is left as it is.
        bool changed = false;
    };
    struct Document
    {
        QString title;
        Decimal amount;
        int status = 0;
        // An invoice or a statement: what a payment may pay.
        bool payable = false;
    };

    static Document documentOf(const ArchivedInvoice &document);
    void touchEntry(const Entry &entry);
    std::optional<QString> paymentRefusal(const QString &paymentId) const;
    std::optional<QString> documentRefusal(const QString &documentId) const;

    QList<Entry> m_entries;
    QHash<QString, Document> m_documents;
    QHash<QString, Decimal> m_payments;
    QSet<QString> m_touchedDocuments;
    QSet<QString> m_touchedPayments;
};
