/*
 * Keeps a customer's identity, contact data, projects, documents and payments together and
 * converts them to and from two forms. The clients file record names projects and documents by
 * identifier, while the keyed archive carries them whole along with the contact data. A class-wide
 * table finds entries by identifier; within a client, m_projectIds lists its projects, m_projects
 * holds the loaded ones and m_clientsProjects finds them by identifier. Contact data is copied
 * from the address-book person with the client's identifier, and edits go back to that person. The
 * identifier must be final before the client enters the table or adopts projects, since both take
 * a copy of it.
 */
#include "model/clients/Client.h"

#include "foundation/SharedInstances.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/numbers/LeadingNumber.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/DataManager.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/Logging.h"
#include "model/accounts/ClientPayments.h"
#include "model/accounts/InvoiceReminder.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientKeys.h"
#include "model/clients/ClientList.h"
#include "model/clients/ListIndex.h"
#include "model/hooks/ApplicationHooks.h"
#include "model/hooks/DataServiceHooks.h"
#include "model/hooks/GroupRateHooks.h"
#include "model/store/StoredDictionary.h"
#include "model/store/StoredForm.h"
#include "model/store/StoredValues.h"

#include <QDir>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

const QString Client::ArchiveClassName = u"Client"_s;
const QString Client::UniqueClientIdPrefix = u"com.razavozizir.Juvo.client-"_s;

using ListIndex::clampedIndex;
namespace CK = ClientKeys;

namespace {

// Record keys.

// Archive keys.

// Address-book keys and labels.
const QString WorkLabel = u"work"_s;
// Both labels are recognized when a VAT number is read or changed; a new entry is made under this
// one.
const QString VatLabel = u"VAT"_s;
const QString VatNumberLabel = u"VAT #"_s;

// Defaults and pictures.
const QString ProjectNumbersIncrementSelectionKey = u"projectNumbersIncrementSelection"_s;
const QString UserImageName = u"NSUser"_s;
const QString UnlinkedImageName = u"client_unlinked.png"_s;
// Names of comparisons that begin with this are ignored by sortProjectsWithKey.
const QString ClientIdentifierComparisonPrefix = u"clientIdentifier"_s;

// Holds shared pointers, so a client stays alive at least until its entry is removed or replaced.
QHash<QString, ClientEntryPtr> &clientTable()
{
    static constinit SharedInstance<QHash<QString, ClientEntryPtr>> clients(SharedInstances::Stage::Tables);
    return clients.ensure();
}

bool isEmptyText(const QString &text)
{
    return text.isEmpty();
}

// Answers an empty text when the list is fine, else a message for the first bad element: a number
// in third place gives the key followed by "[2] is not a string". A missing key counts as an empty
// list and passes.
QString stringArrayError(const QVariantMap &record, const QString &key)
{
    const QVariantList values = record.value(key).toList();
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (values[i].typeId() != QMetaType::QString)
            return key + u'[' + QString::number(i) + u"] is not a string"_s;
    }
    return {};
}

// Stands in where arrayOfDictionariesError wants a check for each dictionary but their contents
// are not judged here.
QString noCheck(const QVariantMap &)
{
    return {};
}

QStringList strings(const QVariant &value)
{
    QStringList result;
    for (const QVariant &element : value.toList())
        result.append(element.toString());
    return result;
}

QVariantList variantList(const QStringList &values)
{
    QVariantList result;
    result.reserve(values.size());
    for (const QString &value : values)
        result.append(value);
    return result;
}

// Turns shared pointers of a concrete type into the base pointers that encodeObjectList takes; the
// objects are shared, not copied.
QList<ArchivablePtr> archivables(const auto &objects)
{
    QList<ArchivablePtr> result;
    for (const auto &object : objects)
        result.append(object);
    return result;
}

} // namespace

// --- Making clients ---

Client::Client()
    : m_uniqueIdentifier(generateUniqueId())
    , m_lastName(u""_s)
    , m_firstName(u""_s)
    , m_clientName(u""_s)
    , m_clientCompany(u""_s)
    , m_lastProjectNumber(ClientList::StartingProjectNumber)
    , m_paymentsIdentifier(generateUniqueId())
{
}

// Projects can outlive their client through the project table or other holders, and would be left
// with a delegate that no longer exists. The delegate is cleared only where it is still this
// client, because a merge may have given the project to another one.
Client::~Client()
{
    const auto detach = [this](const ProjectPtr &project) {
        if (project && project->delegate() == this)
            project->setDelegate(nullptr);
    };
    for (const ProjectPtr &project : std::as_const(m_projects))
        detach(project);
    for (const ProjectPtr &project : std::as_const(m_clientsProjects))
        detach(project);
    // A project the client let go of may still name it from the project table.
    for (const ProjectPtr &project : Project::projectsDict())
        detach(project);
}

// The client takes the person's identifier but is not entered in the class-wide table; that is
// left to the caller.
ClientPtr Client::initWithAddressBookRecord(const ContactCard &person)
{
    auto client = std::make_shared<Client>();
    client->setAddressBookPropertiesFromRecord(person);
    return client;
}

ClientPtr Client::initAndCreateAddressBookPerson()
{
    return initAndCreateAddressBookPersonWithInfo({
        {ClientDetailsKeys::FirstName, tr("Juvo")},
        {ClientDetailsKeys::LastName, tr("Customer")},
        {ClientDetailsKeys::Company, tr("A Company")},
        {ClientDetailsKeys::Address, u""_s},
        {ClientDetailsKeys::City, u""_s},
        {ClientDetailsKeys::State, u""_s},
        {ClientDetailsKeys::Zip, u""_s},
        {ClientDetailsKeys::Country, u""_s},
    });
}

ClientPtr Client::initAndCreateAddressBookPersonWithInfo(const QVariantMap &info)
{
    // A client comes back in every case. If the person can't be added, it keeps its generated
    // identifier and has no contact data; if only the save fails, it is linked to the person and
    // the failure is logged.
    auto client = std::make_shared<Client>();
    AddressBook &book = ClientAddressBook::book();

    ContactCard person;
    person.firstName = info.value(ClientDetailsKeys::FirstName).toString();
    person.lastName = info.value(ClientDetailsKeys::LastName).toString();
    person.organization = info.value(ClientDetailsKeys::Company).toString();
    ContactCard::Address address;
    address.label = WorkLabel;
    address.street = info.value(ClientDetailsKeys::Address).toString();
    address.city = info.value(ClientDetailsKeys::City).toString();
    address.state = info.value(ClientDetailsKeys::State).toString();
    address.zip = info.value(ClientDetailsKeys::Zip).toString();
    address.country = info.value(ClientDetailsKeys::Country).toString();
    person.addresses.append(address);
    // Email and phone are added only when the info names them, while the work address is added
    // even if its parts are empty.
    if (info.contains(ClientDetailsKeys::Email))
        person.emails.append({WorkLabel, info.value(ClientDetailsKeys::Email).toString()});
    if (info.contains(ClientDetailsKeys::Phone))
        person.phones.append({WorkLabel, info.value(ClientDetailsKeys::Phone).toString()});

    // The group is made on first use, so that the new person has one to join.
    std::optional<ContactGroup> group = ClientAddressBook::clientsGroup();
    if (!group)
        group = book.addGroup(ClientAddressBook::GroupName);
    if (!book.addPerson(person)) {
        qCWarning(lcModel) << "server: couldn't add a person for a new client to the address book";
        return client;
    }
    book.addMember(group->uniqueId, person.uniqueId);
    // Linked before the save, so the person's client-id property is saved with it.
    client->setAddressBookPropertiesFromRecord(person);
    QString error;
    if (!book.save(&error))
        qCWarning(lcModel).noquote() << u"server: couldn't save the address book: %1"_s.arg(error);
    return client;
}

// --- The clients file record ---

QString Client::storedFormError(const QVariantMap &record)
{
    // The first error found wins: the later checks run only while the text is still empty. An
    // empty answer means that the record can be read.
    QString error = StoredForm::typeError(record, CK::Stored);
    for (const QString &key : {CK::DeletedProjectsIds, CK::ProjectIds, CK::InvoiceIds}) {
        if (error.isEmpty())
            error = stringArrayError(record, key);
    }
    for (const QString &key : {CK::OpenInvoicesInfo, CK::Invoices, CK::Estimates}) {
        if (error.isEmpty())
            error = StoredForm::arrayOfDictionariesError(record, key, noCheck);
    }
    return error;
}

ClientPtr Client::loadWithDictionary(const QVariantMap &record)
{
    // Has to be owned by a shared pointer before readRecord runs, because that ends by entering
    // shared_from_this in the class-wide table.
    auto client = std::make_shared<Client>();
    client->readRecord(record);
    return client;
}

// Fills the client from its record and enters it in the class-wide table as the last step. Most
// fields keep their constructed value when the key is missing. Fields are assigned directly
// instead of through the setters, so loading names sends no change notifications. Projects are not
// loaded here; only their identifiers are taken.
void Client::readRecord(const QVariantMap &record)
{
    const StoredDictionary stored(record, "Client");
    if (stored.contains(CK::LastProjectNumber))
        m_lastProjectNumber = stored.string(CK::LastProjectNumber);
    if (const std::optional<QStringList> projectIds = stored.strings(CK::ProjectIds))
        m_projectIds = *projectIds;
    if (stored.contains(CK::AddressBookId))
        m_uniqueIdentifier = stored.string(CK::AddressBookId);
    if (stored.contains(CK::LastName))
        m_lastName = stored.string(CK::LastName);
    if (stored.contains(CK::ClientCompany))
        m_clientCompany = stored.string(CK::ClientCompany);
    if (stored.contains(CK::FirstName))
        m_firstName = stored.string(CK::FirstName);
    m_clientStatus = int(stored.integer(CK::ClientStatus));
    m_clientAvailable = stored.boolean(CK::ClientAvailable);
    if (stored.contains(CK::PaymentsIdentifier))
        m_paymentsIdentifier = stored.string(CK::PaymentsIdentifier);
    setBalance(record.value(CK::Balance));
    if (stored.contains(CK::NumberOverdueInvoices))
        m_numberOverdueInvoices = stored.integer(CK::NumberOverdueInvoices);
    if (stored.contains(CK::NumberOverdueStatements))
        m_numberOverdueStatements = stored.integer(CK::NumberOverdueStatements);
    if (stored.contains(CK::GroupRateIdentifier))
        m_groupRateIdentifier = stored.string(CK::GroupRateIdentifier);

    // Older records carried their documents; each moves into its own folder.
    for (const bool estimates : {false, true}) {
        // Invoices are taken in the first pass and estimates in the second. A document that can't
        // be read is logged and skipped, so one bad entry does not cost the client the others.
        const QVariantList documents = stored.array(estimates ? CK::Estimates : CK::Invoices);
        for (qsizetype i = 0; i < documents.size(); ++i) {
            auto document = std::make_shared<ArchivedInvoice>();
            QString error;
            if (!document->loadWithDictionary(documents[i].toMap(), AllocationLinking::Stored, &error)) {
                qCWarning(lcModel).noquote() << u"server: skipped a document of client %1: %2"_s.arg(m_uniqueIdentifier, error);
                continue;
            }
            if (estimates) {
                // Marked before the document is inserted and written below.
                document->setIsEstimate(true);
                insertInEstimates(document, i);
            } else {
                insertInInvoices(document, i);
            }
            insertInInvoiceIds(document->uniqueIdentifier(), i);
            if (!document->writeToDisk(&error))
                qCWarning(lcModel).noquote() << u"server: couldn't write document %1: %2"_s.arg(document->uniqueIdentifier(), error);
        }
    }
    const QStringList storedDocuments = stored.strings(CK::InvoiceIds).value_or(QStringList());
    for (qsizetype i = 0; i < storedDocuments.size(); ++i)
        insertInInvoiceIds(storedDocuments[i], i);
    for (const QString &identifier : stored.strings(CK::DeletedProjectsIds).value_or(QStringList()))
        insertInDeletedProjectsIds(identifier, m_deletedProjectsIds.size());

    // The client that was loaded first keeps the identifier and this one gets a new one. This must
    // come before addClient, whose insertion would otherwise put this client in the place of the
    // earlier one.
    if (clientTable().contains(m_uniqueIdentifier)) {
        qCWarning(lcModel) << "find duplicate client ids, creating new client id";
        setUniqueIdentifier(uniqueClientId());
    }
    if (stored.contains(CK::OpenInvoicesInfo))
        m_openInvoicesInfo = stored.array(CK::OpenInvoicesInfo);
    updateStatusBasedOnOpenInvoicesInfo();
    addClient(shared_from_this());
}

// Builds the record that readRecord takes back. It can't be const, because the summary of open
// invoices is brought up to date first.
QVariantMap Client::dictionary()
{
    updateOpenInvoicesInfo();
    QVariantMap record;
    record.insert(CK::DeletedProjectsIds, variantList(m_deletedProjectsIds));
    // Projects that did not load keep their place through the listed identifiers.
    QStringList projectIds = m_projectIds;
    // With 5 listed identifiers and 4 loaded projects the stored list is written unchanged, so the
    // fifth is not lost. Once at least as many projects are loaded, their own order and
    // identifiers are written: with 2 identifiers and 3 projects all 3 are listed, which matters
    // because insertInProjects does not extend m_projectIds.
    if (m_projects.size() >= m_projectIds.size()) {
        projectIds.clear();
        for (const ProjectPtr &project : std::as_const(m_projects))
            projectIds.append(project->uniqueIdentifier());
    }
    record.insert(CK::ProjectIds, variantList(projectIds));
    record.insert(CK::ClientAvailable, m_clientAvailable);
    record.insert(CK::InvoiceIds, variantList(m_invoiceIds));
    // Unset numbers are left out instead of written as 0, which keeps "not known" apart from a
    // real zero.
    if (m_balance)
        record.insert(CK::Balance, StoredValues::toPropertyList(QVariant::fromValue(*m_balance)));
    if (m_numberOverdueInvoices)
        record.insert(CK::NumberOverdueInvoices, *m_numberOverdueInvoices);
    if (m_numberOverdueStatements)
        record.insert(CK::NumberOverdueStatements, *m_numberOverdueStatements);
    // Null texts are left out, but empty ones are written, so a name that was emptied on purpose
    // stays in the record.
    if (!m_uniqueIdentifier.isNull())
        record.insert(CK::AddressBookId, m_uniqueIdentifier);
    if (!m_lastName.isNull())
        record.insert(CK::LastName, m_lastName);
    if (!m_firstName.isNull())
        record.insert(CK::FirstName, m_firstName);
    if (!m_clientCompany.isNull())
        record.insert(CK::ClientCompany, m_clientCompany);
    if (!m_lastProjectNumber.isNull())
        record.insert(CK::LastProjectNumber, m_lastProjectNumber);
    record.insert(CK::ClientStatus, m_clientStatus);
    if (!m_paymentsIdentifier.isNull())
        record.insert(CK::PaymentsIdentifier, m_paymentsIdentifier);
    if (!m_groupRateIdentifier.isNull())
        record.insert(CK::GroupRateIdentifier, m_groupRateIdentifier);
    if (m_openInvoicesInfo)
        record.insert(CK::OpenInvoicesInfo, StoredValues::toPropertyList(*m_openInvoicesInfo));
    return record;
}

// --- Keyed archive ---

QString Client::archiveClassName() const
{
    return ArchiveClassName;
}

// Carries whole projects and documents and the contact data, so a reader needs neither the
// client's files nor its address book. The display name is stored as clientName composes it under
// the current sort setting.
void Client::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeObjectList(archivables(m_projects), CK::Projects);
    coder.encodeValue(variantList(m_projectIds), CK::ProjectIds);
    coder.encodeString(m_uniqueIdentifier, CK::UniqueIdentifier);
    coder.encodeObjectList(archivables(m_invoices), CK::Invoices);
    coder.encodeObjectList(archivables(m_estimates), CK::Estimates);
    coder.encodeString(clientName(), CK::ClientName);
    coder.encodeString(m_clientCompany, CK::ClientCompany);
    coder.encodeString(m_lastName, CK::LastName);
    coder.encodeString(m_firstName, CK::FirstName);
    coder.encodeString(m_street, CK::Street);
    coder.encodeString(m_city, CK::City);
    coder.encodeString(m_state, CK::State);
    coder.encodeString(m_zipCode, CK::ZipCode);
    coder.encodeString(m_country, CK::Country);
    coder.encodeString(m_email, CK::Email);
    coder.encodeString(m_phone, CK::Phone);
    coder.encodeString(m_addressFull, CK::AddressFull);
    if (m_balance)
        coder.encodeDecimal(*m_balance, CK::Balance);
    if (m_numberOverdueInvoices)
        coder.encodeInt(*m_numberOverdueInvoices, CK::NumberOverdueInvoices);
    coder.encodeValue(m_invoiceValues, CK::InvoiceValues);
}

// Reads the plain fields first, then the objects. On false the plain fields may already have
// changed, so the object should not be used further. The client is not entered in the class-wide
// table.
bool Client::initWithCoder(KeyedUnarchiver &coder)
{
    m_uniqueIdentifier = coder.decodeString(CK::UniqueIdentifier);
    m_clientName = coder.decodeString(CK::ClientName);
    m_clientCompany = coder.decodeString(CK::ClientCompany);
    m_country = coder.decodeString(CK::Country);
    m_lastName = coder.decodeString(CK::LastName);
    m_firstName = coder.decodeString(CK::FirstName);
    m_street = coder.decodeString(CK::Street);
    m_city = coder.decodeString(CK::City);
    m_state = coder.decodeString(CK::State);
    m_zipCode = coder.decodeString(CK::ZipCode);
    m_phone = coder.decodeString(CK::Phone);
    m_email = coder.decodeString(CK::Email);
    m_addressFull = coder.decodeString(CK::AddressFull);
    if (coder.containsValueForKey(CK::Balance))
        m_balance = coder.decodeDecimal(CK::Balance);
    if (coder.containsValueForKey(CK::NumberOverdueInvoices))
        m_numberOverdueInvoices = coder.decodeInt(CK::NumberOverdueInvoices);
    const QVariant values = coder.decodeValue(CK::InvoiceValues);
    // A value that is present but of another type makes the whole reading fail; a missing one
    // counts as no values.
    if (values.isValid() && values.typeId() != QMetaType::QVariantMap)
        coder.fail(u"the invoice values of a client are no dictionary"_s);
    const QVariantMap invoiceValues = values.toMap();
    for (auto it = invoiceValues.cbegin(); it != invoiceValues.cend(); ++it)
        m_invoiceValues.insert(it.key(), it.value());

    // Decoded into locals and inserted only after the error check, because insertInProjects enters
    // projects in the class-wide project table and notifies observers. A broken archive therefore
    // leaves no projects behind there.
    const QList<ArchivablePtr> projects = coder.decodeObjectList(CK::Projects);
    const QVariant projectIds = coder.decodeValue(CK::ProjectIds);
    const QList<ArchivablePtr> invoices = coder.decodeObjectList(CK::Invoices);
    const QList<ArchivablePtr> estimates = coder.decodeObjectList(CK::Estimates);
    if (coder.hasError())
        return false;
    // The identifier is already decoded at this point, and adoption writes it into each project.
    // Objects of another class give a null cast and are skipped.
    for (const ArchivablePtr &object : projects) {
        if (const auto project = std::dynamic_pointer_cast<Project>(object))
            insertInProjects(project, m_projects.size());
    }
    for (const QString &identifier : strings(projectIds))
        insertInProjectIds(identifier, m_projectIds.size());
    for (const ArchivablePtr &object : invoices) {
        if (const auto document = std::dynamic_pointer_cast<ArchivedInvoice>(object))
            insertInInvoices(document, m_invoices.size());
    }
    for (const ArchivablePtr &object : estimates) {
        if (const auto document = std::dynamic_pointer_cast<ArchivedInvoice>(object))
            insertInEstimates(document, m_estimates.size());
    }
    return true;
}

void Client::registerArchiveClasses()
{
    // Guarded so that repeated calls register the client class once.
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<Client>(ArchiveClassName);
    Project::registerArchiveClass();
    ArchivedInvoice::registerArchiveClasses();
}

QStringList Client::archiveClassNames()
{
    return QStringList{ArchiveClassName, Project::ArchiveClassName} + ArchivedInvoice::archiveClassNames();
}

// --- The class-wide table ---

const QHash<QString, ClientEntryPtr> &Client::clientsDict()
{
    return clientTable();
}

ClientEntryPtr Client::clientForId(const QString &identifier)
{
    // An unknown identifier gives a null pointer, which specProjects uses to recognize projects
    // without a client.
    return clientTable().value(identifier);
}

// Entries without an identifier are refused, as they would all share the empty key. An entry with
// a known identifier replaces the earlier one; readRecord checks for that case before it calls
// this.
void Client::addClient(const ClientEntryPtr &entry)
{
    if (!entry || entry->uniqueIdentifier().isEmpty()) {
        qCWarning(lcModel) << "server: tried to add nil client to dictionary";
        return;
    }
    clientTable().insert(entry->uniqueIdentifier(), entry);
}

void Client::removeClient(const ClientListEntry *entry)
{
    if (!entry)
        return;
    const auto it = clientTable().constFind(entry->uniqueIdentifier());
    // Erased only if the table holds this very object, so removing a duplicate leaves the client
    // that shares its identifier in place. The table may own the last pointer, so the entry is not
    // used after the erase.
    if (it != clientTable().cend() && it.value().get() == entry)
        clientTable().erase(it);
}

void Client::removeAllClients()
{
    // Emptied first: a client that goes may look into the table.
    const QHash<QString, ClientEntryPtr> clients = std::exchange(clientTable(), {});
    Q_UNUSED(clients);
}

QString Client::uniqueClientId()
{
    return UniqueClientIdPrefix + generateUniqueId();
}

// --- Decimal arithmetic ---

DecimalBehavior Client::decimalBehavior() const
{
    // Shared by add and divide, so that both round alike and answer NaN on an error.
    return {Decimal::RoundingMode::Plain, 2, DecimalBehavior::OnError::ReturnNaN};
}

Decimal Client::add(const Decimal &left, const Decimal &right) const
{
    return left.add(right, decimalBehavior());
}

Decimal Client::divide(const Decimal &left, const Decimal &right) const
{
    // Only logged: the division still runs, and the behavior asks for NaN on an error, so the
    // caller has to expect such a result.
    if (right.isZero())
        qCWarning(lcModel) << "we had a divide by zero calculation error!";
    return left.divide(right, decimalBehavior());
}

// --- Identity and contact data ---

void Client::setUniqueIdentifier(const QString &identifier)
{
    // Passes the new identifier on to payments, if they are held already, and to the loaded
    // projects. The class-wide table is not rekeyed, so the identifier has to be set before
    // addClient, as readRecord does.
    m_uniqueIdentifier = identifier;
    if (m_payments)
        m_payments->setClientIdentifier(identifier);
    changeProjectsClientIdentifiersTo(identifier);
}

void Client::setLastName(const QString &name)
{
    // Notifies even if the name is the same as before.
    m_lastName = name;
    notifyKeyedPropertyValueChanged(this, CK::LastName);
}

void Client::setFirstName(const QString &name)
{
    m_firstName = name;
    notifyKeyedPropertyValueChanged(this, CK::FirstName);
}

void Client::setPaymentsIdentifier(const QString &identifier)
{
    // Returns early for the same identifier, so payments already loaded are kept. A different one
    // drops them, since they belong to the old identifier.
    if (identifier == m_paymentsIdentifier)
        return;
    m_paymentsIdentifier = identifier;
    m_payments.reset();
}

// Makes the client a copy of the person. The identifier goes first, so loaded projects and
// payments follow the person's. Address, phone and email are cleared if the person has none, while
// the VAT number and the picture keep their old value.
void Client::setAddressBookPropertiesFromRecord(const ContactCard &person)
{
    // An empty field becomes null, which clientName and dictionary treat differently from an empty
    // text.
    const auto textOrNil = [](const QString &text) { return text.isEmpty() ? QString() : text; };
    setUniqueIdentifier(person.uniqueId);
    setLastName(textOrNil(person.lastName));
    setFirstName(textOrNil(person.firstName));
    m_clientCompany = textOrNil(person.organization);
    setAddressPropertiesFromABMultiValue(person.addresses, person.primaryAddressIndex);
    setPhonePropertiesFromABMultiValue(person.phones, person.primaryPhoneIndex);
    setEmailPropertiesFromABMultiValue(person.emails, person.primaryEmailIndex);
    // The VAT number is kept among the related names; the first entry with either label counts.
    for (const ContactCard::LabeledValue &related : person.relatedNames) {
        if (related.label == VatLabel || related.label == VatNumberLabel) {
            m_VATNumber = related.value;
            break;
        }
    }
    if (!person.imageData.isEmpty())
        m_image = person.imageData;
    ClientAddressBook::setClientId(person.uniqueId, m_uniqueIdentifier);
}

namespace {
// Falls back to the first value when the index is out of range: for a list of 2, an index of -1 or
// 5 gives element 0. The answer points into the list, so it holds only while the list is
// unchanged; null means that the list is empty.
template<class T>
const T *primaryValue(const QList<T> &values, int primaryIndex)
{
    if (values.isEmpty())
        return nullptr;
    return &values[primaryIndex >= 0 && primaryIndex < values.size() ? primaryIndex : 0];
}
} // namespace

void Client::setEmailPropertiesFromABMultiValue(const QList<ContactCard::LabeledValue> &emails, int primaryIndex)
{
    const ContactCard::LabeledValue *primary = primaryValue(emails, primaryIndex);
    m_email = primary ? primary->value : QString();
}

void Client::setPhonePropertiesFromABMultiValue(const QList<ContactCard::LabeledValue> &phones, int primaryIndex)
{
    const ContactCard::LabeledValue *primary = primaryValue(phones, primaryIndex);
    m_phone = primary ? primary->value : QString();
}

void Client::setAddressPropertiesFromABMultiValue(const QList<ContactCard::Address> &addresses, int primaryIndex)
{
    const ContactCard::Address *primary = primaryValue(addresses, primaryIndex);
    // Every part is cleared, so an address removed from the person does not linger here.
    if (!primary) {
        m_addressFull.clear();
        m_city.clear();
        m_street.clear();
        m_state.clear();
        m_country.clear();
        m_zipCode.clear();
        return;
    }
    m_addressFull = ContactCard::formattedAddress(*primary);
    m_city = primary->city;
    m_street = primary->street;
    m_state = primary->state;
    m_country = primary->country;
    m_zipCode = primary->zip;
}

// Tells which keys are kept by the address-book person; takePersonValueForKey turns down all
// others.
bool Client::isPersonKey(const QString &key)
{
    static const QSet<QString> keys{CK::LastName, CK::FirstName, CK::ClientCompany, CK::Street, CK::City,      CK::State,
                                    CK::ZipCode,  CK::Country,   CK::Phone,         CK::Email,  CK::VATNumber, CK::Image};
    return keys.contains(key);
}

namespace {
// The primary value of a list made the text; a list without one gains it. An empty text
// removes a lone value but only empties one of several: removed, the next would become
// the primary and show a value nobody set.
void setPrimaryValue(QList<ContactCard::LabeledValue> &values, int &primaryIndex, const QString &text)
{
    if (values.isEmpty()) {
        if (!text.isEmpty())
            values.append({WorkLabel, text});
        primaryIndex = 0;
        return;
    }
    // With two phones and the second one primary, an empty text leaves two entries, the second of
    // them empty. With a single phone, an empty text leaves an empty list.
    const int at = primaryIndex >= 0 && primaryIndex < values.size() ? primaryIndex : 0;
    if (!text.isEmpty() || values.size() > 1) {
        values[at].value = text;
        return;
    }
    values.clear();
    primaryIndex = 0;
}

// Expects one of the five address keys: whatever is not street, city, state or zip code is taken
// as the country. The first part entered for a person without an address makes a work address,
// while an empty text makes none.
void setAddressPart(ContactCard &person, const QString &key, const QString &text)
{
    if (person.addresses.isEmpty()) {
        if (text.isEmpty())
            return;
        person.addresses.append({WorkLabel, {}, {}, {}, {}, {}, {}});
        person.primaryAddressIndex = 0;
    }
    const int at = person.primaryAddressIndex >= 0 && person.primaryAddressIndex < person.addresses.size() ? person.primaryAddressIndex : 0;
    ContactCard::Address &address = person.addresses[at];
    if (key == CK::Street)
        address.street = text;
    else if (key == CK::City)
        address.city = text;
    else if (key == CK::State)
        address.state = text;
    else if (key == CK::ZipCode)
        address.zip = text;
    else
        address.country = text;
}

// Changes the first entry with either label, even to an empty text, and keeps the label it has. A
// new entry is made only for a text that is not empty.
void setVatNumber(ContactCard &person, const QString &text)
{
    for (ContactCard::LabeledValue &related : person.relatedNames) {
        if (related.label == VatLabel || related.label == VatNumberLabel) {
            related.value = text;
            return;
        }
    }
    if (!text.isEmpty())
        person.relatedNames.append({VatLabel, text});
}
} // namespace

// Sets one contact value on the client and on its address-book person. The answer is false for
// keys that don't belong to a person, for values that nothing would keep, and when the client or
// the address book does not take the change. A client without a person can still change its names
// and company.
bool Client::takePersonValueForKey(const QVariant &value, const QString &key)
{
    if (!isPersonKey(key))
        return false;
    AddressBook &book = ClientAddressBook::book();
    const std::optional<ContactCard> stored = book.personForUniqueId(m_uniqueIdentifier);
    // The clients file keeps the names and the company of a client without a person; the
    // rest would be kept nowhere.
    const bool inClientsFile = key == CK::LastName || key == CK::FirstName || key == CK::ClientCompany;
    if (!stored && !inClientsFile) {
        qCInfo(lcModel).noquote() << u"no person in the address book keeps the %1 of client %2"_s.arg(key, m_uniqueIdentifier);
        return false;
    }
    if (!takeValueForKey(value, key))
        return false;
    if (!stored)
        return true;
    // Changed as a copy, so it can be compared with the stored person below: a value that changes
    // nothing causes no update of the address book.
    ContactCard person = *stored;
    const QString text = value.toString();
    if (key == CK::LastName)
        person.lastName = text;
    else if (key == CK::FirstName)
        person.firstName = text;
    else if (key == CK::ClientCompany)
        person.organization = text;
    else if (key == CK::Phone)
        setPrimaryValue(person.phones, person.primaryPhoneIndex, text);
    else if (key == CK::Email)
        setPrimaryValue(person.emails, person.primaryEmailIndex, text);
    else if (key == CK::VATNumber)
        setVatNumber(person, text);
    else if (key == CK::Image)
        person.imageData = value.toByteArray();
    else
        setAddressPart(person, key, text);
    if (person == *stored)
        return true;
    if (!book.updatePerson(person))
        return false;
    // As the person now holds them, which is what a restart reads.
    setAddressPropertiesFromABMultiValue(person.addresses, person.primaryAddressIndex);
    setPhonePropertiesFromABMultiValue(person.phones, person.primaryPhoneIndex);
    setEmailPropertiesFromABMultiValue(person.emails, person.primaryEmailIndex);
    return true;
}

// Composes the name in the form chosen by the sort setting. For first name Ann, last name Lee and
// company Mill, setting 0 gives "Mill", 1 gives "Lee, Ann", 2 gives "Ann Lee" and 3 gives "Mill
// (Ann Lee)". Any other setting gives "No name".
QString Client::clientName() const
{
    const QString &last = m_lastName;
    const QString &first = m_firstName;
    const QString &company = m_clientCompany;
    // The joined forms need both names: empty ones would leave a bare separator.
    const auto singleName = [&]() -> QString {
        // Reached when at least one of the two names is empty: the one that is there is used, else
        // the company, which may itself be empty.
        if (!isEmptyText(first) && isEmptyText(last))
            return first;
        if (!isEmptyText(last))
            return last;
        return company;
    };
    switch (Defaults::standard().integerForKey(CK::ClientsSortedByName)) {
    case 0:
        if (!isEmptyText(company))
            return company;
        // Without a company, setting 0 gives the same name as setting 1.
        [[fallthrough]];
    case 1:
        if (!isEmptyText(last) && !isEmptyText(first))
            return u"%1, %2"_s.arg(last, first);
        return singleName();
    case 2:
        if (!isEmptyText(last) && !isEmptyText(first))
            return u"%1 %2"_s.arg(first, last);
        return singleName();
    // Tried from the fullest form to the barest. The order matters, because the later tests also
    // hold for clients with more data: a client with both names would pass the test for the last
    // name alone.
    case 3:
        if (!isEmptyText(company) && !isEmptyText(last) && !first.isNull())
            return u"%1 (%2 %3)"_s.arg(company, first, last);
        if (!company.isNull() && last.isNull() && first.isNull())
            return company;
        if (!isEmptyText(last) && !first.isNull())
            return u"%1 %2"_s.arg(first, last);
        if (!isEmptyText(last))
            return last;
        if (!isEmptyText(first))
            return first;
        if (!company.isNull())
            return company;
        return tr("No name");
    default:
        return tr("No name");
    }
}

// Reads the person from the address book on each call, not the names held here. Without a person
// the answer is a null text.
QString Client::formattedClientName() const
{
    const std::optional<ContactCard> person = ClientAddressBook::book().personForUniqueId(m_uniqueIdentifier);
    return person ? u"%1, %2"_s.arg(person->lastName, person->firstName) : QString();
}

ClientListEntry::Image Client::clientImage() const
{
    // The picture for unlinked clients comes first, even if the client still holds an image of its
    // own.
    if (!m_linkedToAB)
        return {UnlinkedImageName, {}, {}};
    if (!m_image.isEmpty())
        return {{}, m_image, {}};
    return {UserImageName, {}, {}};
}

QVariantMap Client::communicationProperties() const
{
    return {{CK::Email, m_email}, {CK::Phone, m_phone}};
}

QVariantMap Client::addressProperties() const
{
    return {{CK::City, m_city}, {CK::Street, m_street}, {CK::Country, m_country}, {CK::State, m_state}, {CK::ZipCode, m_zipCode}};
}

// The card is added only if the address book can give one; the identifier is there in any case.
QVariantMap Client::backupInfo() const
{
    QVariantMap info{{CK::UniqueIdentifier, m_uniqueIdentifier}};
    if (const std::optional<QByteArray> card = ClientAddressBook::book().vCardRepresentation(m_uniqueIdentifier))
        info.insert(CK::VCardRepresentation, *card);
    return info;
}

// Saves through the delegate, if there is one, before the connected users are told to refresh. The
// single-user version has none to tell.
void Client::setClientAvailable(bool available)
{
    m_clientAvailable = available;
    if (delegate())
        delegate()->writeToDisk();
    if (!ApplicationHooks::current().singleUserVersion())
        DataServiceHooks::current().refreshClientsOfAllConnectedUsers();
}

void Client::setClientStatus(int status)
{
    // An unchanged status returns early, so observers are not notified for nothing.
    if (status == m_clientStatus)
        return;
    m_clientStatus = status;
    notifyKeyedPropertyValueChanged(this, CK::ClientStatus);
}

// --- Projects ---

void Client::adoptProject(const ProjectPtr &project)
{
    // Ties the project to this client in both directions: the project learns its delegate and
    // client identifier, and the client can find it by identifier. The place in m_projects is left
    // to the caller.
    project->setDelegate(this);
    project->setClientIdentifier(m_uniqueIdentifier);
    addProject(project);
}

// Brings m_projects in line with the listed identifiers. With 3 identifiers and 2 projects, the
// list is emptied and read again in the order of the identifiers. A project that can't be read is
// left out, so the next call tries again. The answer is false only when there is nothing listed
// and nothing held.
bool Client::loadProjects()
{
    if (m_projectIds.size() > m_projects.size()) {
        m_projects.clear();
        // With the table closed to additions the file is read without entering it, through
        // the same loader, so a bad file is reported as it is anywhere else.
        const bool closed = !DataManager::allowAdditionToStaticDictionaries();
        for (const QString &identifier : std::as_const(m_projectIds)) {
            const ProjectPtr project
                = closed && !Project::projectsDict().contains(identifier) ? Project::loadProjectWithId(identifier) : Project::projectForId(identifier);
            if (project)
                insertInProjects(project, m_projects.size());
        }
        return true;
    }
    if (m_projects.isEmpty())
        return false;
    // The projects are all here already: putting each one into its own place renews its delegate
    // and its table entries.
    for (qsizetype i = 0; i < m_projects.size(); ++i)
        replaceObjectInProjectsAtIndex(i, m_projects[i]);
    return true;
}

QList<ProjectPtr> Client::allProjects()
{
    // Loads only when none is held; a list that is partly loaded is answered as it stands.
    if (m_projects.isEmpty() && !m_projectIds.isEmpty())
        loadProjects();
    return m_projects;
}

QList<ProjectPtr> Client::loadedProjects()
{
    // Built anew on each call, in the order of the identifiers. A project held here without a
    // listed identifier drops out.
    m_projects.clear();
    for (const QString &identifier : std::as_const(m_projectIds)) {
        if (const ProjectPtr project = Project::projectForId(identifier))
            insertInProjects(project, m_projects.size());
    }
    return m_projects;
}

// Answers the listed projects that can be found, and on the way takes them into m_projects. A
// project whose client identifier matches no entry in the class-wide table is claimed by this
// client and written to disk at once, so the claim survives a restart.
QList<ProjectPtr> Client::specProjects()
{
    m_clientsProjects.clear();
    QList<ProjectPtr> found;
    for (const QString &identifier : std::as_const(m_projectIds)) {
        const ProjectPtr project = Project::projectForId(identifier);
        if (!project)
            continue;
        // Judged before the insertion below gives the project this client's identifier.
        const bool orphan = !clientForId(project->clientIdentifier());
        if (!m_projects.contains(project)) {
            // Another object may already be held under this identifier; it is replaced in its
            // place, so the project is not listed twice.
            const qsizetype index = indexOfObjectWithIdentifier(m_projects, identifier);
            if (index >= 0)
                replaceObjectInProjectsAtIndex(index, project);
            else
                insertInProjects(project, found.size());
        }
        if (orphan) {
            project->setClientIdentifier(m_uniqueIdentifier);
            project->writeProjectToDisk();
        }
        found.append(project);
    }
    return found;
}

// Enters the project in the class-wide project table, adopts it, places it in the list and
// notifies observers. The index should lie between 0 and the list's size, where the size appends.
// m_projectIds is not touched, so callers that need the identifier listed add it themselves.
void Client::insertInProjects(const ProjectPtr &project, qsizetype index)
{
    if (!project)
        return;
    Project::addProject(project);
    adoptProject(project);
    if (index >= 0 && index <= m_projects.size())
        m_projects.insert(index, project);
    else
        qCWarning(lcModel, "can't insert project at index %d when array size is only %d", int(index), int(m_projects.size()));
    notifyKeyedRelationshipValueAdded(this, ChangeNotifications::RelationshipValueAdded, QVariant::fromValue(project), quint32(index));
}

// The new project may be the one already in that place, which is how loadProjects uses it. A null
// project or a place outside the list is ignored. Unlike adoptProject, this leaves the project's
// client identifier alone.
void Client::replaceObjectInProjectsAtIndex(qsizetype index, const ProjectPtr &project)
{
    if (!project || index < 0 || index >= m_projects.size())
        return;
    Project::replaceProject(project.get(), project);
    project->setDelegate(this);
    addProject(project);
    m_projects[index] = project;
    notifyKeyedRelationshipValueAdded(this, ChangeNotifications::RelationshipValueAdded, QVariant::fromValue(project), quint32(index));
}

void Client::removeInProjects(const ProjectPtr &project, qsizetype index)
{
    if (!project)
        return;
    // Observers are told first, while the project is still in the list and the tables. The index
    // is only passed on to them; the removal itself goes by identifier and by object.
    notifyKeyedRelationshipValueRemoved(this, ChangeNotifications::RelationshipValueRemoved, QVariant::fromValue(project), quint32(index));
    Project::removeProject(project.get());
    removeProject(project.get());
    m_projectIds.removeOne(project->uniqueIdentifier());
    m_projects.removeOne(project);
    if (project->delegate() == this)
        project->setDelegate(nullptr);
}

void Client::insertInProjectIds(const QString &identifier, qsizetype index)
{
    // QList::insert needs an index within the list, so the one given goes through clampedIndex
    // first.
    m_projectIds.insert(clampedIndex(index, m_projectIds.size()), identifier);
}

void Client::insertInDeletedProjectsIds(const QString &identifier, qsizetype index)
{
    // A null identifier names no project and is not recorded.
    if (identifier.isNull())
        return;
    m_deletedProjectsIds.insert(clampedIndex(index, m_deletedProjectsIds.size()), identifier);
}

void Client::removeInDeletedProjectsIds(qsizetype index)
{
    if (index >= 0 && index < m_deletedProjectsIds.size())
        m_deletedProjectsIds.removeAt(index);
}

// Looks only among this client's own projects, not in the class-wide project table; an unknown
// identifier gives null.
ProjectPtr Client::projectForId(const QString &identifier) const
{
    return m_clientsProjects.value(identifier);
}

void Client::addProject(const ProjectPtr &project)
{
    // An empty identifier would make all such projects share one key, so it is refused and logged.
    if (!project || project->uniqueIdentifier().isEmpty()) {
        qCWarning(lcModel) << "server: tried to insert nil project or nil projectId key into client dictionary";
        return;
    }
    m_clientsProjects.insert(project->uniqueIdentifier(), project);
}

void Client::removeProject(const Project *project)
{
    if (project)
        m_clientsProjects.remove(project->uniqueIdentifier());
}

void Client::changeProjectsClientIdentifiersTo(const QString &identifier)
{
    // Reaches the loaded projects only. Those not loaded yet get the identifier when
    // insertInProjects adopts them.
    for (const ProjectPtr &project : std::as_const(m_projects))
        project->setClientIdentifier(identifier);
}

bool Client::writeProjectsToDisk()
{
    QDir().mkpath(ClientList::rootDirectory());
    QDir().mkpath(ClientList::savePath());
    QDir().mkpath(Project::projectSavePath());
    bool written = true;
    // The write stands left of &&, so every project is still written after one has failed; the
    // answer tells whether all succeeded.
    for (const ProjectPtr &project : std::as_const(m_projects))
        written = project->writeProjectToDisk() && written;
    return written;
}

// Goes by the listed identifiers, so projects that are not held here are deleted too. A project
// whose copy can't be written keeps its live file. The lists themselves stay as they are.
void Client::deleteProjects()
{
    for (const QString &identifier : std::as_const(m_projectIds)) {
        if (const ProjectPtr project = Project::projectForId(identifier)) {
            // The live file goes only once its copy is in the deleted folder.
            if (project->writeProjectToDeleteDirectory())
                project->deleteFromDisk();
        }
    }
}

void Client::sortProjectsWithKey(const QString &name)
{
    // Adopted projects all carry this client's identifier, so comparing by it would order nothing.
    if (name.startsWith(ClientIdentifierComparisonPrefix))
        return;
    // A name without a known comparison leaves the order unchanged. Once all projects are loaded,
    // the sorted order is also the one that dictionary stores.
    if (const Project::Comparison comparison = Project::comparisonNamed(name))
        Project::sortProjects(m_projects, comparison);
}

// --- Project numbers ---

bool Client::perClientCounter() const
{
    // A setting of 1 lets each client count its own projects; with any other value all clients
    // share the counter of the client list.
    return Defaults::standard().integerForKey(ProjectNumbersIncrementSelectionKey) == 1;
}

// Takes the next number and stores it in the same step, so two calls give two numbers: a counter
// of "41" gives "42", then "43". The counter changes in memory only; nothing is written to disk
// here.
QString Client::nextProjectNumber()
{
    ClientList &list = ClientList::sharedInstance();
    const QString counter = perClientCounter() ? m_lastProjectNumber : list.lastProjectNumber();
    // Widened to 64 bits before the addition, so a counter of 2147483647 goes on to 2147483648
    // instead of overflowing.
    const QString next = QString::number(qint64(leadingIntValue(counter)) + 1);
    if (perClientCounter())
        m_lastProjectNumber = next;
    else
        list.setLastProjectNumber(next);
    return next;
}

// Makes the given number the last one used and adds nothing itself: after "17", nextProjectNumber
// answers "18". A text that yields 0, such as one without a leading number, leaves the counter
// alone.
void Client::incrementLastProjectNumber(const QString &number)
{
    const int value = leadingIntValue(number);
    if (value == 0)
        return;
    if (perClientCounter())
        m_lastProjectNumber = QString::number(value);
    else
        ClientList::sharedInstance().setLastProjectNumber(QString::number(value));
}

// --- Rate group, timers, check-out ---

const GroupRate *Client::groupRate() const
{
    // The client keeps just the identifier and looks the group up on each call, so the pointer
    // should be fetched again rather than kept.
    return m_groupRateIdentifier.isNull() ? nullptr : GroupRateHooks::current().groupRateForId(m_groupRateIdentifier);
}

void Client::setGroupRate(const GroupRate *group)
{
    // Null removes the group. The client list is written at once, since the identifier is stored
    // in the clients file.
    m_groupRateIdentifier = group ? group->uniqueIdentifier() : QString();
    notifyKeyedPropertyValueChanged(this, CK::GroupRate);
    ClientList::sharedInstance().writeToDisk();
}

void Client::removeGroupRate()
{
    setGroupRate(nullptr);
}

QVariant Client::rateForConnectedUserInfo(const QVariantMap &userInfo) const
{
    // Falls back to the default group when the client has none or its group is no longer found. An
    // invalid value means that there is no default either.
    const GroupRate *group = groupRate();
    if (!group)
        group = GroupRateHooks::current().defaultGroupRate();
    return group ? group->rateForConnectedUserInfo(userInfo) : QVariant();
}

bool Client::checkTimerRunning() const
{
    // Asks the loaded projects only; nothing is loaded for it.
    return std::any_of(m_projects.cbegin(), m_projects.cend(), [](const ProjectPtr &project) { return project->timerRunning(); });
}

void Client::stopAllTimers(QObject *sender)
{
    for (const ProjectPtr &project : std::as_const(m_projects)) {
        if (project->timerRunning())
            project->stopAllTimers(sender);
    }
}

void Client::startTimer(QObject *sender, const QString &user, const QString &userId)
{
    // The timer goes to the last project of the list, so the current sort order decides which one
    // that is. Without projects nothing starts.
    if (!m_projects.isEmpty())
        m_projects.last()->startTimer(sender, user, userId);
}

// Finds the newest entry by position: the last event of the last project, or that event's last
// child if it has children. Null means that there is no project or no event. The pointer is not
// owned by the caller.
JobEventGroup *Client::lastJobEvent()
{
    loadProjects();
    if (m_projects.isEmpty() || m_projects.last()->jobEvents().isEmpty())
        return nullptr;
    const JobEventPtr &event = m_projects.last()->jobEvents().last();
    return event->children().isEmpty() ? event.get() : event->children().last().get();
}

void Client::setCheckedout(bool checkedout)
{
    for (const ProjectPtr &project : std::as_const(m_projects))
        project->setCheckedout(checkedout);
}

// --- Merge ---

bool Client::mergeWithClient(Client &other)
{
    // Moves everything from the other client to this one and leaves the other empty. A failed
    // write does not stop the merge; it only turns the answer to false. Taking the other client
    // out of the client list and the class-wide table is up to the caller. Merging a client with
    // itself has to end here, or the clearing at the end would empty it.
    if (&other == this)
        return true;
    bool written = true;

    // Projects: every listed one moves and names this client from now on.
    other.loadProjects();
    const QList<ProjectPtr> projects = other.m_projects;
    for (const ProjectPtr &project : projects) {
        // Taken from the other client's lookup before insertInProjects makes this client the
        // delegate. That change also keeps the other client's destructor from clearing the
        // delegate.
        other.removeProject(project.get());
        if (!m_projects.contains(project))
            insertInProjects(project, m_projects.size());
        written = project->writeProjectToDisk() && written;
    }
    // Covers listed projects that could not be loaded as well, so they stay listed under this
    // client.
    for (const QString &identifier : std::as_const(other.m_projectIds)) {
        if (!m_projectIds.contains(identifier))
            m_projectIds.append(identifier);
    }
    for (const QString &identifier : std::as_const(other.m_deletedProjectsIds))
        insertInDeletedProjectsIds(identifier, m_deletedProjectsIds.size());

    // Documents: each is rewritten with this client's identifier. Ours are read first,
    // or the moved ones would stand in for them.
    invoices();
    estimates();
    statements();
    invoiceReminders();
    const auto moveDocuments = [&](const QList<ArchivedInvoicePtr> &documents, void (Client::*insert)(const ArchivedInvoicePtr &, qsizetype),
                                   const QList<ArchivedInvoicePtr> &mine) {
        // The parameter mine refers to this client's own list, so its size is read afresh for each
        // document and every one is appended: with 2 of our own, the moved ones go to places 2, 3
        // and on.
        for (const ArchivedInvoicePtr &document : documents) {
            (this->*insert)(document, mine.size());
            QString error;
            if (!document->writeToDisk(&error)) {
                qCWarning(lcModel).noquote() << u"server: couldn't write document %1: %2"_s.arg(document->uniqueIdentifier(), error);
                written = false;
            }
        }
    };
    moveDocuments(other.invoices(), &Client::insertInInvoices, m_invoices);
    moveDocuments(other.estimates(), &Client::insertInEstimates, m_estimates);
    moveDocuments(other.statements(), &Client::insertInStatements, m_statements);
    moveDocuments(other.invoiceReminders(), &Client::insertInInvoiceReminders, m_invoiceReminders);
    // Identifiers already listed are passed over, so no document is named twice.
    for (const QString &identifier : std::as_const(other.m_invoiceIds)) {
        if (!m_invoiceIds.contains(identifier))
            m_invoiceIds.append(identifier);
    }

    // Payments travel with their allocations, which name invoices, not clients.
    const QList<PaymentPtr> payments = other.payments();
    // Our payments are loaded before the others are added to them. The final && stops at a failed
    // write of ours, so the other client's file is then left unwritten and still holds the
    // payments.
    if (!payments.isEmpty()) {
        clientPayments().payments();
        for (const PaymentPtr &payment : payments)
            insertObjectInPaymentsAtIndex(payment, -1);
        // The list shrinks with each removal, so the first entry is taken until none is left. The
        // local list keeps the payments alive meanwhile.
        while (!other.clientPayments().payments().isEmpty())
            other.removeObjectFromPaymentsAtIndex(0);
        // Ours first: the payments are in a file before the other file lets them go.
        written = writePaymentsToDisk() && other.writePaymentsToDisk() && written;
    }

    // Emptied so that the other client no longer names what now belongs to this one, should its
    // record be written again.
    other.m_projects.clear();
    other.m_projectIds.clear();
    other.m_deletedProjectsIds.clear();
    other.m_invoiceIds.clear();
    other.m_invoices.clear();
    other.m_estimates.clear();
    other.m_statements.clear();
    other.m_invoiceReminders.clear();
    return written;
}

// --- Scripting ---

std::optional<qsizetype> Client::objectSpecifier() const
{
    // The answer is the client's current place in the shared list, so it holds only until that
    // list changes. A client that is not in the list has no place.
    const QList<ClientEntryPtr> &clients = ClientList::sharedInstance().clients();
    for (qsizetype i = 0; i < clients.size(); ++i) {
        if (clients[i].get() == this)
            return i;
    }
    return std::nullopt;
}

bool Client::delegateHandlesKey(const QString &key) const
{
    return hasKey(key);
}
