// The requests that change job events: inserts, replacements, removals and edits
// of single keys, the retainer events, calendar changes, sorting, running timers and the
// logs of who ran them.

#include "network/service/ServerController.h"

#include "foundation/numbers/NumberVariant.h"
#include "foundation/objects/DataManager.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/clients/Client.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/RecurrenceEvent.h"
#include "model/jobevents/RecurringJobEvents.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/Project.h"
#include "model/store/StoredValues.h"
#include "network/NetLogging.h"
#include "network/rules/JUVGroupRate.h"
#include "network/service/EveryClientProxy.h"
#include "network/service/JobEventPeerKeys.h"
#include "network/service/JobEventRequests.h"
#include "network/service/KeptJobEvents.h"
#include "network/service/ProjectWrites.h"
#include "network/service/ServerRequestLookups.h"
#include "network/wire/NetRegistration.h"
#include "network/wire/NetRequestBatch.h"
#include "network/wire/ZYREncrypt.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/UserLogSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <optional>
#include <tuple>

namespace {

namespace K = JobEventKeys;

// Whether the store can write the event below the parent (or at the top of a list): a
// request it could not write is refused before it is answered, so no project is left
// that cannot be saved.
bool storableBelow(const JobEventGroup *parent, const JobEventGroup &event)
{
    // Around a top-level event: the file's dictionary and the list; two more a level.
    const QString error = parent && !parent->canHold(event) ? QStringLiteral("nested deeper than a project file holds")
                                                            : StoredValues::storeError(event.dictionary(), 2 + 2 * (parent ? parent->level() : 0));
    // The canHold check comes first, so a group that cannot take the event is refused without
    // building its dictionary. Otherwise the depth handed to the store counts what will stand
    // around the event: 2 for a top-level event, and 2 + 2 * 1 = 4 below a group whose level is 1.
    if (error.isEmpty())
        return true;
    qCInfo(lcNetServer).noquote() << "server: refused a job event the store could not write:" << error;
    return false;
}

// More rules than any calendar gives one event are refused.
constexpr qsizetype MaxRulesAnEvent = 16;

// What the interface sends for "no index".
constexpr qint64 NoIndex = 2147483647;

// Gives null when the project has no delegate or one that is not a client, so a caller has to
// check the result before it reads the client's projects.
Client *owningClient(const Project &project)
{
    return dynamic_cast<Client *>(project.delegate());
}

// The first match wins and -1 means no match. Callers use this in place of the index a peer sent,
// and must take -1 as a refusal before they pass the result to a list.
qsizetype positionById(const QList<JobEventPtr> &events, const QString &identifier)
{
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (events.at(i)->uniqueIdentifier() == identifier)
            return i;
    }
    return -1;
}

// The list an event stands in: its group's children, or the project's list that holds it.
const QList<JobEventPtr> *listHolding(const JobEventGroup &event, const Project &project)
{
    // Events are compared by address, so a different object with the same identifier does not
    // count as held. The pointer returned is to the live list and not to a copy: its size changes
    // with each insert or removal, so a position must be read before the list is changed.
    if (const JobEventGroup *parent = event.parent())
        return &parent->children();
    for (const QList<JobEventPtr> *list : {&project.jobEvents(), &project.estimateJobEvents(), &project.retainerJobEvents()}) {
        for (const JobEventPtr &each : *list) {
            if (each.get() == &event)
                return list;
        }
    }
    return nullptr;
}

// Turns a plain reference into the shared pointer that the list holds, which the remove methods
// need. A caller that keeps the result also keeps the event alive once it has left its list. Null
// means that the event is in none of the project's lists.
JobEventPtr sharedEvent(const JobEventGroup &event, const Project &project)
{
    if (const QList<JobEventPtr> *list = listHolding(event, project)) {
        for (const JobEventPtr &each : *list) {
            if (each.get() == &event)
                return each;
        }
    }
    return nullptr;
}

// The position a peer's index names in a list of `count`: -1, the no-index mark or a
// place past the end append; any other negative index is refused.
std::optional<qsizetype> checkedInsertIndex(qint64 index, qsizetype count)
{
    // With a count of 3, the indexes -1, 3 and 7 all give 3, 2 gives 2, and -2 gives nothing. The
    // test for -1 has to come before the test for negative numbers, or appending would be refused.
    if (index == -1 || index == NoIndex || index >= count)
        return count;
    if (index < 0)
        return std::nullopt;
    return qsizetype(index);
}

// Lists the event itself and then everything below it, depth first. Empty and repeated identifiers
// are kept in the list, because identifiersAreFree has to see them to refuse them.
void collectIdentifiers(const JobEventGroup &event, QStringList &identifiers)
{
    identifiers.append(event.uniqueIdentifier());
    for (const JobEventPtr &child : event.children())
        collectIdentifiers(*child, identifiers);
}

// Whether an event made from a peer's copy may enter the model: every identifier in it
// is given, appears once and names no stored event but those of the one it replaces.
bool identifiersAreFree(const JobEventGroup &event, const JobEventGroup *replacing = nullptr)
{
    // Say event A with child B is replaced by a copy holding A, B and C. A and B pass because the
    // old tree gives them up, and C passes only if no stored event has it. A copy that names B
    // twice fails on the second B, even though B itself was free to use.
    QStringList incoming;
    collectIdentifiers(event, incoming);
    QStringList replaced;
    if (replacing)
        collectIdentifiers(*replacing, replaced);
    QSet<QString> seen;
    for (const QString &identifier : std::as_const(incoming)) {
        if (identifier.isEmpty() || seen.contains(identifier))
            return false;
        seen.insert(identifier);
        if (JobEventGroup::jobEventForId(identifier) && !replaced.contains(identifier))
            return false;
    }
    return true;
}

// Events made from what a peer sent are built with the class-wide table closed, so that
// none of their identifiers takes the place of a stored event's before they are checked.
int specHeight(const JobEventGroupSpec &spec)
{
    // A copy without children has height 1 and a group with one row of leaves has height 2.
    // eventFromSpec compares this with the height of the model event to find out whether any level
    // was lost on the way.
    int below = 0;
    for (const JobEventGroupSpecPtr &child : spec.children())
        below = std::max(below, specHeight(*child));
    return below + 1;
}

// The model event of a copy; nothing when the model could take the copy only cut short
// (nested deeper than a project file holds, or children below a leaf).
// A copy a peer inserts starts afresh: no timer runs in it, it is not away for offline
// work, and its timer log is the service's to keep, so a peer cannot make up one.
void dropPeerMarks(JobEventGroup &event)
{
    // Goes through the whole tree, since a peer could set the marks on a child as easily as on the
    // event it sends. Call it before the event enters the project: on a stored event it would
    // erase a genuine timer log.
    for (const JobEventPtr &child : event.children())
        dropPeerMarks(*child);
    event.setCheckedout(false);
    if (auto *timed = dynamic_cast<TimedJobEvent *>(&event)) {
        timed->setUserLog({});
        timed->setTimerRunning(false);
    }
}

// The event a peer's copy inserts, its marks dropped.
JobEventPtr eventFromSpec(const JobEventGroupSpec &spec)
{
    // The guard lasts until this function returns, so the new event cannot yet be found by its
    // identifiers. The caller checks them with identifiersAreFree and then makes them known with
    // enterJobEventTree, in that order.
    const DataManager::ClosedToAdditions closed;
    JobEventPtr event = jobEventWithJobEventSpec(spec);
    // A copy four levels deep that comes out as an event of three levels has lost its lowest
    // children. It is refused here, as storing it would drop that part without the peer learning
    // of it.
    if (event && event->height() != specHeight(spec)) {
        qCInfo(lcNetServer) << "server: refused a job event copy the store could not hold whole";
        return nullptr;
    }
    if (event)
        dropPeerMarks(*event);
    return event;
}

// Builds under the same closed table as eventFromSpec, but leaves the timer and offline marks as
// the dictionary has them, since replace may pass in a stored event's own dictionary. A caller
// that inserts a peer's dictionary must call dropPeerMarks itself.
JobEventPtr eventFromDictionary(int type, const QVariantMap &dictionary)
{
    const DataManager::ClosedToAdditions closed;
    return JobEventFactory::jobEventByType(type, dictionary);
}

// The form in which an event travels to clients. It is a snapshot taken at the moment of the call,
// so it has to be made after the last change that the clients should see.
QByteArray eventArchive(const JobEventGroup &event)
{
    return KeyedArchiver::archivedData(*jobEventSpec(event));
}

// A rate as a number, whatever the rate group keeps it in.
std::optional<double> rateValue(const QVariant &rate)
{
    // Nothing is returned for a missing rate and also for a value that is no number, which is
    // different from a rate of 0. The text "45.5" gives 45.5 and the text "abc" gives nothing, so
    // a caller can fall back on another rate.
    if (!rate.isValid())
        return std::nullopt;
    if (rate.metaType() == QMetaType::fromType<Decimal>())
        return rate.value<Decimal>().toDouble();
    bool ok = false;
    const double value = rate.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Puts an event in the list that holds `beside`, at its end; the parent's identifier (empty
// at the top) and the position it took.
std::pair<QString, qsizetype> insertBeside(Project &project, const JobEventGroup &beside, const JobEventPtr &event)
{
    // The position is the size read before the insert. Read afterwards it would be one too high,
    // and clients would be told of a place past the event.
    if (JobEventGroup *parent = beside.parent()) {
        const qsizetype at = parent->children().size();
        parent->insertInChildren(event, at);
        return {parent->uniqueIdentifier(), at};
    }
    // When no list holds the neighbour, the event goes to the end of the project's work list. The
    // reference follows the live list, so its size is again read before the insert.
    const QList<JobEventPtr> *holding = listHolding(beside, project);
    const QList<JobEventPtr> &list = holding ? *holding : project.jobEvents();
    const qsizetype at = list.size();
    insertInList(project, list, event, at);
    return {QString(), at};
}

// Takes the event out of the list that holds it; its parent's identifier and where it
// stood, or nothing when no list holds it.
std::optional<std::pair<QString, qsizetype>> takeOut(Project &project, JobEventGroup &event)
{
    // The shared pointer is fetched before the removal, both because the remove calls need it and
    // because it keeps the event alive until this function returns. The parent's identifier and
    // the position are read beforehand too, as they describe where the event stood.
    const JobEventPtr shared = sharedEvent(event, project);
    const QList<JobEventPtr> *list = listHolding(event, project);
    if (!shared || !list)
        return std::nullopt;
    const qsizetype at = positionById(*list, event.uniqueIdentifier());
    if (JobEventGroup *parent = event.parent()) {
        const QString parentId = parent->uniqueIdentifier();
        parent->removeInChildren(shared, at);
        return std::pair{parentId, at};
    }
    removeInList(project, *list, shared, at);
    return std::pair{QString(), at};
}

} // namespace

JobEventGroup *JobEventRequests::event(const QString &identifier, const QString &projectId, const QString &parentId)
{
    // The project named is read from its file when no request loaded it yet, so that its
    // events can be found.
    if (!projectId.isEmpty())
        requestedProject(projectId);
    // A result that is not null has passed all the checks below: it has an owning project, and it
    // matches the project and the parent wherever those were named. That is why callers use
    // owningProject on the result without testing it. An empty project or parent identifier skips
    // its check, so callers who need the match must pass one.
    JobEventGroup *found = identifier.isEmpty() ? nullptr : JobEventGroup::jobEventForId(identifier);
    if (!found)
        return nullptr;
    Project *owner = owningProject(*found);
    if (!owner || (!projectId.isEmpty() && owner->uniqueIdentifier() != projectId))
        return nullptr;
    if (!parentId.isEmpty() && (!found->parent() || found->parent()->uniqueIdentifier() != parentId))
        return nullptr;
    return found;
}

// Only an event of the plain group type qualifies, and only inside the given project. A timed
// event or a payment gives null here even though it exists.
JobEventGroup *JobEventRequests::group(const QString &identifier, const Project &project)
{
    JobEventGroup *found = event(identifier, project.uniqueIdentifier());
    return found && found->jobEventType() == JobEventGroup::GroupType ? found : nullptr;
}

// Adds the permission check to the lookup: inserting into a group counts as changing its children.
// Null stands for an unknown group and for a forbidden one alike, so callers refuse both in the
// same way.
JobEventGroup *JobEventRequests::insertableGroup(const NetRequestContext &context, const QString &identifier, const Project &project) const
{
    JobEventGroup *found = group(identifier, project);
    return found && m_service.mayChangeJobEvent(context, *found, K::Children) ? found : nullptr;
}

// A client that is not in the table gives an empty registration, so a name read from it is empty
// and nothing fails.
QVariantMap JobEventRequests::registration(const NetRequestContext &context) const
{
    return m_service.connectedClients().value(context.clientId()).registration;
}

// Sends the whole project anew, so it belongs after a write that succeeded. It is marked as
// answering nothing, so that the push is not taken for the reply to the request being served.
void JobEventRequests::pushProjectChanged(const NetRequestContext &context, Project &project)
{
    // A batch pushes its project once, after its last request.
    if (ProjectWrites::batchOpen())
        return;
    EveryClientProxy(m_service, context, project.clientIdentifier(), EveryClientProxy::Answering::Nothing)
        .projectChanged(KeyedArchiver::archivedData(*projectSpec(project)), project.clientIdentifier());
}

// The requester is left out. The event keeps its place in its list, so -1 is sent and no position
// is looked up.
void JobEventRequests::pushTimerChanged(const NetRequestContext &context, const Project &project, const JobEventGroup &timed)
{
    const QString parent = timed.parent() ? timed.parent()->uniqueIdentifier() : QString();
    EveryClientProxy::others(m_service, context, project.clientIdentifier())
        .replaceJobEventWithId(timed.uniqueIdentifier(), parent, qint64(-1), eventArchive(timed));
}

// Differs from pushProjectChanged in two ways: the requester gets no copy, and an open batch does
// not hold it back.
void JobEventRequests::pushRetainersChanged(const NetRequestContext &context, Project &project)
{
    EveryClientProxy::others(m_service, context, project.clientIdentifier())
        .projectChanged(KeyedArchiver::archivedData(*projectSpec(project)), project.clientIdentifier());
}

// The last log entry decides. If it says that user A started the timer, the answer is true for
// user B and false for A. If it is anything other than a start, the timer counts as nobody's. This
// relies on the newest entry standing last, as addUserLog puts it.
bool JobEventRequests::timerIsAnotherUsers(const NetRequestContext &context, const JobEventGroup &found) const
{
    if (m_service.isSingleUserVersion())
        return false;
    const QList<UserLogPtr> log = found.userLog();
    if (log.isEmpty() || log.last()->timerAction() != UserLog::TimerStarted)
        return false;
    // A timer someone else started is theirs to stop.
    return log.last()->userId() != context.clientId();
}

// Without force, the answer is yes only for an event that exists and whose timer nobody else runs.
// With force the answer is yes in every case, even for an unknown event, but a grant is noted only
// when there is something to take over. startTime uses up that grant.
bool JobEventRequests::canChangeTimer(const NetRequestContext &context, const QString &eventId, const QString &projectId, bool force)
{
    if (m_service.isSingleUserVersion())
        return true;
    const JobEventGroup *found = event(eventId, projectId);
    const bool anotherUsers = found && timerIsAnotherUsers(context, *found);
    if (force) {
        // Only another user's running timer needs taking over, and the grant holds for
        // this requester's next toggle of the event alone; made-up events grant nothing.
        if (anotherUsers)
            m_takeOvers.insert({context.clientId(), eventId});
        return true;
    }
    return found && !anotherUsers;
}

bool JobEventRequests::insertFromSpec(const NetRequestContext &context, const QByteArray &data, const QString &parentId, qint64 index, const QString &projectId)
{
    // Everything that can refuse the insert is settled before the change object is made, so a
    // refusal leaves the model as it was. After that only the write can fail, and it is handed the
    // function that takes the insert back.
    const ProjectPtr owner = requestedProject(projectId);
    const JobEventGroupSpecPtr spec = data.isEmpty() ? nullptr : JobEventSpecFactory::initWithData(data);
    if (!owner || !spec)
        return false;
    const JobEventPtr fresh = eventFromSpec(*spec);
    if (!fresh || !identifiersAreFree(*fresh))
        return false;
    // The rate is looked up once and used twice. The permission rules need it here, and a
    // top-level insert may also take it as the event's own rate further down. It can be absent, in
    // which case the event's rate is left to the rules.
    const EveryClientProxy proxy(m_service, context, owner->clientIdentifier());
    const std::optional<double> rate = m_service.givenRate(context, *owner);
    ServerPermissions::applyRateRules(m_service.permissionsFor(context), *fresh, rate);
    if (!parentId.isEmpty()) {
        // An unknown or forbidden parent also leaves the position empty. The test below then stops
        // before storableBelow, which would take a null parent for the top of the list and measure
        // the wrong depth.
        JobEventGroup *parent = insertableGroup(context, parentId, *owner);
        const std::optional<qsizetype> at = parent ? checkedInsertIndex(index, parent->children().size()) : std::nullopt;
        if (!at || !storableBelow(parent, *fresh))
            return false;
        // The parent is kept before its children change, since it is the state to return to if the
        // project cannot be written. Keeping it after the insert would preserve the new state
        // instead of the old.
        KeptJobEvents kept(*owner);
        kept.keep(*parent);
        ProjectWrites::Change change(*owner);
        // The event goes into the project first and its identifiers enter the table second. It was
        // built with the table closed, so without the second step no later request could find it
        // or its children.
        parent->insertInChildren(fresh, *at);
        enterJobEventTree(*fresh);
        owner->updateProjectStatus();
        if (!change.write(kept.takeBack()))
            return false;
        // Clients are told only once the write has succeeded, and they get the position that was
        // really used. A peer that sent -1 for a group of three children makes them see 3.
        proxy.insertInJobEvents(eventArchive(*fresh), parentId, qint64(*at), projectId);
        pushProjectChanged(context, *owner);
        return true;
    }
    // At the top level the index is measured against the list that the project shows, which may be
    // its estimate list, because insertInJobEvents is given the same position.
    const std::optional<qsizetype> at = checkedInsertIndex(index, owner->jobEventsOrEstimateJobEvents().size());
    if (!at || !storableBelow(nullptr, *fresh))
        return false;
    // A flat fee's or a payment's rate is its amount, which no rate group sets.
    if (rate && fresh->jobEventType() != JobEventGroup::FlatRateType && fresh->jobEventType() != JobEventGroup::PaymentType)
        fresh->setJobEventRate(*rate);
    // The three steps keep this order: remember the old state, open the change, then touch the
    // project. No single event has to be kept, as a new top-level event alters none of those
    // already there.
    const KeptJobEvents kept(*owner);
    ProjectWrites::Change change(*owner);
    owner->insertInJobEvents(fresh, *at);
    enterJobEventTree(*fresh);
    owner->updateProjectStatus();
    if (!change.write(kept.takeBack()))
        return false;
    proxy.insertInJobEvents(eventArchive(*fresh), QString(), qint64(*at), projectId);
    pushProjectChanged(context, *owner);
    return true;
}

bool JobEventRequests::insertByType(const NetRequestContext &context, qint64 type, qint64 index, const QString &parentId, const QString &projectId)
{
    const ProjectPtr owner = requestedProject(projectId);
    // The range is tested before the type is narrowed to int. Otherwise 4294967297 could pass as
    // type 1. Nothing but the type comes from the peer, so this event needs neither the closed
    // table nor the check for free identifiers.
    const JobEventPtr fresh = type >= INT_MIN && type <= INT_MAX ? JobEventFactory::jobEventByType(int(type)) : nullptr;
    if (!owner || !fresh)
        return false;
    JobEventGroup *parent = parentId.isEmpty() ? nullptr : insertableGroup(context, parentId, *owner);
    if (!parentId.isEmpty() && !parent)
        return false;
    // One expression serves both targets: the count is that of the parent's children or of the
    // list the project shows. An identifier that named no usable parent was refused above, so a
    // null parent here means the top level.
    const std::optional<qsizetype> at = checkedInsertIndex(index, parent ? parent->children().size() : owner->jobEventsOrEstimateJobEvents().size());
    if (!at || !storableBelow(parent, *fresh))
        return false;
    KeptJobEvents kept(*owner);
    ProjectWrites::Change change(*owner);
    if (parent) {
        kept.keep(*parent);
        parent->insertInChildren(fresh, *at);
    } else {
        owner->insertInJobEvents(fresh, *at);
    }
    owner->updateProjectStatus();
    if (!change.write(kept.takeBack()))
        return false;
    EveryClientProxy(m_service, context, owner->clientIdentifier()).insertInJobEvents(eventArchive(*fresh), parentId, qint64(*at), projectId);
    pushProjectChanged(context, *owner);
    return true;
}

bool JobEventRequests::insertByTypeAndDictionary(const NetRequestContext &context, qint64 type, const QVariant &dictionary, const QString &parentId,
                                                 const QString &projectId)
{
    const ProjectPtr owner = requestedProject(projectId);
    // A dictionary may be left out, and then the event is made from an empty map. If something is
    // sent, it has to be a map, since toMap on another type would yield an empty one and hide the
    // mistake.
    if (!owner || type < INT_MIN || type > INT_MAX || (dictionary.isValid() && dictionary.typeId() != QMetaType::QVariantMap))
        return false;
    const JobEventPtr fresh = eventFromDictionary(int(type), dictionary.toMap());
    if (!fresh || !identifiersAreFree(*fresh))
        return false;
    // The marks are dropped here because eventFromDictionary leaves them in place. The rate rules
    // follow, so that they judge the event in the form in which it will be stored.
    dropPeerMarks(*fresh);
    ServerPermissions::applyRateRules(m_service.permissionsFor(context), *fresh, m_service.givenRate(context, *owner));
    JobEventGroup *parent = parentId.isEmpty() ? nullptr : insertableGroup(context, parentId, *owner);
    if ((!parentId.isEmpty() && !parent) || !storableBelow(parent, *fresh))
        return false;
    KeptJobEvents kept(*owner);
    ProjectWrites::Change change(*owner);
    // This request carries no index, so the event is appended. The position is read from the size
    // before the insert and is later sent to the clients.
    qsizetype at = 0;
    if (parent) {
        kept.keep(*parent);
        at = parent->children().size();
        parent->insertInChildren(fresh, at);
    } else {
        at = owner->jobEventsOrEstimateJobEvents().size();
        owner->insertInJobEvents(fresh, at);
    }
    enterJobEventTree(*fresh);
    owner->updateProjectStatus();
    if (!change.write(kept.takeBack()))
        return false;
    EveryClientProxy(m_service, context, owner->clientIdentifier()).insertInJobEvents(eventArchive(*fresh), parentId, qint64(at), projectId);
    pushProjectChanged(context, *owner);
    return true;
}

bool JobEventRequests::replace(const NetRequestContext &context, const QString &eventId, qint64 type, const QVariant &dictionary, const QString &parentId,
                               const QString &projectId)
{
    // The parent is checked only when it is named. An event inside a group that is sent without
    // its parent gets through here, but is then looked for at the top level, where it is not
    // found, and the request is refused.
    JobEventGroup *old = event(eventId, projectId, parentId);
    if (!old || type < INT_MIN || type > INT_MAX || (dictionary.isValid() && dictionary.typeId() != QMetaType::QVariantMap))
        return false;
    Project &owner = *owningProject(*old);
    // When no dictionary is sent, the old event's own is used, so that a request can change the
    // type alone and carry the values over.
    const JobEventPtr fresh = eventFromDictionary(int(type), dictionary.isValid() ? dictionary.toMap() : old->dictionary());
    if (!fresh)
        return false;
    // The new event takes the identifier of the old one whatever its dictionary says, so that
    // links and later requests still reach it. This has to come before the identifier check, which
    // then accepts it as belonging to the event being replaced.
    fresh->setUniqueIdentifier(eventId);
    if (!identifiersAreFree(*fresh, old) || !storableBelow(old->parent(), *fresh) || !m_service.mayReplaceJobEvent(context, *old, *fresh))
        return false;
    KeptJobEvents kept(owner);
    kept.keep(*old);
    ProjectWrites::Change change(owner);
    qsizetype at = -1;
    if (!parentId.isEmpty()) {
        JobEventGroup *parent = old->parent();
        // The list is searched again by identifier to learn the position, which the request does
        // not carry. Both early returns on a negative position come before the project is touched.
        at = positionById(parent->children(), eventId);
        if (at < 0)
            return false;
        parent->replaceObjectInChildrenAtIndex(at, fresh);
        // The group's total follows its children.
        parent->setJobEventTime(parent->jobEventTime());
    } else {
        at = positionById(owner.jobEventsOrEstimateJobEvents(), eventId);
        if (at < 0)
            return false;
        owner.replaceObjectInJobEventsAtIndex(at, fresh);
    }
    // Whatever list it stands in, the identifiers name the new event and its children.
    enterJobEventTree(*fresh);
    owner.updateProjectStatus();
    if (!change.write(kept.takeBack()))
        return false;
    EveryClientProxy(m_service, context, owner.clientIdentifier()).replaceJobEventWithId(eventId, parentId, qint64(at), eventArchive(*fresh));
    pushProjectChanged(context, owner);
    return true;
}

bool JobEventRequests::remove(NetRequestContext &context, const QString &eventId, const QString &parentId, const QString &projectId)
{
    JobEventGroup *found = event(eventId, projectId, parentId);
    if (!found)
        return false;
    Project &owner = *owningProject(*found);
    // The removal needs the shared pointer, and it also keeps the event alive for the rest of the
    // function after its list has let go of it.
    const JobEventPtr removed = sharedEvent(*found, owner);
    if (!removed)
        return false;
    // The position is found by identifier; the index a peer sends is not trusted.
    JobEventGroup *parent = found->parent();
    // At the top level only the list that the project shows is searched. An event in another of
    // its lists, such as a retainer, is not found there and the request is refused; removeRetainer
    // serves those.
    const qsizetype at = positionById(parent ? parent->children() : owner.jobEventsOrEstimateJobEvents(), eventId);
    if (at < 0)
        return false;
    // The parent's identifier is taken from the model and not from the request, which may have
    // left it empty. Clients are thus told the true parent even when the peer named none.
    const QString parentOfRemoved = parent ? parent->uniqueIdentifier() : QString();
    KeptJobEvents kept(owner);
    kept.keep(*found);
    ProjectWrites::Change change(owner);
    if (parent)
        parent->removeInChildren(removed, at);
    else
        owner.removeInJobEvents(removed, at);
    owner.updateProjectStatus();
    if (!change.write(kept.takeBack()))
        return false;
    EveryClientProxy(m_service, context, owner.clientIdentifier()).removeInJobEvents(eventId, parentOfRemoved, qint64(at), owner.uniqueIdentifier());
    pushProjectChanged(context, owner);
    return m_service.answerOnceSearchItemWritten(context, owner, true);
}

bool JobEventRequests::move(const NetRequestContext &context, const QString &eventId, const QString &parentId, qint64 index, const QString &projectId)
{
    // The checks run from the cheap to the specific: the event and its list, then the target
    // group, then the permissions on both sides, and last the position and the depth. The project
    // stays untouched until all of them have passed.
    const ProjectPtr owner = requestedProject(projectId);
    JobEventGroup *found = owner ? event(eventId, projectId) : nullptr;
    if (!found)
        return false;
    // Within the list the project shows, into one of its groups or to its top level.
    QList<JobEventPtr> topLevel = owner->jobEventsOrEstimateJobEvents();
    // The event, or the group directly around it, has to stand in the list the project shows. An
    // event two groups down fails, since its parent is not a top-level event, and so does one from
    // a list that is not shown.
    JobEventGroup *from = found->parent();
    const JobEventGroup &top = from ? *from : *found;
    if (positionById(topLevel, top.uniqueIdentifier()) < 0)
        return false;
    JobEventGroup *into = nullptr;
    if (!parentId.isEmpty()) {
        // A target must be a top-level group. The event itself is ruled out, as a group cannot be
        // put into itself, and canHold keeps a tall group out of a place with too little depth
        // left.
        into = insertableGroup(context, parentId, *owner);
        if (!into || into == found || into->parent() || positionById(topLevel, into->uniqueIdentifier()) < 0 || !into->canHold(*found))
            return false;
    }
    // This also covers a move from the top level to the top level, where both are null. Source and
    // target are therefore always different lists, so taking the event out cannot shift the
    // position worked out for the insert.
    if (into == from)
        return false;
    // Taking an event out of a group changes that group's children just as putting one in does, so
    // the group it leaves needs the same permission as the one it joins.
    if (from && !m_service.mayChangeJobEvent(context, *from, K::Children))
        return false;
    if (!ServerPermissions::mayMoveJobEvent(m_service.permissionsFor(context), *found, into))
        return false;
    const JobEventPtr moved = sharedEvent(*found, *owner);
    const QList<JobEventPtr> &target = into ? into->children() : topLevel;
    const std::optional<qsizetype> at = checkedInsertIndex(index, target.size());
    if (!moved || !at || !storableBelow(into, *found))
        return false;
    // Carried out whole: the same event, with its identifier, its links and its log.
    const qsizetype was = positionById(from ? from->children() : topLevel, eventId);
    const QString fromId = from ? from->uniqueIdentifier() : QString();
    KeptJobEvents kept(*owner);
    kept.keep(*found);
    if (into)
        kept.keep(*into);
    ProjectWrites::Change change(*owner);
    // The event leaves its old list before it enters the new one, so it never stands in two lists
    // at once. A group on either side is given its time again, so that its total follows the
    // children it now has.
    if (from) {
        from->removeInChildren(moved, was);
        from->setJobEventTime(from->jobEventTime());
    } else {
        owner->removeInJobEvents(moved, was);
    }
    if (into) {
        into->insertInChildren(moved, *at);
        into->setJobEventTime(into->jobEventTime());
    } else {
        owner->insertInJobEvents(moved, *at);
    }
    enterJobEventTree(*moved);
    owner->updateProjectStatus();
    if (!change.write(kept.takeBack()))
        return false;
    const EveryClientProxy proxy(m_service, context, owner->clientIdentifier());
    // The removal is sent before the insert, so a client that carries them out in order never
    // holds the identifier twice. Each message names its own list: the old parent with the old
    // position, then the new parent with the new one.
    proxy.removeInJobEvents(eventId, fromId, qint64(was), projectId);
    proxy.insertInJobEvents(eventArchive(*moved), parentId, qint64(*at), projectId);
    pushProjectChanged(context, *owner);
    return true;
}

bool JobEventRequests::takeValue(NetRequestContext &context, const QString &eventId, const QString &parentId, const QString &projectId, const QVariant &value,
                                 const QString &key)
{
    // Repeat rules cannot be set like a plain value: they arrive as an archive that must be read
    // and checked, and setting them makes the event's repeats anew. They leave here before the
    // general check of key and value.
    if (key == K::RecurrencesData)
        return takeRecurrences(context, eventId, parentId, projectId, value);
    if (!fitsJobEventKey(key, value))
        return false;
    // The project's own event wins over a stale entry of the class-wide table.
    if (const ProjectPtr named = requestedProject(projectId)) {
        // The table can name a different object than the one the project holds under this
        // identifier. The project's own is entered again, so that the lookup below changes the
        // event that will be written and not the other object.
        JobEventGroup *own = named->jobEventForId(eventId);
        if (own && own != JobEventGroup::jobEventForId(eventId)) {
            JobEventGroup::addJobEvent(own);
            if (JobEventGroup::jobEventForId(eventId) != own)
                qCInfo(lcNetServer) << "server: couldn't sync job event";
        }
    }
    JobEventGroup *found = event(eventId, projectId, parentId);
    // Asked again here: the request's gate cannot see an event whose project was not
    // loaded before it.
    if (!found || !ServerPermissions::mayChangeJobEventValue(m_service.permissionsFor(context), *found, key))
        return false;
    // Whether a group shows its children is the viewer's business: kept in memory only.
    if (key == K::Expanded) {
        found->takeValueForKey(value, key);
        return false;
    }
    Project &owner = *owningProject(*found);
    KeptJobEvents kept(owner);
    kept.keep(*found);
    ProjectWrites::Change change(owner);
    if (!found->takeValueForKey(value, key))
        return false;
    // Of the keys handled here, only the paid mark leads to a new project status. It is worked out
    // before the write, so that the event and the status are saved together.
    if (key == K::JobEventPaid)
        owner.updateProjectStatus();
    if (!change.write(kept.takeBack()))
        return false;
    // A batch that links an event to its calendar item changes two of its values: the event
    // is archived and sent once, as the batch left it.
    ProjectWrites::pushOnce(eventId, [this, context, eventId, projectId] { pushReplaced(context, eventId, projectId); });
    pushProjectChanged(context, owner);
    // A changed name or note passes its answer through answerOnceSearchItemWritten, as a removal
    // does. Other keys are answered at once.
    if (key == K::JobEventName || key == K::JobEventNotes)
        return m_service.answerOnceSearchItemWritten(context, owner, true);
    return true;
}

namespace {

// Collects at every depth and goes on below an event that was itself collected. The pointers are
// not owning, so they hold only as long as the project keeps the events.
void collectLinkedTimedEvents(const QList<JobEventPtr> &events, QList<JobEventGroup *> &linked)
{
    for (const JobEventPtr &event : events) {
        if (event->jobEventType() == JobEventGroup::TimedType && event->iCalLinkType() != 0)
            linked.append(event.get());
        collectLinkedTimedEvents(event->children(), linked);
    }
}

} // namespace

// The result is a refusal, so nothing returned means success. A project without linked events is
// such a success: it is neither written nor pushed.
NetRefusal JobEventRequests::disassociateJobEvents(const NetRequestContext &context, const QString &projectId)
{
    const ProjectPtr project = requestedProject(projectId);
    if (!project)
        return QStringLiteral("The service has no project %1.").arg(projectId);
    // The events of the work list at every depth, as the first sync reads them.
    QList<JobEventGroup *> linked;
    collectLinkedTimedEvents(project->jobEvents(), linked);
    if (linked.isEmpty())
        return std::nullopt;
    // Each event as its own request would be checked, before any changes.
    const UserPermissions user = m_service.permissionsFor(context);
    // This is all or nothing. If one of ten events may not be changed, none is unlinked, as the
    // loop finishes before the first value is set.
    for (const JobEventGroup *event : std::as_const(linked)) {
        if (!ServerPermissions::mayChangeJobEventValue(user, *event, K::ICalLinkType)) {
            qCInfo(lcNetServer) << "server: refused unlinking the events of project" << projectId << "by its permissions";
            return ServerPermissions::RefusalText;
        }
    }
    // The link type is a plain value of each event: taking the change back sets the old
    // ones again, without keeping the trees whole as a change of any value must.
    ProjectWrites::Change change(*project);
    // The old link types are remembered by identifier and not by pointer, and each event is looked
    // up again when the change is taken back. An event that cannot be found then is passed over.
    QList<std::pair<QString, int>> before;
    before.reserve(linked.size());
    for (JobEventGroup *event : std::as_const(linked)) {
        before.append({event->uniqueIdentifier(), event->iCalLinkType()});
        event->setICalLinkType(0);
    }
    const auto takeBack = [project, before = std::move(before)] {
        for (const auto &[identifier, type] : before) {
            if (JobEventGroup *event = project->jobEventForId(identifier))
                event->setICalLinkType(type);
        }
    };
    if (!change.write(takeBack))
        return QStringLiteral("The project %1 could not be written.").arg(projectId);
    // The request answers nothing: none of its pushes is its answer.
    const NetRequestContext pushing{context.connection, 0};
    // Only identifiers go into the pushes, since they may run after this function has returned.
    // pushReplaced finds the event again at that time and sends it as it then is.
    for (const JobEventGroup *event : std::as_const(linked)) {
        const QString eventId = event->uniqueIdentifier();
        ProjectWrites::pushOnce(eventId, [this, pushing, eventId, projectId] { pushReplaced(pushing, eventId, projectId); });
    }
    pushProjectChanged(pushing, *project);
    return std::nullopt;
}

// The answer has one entry for each identifier sent, in the same order. If the second of three
// events is unknown or forbidden, it reads true, false, true: unlike disassociateJobEvents, this
// skips what it cannot change and does the rest.
QVariantList JobEventRequests::linkToCalendarItems(const NetRequestContext &context, const QStringList &eventIds, const QStringList &uids,
                                                   const QString &projectId)
{
    // A list that does not fit was refused before it was served.
    QVariantList taken(eventIds.size(), false);
    const ProjectPtr project = requestedProject(projectId);
    if (!project || eventIds.size() != uids.size())
        return taken;
    // Each event as its two requests would find and check it: the project's own, at any depth.
    const UserPermissions user = m_service.permissionsFor(context);
    // The index travels with each event because skipped ones leave gaps. It picks the matching
    // calendar identifier and the entry of the answer that turns true.
    QList<std::pair<qsizetype, JobEventGroup *>> linked;
    linked.reserve(eventIds.size());
    for (qsizetype i = 0; i < eventIds.size(); ++i) {
        JobEventGroup *own = project->jobEventForId(eventIds.at(i));
        // The calendar identifier and the link type are checked together before either is set, so
        // an event never ends up with only one half of its link.
        if (!own || !fitsJobEventKey(K::CalEventID, uids.at(i)) || !ServerPermissions::mayChangeJobEventValue(user, *own, K::CalEventID)
            || !ServerPermissions::mayChangeJobEventValue(user, *own, K::ICalLinkType))
            continue;
        // The project's own event wins over a stale entry of the class-wide table.
        if (own != JobEventGroup::jobEventForId(eventIds.at(i)))
            JobEventGroup::addJobEvent(own);
        linked.append({i, own});
    }
    if (linked.isEmpty())
        return taken;
    // Both values are plain ones of each event: taking the change back sets the old ones again.
    ProjectWrites::Change change(*project);
    QList<std::tuple<QString, QString, int>> before;
    before.reserve(linked.size());
    for (const auto &[i, event] : std::as_const(linked)) {
        before.append({event->uniqueIdentifier(), event->calEventID(), event->iCalLinkType()});
        event->setCalEventID(uids.at(i));
        // The type 1 is the same value for which linkRefusal asks permission. The two have to
        // agree, or a link would be set that was never checked.
        event->setICalLinkType(1);
        taken[i] = true;
    }
    const auto takeBack = [project, before = std::move(before)] {
        for (const auto &[identifier, uid, type] : before) {
            if (JobEventGroup *event = project->jobEventForId(identifier)) {
                event->setCalEventID(uid);
                event->setICalLinkType(type);
            }
        }
    };
    // A new list is returned, because the entries already set to true describe links that have
    // just been taken back.
    if (!change.write(takeBack))
        return QVariantList(eventIds.size(), false);
    // The request's answer is the list: none of its pushes is.
    const NetRequestContext pushing{context.connection, 0};
    for (const auto &[i, event] : std::as_const(linked)) {
        const QString eventId = event->uniqueIdentifier();
        ProjectWrites::pushOnce(eventId, [this, pushing, eventId, projectId] { pushReplaced(pushing, eventId, projectId); });
    }
    pushProjectChanged(pushing, *project);
    return taken;
}

// May run long after the change that asked for it, so it takes identifiers and looks up the event,
// its parent and its project when it sends. A batch that changes an event twice thus sends its
// final state.
void JobEventRequests::pushReplaced(const NetRequestContext &context, const QString &eventId, const QString &projectId)
{
    // An event a later request of its batch took out was told of as taken out.
    const JobEventGroup *found = event(eventId, projectId);
    if (!found)
        return;
    const QString parent = found->parent() ? found->parent()->uniqueIdentifier() : QString();
    EveryClientProxy(m_service, context, owningProject(*found)->clientIdentifier()).replaceJobEventWithId(eventId, parent, qint64(-1), eventArchive(*found));
}

bool JobEventRequests::processChanges(const NetRequestContext &context, const QByteArray &data, const QString &eventId, const QString &projectId)
{
    JobEventGroup *found = event(eventId, projectId);
    // Missing data and data that cannot be read as a dictionary both leave this empty, and the
    // request is refused before any field is looked at.
    const std::optional<QVariantMap> changes = data.isEmpty() ? std::nullopt : KeyedUnarchiver::unarchivedDictionary(data);
    if (!found || !changes)
        return false;
    // Only the four calendar fields map onto a job event; each must be of its kind before
    // anything changes.
    static const QList<std::pair<QString, QString>> fields{{K::ICalStartDate, K::JobEventStartDate},
                                                           {K::ICalEndDate, K::JobEventEndDate},
                                                           {K::ICalSummary, K::JobEventName},
                                                           {K::ICalDescription, K::JobEventNotes}};
    QList<std::pair<QString, QVariant>> taken;
    // A field that is absent is left alone, but one that is present with the wrong kind of value
    // refuses the whole request. An invalid value is refused too, so this path cannot be used to
    // clear a field. The order of the table puts the start date before the end date.
    for (const auto &[calendarKey, key] : fields) {
        const auto it = changes->constFind(calendarKey);
        if (it == changes->cend())
            continue;
        if (!fitsJobEventKey(key, *it) || !it->isValid())
            return false;
        taken.append({key, *it});
    }
    // A span moved past the present end takes its end first, so the start is never set
    // after the end it replaces.
    const auto startAt = std::find_if(taken.cbegin(), taken.cend(), [](const auto &each) { return each.first == K::JobEventStartDate; });
    const auto endAt = std::find_if(taken.cbegin(), taken.cend(), [](const auto &each) { return each.first == K::JobEventEndDate; });
    // An event from 9:00 to 10:00 that moves to 14:00 to 15:00 would start after its present end,
    // so the two are swapped and the end is set first. A move to 7:00 to 8:00 keeps the usual
    // order, since 7:00 is not after 10:00.
    if (startAt != taken.cend() && endAt != taken.cend() && found->jobEventEndDate().isValid() && startAt->second.toDateTime() > found->jobEventEndDate())
        std::swap(taken[startAt - taken.cbegin()], taken[endAt - taken.cbegin()]);
    Project &owner = *owningProject(*found);
    KeptJobEvents kept(owner);
    kept.keep(*found);
    ProjectWrites::Change change(owner);
    for (const auto &[key, value] : std::as_const(taken))
        found->takeValueForKey(value, key);
    // The total is worked out after both dates are in place, and the repeats are made after that.
    // The other way round they would be derived from the old span.
    found->recalculateTotalTime();
    const QList<RepeatPush> repeats = remakeRepeats(kept, owner, *found);
    owner.updateProjectStatus();
    if (!change.write(kept.takeBack()))
        return false;
    const EveryClientProxy proxy(m_service, context, owner.clientIdentifier());
    pushRepeats(proxy, owner, repeats);
    proxy.replaceJobEventWithId(eventId, QString(), qint64(-1), eventArchive(*found));
    pushProjectChanged(context, owner);
    return true;
}

// The list returned tells what was done in the order it was done, first the removals and then the
// inserts, with each position as it was at that step. If old repeats stood at 4 and 5, both are
// recorded at 4, because the second moved up. Clients have to replay it in that same order.
QList<RepeatPush> JobEventRequests::remakeRepeats(KeptJobEvents &kept, Project &owner, JobEventGroup &found)
{
    QList<RepeatPush> pushes;
    // The repeats its rules made before go, and its rules make them again from the new
    // dates. Only events a rule made, of this project, are taken as its repeats.
    for (const QString &identifier : found.recurrenceJobEventIds()) {
        // The identifiers kept on the event are not taken at their word. One that names the event
        // itself, an event of another project, one that was not made by a rule or one with
        // children is passed over and stays.
        JobEventGroup *repeat = event(identifier, owner.uniqueIdentifier());
        if (!repeat || repeat == &found || repeat->iCalEventType() != 0 || !repeat->children().isEmpty())
            continue;
        // The repeat is kept before it is taken out, so that a failed write can put it back.
        kept.keep(*repeat);
        if (const auto at = takeOut(owner, *repeat))
            pushes.append({identifier, nullptr, at->first, at->second});
    }
    QList<std::shared_ptr<TimedJobEvent>> repeats;
    {
        // The new repeats are built with the table closed. The braces end that before the loop
        // below, where enterJobEventTree makes their identifiers known.
        const DataManager::ClosedToAdditions closed;
        repeats = RecurringJobEvents::createdRecurringJobEvents(found);
    }
    QStringList made;
    for (const std::shared_ptr<TimedJobEvent> &repeat : std::as_const(repeats)) {
        // Each repeat goes to the end of the list that holds the event itself, be it a group or
        // one of the project's lists. With four events there, three repeats take the positions 4,
        // 5 and 6.
        const auto [parentId, at] = insertBeside(owner, found, repeat);
        enterJobEventTree(*repeat);
        made.append(repeat->uniqueIdentifier());
        pushes.append({repeat->uniqueIdentifier(), repeat, parentId, at});
    }
    // The new identifiers take the place of the old ones, so that the next change of the dates or
    // rules finds exactly these repeats and removes them.
    found.setRecurrenceJobEventIds(made);
    return pushes;
}

// An entry without an event stands for a removal. Call this only after the write has succeeded, as
// the entries describe a state that a failed write would have undone.
void JobEventRequests::pushRepeats(const EveryClientProxy &proxy, const Project &owner, const QList<RepeatPush> &pushes)
{
    for (const RepeatPush &push : pushes) {
        if (push.made)
            proxy.insertInJobEvents(eventArchive(*push.made), push.parentId, qint64(push.at), owner.uniqueIdentifier());
        else
            proxy.removeInJobEvents(push.identifier, push.parentId, qint64(push.at), owner.uniqueIdentifier());
    }
}

bool JobEventRequests::takeRecurrences(const NetRequestContext &context, const QString &eventId, const QString &parentId, const QString &projectId,
                                       const QVariant &value)
{
    JobEventGroup *found = event(eventId, projectId, parentId);
    // A repeat a rule made has no rules of its own.
    if (!found || found->iCalEventType() == 0 || (value.isValid() && value.typeId() != QMetaType::QByteArray))
        return false;
    QList<ArchivablePtr> rules;
    // An invalid value and an empty archive both leave the rules empty, which is how a client
    // clears them. The repeats made by the former rules then go in remakeRepeats.
    const QByteArray data = value.toByteArray();
    if (!data.isEmpty()) {
        QString error;
        // The archive has to hold a list of at most 16 rules; 17 are refused. The class name
        // passed in tells the unarchiver which archived class is expected here.
        const std::optional<QVariant> read = KeyedUnarchiver::unarchivedValue(data, &error, {RecurrenceEvent::archiveName()});
        if (!read || read->typeId() != QMetaType::QVariantList || read->toList().size() > MaxRulesAnEvent) {
            qCInfo(lcNetServer).noquote() << "server: refused the repeat rules of job event" << eventId << error;
            return false;
        }
        for (const QVariant &item : read->toList()) {
            // One entry that is not a repeat rule refuses the whole list. Nothing has been set at
            // this point, so the event keeps its former rules.
            const auto rule = item.typeId() == qMetaTypeId<ArchivablePtr>() ? std::dynamic_pointer_cast<RecurrenceEvent>(item.value<ArchivablePtr>()) : nullptr;
            if (!rule)
                return false;
            rules.append(rule);
        }
    }
    Project &owner = *owningProject(*found);
    KeptJobEvents kept(owner);
    kept.keep(*found);
    ProjectWrites::Change change(owner);
    // The rules are set first, because remakeRepeats reads them from the event. The old repeats go
    // and the new ones come within the same change, so that one write saves them all or none.
    found->setRecurrences(rules);
    const QList<RepeatPush> repeats = remakeRepeats(kept, owner, *found);
    owner.updateProjectStatus();
    if (!change.write(kept.takeBack()))
        return false;
    const EveryClientProxy proxy(m_service, context, owner.clientIdentifier());
    pushRepeats(proxy, owner, repeats);
    const QString parent = found->parent() ? found->parent()->uniqueIdentifier() : QString();
    proxy.replaceJobEventWithId(eventId, parent, qint64(-1), eventArchive(*found));
    pushProjectChanged(context, owner);
    return true;
}

void JobEventRequests::insertRetainer(const NetRequestContext &context, const QByteArray &data, const QString &parentId, qint64 index, const QString &projectId)
{
    // This request has no answer, so each refusal below ends it silently and only a successful
    // insert is pushed. The checks are those of insertFromSpec.
    const ProjectPtr owner = requestedProject(projectId);
    const JobEventGroupSpecPtr spec = data.isEmpty() ? nullptr : JobEventSpecFactory::initWithData(data);
    if (!owner || !spec)
        return;
    const JobEventPtr fresh = eventFromSpec(*spec);
    if (!fresh || !identifiersAreFree(*fresh))
        return;
    // A retainer is a payment: its amount is earnings, under the same rules as any insert's.
    ServerPermissions::applyRateRules(m_service.permissionsFor(context), *fresh, m_service.givenRate(context, *owner));
    JobEventGroup *parent = parentId.isEmpty() ? nullptr : insertableGroup(context, parentId, *owner);
    if (!parentId.isEmpty() && !parent)
        return;
    // Without a parent the index is measured against the retainer list and not the list the
    // project shows, since that is where the event goes below.
    const std::optional<qsizetype> at = checkedInsertIndex(index, parent ? parent->children().size() : owner->retainerJobEvents().size());
    if (!at || !storableBelow(parent, *fresh))
        return;
    KeptJobEvents kept(*owner);
    ProjectWrites::Change change(*owner);
    if (parent) {
        kept.keep(*parent);
        parent->insertInChildren(fresh, *at);
    } else {
        owner->insertInRetainerJobEvents(fresh, *at);
    }
    enterJobEventTree(*fresh);
    if (change.write(kept.takeBack()))
        pushRetainersChanged(context, *owner);
}

void JobEventRequests::removeRetainer(const NetRequestContext &context, const QString &eventId, const QString &parentId, const QString &projectId)
{
    const ProjectPtr owner = requestedProject(projectId);
    if (!owner)
        return;
    KeptJobEvents kept(*owner);
    ProjectWrites::Change change(*owner);
    // The named event goes, whatever sits at the index sent.
    if (!parentId.isEmpty()) {
        // The parent is named here, so a found event surely has one: event gives null otherwise.
        // That is why the parent can be used below without a test.
        JobEventGroup *found = event(eventId, projectId, parentId);
        const JobEventPtr removed = found ? sharedEvent(*found, *owner) : nullptr;
        if (!removed)
            return;
        kept.keep(*found);
        found->parent()->removeInChildren(removed, positionById(found->parent()->children(), eventId));
    } else {
        // Only the retainer list is searched, so this request cannot remove a work event from the
        // top level by naming its identifier.
        const qsizetype at = positionById(owner->retainerJobEvents(), eventId);
        if (at < 0) {
            qCInfo(lcNetServer).noquote() << QStringLiteral("server: couldn't remove retainer event at index %1").arg(-1);
            return;
        }
        owner->removeInRetainerJobEvents(owner->retainerJobEvents().at(at), at);
    }
    if (change.write(kept.takeBack()))
        pushRetainersChanged(context, *owner);
}

void JobEventRequests::sort(const NetRequestContext &context, const QString &key, const QString &projectId)
{
    const ProjectPtr found = requestedProject(projectId);
    // A key must either be empty or name a known comparison. With an unknown one nothing is sorted
    // and nobody is told.
    if (!found || (!key.isEmpty() && !JobEventGroup::comparisonNamed(key)))
        return;
    // An empty key asks for no new order. The requester alone gets the events as they stand now,
    // and the project is left unchanged.
    if (key.isEmpty()) {
        m_service.requester(context).setJobEvents(JobEventSpecFactory::dataWithJobEvents(jobEventSpecs(*found)), projectId);
        return;
    }
    found->sortEstimateJobEventsOrJobEventsWithKey(key);
    // Every list of the project takes the new order.
    EveryClientProxy(m_service, context, found->clientIdentifier(), EveryClientProxy::Answering::Nothing)
        .setJobEvents(JobEventSpecFactory::dataWithJobEvents(jobEventSpecs(*found)), projectId);
}

// Each event is checked, written and pushed on its own. If the second of three is refused or
// cannot be written, the first and third are still saved and the answer is false. It is true only
// when all went through.
bool JobEventRequests::updateTimes(const NetRequestContext &context, const QByteArray &data)
{
    bool all = true;
    for (const JobEventGroupSpecPtr &spec : JobEventSpecFactory::jobEventsWithData(data)) {
        JobEventGroup *found = event(spec->uniqueIdentifier(), {});
        if (!found || !m_service.mayChangeJobEvent(context, *found, K::Hours)) {
            qCInfo(lcNetServer).noquote() << "server: refused a change of the time of job event" << spec->uniqueIdentifier();
            all = false;
            continue;
        }
        // Only the hours, minutes, seconds and end date are taken from the copy sent. Whatever
        // else differs in it is ignored, so this request cannot change a rate or a name.
        const JobEventGroupSpec::Fields time = spec->fields();
        Project &owner = *owningProject(*found);
        KeptJobEvents kept(owner);
        kept.keep(*found);
        ProjectWrites::Change change(owner);
        found->setHours(time.hours);
        found->setMinutes(time.minutes);
        found->setSeconds(time.seconds);
        found->setJobEventEndDate(spec->jobEventEndDate());
        if (!change.write(kept.takeBack())) {
            all = false;
            continue;
        }
        pushTimerChanged(context, owner, *found);
        pushProjectChanged(context, owner);
    }
    return all;
}

void JobEventRequests::startTime(const NetRequestContext &context, const QString &eventId, const QString &projectId)
{
    auto *timed = dynamic_cast<TimedJobEvent *>(event(eventId, projectId));
    if (!timed)
        return;
    // Another user's running timer is neither stopped nor taken over unless this requester
    // asked to force it just before.
    const bool forced = m_takeOvers.remove({context.clientId(), eventId});
    // The grant has already been removed from the set at this point, so it serves for one toggle
    // only and a second one is judged anew by the timer log.
    if (!forced && timerIsAnotherUsers(context, *timed)) {
        qCInfo(lcNetServer) << "server: refused to toggle another user's running timer";
        return;
    }
    Project &owner = *owningProject(*timed);
    KeptJobEvents kept(owner);
    kept.keep(*timed);
    ProjectWrites::Change change(owner);
    // The name and identifier are those of the connection, not words sent with the request. They
    // end up in the timer log, from which timerIsAnotherUsers later tells whose timer it is.
    timed->startTimer(nullptr, registration(context).value(NetRegistration::ClientName).toString(), context.clientId());
    // The log entry tells every later reader who runs the timer, and since when.
    if (!change.write(kept.takeBack())) {
        // The toggle did not take place, so a used grant is given back and the requester can try
        // again without asking to force it once more.
        if (forced)
            m_takeOvers.insert({context.clientId(), eventId});
        return;
    }
    pushTimerChanged(context, owner, *timed);
    Client *client = owningClient(owner);
    if (!client) {
        pushProjectChanged(context, owner);
        return;
    }
    // All projects of the client are sent and not just this one, and the client itself comes after
    // them. A project without a client has only itself to send.
    for (const ProjectPtr &each : client->projects())
        pushProjectChanged(context, *each);
    EveryClientProxy(m_service, context, client->uniqueIdentifier(), EveryClientProxy::Answering::Nothing).clientChanged(encryptedClientSpec(*client));
}

void JobEventRequests::stopAllTimersForClient(const NetRequestContext &context, const QString &clientId)
{
    const ClientPtr client = requestedClient(clientId);
    if (!client)
        return;
    // The timers that run now and are the requester's to stop: another user's running timer
    // is left running, as a single toggle leaves it.
    bool othersRunning = false;
    // Held in a std::function so that it can call itself for the children. It only gathers timers
    // and changes nothing, so that the lists are not altered while they are being read.
    const std::function<void(const QList<JobEventPtr> &, QList<TimedJobEvent *> &)> collect
        = [&](const QList<JobEventPtr> &events, QList<TimedJobEvent *> &running) {
              for (const JobEventPtr &event : events) {
                  // An event that reports no running timer is passed over with everything below
                  // it. The search thus relies on a group reporting a running timer when one of
                  // its children has one.
                  if (!event->timerRunning())
                      continue;
                  if (auto *timed = dynamic_cast<TimedJobEvent *>(event.get())) {
                      if (timerIsAnotherUsers(context, *timed))
                          othersRunning = true;
                      else
                          running.append(timed);
                  } else {
                      collect(event->children(), running);
                  }
              }
          };
    // Each project's timers stop together and are kept as a single stop is; a project that
    // cannot be written keeps its timers running. The requester stops its own copies; the
    // others who see the client are told.
    const EveryClientProxy others = EveryClientProxy::others(m_service, context, client->uniqueIdentifier());
    bool stopped = false;
    // A project without timers to stop is neither written nor pushed. Only the work list is
    // searched, so timers in estimates or retainers are not touched.
    for (const ProjectPtr &project : client->projects()) {
        QList<TimedJobEvent *> timers;
        collect(project->jobEvents(), timers);
        if (timers.isEmpty())
            continue;
        KeptJobEvents kept(*project);
        // All timers are kept before the first is stopped, so that a failed write brings back
        // every one of them and not just the last.
        for (TimedJobEvent *timed : std::as_const(timers))
            kept.keep(*timed);
        ProjectWrites::Change change(*project);
        for (TimedJobEvent *timed : std::as_const(timers))
            timed->stopTimer(nullptr, QString(), QString());
        // A failed write ends the work for this project only, and the loop goes on with the next
        // one. The pushes below are skipped, since its timers run on.
        if (!change.write(kept.takeBack()))
            continue;
        for (TimedJobEvent *timed : std::as_const(timers))
            pushTimerChanged(context, *project, *timed);
        others.projectChanged(KeyedArchiver::archivedData(*projectSpec(*project)), client->uniqueIdentifier());
        stopped = true;
    }
    if (othersRunning)
        qCInfo(lcNetServer) << "server: left other users' running timers running when stopping a client's timers";
    // The client is sent once, after all of its projects, and only if at least one of them was
    // changed.
    if (stopped)
        others.clientChanged(encryptedClientSpec(*client));
}

// The service starts nothing here. It sends the client's last event back to the requester, which
// is asked to toggle the timer itself. If the client is unknown or has no last event, nothing is
// sent.
void JobEventRequests::startTimerOnClient(const NetRequestContext &context, const QString &clientId)
{
    auto client = std::dynamic_pointer_cast<Client>(Client::clientForId(clientId));
    const JobEventGroup *last = client ? client->lastJobEvent() : nullptr;
    if (!last)
        return;
    const NetClientProxy proxy = m_service.requester(context);
    proxy.toggleTimerOnEvent(eventArchive(*last));
    proxy.clientChanged(encryptedClientSpec(*client));
}

bool JobEventRequests::addUserLog(const NetRequestContext &context, const QByteArray &logData, const QByteArray &eventData)
{
    // The event's copy serves only to name it: the identifier is read and the rest is ignored. The
    // stored event is then looked up, and it has to be a timed one.
    const JobEventGroupSpecPtr spec = eventData.isEmpty() ? nullptr : JobEventSpecFactory::initWithData(eventData);
    auto *timed = spec ? dynamic_cast<TimedJobEvent *>(event(spec->uniqueIdentifier(), {})) : nullptr;
    if (!timed || !m_service.mayChangeJobEvent(context, *timed, K::UserLog))
        return false;
    const std::shared_ptr<UserLogSpec> logSpec = !logData.isEmpty() ? UserLogSpec::initWithData(logData) : nullptr;
    if (!logSpec)
        return false;
    // The entry is the requester's: who it names is the connection's, not the peer's word.
    const UserLogPtr entry = userLogWithUserLogSpec(*logSpec);
    // The entry is tested before it joins the log, because one that cannot be written would keep
    // the whole project from being saved.
    if (const QString error = entry->storeError(); !error.isEmpty()) {
        qCInfo(lcNetServer).noquote() << "server: refused a timer log entry the store could not write:" << error;
        return false;
    }
    entry->setUser(registration(context).value(NetRegistration::ClientName).toString());
    entry->setUserId(context.clientId());
    // The entry has to go to the end, since timerIsAnotherUsers reads only the last one to tell
    // who runs the timer.
    timed->insertInUserLog(entry, timed->userLog().size());
    // Others' copies of the event tell from its log who runs its timer.
    pushTimerChanged(context, *owningProject(*timed), *timed);
    return true;
}

std::optional<double> ServerController::givenRate(const NetRequestContext &context, Project &owner) const
{
    // A workgroup user's rate comes from the rate groups; the in-process edition has none.
    if (!context.connection || context.connection->isDirect())
        return std::nullopt;
    JUVGroupRateManager::sharedGroupRateManager();
    // The rate group comes first and the project's fixed rate is only the fallback. With a group
    // rate of 80 and a fixed rate of 60 the result is 80; without a group rate it is 60, or
    // nothing if the project uses no fixed rate.
    std::optional<double> rate = rateValue(owner.rateForConnectedUserInfo(m_connectedClients.value(context.clientId()).registration));
    if (!rate && owner.useFixedRate())
        rate = double(owner.projectRate());
    return rate;
}

// Decides on a link request before it is served. It refuses the whole request for a single
// forbidden event, whereas linkToCalendarItems only skips events it cannot change. Nothing
// returned means the request may go on.
std::optional<QString> ServerController::linkRefusal(const UserPermissions &user, const QCborArray &arguments) const
{
    const auto decoded = NetSignature<NetServerOps::linkJobEventsWithIds::Signature>::decode(arguments);
    const QString misfit = QStringLiteral("The arguments of %1 do not fit it.").arg(netSelector(NetServerOps::linkJobEventsWithIds::selector));
    if (!decoded)
        return misfit;
    const auto &[eventIds, uids, projectId, from] = *decoded;
    // The two lists are read in pairs, so they must be of equal length before the loop below uses
    // one index for both. The upper limit keeps one request from asking for an unbounded number of
    // checks.
    if (eventIds.size() != uids.size() || eventIds.size() > NetRequestBatch::MaxLinks) {
        qCInfo(lcNetServer).noquote() << "server: refused linking" << eventIds.size() << "events to" << uids.size() << "calendar items";
        return misfit;
    }
    // Loaded first: the gate of one request sees the events of loaded projects only.
    requestedProject(projectId);
    const QString link = netSelector(NetServerOps::jobEventWithId::selector);
    for (qsizetype i = 0; i < eventIds.size(); ++i) {
        // Each event is tested as the two single-key requests that this one stands for, so linking
        // in bulk allows nothing that the separate requests would refuse. Three events make up to
        // six checks, and the first refusal is returned.
        for (const auto &[value, key] : {std::pair<QVariant, QString>(uids.at(i), K::CalEventID), std::pair<QVariant, QString>(qint64(1), K::ICalLinkType)}) {
            if (std::optional<QString> refused = ServerPermissions::refusal(
                    user, link, netEncodeArguments<NetServerOps::jobEventWithId>(eventIds.at(i), QString(), projectId, value, key, from))) {
                qCInfo(lcNetServer).noquote() << "server: refused linking" << eventIds.size() << "events of project" << projectId << "by its permissions";
                return refused;
            }
        }
    }
    return std::nullopt;
}

void ServerController::registerJobEventRequests()
{
    namespace Ops = NetServerOps;
    // The archive classes are registered before any handler is, so that the first request that
    // brings an archived event can already be decoded.
    JobEventSpecFactory::registerArchiveClasses();
    // All handlers share this one object and keep it alive. It has to be the same one, because a
    // takeover granted in canChangeTimer is looked up in startTime, which is a separate request.
    // It refers to this controller, which must therefore outlive the handlers.
    auto requests = std::make_shared<JobEventRequests>(*this);
    using Context = NetRequestContext;

    m_dispatch.handle<Ops::requestJobEventsForProjectWithId>(
        [requests](Context &context, const QString &projectId, const QString &) { return requests->requestJobEventsForProject(context, projectId); });
    m_dispatch.handle<Ops::jobEventsForProjectWithId>(
        [requests](Context &context, const QString &projectId) { return requests->jobEventsForProject(context, projectId); });
    m_dispatch.handle<Ops::workJobEventsForProject>(
        [requests](Context &context, const QString &projectId) { return requests->workJobEventsForProject(context, projectId); });
    m_dispatch.handle<Ops::jobEventExportRowsForProjectWithId>(
        [requests](Context &context, const QString &projectId) { return requests->jobEventExportRowsForProject(context, projectId); });
    m_dispatch.handle<Ops::retainerJobEventsForProjectWithId>(
        [requests](Context &context, const QString &projectId) { return requests->retainerJobEventsForProject(context, projectId); });
    m_dispatch.handle<Ops::estimateJobEventsForProjectWithId>(
        [requests](Context &context, const QString &projectId, bool open) { return requests->estimateJobEventsForProject(context, projectId, open); });
    // The context is not used here, as the data is found by the event identifiers alone. In
    // handlers like this one the unnamed last string is dropped; methods that need the requester
    // get it from the context.
    m_dispatch.handle<Ops::jobEventDataForJobEventsWithIds>(
        [requests](Context &, const QStringList &identifiers, const QString &) { return requests->jobEventData(identifiers); });
    m_dispatch.handle<Ops::userLogForJobEvent>([requests](Context &context, const QString &eventId, const QString &projectId, const QString &) {
        return requests->userLogForJobEvent(context, eventId, projectId);
    });
    m_dispatch.handle<Ops::canChangeTimerForEventWithId>([requests](Context &context, const QString &eventId, const QString &projectId, const QString &,
                                                                    bool force) { return requests->canChangeTimer(context, eventId, projectId, force); });

    m_dispatch.handle<Ops::insertJobEventOnServer>([requests](Context &context, const QByteArray &data, const QString &parentId, qint64 index,
                                                              const QString &projectId,
                                                              const QString &) { return requests->insertFromSpec(context, data, parentId, index, projectId); });
    m_dispatch.handle<Ops::insertInJobEvents>([requests](Context &context, qint64 type, qint64 index, const QString &parentId, const QString &projectId,
                                                         const QString &) { return requests->insertByType(context, type, index, parentId, projectId); });
    m_dispatch.handle<Ops::insertJobEventOfTypeOnServer>(
        [requests](Context &context, qint64 type, const QVariant &dictionary, const QString &parentId, const QString &projectId, const QString &) {
            return requests->insertByTypeAndDictionary(context, type, dictionary, parentId, projectId);
        });
    m_dispatch.handle<Ops::replaceJobEventWithId>(
        [requests](Context &context, const QString &eventId, qint64 type, const QVariant &dictionary, const QString &parentId, const QString &projectId,
                   const QString &) { return requests->replace(context, eventId, type, dictionary, parentId, projectId); });
    m_dispatch.handle<Ops::moveJobEventWithId>([requests](Context &context, const QString &eventId, const QString &parentId, qint64 index,
                                                          const QString &projectId,
                                                          const QString &) { return requests->move(context, eventId, parentId, index, projectId); });
    // The index sent is left unnamed and unused, because remove finds the position by identifier.
    // A client whose list is out of date therefore cannot take out the wrong event.
    m_dispatch.handle<Ops::removeInJobEvents>([requests](Context &context, const QString &eventId, qint64, const QString &parentId, const QString &projectId,
                                                         const QString &) { return requests->remove(context, eventId, parentId, projectId); });
    m_dispatch.handle<Ops::jobEventWithId>([requests](Context &context, const QString &eventId, const QString &parentId, const QString &projectId,
                                                      const QVariant &value, const QString &key,
                                                      const QString &) { return requests->takeValue(context, eventId, parentId, projectId, value, key); });
    m_dispatch.handle<Ops::linkJobEventsWithIds>([requests](Context &context, const QStringList &eventIds, const QStringList &uids, const QString &projectId,
                                                            const QString &) { return requests->linkToCalendarItems(context, eventIds, uids, projectId); });
    m_dispatch.handle<Ops::disassociateJobEventsInProjectWithId>(
        [requests](Context &context, const QString &projectId, const QString &) { return requests->disassociateJobEvents(context, projectId); });
    m_dispatch.handle<Ops::processChanges>([requests](Context &context, const QByteArray &data, const QString &eventId, const QString &projectId,
                                                      const QString &) { return requests->processChanges(context, data, eventId, projectId); });
    m_dispatch.handle<Ops::insertRetainerJobEventOnServer>(
        [requests](Context &context, const QByteArray &data, const QString &parentId, qint64 index, const QString &projectId, const QString &) {
            requests->insertRetainer(context, data, parentId, index, projectId);
        });
    // The index is dropped here as well, and the handler returns nothing: whether the retainer was
    // removed shows only in the push that follows.
    m_dispatch.handle<Ops::removeInRetainerJobEvents>([requests](Context &context, const QString &eventId, qint64, const QString &parentId,
                                                                 const QString &projectId,
                                                                 const QString &) { requests->removeRetainer(context, eventId, parentId, projectId); });
    m_dispatch.handle<Ops::sortJobEventsWithKey>(
        [requests](Context &context, const QString &key, const QString &projectId, const QString &) { requests->sort(context, key, projectId); });

    m_dispatch.handle<Ops::updateTimeForJobEvents>(
        [requests](Context &context, const QByteArray &data, const QString &) { return requests->updateTimes(context, data); });
    m_dispatch.handle<Ops::startTimeOnJobEventWithId>(
        [requests](Context &context, const QString &eventId, const QString &projectId, const QString &) { requests->startTime(context, eventId, projectId); });
    m_dispatch.handle<Ops::stopAllTimersForClientWithId>(
        [requests](Context &context, const QString &clientId, const QString &) { requests->stopAllTimersForClient(context, clientId); });
    m_dispatch.handle<Ops::startTimerOnClientWithId>(
        [requests](Context &context, const QString &clientId, const QString &) { requests->startTimerOnClient(context, clientId); });
    m_dispatch.handle<Ops::addUserLog>([requests](Context &context, const QByteArray &logData, const QByteArray &eventData, const QString &) {
        return requests->addUserLog(context, logData, eventData);
    });
}
