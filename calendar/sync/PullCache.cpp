#include "calendar/sync/PullCache.h"

#include "model/projects/ProjectToDo.h"
#include "spec/jobevents/JobEventGroupSpec.h"
#include "spec/jobevents/JobEventSpecFactory.h"
#include "spec/projects/ProjectSpec.h"

#include <utility>

PullCache &PullCache::shared()
{
    static PullCache cache;
    return cache;
}

void PullCache::forgetAll()
{
    m_projects.clear();
    m_events.clear();
    m_toDos.clear();
}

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
    m_frames = connect(connection, &NetClientConnection::frameHandled, this, [this] {
        if (m_fetchFrames)
            ++*m_fetchFrames;
        else
            forgetAll();
    });
}

template<typename T, typename Fetch>
std::optional<T> PullCache::cached(Entries<T> &entries, const QString &key, const NetClientGateway &gateway, Fetch fetch)
{
    follow(gateway);
    if (const auto found = entries.constFind(key); found != entries.cend() && !found->age.hasExpired(kTrustedMilliseconds))
        return found->value;
    entries.remove(key);
    m_fetchFrames = 0;
    std::optional<T> fetched = fetch();
    const int frames = *std::exchange(m_fetchFrames, std::nullopt);
    // Kept only when the answer was all the connection handled: a push handled during the
    // wait may come of a change made after the answer. Without a connection nothing is kept.
    if (frames == 1 && fetched && m_connection) {
        Entry<T> entry{*fetched, {}};
        entry.age.start();
        entries.insert(key, entry);
    }
    return fetched;
}

std::optional<QList<ProjectSpecPtr>> PullCache::projects(const NetClientGateway &gateway, const QStringList &identifiers)
{
    return cached(m_projects, identifiers.join(QChar(0x1f)), gateway, [&] { return gateway.projectSpecsForProjectsWithIds(identifiers); });
}

std::optional<QList<JobEventGroupSpecPtr>> PullCache::timedEvents(const NetClientGateway &gateway, const QString &projectIdentifier)
{
    return cached(m_events, projectIdentifier, gateway, [&]() -> std::optional<QList<JobEventGroupSpecPtr>> {
        // An empty answer is the service's failure: a project's archive is never empty.
        const QByteArray data = gateway.workJobEventsForProject(projectIdentifier);
        if (data.isEmpty())
            return std::nullopt;
        QList<JobEventGroupSpecPtr> timed;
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
