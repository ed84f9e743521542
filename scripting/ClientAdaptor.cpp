#include "scripting/ClientAdaptor.h"

#include "foundation/dates/Clock.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "model/accounts/AccountActivity.h"
#include "network/client/NetClientController.h"
#include "panes/clients/ClientListController.h"
#include "scripting/ScriptCall.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptValues.h"
#include "scripting/ScriptingService.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QDBusMetaType>

using namespace Qt::StringLiterals;

namespace {

const QString DisplayBalanceRule = u"displayBalance"_s;
const QString CreateProjectsRule = u"createProjects"_s;

} // namespace

ClientAdaptor::ClientAdaptor(ScriptObject *object)
    : QDBusAbstractAdaptor(object)
    , m_object(*object)
{
}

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

QString ClientAdaptor::scriptBalance() const
{
    if (m_object.forbids(DisplayBalanceRule, u"the balance of clients is hidden"_s))
        return {};
    const auto activities = NetClientController::sharedInstance().gateway().accountActivitiesForClientWithId(m_object.identifier());
    if (!activities) {
        m_object.fail(QDBusError::NoServer, u"the data service did not answer"_s);
        return {};
    }
    if (activities->isEmpty())
        return ScriptValues::decimalText(Decimal::fromInt(0));
    const auto last = std::dynamic_pointer_cast<AccountActivity>(activities->last());
    const std::optional<Decimal> balance = last ? last->balance() : std::nullopt;
    if (!balance) {
        m_object.refuse(u"the balance of the client is hidden"_s);
        return {};
    }
    return ScriptValues::decimalText(*balance);
}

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

QList<QDBusObjectPath> ClientAdaptor::activities(const QString &type) const
{
    const auto activities = NetClientController::sharedInstance().gateway().accountActivitiesForClientWithId(m_object.identifier());
    if (!activities) {
        m_object.fail(QDBusError::NoServer, u"the data service did not answer"_s);
        return {};
    }
    const ScriptingService::Kind kind = type == AccountActivity::ActivityTypePayment ? ScriptingService::Kind::Payment : ScriptingService::Kind::Invoice;
    QStringList identifiers;
    for (const auto &each : *activities) {
        const auto activity = std::dynamic_pointer_cast<AccountActivity>(each);
        if (activity && activity->activityType() == type)
            identifiers.append(activity->uniqueIdentifier());
    }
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
    if (m_object.forbids(CreateProjectsRule, u"creating projects"_s))
        return none;
    ProjectSpec fresh;
    fresh.setClientIdentifier(client->uniqueIdentifier());
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    ScriptCall call;
    if (!gateway.insertProjectOnServer(fresh, client->uniqueIdentifier(), -1)) {
        m_object.refuse(call.refused() ? call.refusal() : u"the data service did not take the new project"_s);
        return none;
    }
    for (const auto &[key, value] : *edits) {
        if (!gateway.projectWithId(fresh.uniqueIdentifier(), client->uniqueIdentifier(), value, key)) {
            m_object.refuse(call.refused() ? call.refusal() : u"the data service did not take the project's %1"_s.arg(key));
            return none;
        }
    }
    // The project list shows the new project.
    if (ClientListController *list = ClientListController::sharedInstance())
        list->selectionDidChange();
    return m_object.service().path(ScriptingService::Kind::Project, fresh.uniqueIdentifier());
}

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
    if (!amount || !(Decimal::fromInt(0) < *amount)) {
        m_object.invalid(u"the amount of a payment is a decimal number above zero, not \"%1\""_s.arg(values.value(u"Amount"_s).toString()));
        return none;
    }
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
    const QVariantMap payment{{u"uniqueIdentifier"_s, identifier},
                              {u"activityType"_s, AccountActivity::ActivityTypePayment},
                              {u"clientIdentifier"_s, client->uniqueIdentifier()},
                              {u"dateReceived"_s, received},
                              {u"amount"_s, QVariant::fromValue(-*amount)},
                              {u"paymentAllocations"_s, QVariantList()}};
    QString refusal;
    ScriptCall call;
    if (!NetClientController::sharedInstance().gateway().insertNewPayment(payment, client->uniqueIdentifier(), &refusal)) {
        m_object.refuse(!refusal.isEmpty() ? refusal : call.refused() ? call.refusal() : u"the data service did not take the payment"_s);
        return none;
    }
    return m_object.service().path(ScriptingService::Kind::Payment, identifier, client->uniqueIdentifier());
}
