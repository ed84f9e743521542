#pragma once

#include "foundation/numbers/Decimal.h"
#include "model/clients/ClientListEntry.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class JUVPayment;

// A payment being entered or edited, as plain values, and the rules that keep its
// allocations consistent. Amounts are negative for money received, as stored; the sheet
// shows them with the sign reversed. An allocation that has chosen an invoice follows
// the invoice's open remainder; allocations never together exceed the payment; the
// difference is worked out afresh each time it is asked.
class PaymentDraft
{
public:
    // What an allocation may pay: an invoice or statement of the client's list.
    struct Invoice
    {
        QString identifier;
        QString title;
        Decimal amount;
        // What is still owed: zero when paid.
        Decimal unpaidBalance;
        int status = 0;
    };

    struct Allocation
    {
        QString uniqueIdentifier;
        // Empty: no invoice chosen, or one no longer listed.
        QString invoiceIdentifier;
        Decimal amount;
    };

    // A new payment of the client, received at that time, of that (negative) amount.
    static PaymentDraft newPayment(const QString &clientIdentifier, const Decimal &amount, const QDateTime &received);
    // The stored payment, its allocations kept with their identifiers.
    static PaymentDraft fromPayment(const JUVPayment &payment);

    // The invoices and statements of the activities that are the payment's client's and not
    // canceled; allocations of an invoice not among them lose it. `editing`: an existing
    // payment, which may also pay invoices marked paid (its own among them); a new one is
    // offered only those not paid.
    void setInvoices(const QList<AccountActivityPtr> &activities, bool editing);
    const QList<Invoice> &offeredInvoices() const { return m_offered; }
    const Invoice *invoice(const QString &identifier) const;

    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    QString clientIdentifier() const { return m_clientIdentifier; }
    Decimal amount() const { return m_amount; }
    QDateTime dateReceived() const { return m_dateReceived; }
    void setDateReceived(const QDateTime &date) { m_dateReceived = date; }
    QString notes() const { return m_notes; }
    void setNotes(const QString &notes) { m_notes = notes; }
    const QList<Allocation> &allocations() const { return m_allocations; }

    // The edits of the sheet. `selected` is the allocation the rules work on (the last
    // selected one); -1 for none. Allocations that together exceed the payment give the
    // excess back, the selected first, none past zero.
    void setAmount(const Decimal &amount, int selected);
    // A new allocation of the unallocated rest; its row.
    int addAllocation();
    void removeAllocation(int row);
    // Choosing an invoice gives the allocation the invoice's open remainder.
    void chooseInvoice(int row, const QString &invoiceIdentifier);
    // A typed allocation: more than the invoice's remainder, or of the wrong sign, goes
    // back to the remainder; without an invoice it becomes the payment's amount.
    void setAllocationAmount(int row, const Decimal &amount);

    // The payment's amount less what its allocations take; none without any allocation.
    std::optional<Decimal> difference() const;

    // The payment's dictionary for the service: allocations without an invoice are left
    // out, since they pay nothing.
    QVariantMap dictionary() const;

private:
    // What the allocation may take of its invoice: the open remainder plus what this
    // payment had allocated to it when it was stored, less what its other rows give it.
    Decimal openRemainder(const Allocation &allocation) const;
    void applyAmountRule(int row);
    void trimExcess(int row);

    QString m_uniqueIdentifier;
    QString m_clientIdentifier;
    Decimal m_amount;
    QDateTime m_dateReceived;
    QString m_notes;
    QList<Allocation> m_allocations;
    // The stored allocations' amounts by allocation and invoice, for an existing payment.
    QHash<QString, std::pair<QString, Decimal>> m_stored;
    QList<Invoice> m_offered;
    QHash<QString, Invoice> m_invoices;
};
