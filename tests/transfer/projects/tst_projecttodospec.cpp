/*
 * Exercises ProjectToDoSpec, the transferable copy of a project to-do, from its starting values to
 * its sort orders. Copies come from three places: the default constructor, a stored ProjectToDo,
 * and a FakeArchive whose dictionary is decoded by initWithData. The archive route lets a test fix
 * the fields directly, because changes made by key go to the installed connection and leave the
 * copy as it was. Expected dates are all offsets from kNow.
 */
#include "RecordingHooks.h"
#include "SpecTestSupport.h"

#include "foundation/plist/KeyedUnarchiver.h"
#include "model/hooks/ConnectionHooks.h"
#include "model/projects/ProjectToDo.h"
#include "transfer/ValueCopies.h"
#include "transfer/projects/ProjectToDoSpec.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds the copy by decoding an archive rather than by key-based changes, which would leave its
// values untouched. Keys not listed here keep the values of a new to-do.
ProjectToDoSpecPtr named(const QString &name, uint priority = 0, int completed = 0)
{
    return ProjectToDoSpec::initWithData(
        FakeArchive(ProjectToDoSpec::ArchiveClassName, {{u"name"_s, name}, {u"priority"_s, priority}, {u"completed"_s, completed}}).data());
}

} // namespace

class TestProjectToDoSpec : public QObject
{
    Q_OBJECT

private:
    TestClock m_time;

private Q_SLOTS:
    void newCopies()
    {
        const ProjectToDoSpec a;
        const ProjectToDoSpec b;
        // Each new copy takes its own identifier, so two made in the same instant still differ.
        QVERIFY(a.uniqueIdentifier() != b.uniqueIdentifier());
        QCOMPARE(a.name(), u"Untitled"_s);
        QCOMPARE(a.dueDate(), kNow);
        QCOMPARE(a.priority(), 0u);
        QCOMPARE(a.daysBeforeDueDate(), 1);
        // Making a copy registers nothing: a lookup of stored to-dos by its identifier finds none.
        QVERIFY(!ProjectToDo::projectToDoWithId(a.uniqueIdentifier()));
    }

    // The values differ from those of a new to-do, for instance priority 5 instead of 0 and 3 days
    // instead of 1, so a field lost on the way can't pass as a default.
    void copyOfAStoredToDoArchivesWhole()
    {
        ProjectToDo stored;
        stored.setName(u"Call back"_s);
        stored.setNotes(u"about the logo"_s);
        stored.setAssignedTo(u"Ann"_s);
        stored.setPriority(5);
        stored.setCompleted(1);
        stored.setHasDueDate(1);
        stored.setHasAlarm(1);
        stored.setDaysBeforeDueDate(3);
        stored.setDueDate(kNow.addDays(2));
        stored.setCalEventID(u"task-9"_s);
        stored.setProjectIdentifier(u"P-1"_s);
        stored.setICalLinkType(1);
        stored.setLastModifiedDate(kNow.addDays(-1));
        const auto copy = projectToDoSpec(stored);
        QCOMPARE(copy->name(), u"Call back"_s);
        // The copy carries the stored modification date, a day before kNow, and isn't stamped with
        // the time of copying.
        QCOMPARE(copy->lastModifiedDate(), kNow.addDays(-1));

        const QByteArray data = copy->data();
        const auto decoded = ProjectToDoSpec::initWithData(data);
        QVERIFY(decoded);
        // Encoding the decoded copy must give the same bytes. A field the encoder never wrote
        // would slip past this, hence the single values below and the whole dictionary compared at
        // the end.
        QCOMPARE(decoded->data(), data);
        QCOMPARE(decoded->uniqueIdentifier(), stored.uniqueIdentifier());
        QCOMPARE(decoded->dueDate(), kNow.addDays(2));
        QCOMPARE(decoded->priority(), 5u);
        QCOMPARE(decoded->iCalLinkType(), 1);
        QCOMPARE(decoded->projectIdentifier(), u"P-1"_s);

        // The data service makes the stored to-do back from a copy sent for insertion.
        const auto rebuilt = projectToDoWithProjectToDoSpec(*decoded);
        QCOMPARE(rebuilt->dictionary(), stored.dictionary());
        // Neither the to-do on the stack nor the one rebuilt from the copy becomes findable by
        // identifier.
        QVERIFY(!ProjectToDo::projectToDoWithId(stored.uniqueIdentifier()));
    }

    void unreadableArchives()
    {
        // An absent key is no error, but a value of the wrong type refuses the whole archive, as
        // the text for priority does further down.
        const auto partial = ProjectToDoSpec::initWithData(FakeArchive(ProjectToDoSpec::ArchiveClassName, {{u"uniqueIdentifier"_s, u"T-1"_s}}).data());
        QVERIFY(partial);
        QCOMPARE(partial->uniqueIdentifier(), u"T-1"_s);
        QCOMPARE(partial->name(), u"Untitled"_s); // absent keys keep a new to-do's values
        QCOMPARE(partial->daysBeforeDueDate(), 1);
        // The expected warning has to be announced before the call that logs it; QtTest also fails
        // the test if it never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a to-do copy:.*priority.*"_s));
        QVERIFY(!ProjectToDoSpec::initWithData(FakeArchive(ProjectToDoSpec::ArchiveClassName, {{u"priority"_s, u"high"_s}}).data()));
        // The last archive holds a ProjectToDo, not its copy. Even with that class registered,
        // decoding must refuse it as not allowed here.
        ProjectToDo::registerArchiveClass();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a to-do copy:.*not allowed.*"_s));
        QVERIFY(!ProjectToDoSpec::initWithData(KeyedArchiver::archivedData(ProjectToDo())));
    }

    void scriptingSendsTheChangeInstead()
    {
        RecordingConnection connection;
        ProjectToDoSpec copy;
        bool named = false;
        {
            // The recording connection is installed for this block alone, and the checks run after
            // it is gone.
            const ScopedHook<ConnectionHooks> installed(connection);
            // This setter sends no request, as the count of three shows, but its value goes along
            // as the project of the requests that follow.
            copy.setProjectIdentifier(u"P-1"_s);
            named = copy.takeValueForKey(u"Renamed"_s, u"name"_s);
            copy.setNotes(u"new notes"_s);
            copy.takeValueForKey(9, u"priority"_s);
        }
        // The keyed change reports success although the copy's own name stays as it was: the value
        // went out as a request.
        QVERIFY(named);
        QCOMPARE(copy.name(), u"Untitled"_s);
        QCOMPARE(copy.priority(), 0u);
        QCOMPARE(connection.requests.size(), 3);
        QCOMPARE(connection.requests.at(0).identifier, copy.uniqueIdentifier());
        QCOMPARE(connection.requests.at(0).key, u"name"_s);
        QCOMPARE(connection.requests.at(0).value.toString(), u"Renamed"_s);
        QCOMPARE(connection.requests.at(0).project, u"P-1"_s);
        // A plain setter such as setNotes sends a request just as takeValueForKey does.
        QCOMPARE(connection.requests.at(1).key, u"notes"_s);
        QCOMPARE(connection.requests.at(2).key, u"priority"_s);
        QCOMPARE(connection.requests.at(2).value.toUInt(), 9u);
    }

    void images_data()
    {
        QTest::addColumn<uint>("priority");
        QTest::addColumn<QString>("image");
        QTest::addColumn<int>("next");
        // The next priorities form a cycle: 0 to 9, 9 to 5, 5 to 1 and 1 back to 0. A value
        // outside it, such as 3, shows the image for none and goes to 0.
        QTest::newRow("none") << 0u << u"no_priority.tiff"_s << 9;
        QTest::newRow("low") << 9u << u"low_priority.tiff"_s << 5;
        QTest::newRow("medium") << 5u << u"medium_priority.tiff"_s << 1;
        QTest::newRow("high") << 1u << u"high_priority.tiff"_s << 0;
        QTest::newRow("other") << 3u << u"no_priority.tiff"_s << 0;
    }

    void images()
    {
        QFETCH(uint, priority);
        QFETCH(QString, image);
        QFETCH(int, next);
        const auto copy = named(u"x"_s, priority);
        QCOMPARE(copy->priorityImage(), image);
        QCOMPARE(copy->nextPriority(), next);
    }

    void dueDateAlert()
    {
        // Due one minute before kNow and not completed, so the alert shows; completing the same
        // to-do leaves a null image name.
        QVariantMap values{{u"hasDueDate"_s, 1}, {u"dueDate"_s, kNow.addSecs(-60)}};
        const auto late = ProjectToDoSpec::initWithData(FakeArchive(ProjectToDoSpec::ArchiveClassName, values).data());
        QCOMPARE(late->dueDateStatusImage(), u"alert_image.tif"_s);
        values.insert(u"completed"_s, 1);
        QVERIFY(ProjectToDoSpec::initWithData(FakeArchive(ProjectToDoSpec::ArchiveClassName, values).data())->dueDateStatusImage().isNull());
    }

    void sorting_data()
    {
        QTest::addColumn<QString>("comparison");
        QTest::addColumn<QStringList>("order");
        // Ascending runs from the largest number to the smallest, 9, 5, 1, 0, and descending the
        // other way round.
        QTest::newRow("priority ascending") << u"priorityImageAscending:"_s << QStringList{u"nine"_s, u"five"_s, u"one"_s, u"zero"_s};
        QTest::newRow("priority descending") << u"priorityImageDescending:"_s << QStringList{u"zero"_s, u"one"_s, u"five"_s, u"nine"_s};
        // Descending gives A to Z here, and ascending Z to A.
        QTest::newRow("name descending") << u"nameDescending:"_s << QStringList{u"five"_s, u"nine"_s, u"one"_s, u"zero"_s};
        QTest::newRow("name ascending") << u"nameAscending:"_s << QStringList{u"zero"_s, u"one"_s, u"nine"_s, u"five"_s};
        // Completed to-dos come first. The other three tie and must keep their input order, zero,
        // five, nine, so the sort has to be stable.
        QTest::newRow("completed ascending") << u"completedAscending:"_s << QStringList{u"one"_s, u"zero"_s, u"five"_s, u"nine"_s};
    }

    void sorting()
    {
        QFETCH(QString, comparison);
        QFETCH(QStringList, order);
        // The capitals in One and Nine test that case is ignored: by character code, both would
        // come before five.
        QList<ProjectToDoSpecPtr> toDos{named(u"zero"_s, 0), named(u"One"_s, 1, 1), named(u"five"_s, 5), named(u"Nine"_s, 9)};
        ProjectToDoSpec::sortToDos(toDos, ProjectToDoSpec::comparisonNamed(comparison));
        QStringList names;
        for (const auto &toDo : toDos)
            names.append(toDo->name().toLower());
        QCOMPARE(names, order);
        // A comparison name that isn't supported yields an empty result, not some default order.
        QVERIFY(!ProjectToDoSpec::comparisonNamed(u"assignedToAscending:"_s));
    }
};

// Runs on a QCoreApplication, without a GUI. The moc include that follows is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestProjectToDoSpec)
#include "tst_projecttodospec.moc"
