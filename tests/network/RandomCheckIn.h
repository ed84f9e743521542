#pragma once

#include "SyncTestSupport.h"

#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/PropertyList.h"
#include "model/clients/ClientKeys.h"

#include <QDir>
#include <QRandomGenerator>

#include <optional>

// A check-in after random work on both sides of a project of groups: leaves edited, moved
// between the top of the work list and the groups, deleted and made, on the server and
// offline, each stamped (with the groups that hold it) as the model stamps them. Afterwards
// every identifier stands once, where and as the side that last changed it left it, and
// nothing that neither side deleted is gone. The tests run a few seeds, the bench many
// longer runs.
namespace RandomCheckIn {

using namespace SyncTest;

struct History
{
    bool original = false;
    bool clientNew = false, serverNew = false;
    bool clientEdited = false, serverEdited = false;
    bool clientDeleted = false, serverDeleted = false;
    QString clientText, serverText;
    // The group holding it on each side; empty at the top of the list.
    QString originalPlace, clientPlace, serverPlace;
    // When it was made: its place among the originals, else after them by its step. A seed
    // draws events in this order, never in that of their identifiers, which differ by run.
    int made = 0;
};

constexpr int FirstStepMade = 1 << 24;

inline QString text(const History &h)
{
    if (h.clientNew)
        return h.clientText;
    if (h.serverNew)
        return h.serverText;
    const QString server = h.serverEdited ? h.serverText : QStringLiteral("original");
    if (h.serverDeleted)
        return h.clientText;
    if (h.clientDeleted || h.serverEdited)
        return server;
    return h.clientEdited ? h.clientText : server;
}

inline bool present(const History &h)
{
    if (h.clientNew)
        return !h.clientDeleted;
    if (h.serverNew)
        return !h.serverDeleted;
    if (h.clientDeleted && h.serverDeleted)
        return false;
    if (h.serverDeleted)
        return h.clientEdited;
    if (h.clientDeleted)
        return h.serverEdited;
    return true;
}

inline QString place(const History &h)
{
    if (h.clientNew || h.serverDeleted)
        return h.clientPlace;
    if (h.serverNew || h.clientDeleted)
        return h.serverPlace;
    return h.clientPlace != h.originalPlace && h.serverPlace == h.originalPlace ? h.clientPlace : h.serverPlace;
}

// The offline side's work list as stored dictionaries, groups holding their children.
class OfflineList
{
public:
    explicit OfflineList(QVariantList list)
        : m_list(std::move(list))
    {
    }

    QVariantList list() const { return m_list; }

    void stampGroup(const QString &group, const QDateTime &when)
    {
        if (group.isEmpty())
            return;
        const qsizetype at = World::indexIn(m_list, group);
        QVariantMap entry = m_list.at(at).toMap();
        entry.insert(JobEventKeys::LastModifiedDate, when);
        m_list[at] = entry;
    }

    // Takes the leaf out of its place; the group it left is stamped.
    QVariantMap take(const QString &identifier, const QString &group, const QDateTime &when)
    {
        if (group.isEmpty())
            return m_list.takeAt(World::indexIn(m_list, identifier)).toMap();
        const qsizetype at = World::indexIn(m_list, group);
        QVariantMap entry = m_list.at(at).toMap();
        QVariantList children = entry.value(JobEventKeys::Children).toList();
        const QVariantMap taken = children.takeAt(World::indexIn(children, identifier)).toMap();
        entry.insert(JobEventKeys::Children, children);
        entry.insert(JobEventKeys::LastModifiedDate, when);
        m_list[at] = entry;
        return taken;
    }

    void put(const QVariantMap &leaf, const QString &group, const QDateTime &when)
    {
        if (group.isEmpty()) {
            m_list.append(leaf);
            return;
        }
        const qsizetype at = World::indexIn(m_list, group);
        QVariantMap entry = m_list.at(at).toMap();
        QVariantList children = entry.value(JobEventKeys::Children).toList();
        children.append(leaf);
        entry.insert(JobEventKeys::Children, children);
        entry.insert(JobEventKeys::LastModifiedDate, when);
        m_list[at] = entry;
    }

private:
    QVariantList m_list;
};

// The project after the check-in against what both sides did: the first thing found
// wrong, or nothing.
inline std::optional<QString> verify(quint32 seed, const Project *project, const QMap<QString, History> &histories, const QStringList &groups)
{
    if (!project)
        return QStringLiteral("seed %1: the project is gone").arg(seed);
    const QStringList repeated = World::repeatedIdentifiers(*project);
    if (!repeated.isEmpty())
        return QStringLiteral("seed %1: %2 stand twice").arg(seed).arg(repeated.join(u','));
    for (auto it = histories.cbegin(); it != histories.cend(); ++it) {
        const History &h = it.value();
        JobEventPtr found = objectWithIdentifier(project->jobEvents(), it.key());
        QString foundPlace;
        for (const QString &group : groups) {
            const JobEventPtr holder = objectWithIdentifier(project->jobEvents(), group);
            if (const JobEventPtr child = holder ? objectWithIdentifier(holder->children(), it.key()) : nullptr) {
                found = child;
                foundPlace = group;
            }
        }
        if (bool(found) != present(h))
            return QStringLiteral("seed %1: %2 is %3").arg(seed).arg(it.key(), found ? QStringLiteral("back") : QStringLiteral("lost"));
        if (!found)
            continue;
        if (foundPlace != place(h))
            return QStringLiteral("seed %1: %2 stands in \"%3\" instead of \"%4\"").arg(seed).arg(it.key(), foundPlace, place(h));
        if (found->jobEventNotes() != text(h))
            return QStringLiteral("seed %1: %2 holds %3 instead of %4").arg(seed).arg(it.key(), found->jobEventNotes(), text(h));
        if (found->checkedout())
            return QStringLiteral("seed %1: %2 is still marked").arg(seed).arg(it.key());
    }
    return std::nullopt;
}

// What both sides did to the events of the project, by identifier, and its groups.
struct Work
{
    QStringList groups;
    QMap<QString, History> histories;
};

inline JobEventPtr leaf(const QString &notes)
{
    JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
    event->setJobEventNotes(notes);
    return event;
}

// Three groups of two events, then `top` events stamped `when` at the top of the list.
inline Work fillProject(Project &project, int top, const QDateTime &when)
{
    Work work;
    for (int g = 0; g < 3; ++g) {
        const JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        group->setJobEventNotes(QStringLiteral("group"));
        project.insertInJobEvents(group, project.jobEvents().size());
        work.groups.append(group->uniqueIdentifier());
        for (int c = 0; c < 2; ++c) {
            const JobEventPtr child = leaf(QStringLiteral("original"));
            group->insertInChildren(child, c);
            History h;
            h.original = true;
            h.made = int(work.histories.size());
            h.originalPlace = h.clientPlace = h.serverPlace = group->uniqueIdentifier();
            work.histories.insert(child->uniqueIdentifier(), h);
        }
    }
    for (int i = 0; i < top; ++i) {
        const JobEventPtr event = leaf(QStringLiteral("original"));
        event->setLastModifiedDate(when);
        project.insertInJobEvents(event, project.jobEvents().size());
        History h;
        h.original = true;
        h.made = int(work.histories.size());
        work.histories.insert(event->uniqueIdentifier(), h);
    }
    return work;
}

// One step of random work: on which side, what (0-3 an edit, 4-6 a move, 7-8 a delete,
// 9 a new event), the notes it writes, the group it goes to (empty: the top) and the
// event it takes (none for a new one).
struct Step
{
    bool client = false;
    int op = 0;
    QString notes;
    QString target;
    QString identifier;
    int number = 0;
};

// What each side did: edits, moves between places, deletes and new events. A run goes on past
// its steps until both sides did each, so that no seed checks in one side's work alone.
class Tally
{
public:
    void add(const Step &step) { ++m_counts[step.client ? 1 : 0][kindOf(step.op)]; }

    bool complete() const
    {
        for (const auto &side : m_counts) {
            for (const int count : side) {
                if (count == 0)
                    return false;
            }
        }
        return true;
    }

    QString text() const
    {
        QStringList sides;
        for (int side : {0, 1}) {
            const auto &c = m_counts[side];
            sides.append(QStringLiteral("%1 %2 edits, %3 moves, %4 deletes, %5 new")
                             .arg(side == 0 ? QStringLiteral("server") : QStringLiteral("offline"))
                             .arg(c[0])
                             .arg(c[1])
                             .arg(c[2])
                             .arg(c[3]));
        }
        return sides.join(QStringLiteral("; "));
    }

    // Steps a run may take beyond the ones it asked for before it gives up on a full tally.
    static constexpr int MoreSteps = 1000;

private:
    static int kindOf(int op) { return op < 4 ? 0 : op < 7 ? 1 : op < 9 ? 2 : 3; }

    int m_counts[2][4] = {};
};

// The next step; nothing when the side has no event left to take.
inline std::optional<Step> nextStep(QRandomGenerator &random, const Work &work, int number)
{
    Step step;
    step.number = number;
    step.client = random.bounded(2) == 0;
    step.op = int(random.bounded(10));
    step.notes = (step.client ? QStringLiteral("c") : QStringLiteral("s")) + QString::number(number);
    step.target = random.bounded(3) == 0 ? QString() : work.groups.at(int(random.bounded(qsizetype(work.groups.size()))));
    if (step.op == 9)
        return step;
    QMap<int, QString> candidates;
    for (auto it = work.histories.cbegin(); it != work.histories.cend(); ++it) {
        const History &h = it.value();
        if (step.client ? !h.clientDeleted && (h.original || h.clientNew) : !h.serverDeleted && (h.original || h.serverNew))
            candidates.insert(h.made, it.key());
    }
    if (candidates.isEmpty())
        return std::nullopt;
    step.identifier = std::next(candidates.cbegin(), qsizetype(random.bounded(qsizetype(candidates.size())))).value();
    return step;
}

// The history of an event the step made.
inline History made(const Step &step)
{
    History h;
    h.made = FirstStepMade + step.number;
    (step.client ? h.clientNew : h.serverNew) = true;
    (step.client ? h.clientText : h.serverText) = step.notes;
    (step.client ? h.clientPlace : h.serverPlace) = step.target;
    return h;
}

// Does an edit, move or delete offline; whether it changed anything (a move to where the event
// stands does not).
inline bool applyOffline(OfflineList &offline, History &h, const Step &step, const QDateTime &now)
{
    if (step.op >= 4 && step.op < 7 && step.target == h.clientPlace)
        return false;
    QVariantMap entry = offline.take(step.identifier, h.clientPlace, now);
    if (step.op < 4) {
        entry.insert(JobEventKeys::JobEventNotes, step.notes);
        entry.insert(JobEventKeys::LastModifiedDate, now);
        offline.put(entry, h.clientPlace, now);
        offline.stampGroup(h.clientPlace, now);
        h.clientEdited = !h.clientNew;
        h.clientText = step.notes;
    } else if (step.op < 7) {
        offline.put(entry, step.target, now);
        h.clientPlace = step.target;
    } else {
        h.clientDeleted = true;
    }
    return true;
}

// Beside the random work on the first project: a second project checked out with it, whose
// events the offline side edits, makes another kind, or both, while the server edits some;
// to-dos made offline in both projects; a project made offline for the client, and a client
// made offline with a project of its own. Each must stand once after the check-in.
struct Extras
{
    QString yardId;
    QMap<QString, History> yard;
    // The kind the offline side gave an event of the second project, and the server's.
    QMap<QString, int> kinds;
    QMap<QString, int> serverKinds;
    // Project -> the to-dos made offline in it.
    QMap<QString, QStringList> toDos;
    QString clientId;
    QString newProjectId;
    QStringList newProjectEvents;
    QString newClientId;
    QStringList newClientEvents;
};

// `count` events of the second project, stamped `when`.
inline void fillSecondProject(Project &project, Extras &extras, int count, const QDateTime &when)
{
    extras.yardId = project.uniqueIdentifier();
    extras.clientId = project.clientIdentifier();
    for (int i = 0; i < count; ++i) {
        const JobEventPtr event = leaf(QStringLiteral("original"));
        event->setLastModifiedDate(when);
        project.insertInJobEvents(event, project.jobEvents().size());
        History h;
        h.original = true;
        h.made = i;
        extras.yard.insert(event->uniqueIdentifier(), h);
    }
}

// The offline work on the second project's events and the to-dos of both projects, in the
// projects' stored forms.
inline void workOfflineOnExtras(QRandomGenerator &random, Extras &extras, QMap<QString, QVariantMap> &offline, const QDateTime &now)
{
    QVariantList events = offline[extras.yardId].value(ProjectKeys::JobEvents).toList();
    for (auto it = extras.yard.begin(); it != extras.yard.end(); ++it) {
        const int what = int(random.bounded(4));
        if (what == 0)
            continue;
        const qsizetype at = World::indexIn(events, it.key());
        QVariantMap entry = events.at(at).toMap();
        if (what & 1) {
            it->clientEdited = true;
            it->clientText = QStringLiteral("yard offline ") + QString::number(it->made);
            entry.insert(JobEventKeys::JobEventNotes, it->clientText);
        }
        if (what & 2) {
            extras.kinds.insert(it.key(), JobEventGroup::TimedType);
            it->clientEdited = true;
            if (it->clientText.isEmpty())
                it->clientText = QStringLiteral("original");
            entry.insert(JobEventKeys::JobEventType, int(JobEventGroup::TimedType));
        }
        entry.insert(JobEventKeys::LastModifiedDate, now);
        events[at] = entry;
    }
    offline[extras.yardId].insert(ProjectKeys::JobEvents, events);
    for (auto project = offline.begin(); project != offline.end(); ++project) {
        QVariantList toDos = project->value(ProjectKeys::ToDos).toList();
        for (int i = 0, count = 1 + int(random.bounded(3)); i < count; ++i) {
            ProjectToDo toDo;
            toDo.setName(QStringLiteral("to-do %1").arg(i));
            toDo.setLastModifiedDate(now);
            toDos.append(toDo.dictionary());
            extras.toDos[project.key()].append(toDo.uniqueIdentifier());
        }
        project->insert(ProjectKeys::ToDos, toDos);
    }
}

// A project made offline for the client, with two events; its events' identifiers go to
// `events`.
inline ProjectPtr projectMadeOffline(const QString &clientId, const QString &name, QStringList &events, const QDateTime &now)
{
    const DataManager::ClosedToAdditions closed;
    auto project = std::make_shared<Project>();
    project->setProjectName(name);
    project->setClientIdentifier(clientId);
    for (int i = 0; i < 2; ++i) {
        const JobEventPtr event = leaf(name + QString::number(i));
        event->setLastModifiedDate(now);
        project->insertInJobEvents(event, i);
        events.append(event->uniqueIdentifier());
    }
    return project;
}

// The client made offline, with a project made offline.
inline ClientPtr clientMadeOffline(Extras &extras, const QDateTime &now)
{
    auto client = std::make_shared<Client>();
    {
        const DataManager::ClosedToAdditions closed;
        client->setUniqueIdentifier(Client::uniqueClientId());
        client->setLastName(QStringLiteral("Made offline"));
    }
    const ProjectPtr project = projectMadeOffline(client->uniqueIdentifier(), QStringLiteral("new client's"), extras.newClientEvents, now);
    client->setProjects({project});
    client->setProjectsIds({project->uniqueIdentifier()});
    extras.newClientId = client->uniqueIdentifier();
    return client;
}

// The stored data after the check-in against the extras: the first thing found wrong, or
// nothing. `read` reads a project as the service stored it.
inline std::optional<QString> verifyExtras(quint32 seed, const Extras &extras, const std::function<ProjectPtr(const QString &)> &read)
{
    // The clients file lists the new client once, and each client its new project once; the
    // service names the projects of a client made offline itself.
    const std::optional<QVariant> list = PropertyList::readFile(QDir(ClientList::savePath()).filePath(ClientList::FileName));
    QMap<QString, QStringList> projectIds;
    for (const QVariant &entry : list.value_or(QVariant()).toMap().value(ClientListKeys::Clients).toList()) {
        const QVariantMap client = entry.toMap();
        // A client's record names it by its address-book identifier; groups have none.
        const QString identifier = client.value(ClientKeys::AddressBookId).toString();
        if (identifier.isEmpty())
            continue;
        if (projectIds.contains(identifier))
            return QStringLiteral("seed %1: client %2 stands twice").arg(seed).arg(identifier);
        projectIds.insert(identifier, client.value(ClientKeys::ProjectIds).toStringList());
    }
    if (projectIds.value(extras.clientId).count(extras.newProjectId) != 1)
        return QStringLiteral("seed %1: the client lists the project made offline %2 times")
            .arg(seed)
            .arg(projectIds.value(extras.clientId).count(extras.newProjectId));
    if (projectIds.value(extras.newClientId).size() != 1)
        return QStringLiteral("seed %1: the client made offline lists %2 projects").arg(seed).arg(projectIds.value(extras.newClientId).size());
    const QString newClientProjectId = projectIds.value(extras.newClientId).constFirst();

    const QList<std::pair<QString, QStringList>> projects{
        {extras.yardId, extras.yard.keys()}, {extras.newProjectId, extras.newProjectEvents}, {newClientProjectId, extras.newClientEvents}};
    for (const auto &[projectId, events] : projects) {
        const ProjectPtr project = read(projectId);
        if (!project)
            return QStringLiteral("seed %1: project %2 is gone").arg(seed).arg(projectId);
        const QStringList repeated = World::repeatedIdentifiers(*project);
        if (!repeated.isEmpty())
            return QStringLiteral("seed %1: %2 stand twice").arg(seed).arg(repeated.join(u','));
        QStringList expected = events;
        QStringList found;
        for (const JobEventPtr &event : project->jobEvents())
            found.append(event->uniqueIdentifier());
        expected.sort();
        found.sort();
        if (found != expected)
            return QStringLiteral("seed %1: project %2 holds %3 instead of %4").arg(seed).arg(projectId, found.join(u','), expected.join(u','));
    }
    const ProjectPtr yard = read(extras.yardId);
    for (auto it = extras.yard.cbegin(); it != extras.yard.cend(); ++it) {
        const JobEventPtr event = objectWithIdentifier(yard->jobEvents(), it.key());
        if (event->jobEventNotes() != text(it.value()))
            return QStringLiteral("seed %1: %2 holds %3 instead of %4").arg(seed).arg(it.key(), event->jobEventNotes(), text(it.value()));
        // The server's kind where it changed the event; else one changed offline holds.
        const int kind
            = it->serverEdited ? extras.serverKinds.value(it.key(), JobEventGroup::FlatRateType) : extras.kinds.value(it.key(), JobEventGroup::FlatRateType);
        if (event->jobEventType() != kind)
            return QStringLiteral("seed %1: %2 is of kind %3 instead of %4").arg(seed).arg(it.key()).arg(event->jobEventType()).arg(kind);
        if (event->checkedout())
            return QStringLiteral("seed %1: %2 is still marked").arg(seed).arg(it.key());
    }
    for (auto it = extras.toDos.cbegin(); it != extras.toDos.cend(); ++it) {
        const ProjectPtr project = read(it.key());
        QStringList found;
        for (const ProjectToDoPtr &toDo : project ? project->toDos() : QList<ProjectToDoPtr>()) {
            if (it->contains(toDo->uniqueIdentifier()))
                found.append(toDo->uniqueIdentifier());
        }
        QStringList expected = it.value();
        found.sort();
        expected.sort();
        if (found != expected)
            return QStringLiteral("seed %1: project %2 holds the to-dos %3 instead of %4").arg(seed).arg(it.key(), found.join(u','), expected.join(u','));
    }
    return std::nullopt;
}

// Runs one seed; the first thing found wrong, or nothing.
inline std::optional<QString> run(quint32 seed, int steps)
{
    World world;
    const QString siteId = world.site->uniqueIdentifier();
    Work work = fillProject(*world.site, 8, world.clock().now());
    world.checkOut();
    OfflineList offline(world.offline[siteId].value(ProjectKeys::JobEvents).toList());

    QRandomGenerator random(seed);
    const auto serverGroup = [&](const QString &identifier) -> JobEventGroup * {
        return identifier.isEmpty() ? nullptr : objectWithIdentifier(world.site->jobEvents(), identifier).get();
    };
    Tally tally;
    for (int number = 0; number < steps || (!tally.complete() && number < steps + Tally::MoreSteps); ++number) {
        world.clock().advanceSeconds(1);
        const QDateTime now = world.clock().now();
        const std::optional<Step> step = nextStep(random, work, number);
        if (!step)
            continue;
        if (step->op == 9) {
            const JobEventPtr event = leaf(step->notes);
            event->setLastModifiedDate(now);
            if (step->client)
                offline.put(event->dictionary(), step->target, now);
            else if (JobEventGroup *group = serverGroup(step->target))
                group->insertInChildren(event, group->children().size());
            else
                world.site->insertInJobEvents(event, world.site->jobEvents().size());
            work.histories.insert(event->uniqueIdentifier(), made(*step));
            tally.add(*step);
            continue;
        }
        History &h = work.histories[step->identifier];
        if (step->client) {
            if (applyOffline(offline, h, *step, now))
                tally.add(*step);
            continue;
        }
        if (step->op >= 4 && step->op < 7 && step->target == h.serverPlace)
            continue;
        tally.add(*step);
        JobEventGroup *group = serverGroup(h.serverPlace);
        const JobEventPtr event
            = group ? objectWithIdentifier(group->children(), step->identifier) : objectWithIdentifier(world.site->jobEvents(), step->identifier);
        if (!event)
            return QStringLiteral("seed %1 step %2: the server lost %3 before the check-in").arg(seed).arg(number).arg(step->identifier);
        if (step->op < 4) {
            event->setJobEventNotes(step->notes);
            event->setLastModifiedDate(now);
            h.serverEdited = !h.serverNew;
            h.serverText = step->notes;
            continue;
        }
        if (group)
            group->removeInChildren(event, -1);
        else
            world.site->removeInJobEvents(event, -1);
        if (group)
            group->setLastModifiedDate(now);
        if (step->op < 7) {
            if (JobEventGroup *into = serverGroup(step->target)) {
                into->insertInChildren(event, into->children().size());
                into->setLastModifiedDate(now);
            } else {
                world.site->insertInJobEvents(event, world.site->jobEvents().size());
            }
            h.serverPlace = step->target;
        } else {
            h.serverDeleted = true;
        }
    }
    if (!tally.complete())
        return QStringLiteral("seed %1: the sides did not each edit, move, delete and make an event: %2").arg(seed).arg(tally.text());
    world.offline[siteId].insert(ProjectKeys::JobEvents, offline.list());
    if (!world.site->writeProjectToDisk())
        return QStringLiteral("seed %1: the server's project was not written").arg(seed);
    // The same check-in twice, as when the first answer was lost or the merge cut short,
    // leaves what the first left.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!world.checkIn().accepted)
            return QStringLiteral("seed %1: check-in %2 was not stored").arg(seed).arg(attempt + 1);
    }

    for (const ProjectPtr &project : {world.site, world.reread(siteId)}) {
        if (std::optional<QString> wrong = verify(seed, project.get(), work.histories, work.groups))
            return wrong;
    }
    return std::nullopt;
}

} // namespace RandomCheckIn
