#pragma once

#include "foundation/objects/KeyPredicate.h"
#include "foundation/plist/Archivable.h"
#include "foundation/richtext/PageSetup.h"
#include "model/accounts/AccountActivity.h"
#include "model/accounts/JUVPaymentAllocation.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <QTextCharFormat>

#include <memory>

class ArchivedInvoice;
using ArchivedInvoicePtr = std::shared_ptr<ArchivedInvoice>;

// The committed record of one produced invoice or estimate: the document in its stored
// renderings (rich text as RTF, web archive as MHTML, PDF, XML copy of its data) and its
// accounting data (number, dates, amount, taxes, status, the allocations of payments
// that pay it, the projects and job events it billed). Statements and reminders derive
// from it and share its folder, dictionary and class-wide table.
//
// Stored as a folder "Invoices/<uniqueIdentifier>.invoice" in the data folder: the
// dictionary as the property list "Attributes" (the only file read back), the rich text
// as the package "RichText.rtfd", and "Invoice.xml" and "PDF.pdf" when there are such.
class ArchivedInvoice
    : public AccountActivity
    , public Archivable
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_DECLARE_TR_FUNCTIONS(ArchivedInvoice)
    Q_PROPERTY(QDateTime date READ date WRITE setDate)
    Q_PROPERTY(QDateTime dueDate READ dueDate WRITE setDueDate)
    Q_PROPERTY(QString invoiceNumber READ invoiceNumber WRITE setInvoiceNumberText)
    Q_PROPERTY(QString projectNumber READ projectNumber WRITE setProjectNumber)
    Q_PROPERTY(QString clientIdentifier READ clientIdentifier WRITE setClientIdentifier)
    Q_PROPERTY(QString XMLString READ XMLString WRITE setXMLString)
    Q_PROPERTY(double invoiceAmount READ invoiceAmount WRITE setInvoiceAmount)
    Q_PROPERTY(QVariant taxes1 READ taxes1Value WRITE setTaxes1Value)
    Q_PROPERTY(QVariant taxes2 READ taxes2Value WRITE setTaxes2Value)
    Q_PROPERTY(QVariant totalTaxes READ totalTaxesValue)
    Q_PROPERTY(QVariant unpaidBalance READ unpaidBalanceValue)
    Q_PROPERTY(QVariant payments READ paymentsValue)
    Q_PROPERTY(bool paid READ paid WRITE setPaid)
    Q_PROPERTY(bool isEstimate READ isEstimate WRITE setIsEstimate)
    Q_PROPERTY(bool isReminder READ isReminder)
    Q_PROPERTY(bool canEditTaxes READ canEditTaxes)
    Q_PROPERTY(QString displayNumber READ displayNumber)
    Q_PROPERTY(QDateTime displayDate READ displayDate)
    Q_PROPERTY(QString allocateDisplayInfo READ allocateDisplayInfo)
    Q_PROPERTY(QString previewTabViewIdentifier READ previewTabViewIdentifier)
    Q_PROPERTY(QStringList jobEventIDs READ jobEventIDs WRITE setJobEventIDs)
    Q_PROPERTY(QStringList projectIDs READ projectIDs WRITE setProjectIDs)
    Q_PROPERTY(QVariantMap printAttributes READ printAttributes WRITE setPrintAttributes)
    Q_PROPERTY(QString IIFTrnsType READ IIFTrnsType)
    Q_PROPERTY(QString IIFDate READ IIFDate)
    Q_PROPERTY(QString IIFAccount READ IIFAccount)
    Q_PROPERTY(QString IIFClientName READ IIFClientName)
    Q_PROPERTY(QString IIFAmount READ IIFAmount)
    Q_PROPERTY(QString IIFPaid READ IIFPaid)
    Q_PROPERTY(QString IIFDueDate READ IIFDueDate)

public:
    ArchivedInvoice();
    // A new document holding the rich text (RTF).
    explicit ArchivedInvoice(const QByteArray &invoiceData);
    ~ArchivedInvoice() override;
    ArchivedInvoice(const ArchivedInvoice &) = delete;
    ArchivedInvoice &operator=(const ArchivedInvoice &) = delete;

    // --- The class-wide table and the stored folders ---

    // The table holds (and keeps alive) the documents of every loaded client.
    static void addArchivedInvoice(const ArchivedInvoicePtr &invoice);
    // The table's document, else one read from disk that does not enter the table.
    static ArchivedInvoicePtr archivedInvoiceForId(const QString &identifier);
    // The document stored under the identifier, of the class its activity type names;
    // null with an error when the identifier is no stored identifier, the folder or its
    // "Attributes" is missing or unreadable, or the dictionary is damaged.
    static ArchivedInvoicePtr loadArchivedInvoiceWithId(const QString &identifier, QString *error = nullptr);
    // Moves the document's folder to "Deleted", then drops the table entry; false when
    // the copy into "Deleted" failed (the entry and the folder stay).
    static bool removeArchivedInvoice(const ArchivedInvoicePtr &invoice, QString *error = nullptr);
    static void removeAllInvoices();
    static QList<ArchivedInvoicePtr> archivedInvoices();

    // "Invoices" in the data folder, and "Deleted" inside it.
    static QString savePath();
    static QString deletedPath();
    // The document's folder, or nothing for an identifier of no stored form.
    std::optional<QString> folderPath() const;

    // --- Filters over account activities ---
    static KeyPredicate invoicePredicate();
    static KeyPredicate paidInvoicePredicate();
    static KeyPredicate unpaidInvoicePredicate();
    static KeyPredicate estimatePredicate();
    static KeyPredicate statementPredicate();
    static KeyPredicate reminderPredicate();
    static KeyPredicate overduePredicate();
    static KeyPredicate overdueAndUnpaidPredicate();
    static KeyPredicate overdueAndUnpaidStatementsPredicate();
    static KeyPredicate statementCompatiblePredicate();

    // --- Stored form ---

    // Initialises the receiver as a new document does, then reads the stored dictionary.
    // Stored linking enters the allocations in the class-wide table (joining an
    // allocation already there of the same identifier); Copy keeps them apart. False
    // with an error when the allocations cannot be read; page set-up, rich text and web
    // archive data in a format this program cannot read are left out of use (with a log
    // line) and written back unchanged until replaced.
    virtual bool loadWithDictionary(const QVariantMap &dictionary, AllocationLinking linking = AllocationLinking::Stored, QString *error = nullptr);
    virtual QVariantMap dictionary() const;

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    // A copy: its allocations stay out of the class-wide tables.
    bool initWithCoder(KeyedUnarchiver &coder) override;
    static void registerArchiveClasses();
    static QStringList archiveClassNames();

    // Writes the folder; every file is replaced atomically. False with an error when the
    // folder, "Attributes" or "RichText.rtfd" cannot be written; failures of
    // "Invoice.xml" and "PDF.pdf" are logged only.
    bool writeToDisk(QString *error = nullptr) const;
    bool writeToDiskAtPath(const QString &folder, QString *error = nullptr) const;
    // Writes the folder into "Deleted", then removes the original; false when the copy
    // could not be written. A folder that cannot be removed afterwards is logged.
    bool writeToDeleteDirectory(QString *error = nullptr) const;

    // The copy sent to clients, without rich text and web archive; kept and refreshed on
    // every call. Owned by the receiver.
    ArchivedInvoice *networkVersion() override;

    // --- Account activity ---
    QString activityType() const override;
    QString uniqueIdentifier() const override { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { m_uniqueIdentifier = identifier; }
    QString clientIdentifier() const override { return m_clientIdentifier; }
    void setClientIdentifier(const QString &identifier) { m_clientIdentifier = identifier; }
    QDateTime date() const override { return m_date; }
    void setDate(const QDateTime &date) { m_date = date; }
    QDateTime dueDate() const override { return m_dueDate; }
    void setDueDate(const QDateTime &date) { m_dueDate = date; }
    QString invoiceNumber() const override { return m_invoiceNumber; }
    // A number becomes its decimal text; a text is kept.
    void setInvoiceNumber(const QVariant &number);
    void setInvoiceNumberText(const QString &number) { m_invoiceNumber = number; }
    std::optional<qint64> number() const override;
    // Stores the decimal text of the number's integer value.
    void setNumber(qint64 number);
    virtual QString displayNumber() const;
    QString notes() const override { return m_notes; }
    void setNotes(const QString &notes) override { m_notes = notes; }
    QString projectNumber() const { return m_projectNumber; }
    void setProjectNumber(const QString &number) { m_projectNumber = number; }

    double invoiceAmount() const { return m_invoiceAmount; }
    // Infinite amounts are stored as 0.
    void setInvoiceAmount(double amount);
    std::optional<Decimal> amount() const override;
    std::optional<Decimal> amountForBalance() const override;
    std::optional<Decimal> balance() const override;
    void setBalance(const std::optional<Decimal> &balance) override { m_balance = balance; }
    std::optional<Decimal> displayBalance() const override;
    // What is still owed: zero when paid, else the amount plus the (negative) allocations.
    Decimal unpaidBalance() const;
    // The sum of the allocations' amounts.
    Decimal payments() const;
    std::optional<Decimal> taxes1() const override { return m_taxes1; }
    void setTaxes1(const std::optional<Decimal> &taxes) { m_taxes1 = taxes; }
    std::optional<Decimal> taxes2() const override { return m_taxes2; }
    void setTaxes2(const std::optional<Decimal> &taxes) { m_taxes2 = taxes; }
    std::optional<Decimal> totalTaxes() const override;

    int status() const override { return m_status; }
    void setStatus(int status) override
    {
        m_status = status;
        m_paidByAllocations = false;
    }
    // Re-evaluates the status from the allocations; run after every change of them.
    void updateStatus();
    bool overdue() const override;
    // The stored flag; overdue() never reads it.
    bool storedOverdue() const { return m_storedOverdue; }
    void setOverdue(bool overdue) { m_storedOverdue = overdue; }
    // Calendar days from the due date to today in the local time zone.
    int daysOverdue() const override;
    // Paid is the stored status: no flag of its own that a save would lose.
    bool paid() const { return status() == Paid; }
    // A paid document open again; a canceled one stays canceled.
    void setPaid(bool paid);

    const QList<PaymentAllocationPtr> &paymentAllocations() const { return m_paymentAllocations; }
    void setPaymentAllocations(const QList<PaymentAllocationPtr> &allocations) { m_paymentAllocations = allocations; }
    // Inserts (an index out of range appends), then updates the status.
    void insertObjectInPaymentAllocationsAtIndex(const PaymentAllocationPtr &allocation, qsizetype index);
    // Takes out the allocation of that identifier (without a status update); true when
    // there was one.
    bool removePaymentAllocationWithId(const QString &identifier);

    QStringList jobEventIDs() const { return m_jobEventIDs; }
    void setJobEventIDs(const QStringList &identifiers) { m_jobEventIDs = identifiers; }
    QStringList projectIDs() const { return m_projectIDs; }
    void setProjectIDs(const QStringList &identifiers) { m_projectIDs = identifiers; }
    // Gives every billed job event the paid state (0 unbilled, 1 paid, -1 invoiced) and
    // writes the billed projects, loading those not loaded yet; false when a project
    // could not be written.
    bool setInvoicedJobEventsStatus(int paidState) const;
    // Paid (1) for true, invoiced (-1) for false.
    bool setInvoicedJobEventsPaidStatus(bool paid) const;
    std::optional<QVariantList> reminderIDs() const { return m_reminderIDs; }
    void setReminderIDs(const std::optional<QVariantList> &identifiers) { m_reminderIDs = identifiers; }

    // --- Kind ---
    virtual bool isEstimate() const { return m_isEstimate; }
    void setIsEstimate(bool estimate) { m_isEstimate = estimate; }
    virtual bool isReminder() const { return false; }
    virtual bool canEditTaxes() const { return true; }
    bool canEditStatus() const override { return !isEstimate(); }

    // --- Document data ---
    QByteArray invoiceData() const { return m_invoiceData; }
    void setInvoiceData(const QByteArray &data);
    QByteArray persistentPDFData() const { return m_persistentPDFData; }
    void setPersistentPDFData(const QByteArray &data) { m_persistentPDFData = data; }
    QByteArray webArchiveData() const { return m_webArchiveData; }
    void setWebArchiveData(const QByteArray &data);
    bool isWebarchive() const { return !m_webArchiveData.isNull(); }
    QByteArray cachedPDFData() const { return m_cachedPDFData; }
    void setCachedPDFData(const QByteArray &data) { m_cachedPDFData = data; }
    QString XMLString() const { return m_XMLString; }
    void setXMLString(const QString &xml) { m_XMLString = xml; }
    QString tempPDFFilePath() const { return m_tempPDFFilePath; }
    void setTempPDFFilePath(const QString &path) { m_tempPDFFilePath = path; }
    // The document's page set-up, else the application's shared one.
    PageSetup printInfo() const;
    void setPrintInfo(const std::optional<PageSetup> &setup);
    QByteArray printInfoData() const { return m_printInfoData; }
    QVariantMap printAttributes() const { return m_printAttributes.value_or(QVariantMap()); }
    void setPrintAttributes(const QVariantMap &attributes) { m_printAttributes = attributes; }

    // --- Display and export texts ---
    QString typeName() const override;
    QString statusName() const override;
    QString headerText() const override;
    QDateTime displayDate() const { return dueDate(); }
    QString shortDateString() const override;
    virtual QString allocateDisplayInfo() const;
    QColor textColor() const override;
    Image image() const override;
    QString deleteMessageTitle() const override;
    QString deleteMessage() const override;
    QString previewTabViewIdentifier() const;
    void refreshAttributedBalance() override;
    void refreshAttributedInfo() override;
    void refreshAttributedInfoForEstimate();

    static QTextCharFormat mainTitleAttributes();
    static QTextCharFormat subTitleAttributes();
    static QTextCharFormat blueSubTitleAttributes();
    static QTextCharFormat alertSubTitleAttributes();
    // The date-and-balance text of every activity: the date's short text in the blue
    // subtitle attributes and, when a balance is given, "\n" and its text below.
    static AttributedText balanceText(const QDateTime &date, const std::optional<Decimal> &balance);

    // Fields of the interchange-format invoice export.
    QString IIFTrnsType() const;
    QString IIFDate() const;
    QString IIFAccount() const;
    QString IIFClientName() const;
    QString IIFAmount() const;
    QString IIFPaid() const;
    QString IIFDueDate() const;

    QVariantMap recordInfo() const override;
    QVariantMap statementInfo() const override;
    virtual QVariantMap openStatusInfo() const;

    // --- Scripting ---
    QString invoiceNumberFromScript() const { return invoiceNumber(); }
    // Sends the edit to the data service; the document changes when the service answers.
    void setInvoiceNumberFromScript(const QString &number) const;
    // Mails the PDF through document production; always nothing.
    QVariant handleEmailAsPDFUsingMail() const;
    // The path of "<uniqueIdentifier>.xml" in the private temporary folder, written with
    // the XML copy; empty (with a log line) without one or when it cannot be written.
    QString XMLPath() const;

protected:
    // Loads the copy for clients from the current dictionary and keeps it; the copy of a
    // statement or reminder leaves out its PDF as well.
    ArchivedInvoice *refreshNetworkVersion(const ArchivedInvoicePtr &copy, bool keepPDF);
    // The localized text of an amount; empty for nil.
    static QString amountText(const std::optional<Decimal> &amount);
    // The detail line of an open document: due today, overdue, due on a date, or no due date.
    AttributedText openDetailLine(const QString &amountText) const;

private:
    std::shared_ptr<ArchivedInvoice> m_networkVersion;
    void initialise();
    QVariant taxes1Value() const { return decimalValue(m_taxes1); }
    void setTaxes1Value(const QVariant &value);
    QVariant taxes2Value() const { return decimalValue(m_taxes2); }
    void setTaxes2Value(const QVariant &value);
    QVariant totalTaxesValue() const { return decimalValue(totalTaxes()); }
    QVariant unpaidBalanceValue() const { return QVariant::fromValue(unpaidBalance()); }
    QVariant paymentsValue() const { return QVariant::fromValue(payments()); }

    QByteArray m_invoiceData;
    QByteArray m_persistentPDFData;
    QByteArray m_webArchiveData;
    QByteArray m_printInfoData;
    // Stored data of the keys above that this program cannot read, by stored key.
    QHash<QString, QByteArray> m_unreadableData;
    QDateTime m_date;
    QDateTime m_dueDate;
    QString m_uniqueIdentifier;
    QString m_clientIdentifier;
    QString m_invoiceNumber;
    QString m_projectNumber;
    QString m_notes;
    QString m_XMLString;
    std::optional<Decimal> m_balance;
    std::optional<Decimal> m_taxes1;
    std::optional<Decimal> m_taxes2;
    std::optional<QVariantMap> m_printAttributes;
    QStringList m_jobEventIDs;
    QStringList m_projectIDs;
    QList<PaymentAllocationPtr> m_paymentAllocations;
    std::optional<QVariantList> m_reminderIDs;
    double m_invoiceAmount = 0;
    // The amount as a decimal, converted once when it is set: a balance over many
    // documents would otherwise convert every stored double again each time.
    Decimal m_amount = Decimal::fromInt(0);
    bool m_isEstimate = false;
    bool m_storedOverdue = false;
    int m_status = Open;
    // Whether the allocations settled it, so that a shrinking list reopens it; a status
    // set by hand is not theirs to change.
    bool m_paidByAllocations = false;
    QByteArray m_cachedPDFData;
    QString m_tempPDFFilePath;
};
