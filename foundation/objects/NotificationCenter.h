#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QObject;

// A notification: a name exactly as the program's documents give it, the sender (any
// object, compared by identity only) and a user-info map.
struct Notification
{
    QString name;
    const void *object = nullptr;
    QVariantMap userInfo;
};

// The program's local notification centre. Delivery is synchronous, on the posting
// thread, to observers in the order they were added. An observer may post, add or remove
// observers while it is being called; an observer removed during a delivery is not
// called afterwards. Observers bound to a QObject go away with it.
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification &)>;
    using ObserverId = quint64;

    NotificationCenter() = default;
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    static NotificationCenter &defaultCenter();
    // Drops every observer of the default centre (tests rebuild the shared state).
    static void resetDefaultCenter();

    // An empty name observes every notification; a null object observes every sender.
    ObserverId addObserver(QObject *owner, const QString &name, const void *object, Handler handler);
    // An observer without an owner stays until it is removed.
    ObserverId addObserver(const QString &name, const void *object, Handler handler);

    void removeObserver(ObserverId id);
    // Removes the owner's observers of that name (all names when empty) and that sender
    // (all senders when null).
    void removeObserver(const QObject *owner, const QString &name = {}, const void *object = nullptr);

    void post(const Notification &notification);
    void post(const QString &name, const void *object = nullptr, const QVariantMap &userInfo = {});
    // False when a post of the name from the sender would reach no observer: a poster of
    // many notifications (a load) then need not build what each would carry.
    bool isObserved(const QString &name, const void *object) const;

    int observerCount() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        QString name;
        const void *object = nullptr;
        bool owned = false;
        QPointer<QObject> owner;
        std::shared_ptr<Handler> handler;
    };
    struct Bucket
    {
        QList<ObserverId> anySender;
        QHash<const void *, QList<ObserverId>> bySender;
    };

    ObserverId add(QObject *owner, const QString &name, const void *object, Handler handler);
    void unlink(ObserverId id, const Entry &entry);
    static void collect(const Bucket &bucket, const void *object, QList<ObserverId> &into);

    QHash<ObserverId, Entry> m_entries;
    QHash<QString, Bucket> m_buckets; // the empty name holds observers of every name
    QHash<const QObject *, QMetaObject::Connection> m_ownerConnections;
    ObserverId m_nextId = 1;
};

// Keeps one observation of the default centre for the life of a plain C++ object.
class ScopedObserver
{
public:
    ScopedObserver() = default;
    ScopedObserver(const QString &name, const void *object, NotificationCenter::Handler handler);
    ~ScopedObserver();
    ScopedObserver(ScopedObserver &&other) noexcept;
    ScopedObserver &operator=(ScopedObserver &&other) noexcept;
    ScopedObserver(const ScopedObserver &) = delete;
    ScopedObserver &operator=(const ScopedObserver &) = delete;

    void reset();

private:
    NotificationCenter::ObserverId m_id = 0;
};
