#pragma once

#include "foundation/contacts/ContactCard.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/plist/Archivable.h"
#include "model/clients/ClientListEntry.h"
#include "model/projects/ProjectDelegate.h"

#include <QColor>
#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class ClientGroup;
class ClientPayments;
class GroupRate;
class JobEventGroup;
class QObject;

// A client: the person or company work is done for and billed to. It keeps the
// identifiers of its projects and archived documents (the stored relations), loads them
// on first use, computes its account (activities, running balance, overdue figures and
// status) and is linked to a person of the address book, whose unique id it takes as its
// identifier. Its record lives in the clients file of the client list.
//
// A client is the delegate of each of its loaded projects; it detaches them when it goes.
class Client
    : public ClientListEntry
    , public Archivable
    , public ProjectDelegate
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_DECLARE_TR_FUNCTIONS(Client)
    Q_PROPERTY(QString addressBookId READ uniqueIdentifier WRITE setUniqueIdentifier)
    Q_PROPERTY(QString lastName READ lastName WRITE setLastName)
    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName)
    Q_PROPERTY(QString street READ street WRITE setStreet)
    Q_PROPERTY(QString city READ city WRITE setCity)
    Q_PROPERTY(QString country READ country WRITE setCountry)
    Q_PROPERTY(QString state READ state WRITE setState)
    Q_PROPERTY(QString phone READ phone WRITE setPhone)
    Q_PROPERTY(QString email READ email WRITE setEmail)
    Q_PROPERTY(QString zipCode READ zipCode WRITE setZipCode)
    Q_PROPERTY(QString VATNumber READ VATNumber WRITE setVATNumber)
    Q_PROPERTY(QString clientCompany READ clientCompany WRITE setClientCompany)
    Q_PROPERTY(QString lastProjectNumber READ lastProjectNumber WRITE setLastProjectNumber)
    Q_PROPERTY(QString groupRateIdentifier READ groupRateIdentifier WRITE setGroupRateIdentifier)
    Q_PROPERTY(QString paymentsIdentifier READ paymentsIdentifier WRITE setPaymentsIdentifier)
    Q_PROPERTY(QString addressFull READ addressFull WRITE setAddressFull)
    Q_PROPERTY(QByteArray image READ image WRITE setImage)
    Q_PROPERTY(QStringList projectIds READ projectIds WRITE setProjectIds)
    Q_PROPERTY(QStringList invoiceIds READ invoiceIds)
    Q_PROPERTY(QStringList deletedProjectsIds READ deletedProjectsIds)
    Q_PROPERTY(bool linkedToAB READ linkedToAB WRITE setLinkedToAB)
    Q_PROPERTY(bool timerRunning READ timerRunning WRITE setTimerRunning)
    Q_PROPERTY(int shouldCheckout READ shouldCheckout WRITE setShouldCheckOut)
    Q_PROPERTY(QVariant balance READ balanceValue WRITE setBalance)
    Q_PROPERTY(QVariant overdueBalance READ overdueBalanceValue)
    Q_PROPERTY(QVariant numberOverdueInvoices READ numberOverdueInvoicesValue)
    Q_PROPERTY(QVariant numberOverdueStatements READ numberOverdueStatementsValue)
    Q_PROPERTY(QVariant displayBalance READ displayBalanceValue)
    Q_PROPERTY(QVariant displayNumberOverdueInvoices READ displayNumberOverdueInvoicesValue)
    Q_PROPERTY(int numberOfProjects READ numberOfProjects)

public:
    static const QString ArchiveClassName;
    // The prefix of identifiers made by uniqueClientId().
    static const QString UniqueClientIdPrefix;

    // A new client: empty names and company, counter "100", shown, linked, status 1,
    // new identifier and payments identifier. Not entered into the class-wide table.
    Client();
    ~Client() override;
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // A new client taking identity and contact data from the person.
    static ClientPtr initWithAddressBookRecord(const ContactCard &person);
    // A new client with a new person in the address book and its clients group: the
    // placeholder person, or one made from the keys "firstName", "lastName", "company",
    // "address", "city", "state", "zip", "country", "email" and "phone".
    static ClientPtr initAndCreateAddressBookPerson();
    static ClientPtr initAndCreateAddressBookPersonWithInfo(const QVariantMap &info);

    // --- The clients file record ---

    // A client read from its record (whose shape storedFormError accepts) and entered
    // into the class-wide table; a repeated identifier is replaced by a new one.
    static ClientPtr loadWithDictionary(const QVariantMap &record);
    // Names the first value of a client record that has the wrong type; empty when the
    // record can be loaded.
    static QString storedFormError(const QVariantMap &record);
    // Rebuilds the open-documents summary first.
    QVariantMap dictionary() override;

    // --- Keyed archive (the check-out copy) ---
    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;
    static void registerArchiveClasses();
    // The classes a client's archive may hold.
    static QStringList archiveClassNames();

    // --- The class-wide table of clients, groups and All Clients (owning) ---
    static const QHash<QString, ClientEntryPtr> &clientsDict();
    static ClientEntryPtr clientForId(const QString &identifier);
    // Stores the entry under its identifier, replacing any entry.
    static void addClient(const ClientEntryPtr &entry);
    // Removes the entry of the row's identifier.
    static void removeClient(const ClientListEntry *entry);
    static void removeAllClients();
    // "com.razavozizir.Juvo.client-" followed by a new identifier.
    static QString uniqueClientId();

    // Arithmetic done for the client rounds half away from zero to 2 places; a calculation
    // error gives not-a-number (a division by zero is logged).
    DecimalBehavior decimalBehavior() const;
    Decimal add(const Decimal &left, const Decimal &right) const;
    Decimal divide(const Decimal &left, const Decimal &right) const;

    // --- Identity and contact data ---
    QString uniqueIdentifier() const override { return m_uniqueIdentifier; }
    // Also gives every loaded project the new client identifier.
    void setUniqueIdentifier(const QString &identifier) override;
    QString lastName() const { return m_lastName; }
    void setLastName(const QString &name);
    QString firstName() const { return m_firstName; }
    void setFirstName(const QString &name);
    QString street() const { return m_street; }
    void setStreet(const QString &street) { m_street = street; }
    QString city() const { return m_city; }
    void setCity(const QString &city) { m_city = city; }
    QString country() const { return m_country; }
    void setCountry(const QString &country) { m_country = country; }
    QString state() const { return m_state; }
    void setState(const QString &state) { m_state = state; }
    QString phone() const { return m_phone; }
    void setPhone(const QString &phone) { m_phone = phone; }
    QString email() const { return m_email; }
    void setEmail(const QString &email) { m_email = email; }
    QString zipCode() const { return m_zipCode; }
    void setZipCode(const QString &zipCode) { m_zipCode = zipCode; }
    QString VATNumber() const { return m_VATNumber; }
    void setVATNumber(const QString &number) { m_VATNumber = number; }
    QString clientCompany() const { return m_clientCompany; }
    void setClientCompany(const QString &company) { m_clientCompany = company; }
    QString lastProjectNumber() const { return m_lastProjectNumber; }
    void setLastProjectNumber(const QString &number) { m_lastProjectNumber = number; }
    QString groupRateIdentifier() const { return m_groupRateIdentifier; }
    void setGroupRateIdentifier(const QString &identifier) { m_groupRateIdentifier = identifier; }
    QString paymentsIdentifier() const { return m_paymentsIdentifier; }
    // Payments loaded under the former name are dropped; they reload from the new file.
    void setPaymentsIdentifier(const QString &identifier);
    QString addressFull() const { return m_addressFull; }
    void setAddressFull(const QString &address) { m_addressFull = address; }
    QByteArray image() const { return m_image; }
    void setImage(const QByteArray &image) { m_image = image; }
    // The name field a decoded archive fills; the display name is computed.
    QString storedClientName() const { return m_clientName; }
    void setStoredClientName(const QString &name) { m_clientName = name; }
    bool linkedToAB() const { return m_linkedToAB; }
    void setLinkedToAB(bool linked) { m_linkedToAB = linked; }
    int shouldCheckout() const { return m_shouldCheckout; }
    void setShouldCheckOut(int checkout) { m_shouldCheckout = checkout; }
    bool timerRunning() const { return m_timerRunning; }
    ClientGroup *parent() const { return m_parent; }
    void setParent(ClientGroup *group) { m_parent = group; }

    // Identity and contact data from the person; the person's client-id property then
    // names this client.
    void setAddressBookPropertiesFromRecord(const ContactCard &person);
    void setEmailPropertiesFromABMultiValue(const QList<ContactCard::LabeledValue> &emails, int primaryIndex);
    void setPhonePropertiesFromABMultiValue(const QList<ContactCard::LabeledValue> &phones, int primaryIndex);
    void setAddressPropertiesFromABMultiValue(const QList<ContactCard::Address> &addresses, int primaryIndex);
    // Whether the client's person in the address book keeps the key's value: the names,
    // company, address parts, phone, e-mail, VAT number and picture.
    static bool isPersonKey(const QString &key);
    // Takes a text (or, for "image", the picture's bytes) of such a key into the client and
    // into its person, which the address book's next save writes when it changed; the
    // formatted address follows the parts. False, changing nothing, when the client has
    // no person and the clients file does not keep the key either.
    bool takePersonValueForKey(const QVariant &value, const QString &key);

    // The display name in the form of the user default "clientsSortedByName".
    QString clientName() const override;
    // "last, first" of the client's person; empty when there is none.
    QString formattedClientName() const;
    Image clientImage() const override;
    QVariantMap communicationProperties() const;
    QVariantMap addressProperties() const;
    // "vCardRepresentation" (absent without a person) and "uniqueIdentifier".
    QVariantMap backupInfo() const;

    bool clientAvailable() const override { return m_clientAvailable; }
    // Also writes the clients file through the list and tells connected users.
    void setClientAvailable(bool available) override;
    int clientStatus() const override { return m_clientStatus; }
    // Posts the change of "clientStatus" when the code changes.
    void setClientStatus(int status) override;

    // --- Projects ---
    QList<ProjectPtr> projects() const override { return m_projects; }
    QStringList projectIds() const override { return m_projectIds; }
    QStringList deletedProjectsIds() const { return m_deletedProjectsIds; }
    // Loads the listed projects when fewer are loaded than listed; false when nothing is
    // listed or loaded.
    bool loadProjects() override;
    QList<ProjectPtr> allProjects() override;
    QList<ProjectPtr> loadedProjects();
    // The listed projects found, in identifier order; they become the loaded ones, and a
    // project naming no known client is given this client and written.
    QList<ProjectPtr> specProjects() override;
    void insertInProjects(const ProjectPtr &project, qsizetype index);
    void replaceObjectInProjectsAtIndex(qsizetype index, const ProjectPtr &project);
    void removeInProjects(const ProjectPtr &project, qsizetype index);
    void insertInProjectIds(const QString &identifier, qsizetype index);
    void setProjectIds(const QStringList &identifiers) { m_projectIds = identifiers; }
    void setProjectsIds(const QStringList &identifiers) { m_projectIds = identifiers; }
    void setProjects(const QList<ProjectPtr> &projects) { m_projects = projects; }
    // A null identifier is ignored; an index out of range appends.
    void insertInDeletedProjectsIds(const QString &identifier, qsizetype index);
    void removeInDeletedProjectsIds(qsizetype index);
    // The client's own table of projects.
    ProjectPtr projectForId(const QString &identifier) const;
    void addProject(const ProjectPtr &project);
    void removeProject(const Project *project);
    int numberOfProjects() const { return int(m_projects.size()); }
    void changeProjectsClientIdentifiersTo(const QString &identifier);
    // False when a project file could not be written.
    bool writeProjectsToDisk();
    // Moves every listed project into the deleted folder.
    void deleteProjects();
    // Sorts the loaded projects by the project comparison of that name; the names of the
    // client-identifier comparisons keep the order.
    void sortProjectsWithKey(const QString &name);

    // --- ProjectDelegate ---
    QString nextProjectNumber() override;
    void incrementLastProjectNumber(const QString &number) override;
    bool checkTimerRunning() const override;
    void setTimerRunning(bool running) override { m_timerRunning = running; }
    QVariant rateForConnectedUserInfo(const QVariantMap &userInfo) const override;

    // --- Rate group, timers, check-out ---
    const GroupRate *groupRate() const;
    // Stores the group's identifier and writes the clients file.
    void setGroupRate(const GroupRate *group);
    void removeGroupRate();
    void stopAllTimers(QObject *sender);
    void startTimer(QObject *sender, const QString &user, const QString &userId);
    JobEventGroup *lastJobEvent();
    void setCheckedout(bool checkedout);

    // --- Merge ---
    // Takes over everything of the other client: its projects (which name this client
    // from then on), documents, payments with their allocations and deleted-project
    // identifiers, and writes what changed; the other client is left with none of them,
    // so removing it deletes nothing that moved. False when a file could not be written.
    bool mergeWithClient(Client &other);

    // --- Scripting ---
    // The position in the shared client list; nothing when the client is not in it.
    std::optional<qsizetype> objectSpecifier() const;
    bool delegateHandlesKey(const QString &key) const;

    // --- Documents ---
    QStringList invoiceIds() const { return m_invoiceIds; }
    void insertInInvoiceIds(const QString &identifier, qsizetype index);
    // Forgets a document that was taken away, so the lists rebuilt from the identifiers do
    // not read it back; false when the identifier was not listed.
    bool removeFromInvoiceIds(const QString &identifier);
    // The getters rebuild an empty list from the document identifiers.
    QList<ArchivedInvoicePtr> invoices() override;
    QList<ArchivedInvoicePtr> estimates() override;
    QList<ArchivedInvoicePtr> statements() override;
    QList<ArchivedInvoicePtr> invoiceReminders() override;
    void reloadInvoices();
    void updateEstimates();
    void updateStatements();
    void updateInvoiceReminders();
    ArchivedInvoicePtr invoiceForId(const QString &identifier) const;
    void insertInInvoices(const ArchivedInvoicePtr &document, qsizetype index);
    void insertInEstimates(const ArchivedInvoicePtr &document, qsizetype index);
    void insertInStatements(const ArchivedInvoicePtr &document, qsizetype index);
    void insertInInvoiceReminders(const ArchivedInvoicePtr &document, qsizetype index);
    void replaceObjectInInvoicesAtIndex(qsizetype index, const ArchivedInvoicePtr &document);
    void replaceObjectInEstimatesAtIndex(qsizetype index, const ArchivedInvoicePtr &document);
    void replaceObjectInStatementsAtIndex(qsizetype index, const ArchivedInvoicePtr &document);
    void replaceObjectInInvoiceRemindersAtIndex(qsizetype index, const ArchivedInvoicePtr &document);
    // The invoice form also moves the document into the deleted folder.
    void removeInInvoices(const ArchivedInvoicePtr &document, qsizetype index);
    void removeInEstimates(const ArchivedInvoicePtr &document, qsizetype index);
    void removeInStatements(const ArchivedInvoicePtr &document, qsizetype index);
    void removeInInvoiceReminders(const ArchivedInvoicePtr &document, qsizetype index);

    // --- Payments ---
    // Read from the payments file on first use.
    QList<PaymentPtr> payments() override;
    void insertObjectInPaymentsAtIndex(const PaymentPtr &payment, qsizetype index);
    void replaceObjectInPaymentsAtIndex(qsizetype index, const PaymentPtr &payment);
    void removeObjectFromPaymentsAtIndex(qsizetype index);
    bool writePaymentsToDisk() override;
    bool loadPaymentsFromDisk();
    // The payments and their file; made on first use.
    ClientPayments &clientPayments();

    // --- Account, balance and status ---
    // Every document and payment in date order, each given its running balance.
    QList<AccountActivityPtr> accountActivities() override;
    virtual std::optional<Decimal> balance() const { return m_balance; }
    // Numbers and decimals; nil gives 0.
    void setBalance(const QVariant &balance);
    std::optional<Decimal> overdueBalance() override { return m_overdueBalance; }
    void setOverdueBalance(const std::optional<Decimal> &balance) { m_overdueBalance = balance; }
    virtual std::optional<qint64> numberOverdueInvoices() const { return m_numberOverdueInvoices; }
    void setNumberOverdueInvoices(const std::optional<qint64> &count) { m_numberOverdueInvoices = count; }
    std::optional<qint64> numberOverdueStatements() const { return m_numberOverdueStatements; }
    void setNumberOverdueStatements(const std::optional<qint64> &count) { m_numberOverdueStatements = count; }
    QList<ArchivedInvoicePtr> overdueInvoices() override;
    void updateNumberOfOverdueInvoices();
    void updateNumberOfOverdueStatements();
    void updateOverdueBalance();
    void updateClientStatus() override;
    bool hasUnpaidBalance();
    std::optional<QVariantList> openInvoicesInfo() const { return m_openInvoicesInfo; }
    void setOpenInvoicesInfo(const std::optional<QVariantList> &info) { m_openInvoicesInfo = info; }
    void updateOpenInvoicesInfo();
    void updateStatusBasedOnOpenInvoicesInfo();
    QVariantMap invoiceValues() const { return m_invoiceValues; }
    void updateInvoiceValues();
    std::optional<Decimal> displayBalance() const override;
    std::optional<qint64> displayNumberOverdueInvoices() const override;
    QColor color();
    // The status picture's name; empty for codes without one.
    QString clientStatusImage() const;
    QString tableViewToolTipForBalance() const;
    QString tableViewToolTipForOverdueInvoices() const;

protected:
    void storeClientAvailable(bool available) { m_clientAvailable = available; }

private:
    // The activities in date order with the running balance after each.
    struct Account
    {
        QList<AccountActivityPtr> activities;
        QList<Decimal> balances;
    };
    Account computeAccount();
    void readRecord(const QVariantMap &record);
    void adoptProject(const ProjectPtr &project);
    void insertDocument(QList<ArchivedInvoicePtr> &list, const ArchivedInvoicePtr &document, qsizetype index);
    void replaceDocument(QList<ArchivedInvoicePtr> &list, const QString &key, qsizetype index, const ArchivedInvoicePtr &document);
    // Rebuilds the list from the identifiers with the documents the filter accepts.
    void rebuild(QList<ArchivedInvoicePtr> &list, bool (*accepts)(const ArchivedInvoice &), void (Client::*insert)(const ArchivedInvoicePtr &, qsizetype));
    bool perClientCounter() const;
    QVariant balanceValue() const;
    QVariant overdueBalanceValue() const;
    QVariant numberOverdueInvoicesValue() const;
    QVariant numberOverdueStatementsValue() const;
    QVariant displayBalanceValue() const;
    QVariant displayNumberOverdueInvoicesValue() const;

    QList<ProjectPtr> m_projects;
    QStringList m_projectIds;
    QList<ArchivedInvoicePtr> m_invoices;
    QList<ArchivedInvoicePtr> m_estimates;
    QString m_uniqueIdentifier;
    QString m_lastName;
    QString m_firstName;
    QString m_street;
    QString m_city;
    QString m_country;
    QString m_state;
    QString m_phone;
    QString m_email;
    QString m_zipCode;
    QString m_VATNumber;
    QString m_clientName;
    QString m_clientCompany;
    QString m_lastProjectNumber;
    QString m_groupRateIdentifier;
    QByteArray m_image;
    QString m_addressFull;
    QStringList m_deletedProjectsIds;
    QStringList m_invoiceIds;
    QHash<QString, ProjectPtr> m_clientsProjects;
    std::unique_ptr<ClientPayments> m_payments;
    QList<ArchivedInvoicePtr> m_invoiceReminders;
    QList<ArchivedInvoicePtr> m_statements;
    QString m_paymentsIdentifier;
    bool m_clientAvailable = true;
    bool m_timerRunning = false;
    bool m_linkedToAB = true;
    int m_shouldCheckout = 0;
    int m_clientStatus = NoProjects;
    std::optional<Decimal> m_balance;
    std::optional<Decimal> m_overdueBalance;
    std::optional<qint64> m_numberOverdueInvoices;
    std::optional<qint64> m_numberOverdueStatements;
    QVariantMap m_invoiceValues;
    std::optional<QVariantList> m_openInvoicesInfo;
    // Whether the invoices were read or inserted since loading; until then the stored
    // summary of open documents is kept.
    bool m_invoicesLoaded = false;
    ClientGroup *m_parent = nullptr;
};
