#pragma once

#include "foundation/contacts/ContactCard.h"

#include "transfer/reports/ReportXmlElement.h"

#include "foundation/numbers/Decimal.h"
#include "foundation/objects/KeyValueObject.h"
#include "foundation/objects/Ordering.h"
#include "foundation/plist/Archivable.h"
#include "foundation/richtext/AttributedText.h"
#include "model/clients/ClientListEntry.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QTextCharFormat>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class Client;
class ClientGroupSpec;
class ClientSpec;
class ProjectSpec;

using ClientSpecPtr = std::shared_ptr<ClientSpec>;

// The copy of a client that the data service sends: names, address and contact parts,
// balance and overdue figures, status and flags, and, once the interface inserted them,
// the client's project copies. It computes what the client outline shows: the display
// name in the form the user chose, a two-line title, a colour, an icon and a status
// image. Figures that the user's permission rules hide answer nothing.
class ClientSpec
    : public KeyValueObject
    , public Archivable
    , public std::enable_shared_from_this<ClientSpec>
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName)
    Q_PROPERTY(QString lastName READ lastName WRITE setLastName)
    Q_PROPERTY(QString uniqueIdentifier READ uniqueIdentifier WRITE setUniqueIdentifier)
    Q_PROPERTY(QString clientCompany READ clientCompany WRITE setClientCompany)
    Q_PROPERTY(QString VATNumber READ VATNumber WRITE setVATNumber)
    Q_PROPERTY(QString addressFull READ addressFull WRITE setAddressFull)
    Q_PROPERTY(QString addressFullString READ addressFullString)
    Q_PROPERTY(bool clientAvailable READ clientAvailable WRITE setClientAvailable)
    Q_PROPERTY(bool timerRunning READ timerRunning WRITE setTimerRunning)
    Q_PROPERTY(uint includeInAnalysis READ includeInAnalysis WRITE setIncludeInAnalysis)
    Q_PROPERTY(QString projectTime READ projectTime)
    Q_PROPERTY(int shouldCheckout READ shouldCheckout WRITE setShouldCheckout)
    Q_PROPERTY(QString lastProjectNumber READ lastProjectNumber WRITE setLastProjectNumber)
    Q_PROPERTY(int clientStatus READ clientStatus WRITE setClientStatus)
    Q_PROPERTY(QString basicClientName READ basicClientName WRITE setBasicClientName)
    Q_PROPERTY(bool linkedToAB READ linkedToAB WRITE setLinkedToAB)
    Q_PROPERTY(QByteArray image READ image WRITE setImage)
    Q_PROPERTY(QVariant balance READ balanceValue)
    Q_PROPERTY(QVariant overdueBalance READ overdueBalanceValue)
    Q_PROPERTY(QVariant numberOverdueInvoices READ numberOverdueInvoicesValue)
    Q_PROPERTY(QVariant numberOverdueStatements READ numberOverdueStatementsValue)
    Q_PROPERTY(qint64 numberOverdueItems READ numberOverdueItems)
    Q_PROPERTY(QVariant displayBalance READ displayBalanceValue)
    Q_PROPERTY(QVariant displayNumberOverdueInvoices READ displayNumberOverdueInvoicesValue)
    Q_PROPERTY(QVariant permissionsBalance READ permissionsBalanceValue)
    Q_PROPERTY(QVariant permissionsOverdueBalance READ permissionsOverdueBalanceValue)
    Q_PROPERTY(QVariant permissionsUnbilledProjectsTotal READ permissionsUnbilledProjectsTotalValue)
    Q_PROPERTY(bool hasBalance READ hasBalance)
    Q_PROPERTY(bool hasOverdueBalance READ hasOverdueBalance)
    Q_PROPERTY(bool hasOverdueInvoicesOrNonZeroBalance READ hasOverdueInvoicesOrNonZeroBalance)
    Q_PROPERTY(QVariantMap addressProperties READ addressProperties)
    Q_PROPERTY(QVariantMap communicationProperties READ communicationProperties)
    Q_PROPERTY(QVariantMap invoiceValues READ invoiceValues)
    Q_PROPERTY(QString clientName READ clientName)
    Q_PROPERTY(QString displayClientName READ displayClientName)
    Q_PROPERTY(QString clientNameForInvoice READ clientNameForInvoice)
    Q_PROPERTY(QString clientStreet READ clientStreet)
    Q_PROPERTY(QVariant clientAddress READ clientAddressValue)
    Q_PROPERTY(QString clientCity READ clientCity)
    Q_PROPERTY(QString clientState READ clientState)
    Q_PROPERTY(QString clientZipCode READ clientZipCode)
    Q_PROPERTY(QString clientCountry READ clientCountry)
    Q_PROPERTY(QString clientEmail READ clientEmail)
    Q_PROPERTY(QString clientPhone READ clientPhone)
    Q_PROPERTY(QString tableViewToolTipForBalance READ tableViewToolTipForBalance)
    Q_PROPERTY(QString tableViewToolTipForOverdueInvoices READ tableViewToolTipForOverdueInvoices)
    Q_PROPERTY(int numberOfProjects READ numberOfProjects)
    Q_PROPERTY(qint64 numberOfOpenProjects READ numberOfOpenProjects)
    Q_PROPERTY(double unbilledProjectsTotal READ unbilledProjectsTotal)
    Q_PROPERTY(int hours READ hours)
    Q_PROPERTY(int minutes READ minutes)
    Q_PROPERTY(float quantity READ quantity)
    Q_PROPERTY(double earningsFromTaxes1 READ earningsFromTaxes1)
    Q_PROPERTY(double earningsFromTaxes2 READ earningsFromTaxes2)
    Q_PROPERTY(double totalEarnings READ totalEarnings)
    Q_PROPERTY(QString totalTime READ totalTime)
    Q_PROPERTY(bool isClientGroup READ isClientGroup)
    Q_PROPERTY(bool expandable READ expandable)
    Q_PROPERTY(bool canAddProject READ canAddProject)
    Q_PROPERTY(bool isAllClient READ isAllClient)
    Q_PROPERTY(Decimal invoiceBalance READ invoiceBalance)
    Q_PROPERTY(Decimal previousInvoiceAmount READ previousInvoiceAmount)
    Q_PROPERTY(Decimal invoiceLastPaymentAmount READ invoiceLastPaymentAmount)
    Q_PROPERTY(QString invoiceLastPaymentNotes READ invoiceLastPaymentNotes)
    Q_PROPERTY(QDateTime invoiceLastPaymentDate READ invoiceLastPaymentDate)
    Q_PROPERTY(QString invoiceLastPaymentDateAsShortString READ invoiceLastPaymentDateAsShortString)
    Q_PROPERTY(Decimal invoiceFinalBalance READ invoiceFinalBalance)
    Q_PROPERTY(Decimal invoicesTotal READ invoicesTotal)
    Q_PROPERTY(Decimal paymentsTotal READ paymentsTotal)
    Q_PROPERTY(Decimal invoicesPaymentsTotal READ invoicesPaymentsTotal)
    Q_PROPERTY(Decimal overdueInvoicesTotal READ overdueInvoicesTotal)
    Q_PROPERTY(Decimal invoicesTaxes1Total READ invoicesTaxes1Total)
    Q_PROPERTY(Decimal invoicesTaxes2Total READ invoicesTaxes2Total)
    Q_PROPERTY(Decimal invoicesTaxesTotal READ invoicesTaxesTotal)
    Q_PROPERTY(QColor color READ color)
    Q_PROPERTY(QString clientStatusImage READ clientStatusImage)

public:
    static const QString ArchiveClassName;
    static const QString AllClientIdentifier;

    ClientSpec();
    ~ClientSpec() override;

    // Takes the stored client's values; no projects, no title (the copy is archived at
    // once and builds its title when read).
    void setValuesFromClient(Client &client);

    static void registerArchiveClass();
    // This class, the All Clients copy and project copies.
    static void registerArchiveClasses();
    // The names an unarchiver of client copies allows (their project copies included).
    static QStringList archiveClassNames();
    QString archiveClassName() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    // Builds the outline title once read.
    bool initWithCoder(KeyedUnarchiver &coder) override;
    QByteArray data() const;
    // Null (with a log line) when the data holds no client copy.
    static ClientSpecPtr initWithData(const QByteArray &data);
    // A deep copy through the archive, projects included.
    ClientSpecPtr copy() const;

    // Fields.
    QString firstName() const { return m_firstName; }
    void setFirstName(const QString &name) { m_firstName = name; }
    QString lastName() const { return m_lastName; }
    void setLastName(const QString &name) { m_lastName = name; }
    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { m_uniqueIdentifier = identifier; }
    QString clientCompany() const { return m_clientCompany; }
    void setClientCompany(const QString &company) { m_clientCompany = company; }
    QString VATNumber() const { return m_VATNumber; }
    void setVATNumber(const QString &number) { m_VATNumber = number; }
    // The formatted full address.
    QString addressFull() const { return m_addressFull; }
    void setAddressFull(const QString &address) { m_addressFull = address; }
    QString addressFullString() const { return m_addressFull; }
    bool clientAvailable() const { return m_clientAvailable; }
    void setClientAvailable(bool available) { m_clientAvailable = available; }
    bool timerRunning() const { return m_timerRunning; }
    void setTimerRunning(bool running) { m_timerRunning = running; }
    QString projectTime() const { return m_projectTime; }
    QString lastProjectNumber() const { return m_lastProjectNumber; }
    void setLastProjectNumber(const QString &number) { m_lastProjectNumber = number; }
    int clientStatus() const { return m_clientStatus; }
    void setClientStatus(int status) { m_clientStatus = status; }
    QString basicClientName() const { return m_basicClientName; }
    void setBasicClientName(const QString &name) { m_basicClientName = name; }
    bool linkedToAB() const { return m_linkedToAB; }
    void setLinkedToAB(bool linked) { m_linkedToAB = linked; }
    // The person's picture, if any.
    QByteArray image() const { return m_image; }
    void setImage(const QByteArray &image) { m_image = image; }
    QVariantMap addressProperties() const { return m_addressProperties; }
    QVariantMap communicationProperties() const { return m_communicationProperties; }
    QVariantMap invoiceValues() const { return m_invoiceValues; }
    std::shared_ptr<ClientGroupSpec> parent() const { return m_parent.lock(); }
    void setParent(const std::shared_ptr<ClientGroupSpec> &group) { m_parent = group; }
    // A plain reference the interface may set; not used by the copy.
    QObject *delegate() const { return m_delegate; }
    void setDelegate(QObject *delegate) { m_delegate = delegate; }
    // The rows a statement lists: the statement information of its documents and payments
    // ("amount", "status", "activityType", ...), with the running "balance" the statement
    // builder gives them.
    QList<QVariantMap> statementActivities() const { return m_statementActivities; }
    void setStatementActivities(const QList<QVariantMap> &activities) { m_statementActivities = activities; }
    // The rows marked "overdue".
    QList<QVariantMap> overdueStatementActivities() const;

    // Projects.
    const QList<std::shared_ptr<ProjectSpec>> &projectSpecs() const { return m_projectSpecs; }
    void setProjectSpecs(const QList<std::shared_ptr<ProjectSpec>> &projects);
    // Makes the client the project's delegate and posts the change of "projects".
    void insertInProjectSpecs(const std::shared_ptr<ProjectSpec> &project, qsizetype index);
    // Removes that very object, not an equal one.
    void removeInProjectSpecs(const std::shared_ptr<ProjectSpec> &project, qsizetype index);
    // The new entry takes the client as delegate and the old one loses it.
    void replaceObjectInProjectSpecsAtIndex(qsizetype index, const std::shared_ptr<ProjectSpec> &project);
    int numberOfProjects() const { return int(m_projectSpecs.size()); }
    QList<std::shared_ptr<ProjectSpec>> openProjects() const;
    qint64 numberOfOpenProjects() const { return openProjects().size(); }
    double unbilledProjectsTotal() const;
    // Nothing while the user may not see project earnings.
    std::optional<double> permissionsUnbilledProjectsTotal() const;
    int hours() const;
    int minutes() const;
    float quantity() const;
    double earningsFromTaxes1() const;
    double earningsFromTaxes2() const;
    double totalEarnings() const;
    // The projects' time, minutes carried into hours; kept as the project time text.
    QString totalTime();
    // Whether a project of the project list runs a timer.
    bool checkTimerRunning() const;
    // Becomes 1 once a project is marked for check-out.
    int shouldCheckout();
    void setShouldCheckout(int checkout);
    // 1 when a project takes part in the report.
    uint includeInAnalysis();
    void setIncludeInAnalysis(uint include);

    // Names and contact data.
    virtual QString clientName() const;
    virtual QString displayClientName() const { return clientName(); }
    QString clientNameForInvoice() const;
    QString clientStreet() const;
    // The street of the primary address of the client's card in the local address book;
    // none without such a card.
    std::optional<QString> clientAddress() const;
    QVariant clientAddressValue() const;
    // The client's card as the data service's address book has it.
    static std::optional<ContactCard> addressBookRecordForClientWithId(const QString &clientIdentifier);
    QString clientCity() const;
    QString clientState() const;
    QString clientZipCode() const;
    QString clientCountry() const;
    QString clientEmail() const;
    QString clientPhone() const;
    // The address in 11-point blue; empty without an address.
    AttributedText attributedClientEmail() const;

    // Balances and overdue figures; an empty balance reads as zero.
    virtual std::optional<Decimal> balance() const { return m_balance.value_or(Decimal()); }
    Decimal overdueBalance() const { return m_overdueBalance.value_or(Decimal()); }
    virtual std::optional<qint64> numberOverdueInvoices() const { return m_numberOverdueInvoices.value_or(0); }
    std::optional<qint64> numberOfOverdueInvoices() const { return m_numberOverdueInvoices; }
    std::optional<qint64> numberOverdueStatements() const { return m_numberOverdueStatements; }
    qint64 numberOverdueItems() const;
    // Nothing when the balance is zero.
    std::optional<Decimal> displayBalance() const;
    // Nothing when there are no overdue invoices.
    std::optional<qint64> displayNumberOverdueInvoices() const;
    bool hasBalance() const;
    bool hasOverdueBalance() const;
    // Nothing while the user may not see balances.
    std::optional<Decimal> permissionsBalance() const;
    std::optional<Decimal> permissionsOverdueBalance() const;
    virtual bool hasOverdueInvoicesOrNonZeroBalance() const;
    virtual QString tableViewToolTipForBalance() const;
    virtual QString tableViewToolTipForOverdueInvoices() const;

    // Outline.
    bool isClientGroup() const { return false; }
    bool expandable() const { return false; }
    virtual bool canAddProject() const { return true; }
    bool isAllClient() const { return m_uniqueIdentifier == AllClientIdentifier; }
    void refreshDisplayClientNameAttributedString();
    AttributedText displayClientNameAttributedString() const { return m_displayClientNameAttributedString; }
    void setDisplayClientNameAttributedString(const AttributedText &title) { m_displayClientNameAttributedString = title; }
    virtual QColor color() const;
    virtual ClientListEntry::Image clientImage() const;
    virtual QString clientStatusImage() const;

    // The outline title of a client or a group: the name, then a line of overdue items
    // and of the balance when it is shown.
    static AttributedText outlineTitle(const QString &name, qint64 overdueStatements, qint64 overdueInvoices, const Decimal &balance, bool balanceShown);
    // Red for overdue invoices with a balance, blue for money owed, else black.
    static QColor outlineColor(qint64 overdueInvoices, const Decimal &balance);
    static const QTextCharFormat &mainTitleAttributes();
    static const QTextCharFormat &subtitleAttributes();
    static const QTextCharFormat &subtitleItalicAttributes();
    static const QTextCharFormat &subtitleAlertAttributes();
    static const QTextCharFormat &subtitleModerateAlertAttributes();
    static const QTextCharFormat &subtitleLowAlertAttributes();

    // Timers, through the data service.
    void startTimer(QObject *sender) const;
    void stopAllTimers(QObject *sender) const;

    // By overdue invoices when either is overdue, else by balance, else by status: -1, 0
    // or 1.
    int compareClientStatus(const ClientSpec &other) const;

    // Reporting. A client total is the exact sum over the project copies of the project
    // value its operation names ("invoiceTax1" sums "invoiceTaxes1"); absent values count
    // as zero. Key-value access answers them by operation name too.
    Decimal invoiceTotal(const QString &operation) const;
    // The first and second taxes together.
    Decimal invoiceTotalTax() const;
    QVariantMap reportDictionary() const;
    // The total time, with the total quantity first when there is one.
    QString invoiceTotalTime() const;
    // Export text for the report builder.
    QString clientsTabSeparatedString() const;
    QString projectsTabSeparatedStringByIncludingJobEvents(bool includeJobEvents) const;
    QString jobEventsTabSeparatedString() const;
    QString tabSeparatedStringByIncludingProjects(bool includeProjects, bool includeJobEvents) const;
    QString tabSeparatedString() const;

    // Invoice values of the client; absent amounts are zero.
    Decimal invoiceBalance() const;
    Decimal previousInvoiceAmount() const;
    Decimal invoiceLastPaymentAmount() const;
    QString invoiceLastPaymentNotes() const;
    QDateTime invoiceLastPaymentDate() const;
    QString invoiceLastPaymentDateAsShortString() const;
    // The unpaid balance plus this invoice's total.
    Decimal invoiceFinalBalance() const;
    // Sums over the statement's activities; activities without the amount summed are
    // left out, and no activity sums to zero.
    Decimal invoicesTotal() const;
    Decimal paymentsTotal() const;
    // Every activity that is not cancelled.
    Decimal invoicesPaymentsTotal() const;
    Decimal overdueInvoicesTotal() const;
    Decimal invoicesTaxes1Total() const;
    Decimal invoicesTaxes2Total() const;
    Decimal invoicesTaxesTotal() const;
    // The header of a statement: due in "daysUntilInvoiceIsDue" days (14 when unset).
    QVariantMap statementInfoForAccountActivities() const;

    // "clientinfo": names, address, balances and the invoice total.
    ReportXmlElement XMLReportNode() const;

    // Sort comparisons: -1, 0 or 1; an "Ascending" comparison compares the other copy's
    // value with this one's.
    using Comparison = Ordering::Comparison<ClientSpec>;
    // The comparison with that operation name ("clientNameAscending:"); empty when none.
    static Comparison comparisonNamed(const QString &name);

    // A fresh copy of the client from the data service holding the given projects;
    // null when the service answers none.
    static ClientSpecPtr clientSpecForInvoiceFromClientSpec(const ClientSpec &client, const QList<std::shared_ptr<ProjectSpec>> &projects);
    // The same for each client, with the projects it held (which it gives up).
    static QList<ClientSpecPtr> clientSpecsForInvoiceFromClientSpecs(const QList<ClientSpecPtr> &clients);

protected:
    QVariant valueForUndefinedKey(const QString &key) const override;
    Decimal balanceOrZero() const { return balance().value_or(Decimal()); }

    QString m_firstName;
    QString m_lastName;
    QString m_uniqueIdentifier;
    QString m_clientCompany;
    QString m_VATNumber;
    QString m_addressFull;
    QList<std::shared_ptr<ProjectSpec>> m_projectSpecs;
    bool m_clientAvailable = false;
    bool m_timerRunning = false;
    uint m_includeInAnalysis = 0;
    QString m_projectTime;
    QPointer<QObject> m_delegate;
    int m_shouldCheckout = 0;
    QString m_lastProjectNumber;
    int m_clientStatus = 0;
    QString m_basicClientName;
    bool m_linkedToAB = false;
    QByteArray m_image;
    std::optional<Decimal> m_balance;
    std::optional<Decimal> m_overdueBalance;
    std::optional<qint64> m_numberOverdueInvoices;
    std::optional<qint64> m_numberOverdueStatements;
    std::weak_ptr<ClientGroupSpec> m_parent;
    QVariantMap m_addressProperties;
    QVariantMap m_communicationProperties;
    QVariantMap m_invoiceValues;
    AttributedText m_displayClientNameAttributedString;
    QList<QVariantMap> m_statementActivities;

private:
    QVariant balanceValue() const;
    QVariant overdueBalanceValue() const { return QVariant::fromValue(overdueBalance()); }
    QVariant numberOverdueInvoicesValue() const;
    QVariant numberOverdueStatementsValue() const;
    QVariant displayBalanceValue() const;
    QVariant displayNumberOverdueInvoicesValue() const;
    QVariant permissionsBalanceValue() const;
    QVariant permissionsOverdueBalanceValue() const;
    QVariant permissionsUnbilledProjectsTotalValue() const;
};

Q_DECLARE_METATYPE(ClientSpecPtr)
