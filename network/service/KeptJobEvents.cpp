/*
 * Snapshots a project's three event lists, and the event trees it is asked to keep, so that a
 * change can be undone in memory. The constructor copies the lists, keep() stores a tree's
 * dictionary and its running timers, and takeBack() hands out a function that restores them. The
 * constructor and keep() have to run before the change they cover, since they record the state
 * they find. Within an open batch, requests on one project share a single snapshot through a table
 * of weak pointers.
 */
#include "network/service/KeptJobEvents.h"

#include "foundation/objects/DataManager.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/projects/ProjectLoading.h"
#include "network/service/ProjectWrites.h"

#include <QHash>
#include <QSet>
#include <QVariantMap>

#include <array>
#include <utility>

struct KeptJobEvents::Kept
{
    explicit Kept(Project &project);
    void putBack();

    Project &project;
    // In the order of the List enumeration, which indexes it. Holding the pointers keeps the
    // listed events alive after a request takes them out, so the addresses that key the trees stay
    // theirs.
    std::array<QList<JobEventPtr>, 3> lists;
    QHash<const JobEventGroup *, QVariantMap> trees;
    // The identifiers of the kept trees' events whose timers ran.
    QSet<QString> running;
    bool putBackOnce = false;
};

namespace {

enum List { Work, Estimate, Retainer };

const QList<JobEventPtr> &listOf(const Project &project, int list)
{
    switch (list) {
    case Estimate:
        return project.estimateJobEvents();
    case Retainer:
        return project.retainerJobEvents();
    default:
        return project.jobEvents();
    }
}

using ListChange = void (Project::*)(const JobEventPtr &, qsizetype);

// The change of the work list, the estimate list or the retainer list, whichever is given.
void changeList(Project &project, const QList<JobEventPtr> &list, const JobEventPtr &event, qsizetype at, const std::array<ListChange, 3> &changes)
{
    // The list is told by its address, not its content: a caller passes the project's own list, as
    // a copy would count as the work list.
    if (&list == &project.estimateJobEvents()) {
        (project.*changes[Estimate])(event, at);
    } else if (&list == &project.retainerJobEvents()) {
        (project.*changes[Retainer])(event, at);
    } else {
        const int code = project.projectDisplayCode();
        project.setProjectDisplayCode(Project::WorkList);
        (project.*changes[Work])(event, at);
        project.setProjectDisplayCode(code);
    }
}

// What the open batch keeps of each project it changed; a batch ends before the next opens,
// and once it ended its take-backs, which hold what they keep, are gone.
QHash<const Project *, std::weak_ptr<KeptJobEvents::Kept>> &keptInBatch()
{
    static QHash<const Project *, std::weak_ptr<KeptJobEvents::Kept>> kept;
    return kept;
}

void keepRunning(const JobEventGroup &event, QSet<QString> &running)
{
    if (event.children().isEmpty() && event.timerRunning())
        running.insert(event.uniqueIdentifier());
    for (const JobEventPtr &child : event.children())
        keepRunning(*child, running);
}

void runAgain(JobEventGroup &event, const QSet<QString> &running)
{
    for (const JobEventPtr &child : event.children())
        runAgain(*child, running);
    if (running.contains(event.uniqueIdentifier()))
        event.setTimerRunning(true);
}

} // namespace

void insertInList(Project &project, const QList<JobEventPtr> &list, const JobEventPtr &event, qsizetype at)
{
    changeList(project, list, event, at, {&Project::insertInJobEvents, &Project::insertInEstimateJobEvents, &Project::insertInRetainerJobEvents});
}

void removeInList(Project &project, const QList<JobEventPtr> &list, const JobEventPtr &event, qsizetype at)
{
    changeList(project, list, event, at, {&Project::removeInJobEvents, &Project::removeInEstimateJobEvents, &Project::removeInRetainerJobEvents});
}

void enterJobEventTree(JobEventGroup &event)
{
    JobEventGroup::addJobEvent(&event);
    for (const JobEventPtr &child : event.children())
        enterJobEventTree(*child);
}

KeptJobEvents::Kept::Kept(Project &project)
    : project(project)
    , lists{project.jobEvents(), project.estimateJobEvents(), project.retainerJobEvents()}
{
}

KeptJobEvents::KeptJobEvents(Project &project)
{
    if (!ProjectWrites::batchOpen()) {
        m_kept = std::make_shared<Kept>(project);
        return;
    }
    std::weak_ptr<Kept> &shared = keptInBatch()[&project];
    m_kept = shared.lock();
    if (!m_kept) {
        // Clears what ended batches left, and with it the expired entry `shared` refers to, so
        // that reference is not used past this line and the insert makes a new entry.
        keptInBatch().removeIf([](const auto &each) { return each.value().expired(); });
        m_kept = std::make_shared<Kept>(project);
        keptInBatch().insert(&project, m_kept);
    }
}

void KeptJobEvents::keep(const JobEventGroup &event)
{
    const JobEventGroup *top = &event;
    while (top->parent())
        top = top->parent();
    if (m_kept->trees.contains(top))
        return;
    m_kept->trees.insert(top, top->dictionary());
    keepRunning(*top, m_kept->running);
}

std::function<void()> KeptJobEvents::takeBack() const
{
    // The function shares ownership, so the snapshot outlives this object and, in a batch, can be
    // found by later requests as long as a take-back is held.
    return [kept = m_kept] { kept->putBack(); };
}

void KeptJobEvents::Kept::putBack()
{
    // A batch's requests share one: the first take-back run puts back all of them.
    if (std::exchange(putBackOnce, true))
        return;
    // Put back as loading places events: no stamps, no notices.
    const ProjectLoading::Scope loading;
    for (int list : {Work, Estimate, Retainer}) {
        QList<JobEventPtr> wanted = lists.at(list);
        QSet<const JobEventGroup *> stays;
        for (JobEventPtr &event : wanted) {
            if (const auto tree = trees.constFind(event.get()); tree != trees.cend()) {
                // Made outside the class-wide table, which its events enter once placed.
                const DataManager::ClosedToAdditions closed;
                event = JobEventFactory::jobEventWithDictionary(*tree);
            }
            // A kept tree's original is not among these, only its rebuilt copy, so the next loop
            // takes the original out.
            stays.insert(event.get());
        }
        // From the end, so a removal does not shift the places still to be visited.
        for (qsizetype i = listOf(project, list).size() - 1; i >= 0; --i) {
            const JobEventPtr event = listOf(project, list).at(i);
            if (!stays.contains(event.get()))
                removeInList(project, listOf(project, list), event, i);
        }
        // After each step the places up to i match the wanted order. With A, B, C wanted and A, C,
        // B present, step 1 finds B at 2, takes it out and inserts it at 1, and step 2 finds C in
        // place.
        for (qsizetype i = 0; i < wanted.size(); ++i) {
            const QList<JobEventPtr> &now = listOf(project, list);
            if (i < now.size() && now.at(i) == wanted.at(i))
                continue;
            if (const qsizetype at = now.indexOf(wanted.at(i)); at >= 0)
                removeInList(project, now, wanted.at(i), at);
            // An event a request moved into a group stands at the top again.
            wanted.at(i)->setParent(nullptr);
            insertInList(project, now, wanted.at(i), i);
            enterJobEventTree(*wanted.at(i));
            // Looked up by the original's address, which `lists` still holds; `wanted` may already
            // hold the rebuilt copy, whose address keys nothing.
            if (trees.contains(lists.at(list).at(i).get()))
                runAgain(*wanted.at(i), running);
        }
    }
    // After all three lists and their timers are restored, so that neither call works on a
    // half-restored project.
    project.updateProjectStatus();
    project.setTimerRunning(project.checkTimerRunning());
}
