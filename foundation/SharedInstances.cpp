#include "foundation/SharedInstances.h"

#include <QCoreApplication>
#include <QMutex>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

struct Entry
{
    SharedInstances::Stage stage;
    quint64 made;
    void *slot;
    void (*end)(void *);
};

// Never destroyed: the owner outlives everything it ends, the exit of the process included.
struct Owner
{
    QMutex lock;
    std::vector<Entry> entries;
    quint64 made = 0;
    bool endsAtExit = false;
    const QCoreApplication *endsWithApplication = nullptr;
};

Owner &owner()
{
    static Owner *const kept = new Owner;
    return *kept;
}

void endWithApplication()
{
    {
        const QMutexLocker locked(&owner().lock);
        owner().endsWithApplication = nullptr;
    }
    SharedInstances::endAll();
}

} // namespace

void SharedInstances::enlist(Stage stage, void *slot, void (*end)(void *))
{
    Owner &kept = owner();
    bool atExit = false;
    bool withApplication = false;
    {
        const QMutexLocker locked(&kept.lock);
        kept.entries.push_back({stage, ++kept.made, slot, end});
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
    Owner &kept = owner();
    const QMutexLocker locked(&kept.lock);
    std::erase_if(kept.entries, [slot](const Entry &entry) { return entry.slot == slot; });
}

void SharedInstances::endAll()
{
    Owner &kept = owner();
    // One at a time: an instance that ends may make or end another.
    for (;;) {
        Entry next{};
        {
            const QMutexLocker locked(&kept.lock);
            const auto first = std::min_element(kept.entries.cbegin(), kept.entries.cend(),
                                                [](const Entry &a, const Entry &b) { return a.stage != b.stage ? a.stage < b.stage : a.made > b.made; });
            if (first == kept.entries.cend())
                return;
            next = *first;
            kept.entries.erase(first);
        }
        next.end(next.slot);
    }
}

int SharedInstances::count()
{
    Owner &kept = owner();
    const QMutexLocker locked(&kept.lock);
    return int(kept.entries.size());
}
