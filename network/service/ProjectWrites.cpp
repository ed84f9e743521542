#include "network/service/ProjectWrites.h"

#include "model/projects/JUVMDItem.h"
#include "network/NetLogging.h"

#include <QSet>

#include <optional>
#include <utility>

namespace ProjectWrites {

namespace {

    struct Pending
    {
        ProjectPtr project;
        bool searchItem = false;
        // What puts each change of the batch back, in the order they were made.
        QList<std::function<void()>> takeBacks;
    };

    // The projects the open batch changed, in the order of their first change.
    std::optional<QList<Pending>> &pending()
    {
        static std::optional<QList<Pending>> changed;
        return changed;
    }

    // The open batch's pushes, one an object, in the order of the object's first change.
    struct Pushes
    {
        QSet<QString> keys;
        QList<std::function<void()>> pushes;
    };

    Pushes &owed()
    {
        static Pushes pushes;
        return pushes;
    }

    // The project's entry in the open batch; none for a project the registry does not hold,
    // which is written at once.
    Pending *pendingFor(const Project &project)
    {
        QList<Pending> &changed = *pending();
        for (Pending &each : changed) {
            if (each.project.get() == &project)
                return &each;
        }
        // Held here, the project stays loaded until it is written.
        ProjectPtr held = Project::projectForId(project.uniqueIdentifier());
        if (held.get() != &project)
            return nullptr;
        changed.append({std::move(held), false, {}});
        return &changed.last();
    }

} // namespace

bool Change::write(std::function<void()> takeBack)
{
    if (Pending *held = pending() ? pendingFor(m_project) : nullptr) {
        held->takeBacks.append([takeBack = std::move(takeBack), project = &m_project, stamp = m_stamp] {
            takeBack();
            project->setLastModifiedDate(stamp);
        });
        return true;
    }
    if (m_project.writeProjectToDisk())
        return true;
    takeBack();
    m_project.setLastModifiedDate(m_stamp);
    return false;
}

void writeSearchItem(const Project &project)
{
    Pending *held = pending() ? pendingFor(project) : nullptr;
    if (held)
        held->searchItem = true;
    else
        JUVMDItem::writeToDiskWithInfo(project.metadataInfo());
}

bool batchOpen()
{
    return pending().has_value();
}

void pushOnce(const QString &key, std::function<void()> push)
{
    if (!pending()) {
        push();
        return;
    }
    Pushes &held = owed();
    if (held.keys.contains(key))
        return;
    held.keys.insert(key);
    held.pushes.append(std::move(push));
}

Batch::Batch()
{
    Q_ASSERT(!pending());
    pending().emplace();
}

Batch::~Batch()
{
    finish();
}

bool Batch::finish()
{
    if (m_finished)
        return true;
    m_finished = true;
    const QList<Pending> changed = pending().value_or(QList<Pending>());
    pending().reset();
    bool written = true;
    for (const Pending &each : changed) {
        if (!each.project)
            continue;
        if (!each.project->writeProjectToDisk()) {
            qCWarning(lcNetServer) << "server: could not write project" << each.project->uniqueIdentifier()
                                   << "after a batch of requests; its changes are taken back";
            for (auto takeBack = each.takeBacks.crbegin(); takeBack != each.takeBacks.crend(); ++takeBack)
                (*takeBack)();
            written = false;
        } else if (each.searchItem)
            JUVMDItem::writeToDiskWithInfo(each.project->metadataInfo());
    }
    // What a batch taken back changed is told to no one.
    const Pushes held = std::exchange(owed(), {});
    if (written) {
        for (const std::function<void()> &push : held.pushes)
            push();
    }
    return written;
}

} // namespace ProjectWrites
