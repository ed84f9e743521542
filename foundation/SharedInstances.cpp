/*
 * Keeps a mutex-guarded list of live shared instances and ends them by stage, newest first within
 * a stage. A slot's reset withdraws the old entry and enlists the new one, and enlisting also
 * arranges for endAll to run at process exit and when the current application object is destroyed.
 * endAll takes entries off the list until none is left, so a repeated run finds nothing to do.
 */
#include "foundation/SharedInstances.h"

#include <QCoreApplication>
#include <QMutex>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

struct Enlisted
{
    SharedInstances::Stage stage;
    quint64 made;
    void *slot;
    void (*end)(void *);
};

// Never destroyed: the owner outlives everything it ends, the exit of the process included.
struct InstanceOwner
{
    QMutex lock;
    std::vector<Enlisted> entries;
    quint64 made = 0;
    bool endsAtExit = false;
    const QCoreApplication *endsWithApplication = nullptr;
};

InstanceOwner &instanceOwner()
{
    static InstanceOwner *const kept = new InstanceOwner;
    return *kept;
}

void endWithApplication()
{
    {
        const QMutexLocker locked(&instanceOwner().lock);
        // Forgetting the application lets a later one, even at the same address, get its own post
        // routine.
        instanceOwner().endsWithApplication = nullptr;
    }
    SharedInstances::endAll();
}

} // namespace

void SharedInstances::enlist(Stage stage, void *slot, void (*end)(void *))
{
    InstanceOwner &kept = instanceOwner();
    bool atExit = false;
    bool withApplication = false;
    {
        const QMutexLocker locked(&kept.lock);
        kept.entries.push_back({stage, ++kept.made, slot, end});
        // True for the first enlistment alone, so the exit handler is registered once.
        atExit = !std::exchange(kept.endsAtExit, true);
        const QCoreApplication *application = QCoreApplication::instance();
        withApplication = application && kept.endsWithApplication != application;
        if (withApplication)
            kept.endsWithApplication = application;
    }
    if (atExit)
        std::atexit(&SharedInstances::endAll);
    // Ending with the application keeps what Qt tears down with it alive until then.
    if (withApplication)
        qAddPostRoutine(&endWithApplication);
}

void SharedInstances::withdraw(void *slot)
{
    InstanceOwner &kept = instanceOwner();
    const QMutexLocker locked(&kept.lock);
    // Finds nothing when endAll started the reset, as it has already erased the entry.
    std::erase_if(kept.entries, [slot](const Enlisted &entry) { return entry.slot == slot; });
}

void SharedInstances::endAll()
{
    InstanceOwner &kept = instanceOwner();
    // One at a time: an instance that ends may make or end another.
    for (;;) {
        Enlisted next{};
        {
            const QMutexLocker locked(&kept.lock);
            // Interface made 3rd and 5th and Connection made 1st end in the order 5, 3, 1.
            const auto first = std::min_element(kept.entries.cbegin(), kept.entries.cend(),
                                                [](const Enlisted &a, const Enlisted &b) { return a.stage != b.stage ? a.stage < b.stage : a.made > b.made; });
            if (first == kept.entries.cend())
                return;
            next = *first;
            kept.entries.erase(first);
        }
        // Called unlocked, because the slot's reset comes back through withdraw, which takes this
        // non-recursive mutex.
        next.end(next.slot);
    }
}

int SharedInstances::count()
{
    InstanceOwner &kept = instanceOwner();
    const QMutexLocker locked(&kept.lock);
    return int(kept.entries.size());
}
