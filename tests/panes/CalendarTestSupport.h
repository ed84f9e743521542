#pragma once

#include <QDate>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <libical/ical.h>

// Calendar items as libical itself reads them from the store's files, apart from the
// program's own reader.
namespace CalendarTest {

// "summary|description|day" of every event and to-do of the file, the day the event's
// start (" all day" for a date alone) or the to-do's due date.
inline QStringList itemsInFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    icalcomponent *root = icalparser_parse_string(file.readAll().constData());
    QStringList found;
    for (const icalcomponent_kind kind : {ICAL_VEVENT_COMPONENT, ICAL_VTODO_COMPONENT}) {
        for (icalcomponent *item = icalcomponent_get_first_component(root, kind); item; item = icalcomponent_get_next_component(root, kind)) {
            const icaltimetype when = kind == ICAL_VEVENT_COMPONENT ? icalcomponent_get_dtstart(item) : icalcomponent_get_due(item);
            found.append(QString::fromUtf8(icalcomponent_get_summary(item)) + u'|' + QString::fromUtf8(icalcomponent_get_description(item)) + u'|'
                         + QDate(when.year, when.month, when.day).toString(Qt::ISODate) + (when.is_date ? QStringLiteral(" all day") : QString()));
        }
    }
    icalcomponent_free(root);
    return found;
}

// Every item of the calendar's folder, sorted.
inline QStringList itemsInCalendar(const QString &folder)
{
    QStringList all;
    for (const QFileInfo &file : QDir(folder).entryInfoList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name))
        all.append(itemsInFile(file.filePath()));
    all.sort();
    return all;
}

} // namespace CalendarTest
