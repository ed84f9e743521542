#pragma once

#include "foundation/calendar/CalendarStore.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Tells which item files of a store's calendars other programs added, changed or removed,
// once a burst of changes has settled; the store's own writes are not told. It watches
// the store's folder and each calendar's folder through the file system's notifications.
// Main thread only; the store outlives the watcher.
class CalendarStoreWatcher : public QObject
{
    Q_OBJECT

public:
    explicit CalendarStoreWatcher(const CalendarStore &store, QObject *parent = nullptr);

Q_SIGNALS:
    // The names of the item files of the calendar that changed, in name order.
    void itemFilesChanged(const QString &calendar, const QStringList &fileNames);
    // A calendar came, went or took another title.
    void calendarsChanged();

private:
    // The item files of a calendar folder and their stamps as last seen.
    using Stamps = QHash<QString, FileStamp>;

    void watchFolders();
    Stamps stampsOf(const QString &calendar) const;
    void settle();

    const CalendarStore &m_store;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QHash<QString, Stamps> m_seen;
    QList<CalendarStore::Calendar> m_calendars;
};
