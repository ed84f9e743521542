#include "foundation/calendar/CalendarStore.h"
#include "foundation/calendar/ICalendarCodec.h"
#include "foundation/io/FileIdentity.h"
#include "tests/foundation/FileOpens.h"
#include "tests/foundation/NoFreeDescriptors.h"
#include "tests/foundation/calendar/CalendarStoreFixture.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// What the calendar store keeps of its reads: files and calendars it need not read again,
// what it takes in of its own and other programs' changes, and reads that wait.
class TestCalendarStoreReads
    : public QObject
    , CalendarStoreFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(openStore()); }
    void cleanup() { closeStore(); }

    // Files unchanged since the store read them are not opened again, whatever is asked.
    void unchangedFilesAreNotReadAgain()
    {
        const QDir folder(calendarFolder());
        for (const QString &uid : {u"first"_s, u"second"_s}) {
            CalendarItem item = timedEvent(uid, uid);
            QVERIFY(m_store->addItem(m_calendar, item));
        }
        writeFile(folder.filePath(u"broken.ics"_s), "BEGIN:VCALENDAR\r\nBEGIN:VEV");
        letStampsSettle();
        const QDateTime from(QDate(2026, 3, 1), QTime(0, 0), QTimeZone::utc());
        QCOMPARE(m_store->items(m_calendar)->size(), 2);
        QCOMPARE(m_store->occurrences(m_calendar, from, from.addDays(7))->size(), 2);

        FileOpens opens(folder.path());
        QStringList unreadable;
        QCOMPARE(m_store->items(m_calendar, &unreadable)->size(), 2);
        QCOMPARE(unreadable, QStringList{u"broken.ics"_s});
        QCOMPARE(m_store->occurrences(m_calendar, from, from.addDays(7))->size(), 2);
        QCOMPARE(m_store->occurrences(m_calendar, from.addDays(2), from.addDays(7))->size(), 0);
        QCOMPARE(m_store->item(m_calendar, u"second"_s)->summary, u"second"_s);
        QCOMPARE(m_store->presence(m_calendar, u"gone"_s), CalendarStore::Presence::Unknown);
        QCOMPARE(opens.take(), QStringList());

        // Only the file another program changed is read.
        writeFile(folder.filePath(u"broken.ics"_s), ICalendarCodec::write(timedEvent(u"third"_s, u"third"_s)));
        opens.take();
        QCOMPARE(m_store->items(m_calendar)->size(), 3);
        QCOMPARE(opens.take(), QStringList{u"broken.ics"_s});
    }

    // A calendar the caller knows unchanged is answered from the last read while its
    // folder keeps its stamp, which the store's own writes keep current; files that came
    // or went, files not trusted when read, and a file that no longer holds a UID are read
    // as they are now.
    void unchangedCalendarsAnswerFromTheLastRead()
    {
        const QDir folder(calendarFolder());
        const QString alpha = folder.filePath(u"a.ics"_s);
        const QString bravo = folder.filePath(u"b.ics"_s);
        writeAlphaAndBravo();
        const QDateTime from(QDate(2026, 3, 1), QTime(0, 0), QTimeZone::utc());
        auto itemsAndOccurrences = [&] {
            const QStringList items = sortedSummaries();
            QStringList occurring;
            for (const CalendarOccurrence &occurrence : m_store->occurrences(m_calendar, from, from.addDays(7)).value_or(QList<CalendarOccurrence>()))
                occurring += occurrence.item.summary;
            occurring.sort();
            return items == occurring ? items : QStringList{u"items and occurrences differ"_s};
        };
        QCOMPARE(itemsAndOccurrences(), (QStringList{u"Alpha"_s, u"Bravo"_s}));
        m_store->setUnchangedCalendars({m_calendar});

        // Nothing is looked at, a file changed in place included.
        FileOpens opens(folder.path());
        writeFile(alpha, ICalendarCodec::write(timedEvent(u"a"_s, u"Alpho"_s)));
        opens.take();
        QCOMPARE(itemsAndOccurrences(), (QStringList{u"Alpha"_s, u"Bravo"_s}));
        QCOMPARE(opens.take(), QStringList());

        // The store's own write is taken in; no other file is looked at.
        QVERIFY(m_store->replaceItem(m_calendar, timedEvent(u"b"_s, u"Bravo, own"_s)));
        QCOMPARE(itemsAndOccurrences(), (QStringList{u"Alpha"_s, u"Bravo, own"_s}));
        letStampsSettle();
        QCOMPARE(itemsAndOccurrences(), (QStringList{u"Alpha"_s, u"Bravo, own"_s}));
        QVERIFY(!opens.take().contains(u"a.ics"_s));

        // A file whose stamp could not be trusted when it was read (here one from the
        // future) is read again at every read.
        writeFile(alpha, ICalendarCodec::write(timedEvent(u"a"_s, u"Alpha, 2"_s)));
        const timespec later[2] = {{QDateTime::currentSecsSinceEpoch() + 3600, 0}, {QDateTime::currentSecsSinceEpoch() + 3600, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(alpha).constData(), later, 0), 0);
        m_store->setUnchangedCalendars({});
        QCOMPARE(itemsAndOccurrences(), (QStringList{u"Alpha, 2"_s, u"Bravo, own"_s}));
        m_store->setUnchangedCalendars({m_calendar});
        writeFile(alpha, ICalendarCodec::write(timedEvent(u"a"_s, u"Alpha, 3"_s)));
        QCOMPARE(itemsAndOccurrences(), (QStringList{u"Alpha, 3"_s, u"Bravo, own"_s}));

        // Another program's new file changes the folder's stamp.
        writeFile(folder.filePath(u"c.ics"_s), ICalendarCodec::write(timedEvent(u"c"_s, u"Charlie"_s)));
        QCOMPARE(itemsAndOccurrences(), (QStringList{u"Alpha, 3"_s, u"Bravo, own"_s, u"Charlie"_s}));

        // A UID gone from a file changed in place is missed against the file as it is.
        letStampsSettle();
        QCOMPARE(itemsAndOccurrences(), (QStringList{u"Alpha, 3"_s, u"Bravo, own"_s, u"Charlie"_s}));
        writeFile(bravo, ICalendarCodec::write(timedEvent(u"d"_s, u"Delta"_s)));
        QCOMPARE(m_store->presence(m_calendar, u"b"_s), CalendarStore::Presence::Absent);
        QCOMPARE(m_store->presence(m_calendar, u"d"_s), CalendarStore::Presence::Present);
        m_store->setUnchangedCalendars({});
    }

    // The store's own writes keep an unchanged calendar's index current: adding items, each
    // after asking whether the calendar holds it, replacing and removing them lists the
    // folder no more and opens no other file, and the index then holds what a listing finds.
    // An added item's file is read once, when it is first asked for, not read back as well.
    void ownWritesKeepAnUnchangedCalendarsIndex()
    {
        const QDir folder(calendarFolder());
        CalendarItem first = timedEvent(u"first"_s, u"First"_s);
        QVERIFY(m_store->addItem(m_calendar, first));
        letStampsSettle();
        QCOMPARE(m_store->items(m_calendar)->size(), 1);
        m_store->setUnchangedCalendars({m_calendar});
        FileOpens opens(folder.path());
        for (int i = 0; i < 20; ++i) {
            const QString uid = u"item-%1"_s.arg(i);
            QCOMPARE(m_store->presence(m_calendar, uid), CalendarStore::Presence::Absent);
            CalendarItem item = timedEvent(uid, uid);
            QVERIFY(m_store->addItem(m_calendar, item));
            QCOMPARE(m_store->presence(m_calendar, uid), CalendarStore::Presence::Present);
            const QStringList opened = opens.take();
            QCOMPARE(opened.count(uid + CalendarStore::kItemExtension), 1);
            QVERIFY(!opened.contains(u"first.ics"_s));
        }
        QVERIFY(m_store->replaceItem(m_calendar, timedEvent(u"item-3"_s, u"Changed"_s)));
        QVERIFY(m_store->removeItem(m_calendar, u"item-4"_s));
        QCOMPARE(m_store->presence(m_calendar, u"item-4"_s), CalendarStore::Presence::Absent);
        QCOMPARE(m_store->item(m_calendar, u"item-3"_s)->summary, u"Changed"_s);
        // In the order of the files' names, as a whole read gives them; added in another.
        const QStringList kept = summaries();
        QCOMPARE(opens.takeListings(), 0);
        QVERIFY(!opens.take().contains(u"first.ics"_s));
        QCOMPARE(kept.size(), 20);
        QVERIFY(kept.contains(u"Changed"_s) && !kept.contains(u"item-4"_s));
        QCOMPARE(kept.mid(0, 4), (QStringList{u"First"_s, u"item-0"_s, u"item-1"_s, u"item-10"_s}));
        m_store->setUnchangedCalendars({});
        QCOMPARE(summaries(), kept);
    }

    // Item files another program rewrote in place, added, removed, renamed or left
    // unreadable, once told, are taken into an unchanged calendar's index: the folder is
    // not listed, no other file is looked at, and the index then answers as a whole read
    // does. Nothing is taken into a calendar the store has kept no read of.
    void changedFilesAreTakenIn_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("summaries");
        QTest::newRow("rewritten") << u"rewrite"_s << QStringList{u"a.ics"_s} << QStringList{u"a.ics"_s} << QStringList{u"Alpho"_s, u"Bravo"_s};
        QTest::newRow("added") << u"add"_s << QStringList{u"c.ics"_s} << QStringList{u"c.ics"_s} << QStringList{u"Alpha"_s, u"Bravo"_s, u"Charlie"_s};
        QTest::newRow("removed") << u"remove"_s << QStringList{u"b.ics"_s} << QStringList() << QStringList{u"Alpha"_s};
        QTest::newRow("renamed") << u"rename"_s << QStringList{u"b.ics"_s, u"d.ics"_s} << QStringList{u"d.ics"_s} << QStringList{u"Alpha"_s, u"Bravo"_s};
        QTest::newRow("unreadable") << u"break"_s << QStringList{u"a.ics"_s} << QStringList{u"a.ics"_s} << QStringList{u"Bravo"_s};
    }

    void changedFilesAreTakenIn()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, told);
        QFETCH(QStringList, opened);
        QFETCH(QStringList, summaries);
        const QDir folder(calendarFolder());
        const QString alpha = folder.filePath(u"a.ics"_s);
        const QString bravo = folder.filePath(u"b.ics"_s);
        writeAlphaAndBravo();
        QVERIFY(!m_store->takeInChangedFiles(m_calendar, told));
        QCOMPARE(sortedSummaries(), (QStringList{u"Alpha"_s, u"Bravo"_s}));

        FileOpens opens(folder.path());
        if (change == u"rewrite"_s)
            writeFile(alpha, ICalendarCodec::write(timedEvent(u"a"_s, u"Alpho"_s)));
        else if (change == u"add"_s)
            writeFile(folder.filePath(u"c.ics"_s), ICalendarCodec::write(timedEvent(u"c"_s, u"Charlie"_s)));
        else if (change == u"remove"_s)
            QVERIFY(QFile::remove(bravo));
        else if (change == u"rename"_s)
            QVERIFY(QFile::rename(bravo, folder.filePath(u"d.ics"_s)));
        else
            writeFile(alpha, "BEGIN:VCALENDAR\r\nBEGIN:VEV");
        // As a watcher tells them: after the burst of changes settled.
        letStampsSettle();
        opens.take();
        const qint64 before = m_store->itemFilesLookedAt();
        QVERIFY(m_store->takeInChangedFiles(m_calendar, told));
        m_store->setUnchangedCalendars({m_calendar});
        QCOMPARE(sortedSummaries(), summaries);
        QCOMPARE(m_store->itemFilesLookedAt() - before, qint64(opened.size()));
        QCOMPARE(m_store->presence(m_calendar, u"b"_s), summaries.contains(u"Bravo"_s) ? CalendarStore::Presence::Present : CalendarStore::Presence::Absent);
        QCOMPARE(m_store->presence(m_calendar, u"x"_s), change == u"break"_s ? CalendarStore::Presence::Unknown : CalendarStore::Presence::Absent);
        QCOMPARE(opens.take(), opened);
        QCOMPARE(opens.takeListings(), 0);
        m_store->setUnchangedCalendars({});
        QCOMPARE(sortedSummaries(), summaries);
    }

    // Whatever another program does to the files between two reads shows in the second,
    // also within the second (or the clock tick) of the first read.
    void changesBetweenReadsAreSeen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("settled");
        QTest::addColumn<QStringList>("expected");
        const QStringList changed{u"Alpho"_s, u"Bravo"_s};
        for (const bool settled : {true, false}) {
            const char *when = settled ? "" : ", at once";
            QTest::addRow("rewritten to another size%s", when) << u"resize"_s << settled << QStringList{u"Alpha, longer"_s, u"Bravo"_s};
            QTest::addRow("rewritten, same size and time%s", when) << u"in place"_s << settled << changed;
            QTest::addRow("replaced, same size and time%s", when) << u"replace"_s << settled << changed;
            QTest::addRow("added%s", when) << u"add"_s << settled << QStringList{u"Alpha"_s, u"Bravo"_s, u"Charlie"_s};
            QTest::addRow("removed%s", when) << u"remove"_s << settled << QStringList{u"Bravo"_s};
            QTest::addRow("renamed and changed%s", when) << u"rename"_s << settled << changed;
        }
    }

    void changesBetweenReadsAreSeen()
    {
        QFETCH(QString, change);
        QFETCH(bool, settled);
        QFETCH(QStringList, expected);
        const QDir folder(calendarFolder());
        const QString alpha = folder.filePath(u"a.ics"_s);
        writeFile(alpha, ICalendarCodec::write(timedEvent(u"a"_s, u"Alpha"_s)));
        writeFile(folder.filePath(u"b.ics"_s), ICalendarCodec::write(timedEvent(u"b"_s, u"Bravo"_s)));
        if (settled)
            letStampsSettle();
        QCOMPARE(m_store->items(m_calendar)->size(), 2);
        QCOMPARE(m_store->presence(m_calendar, u"c"_s), CalendarStore::Presence::Absent);

        const QByteArray alpho = ICalendarCodec::write(timedEvent(u"a"_s, u"Alpho"_s));
        // Another file holds the old times, for putting them back after a change.
        const QString old = folder.filePath(u"old"_s);
        writeFile(old, {});
        copyFileTimes(alpha, old);
        if (change == u"resize") {
            writeFile(alpha, ICalendarCodec::write(timedEvent(u"a"_s, u"Alpha, longer"_s)));
        } else if (change == u"in place") {
            writeFile(alpha, alpho);
            copyFileTimes(old, alpha);
        } else if (change == u"replace") {
            const QString next = folder.filePath(u"a.ics.new"_s);
            writeFile(next, alpho);
            copyFileTimes(old, next);
            QCOMPARE(::rename(QFile::encodeName(next).constData(), QFile::encodeName(alpha).constData()), 0);
        } else if (change == u"add") {
            writeFile(folder.filePath(u"c.ics"_s), ICalendarCodec::write(timedEvent(u"c"_s, u"Charlie"_s)));
        } else if (change == u"remove") {
            QVERIFY(QFile::remove(alpha));
        } else if (change == u"rename") {
            const QString renamed = folder.filePath(u"z.ics"_s);
            QVERIFY(QFile::rename(alpha, renamed));
            writeFile(renamed, alpho);
            copyFileTimes(old, renamed);
        }

        QCOMPARE(sortedSummaries(), expected);
        QCOMPARE(m_store->presence(m_calendar, u"a"_s), expected.size() == 1 ? CalendarStore::Presence::Absent : CalendarStore::Presence::Present);
        QCOMPARE(m_store->presence(m_calendar, u"c"_s), expected.size() == 3 ? CalendarStore::Presence::Present : CalendarStore::Presence::Absent);
        const QDateTime from(QDate(2026, 3, 1), QTime(0, 0), QTimeZone::utc());
        QStringList occurring;
        const QList<CalendarOccurrence> occurrences = m_store->occurrences(m_calendar, from, from.addDays(7)).value();
        for (const CalendarOccurrence &occurrence : occurrences)
            occurring += occurrence.item.summary;
        occurring.sort();
        QCOMPARE(occurring, expected);
        if (expected.size() != 1)
            QCOMPARE(m_store->item(m_calendar, u"a"_s)->summary, expected.first());
    }

    // A read that lets the event loop run while it waits for its files: what runs then uses
    // the store (a due-date event saved, another read), and the answer is the calendar as
    // those changes left it.
    void changesWhileAReadWaitsAreTakenIn_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<int>("atWait");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected");
        const QList<std::pair<QString, int>> waits{{u"items"_s, 1}, {u"occurrences"_s, 1}, {u"occurrences"_s, 2}};
        for (const auto &[read, wait] : waits) {
            const QByteArray at = read.toUtf8() + ", wait " + QByteArray::number(wait);
            QTest::addRow("%s: an item added", at.constData()) << read << wait << u"add"_s << QStringList{u"Alpha"_s, u"Bravo"_s, u"Charlie"_s};
            QTest::addRow("%s: an item replaced", at.constData()) << read << wait << u"replace"_s << QStringList{u"Alpho"_s, u"Bravo"_s};
            QTest::addRow("%s: an item removed", at.constData()) << read << wait << u"remove"_s << QStringList{u"Bravo"_s};
            QTest::addRow("%s: read meanwhile", at.constData()) << read << wait << u"read"_s << QStringList{u"Alpha"_s, u"Bravo"_s};
            QTest::addRow("%s: calendar gone", at.constData()) << read << wait << u"gone"_s << QStringList();
        }
    }

    void changesWhileAReadWaitsAreTakenIn()
    {
        QFETCH(QString, read);
        QFETCH(int, atWait);
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        writeAlphaAndBravo();
        CalendarStore store(m_folder.path());
        int waits = 0;
        auto makeChange = [&] {
            if (change == u"add") {
                CalendarItem charlie = timedEvent(u"c"_s, u"Charlie"_s);
                QVERIFY(store.addItem(m_calendar, charlie));
            } else if (change == u"replace") {
                QVERIFY(store.replaceItem(m_calendar, timedEvent(u"a"_s, u"Alpho"_s)));
            } else if (change == u"remove") {
                QVERIFY(store.removeItem(m_calendar, u"a"_s));
            } else if (change == u"read") {
                QCOMPARE(store.items(m_calendar)->size(), 2);
            } else {
                QVERIFY(QDir(calendarFolder()).removeRecursively());
                QVERIFY(!store.items(m_calendar));
            }
        };
        const CalendarStore::WaitingThrough waiting(store, [&](const QFuture<void> &work) {
            QFutureWatcher<void> watcher;
            QEventLoop loop;
            connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
            if (++waits == atWait)
                QTimer::singleShot(0, &loop, makeChange);
            watcher.setFuture(work);
            loop.exec();
        });
        QString error;
        QStringList summaries;
        if (read == u"items") {
            const std::optional<QList<CalendarItem>> items = store.items(m_calendar, nullptr, &error);
            QCOMPARE(items.has_value(), !expected.isEmpty());
            for (const CalendarItem &item : items.value_or(QList<CalendarItem>()))
                summaries += item.summary;
        } else {
            const QDateTime from(QDate(2026, 3, 1), QTime(0, 0), QTimeZone::utc());
            const std::optional<QList<CalendarOccurrence>> occurrences = store.occurrences(m_calendar, from, from.addDays(7), nullptr, &error);
            QCOMPARE(occurrences.has_value(), !expected.isEmpty());
            for (const CalendarOccurrence &occurrence : occurrences.value_or(QList<CalendarOccurrence>()))
                summaries += occurrence.item.summary;
        }
        QVERIFY(waits >= atWait);
        summaries.sort();
        QCOMPARE(summaries, expected);
        if (expected.isEmpty())
            QVERIFY2(error.contains(u"there is no calendar"_s), qPrintable(error));
    }

    // A file that could not be opened for a passing reason is read again, though it keeps
    // its stamp; one that cannot be parsed stays skipped until it changes.
    void passingReadFailuresAreReadAgain()
    {
        const QDir folder(calendarFolder());
        // Named for another UID than it holds at first, so that asking for that UID reads
        // it without listing the folder again.
        const QString path = folder.filePath(u"b.ics"_s);
        writeFile(path, ICalendarCodec::write(timedEvent(u"a"_s, u"Alpha"_s)));
        letStampsSettle();
        QCOMPARE(m_store->items(m_calendar)->size(), 1);
        // Changed in place, so that the folder keeps its stamp.
        writeFile(path, ICalendarCodec::write(timedEvent(u"b"_s, u"Bravo"_s)));
        letStampsSettle();
        const std::optional<FileStamp> stamp = fileStamp(path);
        {
            const NoFreeDescriptors exhausted;
            QVERIFY(!m_store->item(m_calendar, u"b"_s));
            QVERIFY(::open("/dev/null", O_RDONLY | O_CLOEXEC) < 0); // the failure the store met
        }
        QVERIFY(fileStamp(path) == stamp);
        CalendarItem again = timedEvent(u"b"_s, u"Twice"_s);
        QVERIFY(!m_store->addItem(m_calendar, again));
        QCOMPARE(folder.entryList({u"*.ics"_s}), QStringList{u"b.ics"_s});
        QCOMPARE(m_store->item(m_calendar, u"b"_s).value_or(CalendarItem()).summary, u"Bravo"_s);
        QCOMPARE(m_store->presence(m_calendar, u"c"_s), CalendarStore::Presence::Absent);

        writeFile(path, "BEGIN:VCALENDAR\r\nBEGIN:VEV");
        letStampsSettle();
        QCOMPARE(m_store->presence(m_calendar, u"c"_s), CalendarStore::Presence::Unknown);
        FileOpens opens(folder.path());
        QCOMPARE(m_store->presence(m_calendar, u"c"_s), CalendarStore::Presence::Unknown);
        QCOMPARE(opens.take(), QStringList());
    }

    // A folder that cannot be listed is no empty folder: nothing in it reads as absent, no
    // second file of a UID is written, and it is listed again once it can be.
    void failedListingsReadAsUnknown()
    {
        const QDir folder(calendarFolder());
        CalendarItem alpha = timedEvent(u"a"_s, u"Alpha"_s);
        QVERIFY(m_store->addItem(m_calendar, alpha));
        writeFile(folder.filePath(u"theirs.ics"_s), calendarData(eventData("b", "Bravo")));
        letStampsSettle();
        QCOMPARE(m_store->items(m_calendar)->size(), 2);
        const std::optional<FileStamp> folderStamp = fileStamp(folder.path());
        {
            const NoFreeDescriptors exhausted;
            QString error;
            QVERIFY(!m_store->items(m_calendar, nullptr, &error));
            QVERIFY2(error.contains(u"could not"_s), qPrintable(error));
            QVERIFY(!m_store->occurrences(m_calendar, QDateTime(QDate(2026, 3, 1), QTime()), QDateTime(QDate(2026, 4, 1), QTime())));
            QCOMPARE(m_store->presence(m_calendar, u"b"_s), CalendarStore::Presence::Unknown);
            QCOMPARE(m_store->presence(m_calendar, u"c"_s), CalendarStore::Presence::Unknown);
            QVERIFY(!m_store->item(m_calendar, u"b"_s));
            CalendarItem copy = timedEvent(u"b"_s, u"Twice"_s);
            QVERIFY(!m_store->addItem(m_calendar, copy));
            error.clear();
            QVERIFY(m_store->calendars(&error).isEmpty());
            QVERIFY(!error.isEmpty());
        }
        QVERIFY(fileStamp(folder.path()) == folderStamp);
        QCOMPARE(folder.entryList({u"*.ics"_s}), (QStringList{u"a.ics"_s, u"theirs.ics"_s}));
        QCOMPARE(m_store->items(m_calendar)->size(), 2);
        QCOMPARE(m_store->presence(m_calendar, u"b"_s), CalendarStore::Presence::Present);
        QCOMPARE(m_store->presence(m_calendar, u"c"_s), CalendarStore::Presence::Absent);
        QCOMPARE(m_store->calendars().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCalendarStoreReads)
#include "tst_calendarstorereads.moc"
