/*
 * Serves script calls on one client by asking the client list and the data service's gateway anew,
 * keeping no client data between calls. Reads turn the projects or account activities they get
 * into object paths. Insertions check the script's values first, then the client, then any rules
 * that apply, and write only after that, so bad input changes nothing. A ScriptCall is set up
 * ahead of the write and asked afterwards for the reason of a refusal. A call that fails reports
 * it through m_object and returns an empty value or the path "/".
 */
#include "scripting/ClientAdaptor.h"

#include "documents/widgets/InvoiceCommit.h"
#include "documents/widgets/InvoiceFill.h"
#include "documents/widgets/TemplatesWindowController.h"
#include "foundation/dates/Clock.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "model/accounts/AccountActivity.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "panes/clients/ClientListController.h"
#include "scripting/ScriptCall.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptValues.h"
#include "scripting/ScriptingService.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QDBusMetaType>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Names of the rules handed to m_object.forbids(). The first guards reading the balance, the
// others guard what scripts create or fill in.
const QString DisplayBalanceRule = u"displayBalance"_s;
const QString CreateProjectsRule = u"createProjects"_s;
const QString ProjectEditsRule = u"editProjects"_s;
const QString CreateInvoicesRule = u"createInvoices"_s;
const QString CreateEstimatesRule = u"createEstimates"_s;

// The values of a document a script inserts, under their own names.
const QList<ScriptValues::Field> &newDocumentFields()
{
    // Both names of each field are the same, so insertDocument() finds the values under the names
    // the script used. The flag is true for the two dates, which are later read with toDateTime().
    static const QList<ScriptValues::Field> fields = {
        {u"Amount"_s, u"Amount"_s, false}, {u"InvoiceNumber"_s, u"InvoiceNumber"_s, false}, {u"Date"_s, u"Date"_s, true}, {u"DueDate"_s, u"DueDate"_s, true},
        {u"Notes"_s, u"Notes"_s, false},
    };
    return fields;
}

// Whether the client's account holds the document: the service answers nothing when it
// refuses one.
bool accountHolds(const QString &clientId, const QString &identifier)
{
    // A null answer counts as not held, so insertDocument() reports success only for a document it
    // has seen in the account. Entries that are no AccountActivity are passed over.
    const auto activities = NetClientController::sharedInstance().gateway().accountActivitiesForClientWithId(clientId);
    return activities && std::any_of(activities->cbegin(), activities->cend(), [&](const auto &each) {
               const auto activity = std::dynamic_pointer_cast<AccountActivity>(each);
               return activity && activity->uniqueIdentifier() == identifier;
           });
}

} // namespace

// The script object is also the QObject parent and deletes the adaptor with itself, so the adaptor
// must not be given another owner.
ClientAdaptor::ClientAdaptor(ScriptObject *object)
    : QDBusAbstractAdaptor(object)
    , m_object(*object)
{
}

// Names of blanks alone count as missing: " Ann " and "Lee" give "Ann Lee", "Ann" and "  " give
// "Ann", and two blank names give the company as it is stored.
QString ClientAdaptor::scriptName(const ClientSpec &client)
{
    const QString first = client.firstName().trimmed();
    const QString last = client.lastName().trimmed();
    if (first.isEmpty() && last.isEmpty())
        return client.clientCompany();
    if (first.isEmpty() || last.isEmpty())
        return first.isEmpty() ? last : first;
    return first + u' ' + last;
}

// Takes the client list's copy first and asks the gateway only when the list has none. On null the
// error has gone out through gone(), so callers just return and must not report a second one.
std::shared_ptr<ClientSpec> ClientAdaptor::client() const
{
    std::shared_ptr<ClientSpec> client = ClientListController::clientSpecForId(m_object.identifier());
    if (!client)
        client = NetClientController::sharedInstance().gateway().clientSpecForId(m_object.identifier());
    if (!client)
        m_object.gone(u"client"_s);
    return client;
}

QString ClientAdaptor::uniqueID() const
{
    return m_object.identifier();
}

QString ClientAdaptor::name() const
{
    const auto client = this->client();
    return client ? scriptName(*client) : QString();
}

// The balance is that of the last activity in the account, not a sum made here: activities with
// balances of 100 and then 40 answer 40. The rule is asked before anything is fetched.
QString ClientAdaptor::scriptBalance() const
{
    if (m_object.forbids(DisplayBalanceRule, u"the balance of clients is hidden"_s))
        return {};
    const auto activities = NetClientController::sharedInstance().gateway().accountActivitiesForClientWithId(m_object.identifier());
    if (!activities) {
        m_object.fail(QDBusError::NoServer, u"the data service did not answer"_s);
        return {};
    }
    // An empty account is a balance of zero, while a null list above means that no answer came.
    // The two must stay apart, or a failed request would read as a settled client.
    if (activities->isEmpty())
        return ScriptValues::decimalText(Decimal::fromInt(0));
    const auto last = std::dynamic_pointer_cast<AccountActivity>(activities->last());
    // An activity without a balance is answered with a refusal and not with zero, which a script
    // could take for a real amount.
    const std::optional<Decimal> balance = last ? last->balance() : std::nullopt;
    if (!balance) {
        m_object.refuse(u"the balance of the client is hidden"_s);
        return {};
    }
    return ScriptValues::decimalText(*balance);
}

// Serves both project properties: openOnly drops the projects whose status is not Open, and the
// service's order is kept. A client without projects gives an empty list and no error; only a null
// answer is one.
QList<QDBusObjectPath> ClientAdaptor::projectsWhere(bool openOnly) const
{
    const auto projects = NetClientController::sharedInstance().gateway().projectSpecsForClientWithId(m_object.identifier());
    if (!projects) {
        m_object.fail(QDBusError::NoServer, u"the data service did not answer"_s);
        return {};
    }
    QStringList identifiers;
    identifiers.reserve(projects->size());
    for (const auto &project : *projects) {
        if (!openOnly || project->projectStatus() == ProjectSpec::Open)
            identifiers.append(project->uniqueIdentifier());
    }
    return m_object.service().paths(ScriptingService::Kind::Project, identifiers);
}

QList<QDBusObjectPath> ClientAdaptor::projects() const
{
    return projectsWhere(false);
}

QList<QDBusObjectPath> ClientAdaptor::openProjects() const
{
    return projectsWhere(true);
}

// Picks the activities of one type out of the whole account, which holds invoices, estimates and
// payments together.
QList<QDBusObjectPath> ClientAdaptor::activities(const QString &type) const
{
    const auto activities = NetClientController::sharedInstance().gateway().accountActivitiesForClientWithId(m_object.identifier());
    if (!activities) {
        m_object.fail(QDBusError::NoServer, u"the data service did not answer"_s);
        return {};
    }
    // Estimates get the Invoice kind too, so both are served as the same sort of object and a
    // script tells them apart by IsEstimate.
    const ScriptingService::Kind kind = type == AccountActivity::ActivityTypePayment ? ScriptingService::Kind::Payment : ScriptingService::Kind::Invoice;
    QStringList identifiers;
    for (const auto &each : *activities) {
        const auto activity = std::dynamic_pointer_cast<AccountActivity>(each);
        if (activity && activity->activityType() == type)
            identifiers.append(activity->uniqueIdentifier());
    }
    // The client's identifier goes along because a document is looked up in its client's account:
    // InvoiceAdaptor searches the activities of m_object.owner().
    return m_object.service().paths(kind, identifiers, m_object.identifier());
}

QList<QDBusObjectPath> ClientAdaptor::archivedInvoices() const
{
    return activities(AccountActivity::ActivityTypeInvoice);
}

QList<QDBusObjectPath> ClientAdaptor::archivedEstimates() const
{
    return activities(AccountActivity::ActivityTypeEstimate);
}

QList<QDBusObjectPath> ClientAdaptor::payments() const
{
    return activities(AccountActivity::ActivityTypePayment);
}

// Makes an empty project first and then sends the given values one at a time as edits. Parsing,
// the client and both rules are checked before that, so these failures need no cleaning up.
QDBusObjectPath ClientAdaptor::InsertProject(const QVariantMap &values)
{
    const QDBusObjectPath none(u"/"_s);
    QString error;
    const auto edits = ScriptValues::fields(values, ScriptValues::newProjectFields(), &error);
    if (!edits) {
        m_object.invalid(error);
        return none;
    }
    const auto client = this->client();
    if (!client)
        return none;
    if (client->isAllClient()) {
        m_object.refuse(u"All Clients holds no projects of its own"_s);
        return none;
    }
    // Creating needs its own rule; the rule on edits is asked only when values were given, so a
    // script that may not edit can still insert a project without values.
    if (m_object.forbids(CreateProjectsRule, u"creating projects"_s))
        return none;
    // The values reach the new project as edits of it, which the rules may forbid.
    if (!edits->isEmpty() && m_object.forbids(ProjectEditsRule, u"editing projects"_s))
        return none;
    // The identifier of this local project names the new one from here on: in the edits, in a
    // removal and in the returned path.
    ProjectSpec fresh;
    fresh.setClientIdentifier(client->uniqueIdentifier());
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    ScriptCall call;
    if (!gateway.insertProjectOnServer(fresh, client->uniqueIdentifier(), -1)) {
        m_object.refuse(call.refused() ? call.refusal() : u"the data service did not take the new project"_s);
        return none;
    }
    // Despite its name, projectWithId() is the call that writes: it sends one value under one key.
    // Given two values of which the second is refused, the first is already stored, so the whole
    // project is removed and not just the last edit undone.
    for (const auto &[key, value] : *edits) {
        if (gateway.projectWithId(fresh.uniqueIdentifier(), client->uniqueIdentifier(), value, key))
            continue;
        // The reason is put together before the removal runs, so that it tells of the value that
        // was refused and not of the removal.
        QString reason = call.refused() ? call.refusal() : u"the data service did not take the project's %1"_s.arg(key);
        // The service makes the project with values of its own: a half-filled one goes
        // again, so that a refusal leaves nothing behind.
        if (!gateway.removeProjectWithIdOnServer(fresh.uniqueIdentifier(), client->uniqueIdentifier(), -1))
            reason += u"; the new project %1 could not be removed again"_s.arg(fresh.uniqueIdentifier());
        m_object.refuse(reason);
        return none;
    }
    // The project list shows the new project.
    if (ClientListController *list = ClientListController::sharedInstance())
        list->selectionDidChange();
    return m_object.service().path(ScriptingService::Kind::Project, fresh.uniqueIdentifier());
}

// Checks the values by hand and not through ScriptValues::fields(): a key other than the two, or a
// value that is not a string, ends the call. An Amount sent as the number 50 is refused, the text
// "50" is taken.
QDBusObjectPath ClientAdaptor::InsertPayment(const QVariantMap &values)
{
    const QDBusObjectPath none(u"/"_s);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if ((it.key() != u"Amount"_s && it.key() != u"DateReceived"_s) || it.value().typeId() != QMetaType::QString) {
            m_object.invalid(u"a payment takes Amount and DateReceived as strings, not %1"_s.arg(it.key()));
            return none;
        }
    }
    const auto amount = ScriptValues::decimal(values.value(u"Amount"_s).toString());
    // Zero is refused here along with negative amounts, as the sign is turned below: a script
    // gives "120.50" and never "-120.50".
    if (!amount || !(Decimal::fromInt(0) < *amount)) {
        m_object.invalid(u"the amount of a payment is a decimal number above zero, not \"%1\""_s.arg(values.value(u"Amount"_s).toString()));
        return none;
    }
    // The current time stands unless DateReceived is given. A date that cannot be read is an error
    // and does not fall back to now.
    QDateTime received = Clock::current().now();
    if (values.contains(u"DateReceived"_s)) {
        const auto date = ScriptValues::date(values.value(u"DateReceived"_s).toString());
        if (!date) {
            m_object.invalid(u"DateReceived must be an ISO 8601 date and time with its offset"_s);
            return none;
        }
        received = *date;
    }
    const auto client = this->client();
    if (!client)
        return none;
    if (client->isAllClient()) {
        m_object.refuse(u"All Clients takes no payments of its own"_s);
        return none;
    }
    // Money received lowers the balance: the account keeps it negative.
    const QString identifier = zyrfGenerateUniqueId();
    // An amount of "120.50" is sent as -120.50, still a Decimal and not a double. The identifier
    // is made here, so the path returned below needs no second look into the account.
    const QVariantMap payment{{u"uniqueIdentifier"_s, identifier},
                              {u"activityType"_s, AccountActivity::ActivityTypePayment},
                              {u"clientIdentifier"_s, client->uniqueIdentifier()},
                              {u"dateReceived"_s, received},
                              {u"amount"_s, QVariant::fromValue(-*amount)},
                              {u"paymentAllocations"_s, QVariantList()}};
    QString refusal;
    ScriptCall call;
    if (!NetClientController::sharedInstance().gateway().insertNewPayment(payment, client->uniqueIdentifier(), &refusal)) {
        // The gateway's own text comes first, then what the ScriptCall gathered, then a general
        // sentence, so the error is not empty.
        m_object.refuse(!refusal.isEmpty() ? refusal : call.refused() ? call.refusal() : u"the data service did not take the payment"_s);
        return none;
    }
    return m_object.service().path(ScriptingService::Kind::Payment, identifier, client->uniqueIdentifier());
}

// Shared by InsertInvoice() and InsertEstimate(). The flag chooses the rule, the gateway method
// and whether there is a due date; the checks on amount and number are the same for both.
QDBusObjectPath ClientAdaptor::insertDocument(const QVariantMap &values, bool estimate)
{
    const QDBusObjectPath none(u"/"_s);
    QString error;
    const auto fields = ScriptValues::fields(values, newDocumentFields(), &error);
    if (!fields) {
        m_object.invalid(error);
        return none;
    }
    // The parsed fields become a map so that contains() can tell a value left out, which gets a
    // default, from one given badly, which is an error.
    const QVariantMap given = [&] {
        QVariantMap map;
        for (const auto &[key, value] : *fields)
            map.insert(key, value);
        return map;
    }();
    const auto amount = ScriptValues::decimal(given.value(u"Amount"_s).toString());
    // Zero is allowed, unlike for a payment, and a missing or unreadable Amount is not: it has no
    // default.
    if (!amount || *amount < Decimal::fromInt(0)) {
        m_object.invalid(u"a document's Amount is a decimal number of zero or more, not \"%1\""_s.arg(given.value(u"Amount"_s).toString()));
        return none;
    }
    // Only a number that was given is tested: "  " is refused, while leaving InvoiceNumber out
    // takes the next number below.
    if (given.contains(u"InvoiceNumber"_s) && given.value(u"InvoiceNumber"_s).toString().trimmed().isEmpty()) {
        m_object.invalid(u"an invoice number is not empty"_s);
        return none;
    }
    if (estimate && given.contains(u"DueDate"_s)) {
        m_object.invalid(u"an estimate is not due"_s);
        return none;
    }
    const auto client = this->client();
    if (!client)
        return none;
    if (client->isAllClient()) {
        m_object.refuse(u"All Clients keeps no documents of its own"_s);
        return none;
    }
    if (m_object.forbids(estimate ? CreateEstimatesRule : CreateInvoicesRule, estimate ? u"creating estimates"_s : u"creating invoices"_s))
        return none;
    auto document = std::make_shared<ArchivedInvoice>();
    const QDateTime date = given.value(u"Date"_s, Clock::current().now()).toDateTime();
    document->setDate(date);
    // The due date counts from the document's own date and not from today: were daysUntilDue() 14,
    // a Date of 1 March would be due on 15 March. An estimate gets none.
    if (!estimate)
        document->setDueDate(given.value(u"DueDate"_s, date.addDays(InvoiceFill::daysUntilDue())).toDateTime());
    document->setInvoiceNumber(given.value(u"InvoiceNumber"_s, InvoiceFill::nextInvoiceNumber()).toString().trimmed());
    document->setInvoiceAmount(amount->toDouble());
    document->setNotes(given.value(u"Notes"_s).toString());
    document->setIsEstimate(estimate);
    document->setClientIdentifier(client->uniqueIdentifier());
    document->setClientSpec(client->uniqueIdentifier(), scriptName(*client));
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    ScriptCall call;
    const bool sent
        = estimate ? gateway.setArchivedEstimate(document, client->uniqueIdentifier()) : gateway.setArchivedInvoice(document, client->uniqueIdentifier());
    // A true answer from the gateway is not enough: the account is read again, and a document
    // missing there is reported as refused. Without this a script could be handed the path of a
    // document that was not stored.
    if (!sent || !accountHolds(client->uniqueIdentifier(), document->uniqueIdentifier())) {
        m_object.refuse(call.refused() ? call.refusal() : u"the data service did not take the document"_s);
        return none;
    }
    return m_object.service().path(ScriptingService::Kind::Invoice, document->uniqueIdentifier(), client->uniqueIdentifier());
}

QDBusObjectPath ClientAdaptor::InsertInvoice(const QVariantMap &values)
{
    return insertDocument(values, false);
}

QDBusObjectPath ClientAdaptor::InsertEstimate(const QVariantMap &values)
{
    return insertDocument(values, true);
}

// Works on the script object it is given and not on a client adaptor, so that errors go to the
// object that was called. The caller picks projects and template; a null template is allowed in
// and answered here with an error.
QDBusObjectPath ClientAdaptor::generateInvoice(ScriptObject &object, const ClientSpec &client, const QList<std::shared_ptr<ProjectSpec>> &projects,
                                               const std::shared_ptr<JUVTemplate> &jobTemplate)
{
    const QDBusObjectPath none(u"/"_s);
    if (object.forbids(CreateInvoicesRule, u"creating invoices"_s))
        return none;
    if (!jobTemplate) {
        object.fail(QDBusError::Failed, u"the template library holds no invoice template"_s);
        return none;
    }
    QString error;
    ScriptCall call;
    const std::optional<QString> stored = InvoiceCommit::fillAndCommit(projects, client, jobTemplate, false, &error);
    if (!stored) {
        // A refusal gathered during the commit is passed on as such. Otherwise the call failed,
        // with the commit's own text if it left one.
        if (call.refused())
            object.refuse(call.refusal());
        else
            object.fail(QDBusError::Failed, error.isEmpty() ? u"the invoice was not made"_s : error);
        return none;
    }
    // The invoice this commit stored, whatever else the account gained meanwhile.
    return object.service().path(ScriptingService::Kind::Invoice, *stored, client.uniqueIdentifier());
}

// Collects the client's open projects and a template, then leaves the rule check and the commit to
// generateInvoice().
QDBusObjectPath ClientAdaptor::GenerateInvoice()
{
    const QDBusObjectPath none(u"/"_s);
    const auto client = this->client();
    if (!client)
        return none;
    if (client->isAllClient()) {
        m_object.refuse(u"All Clients is no client to invoice"_s);
        return none;
    }
    const auto projects = NetClientController::sharedInstance().gateway().projectSpecsForClientWithId(client->uniqueIdentifier());
    if (!projects) {
        m_object.fail(QDBusError::NoServer, u"the data service did not answer"_s);
        return none;
    }
    QList<std::shared_ptr<ProjectSpec>> open;
    for (const auto &project : *projects) {
        if (project->projectStatus() == ProjectSpec::Open)
            open.append(project);
    }
    // Stops before the commit, so that no invoice is made from an empty list of projects.
    if (open.isEmpty()) {
        m_object.fail(QDBusError::Failed, u"the client %1 has no open projects to invoice"_s.arg(scriptName(*client)));
        return none;
    }
    const TemplatesWindowController &library = TemplatesWindowController::sharedTemplatesController();
    std::shared_ptr<JUVTemplate> jobTemplate = library.currentTemplate();
    // A current template of another type, an estimate's for instance, is passed over for the
    // library's first. That one may be null, which generateInvoice() reports.
    if (!jobTemplate || jobTemplate->templateType() != JUVTemplate::InvoiceType)
        jobTemplate = library.templateAtIndex(0);
    return generateInvoice(m_object, *client, open, jobTemplate);
}
