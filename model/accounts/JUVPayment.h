#pragma once

#include "foundation/objects/KeyPredicate.h"
#include "foundation/plist/Archivable.h"
#include "foundation/richtext/PageSetup.h"
#include "model/accounts/AccountActivity.h"
#include "model/accounts/JUVPaymentAllocation.h"

#include <QCoreApplication>
#include <QList>

#include <memory>

class ArchivedInvoice;
class JUVPayment;
using PaymentPtr = std::shared_ptr<JUVPayment>;

// Money received from a client: an account activity that lowers the client's balance
// (a negative amount; a payment of 100.00 is -100.00). Its allocations say which
// archived invoices it pays and how much of each. The payments of one client live in
// one payments file ("Payments/<payments identifier>.juvpayments").
class JUVPayment
    : public AccountActivity
    , public Archivable
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_DECLARE_TR_FUNCTIONS(JUVPayment)
    Q_PROPERTY(QString uniqueIdentifier READ uniqueIdentifier WRITE setUniqueIdentifier)
    Q_PROPERTY(QString clientIdentifier READ clientIdentifier WRITE setClientIdentifier)
    Q_PROPERTY(QDateTime dateReceived READ dateReceived WRITE setDateReceived)
    Q_PROPERTY(QVariant amount READ amountValue WRITE setAmountValue)
    Q_PROPERTY(QVariant remainingAmount READ remainingAmountValue WRITE setRemainingAmountValue)
    Q_PROPERTY(QVariant payments READ paymentsValue)
    Q_PROPERTY(QString clientName READ clientName)
    Q_PROPERTY(QString previewTabViewIdentifier READ previewTabViewIdentifier)

public:
    JUVPayment();
    ~JUVPayment() override;
    JUVPayment(const JUVPayment &) = delete;
    JUVPayment &operator=(const JUVPayment &) = delete;

    // Reads the stored dictionary. A stored payment links its allocations: each enters
    // the class-wide table (joining the invoice's allocation of the same identifier, so
    // both sides hold one object) and is appended to its invoice, whose status follows.
    // A copy links nothing. linkedInvoices receives the invoices that were linked, each once.
    static PaymentPtr initWithDictionary(const QVariantMap &dictionary, AllocationLinking linking = AllocationLinking::Stored,
                                         QList<std::shared_ptr<ArchivedInvoice>> *linkedInvoices = nullptr);
    QVariantMap dictionary() const;

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    // A copy: its allocations stay out of the class-wide tables and link no invoice.
    bool initWithCoder(KeyedUnarchiver &coder) override;
    static void registerArchiveClasses();
    static QStringList archiveClassNames();

    // Payments travel whole.
    JUVPayment *networkVersion() override { return this; }

    // "Payments" in the data folder.
    static QString savePath();
    static KeyPredicate paymentPredicate();

    // --- Allocations ---
    const QList<PaymentAllocationPtr> &paymentAllocations() const { return m_paymentAllocations; }
    // The allocations become this payment's (their payment and date are set).
    void setPaymentAllocations(const QList<PaymentAllocationPtr> &allocations);
    // Sets the allocation's payment, then inserts it (an index out of range appends).
    void insertObjectInPaymentAllocationsAtIndex(const PaymentAllocationPtr &allocation, qsizetype index);
    // Takes the allocation object out of the list; true when it was there.
    bool removeObjectFromPaymentAllocations(const JUVPaymentAllocation *allocation);
    // The sum of the allocations' amounts.
    Decimal payments() const;
    // Takes every allocation out of its invoice and the table; answers the invoices whose
    // allocations changed, each once.
    QList<std::shared_ptr<ArchivedInvoice>> unlinkAllocations();

    // --- Account activity ---
    QString activityType() const override { return ActivityTypePayment; }
    QString uniqueIdentifier() const override { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { m_uniqueIdentifier = identifier; }
    QString clientIdentifier() const override { return m_clientIdentifier; }
    void setClientIdentifier(const QString &identifier) { m_clientIdentifier = identifier; }
    // The billed client's name (setClientSpec), else the client list's.
    QString clientName() const;
    QDateTime date() const override { return m_dateReceived; }
    QDateTime dateReceived() const { return m_dateReceived; }
    void setDateReceived(const QDateTime &date);
    QDateTime dueDate() const override { return {}; }
    QString invoiceNumber() const override { return QStringLiteral(""); }
    std::optional<qint64> number() const override { return std::nullopt; }
    QString notes() const override { return m_notes; }
    void setNotes(const QString &notes) override { m_notes = notes; }

    std::optional<Decimal> amount() const override { return m_amount; }
    void setAmount(const std::optional<Decimal> &amount) { m_amount = amount; }
    std::optional<Decimal> remainingAmount() const { return m_remainingAmount; }
    void setRemainingAmount(const std::optional<Decimal> &amount) { m_remainingAmount = amount; }
    std::optional<Decimal> amountForBalance() const override;
    std::optional<Decimal> balance() const override { return m_balance; }
    void setBalance(const std::optional<Decimal> &balance) override { m_balance = balance; }
    std::optional<Decimal> taxes1() const override { return std::nullopt; }
    std::optional<Decimal> taxes2() const override { return std::nullopt; }
    std::optional<Decimal> totalTaxes() const override { return std::nullopt; }

    int status() const override { return 0; }
    void setStatus(int) override { }
    QString statusName() const override { return {}; }
    // True when the allocations differ from the amount at currency precision.
    bool overdue() const override;
    int daysOverdue() const override { return 0; }
    bool canEditStatus() const override { return false; }
    void checkOverdueForBalance(const QVariant &) { }

    // The document data a payment has none of; the setters ignore their arguments.
    QString XMLString() const { return {}; }
    std::optional<PageSetup> printInfo() const { return std::nullopt; }
    QByteArray invoiceData() const { return {}; }
    void setInvoiceData(const QByteArray &) { }
    QByteArray cachedPDFData() const { return {}; }
    void setCachedPDFData(const QByteArray &) { }
    QByteArray webArchiveData() const { return {}; }
    void setPreviewTabViewIdentifier(const QString &) { }

    // --- Display ---
    QString typeName() const override;
    QString headerText() const override;
    QString shortDateString() const override;
    Image image() const override;
    QColor textColor() const override;
    QString deleteMessageTitle() const override;
    QString deleteMessage() const override;
    QString previewTabViewIdentifier() const;
    void refreshAttributedBalance() override;
    void refreshAttributedInfo() override;

    QVariantMap recordInfo() const override;
    QVariantMap statementInfo() const override;
    // The transaction handed to the finance application.
    QVariantMap notificationDictionary() const;

private:
    QVariant amountValue() const { return decimalValue(m_amount); }
    void setAmountValue(const QVariant &value);
    QVariant remainingAmountValue() const { return decimalValue(m_remainingAmount); }
    void setRemainingAmountValue(const QVariant &value);
    QVariant paymentsValue() const { return QVariant::fromValue(payments()); }
    void readDictionary(const QVariantMap &dictionary, AllocationLinking linking, QList<std::shared_ptr<ArchivedInvoice>> *linkedInvoices);

    QString m_notes;
    QString m_uniqueIdentifier;
    QString m_clientIdentifier;
    std::optional<Decimal> m_amount;
    std::optional<Decimal> m_remainingAmount;
    std::optional<Decimal> m_balance;
    QDateTime m_dateReceived;
    QList<PaymentAllocationPtr> m_paymentAllocations;
};
