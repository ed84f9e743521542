/*
 * Tests the list that ties calendars to project identifiers: how it is rebuilt from the calendar
 * store, looked up, and saved to disk. A rebuild matches links by identifier first and by title
 * second, and writes the result at once. Saving skips a write that would change nothing, yet has
 * to notice a file some other program changed. Cases that use the disk work in a temporary folder
 * of their own, and several load a second list from it, so that the check covers the file and not
 * just memory.
 */
#include "calendar/links/JUVCalendarList.h"
#include "foundation/io/FileIdentity.h"
#include "foundation/settings/Defaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

CalendarStore::Calendar storeCalendar(const QString &identifier, const QString &title, bool editable = true)
{
    return CalendarStore::Calendar{identifier, title, QString(), editable};
}

JUVCalendarPtr link(const QString &identifier, const QString &name, const QStringList &projects)
{
    auto calendar = std::make_shared<JUVCalendar>(identifier, name);
    calendar->setProjectIds(projects);
    return calendar;
}

// "identifier name [projects]" of each link, in order.
QStringList describe(const QList<JUVCalendarPtr> &calendars)
{
    QStringList lines;
    for (const JUVCalendarPtr &c : calendars)
        lines += u"%1 %2 [%3]"_s.arg(c->calendarIdentifier(), c->calendarName(), c->projectIds().join(u','));
    return lines;
}

} // namespace

class TestCalendarLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void projectsAreListedOnce()
    {
        JUVCalendar calendar(u"C1"_s, u"Work"_s);
        calendar.insertObjectInProjectIdsAtIndex(u"P1"_s, 0);
        // An index past the end, 99 in a list of one, appends. Inserting P1 again changes neither
        // its place nor the count.
        calendar.insertObjectInProjectIdsAtIndex(u"P2"_s, 99);
        calendar.insertObjectInProjectIdsAtIndex(u"P1"_s, 2);
        QCOMPARE(calendar.projectIds(), (QStringList{u"P1"_s, u"P2"_s}));
        // Setting a whole list also drops repeats, keeping the first of each.
        calendar.setProjectIds({u"P3"_s, u"P3"_s, u"P4"_s});
        QCOMPARE(calendar.projectIds(), (QStringList{u"P3"_s, u"P4"_s}));
        QVERIFY(!calendar.uniqueIdentifier().isEmpty());
        QVERIFY(JUVCalendar().uniqueIdentifier() != calendar.uniqueIdentifier());
    }

    void rebuildFromTheStore_data()
    {
        // Each row gives the store's calendars and the links expected when the list starts as C1
        // Work [P1,P2] and C2 Home [P3].
        QTest::addColumn<QList<CalendarStore::Calendar>>("store");
        QTest::addColumn<QStringList>("links");

        QTest::newRow("nothing changed") << QList{storeCalendar(u"C1"_s, u"Work"_s), storeCalendar(u"C2"_s, u"Home"_s)}
                                         << QStringList{u"C1 Work [P1,P2]"_s, u"C2 Home [P3]"_s};
        QTest::newRow("store order") << QList{storeCalendar(u"C2"_s, u"Home"_s), storeCalendar(u"C1"_s, u"Work"_s)}
                                     << QStringList{u"C2 Home [P3]"_s, u"C1 Work [P1,P2]"_s};
        QTest::newRow("renamed keeps its projects") << QList{storeCalendar(u"C1"_s, u"Office"_s), storeCalendar(u"C2"_s, u"Home"_s)}
                                                    << QStringList{u"C1 Office [P1,P2]"_s, u"C2 Home [P3]"_s};
        // C1 is no longer in the store, so C9 inherits its projects through the title Work.
        QTest::newRow("made again under its title") << QList{storeCalendar(u"C9"_s, u"Work"_s), storeCalendar(u"C2"_s, u"Home"_s)}
                                                    << QStringList{u"C9 Work [P1,P2]"_s, u"C2 Home [P3]"_s};
        // C1 still matches by identifier and keeps P1 and P2, so C3 finds no link of that title
        // left to take over.
        QTest::newRow("a second calendar of a title takes nothing")
            << QList{storeCalendar(u"C1"_s, u"Work"_s), storeCalendar(u"C2"_s, u"Home"_s), storeCalendar(u"C3"_s, u"Work"_s)}
            << QStringList{u"C1 Work [P1,P2]"_s, u"C2 Home [P3]"_s, u"C3 Work []"_s};
        // C1 is there but not editable, and C2 is missing, so both links go. C4 matches neither by
        // identifier nor by title and starts with no projects.
        QTest::newRow("read-only and gone calendars lose their links")
            << QList{storeCalendar(u"C1"_s, u"Work"_s, false), storeCalendar(u"C4"_s, u"New"_s)} << QStringList{u"C4 New []"_s};
    }

    void rebuildFromTheStore()
    {
        QFETCH(QList<CalendarStore::Calendar>, store);
        QFETCH(QStringList, links);
        QTemporaryDir folder;
        JUVCalendarList list(folder.path());
        list.setCalendars({link(u"C1"_s, u"Work"_s, {u"P1"_s, u"P2"_s}), link(u"C2"_s, u"Home"_s, {u"P3"_s})});
        // The link's own identifier has to survive the rebuild, even when its name or place in the
        // list changes.
        const QString kept = list.calendarWithId(u"C1"_s)->uniqueIdentifier();
        list.syncWithCalCalendars(store);
        QCOMPARE(describe(list.calendars()), links);
        if (const JUVCalendarPtr c1 = list.calendarWithId(u"C1"_s))
            QCOMPARE(c1->uniqueIdentifier(), kept);

        // The rebuild is saved.
        JUVCalendarList read(folder.path());
        QVERIFY(read.loadFromDisk());
        QCOMPARE(describe(read.calendars()), links);
        // The comparisons above have shown both lists to be as long as links, so the index stays
        // in range.
        for (qsizetype i = 0; i < links.size(); ++i)
            QCOMPARE(read.calendars().at(i)->uniqueIdentifier(), list.calendars().at(i)->uniqueIdentifier());
    }

    // From the shared store: its calendars, or, when its folder cannot be listed, the
    // links as they were, each keeping its projects.
    void refreshFromTheStore()
    {
        QTemporaryDir folder;
        const QString calendars = folder.filePath(u"Calendars"_s);
        Defaults::standard().setValue(CalendarStore::kDirectoryDefaultsKey, calendars);
        CalendarStore::resetSharedCalendarStore();
        const auto work = CalendarStore::sharedCalendarStore().addCalendar(u"Work"_s);
        QVERIFY(work);
        JUVCalendarList list(folder.path());
        // The store does not know C2, so the refresh replaces this link with one for Work, without
        // projects.
        list.setCalendars({link(u"C2"_s, u"Home"_s, {u"P3"_s})});
        QCOMPARE(describe(list.refreshFromStore()), QStringList{work->identifier + u" Work []"_s});

        // Puts back a link the store does not hold. If the failed listing were taken for an empty
        // store, it would disappear.
        list.setCalendars({link(u"C2"_s, u"Home"_s, {u"P3"_s})});
        QVERIFY(QDir(calendars).removeRecursively());
        // A file where the folder was: it cannot be listed.
        QFile blocking(calendars);
        QVERIFY(blocking.open(QIODevice::WriteOnly));
        blocking.close();
        QCOMPARE(describe(list.refreshFromStore()), QStringList{u"C2 Home [P3]"_s});
        // The store and its folder setting are shared by the process, so both are undone before
        // the temporary folder goes.
        CalendarStore::resetSharedCalendarStore();
        Defaults::standard().removeObjectForKey(CalendarStore::kDirectoryDefaultsKey);
    }

    void lookups()
    {
        QTemporaryDir folder;
        JUVCalendarList list(folder.path());
        list.setCalendars({link(u"C1"_s, u"Work"_s, {}), link(u"C2"_s, u"Work"_s, {}), link(u"C3"_s, u"Home \"x\""_s, {})});
        QCOMPARE(list.calendarWithId(u"C2"_s)->calendarName(), u"Work"_s);
        // Two links are called Work; the lookup returns the first in list order.
        QCOMPARE(list.calendarWithName(u"Work"_s)->calendarIdentifier(), u"C1"_s);
        // A name with quotation marks must be matched literally.
        QCOMPARE(list.calendarWithName(u"Home \"x\""_s)->calendarIdentifier(), u"C3"_s);
        QVERIFY(!list.calendarWithId(u"C4"_s));
        QVERIFY(!list.calendarWithName(u"work"_s));
    }

    // A save that would write the same links leaves the file alone; a changed link, or a
    // file another program replaced, is written again.
    void unchangedLinksAreNotWrittenAgain()
    {
        QTemporaryDir folder;
        JUVCalendarList list(folder.path());
        list.setCalendars({link(u"C1"_s, u"Work"_s, {u"P1"_s})});
        QVERIFY(list.writeToDisk());
        const std::optional<FileStamp> first = fileStamp(list.savePath());
        QVERIFY(first);
        QVERIFY(list.writeToDisk());
        // An equal stamp shows that the second save did not touch the file.
        QCOMPARE(fileStamp(list.savePath()), first);

        list.calendars().first()->setProjectIds({u"P1"_s, u"P2"_s});
        QVERIFY(list.writeToDisk());
        const std::optional<FileStamp> second = fileStamp(list.savePath());
        QVERIFY(second != first);

        // The links have not changed since the last save, so only the state of the file can tell
        // the list to write.
        QVERIFY(saveFileAtomically(list.savePath(), "not an archive"));
        QVERIFY(list.writeToDisk());
        JUVCalendarList read(folder.path());
        QVERIFY(read.loadFromDisk());
        QCOMPARE(describe(read.calendars()), QStringList{u"C1 Work [P1,P2]"_s});
    }

    // Another program that rewrites the file in place within the clock tick of a save
    // leaves the stamp the save saw: the next save looks at the file's bytes and writes the
    // links again over what it found.
    void aRewriteInTheTickOfASaveIsSeen()
    {
        QTemporaryDir folder;
        JUVCalendarList list(folder.path());
        list.setCalendars({link(u"C1"_s, u"Work"_s, {u"P1"_s})});
        // Counts rewrites that left the stamp unchanged. Whether one does depends on timing, so up
        // to 200 attempts are made, and the loop ends after the first.
        int sameStamp = 0;
        for (int attempt = 0; attempt < 200 && sameStamp == 0; ++attempt) {
            // Links that differ from the last save's, so that each save writes.
            const QString project = u"P%1"_s.arg(attempt);
            list.calendars().first()->setProjectIds({project});
            QVERIFY(list.writeToDisk());
            const std::optional<FileStamp> saved = fileStamp(list.savePath());
            QVERIFY(saved);
            QFile file(list.savePath());
            // ReadWrite does not truncate, and exactly as many bytes are written as the file
            // holds. The size is part of the stamp, so another length would give the change away.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(QByteArray(file.size(), 'x')), saved->size);
            file.close();
            if (fileStamp(list.savePath()) == saved)
                ++sameStamp;

            // Checked in each attempt, whether or not the stamps agreed: the links have to replace
            // the x bytes.
            QVERIFY(list.writeToDisk());
            JUVCalendarList read(folder.path());
            QVERIFY(read.loadFromDisk());
            QCOMPARE(describe(read.calendars()), QStringList{u"C1 Work [%1]"_s.arg(project)});
        }
        if (sameStamp == 0)
            QSKIP("no rewrite here fell within the clock tick of its save");
    }

    void missingAndUnreadableFiles()
    {
        QTemporaryDir folder;
        JUVCalendarList list(folder.path());
        list.setCalendars({link(u"C1"_s, u"Work"_s, {u"P1"_s})});
        // No file: the links stay.
        QVERIFY(list.loadFromDisk());
        QCOMPARE(list.calendars().size(), 1);

        QFile file(list.savePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an archive");
        file.close();
        // Unreadable content makes the load fail, but the links in memory stay, and a file with
        // the suffix .unreadable is left beside the path.
        QVERIFY(!list.loadFromDisk());
        QCOMPARE(list.calendars().size(), 1);
        QVERIFY(QFile::exists(list.savePath() + u".unreadable"_s));
        QVERIFY(list.writeToDisk());
        JUVCalendarList read(folder.path());
        QVERIFY(read.loadFromDisk());
        QCOMPARE(describe(read.calendars()), QStringList{u"C1 Work [P1]"_s});
    }
};

QTEST_GUILESS_MAIN(TestCalendarLinks)
#include "tst_calendarlinks.moc"
