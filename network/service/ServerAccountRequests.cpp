// The requests that read and change a client's account (its documents and payments) and
// the number the next invoice takes.

#include "network/service/ServerController.h"

#include "foundation/numbers/DecimalUtils.h"
#include "foundation/numbers/NumberVariant.h"
#include "foundation/objects/DataManager.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/AccountActivity.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/ArchivedStatement.h"
#include "model/accounts/InvoiceReminder.h"
#include "model/accounts/JUVPayment.h"
#include "model/accounts/JUVPaymentAllocation.h"
#include "model/clients/Client.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/jobevents/JobEventKeys.h"
#include "network/NetLogging.h"
#include "network/rules/PermissionRuleKeys.h"
#include "network/service/AllocationLedger.h"
#include "network/service/EveryClientProxy.h"
#include "network/service/ProjectWrites.h"
#include "network/service/ServerRequestLookups.h"
#include "network/wire/ZYREncrypt.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/projects/ProjectSpec.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <optional>

namespace {

// The copy of an activity that travels, kept alive by the activity that holds it.
ArchivablePtr travellingCopy(const AccountActivityPtr &activity)
{
    // The result uses the shared pointer's aliasing form: it points at the copy but counts as one
    // more reference to the activity. The copy is therefore not deleted through this pointer, and
    // holding it is enough to keep the activity alive too. An absent activity, or a network
    // version that is not archivable, gives null, which callers must skip.
    auto *copy = activity ? dynamic_cast<Archivable *>(activity->networkVersion()) : nullptr;
    return copy ? ArchivablePtr(activity, copy) : nullptr;
}

// Packs the travelling copies into one archive and encrypts it under the account activity
// password. An activity without a travelling copy is dropped, so the peer may get fewer entries
// than the list holds. An empty list still becomes an archive of an empty list; callers that push
// to a requester test for that case themselves and send empty bytes or nothing instead.
QByteArray encryptedActivities(const QList<AccountActivityPtr> &activities)
{
    QVariantList copies;
    for (const AccountActivityPtr &activity : activities) {
        if (const ArchivablePtr copy = travellingCopy(activity))
            copies.append(QVariant::fromValue(copy));
    }
    QString error;
    const QByteArray archive = KeyedArchiver::archivedValue(copies, &error);
    if (archive.isEmpty())
        qCWarning(lcNetServer).noquote() << "server: the account activities cannot be archived:" << error;
    return ZYREncrypt::encryptBytes(archive, ZYREncrypt::password(ZYREncrypt::Role::AccountActivity));
}

// An invoice number as a peer sends it: a whole number or the text of one.
bool isInvoiceNumber(const QVariant &value)
{
    // Text must parse in full: "12" passes, "12a" does not. Other kinds pass when converting to a
    // whole number loses nothing: 12.0 equals 12 and passes, 12.5 equals no whole number and
    // fails. A Bool is left at false, since it would otherwise convert to 0 or 1. Zero passes and
    // negative numbers do not.
    bool whole = false;
    if (value.typeId() == QMetaType::QString)
        value.toString().toLongLong(&whole);
    else if (value.typeId() != QMetaType::Bool)
        whole = value.canConvert<qlonglong>() && value.toDouble() == double(value.toLongLong());
    return whole && value.toLongLong() >= 0;
}

// The fields of an activity's information dictionary that the service reads itself.
const QString ActivityTypeField = QStringLiteral("activityType");
// Carried both by an activity's dictionary and by each entry of its allocation list, where it
// names the allocation.
const QString ActivityIdField = QStringLiteral("uniqueIdentifier");
const QString ActivityClientField = QStringLiteral("clientIdentifier");
const QString ActivityStatusField = QStringLiteral("status");
const QString ActivityAllocationsField = QStringLiteral("paymentAllocations");
const QString ActivityNumberField = QStringLiteral("invoiceNumber");
// Not in documentPeerFields() on purpose of its handling: takeDocumentValue() treats it apart,
// because it changes the paid state of the billed job events along with the document.
const QString DocumentPaidField = QStringLiteral("paid");
// Read from an entry of the allocation list: the document that the allocation pays. When given, it
// must be the document being replaced.
const QString AllocationInvoiceField = QStringLiteral("invoiceIdentifier");
// The one amount of a document that is put to the AllocationLedger before it changes, and the one
// that takeDocumentValue() follows with a new status. The two taxes are amounts as well, but are
// not handed to the ledger.
const QString DocumentAmountField = QStringLiteral("invoiceAmount");

// The kinds of value a peer may give a field of an activity.
enum class ActivityValue { Text, Date, Amount, Number, Flag };

// The fields a peer may change on a stored document. Identity, kind, status, allocations,
// the stored renderings and the billed events are the service's own.
const QHash<QString, ActivityValue> &documentPeerFields()
{
    // The keys double as the property names given to takeValueForKey() and setValuesForKeys(), and
    // the kind decides both the check and the conversion of the value. A key added here becomes
    // changeable at once through takeValue(), takeDocumentValue() and replaceDocument(); a key not
    // listed makes the whole request fail.
    static const QHash<QString, ActivityValue> fields{
        {QStringLiteral("notes"), ActivityValue::Text},    {QStringLiteral("projectNumber"), ActivityValue::Text},
        {QStringLiteral("date"), ActivityValue::Date},     {QStringLiteral("dueDate"), ActivityValue::Date},
        {ActivityNumberField, ActivityValue::Number},      {DocumentAmountField, ActivityValue::Amount},
        {QStringLiteral("taxes1"), ActivityValue::Amount}, {QStringLiteral("taxes2"), ActivityValue::Amount},
    };
    return fields;
}

// Used for the change of a single field. A payment replaced whole does not pass through this
// table: it is rebuilt from its dictionary and judged by paymentRefusal().
const QHash<QString, ActivityValue> &paymentPeerFields()
{
    static const QHash<QString, ActivityValue> fields{
        {QStringLiteral("notes"), ActivityValue::Text},
        {QStringLiteral("dateReceived"), ActivityValue::Date},
        {QStringLiteral("amount"), ActivityValue::Amount},
    };
    return fields;
}

// Tests the type as well as the value, so that activityPropertyValue() can convert without
// failing. An invalid variant counts as text, which lets a peer send no value for a text field,
// while the other kinds all need a real one.
bool fitsActivityValue(ActivityValue kind, const QVariant &value)
{
    switch (kind) {
    case ActivityValue::Text:
        return !value.isValid() || value.typeId() == QMetaType::QString;
    case ActivityValue::Date:
        return value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid();
    // NaN and infinity are numbers by type, so they need a test of their own: sums and comparisons
    // of amounts would give no usable result with them.
    case ActivityValue::Amount:
        return isNumber(value) && value.typeId() != QMetaType::Bool && std::isfinite(value.toDouble());
    case ActivityValue::Number:
        return isInvoiceNumber(value);
    // A peer may send a flag as a Bool or as a number, but then just 0 or 1; a 2 is refused rather
    // than read as true.
    case ActivityValue::Flag:
        return value.typeId() == QMetaType::Bool || (isNumber(value) && (value.toDouble() == 0 || value.toDouble() == 1));
    }
    return false;
}

// The value as the activity's property takes it.
QVariant activityPropertyValue(ActivityValue kind, const QVariant &value)
{
    // Expects a value that fitsActivityValue() has accepted for the same kind; it does no checking
    // itself.
    switch (kind) {
    case ActivityValue::Amount:
        return value.toDouble();
    // Invoice numbers are kept as text. Text is trimmed and otherwise left as sent, so " 42 "
    // becomes "42" and "007" keeps its zeros, while the number 42.0 becomes "42".
    case ActivityValue::Number:
        return value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString::number(value.toLongLong());
    case ActivityValue::Flag:
        return value.toBool();
    default:
        return value;
    }
}

// The peer's values for a document, each of its field's kind; nothing when one is not.
std::optional<QVariantMap> documentValues(const QVariantMap &values, bool reminder)
{
    // All or nothing: one unknown key, one value of the wrong kind, or an amount for a reminder
    // rejects the whole map, so a caller never applies half a change. For a reminder, {notes,
    // invoiceAmount} gives nothing although the notes alone would pass. An empty map is a success
    // with no values, which is why the result is an optional and not just a map.
    QVariantMap taken;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // The end test must stay first in the condition below, since the iterator is dereferenced
        // for the kind right after it.
        const auto field = documentPeerFields().constFind(it.key());
        if (field == documentPeerFields().cend() || !fitsActivityValue(*field, it.value()) || (reminder && *field == ActivityValue::Amount))
            return std::nullopt;
        taken.insert(it.key(), activityPropertyValue(*field, it.value()));
    }
    return taken;
}

// Finds an activity among the client's own, so an identifier that belongs to another client's
// activity gives null. An empty identifier is turned away first, so that it cannot match an object
// that has none.
AccountActivityPtr activityOf(Client &client, const QString &identifier)
{
    if (identifier.isEmpty())
        return nullptr;
    return objectWithIdentifier(client.accountActivities(), identifier);
}

// A text field of a dictionary; null when it is absent or no text.
QString textField(const QVariantMap &values, const QString &field)
{
    // A value of another type is not converted: the number 5 gives a null string and not "5".
    // Callers compare the result with an identifier, and a null string equals just an empty one.
    const QVariant value = values.value(field);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Whether a field the dictionary may leave out names what it must, when it is there.
bool namesWhenGiven(const QVariantMap &values, const QString &field, const QString &expected)
{
    // Leaving the field out passes, a wrong name fails. A field that is there but holds no text
    // reads as empty, so it fails against any expected name that is not empty.
    return !values.contains(field) || textField(values, field) == expected;
}

// The client a replacement or deletion is for: the one named, else (for none or All
// Clients) the one the activity's dictionary names.
ClientPtr changedClient(const QString &identifier, const QVariantMap &info)
{
    // An identifier that is given but unknown also falls back to the dictionary's client, just as
    // an empty one does. The result can be null, so callers test it before they look for the
    // activity.
    const ClientEntryPtr entry = identifier.isEmpty() ? nullptr : Client::clientForId(identifier);
    if (!entry || entry->isAllClient())
        return requestedClient(textField(info, ActivityClientField));
    return std::dynamic_pointer_cast<Client>(entry);
}

// Nothing is returned for empty data, for data that does not decrypt, and for a value that is not
// a dictionary, so callers have a single failure to handle.
std::optional<QVariantMap> activityInfo(const QByteArray &data)
{
    const std::optional<QVariant> info = data.isEmpty() ? std::nullopt : ZYREncrypt::decryptData(data, ZYREncrypt::password(ZYREncrypt::Role::AccountActivity));
    if (!info || info->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return info->toMap();
}

// A document a peer sent, whose identifier names a folder of its own.
ArchivedInvoicePtr peerDocument(const ArchivablePtr &object)
{
    // Statements and reminders pass here as well, since they derive from ArchivedInvoice. Callers
    // that need one kind must ask isOfKind() themselves.
    auto document = std::dynamic_pointer_cast<ArchivedInvoice>(object);
    return document && document->folderPath() ? document : nullptr;
}

// Documents a peer sends are read with the class-wide tables closed: copies.
ArchivedInvoicePtr encryptedPeerDocument(const QByteArray &data)
{
    if (data.isEmpty())
        return nullptr;
    // Needs its name: it works for as long as it lives, and a nameless temporary would be gone
    // before the archive is read on the next line. It lasts until the document has been unpacked.
    // A caller that wants the document stored must enter it with addArchivedInvoice() afterwards.
    const DataManager::ClosedToAdditions closed;
    const std::optional<QVariant> object = ZYREncrypt::decryptData(data, ZYREncrypt::password(ZYREncrypt::Role::Project), ArchivedInvoice::archiveClassNames());
    return object ? peerDocument(object->value<ArchivablePtr>()) : nullptr;
}

// The counterpart of encryptedPeerDocument() for a document that arrives as a bare archive, as
// insertInInvoices() gets it. Both end in peerDocument(), so the same demand for a folder holds.
ArchivedInvoicePtr archivedPeerDocument(const QByteArray &data)
{
    if (data.isEmpty())
        return nullptr;
    const DataManager::ClosedToAdditions closed;
    return peerDocument(KeyedUnarchiver::unarchivedObject(data, ArchivedInvoice::archiveClassNames()));
}

QString refusalText(const char *text)
{
    // The text is looked up with its %1 still in place; callers fill that in with arg() on the
    // result. The context name is part of the lookup, so changing it would lose the translations
    // filed under it.
    return QCoreApplication::translate("AccountChanges", text);
}

// Why a payment a peer describes may not enter the client's account: it names another
// client, its identifier is taken (other than by the payment it replaces), an allocation
// has no identifier of its own, or what it allocates does not fit the client's documents.
// Read as a copy, so nothing enters the tables before it is checked.
NetRefusal paymentRefusal(Client &client, const QVariantMap &info, const JUVPayment *replaced)
{
    // Client and type may be left out of the dictionary, but when they are there they must agree
    // with the client the request names and with the payment type.
    if (!namesWhenGiven(info, ActivityClientField, client.uniqueIdentifier()) || !namesWhenGiven(info, ActivityTypeField, AccountActivity::ActivityTypePayment))
        return refusalText("The payment is not one of this client.");
    const DataManager::ClosedToAdditions closed;
    // Copy linking reads the payment without tying it to the stored invoices. The real payment is
    // made from the same dictionary with Stored linking by the caller, and just after this
    // function has returned no refusal.
    const PaymentPtr copy = JUVPayment::initWithDictionary(info, AllocationLinking::Copy);
    const QString identifier = copy ? copy->uniqueIdentifier() : QString();
    // The rule depends on the case. A new payment needs an identifier that no activity of this
    // client has; a replacement must keep the identifier of the payment it replaces, so P1 can be
    // replaced by P1 but not by P2.
    if (identifier.isEmpty() || (replaced ? identifier != replaced->uniqueIdentifier() : activityOf(client, identifier) != nullptr))
        return refusalText("The payment has no identifier of its own.");
    // These identifiers are already in the class-wide table but will be free once the old payment
    // goes, so the new one may use them again. For a new payment the set stays empty and any known
    // allocation identifier is a clash.
    QSet<QString> replacedAllocations;
    for (const PaymentAllocationPtr &allocation : replaced ? replaced->paymentAllocations() : QList<PaymentAllocationPtr>())
        replacedAllocations.insert(allocation->uniqueIdentifier());
    // Catches two allocations of the same payment that share an identifier, which the class-wide
    // table cannot show because neither of them is in it yet.
    QSet<QString> seen;
    for (const PaymentAllocationPtr &allocation : copy->paymentAllocations()) {
        const QString allocationId = allocation->uniqueIdentifier();
        if (allocationId.isEmpty() || seen.contains(allocationId)
            || (JUVPaymentAllocation::paymentAllocationWithIdentifier(allocationId) && !replacedAllocations.contains(allocationId)))
            return refusalText("An allocation of the payment has no identifier of its own.");
        seen.insert(allocationId);
    }
    // The ledger weighs the client's account as it would stand with this payment in it. Its
    // refusal is passed on unchanged, so an empty result here is what lets the payment in.
    AllocationLedger ledger(client);
    ledger.setPayment(*copy);
    return ledger.refusal();
}

// Invoices keep their allocations in their own files too: those a payment change touched
// are written, so the next start does not link a payment that is gone.
void writeInvoices(const QList<ArchivedInvoicePtr> &invoices)
{
    for (const ArchivedInvoicePtr &invoice : invoices)
        invoice->writeToDisk();
}

// What a status change of an invoice does, first matching row first: the status it takes
// and the paid state its billed job events take (none: they are left alone). A change no
// row names lets the invoice work its status out from its allocations. Re-opening a
// canceled invoice leaves its events invoiced: only a paid invoice has paid events.
struct StatusRule
{
    // The status the document has now, or AnyStatus for a row that applies whatever it is.
    int from;
    int to;
    // Without a value the paid state of the events is not touched, and then the requester needs no
    // right to change them either: replaceDocument() asks changeableEvents() just when there is a
    // value.
    std::optional<int> jobEventPaid;
};

// Must differ from every real status code, as it is matched against the table's first column and
// not against a document.
constexpr int AnyStatus = -1;

// Returns a row of a static table, so the pointer stays valid and the caller owns nothing. Null
// means that no row names the change: Paid to Paid has none, for instance, and the document then
// works its status out itself. Open to Paid finds a row without a paid state, so the status is set
// and the events are left alone.
const StatusRule *statusRule(int from, int to)
{
    using S = AccountActivity::Status;
    static const StatusRule rules[] = {
        {AnyStatus, S::Canceled, JobEventGroup::Unbilled},
        {S::Canceled, S::Open, JobEventGroup::Invoiced},
        {S::Canceled, S::Paid, JobEventGroup::Paid},
        {S::Open, S::Paid, std::nullopt},
        {S::Paid, S::Open, std::nullopt},
    };
    for (const StatusRule &rule : rules) {
        if ((rule.from == AnyStatus || rule.from == from) && rule.to == to)
            return &rule;
    }
    return nullptr;
}

// The stored job events a document names, when every project and job event it names is
// its client's; nothing otherwise. An event found nowhere was deleted and is left out.
std::optional<QList<JobEventGroup *>> documentEvents(const ArchivedInvoice &document, const Client &client)
{
    // Looked up first so that the projects' job events are in the class-wide table.
    for (const QString &identifier : document.projectIDs()) {
        // A project that is not found is passed over here, as its events are below.
        // commitRefusal() is stricter and refuses a document whose project is gone.
        const ProjectPtr project = requestedProject(identifier);
        if (project && project->clientIdentifier() != client.uniqueIdentifier())
            return std::nullopt;
    }
    // An empty list and nothing mean different things: the list is empty when the document names
    // no events or when all of them were deleted, and nothing means that some work is not this
    // client's.
    QList<JobEventGroup *> events;
    for (const QString &identifier : document.jobEventIDs()) {
        JobEventGroup *found = JobEventGroup::jobEventForId(identifier);
        if (!found)
            continue;
        // An event that exists but has no owning project cannot be shown to be this client's, so
        // it fails the document just as another client's event does.
        const Project *owner = owningProject(*found);
        if (!owner || owner->clientIdentifier() != client.uniqueIdentifier())
            return std::nullopt;
        events.append(found);
    }
    return events;
}

QByteArray encryptedAccountClientSpec(Client &client)
{
    return ZYREncrypt::encryptObject(QVariant::fromValue<ArchivablePtr>(clientSpec(client)), ZYREncrypt::password(ZYREncrypt::Role::ClientList));
}

bool writeClientList()
{
    return ClientList::sharedInstance().writeToDisk();
}

// The kinds of stored document a peer sets whole.
enum class DocumentKind { Invoice, Estimate, Statement, Reminder };

// The list of a client that keeps documents of one kind.
struct DocumentList
{
    // Fetches the list by value, so an index found in it refers to the client's list as it was at
    // that moment.
    QList<ArchivedInvoicePtr> (Client::*documents)();
    // Takes the index first and the document second, the other way round from insert below.
    void (Client::*replace)(qsizetype, const ArchivedInvoicePtr &);
    void (Client::*insert)(const ArchivedInvoicePtr &, qsizetype);
};

const DocumentList &documentList(DocumentKind kind)
{
    // Indexed by the value of DocumentKind, so the rows must stand in the order of its
    // enumerators: Statement is 2 and takes the third row. A new kind needs its row at the same
    // place.
    static const DocumentList lists[] = {
        {&Client::invoices, &Client::replaceObjectInInvoicesAtIndex, &Client::insertInInvoices},
        {&Client::estimates, &Client::replaceObjectInEstimatesAtIndex, &Client::insertInEstimates},
        {&Client::statements, &Client::replaceObjectInStatementsAtIndex, &Client::insertInStatements},
        {&Client::invoiceReminders, &Client::replaceObjectInInvoiceRemindersAtIndex, &Client::insertInInvoiceReminders},
    };
    return lists[int(kind)];
}

// Does not tell an invoice from an estimate: for either kind it accepts any document that is
// neither statement nor reminder. setDocument() then sets the estimate flag from the kind asked
// for, while commitDocument() and insertInInvoices() read isEstimate() from the document.
bool isOfKind(const ArchivedInvoice &document, DocumentKind kind)
{
    const bool statement = dynamic_cast<const ArchivedStatement *>(&document) != nullptr;
    const bool reminder = dynamic_cast<const InvoiceReminder *>(&document) != nullptr;
    switch (kind) {
    case DocumentKind::Statement:
        return statement;
    case DocumentKind::Reminder:
        return reminder;
    default:
        return !statement && !reminder;
    }
}

// The account requests that change a client's account. Each request is one member, so
// what the service checks before a change has one place per request; a refused request
// changes, writes and pushes nothing. The pushes do not answer the request: the answer of
// a push that answers would stand for the request's own.
class AccountChanges
{
public:
    explicit AccountChanges(ServerController &service)
        : m_service(service)
    {
    }

    // Success is an empty refusal. The dictionary is read twice, first as a copy to judge it and
    // then as the stored payment, so that a refused payment leaves no trace in the invoices.
    NetRefusal insertNewPayment(const NetRequestContext &context, const QByteArray &data, const QString &clientId);
    // Sets one field of an activity. It takes no request context because it pushes nothing to
    // anyone; true says that the value was accepted and its file written.
    bool takeValue(const QString &activityId, const QVariant &value, const QString &key, const QString &clientId);
    // Checks what payments and documents have in common and then hands over to replacePayment() or
    // replaceDocument(). Those change and write the activity itself; the client's status, the
    // client list and the pushes are left to this method.
    NetRefusal replace(const NetRequestContext &context, const QString &activityId, const QByteArray &data, const QString &clientId);
    // Deletes any kind of activity. Deleting an invoice or an estimate makes its job events
    // unbilled again, and the last invoice number may be given back.
    bool remove(const NetRequestContext &context, const QByteArray &data, const QString &clientId);
    // Stores a document sent whole, either in place of the client's document with the same
    // identifier or as a new one at the end of its list. The job events it names are checked for
    // their client but not marked.
    bool setDocument(const NetRequestContext &context, DocumentKind kind, const QByteArray &data, const QString &clientId);
    bool takeDocumentValue(const NetRequestContext &context, const QString &documentId, const QString &clientId, const QVariant &value, const QString &key);
    // Takes a document out of the client's invoices or estimates. Unlike remove(), it leaves the
    // paid state of the job events and the next invoice number as they are.
    bool removeDocument(const NetRequestContext &context, const QString &documentId, const QString &clientId, bool isEstimate);
    bool insertInInvoices(const QByteArray &data, const QByteArray &specData);
    // Stores a filled document, marks exactly the events it lists invoiced, leaves its
    // projects open or refreshes them and advances the next number past an invoice's, as
    // one change written before the answer; refused whole, nothing changed, when a listed
    // event is gone, billed or changed since its stamp in `fillData`, or the number is taken.
    NetRefusal commitDocument(const NetRequestContext &context, const QByteArray &data, const QString &clientId, const QByteArray &fillData);

private:
    // Changes nothing stored. It adds the document's events to `events` in the order listed; after
    // a refusal the list may be filled in part and must not be used.
    NetRefusal commitRefusal(const NetRequestContext &context, const ArchivedInvoice &document, DocumentKind kind, Client &client, const QVariantMap &stamps,
                             QList<JobEventGroup *> &events) const;
    // Adds to `changed` each activity the requester has to reload: the new payment and the
    // invoices it or its predecessor pays.
    NetRefusal replacePayment(Client &client, const PaymentPtr &payment, const QVariantMap &info, QList<AccountActivityPtr> &changed);
    NetRefusal replaceDocument(const NetRequestContext &context, Client &client, const ArchivedInvoicePtr &document, const QVariantMap &info,
                               QList<AccountActivityPtr> &changed);
    // The requester gets the client's activities, and the client's change reaches who
    // shows it.
    void answerAccount(const NetRequestContext &context, Client &client);
    // Builds the client's spec at the time of the call, so it belongs after updateClientStatus();
    // called earlier, it would send the old status.
    void announceClient(const NetRequestContext &context, Client &client);
    // The job events of the client's document, when the requester may change their paid
    // state; nothing otherwise.
    std::optional<QList<JobEventGroup *>> changeableEvents(const NetRequestContext &context, const ArchivedInvoice &document, Client &client) const;
    // Gives the events a paid state, recomputes and writes their projects, and tells every
    // client that sees them of each event.
    bool setJobEventsPaid(const NetRequestContext &context, const QList<JobEventGroup *> &events, int paidState);
    // Tells the requester, and every other client that sees them, of each event and of each
    // of their projects as they stand.
    void announceEvents(const NetRequestContext &context, const QList<JobEventGroup *> &events);

    // Held by reference, so the service must outlive this object. It is the one member, which
    // means nothing is remembered between two requests.
    ServerController &m_service;
};

void AccountChanges::answerAccount(const NetRequestContext &context, Client &client)
{
    // The requester gets empty bytes when no activity is left, for instance after the last one was
    // deleted, so that it can empty its list.
    const QList<AccountActivityPtr> activities = client.accountActivities();
    m_service.requester(context).setAccountActivities(activities.isEmpty() ? QByteArray() : encryptedActivities(activities));
    announceClient(context, client);
}

void AccountChanges::announceClient(const NetRequestContext &context, Client &client)
{
    EveryClientProxy(m_service, context, client.uniqueIdentifier(), EveryClientProxy::Answering::Nothing).clientChanged(encryptedAccountClientSpec(client));
}

std::optional<QList<JobEventGroup *>> AccountChanges::changeableEvents(const NetRequestContext &context, const ArchivedInvoice &document, Client &client) const
{
    // Decides for the whole document: a single event that the requester may not change gives
    // nothing, and no event is touched in either case. Callers ask this before their first change,
    // so they can still refuse.
    std::optional<QList<JobEventGroup *>> events = documentEvents(document, client);
    if (!events) {
        qCWarning(lcNetServer).noquote() << "server: document" << document.uniqueIdentifier() << "names work of another client";
        return std::nullopt;
    }
    for (const JobEventGroup *event : std::as_const(*events)) {
        if (!m_service.mayChangeJobEvent(context, *event, JobEventKeys::JobEventPaid))
            return std::nullopt;
    }
    return events;
}

bool AccountChanges::setJobEventsPaid(const NetRequestContext &context, const QList<JobEventGroup *> &events, int paidState)
{
    // Each project is collected once, so a document with fifty events of two projects costs two
    // writes and not fifty. An event without an owning project takes its new state but adds no
    // project to write.
    QList<Project *> projects;
    for (JobEventGroup *event : events) {
        event->setJobEventPaid(paidState);
        if (Project *owner = owningProject(*event); owner && !projects.contains(owner))
            projects.append(owner);
    }
    bool written = true;
    // The status is worked out after all events have their new state; done inside the loop above,
    // it would be based on a project changed in part.
    for (Project *project : std::as_const(projects)) {
        project->updateProjectStatus();
        // The write stands before the && so that it runs even after an earlier failure: one
        // project that cannot be written does not keep the following ones from being saved.
        written = project->writeProjectToDisk() && written;
    }
    if (!written)
        qCWarning(lcNetServer).noquote() << "server: couldn't write the projects of the job events of a document";
    announceEvents(context, events);
    return written;
}

void AccountChanges::announceEvents(const NetRequestContext &context, const QList<JobEventGroup *> &events)
{
    // Collected while the events are sent, so each project is sent once, after all of its events.
    QList<Project *> projects;
    for (const JobEventGroup *event : events) {
        Project *owner = owningProject(*event);
        // Empty for an event without a parent.
        const QString parent = event->parent() ? event->parent()->uniqueIdentifier() : QString();
        EveryClientProxy(m_service, context, owner ? owner->clientIdentifier() : QString(), EveryClientProxy::Answering::Nothing)
            .replaceJobEventWithId(event->uniqueIdentifier(), parent, qint64(-1), KeyedArchiver::archivedData(*jobEventSpec(*event)));
        if (owner && !projects.contains(owner))
            projects.append(owner);
    }
    // The project list shows the status and totals the events' paid states give their projects.
    for (Project *project : std::as_const(projects)) {
        EveryClientProxy(m_service, context, project->clientIdentifier(), EveryClientProxy::Answering::Nothing)
            .projectChanged(KeyedArchiver::archivedData(*projectSpec(*project)), project->clientIdentifier());
    }
}

NetRefusal AccountChanges::insertNewPayment(const NetRequestContext &context, const QByteArray &data, const QString &clientId)
{
    const ClientPtr client = requestedClient(clientId);
    const std::optional<QVariantMap> info = activityInfo(data);
    if (!client || !info)
        return refusalText("The payment or its client could not be found.");
    // Must come before the payment is made with Stored linking below, because that is the step
    // that ties it to the client's invoices.
    if (NetRefusal refused = paymentRefusal(*client, *info, nullptr)) {
        qCInfo(lcNetServer).noquote() << "server: refused a payment for" << clientId << "-" << *refused;
        return refused;
    }
    QList<ArchivedInvoicePtr> paid;
    // Fills `paid` with the invoices that the allocations reached. They must be written below,
    // since each invoice keeps its allocations in its own file too.
    const PaymentPtr payment = JUVPayment::initWithDictionary(*info, AllocationLinking::Stored, &paid);
    client->insertObjectInPaymentsAtIndex(payment, -1);
    // Comes after the payment is in the list, so that the status counts it, and before the client
    // list is written.
    client->updateClientStatus();
    bool written = writeClientList();
    written = client->writePaymentsToDisk() && written;
    writeInvoices(paid);
    answerAccount(context, *client);
    return written ? NetRefusal() : refusalText("The payment could not be saved.");
}

bool AccountChanges::takeValue(const QString &activityId, const QVariant &value, const QString &key, const QString &clientId)
{
    const ClientPtr client = requestedClient(clientId);
    const AccountActivityPtr activity = client ? activityOf(*client, activityId) : nullptr;
    if (!activity)
        return false;
    const auto document = std::dynamic_pointer_cast<ArchivedInvoice>(activity);
    // Whatever is not a document is held to the payment fields, so "notes" works for both, while
    // "dueDate" is refused for a payment and "amount" for a document.
    const QHash<QString, ActivityValue> &fields = document ? documentPeerFields() : paymentPeerFields();
    const auto field = fields.constFind(key);
    if (field == fields.cend() || !fitsActivityValue(*field, value) || (document && document->isReminder() && *field == ActivityValue::Amount))
        return false;
    // The ledger gets the new amount and is asked before the activity changes, so a refused amount
    // needs no undoing. For a document's taxes no amount is entered, and the ledger judges the
    // account as it stands.
    if (*field == ActivityValue::Amount) {
        AllocationLedger ledger(*client);
        const Decimal amount = makeDecimalFromNumber(value);
        if (document && key == DocumentAmountField)
            ledger.setDocumentAmount(activityId, amount);
        else if (!document)
            ledger.setPaymentAmount(activityId, amount);
        if (const NetRefusal refused = ledger.refusal()) {
            qCInfo(lcNetServer).noquote() << "server: refused" << key << "of" << activityId << "-" << *refused;
            return false;
        }
    }
    if (!activity->takeValueForKey(activityPropertyValue(*field, value), key))
        return false;
    // A new amount may settle the document, or no longer.
    if (document && *field == ActivityValue::Amount)
        document->updateStatus();
    // A document has a file of its own; payments are written together for the client.
    return document ? document->writeToDisk() : client->writePaymentsToDisk();
}

NetRefusal AccountChanges::replace(const NetRequestContext &context, const QString &activityId, const QByteArray &data, const QString &clientId)
{
    const std::optional<QVariantMap> info = activityInfo(data);
    const ClientPtr client = info ? changedClient(clientId, *info) : nullptr;
    const AccountActivityPtr activity = client ? activityOf(*client, activityId) : nullptr;
    // `activity` stands first because it can be set just when the client and the dictionary are
    // there too, which is what allows *info to be read after it. The identifier and the type may
    // be left out, but a payment cannot be replaced by a dictionary that calls itself an invoice.
    if (!activity || !namesWhenGiven(*info, ActivityIdField, activityId) || !namesWhenGiven(*info, ActivityTypeField, activity->activityType()))
        return refusalText("The account activity could not be found; perhaps another user deleted it.");
    // Filled by the two methods below with what the change touched, which can be more than the one
    // activity named in the request.
    QList<AccountActivityPtr> changed;
    NetRefusal refused;
    if (const auto payment = std::dynamic_pointer_cast<JUVPayment>(activity))
        refused = replacePayment(*client, payment, *info, changed);
    else if (const auto document = std::dynamic_pointer_cast<ArchivedInvoice>(activity))
        refused = replaceDocument(context, *client, document, *info, changed);
    else
        refused = refusalText("The account activity cannot be changed.");
    if (refused) {
        qCInfo(lcNetServer).noquote() << "server: refused a change of" << activityId << "-" << *refused;
        return refused;
    }
    // Done here for both kinds, after the replacement has changed the account, so that the list
    // written next and the spec sent afterwards show the same status.
    client->updateClientStatus();
    const bool written = writeClientList();
    // The requester gets just the activities that changed, not the whole account as
    // answerAccount() sends it.
    m_service.requester(context).replaceAccountActivitiesWithData(encryptedActivities(changed));
    announceClient(context, *client);
    return written ? NetRefusal() : refusalText("The change could not be saved.");
}

NetRefusal AccountChanges::replacePayment(Client &client, const PaymentPtr &payment, const QVariantMap &info, QList<AccountActivityPtr> &changed)
{
    QVariantMap values = info;
    // A dictionary may leave its identifier out; filling it in makes the new payment keep the old
    // one's, which paymentRefusal() demands of a replacement.
    values.insert(ActivityIdField, payment->uniqueIdentifier());
    const qsizetype at = indexOfObjectWithIdentifier(client.payments(), payment->uniqueIdentifier());
    if (at < 0)
        return refusalText("The payment could not be found; perhaps another user deleted it.");
    // The last point at which the request can be refused without a trace: the next step takes the
    // old allocations off their invoices.
    if (NetRefusal refused = paymentRefusal(client, values, payment.get()))
        return refused;
    // The invoices the old allocations paid change as well as those the new ones pay.
    QList<ArchivedInvoicePtr> touched = payment->unlinkAllocations();
    // Adds the invoices the new allocations pay to those the old ones paid. When a payment moves
    // from invoice A to invoice B, both end up in the list, and both are written and sent, so A
    // stops showing money it no longer has.
    const PaymentPtr fresh = JUVPayment::initWithDictionary(values, AllocationLinking::Stored, &touched);
    client.replaceObjectInPaymentsAtIndex(at, fresh);
    changed.append(fresh);
    for (const ArchivedInvoicePtr &invoice : std::as_const(touched))
        changed.append(invoice);
    writeInvoices(touched);
    return client.writePaymentsToDisk() ? NetRefusal() : refusalText("The payment could not be saved.");
}

NetRefusal AccountChanges::replaceDocument(const NetRequestContext &context, Client &client, const ArchivedInvoicePtr &document, const QVariantMap &info,
                                           QList<AccountActivityPtr> &changed)
{
    // One answer for every dictionary that is malformed or names something of another client or
    // document.
    const NetRefusal unfit = refusalText("The change does not fit the document.");
    if (!namesWhenGiven(info, ActivityClientField, client.uniqueIdentifier()))
        return unfit;
    // The identity fields have been checked by now and are taken out, because documentValues()
    // refuses each key it does not list. The status and the allocations are taken out below for
    // the same reason.
    QVariantMap values = info;
    for (const QString &field : {ActivityIdField, ActivityTypeField, ActivityClientField})
        values.remove(field);
    // A status is one of the three codes; reminders have none and ignore it.
    const QVariant sentStatus = values.take(ActivityStatusField);
    // Has no value when the status is absent or is not a whole number. The test below tells the
    // two apart by sentStatus: an absent status is fine, an unreadable one is refused.
    const std::optional<int> status = wholeNumberValue(sentStatus);
    const bool reminder = document->isReminder();
    if (!reminder && sentStatus.isValid() && (!status || *status < AccountActivity::Open || *status > AccountActivity::Canceled))
        return unfit;

    // The allocations named must be payments' of this client that pay this document.
    bool allocationsGiven = values.contains(ActivityAllocationsField);
    // A list that is absent and a list that is empty differ: without the key the document keeps
    // its allocations, with an empty list it loses them all. That is why `allocationsGiven` is
    // noted before the key is taken out.
    const QVariant allocationList = values.take(ActivityAllocationsField);
    if (allocationsGiven && allocationList.typeId() != QMetaType::QVariantList)
        return unfit;
    const QList<PaymentPtr> payments = client.payments();
    QList<std::pair<JUVPaymentAllocation *, QVariantMap>> named;
    for (const QVariant &entry : allocationList.toList()) {
        const QVariantMap allocation = entry.toMap();
        // Reminders have no allocations, so a single entry is enough to refuse the change; an
        // empty list for a reminder passes.
        if (entry.typeId() != QMetaType::QVariantMap || reminder || !namesWhenGiven(allocation, AllocationInvoiceField, document->uniqueIdentifier()))
            return unfit;
        JUVPaymentAllocation *stored = JUVPaymentAllocation::paymentAllocationWithIdentifier(textField(allocation, ActivityIdField));
        // An allocation that is no longer stored is left out and not refused, so a change made
        // from a slightly old view of the account still goes through with the rest.
        if (!stored)
            continue;
        // The stored allocation is what counts, not what the dictionary says of it: it must hang
        // on a payment of this client and pay this very document. Otherwise a request could move
        // another document's money.
        if (!stored->payment() || indexOfObjectWithIdentifier(payments, stored->payment()->uniqueIdentifier()) < 0
            || stored->invoiceIdentifier() != document->uniqueIdentifier())
            return unfit;
        named.append({stored, allocation});
    }
    const std::optional<QVariantMap> fields = documentValues(values, reminder);
    if (!fields)
        return unfit;
    // Null for a reminder, for a dictionary without a status and for a change that statusRule()
    // does not list. In these cases a document other than a reminder works out its status at the
    // end.
    const StatusRule *rule = !reminder && status ? statusRule(document->status(), *status) : nullptr;
    // A canceled document bills nothing: what payments allocated to it is theirs again,
    // unallocated.
    if (rule && rule->to == AccountActivity::Canceled) {
        allocationsGiven = true;
        named.clear();
    }
    if (!reminder) {
        // All parts of the change are entered before the ledger is asked, so they are judged
        // together. A lower invoice amount sent along with a lower allocation is weighed as one
        // result, not as an amount that is too small for the old allocation.
        AllocationLedger ledger(client);
        const QString identifier = document->uniqueIdentifier();
        // An amount sent back unchanged is not entered as a change.
        if (fields->contains(DocumentAmountField) && fields->value(DocumentAmountField).toDouble() != document->invoiceAmount())
            ledger.setDocumentAmount(identifier, makeDecimalFromNumber(fields->value(DocumentAmountField)));
        if (rule)
            ledger.setDocumentStatus(identifier, rule->to);
        if (allocationsGiven) {
            // Stored allocations that the request names. Those of the document that are not among
            // them count as removed, which for a canceled document means all of them, since
            // `named` was emptied above.
            QSet<QString> kept;
            for (const auto &[stored, allocation] : std::as_const(named)) {
                kept.insert(stored->uniqueIdentifier());
                if (allocation.contains(QStringLiteral("amount")))
                    ledger.setAllocationAmount(stored->uniqueIdentifier(), makeDecimalFromNumber(allocation.value(QStringLiteral("amount"))));
            }
            for (const PaymentAllocationPtr &old : document->paymentAllocations()) {
                if (!kept.contains(old->uniqueIdentifier()))
                    ledger.removeAllocation(old->uniqueIdentifier());
            }
        }
        if (NetRefusal refused = ledger.refusal())
            return refused;
    }
    std::optional<QList<JobEventGroup *>> events;
    // The events are looked up just when the rule gives them a paid state, so after this line
    // `events` has a value exactly in that case. This is the last check: up to here nothing has
    // been changed.
    if (rule && rule->jobEventPaid && !(events = changeableEvents(context, *document, client)))
        return refusalText("The work the document bills may not be changed by this user.");

    if (reminder) {
        document->setValuesForKeys(*fields);
        changed.append(document);
        return document->writeToDisk() ? NetRefusal() : refusalText("The document could not be saved.");
    }

    // Starts as the allocations the document has, so that a change which does not mention them
    // gives the same ones back below.
    QList<PaymentAllocationPtr> allocations = document->paymentAllocations();
    if (allocationsGiven) {
        allocations.clear();
        for (const auto &[stored, allocation] : std::as_const(named)) {
            stored->takeValuesFromDictionary(allocation);
            stored->addPaymentAllocationToPayment();
            // The raw pointer from the class-wide table becomes an owning one here, sharing the
            // count with the other holders of the allocation.
            allocations.append(stored->shared_from_this());
        }
        // The document still returns its old allocations, as the new list is set further down.
        // What is in the old list but not in the new one is taken off its payment, so that the
        // payment can spend the amount elsewhere.
        for (const PaymentAllocationPtr &old : document->paymentAllocations()) {
            if (!allocations.contains(old))
                old->removePaymentAllocationFromPayment();
        }
        for (const PaymentAllocationPtr &allocation : std::as_const(allocations))
            JUVPaymentAllocation::addPaymentAllocation(allocation.get());
    }
    // Notes are cleared first, so a dictionary without notes leaves the document with none. Any
    // other field left out keeps its stored value.
    document->setNotes(QString());
    document->setValuesForKeys(*fields);
    document->setPaymentAllocations(allocations);

    if (rule) {
        document->setStatus(rule->to);
        // The paid state can be read without a test, because `events` is set just when the rule
        // has one.
        if (events)
            setJobEventsPaid(context, *events, *rule->jobEventPaid);
        // Paid, or open again, its work keeps its paid state; the panes showing that work
        // and its projects follow the document all the same.
        else if (const std::optional<QList<JobEventGroup *>> billed = documentEvents(*document, client))
            announceEvents(context, *billed);
    } else {
        // Works from the allocations and amounts set above and must therefore come after them.
        document->updateStatus();
    }
    bool written = document->writeToDisk();
    changed.append(document);
    // Payments are written as well, since the allocations changed above belong to them.
    written = client.writePaymentsToDisk() && written;
    return written ? NetRefusal() : refusalText("The document could not be saved.");
}

bool AccountChanges::remove(const NetRequestContext &context, const QByteArray &data, const QString &clientId)
{
    const std::optional<QVariantMap> info = activityInfo(data);
    const ClientPtr client = info ? changedClient(clientId, *info) : nullptr;
    // The shared pointer keeps the activity alive after the client's list has let go of it, as its
    // kind, estimate flag and number are still read after the removal.
    const AccountActivityPtr activity = client ? activityOf(*client, textField(*info, ActivityIdField)) : nullptr;
    // Stricter than replace(): the dictionary must state the type here, and it must be the stored
    // activity's. A deletion that leaves the type out is refused.
    if (!activity || textField(*info, ActivityTypeField) != activity->activityType()) {
        if (info && textField(*info, ActivityTypeField) == AccountActivity::ActivityTypePayment)
            qCInfo(lcNetServer) << "server: couldn't find index to remove payment";
        return false;
    }
    bool written = true;
    const QString identifier = activity->uniqueIdentifier();
    if (const auto payment = std::dynamic_pointer_cast<JUVPayment>(activity)) {
        // Comes before the payment leaves the list: the invoices lose its allocations and are
        // written without them.
        writeInvoices(payment->unlinkAllocations());
        client->removeObjectFromPaymentsAtIndex(indexOfObjectWithIdentifier(client->payments(), identifier));
        client->updateClientStatus();
        written = client->writePaymentsToDisk();
    } else if (const auto document = std::dynamic_pointer_cast<ArchivedInvoice>(activity)) {
        // True for invoices and estimates, the two kinds whose job events go back to unbilled and
        // whose number can be reclaimed.
        const bool billed = !document->isReminder() && !document->isStatement();
        std::optional<QList<JobEventGroup *>> events;
        // Checked before anything is removed, so a user who may not change one of the events
        // leaves the document and all its events as they were.
        if (billed && !(events = changeableEvents(context, *document, *client)))
            return false;
        if (billed)
            written = setJobEventsPaid(context, *events, JobEventGroup::Unbilled);
        client->removeFromInvoiceIds(identifier);
        if (document->isReminder())
            client->removeInInvoiceReminders(document, indexOfObjectWithIdentifier(client->invoiceReminders(), identifier));
        else if (document->isStatement())
            client->removeInStatements(document, indexOfObjectWithIdentifier(client->statements(), identifier));
        else if (document->isEstimate())
            client->removeInEstimates(document, indexOfObjectWithIdentifier(client->estimates(), identifier));
        // The invoice list moves the folder into "Deleted" itself.
        if (billed && !document->isEstimate())
            client->removeInInvoices(document, indexOfObjectWithIdentifier(client->invoices(), identifier));
        else
            written = ArchivedInvoice::removeArchivedInvoice(document) && written;
        // The last number given out is given again. Reminders carry their invoice's
        // number and statements none of the invoices', so only those two reclaim theirs.
        if (billed) {
            // Despite its name, lastInvoiceNumber() holds the number to be given out next. With 43
            // stored, deleting number 42 satisfies 42 == 43 - 1 and sets it back to 42. Deleting
            // number 40 changes nothing, because 41 and 42 have been given out since.
            const std::optional<qint64> number = document->number();
            const QVariant last = ClientList::sharedInstance().lastInvoiceNumber();
            if (number.has_value() && isInvoiceNumber(last) && number.value() == last.toLongLong() - 1)
                ClientList::sharedInstance().setLastInvoiceNumber(number.value());
        }
    }
    client->updateClientStatus();
    written = writeClientList() && written;
    answerAccount(context, *client);
    return written;
}

NetRefusal AccountChanges::commitRefusal(const NetRequestContext &context, const ArchivedInvoice &document, DocumentKind kind, Client &client,
                                         const QVariantMap &stamps, QList<JobEventGroup *> &events) const
{
    // The checks run from the cheap and general to the costly: permission, identifier, projects,
    // events, and last the invoice numbers of all clients. The first one that fails gives the
    // answer.
    const UserPermissions permissions = m_service.permissionsFor(context);
    // Estimates have a permission of their own; a statement needs the one for invoices.
    if (permissions.forbids(kind == DocumentKind::Estimate ? PermissionRuleKeys::CreateEstimates : PermissionRuleKeys::CreateInvoices))
        return refusalText("You are not permitted to make this document.");
    const QString identifier = document.uniqueIdentifier();
    if (identifier.isEmpty() || ArchivedInvoice::archivedInvoiceForId(identifier))
        return refusalText("Another stored document has the identifier of this one.");
    // Looked up first so that the projects' job events are in the class-wide table.
    for (const QString &projectId : document.projectIDs()) {
        const ProjectPtr project = requestedProject(projectId);
        // A project that is gone refuses the commit, whereas documentEvents() would pass over it:
        // here the project is about to be changed and written.
        if (!project || project->clientIdentifier() != client.uniqueIdentifier())
            return refusalText("A project of this document is gone or belongs to another client.");
    }
    // Sets, not lists: a document may list 10,000 events of 500 projects.
    const QStringList projectIds = document.projectIDs();
    // Every project in this set has passed the client test above, so an event whose owner is in
    // the set is this client's without another look.
    const QSet<QString> documentProjects(projectIds.cbegin(), projectIds.cend());
    QSet<QString> listed;
    for (const QString &eventId : document.jobEventIDs()) {
        if (listed.contains(eventId))
            return refusalText("The document lists a job event twice.");
        listed.insert(eventId);
        JobEventGroup *event = JobEventGroup::jobEventForId(eventId);
        const Project *owner = event ? owningProject(*event) : nullptr;
        if (!event || !owner || !documentProjects.contains(owner->uniqueIdentifier()))
            return refusalText("The job event %1 is gone; perhaps another user deleted it.").arg(eventId);
        const QString name = event->jobEventName();
        // Keeps the same work from being billed twice when two users make a document from it at
        // the same time: the first commit marks the event, and the second finds it no longer
        // unbilled.
        if (event->jobEventPaid() != JobEventGroup::Unbilled)
            return refusalText("The job event \"%1\" was billed meanwhile.").arg(name);
        // The stamp is the event's last change as it was when the document was filled, and any
        // difference refuses. An event without a stamp gives an invalid date and is refused too,
        // so a request with empty fill data can succeed just for a document that lists no events.
        const QDateTime stamp = stamps.value(eventId).toDateTime();
        if (!stamp.isValid() || stamp != event->lastModifiedDate())
            return refusalText("The job event \"%1\" changed since the document was made.").arg(name);
        if (!m_service.mayChangeJobEvent(context, *event, JobEventKeys::JobEventPaid))
            return refusalText("You are not permitted to bill the job event \"%1\".").arg(name);
        // Reached when the event has passed all tests, so the caller can mark it without asking
        // again.
        events.append(event);
    }
    if (kind == DocumentKind::Invoice) {
        const QVariant number = document.invoiceNumber();
        if (!isInvoiceNumber(number))
            return refusalText("The document has no invoice number.");
        // No number is stored twice, whatever client the other invoice is of.
        for (const ClientEntryPtr &entry : Client::clientsDict()) {
            // Entries that are no real client have no invoices and are passed over. Estimates and
            // statements are not compared, since just the invoices of each client are searched.
            const auto each = std::dynamic_pointer_cast<Client>(entry);
            if (!each)
                continue;
            for (const ArchivedInvoicePtr &stored : each->invoices()) {
                if (stored->invoiceNumber() == document.invoiceNumber())
                    return refusalText("The invoice number %1 is taken.").arg(document.invoiceNumber());
            }
        }
    }
    return {};
}

NetRefusal AccountChanges::commitDocument(const NetRequestContext &context, const QByteArray &data, const QString &clientId, const QByteArray &fillData)
{
    const ClientPtr client = requestedClient(clientId);
    const ArchivedInvoicePtr document = encryptedPeerDocument(data);
    // Empty fill data reads as no stamps at all, which is valid; data that is there but cannot be
    // read leaves no value and fails the test below.
    const std::optional<QVariantMap> stamps = fillData.isEmpty() ? std::optional<QVariantMap>(QVariantMap()) : KeyedUnarchiver::unarchivedDictionary(fillData);
    if (!client || !document || !stamps || isOfKind(*document, DocumentKind::Reminder))
        return refusalText("The document or its client could not be found.");
    // Taken from the document itself, as the request does not name a kind. Statements are sorted
    // out by their class first, then the estimate flag decides; reminders were refused just above.
    const DocumentKind kind = isOfKind(*document, DocumentKind::Statement) ? DocumentKind::Statement
        : document->isEstimate()                                           ? DocumentKind::Estimate
                                                                           : DocumentKind::Invoice;
    QList<JobEventGroup *> events;
    if (NetRefusal refused = commitRefusal(context, *document, kind, *client, *stamps, events)) {
        qCInfo(lcNetServer).noquote() << "server: refused to commit document" << document->uniqueIdentifier() << "-" << *refused;
        return refused;
    }
    // The client named in the request replaces whatever the peer's copy says. The copy's
    // allocations are dropped, since no stored payment can pay a document whose identifier is new,
    // and the status is then worked out without them.
    document->setClientIdentifier(client->uniqueIdentifier());
    document->setPaymentAllocations({});
    document->updateStatus();

    // The document's file first: until the client lists it, a written file is no stored data.
    if (!document->writeToDisk())
        return refusalText("The document could not be saved.");
    // Undoes the write above; each failure from here on must call it before it returns.
    auto forgetFile = [&] { ArchivedInvoice::removeArchivedInvoice(document); };

    // The events, project by project, each project written with its marks or taken back.
    QList<Project *> projects;
    // Goes by the projects the document names and not by its events, so a project without a listed
    // event has its status refreshed and is written as well.
    for (const QString &projectId : document->projectIDs()) {
        if (Project *project = requestedProject(projectId).get(); project && !projects.contains(project))
            projects.append(project);
    }
    const QVariant leave = Defaults::standard().objectForKey(QStringLiteral("leaveProjectsOpenAfterInvoicing"));
    // A setting that is absent or is not a number counts as off.
    const bool leaveOpen = isNumber(leave) && leave.toLongLong() == 1;
    // What a project was before its marks. It is taken before the first change and holds all that
    // takeBack needs to restore the project in memory.
    struct Before
    {
        Project *project;
        QList<std::pair<JobEventGroup *, int>> paid;
        int status;
    };
    // Projects already written by this commit. Restoring them takes a second write, unlike the
    // project whose own write failed.
    QList<Before> written;
    // Each event's project looked up once, not once for each project.
    QHash<const Project *, QList<JobEventGroup *>> eventsOf;
    // Each event has an owning project here, because commitRefusal() refused the document
    // otherwise.
    for (JobEventGroup *event : std::as_const(events))
        eventsOf[owningProject(*event)].append(event);
    // Captures nothing and gets its snapshot as an argument, so it can be copied into the function
    // handed to Change::write() below.
    auto takeBack = [](const Before &before) {
        for (const auto &[event, paid] : before.paid)
            event->setJobEventPaid(paid);
        before.project->setProjectStatus(before.status);
    };
    auto takeBackWritten = [&] {
        for (const Before &before : std::as_const(written)) {
            takeBack(before);
            before.project->writeProjectToDisk();
        }
    };
    for (Project *project : std::as_const(projects)) {
        Before before{project, {}, project->projectStatus()};
        for (JobEventGroup *event : std::as_const(eventsOf[project]))
            before.paid.append({event, event->jobEventPaid()});
        // Must be made before the first change to the project: it notes the project's stamp of its
        // last change, which is put back with the rest when the write fails.
        ProjectWrites::Change change(*project);
        for (const auto &[event, paid] : std::as_const(before.paid))
            event->setJobEventPaid(-1);
        // The status follows from the events just marked, so it comes after them; the setting then
        // overrides it with Open. In the other order the recomputed status would replace the one
        // the setting asks for.
        project->updateProjectStatus();
        if (leaveOpen)
            project->setProjectStatus(Project::Open);
        // The snapshot is captured by value because an open batch keeps the function after this
        // method has returned. On a failure write() has already restored this project. If the
        // third of three fails, takeBackWritten() restores and rewrites the first two, and the
        // document's file is removed.
        if (!change.write([before, takeBack] { takeBack(before); })) {
            takeBackWritten();
            forgetFile();
            return refusalText("The projects of the document could not be saved.");
        }
        written.append(before);
    }

    // The document joins the client's account, and the next number passes the invoice's.
    const DocumentList &kept = documentList(kind);
    // The end of the list. It is kept in a variable because a failed write of the client list
    // removes the document from this same place.
    const qsizetype at = ((*client).*kept.documents)().size();
    ((*client).*kept.insert)(document, at);
    client->insertInInvoiceIds(document->uniqueIdentifier(), -1);
    // The document was read with the class-wide tables closed, so it has to be entered by hand;
    // from here on archivedInvoiceForId() finds it and its identifier counts as taken.
    ArchivedInvoice::addArchivedInvoice(document);
    ClientList &list = ClientList::sharedInstance();
    // Kept so that the old value, even an invalid one, can be put back if the client list cannot
    // be written.
    const QVariant nextBefore = list.lastInvoiceNumber();
    if (kind == DocumentKind::Invoice) {
        // Invoice 42 makes 43 the least next number: a stored 40 becomes 43, and a stored 50
        // stays, as the number never moves back here.
        const qint64 past = document->invoiceNumber().toLongLong() + 1;
        if (!isInvoiceNumber(nextBefore) || nextBefore.toLongLong() < past)
            list.setLastInvoiceNumber(past);
    }
    if (kind != DocumentKind::Estimate)
        client->updateClientStatus();
    // The write that makes the commit count. If it fails, all is undone in memory and on disk: the
    // next number, the identifier, the place in the list, the document's file and the projects.
    // The client's status comes last, so that it is worked out without the document.
    if (!writeClientList()) {
        list.setLastInvoiceNumber(nextBefore);
        client->removeFromInvoiceIds(document->uniqueIdentifier());
        switch (kind) {
        case DocumentKind::Invoice:
            client->removeInInvoices(document, at);
            break;
        case DocumentKind::Estimate:
            client->removeInEstimates(document, at);
            break;
        default:
            client->removeInStatements(document, at);
        }
        forgetFile();
        takeBackWritten();
        client->updateClientStatus();
        return refusalText("The client list could not be saved.");
    }

    // Every client that sees them learns of the events and projects as they now stand.
    const QList<AccountActivityPtr> activities = client->accountActivities();
    m_service.requester(context).setAccountActivities(activities.isEmpty() ? QByteArray() : encryptedActivities(activities));
    announceClient(context, *client);
    announceEvents(context, events);
    // announceEvents() reaches just the projects of listed events; this loop covers every project
    // of the document, including those that had their status refreshed without an event.
    for (Project *project : std::as_const(projects)) {
        EveryClientProxy(m_service, context, project->clientIdentifier(), EveryClientProxy::Answering::Nothing)
            .projectChanged(KeyedArchiver::archivedData(*projectSpec(*project)), project->clientIdentifier());
    }
    return {};
}

bool AccountChanges::setDocument(const NetRequestContext &context, DocumentKind kind, const QByteArray &data, const QString &clientId)
{
    const ClientPtr client = requestedClient(clientId);
    if (!client) {
        qCInfo(lcNetServer) << "server: refused a document for" << clientId << "- no such client";
        return false;
    }
    // Read as a copy, so the stored document with the same identifier stays in place until all
    // checks have passed.
    const ArchivedInvoicePtr document = encryptedPeerDocument(data);
    if (!document || !isOfKind(*document, kind)) {
        qCInfo(lcNetServer) << "server: refused a document for" << clientId << "- it does not read as one of the kind asked";
        return false;
    }
    const QString identifier = document->uniqueIdentifier();
    // Asked for the check alone: the events found are not changed by this request.
    if (!documentEvents(*document, *client)) {
        qCWarning(lcNetServer) << "server: refused document" << identifier << "- it names work of another client";
        return false;
    }
    const DocumentList &kept = documentList(kind);
    const QList<ArchivedInvoicePtr> list = ((*client).*kept.documents)();
    // Negative when this client has no such document in the list of this kind. The sign decides
    // below between replacing and inserting.
    const qsizetype at = indexOfObjectWithIdentifier(list, identifier);
    // A new document takes an identifier no stored document has, of any client or kind.
    if (at < 0 && ArchivedInvoice::archivedInvoiceForId(identifier)) {
        qCWarning(lcNetServer) << "server: refused document" << identifier << "- another stored document has its identifier";
        return false;
    }
    // The kind asked for overrides the flag in the peer's copy, so a document sent as an estimate
    // is stored as one whatever it says of itself.
    if (kind == DocumentKind::Invoice || kind == DocumentKind::Estimate)
        document->setIsEstimate(kind == DocumentKind::Estimate);
    document->setClientIdentifier(client->uniqueIdentifier());
    // What the client's payments allocate to it is what pays it, whatever the peer's copy
    // says: the copy's own allocations are no money received.
    QList<PaymentAllocationPtr> allocations;
    // Built anew from the stored payments. If the copy claims 100 received and the client's
    // payments allocate 40 to this identifier, the document gets the allocations worth 40. A new
    // document normally finds none.
    for (const PaymentPtr &payment : client->payments()) {
        for (const PaymentAllocationPtr &allocation : payment->paymentAllocations()) {
            if (allocation->invoiceIdentifier() == identifier)
                allocations.append(allocation);
        }
    }
    document->setPaymentAllocations(allocations);
    // Judged with the stored allocations in place, so a document that no longer fits what has been
    // paid on it is refused before it replaces the old one.
    AllocationLedger ledger(*client);
    ledger.setDocument(*document);
    if (const NetRefusal refused = ledger.refusal()) {
        qCWarning(lcNetServer).noquote() << "server: refused document" << identifier << "-" << *refused;
        return false;
    }
    // Needs the allocations set above; the status the peer sent does not survive this.
    document->updateStatus();
    if (at >= 0) {
        ((*client).*kept.replace)(at, document);
    } else {
        ((*client).*kept.insert)(document, list.size());
        // Just for a new document: a replaced one has its identifier in the client's list already.
        client->insertInInvoiceIds(identifier, -1);
    }
    ArchivedInvoice::addArchivedInvoice(document);
    bool written = document->writeToDisk();
    if (!written)
        qCWarning(lcNetServer) << "server: couldn't write document" << identifier;
    // The amount may be absent. A statement without one, or with zero, leaves the client's status
    // alone, as estimates and reminders do.
    const std::optional<Decimal> amount = document->amount();
    if (kind == DocumentKind::Invoice || (kind == DocumentKind::Statement && amount && !amount->isZero()))
        client->updateClientStatus();
    // A new invoice under a whole number moves the next number past it, as a commit does,
    // so the number is not handed out again.
    if (kind == DocumentKind::Invoice && at < 0 && isInvoiceNumber(document->invoiceNumber())) {
        ClientList &numbers = ClientList::sharedInstance();
        const qint64 past = document->invoiceNumber().toLongLong() + 1;
        // A next number that is not set or is unreadable is replaced too, so it starts right after
        // this invoice.
        if (const QVariant next = numbers.lastInvoiceNumber(); !isInvoiceNumber(next) || next.toLongLong() < past)
            numbers.setLastInvoiceNumber(past);
    }
    if (!writeClientList()) {
        qCWarning(lcNetServer) << "server: couldn't write the client list after document" << identifier;
        written = false;
    }
    // What is sent back depends on the kind: an invoice gives the requester its activities, a
    // statement or reminder also announces the client to those who show it, and an estimate sends
    // nothing.
    if (kind == DocumentKind::Invoice) {
        const QList<AccountActivityPtr> activities = client->accountActivities();
        if (!activities.isEmpty())
            m_service.requester(context).setAccountActivities(encryptedActivities(activities));
    } else if (kind != DocumentKind::Estimate) {
        answerAccount(context, *client);
    }
    return written;
}

bool AccountChanges::takeDocumentValue(const NetRequestContext &context, const QString &documentId, const QString &clientId, const QVariant &value,
                                       const QString &key)
{
    const ClientPtr client = requestedClient(clientId);
    if (client)
        client->invoices();
    const ArchivedInvoicePtr document = client && !documentId.isEmpty() ? client->invoiceForId(documentId) : nullptr;
    const bool paid = key == DocumentPaidField;
    const auto field = documentPeerFields().constFind(key);
    // Text is a stand-by kind for an unknown key, so that there is something to hold; the test
    // below refuses such a key whatever its value.
    const ActivityValue kind = paid ? ActivityValue::Flag : field != documentPeerFields().cend() ? *field : ActivityValue::Text;
    if (!document || (!paid && field == documentPeerFields().cend()) || !fitsActivityValue(kind, value))
        return false;
    if (key == DocumentAmountField) {
        AllocationLedger ledger(*client);
        ledger.setDocumentAmount(documentId, makeDecimalFromNumber(value));
        if (const NetRefusal refused = ledger.refusal()) {
            qCInfo(lcNetServer).noquote() << "server: refused the amount of" << documentId << "-" << *refused;
            return false;
        }
    }
    std::optional<QList<JobEventGroup *>> events;
    // Changing the paid flag also changes the billed job events, so the requester must be allowed
    // to change each of them. Otherwise the flag is not set either.
    if (paid && !(events = changeableEvents(context, *document, *client)))
        return false;
    if (!document->takeValueForKey(activityPropertyValue(kind, value), key))
        return false;
    if (key == DocumentAmountField)
        document->updateStatus();
    bool written = true;
    if (paid) {
        // Taking the flag back makes the events invoiced and not unbilled, because the document
        // that bills them still exists.
        written = setJobEventsPaid(context, *events, value.toBool() ? JobEventGroup::Paid : JobEventGroup::Invoiced);
        client->updateClientStatus();
    }
    // Written after the events, and the write stands before the && so that the document is saved
    // even when a project could not be.
    written = document->writeToDisk() && written;
    const NetClientProxy proxy = m_service.requester(context);
    // Sends the document as it is after the change, including a status worked out anew, and not
    // just the field that was set.
    proxy.replaceArchivedInvoiceWithId(documentId, client->uniqueIdentifier(), KeyedArchiver::archivedData(*document));
    proxy.clientChanged(encryptedAccountClientSpec(*client));
    return writeClientList() && written;
}

bool AccountChanges::removeDocument(const NetRequestContext &context, const QString &documentId, const QString &clientId, bool isEstimate)
{
    const ClientPtr client = requestedClient(clientId);
    const QList<ArchivedInvoicePtr> list = client ? (isEstimate ? client->estimates() : client->invoices()) : QList<ArchivedInvoicePtr>();
    // An empty identifier or an unknown client ends as "not found", so both are answered like a
    // document that someone else has already deleted.
    const qsizetype at = documentId.isEmpty() ? -1 : indexOfObjectWithIdentifier(list, documentId);
    if (at < 0) {
        qCInfo(lcNetServer) << (isEstimate ? "couldn't delete estimate, wrong index" : "couldn't delete invoice, wrong index");
        return false;
    }
    // Keeps the document alive once the client's list has dropped it; the removal calls below
    // still need it.
    const ArchivedInvoicePtr document = list.at(at);
    client->removeFromInvoiceIds(documentId);
    bool written = true;
    // The invoice list moves the folder into "Deleted" itself.
    if (isEstimate) {
        client->removeInEstimates(document, at);
        written = ArchivedInvoice::removeArchivedInvoice(document);
    } else {
        client->removeInInvoices(document, at);
    }
    client->updateClientStatus();
    written = writeClientList() && written;
    m_service.requester(context).removeArchivedInvoiceWithId(documentId, isEstimate);
    return written;
}

bool AccountChanges::insertInInvoices(const QByteArray &data, const QByteArray &specData)
{
    // The document comes as a bare archive and the client as a spec, of which just the identifier
    // is used: the client changed is the stored one, and the other values in the spec have no
    // effect.
    const ArchivedInvoicePtr invoice = archivedPeerDocument(data);
    const auto spec
        = specData.isEmpty() ? nullptr : std::dynamic_pointer_cast<ClientSpec>(KeyedUnarchiver::unarchivedObject(specData, ClientSpec::archiveClassNames()));
    const ClientPtr client = spec ? requestedClient(spec->uniqueIdentifier()) : nullptr;
    // Accepts plain invoices under an identifier that no stored document has. An estimate is
    // refused here, whereas setDocument() would set its flag to match the request.
    if (!client || !invoice || !isOfKind(*invoice, DocumentKind::Invoice) || invoice->isEstimate()
        || ArchivedInvoice::archivedInvoiceForId(invoice->uniqueIdentifier()))
        return false;
    // Its identifier is new, so no payment pays it yet: allocations in the peer's copy are
    // no money received.
    invoice->setPaymentAllocations({});
    // Listed and written, so the invoice is there at the next start as well.
    client->insertInInvoices(invoice, client->invoices().size());
    // The identifier goes in beside the list entry, as in setDocument() and commitDocument(), so
    // it must be entered before the client list is written.
    client->insertInInvoiceIds(invoice->uniqueIdentifier(), -1);
    const bool written = invoice->writeToDisk();
    return writeClientList() && written;
}

} // namespace

void ServerController::registerAccountRequests()
{
    namespace Ops = NetServerOps;
    // Activities travel as keyed archives: a service in a process of its own has read no
    // payment archive that would have registered their classes.
    JUVPayment::registerArchiveClasses();
    ArchivedInvoice::registerArchiveClasses();

    // An unknown client answers with empty bytes; a known client without activities answers with
    // an encrypted empty list.
    m_dispatch.handle<Ops::accountActivitiesForClientWithId>([](NetRequestContext &, const QString &clientId) {
        const ClientPtr client = requestedClient(clientId);
        return client ? encryptedActivities(client->accountActivities()) : QByteArray();
    });

    m_dispatch.handle<Ops::accountActivitiesForClientsWithIdData>([this](NetRequestContext &context, const QByteArray &data, const QString &) {
        const QVariant identifiers = data.isEmpty() ? QVariant() : KeyedUnarchiver::unarchivedValue(data).value_or(QVariant());
        // Data that is empty, unreadable or no list ends the request without an answer pushed.
        // Both list types are accepted because an archive of texts may come back as either.
        if (identifiers.typeId() != QMetaType::QVariantList && identifiers.typeId() != QMetaType::QStringList)
            return;
        const QList<AccountActivityPtr> activities = ClientList::sharedInstance().activitiesForClientsWithIds(identifiers.toStringList());
        requester(context).answering(context).setAccountActivities(activities.isEmpty() ? QByteArray() : encryptedActivities(activities));
    });

    // Sends the activities one by one, each encrypted by itself, so the peer can show them as they
    // arrive. The password is fetched once for the whole loop.
    m_dispatch.handle<Ops::beginFetchForAccountActivitiesForClientWithId>([this](NetRequestContext &context, const QString &clientId, const QString &) {
        const ClientPtr client = requestedClient(clientId);
        if (!client)
            return;
        const NetClientProxy proxy = requester(context).answering(context);
        const QString password = ZYREncrypt::password(ZYREncrypt::Role::AccountActivity);
        for (const AccountActivityPtr &activity : client->accountActivities()) {
            if (const ArchivablePtr copy = travellingCopy(activity))
                proxy.insertAccountActivity(ZYREncrypt::encryptObject(QVariant::fromValue(copy), password), clientId);
        }
    });

    // Looks the document up by its identifier alone, without a client. The stored renderings are
    // fetched by this request for one document at a time.
    m_dispatch.handle<Ops::invoiceDataForArchivedInvoiceWithId>([](NetRequestContext &, const QString &documentId, const QString &) {
        const ArchivedInvoicePtr document = documentId.isEmpty() ? nullptr : ArchivedInvoice::archivedInvoiceForId(documentId);
        if (!document)
            return QByteArray();
        const QVariantMap data{{QStringLiteral("invoiceData"), document->invoiceData()},
                               {QStringLiteral("webArchiveData"), document->webArchiveData()},
                               {QStringLiteral("persistentPDFData"), document->persistentPDFData()}};
        return ZYREncrypt::encryptObject(data, ZYREncrypt::password(ZYREncrypt::Role::AccountActivity));
    });

    m_dispatch.handle<Ops::archivedInvoicesAndEstimatesForClientWithId>([](NetRequestContext &, const QString &clientId, const QString &) {
        const ClientPtr client = requestedClient(clientId);
        if (!client)
            return QByteArray();
        // A client without documents gets a dictionary of two empty lists, which a peer can tell
        // from the empty bytes for an unknown client.
        const QVariantMap history{{QStringLiteral("invoices"), KeyedArchiver::objectList(client->invoices())},
                                  {QStringLiteral("estimates"), KeyedArchiver::objectList(client->estimates())}};
        return KeyedArchiver::archivedDictionary(history);
    });

    m_dispatch.handle<Ops::nextInvoiceNumberData>([](NetRequestContext &) {
        // The value called last is the next number to give out, so it is sent as it is, without
        // adding one. When none has been set the answer is empty bytes.
        const QVariant number = ClientList::sharedInstance().lastInvoiceNumber();
        return number.isValid() ? KeyedArchiver::archivedValue(number) : QByteArray();
    });

    m_dispatch.handle<Ops::setNextInvoiceNumberData>([](NetRequestContext &, const QByteArray &data, const QString &) {
        const QVariant number = data.isEmpty() ? QVariant() : KeyedUnarchiver::unarchivedValue(data).value_or(QVariant());
        // Text such as "51" is accepted as well as a number; anything else is ignored without an
        // answer.
        if (!isInvoiceNumber(number))
            return;
        ClientList &list = ClientList::sharedInstance();
        // A number below the next one would hand out again numbers already given.
        if (const QVariant next = list.lastInvoiceNumber(); isInvoiceNumber(next) && number.toLongLong() <= next.toLongLong()) {
            if (number.toLongLong() < next.toLongLong())
                qCInfo(lcNetServer).noquote() << "server: refused next invoice number" << number.toLongLong() << "below" << next.toLongLong();
            return;
        }
        list.setLastInvoiceNumber(number.toLongLong());
        list.writeToDisk();
    });

    // One object serves all handlers below. Each holds a shared pointer to it by value, so it
    // lives as long as any of them is registered.
    auto changes = std::make_shared<AccountChanges>(*this);
    using Context = NetRequestContext;
    m_dispatch.handle<Ops::insertNewPayment>([changes](Context &context, const QByteArray &data, const QString &clientId, const QString &) {
        return changes->insertNewPayment(context, data, clientId);
    });
    m_dispatch.handle<Ops::accountActivityWithId>([changes](Context &, const QString &activityId, const QVariant &value, const QString &key,
                                                            const QString &clientId,
                                                            const QString &) { return changes->takeValue(activityId, value, key, clientId); });
    m_dispatch.handle<Ops::replaceAccountActivityWithId>([changes](Context &context, const QString &activityId, const QByteArray &data, const QString &clientId,
                                                                   const QString &) { return changes->replace(context, activityId, data, clientId); });
    // The request has no argument for the activity: its identifier and type are read from the
    // encrypted dictionary.
    m_dispatch.handle<Ops::deleteActivityWithInfo>(
        [changes](Context &context, const QByteArray &data, const QString &clientId, const QString &) { return changes->remove(context, data, clientId); });
    m_dispatch.handle<Ops::setArchivedInvoice>([changes](Context &context, const QByteArray &data, const QString &clientId, const QString &) {
        return changes->setDocument(context, DocumentKind::Invoice, data, clientId);
    });
    m_dispatch.handle<Ops::setArchivedEstimate>([changes](Context &context, const QByteArray &data, const QString &clientId, const QString &) {
        return changes->setDocument(context, DocumentKind::Estimate, data, clientId);
    });
    m_dispatch.handle<Ops::setArchivedStatement>([changes](Context &context, const QByteArray &data, const QString &clientId, const QString &) {
        return changes->setDocument(context, DocumentKind::Statement, data, clientId);
    });
    m_dispatch.handle<Ops::setInvoiceReminder>([changes](Context &context, const QByteArray &data, const QString &clientId, const QString &) {
        return changes->setDocument(context, DocumentKind::Reminder, data, clientId);
    });
    // Here the client comes before the value and the key, while accountActivityWithId above has it
    // after them. The texts have the same type, so a mix-up in the order would still compile.
    m_dispatch.handle<Ops::archivedInvoiceWithId>([changes](Context &context, const QString &documentId, const QString &clientId, const QVariant &value,
                                                            const QString &key,
                                                            const QString &) { return changes->takeDocumentValue(context, documentId, clientId, value, key); });
    m_dispatch.handle<Ops::removeArchivedInvoiceOnServerWithId>(
        [changes](Context &context, const QString &documentId, const QString &clientId, bool isEstimate, const QString &) {
            return changes->removeDocument(context, documentId, clientId, isEstimate);
        });
    m_dispatch.handle<Ops::commitArchivedDocument>([changes](Context &context, const QByteArray &data, const QString &clientId, const QByteArray &fillData,
                                                             const QString &) { return changes->commitDocument(context, data, clientId, fillData); });
    m_dispatch.handle<Ops::insertInInvoices>(
        [changes](Context &, const QByteArray &data, const QByteArray &specData, const QString &) { return changes->insertInInvoices(data, specData); });
}
