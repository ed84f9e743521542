/*
 * Exercises ProjectToDo against a fixed clock, so that a date the to-do takes for itself can be
 * compared exactly. A slot whose name ends in _data fills a table of rows, and the slot of the
 * same name without that ending runs once for each row. The loading and archiving tests send a
 * to-do through a dictionary or a byte array and look at what comes back. The tests share one
 * clock, which is set back before each run, so none depends on the time another left behind.
 */
#include "foundation/dates/Clock.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/DataManager.h"
#include "foundation/objects/IdentifierRegistry.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/projects/ProjectToDo.h"

#include <QTest>
#include <QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Two instants far apart, so that a failed comparison tells whether a date came from the clock
// (Now) or from stored data (Stored).
const QDateTime Now(QDate(2009, 3, 14), QTime(15, 9, 26), Qt::UTC);
const QDateTime Stored(QDate(2008, 11, 2), QTime(8, 30, 0), Qt::UTC);
} // namespace

class TestProjectToDo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, which undoes the advances
    // made by the one before.
    void init() { m_clock.setNow(Now); }

    void newToDoDefaults()
    {
        ProjectToDo toDo;
        QCOMPARE(toDo.name(), u"Untitled"_s);
        QCOMPARE(toDo.priority(), 0);
        QCOMPARE(toDo.daysBeforeDueDate(), 1);
        QCOMPARE(toDo.hasDueDate(), 0);
        QCOMPARE(toDo.dueDate(), Now);
        QVERIFY(toDo.notes().isNull());
        // A UUID written without braces has 36 characters: 32 hexadecimal digits and 4 hyphens.
        // Only the length is checked, as the text differs from one to-do to the next.
        QCOMPARE(toDo.uniqueIdentifier().size(), 36);
    }

    // Each value differs from what a new to-do holds, so a setter that did nothing would be
    // noticed when the value is read back.
    void trackedSetterPostsAndStamps_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("name") << u"name"_s << QVariant(u"Call"_s);
        QTest::newRow("notes") << u"notes"_s << QVariant(u"n"_s);
        QTest::newRow("assignedTo") << u"assignedTo"_s << QVariant(u"Ann"_s);
        QTest::newRow("dueDate") << u"dueDate"_s << QVariant(Stored);
        QTest::newRow("priority") << u"priority"_s << QVariant(5);
        QTest::newRow("completed") << u"completed"_s << QVariant(1);
        QTest::newRow("hasDueDate") << u"hasDueDate"_s << QVariant(1);
        QTest::newRow("hasAlarm") << u"hasAlarm"_s << QVariant(1);
        QTest::newRow("daysBeforeDueDate") << u"daysBeforeDueDate"_s << QVariant(3);
    }

    void trackedSetterPostsAndStamps()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        // The to-do must exist before the clock moves: it is stamped with Now when created, and
        // only a later stamp shows that the setter renewed it.
        ProjectToDo toDo;
        QStringList posted;
        ScopedObserver observer(ChangeNotifications::PropertyValueChanged, &toDo,
                                [&posted](const Notification &n) { posted.append(n.userInfo.value(ChangeNotifications::KeyPathUserInfoKey).toString()); });
        m_clock.advanceSeconds(60);
        QVERIFY(toDo.takeValueForKey(value, key));
        // The whole list is compared, so the change must be posted exactly once, and renewing the
        // modification date must not post a change of its own to this observer.
        QCOMPARE(posted, QStringList{key});
        QCOMPARE(toDo.lastModifiedDate(), Now.addSecs(60));
        QCOMPARE(toDo.valueForKey(key), value);
    }

    // These three setters leave the modification date alone: it stays at the creation time
    // although the clock is 60 seconds further on.
    void storeOnlySettersDoNotStamp()
    {
        ProjectToDo toDo;
        m_clock.advanceSeconds(60);
        toDo.setCalEventID(u"cal"_s);
        toDo.setICalLinkType(2);
        toDo.setProjectIdentifier(u"P"_s);
        QCOMPARE(toDo.lastModifiedDate(), Now);
    }

    void loadsStoredDictionary()
    {
        const QVariantMap stored{
            {u"uniqueIdentifier"_s, u"9E0F1C5A-0000-4000-8000-000000000001"_s},
            {u"notes"_s, u"bring the contract"_s},
            {u"dueDate"_s, Stored},
            {u"priority"_s, 5},
            {u"completed"_s, true},
            {u"hasDueDate"_s, 1},
            {u"lastModifiedDate"_s, Stored},
            {u"calEventID"_s, u"task-1"_s},
            {u"iCalLinkType"_s, 2},
        };
        // Loading happens at 16:09:26, an hour after Now, so neither the creation default nor the
        // load time can pass for the stored dates checked below.
        m_clock.advanceSeconds(3600);
        const ProjectToDoPtr toDo = ProjectToDo::loadWithDictionary(stored);
        QCOMPARE(toDo->uniqueIdentifier(), u"9E0F1C5A-0000-4000-8000-000000000001"_s);
        // Absent keys replace the defaults of a new to-do.
        QVERIFY(toDo->name().isNull());
        // A new to-do has 1 here, so 0 shows that the absent key was applied as zero and not
        // skipped.
        QCOMPARE(toDo->daysBeforeDueDate(), 0);
        QCOMPARE(toDo->completed(), 1);
        QCOMPARE(toDo->priority(), 5);
        // Due dates come back as local calendar dates of the same instant.
        QCOMPARE(toDo->dueDate(), Stored);
        // QDateTime compares instants whatever their time zone, so the comparison above would pass
        // for a UTC date too; the time spec needs its own check.
        QCOMPARE(toDo->dueDate().timeSpec(), Qt::LocalTime);
        // The setters stamped while loading, the stored stamp wins.
        QCOMPARE(toDo->lastModifiedDate(), Stored);
        QCOMPARE(toDo->calEventID(), u"task-1"_s);
        QCOMPARE(toDo->iCalLinkType(), 2);
    }

    // With neither date in the dictionary, both fall back to the clock and are not left null.
    void loadingWithoutStampUsesNow()
    {
        const ProjectToDoPtr toDo = ProjectToDo::loadWithDictionary({{u"name"_s, u"x"_s}});
        QCOMPARE(toDo->lastModifiedDate(), Now);
        QCOMPARE(toDo->dueDate(), Now);
    }

    // A peer's copy without a due date takes the date a stored file without one loads with,
    // so that the service saves what loads back.
    void decodingWithoutDueDateUsesNowAsTheFileDoes()
    {
        ProjectToDo::registerArchiveClass();
        ProjectToDo toDo;
        toDo.setName(u"Call back"_s);
        toDo.setDueDate(QDateTime());
        const QByteArray data = KeyedArchiver::archivedData(toDo);
        // Archiving ran at Now and decoding runs at Stored, so the due date checked below can only
        // have been filled in while decoding.
        m_clock.setNow(Stored);
        const auto back = std::dynamic_pointer_cast<ProjectToDo>(KeyedUnarchiver::unarchivedObject(data, {ProjectToDo::ArchiveClassName}));
        QVERIFY(back);
        QCOMPARE(back->dueDate(), Stored);
        // Loading the decoded to-do's dictionary and writing it again must change nothing, the
        // filled-in due date included.
        QCOMPARE(ProjectToDo::loadWithDictionary(back->dictionary())->dictionary(), back->dictionary());
    }

    void dictionaryRoundTrip()
    {
        ProjectToDo toDo;
        toDo.setNotes(u"n"_s);
        toDo.setPriority(9);
        toDo.setHasAlarm(1);
        toDo.setDaysBeforeDueDate(4);
        toDo.setProjectIdentifier(u"P"_s);
        // Set after the tracked setters, as each of those stamps the to-do with the clock's time
        // and would overwrite this date.
        toDo.setLastModifiedDate(Stored);
        const QVariantMap stored = toDo.dictionary();
        // Texts that were never set are left out of the dictionary, while a number is written even
        // when it is 0, as iCalLinkType shows.
        QVERIFY(!stored.contains(u"assignedTo"_s));
        QVERIFY(!stored.contains(u"calEventID"_s));
        QCOMPARE(stored.value(u"iCalLinkType"_s), QVariant(0));
        const ProjectToDoPtr back = ProjectToDo::loadWithDictionary(stored);
        QCOMPARE(back->dictionary(), stored);
    }

    void keyedArchiveRoundTrip()
    {
        ProjectToDo::registerArchiveClass();
        ProjectToDo toDo;
        toDo.setName(u"Send invoice"_s);
        toDo.setAssignedTo(u"Bea"_s);
        toDo.setPriority(1);
        toDo.setCompleted(1);
        toDo.setCalEventID(u"c"_s);
        toDo.setLastModifiedDate(Stored);
        const QByteArray data = KeyedArchiver::archivedData(toDo);
        QVERIFY(!data.isEmpty());
        // The cast gives null both when decoding fails and when the object is of another class, so
        // the one check that follows covers both.
        const auto back = std::dynamic_pointer_cast<ProjectToDo>(KeyedUnarchiver::unarchivedObject(data, {ProjectToDo::ArchiveClassName}));
        QVERIFY(back);
        QCOMPARE(back->dictionary(), toDo.dictionary());
        // Decoding does not enter the to-do in the class-wide table.
        QVERIFY(!ProjectToDo::projectToDoWithId(back->uniqueIdentifier()));
    }

    // The null name and the 0 differ from a new to-do's "Untitled" and 1, so the test fails if
    // decoding lets those defaults show through.
    void decodingMissingKeysGivesNilAndZero()
    {
        ProjectToDo::registerArchiveClass();
        ProjectToDo toDo;
        toDo.setName({});
        toDo.setDaysBeforeDueDate(0);
        const QByteArray data = KeyedArchiver::archivedData(toDo);
        const auto back = std::dynamic_pointer_cast<ProjectToDo>(KeyedUnarchiver::unarchivedObject(data, {ProjectToDo::ArchiveClassName}));
        QVERIFY(back);
        QVERIFY(back->name().isNull());
        QCOMPARE(back->daysBeforeDueDate(), 0);
    }

    // The known priorities form a cycle, 0 to 9 to 5 to 1 and back to 0. A value outside it, such
    // as 7, goes to 0 and so enters the cycle.
    void nextPriority_data()
    {
        QTest::addColumn<int>("priority");
        QTest::addColumn<int>("next");
        QTest::newRow("none gives low") << 0 << 9;
        QTest::newRow("low gives medium") << 9 << 5;
        QTest::newRow("medium gives high") << 5 << 1;
        QTest::newRow("high gives none") << 1 << 0;
        QTest::newRow("unknown gives none") << 7 << 0;
    }

    void nextPriority()
    {
        QFETCH(int, priority);
        QFETCH(int, next);
        ProjectToDo toDo;
        toDo.setPriority(priority);
        QCOMPARE(toDo.nextPriority(), next);
    }

    void priorityImage_data()
    {
        QTest::addColumn<int>("priority");
        QTest::addColumn<QString>("image");
        QTest::newRow("none") << 0 << u"no_priority.tiff"_s;
        QTest::newRow("high") << 1 << u"high_priority.tiff"_s;
        QTest::newRow("medium") << 5 << u"medium_priority.tiff"_s;
        QTest::newRow("low") << 9 << u"low_priority.tiff"_s;
        // A number without an image of its own, such as 3, gets the same image as no priority.
        QTest::newRow("unknown") << 3 << u"no_priority.tiff"_s;
    }

    void priorityImage()
    {
        QFETCH(int, priority);
        QFETCH(QString, image);
        ProjectToDo toDo;
        toDo.setPriority(priority);
        QCOMPARE(toDo.priorityImage(), image);
    }

    // The alert needs three things at once: a due date in the past, a due date in force, and a
    // to-do not completed. The last row fixes the boundary: due exactly now is not yet late, which
    // can be tested because the clock stands still.
    void dueDateStatusImage_data()
    {
        QTest::addColumn<int>("daysFromNow");
        QTest::addColumn<int>("completed");
        QTest::addColumn<int>("hasDueDate");
        QTest::addColumn<QString>("image");
        QTest::newRow("open, due yesterday") << -1 << 0 << 1 << u"alert_image.tif"_s;
        QTest::newRow("completed") << -1 << 1 << 1 << QString();
        QTest::newRow("no due date in force") << -1 << 0 << 0 << QString();
        QTest::newRow("due tomorrow") << 1 << 0 << 1 << QString();
        QTest::newRow("due now") << 0 << 0 << 1 << QString();
    }

    void dueDateStatusImage()
    {
        QFETCH(int, daysFromNow);
        QFETCH(int, completed);
        QFETCH(int, hasDueDate);
        QFETCH(QString, image);
        ProjectToDo toDo;
        toDo.setDueDate(Now.addDays(daysFromNow));
        toDo.setCompleted(completed);
        toDo.setHasDueDate(hasDueDate);
        QCOMPARE(toDo.dueDateStatusImage(), image);
    }

    // The expected order lists priorities, which differ between the four rows and so identify
    // them. Names and assignees mix upper and lower case on purpose. Comparing assignees by
    // character code, largest first, would give yan, walt, Zed, Xu, or 1, 9, 0, 5; ignoring case
    // gives Zed, yan, Xu, walt, or 0, 1, 5, 9.
    void sortsByNamedComparison_data()
    {
        QTest::addColumn<QString>("comparison");
        QTest::addColumn<QStringList>("order");
        // Ascending comparisons put the largest value first.
        QTest::newRow("priority ascending") << u"priorityImageAscending:"_s << QStringList{u"9"_s, u"5"_s, u"1"_s, u"0"_s};
        QTest::newRow("priority descending") << u"priorityImageDescending:"_s << QStringList{u"0"_s, u"1"_s, u"5"_s, u"9"_s};
        QTest::newRow("name ascending, ignoring case") << u"nameAscending:"_s << QStringList{u"9"_s, u"0"_s, u"1"_s, u"5"_s};
        QTest::newRow("name descending") << u"nameDescending:"_s << QStringList{u"1"_s, u"5"_s, u"0"_s, u"9"_s};
        QTest::newRow("assignee ascending") << u"assignedToAscending:"_s << QStringList{u"0"_s, u"1"_s, u"5"_s, u"9"_s};
        QTest::newRow("completed descending") << u"completedDescending:"_s << QStringList{u"1"_s, u"5"_s, u"0"_s, u"9"_s};
    }

    void sortsByNamedComparison()
    {
        QFETCH(QString, comparison);
        QFETCH(QStringList, order);
        const struct
        {
            int priority;
            const char16_t *name;
            const char16_t *assignee;
            int completed;
        } rows[] = {{0, u"beta", u"Zed", 1}, {1, u"Alpha", u"yan", 0}, {5, u"alpha", u"Xu", 0}, {9, u"Gamma", u"walt", 1}};
        QList<ProjectToDoPtr> toDos;
        for (const auto &row : rows) {
            auto toDo = std::make_shared<ProjectToDo>();
            toDo->setPriority(row.priority);
            toDo->setName(QString::fromUtf16(row.name));
            toDo->setAssignedTo(QString::fromUtf16(row.assignee));
            toDo->setCompleted(row.completed);
            toDos.append(toDo);
        }
        const ProjectToDo::Comparison compare = ProjectToDo::comparisonNamed(comparison);
        QVERIFY(compare);
        // The comparison returns a negative, zero or positive number, and below zero means that a
        // comes first. The sort must be stable because some rows tie: "Alpha" (1) and "alpha" (5)
        // are equal without case and must keep the order they were appended in, as must rows with
        // equal completed values.
        std::stable_sort(toDos.begin(), toDos.end(), [compare](const ProjectToDoPtr &a, const ProjectToDoPtr &b) { return compare(*a, *b) < 0; });
        QStringList priorities;
        for (const ProjectToDoPtr &toDo : std::as_const(toDos))
            priorities.append(QString::number(toDo->priority()));
        QCOMPARE(priorities, order);
    }

    // The names end in a colon, and without it there is no match; the result is then null, so a
    // caller has to test it before use.
    void unknownComparisonNameIsNull() { QVERIFY(!ProjectToDo::comparisonNamed(u"nameAscending"_s)); }

    void classTableIsGatedAndForgetsDestroyedToDos()
    {
        QString identifier;
        {
            ProjectToDo toDo;
            identifier = toDo.uniqueIdentifier();
            {
                // While this object lives, adding a to-do leaves the table unchanged. The inner
                // scope ends it, so that the second add takes effect.
                DataManager::ClosedToAdditions closed;
                ProjectToDo::addProjectToDo(&toDo);
                QVERIFY(!ProjectToDo::projectToDoWithId(identifier));
            }
            ProjectToDo::addProjectToDo(&toDo);
            QCOMPARE(ProjectToDo::projectToDoWithId(identifier), &toDo);
            // Changing the identifier moves the table's entry: the old one finds nothing and the
            // new one finds the same object.
            toDo.setUniqueIdentifier(u"NEW-ID"_s);
            QVERIFY(!ProjectToDo::projectToDoWithId(identifier));
            QCOMPARE(ProjectToDo::projectToDoWithId(u"NEW-ID"_s), &toDo);
        }
        // The to-do was destroyed at the end of the scope above, and its entry must go with it, or
        // the table would hand out a dangling pointer.
        QVERIFY(!ProjectToDo::projectToDoWithId(u"NEW-ID"_s));
    }

    void storedFormError_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("bad");
        // Number kinds may stand in for each other: a real 1.0 passes as a priority and a boolean
        // as completed. Text passes for neither a number nor a date, even when it spells one out.
        QTest::newRow("good") << QVariantMap{{u"name"_s, u"a"_s}, {u"priority"_s, 1.0}, {u"completed"_s, true}} << false;
        QTest::newRow("name as number") << QVariantMap{{u"name"_s, 3}} << true;
        QTest::newRow("priority as text") << QVariantMap{{u"priority"_s, u"high"_s}} << true;
        QTest::newRow("due date as text") << QVariantMap{{u"dueDate"_s, u"2009-01-01 00:00:00 +0000"_s}} << true;
    }

    void storedFormError()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, bad);
        QCOMPARE(!ProjectToDo::storedFormError(stored).isEmpty(), bad);
    }

private:
    FixedClock m_clock{Now};
    // Must stay declared after m_clock: members are built in order and destroyed in reverse, so
    // the clock outlives the hook that refers to it.
    ScopedHook<Clock> m_scopedClock{m_clock};
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestProjectToDo)
#include "tst_projecttodo.moc"
