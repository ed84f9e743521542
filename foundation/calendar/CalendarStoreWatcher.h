#pragma once

#include "foundation/calendar/CalendarStore.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <memory>

struct inotify_event;

// Tells which item files of a store's calendars other programs added, changed or removed,
// once a burst of changes has settled; the store's own writes are not told. It watches
// the store's folder and each calendar's folder through the kernel's file notifications,
// and says when it cannot: calendars whose folder could not be watched (the user's
// watches ran out) or listed, and changes lost to an overflowing queue of notifications.
// Main thread only; the store outlives the watcher.
class CalendarStoreWatcher : public QObject
{
    Q_OBJECT

public:
    explicit CalendarStoreWatcher(const CalendarStore &store, QObject *parent = nullptr);
    ~CalendarStoreWatcher() override;

    // The calendars whose changes may be told by no signal, in name order, after trying to
    // watch them again: they are to be read whole whenever others are read.
    QStringList unwatchedCalendars();
    // Whether changes of other programs may be waiting to be told: notifications of item
    // files that the store itself did not leave as they are, of anything else in the
    // store's folder, of lost notifications, or folders not watched again since one went.
    // Reads the notifications waiting.
    bool changesPending();

Q_SIGNALS:
    // The names of the item files of the calendar that changed, in name order.
    void itemFilesChanged(const QString &calendar, const QStringList &fileNames);
    // A calendar came, went or took another title, or a watched folder was removed,
    // renamed or unmounted (one of the same name may stand in its place).
    void calendarsChanged();
    // Notifications were lost: any calendar may have changed unseen.
    void changesLost();

private:
    // The item files of a calendar folder and their stamps as last seen.
    using Stamps = QHash<QString, FileStamp>;

    // False, changing nothing, when the store cannot be listed.
    bool watchFolders();
    bool watch(const QString &path, bool again = false);
    std::optional<Stamps> stampsOf(const QString &calendar) const;
    void readNotifications();
    void noteNotified(const inotify_event &event);
    void settle();

    const CalendarStore &m_store;
    int m_notifications = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // The folder of each watch.
    QHash<int, QString> m_watches;
    bool m_storeWatched = false;
    QTimer m_settle;
    QHash<QString, Stamps> m_seen;
    QList<CalendarStore::Calendar> m_calendars;
    // Calendars that could not be watched, and those that could not be listed when last
    // compared.
    QSet<QString> m_unwatched;
    QSet<QString> m_unlisted;
    // A watched folder was removed, renamed or unmounted: the folders are to be watched
    // again, and until then changes may go untold.
    bool m_foldersGone = false;
    // Since the last settling: the item files notified, and whether anything else was.
    QSet<QString> m_notifiedFiles;
    bool m_notifiedOther = false;
};
