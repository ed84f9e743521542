#pragma once

#include "SyncTestSupport.h"

#include "foundation/objects/UniqueIdentifier.h"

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
};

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

// Runs one seed; the first thing found wrong, or nothing.
inline std::optional<QString> run(quint32 seed, int steps)
{
    World world;
    const QString siteId = world.site->uniqueIdentifier();
    QStringList groups;
    QMap<QString, History> histories;
    const auto leaf = [](const QString &notes) {
        JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
        event->setJobEventNotes(notes);
        return event;
    };
    for (int g = 0; g < 3; ++g) {
        const JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        group->setJobEventNotes(QStringLiteral("group"));
        world.site->insertInJobEvents(group, world.site->jobEvents().size());
        groups.append(group->uniqueIdentifier());
        for (int c = 0; c < 2; ++c) {
            const JobEventPtr child = leaf(QStringLiteral("original"));
            group->insertInChildren(child, c);
            History h;
            h.original = true;
            h.originalPlace = h.clientPlace = h.serverPlace = group->uniqueIdentifier();
            histories.insert(child->uniqueIdentifier(), h);
        }
    }
    for (int i = 0; i < 8; ++i) {
        History h;
        h.original = true;
        histories.insert(world.addEvent(world.site, SyncController::JobEvents, QStringLiteral("original"))->uniqueIdentifier(), h);
    }
    world.checkOut();
    OfflineList offline(world.offline[siteId].value(ProjectKeys::JobEvents).toList());

    QRandomGenerator random(seed);
    const auto serverGroup = [&](const QString &identifier) -> JobEventGroup * {
        return identifier.isEmpty() ? nullptr : objectWithIdentifier(world.site->jobEvents(), identifier).get();
    };
    for (int step = 0; step < steps; ++step) {
        world.clock().advanceSeconds(1);
        const QDateTime now = world.clock().now();
        const bool client = random.bounded(2) == 0;
        const int op = int(random.bounded(10));
        const QString notes = (client ? QStringLiteral("c") : QStringLiteral("s")) + QString::number(step);
        const QString target = random.bounded(3) == 0 ? QString() : groups.at(int(random.bounded(qsizetype(groups.size()))));
        if (op == 9) {
            const JobEventPtr made = leaf(notes);
            made->setLastModifiedDate(now);
            History h;
            if (client) {
                offline.put(made->dictionary(), target, now);
                h.clientNew = true;
                h.clientText = notes;
                h.clientPlace = target;
            } else {
                if (JobEventGroup *group = serverGroup(target))
                    group->insertInChildren(made, group->children().size());
                else
                    world.site->insertInJobEvents(made, world.site->jobEvents().size());
                h.serverNew = true;
                h.serverText = notes;
                h.serverPlace = target;
            }
            histories.insert(made->uniqueIdentifier(), h);
            continue;
        }
        QStringList candidates;
        for (auto it = histories.cbegin(); it != histories.cend(); ++it) {
            const History &h = it.value();
            if (client ? !h.clientDeleted && (h.original || h.clientNew) : !h.serverDeleted && (h.original || h.serverNew))
                candidates.append(it.key());
        }
        if (candidates.isEmpty())
            continue;
        const QString identifier = candidates.at(int(random.bounded(qsizetype(candidates.size()))));
        History &h = histories[identifier];
        QString &where = client ? h.clientPlace : h.serverPlace;
        if (client) {
            QVariantMap entry = offline.take(identifier, where, now);
            if (op < 4) {
                entry.insert(JobEventKeys::JobEventNotes, notes);
                entry.insert(JobEventKeys::LastModifiedDate, now);
                offline.put(entry, where, now);
                offline.stampGroup(where, now);
                h.clientEdited = !h.clientNew;
                h.clientText = notes;
            } else if (op < 7) {
                offline.put(entry, target, now);
                where = target;
            } else {
                h.clientDeleted = true;
            }
            continue;
        }
        JobEventGroup *group = serverGroup(where);
        const JobEventPtr event = group ? objectWithIdentifier(group->children(), identifier) : objectWithIdentifier(world.site->jobEvents(), identifier);
        if (!event)
            return QStringLiteral("seed %1 step %2: the server lost %3 before the check-in").arg(seed).arg(step).arg(identifier);
        if (op < 4) {
            event->setJobEventNotes(notes);
            event->setLastModifiedDate(now);
            h.serverEdited = !h.serverNew;
            h.serverText = notes;
            continue;
        }
        if (group)
            group->removeInChildren(event, -1);
        else
            world.site->removeInJobEvents(event, -1);
        if (group)
            group->setLastModifiedDate(now);
        if (op < 7) {
            if (JobEventGroup *into = serverGroup(target)) {
                into->insertInChildren(event, into->children().size());
                into->setLastModifiedDate(now);
            } else {
                world.site->insertInJobEvents(event, world.site->jobEvents().size());
            }
            where = target;
        } else {
            h.serverDeleted = true;
        }
    }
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
        if (!project)
            return QStringLiteral("seed %1: the project is gone").arg(seed);
        const QStringList repeated = World::repeatedIdentifiers(*project);
        if (!repeated.isEmpty())
            return QStringLiteral("seed %1: %2 stand twice").arg(seed).arg(repeated.join(u','));
        for (auto it = histories.cbegin(); it != histories.cend(); ++it) {
            const History &h = it.value();
            JobEventPtr found = objectWithIdentifier(project->jobEvents(), it.key());
            QString foundPlace;
            for (const QString &group : std::as_const(groups)) {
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
    }
    return std::nullopt;
}

} // namespace RandomCheckIn
