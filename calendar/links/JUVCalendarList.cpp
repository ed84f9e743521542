/*
 * Keeps the links between the store's calendars and the projects, and saves them as an archived
 * list. loadFromDisk fills m_calendars, syncWithCalCalendars rebuilds it from a list of store
 * calendars and writes it, and refreshFromStore does so with those of the shared store. The
 * rebuild starts from the links in memory, so a load has to come first: without it, known
 * calendars would get new links without their projects, and the file would be written over with
 * these.
 */
#include "calendar/links/JUVCalendarList.h"

#include "calendar/Logging.h"
#include "calendar/StoredList.h"
#include "foundation/SharedInstances.h"
#include "foundation/settings/DataFolder.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <memory>

namespace {

SharedInstance<JUVCalendarList> &sharedList()
{
    static constinit SharedInstance<JUVCalendarList> list(SharedInstances::Stage::Calendar);
    return list;
}

} // namespace

JUVCalendarList &JUVCalendarList::sharedCalendarList()
{
    auto &list = sharedList();
    if (!list)
        list = std::make_unique<JUVCalendarList>(DataFolder::savePath());
    return *list;
}

void JUVCalendarList::resetShared()
{
    sharedList().reset();
}

JUVCalendarList::JUVCalendarList(const QString &folder)
    : m_folder(folder)
{
    JUVCalendar::registerArchiveClass();
}

QString JUVCalendarList::savePath() const
{
    return QDir(m_folder).filePath(FileName);
}

JUVCalendarPtr JUVCalendarList::calendarWithId(const QString &calendarIdentifier) const
{
    for (const JUVCalendarPtr &calendar : m_calendars) {
        if (calendar->calendarIdentifier() == calendarIdentifier)
            return calendar;
    }
    return nullptr;
}

JUVCalendarPtr JUVCalendarList::calendarWithName(const QString &name) const
{
    return calendarFromCalendars(m_calendars, name);
}

JUVCalendarPtr JUVCalendarList::calendarFromCalendars(const QList<JUVCalendarPtr> &calendars, const QString &title)
{
    for (const JUVCalendarPtr &calendar : calendars) {
        if (calendar->calendarName() == title)
            return calendar;
    }
    return nullptr;
}

bool JUVCalendarList::loadFromDisk()
{
    const std::optional<QList<ArchivablePtr>> objects = StoredList::read(savePath(), {JUVCalendar::ArchiveClassName}, &m_blocked);
    if (!objects)
        return false;
    // A missing file reads as an empty list too, so the file itself is looked for: when it is
    // there, an empty list clears the links in memory.
    if (objects->isEmpty() && !QFile::exists(savePath()))
        return true;
    QList<JUVCalendarPtr> calendars;
    for (const ArchivablePtr &object : *objects) {
        if (const auto calendar = std::dynamic_pointer_cast<JUVCalendar>(object))
            calendars.append(calendar);
    }
    setCalendars(calendars);
    return true;
}

bool JUVCalendarList::writeToDisk()
{
    // Once a read has set m_blocked, the write is not even tried, and the file stays as it is.
    if (m_blocked || !StoredList::write(savePath(), QList<ArchivablePtr>(m_calendars.cbegin(), m_calendars.cend()), &m_written)) {
        qCWarning(lcCalendar) << "Couldn't save calendar data";
        return false;
    }
    return true;
}

QList<JUVCalendarPtr> JUVCalendarList::refreshFromStore()
{
    QString error;
    const QList<CalendarStore::Calendar> storeCalendars = CalendarStore::sharedCalendarStore().calendars(&error);
    if (error.isEmpty())
        syncWithCalCalendars(storeCalendars);
    return m_calendars;
}

void JUVCalendarList::syncWithCalCalendars(const QList<CalendarStore::Calendar> &storeCalendars)
{
    // m_calendars is left alone until the loop is done, so calendarWithId still searches the old
    // links. The copy shares the link objects, so a title changed in the loop shows here too.
    const QList<JUVCalendarPtr> previous = m_calendars;
    QList<JUVCalendarPtr> taken;
    for (const CalendarStore::Calendar &storeCalendar : storeCalendars) {
        if (!storeCalendar.editable)
            continue;
        if (const JUVCalendarPtr known = calendarWithId(storeCalendar.identifier)) {
            known->setCalendarName(storeCalendar.title);
            taken.append(known);
            continue;
        }
        const auto made = std::make_shared<JUVCalendar>(storeCalendar.identifier, storeCalendar.title);
        // Only a link whose own calendar is gone hands its projects on.
        const JUVCalendarPtr former = calendarFromCalendars(previous, storeCalendar.title);
        // Say calendar 1, titled Work, has a link and calendar 7, also titled Work, is new. With 1
        // gone from the store, 7 takes its projects; with 1 still there, even read-only, nothing
        // is handed on.
        if (former && std::none_of(storeCalendars.cbegin(), storeCalendars.cend(), [&former](const CalendarStore::Calendar &c) {
                return c.identifier == former->calendarIdentifier();
            }))
            made->setProjectIds(former->projectIds());
        taken.append(made);
    }
    m_calendars = taken;
    // A failed write is logged but not passed on: the rebuilt links hold in memory either way.
    writeToDisk();
}
