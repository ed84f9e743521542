#pragma once

#include "model/accounts/JUVPayment.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class ArchivedInvoice;

// A client's payments and their file, "Payments/<payments identifier>.juvpayments": an
// XML property list, an array with one dictionary a payment, in the client's order.
// The payments load on first use.
//
// The edits below keep both stored sides of every allocation (the payments file and the
// folders of the invoices it pays) in step: whatever an edit takes from an invoice is
// written to that invoice's folder as well, so nothing removed returns after a restart.
// Every write is atomic; a failed write is reported, and the list in memory keeps the
// edit, to be written by the next successful write.
class ClientPayments
{
public:
    ClientPayments(const QString &clientIdentifier, const QString &paymentsIdentifier);
    ClientPayments(const ClientPayments &) = delete;
    ClientPayments &operator=(const ClientPayments &) = delete;

    QString clientIdentifier() const { return m_clientIdentifier; }
    void setClientIdentifier(const QString &identifier);
    QString paymentsIdentifier() const { return m_paymentsIdentifier; }
    // The file's path; nothing for a payments identifier of no stored form.
    std::optional<QString> filePath() const;

    // Loads the file when no list has been loaded yet.
    const QList<PaymentPtr> &payments();

    // Replaces the list by the file's payments, which link their allocations. A missing
    // file gives an empty list. A damaged file gives an empty list too and false with an
    // error; the file is then never overwritten, so its payments are not lost.
    bool loadPaymentsFromDisk(QString *error = nullptr);
    bool writePaymentsToDisk(QString *error = nullptr) const;

    // Makes the payment the client's (its client identifier becomes the client's);
    // an index out of range appends.
    void insertObjectInPaymentsAtIndex(const PaymentPtr &payment, qsizetype index);
    // Plain list edits, nothing written; an index out of range does nothing.
    void replaceObjectInPaymentsAtIndex(qsizetype index, const PaymentPtr &payment);
    void removeObjectFromPaymentsAtIndex(qsizetype index);

    // A new payment from the interface's dictionary: linked, appended, and written with
    // the invoices it pays.
    PaymentPtr insertPayment(const QVariantMap &dictionary, QString *error = nullptr);
    // The payment of the dictionary's identifier in place of the stored one: the old
    // allocations are taken from their invoices, the new ones linked; the file and every
    // invoice whose allocations changed are written. Null when there is no such payment
    // or a write failed.
    PaymentPtr replacePayment(const QVariantMap &dictionary, QString *error = nullptr);
    // Takes the payment's allocations from their invoices and removes it; the file and
    // those invoices are written.
    bool removePaymentWithId(const QString &identifier, QString *error = nullptr);
    // The invoice's allocations become those listed (by identifier, with their new
    // amounts); the ones no longer listed leave their payments. Allocations unknown to
    // the class-wide table belong to no payment and are left out. The invoice and the
    // file are written.
    bool setAllocationsOfInvoice(const std::shared_ptr<ArchivedInvoice> &invoice, const QList<QVariantMap> &allocations, QString *error = nullptr);

private:
    bool writeAll(const QList<std::shared_ptr<ArchivedInvoice>> &invoices, QString *error) const;
    PaymentPtr linkedPayment(const QVariantMap &dictionary, QList<std::shared_ptr<ArchivedInvoice>> *linked) const;

    QString m_clientIdentifier;
    QString m_paymentsIdentifier;
    QList<PaymentPtr> m_payments;
    bool m_loaded = false;
    // Set when the file could not be read: it is kept as it is.
    bool m_fileDamaged = false;
};
