/*
 * Keeps the service's answers about projects, timed job events and to-dos, so that a pass need not
 * fetch the same list again and again. Reads go through cached, which hands out a kept list
 * fetched in the running pass or still young enough, and otherwise asks the service. Between
 * fetches, pushes read from the connection are worked into the kept lists where that can be done
 * exactly; where it cannot, the lists concerned are dropped and fetched at the next read. Job
 * events also have an index from event to project and position, which has to change together with
 * their lists.
 */
#include "calendar/sync/PullCache.h"

#include "model/projects/ProjectToDo.h"
#include "network/client/NetClientPayloads.h"
#include "network/wire/NetClientProtocal.h"
#include "network/wire/NetServerProtocal.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/projects/ProjectSpec.h"

#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

PullCache &PullCache::shared()
{
    static PullCache cache;
    return cache;
}

// Each pass gets a number not used before, so a list fetched in an earlier pass never counts as
// this one's. Passes may nest: inside pass 4 a new one gets 5, its end puts 4 back, and the next
// gets 6. Outside a pass the number is 0, which cached takes as no pass.
PullCache::Pass::Pass()
    : m_outer(shared().m_pass)
{
    PullCache &cache = shared();
    cache.m_pass = ++cache.m_lastPass;
}

PullCache::Pass::~Pass()
{
    shared().m_pass = m_outer;
}

void PullCache::forgetAll()
{
    m_projects.clear();
    forgetEvents();
    m_toDos.clear();
}

// The three go together: the index and the waiting archives mean nothing without the lists they
// point into.
void PullCache::forgetEvents()
{
    m_events.clear();
    m_eventPlaces.clear();
    m_pushedEvents.clear();
}

// Replaces the project's list and indexes its events by position. The old list is dropped first,
// or events missing from the new one would stay in the index. A null event gets no index entry but
// still takes up its position.
void PullCache::keep(Entries<QList<JobEventGroupSpecPtr>> &entries, const QString &key, Entry<QList<JobEventGroupSpecPtr>> entry)
{
    drop(entries, key);
    for (qsizetype i = 0; i < entry.value.size(); ++i) {
        if (const JobEventGroupSpecPtr &event = entry.value.at(i))
            m_eventPlaces.insert(event->uniqueIdentifier(), EventPlace{key, i});
    }
    entries.insert(key, std::move(entry));
}

void PullCache::drop(Entries<QList<JobEventGroupSpecPtr>> &entries, const QString &key)
{
    const auto found = entries.constFind(key);
    if (found == entries.cend())
        return;
    for (const JobEventGroupSpecPtr &event : found->value) {
        if (!event)
            continue;
        const auto place = m_eventPlaces.constFind(event->uniqueIdentifier());
        // An event may have been indexed since under another project: if it was kept for A and
        // later for B, its place names B, and dropping A's list must leave that place and its
        // waiting archive alone.
        if (place != m_eventPlaces.cend() && place->project == key) {
            m_pushedEvents.remove(place.key());
            m_eventPlaces.erase(place);
        }
    }
    entries.erase(found);
}

// Ties the cache to one connection. Lists kept from another are forgotten, as changes pushed on
// this one say nothing of what happened before it was listened to. Without a connection nothing is
// listened to, and cached keeps nothing.
void PullCache::follow(const NetClientGateway &gateway)
{
    NetClientConnection *connection = gateway.server().connection();
    if (connection && m_connection == connection && m_frames)
        return;
    forgetAll();
    disconnect(m_frames);
    m_connection = connection;
    if (!connection)
        return;
    m_frames = connect(connection, &NetClientConnection::frameRead, this, [this](bool isReply, const QString &operation, const QCborArray &arguments) {
        if (m_fetchFrames)
            ++*m_fetchFrames;
        else
            forgetChangedBy(isReply, operation, arguments);
    });
}

namespace {

namespace CacheOps = NetServerOps;
namespace CachePushOps = NetClientOps;

bool isAnyOf(const QString &operation, std::initializer_list<std::string_view> selectors)
{
    return std::any_of(selectors.begin(), selectors.end(), [&](std::string_view selector) { return operation == netSelector(selector); });
}

// Requests that change nothing, and job event changes that the service tells the
// requester of in pushes, which the cache follows.
bool changesNothingUnpushed(const QString &operation)
{
    // Built once, at the first call. A request not named here counts as a change and its reply
    // empties the cache, so leaving one out costs only new fetches, while naming one whose changes
    // are not pushed would leave stale lists in use.
    static const QSet<QString> requests = [] {
        QSet<QString> names;
        for (std::string_view selector : {CacheOps::projectSpecsForProjectsWithIds::selector,
                                          CacheOps::workJobEventsForProject::selector,
                                          CacheOps::toDosForProjectWithId::selector,
                                          CacheOps::jobEventsForProjectWithId::selector,
                                          CacheOps::jobEventDataForJobEventsWithIds::selector,
                                          CacheOps::projectForProjectWithId::selector,
                                          CacheOps::associatedFilesForProjectWithId::selector,
                                          CacheOps::queryConnectedClient::selector,
                                          CacheOps::jobEventWithId::selector,
                                          CacheOps::processChanges::selector,
                                          CacheOps::disassociateJobEventsInProjectWithId::selector,
                                          CacheOps::linkJobEventsWithIds::selector,
                                          CacheOps::insertJobEventOnServer::selector,
                                          CacheOps::insertInJobEvents::selector,
                                          CacheOps::insertJobEventOfTypeOnServer::selector,
                                          CacheOps::replaceJobEventWithId::selector,
                                          CacheOps::removeInJobEvents::selector,
                                          CacheOps::moveJobEventWithId::selector,
                                          CacheOps::insertToDo::selector,
                                          CacheOps::removeToDo::selector,
                                          CacheOps::toDoWithId::selector,
                                          CacheOps::applyRequests::selector})
            names.insert(netSelector(selector));
        return names;
    }();
    return requests.contains(operation);
}

} // namespace

void PullCache::forgetChangedBy(bool isReply, const QString &operation, const QCborArray &arguments)
{
    if (isReply) {
        if (!changesNothingUnpushed(operation))
            forgetAll();
        return;
    }
    if (operation == netSelector(CachePushOps::replaceJobEventWithId::selector)) {
        replaceEvent(arguments.at(0).toString(), arguments.at(3).toByteArray());
    } else if (isAnyOf(operation,
                       {CachePushOps::insertInJobEvents::selector, CachePushOps::insertInJobEventsMoreComing::selector,
                        CachePushOps::removeInJobEvents::selector})) {
        // The kept list is flattened and holds timed events only, so a position in the service's
        // own list does not fit it; the project's list is dropped rather than edited.
        drop(m_events, arguments.at(3).toString());
    } else if (operation == netSelector(CachePushOps::setJobEvents::selector)) {
        drop(m_events, arguments.at(1).toString());
    } else if (isAnyOf(operation, {CachePushOps::insertToDo::selector, CachePushOps::removeToDo::selector, CachePushOps::replaceToDoWithId::selector})) {
        followToDo(operation, arguments);
    } else if (operation == netSelector(CachePushOps::projectChanged::selector)) {
        replaceProject(arguments.at(0).toByteArray());
    } else {
        // A push not known here may have changed anything.
        forgetAll();
    }
}

void PullCache::replaceEvent(const QString &identifier, const QByteArray &archive)
{
    const auto place = m_eventPlaces.constFind(identifier);
    // An event no cached list holds may have become a timed one.
    if (place == m_eventPlaces.cend()) {
        forgetEvents();
        return;
    }
    if (archive.isEmpty()) {
        drop(m_events, place->project);
        return;
    }
    // Read when the events are next asked for: a pass that edits many events is pushed each
    // of them, and its project's list may well be dropped before anyone reads it.
    m_pushedEvents.insert(identifier, archive);
}

// Puts the waiting replacements into the kept lists. Only the last archive of each event waits, so
// an event edited ten times between two reads is decoded once.
void PullCache::takePushedEvents()
{
    // Taken out as a whole first, because drop removes from m_pushedEvents while the loop runs.
    const QHash<QString, QByteArray> pushed = std::exchange(m_pushedEvents, {});
    for (auto it = pushed.cbegin(); it != pushed.cend(); ++it) {
        const auto place = m_eventPlaces.constFind(it.key());
        // Its project's list was dropped since, by an earlier replacement.
        if (place == m_eventPlaces.cend())
            continue;
        // A copy, since drop erases the index entry it came from.
        const EventPlace at = *place;
        const JobEventGroupSpecPtr replaced = JobEventSpecFactory::initWithData(it.value());
        // A replacement that is no longer a timed event without children forgets the project's.
        if (!replaced || replaced->jobEventType() != JobEventGroupSpec::TimedType || !replaced->children().isEmpty()) {
            drop(m_events, at.project);
            continue;
        }
        // The position still fits: an event list is not reordered while kept, and insertions and
        // removals drop it. The entry keeps its age, so a replacement does not put off the next
        // fetch.
        m_events[at.project].value[at.index] = replaced;
    }
}

// Applies one pushed to-do change to the list of its project. Insertions and removals carry the
// archive first, replacements the identifier and then the archive; an insertion gives its position
// second.
void PullCache::followToDo(const QString &operation, const QCborArray &arguments)
{
    const bool replaced = operation == netSelector(CachePushOps::replaceToDoWithId::selector);
    const bool inserted = operation == netSelector(CachePushOps::insertToDo::selector);
    ProjectToDo::registerArchiveClass();
    const QByteArray archive = arguments.at(replaced ? 1 : 0).toByteArray();
    const std::shared_ptr<ProjectToDo> toDo = archive.isEmpty() ? nullptr : NetClientPayloads::object<ProjectToDo>(archive, {ProjectToDo::ArchiveClassName});
    // Without a readable to-do and its project there is no telling which list is stale, so all are
    // dropped.
    if (!toDo || toDo->projectIdentifier().isEmpty()) {
        m_toDos.clear();
        return;
    }
    const QString identifier = replaced ? arguments.at(0).toString() : toDo->uniqueIdentifier();
    // Another list holding it is stale.
    for (auto entry = m_toDos.begin(); entry != m_toDos.end();) {
        const bool holds
            = std::any_of(entry->value.cbegin(), entry->value.cend(), [&](const auto &each) { return each && each->uniqueIdentifier() == identifier; });
        entry = holds && entry.key() != toDo->projectIdentifier() ? m_toDos.erase(entry) : std::next(entry);
    }
    const auto entry = m_toDos.find(toDo->projectIdentifier());
    if (entry == m_toDos.end())
        return;
    QList<std::shared_ptr<ProjectToDo>> &toDos = entry->value;
    const auto held = std::find_if(toDos.begin(), toDos.end(), [&](const auto &each) { return each && each->uniqueIdentifier() == identifier; });
    // Only an insertion carries a position; 0 up to the list's size is taken, so a list of three
    // accepts 3 as an append, while 4 shows that it no longer matches the service's.
    const qint64 index = inserted ? arguments.at(1).toInteger() : -1;
    // A change that does not fit the kept list drops it in the last branch. A to-do moved from
    // project A to B by a replacement is such a case: A's list went in the loop above, and B's,
    // which does not hold it yet, goes here.
    if (inserted && held == toDos.end() && index >= 0 && index <= toDos.size())
        toDos.insert(index, toDo);
    else if (replaced && held != toDos.end())
        *held = toDo;
    else if (!inserted && !replaced && held != toDos.end())
        toDos.erase(held);
    else
        m_toDos.erase(entry);
}

void PullCache::replaceProject(const QByteArray &archive)
{
    const ProjectSpecPtr pushed = NetClientPayloads::object<ProjectSpec>(archive, ProjectSpec::archiveClassNames());
    if (!pushed) {
        m_projects.clear();
        return;
    }
    // The service pushes the project after each change of its events: taken in place, so
    // that a pass after an edit asks for none of the projects again.
    const QString identifier = pushed->uniqueIdentifier();
    for (Entry<QList<ProjectSpecPtr>> &entry : m_projects) {
        for (ProjectSpecPtr &project : entry.value) {
            if (project && project->uniqueIdentifier() == identifier)
                project = pushed;
        }
    }
}

// Hands out the kept entry or fetches a new one; nullopt means that the service gave no answer.
// follow comes first, as it may empty the entries about to be searched.
template<typename T, typename Fetch>
std::optional<T> PullCache::cached(Entries<T> &entries, const QString &key, const NetClientGateway &gateway, Fetch fetch)
{
    follow(gateway);
    // A pass that outlasts the minute fetches nothing again that it fetched itself.
    if (const auto found = entries.constFind(key); found != entries.cend() && ((m_pass != 0 && found->pass == m_pass) || !found->age.hasExpired(m_trusted)))
        return found->value;
    // While an earlier answer is still to come, the service is taken as not answering:
    // each fetch would wait its whole answer time.
    if (m_connection && m_connection->awaitsLateAnswer())
        return std::nullopt;
    // Dropped before the fetch, so that a failed one leaves no outdated entry behind.
    drop(entries, key);
    // From here until the exchange below, frames read are counted instead of followed. A reply
    // alone makes 1; a reply and one push make 2, and the answer is then returned but not kept.
    m_fetchFrames = 0;
    std::optional<T> fetched = fetch();
    const int frames = *std::exchange(m_fetchFrames, std::nullopt);
    // Kept only when the answer was all the connection handled: a push handled during the
    // wait may come of a change made after the answer. Without a connection nothing is kept.
    if (frames == 1 && fetched && m_connection) {
        // The age runs from the answer's arrival, so the time spent waiting for it does not count.
        Entry<T> entry{*fetched, {}, m_pass};
        entry.age.start();
        keep(entries, key, std::move(entry));
    }
    return fetched;
}

std::optional<QList<ProjectSpecPtr>> PullCache::projects(const NetClientGateway &gateway, const QStringList &identifiers)
{
    // The separator keeps different requests apart: without it "p1", "2" and "p12" would share a
    // key. The order counts too, so the same projects asked for in another order are another
    // entry.
    return cached(m_projects, identifiers.join(QChar(0x1f)), gateway, [&] { return gateway.projectSpecsForProjectsWithIds(identifiers); });
}

std::optional<QList<JobEventGroupSpecPtr>> PullCache::timedEvents(const NetClientGateway &gateway, const QString &projectIdentifier)
{
    // Must come before cached, which would otherwise hand out the kept list without the
    // replacements pushed since the last read.
    takePushedEvents();
    return cached(m_events, projectIdentifier, gateway, [&]() -> std::optional<QList<JobEventGroupSpecPtr>> {
        // An empty answer is the service's failure: a project's archive is never empty.
        const QByteArray data = gateway.workJobEventsForProject(projectIdentifier);
        if (data.isEmpty())
            return std::nullopt;
        QList<JobEventGroupSpecPtr> timed;
        // Flattened first, so that timed events inside groups are found as well as those outside.
        for (const JobEventGroupSpecPtr &event : JobEventGroupSpec::flattenChildrenEventsInEvents(JobEventSpecFactory::jobEventsWithData(data))) {
            if (event && event->jobEventType() == JobEventGroupSpec::TimedType)
                timed.append(event);
        }
        return timed;
    });
}

std::optional<QList<std::shared_ptr<ProjectToDo>>> PullCache::toDos(const NetClientGateway &gateway, const QString &projectIdentifier)
{
    return cached(m_toDos, projectIdentifier, gateway, [&] { return gateway.toDosForProjectWithId(projectIdentifier); });
}
