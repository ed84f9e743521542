#pragma once

#include "calendar/StoredList.h"
#include "foundation/calendar/CalendarStore.h"
#include "transfer/calendar/JUVCalendar.h"

#include <QList>
#include <QString>

// The calendar links, in the order of the store's calendars at the last rebuild, kept in
// the file "CalendarSyncData" of a folder (the data folder for the shared list). Main
// thread only.
class JUVCalendarList
{
public:
    static inline const QString FileName = QStringLiteral("CalendarSyncData");

    static JUVCalendarList &sharedCalendarList();
    // Tests: the next sharedCalendarList() starts empty on the data folder of then.
    static void resetShared();

    explicit JUVCalendarList(const QString &folder);

    QString savePath() const;

    QList<JUVCalendarPtr> calendars() const { return m_calendars; }
    void setCalendars(const QList<JUVCalendarPtr> &calendars) { m_calendars = calendars; }
    void addCalendar(const JUVCalendarPtr &calendar) { m_calendars.append(calendar); }

    // The first link of the store calendar, respectively of the calendar title, or null.
    JUVCalendarPtr calendarWithId(const QString &calendarIdentifier) const;
    JUVCalendarPtr calendarWithName(const QString &name) const;
    // The first of the links named as the title, or null.
    static JUVCalendarPtr calendarFromCalendars(const QList<JUVCalendarPtr> &calendars, const QString &title);

    // Reads the links of the file; a missing file changes nothing, an unreadable one is
    // moved aside (false).
    bool loadFromDisk();
    // Leaves the file as it is when it holds what would be written.
    bool writeToDisk();

    // Links the editable calendars of the store, in its order: a known calendar keeps its
    // link under its present title; a new one takes the projects of a former link of its
    // title (a calendar made again under the same name). Links of calendars that are gone
    // or read-only go with their projects. The list is then written.
    void syncWithCalCalendars(const QList<CalendarStore::Calendar> &storeCalendars);
    // The links made again from the shared calendar store's calendars. A store that
    // cannot be listed changes nothing: its links and their projects stay.
    QList<JUVCalendarPtr> refreshFromStore();

private:
    QString m_folder;
    QList<JUVCalendarPtr> m_calendars;
    bool m_blocked = false;
    StoredList::Written m_written;
};
