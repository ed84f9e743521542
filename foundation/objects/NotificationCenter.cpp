/*
 * Delivers notifications through two linked tables: entries by id hold the handlers, and buckets
 * by name list the ids, split into those for one sender and those for any sender. Adding fills
 * both tables and, for an owner's first observer, connects to its destroyed signal; removing takes
 * the id out of both. A post gathers ids from the buckets, then looks each one up again before
 * calling it, so handlers may change the tables meanwhile. ScopedObserver ties one id of the
 * default centre to its own lifetime.
 */
#include "foundation/objects/NotificationCenter.h"

#include "foundation/SharedInstances.h"

#include <QObject>

#include <algorithm>

namespace {
SharedInstance<NotificationCenter> &defaultCenterStorage()
{
    static constinit SharedInstance<NotificationCenter> center(SharedInstances::Stage::Notifications);
    return center;
}
} // namespace

NotificationCenter &NotificationCenter::defaultCenter()
{
    auto &center = defaultCenterStorage();
    if (!center)
        center = std::make_unique<NotificationCenter>();
    return *center;
}

// The connections capture this; left in place, an owner outliving the centre would call into a
// destroyed object.
NotificationCenter::~NotificationCenter()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_ownerConnections))
        QObject::disconnect(connection);
}

// The id counter is not reset, so an id handed out earlier cannot match an observer added later; a
// ScopedObserver still holding one then removes nothing.
void NotificationCenter::resetDefaultCenter()
{
    // Keep the object so that references held by callers stay valid.
    NotificationCenter &center = defaultCenter();
    for (const QMetaObject::Connection &connection : std::as_const(center.m_ownerConnections))
        QObject::disconnect(connection);
    center.m_ownerConnections.clear();
    center.m_entries.clear();
    center.m_buckets.clear();
}

NotificationCenter::ObserverId NotificationCenter::addObserver(QObject *owner, const QString &name, const void *object, Handler handler)
{
    Q_ASSERT(owner);
    return add(owner, name, object, std::move(handler));
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const QString &name, const void *object, Handler handler)
{
    return add(nullptr, name, object, std::move(handler));
}

NotificationCenter::ObserverId NotificationCenter::add(QObject *owner, const QString &name, const void *object, Handler handler)
{
    const ObserverId id = m_nextId++;
    Entry entry;
    entry.name = name;
    entry.object = object;
    // Tells an owner that has gone from one that never existed, as the pointer is null in both
    // cases.
    entry.owned = owner != nullptr;
    entry.owner = owner;
    entry.handler = std::make_shared<Handler>(std::move(handler));
    m_entries.insert(id, std::move(entry));

    Bucket &bucket = m_buckets[name];
    if (object)
        bucket.bySender[object].append(id);
    else
        bucket.anySender.append(id);

    // One connection serves all of an owner's observers, since its handler removes every entry of
    // that owner.
    if (owner && !m_ownerConnections.contains(owner)) {
        m_ownerConnections.insert(owner, QObject::connect(owner, &QObject::destroyed, [this, owner] {
                                      m_ownerConnections.remove(owner);
                                      removeObserver(owner);
                                  }));
    }
    return id;
}

// Takes an id out of its bucket and erases a list or bucket left empty. isObserved relies on this:
// it takes the mere presence of a sender's list as proof of an observer.
void NotificationCenter::unlink(ObserverId id, const Entry &entry)
{
    auto bucket = m_buckets.find(entry.name);
    if (bucket == m_buckets.end())
        return;
    if (entry.object) {
        auto list = bucket->bySender.find(entry.object);
        if (list != bucket->bySender.end()) {
            list->removeOne(id);
            if (list->isEmpty())
                bucket->bySender.erase(list);
        }
    } else {
        bucket->anySender.removeOne(id);
    }
    if (bucket->anySender.isEmpty() && bucket->bySender.isEmpty())
        m_buckets.erase(bucket);
}

void NotificationCenter::removeObserver(ObserverId id)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    // unlink needs the name and sender after the entry is erased, so they are copied first.
    const Entry entry = it.value();
    m_entries.erase(it);
    unlink(id, entry);
}

void NotificationCenter::removeObserver(const QObject *owner, const QString &name, const void *object)
{
    QList<ObserverId> doomed;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const Entry &entry = it.value();
        if (!entry.owned)
            continue;
        // A destroyed owner has already cleared its pointer.
        const bool ownerMatches = entry.owner == owner || (entry.owner.isNull() && owner != nullptr);
        if (ownerMatches && (name.isEmpty() || entry.name == name) && (!object || entry.object == object))
            doomed.append(it.key());
    }
    for (ObserverId id : std::as_const(doomed))
        removeObserver(id);
}

void NotificationCenter::collect(const Bucket &bucket, const void *object, QList<ObserverId> &into)
{
    into.append(bucket.anySender);
    if (object) {
        auto list = bucket.bySender.constFind(object);
        if (list != bucket.bySender.cend())
            into.append(*list);
    }
}

// Works on a snapshot: an observer added during the delivery waits for the next post. With ids 2
// and 5 for any sender, 3 for this sender and 1 under the empty name, the lists join as 2, 5, 3, 1
// and are called as 1, 2, 3, 5.
void NotificationCenter::post(const Notification &notification)
{
    QList<ObserverId> ids;
    if (auto bucket = m_buckets.constFind(notification.name); bucket != m_buckets.cend())
        collect(*bucket, notification.object, ids);
    // A post with an empty name has already read this bucket; reading it twice would call its
    // observers twice.
    if (!notification.name.isEmpty()) {
        if (auto bucket = m_buckets.constFind(QString()); bucket != m_buckets.cend())
            collect(*bucket, notification.object, ids);
    }
    // Ids grow with each addition, so sorting them restores the order of registration.
    std::sort(ids.begin(), ids.end());

    for (ObserverId id : std::as_const(ids)) {
        auto it = m_entries.constFind(id);
        if (it == m_entries.cend())
            continue; // removed by an earlier observer of this delivery
        if (it->owned && it->owner.isNull()) {
            removeObserver(id);
            continue;
        }
        // Hold the handler: it may remove itself while it runs.
        const std::shared_ptr<Handler> handler = it->handler;
        (*handler)(notification);
    }
}

bool NotificationCenter::isObserved(const QString &name, const void *object) const
{
    const auto reaches = [this, object](const QString &bucketName) {
        const auto bucket = m_buckets.constFind(bucketName);
        return bucket != m_buckets.cend() && (!bucket->anySender.isEmpty() || (object && bucket->bySender.contains(object)));
    };
    return reaches(name) || (!name.isEmpty() && reaches(QString()));
}

void NotificationCenter::post(const QString &name, const void *object, const QVariantMap &userInfo)
{
    post(Notification{name, object, userInfo});
}

ScopedObserver::ScopedObserver(const QString &name, const void *object, NotificationCenter::Handler handler)
    : m_id(NotificationCenter::defaultCenter().addObserver(name, object, std::move(handler)))
{
}

ScopedObserver::~ScopedObserver()
{
    reset();
}

ScopedObserver::ScopedObserver(ScopedObserver &&other) noexcept
    : m_id(std::exchange(other.m_id, 0))
{
}

// Without the self check, reset would remove the very observation to be kept.
ScopedObserver &ScopedObserver::operator=(ScopedObserver &&other) noexcept
{
    if (this != &other) {
        reset();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

// Ids start at 1, so 0 means no observation. The id is cleared before the removal runs, so a
// second call does nothing.
void ScopedObserver::reset()
{
    if (m_id)
        NotificationCenter::defaultCenter().removeObserver(std::exchange(m_id, 0));
}
