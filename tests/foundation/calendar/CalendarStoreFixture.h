#pragma once

#include "foundation/calendar/CalendarStore.h"
#include "foundation/calendar/ICalendarCodec.h"
#include "foundation/dates/Clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

// What the tests of the calendar store share: another program's files written as it would
// write them, and a store over a folder of its own with one calendar, at a fixed time.

inline const QDateTime kNow(QDate(2026, 3, 14), QTime(9, 26, 53), QTimeZone::utc());

inline void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray calendarData(const QByteArray &body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Another//Program//EN\r\n" + body + "END:VCALENDAR\r\n";
}

inline CalendarItem timedEvent(const QString &uid, const QString &summary)
{
    CalendarItem item;
    item.uid = uid;
    item.summary = summary;
    item.start = QDateTime(QDate(2026, 3, 2), QTime(9, 30), QTimeZone::utc());
    item.end = QDateTime(QDate(2026, 3, 2), QTime(11, 0), QTimeZone::utc());
    return item;
}

// Gives `path` the access and modification times of `source`, to the nanosecond.
inline void copyFileTimes(const QString &source, const QString &path)
{
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(source).constData(), &info), 0);
    const timespec times[2] = {info.st_atim, info.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Longer than the window in which a file's stamp is not trusted.
inline void letStampsSettle()
{
    QTest::qWait(120);
}

inline QByteArray eventData(const QByteArray &uid, const QByteArray &summary)
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260301T000000Z\r\nDTSTART:20260302T093000Z\r\nDTEND:20260302T110000Z\r\nSUMMARY:" + summary
        + "\r\nEND:VEVENT\r\n";
}

class CalendarStoreFixture
{
protected:
    // A fresh folder with one calendar, and its store.
    bool openStore()
    {
        if (!m_folder.isValid())
            return false;
        QDir(m_folder.path()).removeRecursively();
        QDir().mkpath(m_folder.path());
        m_store.emplace(m_folder.path());
        m_clockHook.emplace(m_clock);
        const std::optional<CalendarStore::Calendar> made = m_store->addCalendar(u"Work \"Main\""_s, u"#3a86ff"_s);
        if (!made)
            return false;
        m_calendar = made->identifier;
        return true;
    }
    void closeStore() { m_clockHook.reset(); }

    QString calendarFolder() const { return QDir(m_folder.path()).filePath(m_calendar); }
    // The summaries of the calendar's items in the order a read gives them; none when the
    // calendar could not be read.
    QStringList summaries() const
    {
        QStringList all;
        for (const CalendarItem &item : m_store->items(m_calendar).value_or(QList<CalendarItem>()))
            all += item.summary;
        return all;
    }
    QStringList sortedSummaries() const
    {
        QStringList all = summaries();
        all.sort();
        return all;
    }
    // Another program's files a.ics and b.ics, long enough ago to be trusted.
    void writeAlphaAndBravo() const
    {
        const QDir folder(calendarFolder());
        writeFile(folder.filePath(u"a.ics"_s), ICalendarCodec::write(timedEvent(u"a"_s, u"Alpha"_s)));
        writeFile(folder.filePath(u"b.ics"_s), ICalendarCodec::write(timedEvent(u"b"_s, u"Bravo"_s)));
        letStampsSettle();
    }

    QTemporaryDir m_folder;
    std::optional<CalendarStore> m_store;
    QString m_calendar;
    FixedClock m_clock{kNow};
    std::optional<ScopedHook<Clock>> m_clockHook;
};
