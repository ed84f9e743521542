// A project's requests carried out as one (applyRequests): each is served as its own request
// would be, once every one of them has passed the checks its own would; the project is
// written once at the end, and the inserts reach every client as one batch of pushes, the
// changed project once.

#include "network/service/ServerController.h"

#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/RecurringJobEvents.h"
#include "network/NetLogging.h"
#include "network/service/EveryClientProxy.h"
#include "network/service/ProjectWrites.h"
#include "network/service/ServerRequestLookups.h"
#include "network/wire/NetRequestBatch.h"
#include "transfer/ValueCopies.h"
#include "transfer/projects/ProjectSpec.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <utility>

namespace {

namespace BatchOps = NetServerOps;

// What a batch may carry of a request: the argument that names its project, and whether its
// arguments fit it.
struct Batchable
{
    int projectArgument = -1;
    std::function<bool(const QCborArray &)> fits;
};

template<typename Op>
std::pair<QString, Batchable> batchable(int projectArgument)
{
    return {netSelector(Op::selector),
            Batchable{projectArgument, [](const QCborArray &arguments) { return NetSignature<typename Op::Signature>::decode(arguments).has_value(); }}};
}

const QHash<QString, Batchable> &batchableRequests()
{
    static const QHash<QString, Batchable> requests{
        batchable<BatchOps::insertJobEventOnServer>(3), batchable<BatchOps::jobEventWithId>(2), batchable<BatchOps::processChanges>(2),
        batchable<BatchOps::removeInJobEvents>(3),      batchable<BatchOps::insertToDo>(2),     batchable<BatchOps::toDoWithId>(3),
        batchable<BatchOps::moveJobEventWithId>(3),
    };
    return requests;
}

// Why a batch that is not one is refused.
QString misfit()
{
    return QStringLiteral("The arguments of %1 do not fit it.").arg(netSelector(BatchOps::applyRequests::selector));
}

// The pushes a batch may make: a full batch of requests, and the repeats of a few changes
// of repeating events beside them.
constexpr qsizetype MaxBatchPushes = 4 * NetRequestBatch::MaxRequests;

// What a batch pushes beyond one push a request: a change of a repeating event's dates or
// rules takes out the repeats its rules made and makes them again, each a push of its own
// carrying the event's name and notes. Everything a batch pushes is queued at once, so the
// batch is weighed with its repeats before any of it is served.
class RepeatWeight
{
public:
    // An upper bound of the bytes of one repeat's push besides its name and notes.
    static constexpr qsizetype PushBytes = 4096;

    // The events are looked up in the project, read from its file when no request loaded
    // it yet.
    explicit RepeatWeight(const QString &projectId)
        : m_project(requestedProject(projectId))
    {
    }

    // A repeat carries the name and notes its event has when it is made, which a request
    // before or after it in the batch may set: each is priced at the longest the batch
    // gives.
    void addTexts(const NetRequestBatch::Request &request)
    {
        if (request.selector == netSelector(BatchOps::processChanges::selector)) {
            const std::optional<QVariantMap> changes = KeyedUnarchiver::unarchivedDictionary(request.arguments.at(0).toByteArray());
            if (changes)
                longest(request.arguments.at(1).toString(), changes->value(JobEventKeys::ICalSummary), changes->value(JobEventKeys::ICalDescription));
            return;
        }
        if (request.selector != netSelector(BatchOps::jobEventWithId::selector))
            return;
        const auto arguments = NetSignature<BatchOps::jobEventWithId::Signature>::decode(request.arguments);
        const QString key = request.arguments.at(4).toString();
        if (arguments && key == JobEventKeys::JobEventName)
            longest(request.arguments.at(0).toString(), std::get<3>(*arguments), {});
        else if (arguments && key == JobEventKeys::JobEventNotes)
            longest(request.arguments.at(0).toString(), {}, std::get<3>(*arguments));
    }

    void add(const NetRequestBatch::Request &request)
    {
        const bool dates = request.selector == netSelector(BatchOps::processChanges::selector);
        const bool rules
            = request.selector == netSelector(BatchOps::jobEventWithId::selector) && request.arguments.at(4).toString() == JobEventKeys::RecurrencesData;
        if (!dates && !rules)
            return;
        const QString eventId = request.arguments.at(dates ? 1 : 0).toString();
        const JobEventGroup *event = m_project ? m_project->jobEventForId(eventId) : nullptr;
        if (!event)
            event = JobEventGroup::jobEventForId(eventId);
        if (!event)
            return;
        const auto held = m_repeats.constFind(eventId);
        const qsizetype takenOut = held != m_repeats.cend() ? *held : event->recurrenceJobEventIds().size();
        // Rules sent are read only when served: they may make the most a rule makes.
        qsizetype made = RecurringJobEvents::MaxOccurrences;
        if (dates && !m_rulesSent.contains(eventId))
            made = event->recurrences().isEmpty() ? 0 : madeFromDates(*event, request.arguments.at(0).toByteArray());
        if (rules)
            m_rulesSent.insert(eventId);
        m_repeats.insert(eventId, made);
        m_pushes += takenOut + made;
        const Texts texts = m_texts.value(eventId);
        m_bytes += (takenOut + made)
            * (PushBytes + 2 * (std::max(texts.name, event->jobEventName().size()) + std::max(texts.notes, event->jobEventNotes().size())));
    }

    qsizetype pushes() const { return m_pushes; }
    qsizetype bytes() const { return m_bytes; }

private:
    struct Texts
    {
        qsizetype name = 0;
        qsizetype notes = 0;
    };

    void longest(const QString &eventId, const QVariant &name, const QVariant &notes)
    {
        Texts &texts = m_texts[eventId];
        texts.name = std::max(texts.name, name.toString().size());
        texts.notes = std::max(texts.notes, notes.toString().size());
    }

    static qsizetype madeFromDates(const JobEventGroup &event, const QByteArray &data)
    {
        QDateTime start = event.jobEventStartDate();
        QDateTime end = event.jobEventEndDate();
        if (const std::optional<QVariantMap> changes = KeyedUnarchiver::unarchivedDictionary(data)) {
            start = changes->value(JobEventKeys::ICalStartDate, start).toDateTime();
            end = changes->value(JobEventKeys::ICalEndDate, end).toDateTime();
        }
        return RecurringJobEvents::countOfRecurringJobEvents(event, start, end);
    }

    ProjectPtr m_project;
    // The longest name and notes the batch gives each event.
    QHash<QString, Texts> m_texts;
    // The repeats each event is left with by the requests weighed so far.
    QHash<QString, qsizetype> m_repeats;
    QSet<QString> m_rulesSent;
    qsizetype m_pushes = 0;
    qsizetype m_bytes = 0;
};

// The requests of a batch within the service's limits when each is one a batch may carry,
// fits it and names the batch's project; otherwise nothing, with the reason when asked.
std::optional<QList<NetRequestBatch::Request>> batchOfProject(const QByteArray &data, const QString &projectId, QString *refusal = nullptr)
{
    const auto refuse = [refusal](const QString &reason) {
        if (refusal)
            *refusal = reason;
        return std::nullopt;
    };
    if (data.size() > NetRequestBatch::MaxBytes)
        return refuse(QStringLiteral("A batch of requests may hold at most %1 bytes; this one holds %2.").arg(NetRequestBatch::MaxBytes).arg(data.size()));
    qsizetype count = 0;
    std::optional<QList<NetRequestBatch::Request>> requests = NetRequestBatch::decoded(data, NetRequestBatch::MaxRequests, &count);
    if (count > NetRequestBatch::MaxRequests)
        return refuse(QStringLiteral("A batch may carry at most %1 requests; this one carries %2.").arg(NetRequestBatch::MaxRequests).arg(count));
    if (!requests || projectId.isEmpty())
        return refuse(misfit());
    for (const NetRequestBatch::Request &request : std::as_const(*requests)) {
        const auto found = batchableRequests().constFind(request.selector);
        if (found == batchableRequests().cend() || !found->fits(request.arguments) || request.arguments.at(found->projectArgument).toString() != projectId)
            return refuse(misfit());
    }
    RepeatWeight repeats(projectId);
    for (const NetRequestBatch::Request &request : std::as_const(*requests))
        repeats.addTexts(request);
    for (const NetRequestBatch::Request &request : std::as_const(*requests))
        repeats.add(request);
    if (const qsizetype pushes = count + repeats.pushes(); pushes > MaxBatchPushes)
        return refuse(QStringLiteral("A batch may make at most %1 pushes, one a request and one each repeat its changes take out or make; this one makes %2.")
                          .arg(MaxBatchPushes)
                          .arg(pushes));
    if (const qsizetype bytes = data.size() + repeats.bytes(); bytes > NetRequestBatch::MaxBytes)
        return refuse(QStringLiteral("A batch may hold at most %1 bytes, with the repeats its changes make; this one holds %2.")
                          .arg(NetRequestBatch::MaxBytes)
                          .arg(bytes));
    return requests;
}

// One taken request answers neither a failure nor NO.
bool taken(const NetOutcome &outcome)
{
    return !outcome.failed() && !(outcome.result.isBool() && !outcome.result.toBool());
}

// Whether the push replaces the same event as the one after it, which carries the event
// whole as both changes left it.
bool replacedByNext(const QList<NetServiceConnection::HeldPush> &pushes, qsizetype i)
{
    const QString replace = netSelector(NetClientOps::replaceJobEventWithId::selector);
    if (i + 1 >= pushes.size() || pushes.at(i).operation != replace || pushes.at(i + 1).operation != replace)
        return false;
    const QCborArray &arguments = pushes.at(i).arguments;
    const QCborArray &next = pushes.at(i + 1).arguments;
    return arguments.at(0) == next.at(0) && arguments.at(1) == next.at(1);
}

// Sends what the batch held back of the client's pushes: every insert but the last says
// that more are coming, so that the client's list takes them as one change, and of the
// replacements of one event in a row only the last is sent.
void sendHeldPushes(NetServiceConnection &connection)
{
    const QList<NetServiceConnection::HeldPush> held = connection.takeHeldPushes();
    QList<NetServiceConnection::HeldPush> pushes;
    pushes.reserve(held.size());
    for (qsizetype i = 0; i < held.size(); ++i) {
        if (!replacedByNext(held, i))
            pushes.append(held.at(i));
    }
    const QString insert = netSelector(NetClientOps::insertInJobEvents::selector);
    qsizetype lastInsert = -1;
    for (qsizetype i = 0; i < pushes.size(); ++i) {
        if (pushes.at(i).operation == insert)
            lastInsert = i;
    }
    for (qsizetype i = 0; i < pushes.size(); ++i) {
        const NetServiceConnection::HeldPush &push = pushes.at(i);
        if (push.operation == insert && i < lastInsert) {
            QCborArray arguments = push.arguments;
            arguments.append(true);
            connection.sendPush(netSelector(NetClientOps::insertInJobEventsMoreComing::selector), arguments, push.answersRequest);
        } else {
            connection.sendPush(push.operation, push.arguments, push.answersRequest);
        }
    }
}

} // namespace

std::optional<QString> ServerController::batchRefusal(const UserPermissions &user, const QCborArray &arguments) const
{
    QString refusal = misfit();
    const std::optional<QList<NetRequestBatch::Request>> requests = arguments.size() >= 2 && arguments.at(0).isByteArray() && arguments.at(1).isString()
        ? batchOfProject(arguments.at(0).toByteArray(), arguments.at(1).toString(), &refusal)
        : std::nullopt;
    if (!requests) {
        qCInfo(lcNetServer).noquote() << "server: refused a batch of requests:" << refusal;
        return refusal;
    }
    // Refused whole when any request is: nothing of it is carried out.
    for (const NetRequestBatch::Request &request : std::as_const(*requests)) {
        if (std::optional<QString> refused = ServerPermissions::refusal(user, request.selector, request.arguments)) {
            qCInfo(lcNetServer).noquote() << "server: refused a batch of" << requests->size() << "requests for its" << request.selector;
            return refused;
        }
    }
    return std::nullopt;
}

QVariant ServerController::applyRequests(NetRequestContext &context, const QByteArray &data, const QString &projectId)
{
    // A batch that is not one was refused with its reason before it was served.
    const std::optional<QList<NetRequestBatch::Request>> requests = batchOfProject(data, projectId);
    if (!requests || !context.connection)
        return {};
    NetServiceConnection &connection = *context.connection;
    const ProjectPtr project = requestedProject(projectId);
    const int statusBefore = project ? project->projectStatus() : 0;
    connection.holdPushes();
    // What other clients are told of the batch waits for its write as well.
    QList<QPointer<NetServiceConnection>> others;
    for (const ConnectedClient &client : std::as_const(m_connectedClients)) {
        if (NetServiceConnection *other = client.proxy.connection(); other && other != &connection) {
            other->holdPushes();
            others.append(other);
        }
    }
    QVariantList answers;
    answers.reserve(requests->size());
    bool written = true;
    {
        ProjectWrites::Batch writes;
        // Each request's pushes answer no request: the batch's answer is its own.
        NetRequestContext each{context.connection, 0};
        for (const NetRequestBatch::Request &request : std::as_const(*requests))
            answers.append(taken(m_dispatch.dispatch(each, request.selector, request.arguments)));
        // On disk before anyone hears of it; a batch that could not be written was taken
        // back whole, is answered as taken by none of its requests and tells no one.
        // A search item a single request still has on its way lands before the batch's own.
        m_writePool.waitForDone();
        written = writes.finish();
        if (!written) {
            qCWarning(lcNetServer) << "server: a batch of" << requests->size() << "requests for project" << projectId << "could not be written";
            answers = QVariantList(requests->size(), false);
        }
    }
    for (const QPointer<NetServiceConnection> &other : std::as_const(others)) {
        if (other && written)
            sendHeldPushes(*other);
        else if (other)
            other->takeHeldPushes();
    }
    if (written)
        sendHeldPushes(connection);
    else
        connection.takeHeldPushes();
    // The project as the batch left it, its status and totals, once for all its requests and
    // after their pushes, to every client that sees it.
    if (project && (answers.contains(true) || project->projectStatus() != statusBefore)) {
        EveryClientProxy(*this, context, project->clientIdentifier(), EveryClientProxy::Answering::Nothing)
            .projectChanged(KeyedArchiver::archivedData(*projectSpec(*project)), project->clientIdentifier());
    }
    return answers;
}

void ServerController::registerBatchRequests()
{
    m_dispatch.handle<BatchOps::applyRequests>([this](NetRequestContext &context, const QByteArray &data, const QString &projectId, const QString &) {
        return applyRequests(context, data, projectId);
    });
}
