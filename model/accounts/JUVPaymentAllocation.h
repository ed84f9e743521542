#pragma once

#include "foundation/numbers/Decimal.h"
#include "foundation/objects/KeyValueObject.h"
#include "foundation/plist/Archivable.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class ArchivedInvoice;
class JUVPayment;
class JUVPaymentAllocation;
template<class T>
class IdentifierRegistry;

using PaymentAllocationPtr = std::shared_ptr<JUVPaymentAllocation>;

// How objects read from a stored form treat the class-wide tables. Stored objects of the
// data service enter them and link their allocations to invoices and payments; copies
// (made for or received from the network) stay out and link nothing.
enum class AllocationLinking { Stored, Copy };

// The part of a payment allocated to one archived invoice (a negative amount: -40.00
// pays 40.00 of the invoice). One object serves both sides: the payment that owns it
// and the invoice it pays hold the same allocation, found by its identifier in the
// class-wide table. Always held by shared pointers.
class JUVPaymentAllocation
    : public KeyValueObject
    , public Archivable
    , public std::enable_shared_from_this<JUVPaymentAllocation>
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QVariant amount READ amountValue WRITE setAmountValue)
    Q_PROPERTY(QString uniqueIdentifier READ uniqueIdentifier WRITE setUniqueIdentifier)
    Q_PROPERTY(QString invoiceIdentifier READ invoiceIdentifier WRITE setInvoiceIdentifier)
    Q_PROPERTY(QDateTime date READ date WRITE setDate)

public:
    JUVPaymentAllocation();
    ~JUVPaymentAllocation() override;
    JUVPaymentAllocation(const JUVPaymentAllocation &) = delete;
    JUVPaymentAllocation &operator=(const JUVPaymentAllocation &) = delete;

    // Reads the stored dictionary; a stored allocation enters the class-wide table,
    // taking the place of an earlier entry of the same identifier.
    static PaymentAllocationPtr initWithDictionary(const QVariantMap &dictionary, AllocationLinking linking = AllocationLinking::Stored);
    // Takes the stored fields of the dictionary that are present.
    void takeValuesFromDictionary(const QVariantMap &dictionary);
    QVariantMap dictionary() const;

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    // A copy: stays out of the class-wide table.
    bool initWithCoder(KeyedUnarchiver &coder) override;
    static void registerArchiveClass();

    std::optional<Decimal> amount() const { return m_amount; }
    void setAmount(const std::optional<Decimal> &amount) { m_amount = amount; }
    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { m_uniqueIdentifier = identifier; }
    QString invoiceIdentifier() const { return m_invoiceIdentifier; }
    void setInvoiceIdentifier(const QString &identifier) { m_invoiceIdentifier = identifier; }
    QDateTime date() const { return m_date; }
    void setDate(const QDateTime &date) { m_date = date; }

    // The payment that owns the allocation (not owning upward); setting it copies the
    // payment's date received.
    JUVPayment *payment() const { return m_payment; }
    void setPayment(JUVPayment *payment);

    // The loaded invoice of that identifier, else one read from disk.
    std::shared_ptr<ArchivedInvoice> invoice() const;

    // Appends the allocation to its invoice (unless the invoice holds one of that
    // identifier), enters the table and updates the invoice's status. Answers the
    // invoice when one was found.
    std::shared_ptr<ArchivedInvoice> associateWithArchivedInvoice();
    // Takes the allocation of that identifier out of its invoice and the table and
    // updates the invoice's status. Answers the invoice when one was found.
    std::shared_ptr<ArchivedInvoice> disassociateWithArchivedInvoice();
    void addPaymentAllocationToPayment();
    void removePaymentAllocationFromPayment();

    // The class-wide table from identifier to allocation; it does not own its entries,
    // which leave it when they go.
    static IdentifierRegistry<JUVPaymentAllocation> &table();
    static void addPaymentAllocation(JUVPaymentAllocation *allocation);
    static void removePaymentAllocationWithId(const QString &identifier);
    static JUVPaymentAllocation *paymentAllocationWithIdentifier(const QString &identifier);

private:
    QVariant amountValue() const;
    void setAmountValue(const QVariant &value);

    std::optional<Decimal> m_amount;
    QString m_uniqueIdentifier;
    QString m_invoiceIdentifier;
    QDateTime m_date;
    JUVPayment *m_payment = nullptr;
};
