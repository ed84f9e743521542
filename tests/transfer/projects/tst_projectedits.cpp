/*
 * Tests how edits to a project copy travel to the service and what they trigger on the side:
 * calendar links, sync notifications and the sync journal. Setters send a request through the
 * recorded connection and leave most of the copy untouched, while the calendar setters also update
 * the link records and the copy's identifier once the service accepts. RecordingHooks collects the
 * requests, interface calls and link writes, and must exist before the first setter runs. The
 * journal test instead feeds archived events in through the connection and checks which of them
 * gain or lose a sync record.
 */
#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/KeyedArchiver.h"
#include "model/projects/Project.h"
#include "tests/transfer/RecordingHooks.h"
#include "tests/transfer/SpecTestSupport.h"
#include "transfer/projects/ProjectSpec.h"

#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The client identifier is set on the copy and not on the stored project. It later appears as the
// parent of each request.
ProjectSpecPtr linkedProject(const QString &id, const QString &calendarId, const QString &calendarName, bool sync)
{
    Project stored;
    stored.setUniqueIdentifier(id);
    stored.setCalendarIdentifier(calendarId);
    stored.setCalendarName(calendarName);
    stored.setSyncWithiCal(sync);
    auto project = std::make_shared<ProjectSpec>(stored);
    project->setClientIdentifier(u"C-1"_s);
    return project;
}

// Wraps a class name and two keys as an archivable object, so that an event can be archived under
// its spec's class name without building the real spec.
QVariant event(const QString &className, const QString &id, int type)
{
    return QVariant::fromValue(ArchivablePtr(std::make_shared<FakeArchive>(className, QVariantMap{{u"uniqueIdentifier"_s, id}, {u"jobEventType"_s, type}})));
}

// Builds the archived list in which the service hands over events: type 0 for the timed ones,
// followed by one flat-rate event of type 1. The flat-rate event is there to show that the journal
// passes it over.
QByteArray timedAndFlatRate(const QStringList &timed, const QString &flatRate)
{
    QVariantList events;
    for (const QString &id : timed)
        events.append(event(u"TimedJobEventSpec"_s, id, 0));
    events.append(event(u"FlatRateJobEventSpec"_s, flatRate, 1));
    return KeyedArchiver::archivedValue(events);
}

} // namespace

class TestProjectEdits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each key reaches its setter: one request with the project and client identifiers,
    // the copy unchanged until fresh copies arrive.
    void settersSendOneRequest_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("sentKey");
        QTest::addColumn<QVariant>("sentValue");
        QTest::addColumn<QStringList>("calls");
        const QDateTime due(QDate(2026, 4, 30), QTime(17, 0), Qt::LocalTime);
        const QStringList none;
        QTest::newRow("name") << u"projectName"_s << QVariant(u"Logo"_s) << u"projectName"_s << QVariant(u"Logo"_s) << none;
        QTest::newRow("number") << u"projectNumber"_s << QVariant(u"17"_s) << u"projectNumber"_s << QVariant(u"17"_s) << none;
        QTest::newRow("notes") << u"projectNotes"_s << QVariant(u"n"_s) << u"projectNotes"_s << QVariant(u"n"_s) << none;
        QTest::newRow("start") << u"projectStartDate"_s << QVariant(due) << u"projectStartDate"_s << QVariant(due) << none;
        QTest::newRow("due") << u"projectDueDate"_s << QVariant(due) << u"projectDueDate"_s << QVariant(due) << none;
        // The last column lists the interface calls that the edit must cause. Status and fixed
        // rate commit the project, the discount settings refresh the job events, and the other
        // rows expect no call.
        QTest::newRow("status") << u"projectStatus"_s << QVariant(2) << u"projectStatus"_s << QVariant(2) << QStringList{u"commitProject"_s};
        QTest::newRow("fixed rate") << u"useFixedRate"_s << QVariant(true) << u"useFixedRate"_s << QVariant(true) << QStringList{u"commitProject"_s};
        // The rate is entered as a double but sent as a float, and the test checks the type as
        // well as the value.
        QTest::newRow("rate") << u"projectRate"_s << QVariant(95.5) << u"projectRate"_s << QVariant(95.5f) << none;
        QTest::newRow("discount rate") << u"projectDiscountRate"_s << QVariant(10) << u"projectDiscountRate"_s << QVariant(10.0f)
                                       << QStringList{u"refreshJobEvents"_s};
        // Any nonzero number is reduced to 1 before sending, so 7 arrives as 1.
        QTest::newRow("discounted") << u"projectDiscounted"_s << QVariant(7) << u"projectDiscounted"_s << QVariant(1) << QStringList{u"refreshJobEvents"_s};
        QTest::newRow("sync direction") << u"syncDirection"_s << QVariant(2) << u"syncDirection"_s << QVariant(2) << none;
        QTest::newRow("sync") << u"syncWithiCal"_s << QVariant(false) << u"syncWithiCal"_s << QVariant(false) << none;
        // The identifier is translated into a number and sent under a different key. Only the
        // exact text "work" gives 0; "Work" with a capital falls through to 1 like any other text.
        QTest::newRow("work list") << u"projectDisplayCodeIdentifier"_s << QVariant(u"work"_s) << u"projectDisplayCode"_s << QVariant(0) << none;
        QTest::newRow("estimate list") << u"projectDisplayCodeIdentifier"_s << QVariant(u"estimate"_s) << u"projectDisplayCode"_s << QVariant(1) << none;
        QTest::newRow("other list") << u"projectDisplayCodeIdentifier"_s << QVariant(u"Work"_s) << u"projectDisplayCode"_s << QVariant(1) << none;
        // A key without a setter is still forwarded unchanged and is not rejected.
        QTest::newRow("undefined key") << u"colourLabel"_s << QVariant(u"red"_s) << u"colourLabel"_s << QVariant(u"red"_s) << none;
    }

    void settersSendOneRequest()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, sentKey);
        QFETCH(QVariant, sentValue);
        QFETCH(QStringList, calls);
        RecordingHooks hooks;
        Project stored;
        stored.setUniqueIdentifier(u"P-1"_s);
        stored.setProjectName(u"Website"_s);
        stored.setProjectRate(80);
        const auto project = std::make_shared<ProjectSpec>(stored);
        project->setClientIdentifier(u"C-1"_s);
        // A snapshot of the whole archived copy, so that a setter changing any archived field
        // early is noticed, not just the edited one.
        const QByteArray unchanged = project->data();

        QVERIFY(project->takeValueForKey(value, key));
        QCOMPARE(hooks.connection.requests.size(), 1);
        const Request &request = hooks.connection.requests.first();
        QCOMPARE(request.operation, u"projectTakeValue"_s);
        QCOMPARE(request.identifier, u"P-1"_s);
        QCOMPARE(request.parent, u"C-1"_s);
        QCOMPARE(request.key, sentKey);
        // QVariant compares numbers of different types by value, so a double 95.5 would equal a
        // float 95.5. The type needs its own check.
        QCOMPARE(request.value.metaType(), sentValue.metaType());
        QCOMPARE(request.value, sentValue);
        QCOMPARE(hooks.interface.calls, calls);
        QCOMPARE(project->data(), unchanged);
        QCOMPARE(project->projectRate(), 80.0f);
    }

    // Moving a project between calendars, by link or by title, lists it once in its record,
    // saves the links and keeps the identifier in the copy.
    void calendarLinks()
    {
        RecordingHooks hooks;
        const JUVCalendarPtr work = hooks.calendarLinks.addCalendar(u"CAL-A"_s, u"Work"_s);
        const JUVCalendarPtr home = hooks.calendarLinks.addCalendar(u"CAL-B"_s, u"Home"_s);
        const ProjectSpecPtr project = linkedProject(u"P-1"_s, u"CAL-A"_s, u"Work"_s, false);

        QCOMPARE(project->calendar(), work);
        // The repeated call is deliberate: looking up the calendar enters the project in its
        // record, and a second lookup must not enter it twice.
        QCOMPARE(project->calendar(), work);
        QCOMPARE(work->projectIds(), QStringList{u"P-1"_s});

        // Changing the title finds the link with that name, moves the project from one record to
        // the other and saves once. It sends two requests, the name and then the identifier of the
        // calendar found.
        project->setCalendarName(u"Home"_s);
        QVERIFY(work->projectIds().isEmpty());
        QCOMPARE(home->projectIds(), QStringList{u"P-1"_s});
        QCOMPARE(hooks.calendarLinks.writes, 1);
        QCOMPARE(project->calendarName(), u"Home"_s);
        QCOMPARE(project->calendarIdentifier(), u"CAL-B"_s);
        // A title no link has changes nothing.
        project->setCalendarName(u"Gone"_s);
        QCOMPARE(project->calendar(), home);
        QCOMPARE(hooks.calendarLinks.writes, 1);

        // Setting the calendar it already has still saves and sends a request, but the record
        // keeps a single entry.
        project->setCalendar(home);
        QCOMPARE(home->projectIds(), QStringList{u"P-1"_s});
        QCOMPARE(hooks.calendarLinks.writes, 2);
        QCOMPARE(project->calendarIdentifier(), u"CAL-B"_s);

        // Null unlinks the project. The request then carries an invalid value in place of an
        // identifier.
        project->setCalendar(nullptr);
        QVERIFY(home->projectIds().isEmpty());
        QVERIFY(project->calendar() == nullptr);

        // Two requests come from the title, one from each setCalendar() call, and none from the
        // unknown title.
        QCOMPARE(hooks.connection.requests.size(), 4);
        QCOMPARE(hooks.connection.requests[0].key, u"calendarName"_s);
        QCOMPARE(hooks.connection.requests[0].value, QVariant(u"Home"_s));
        QCOMPARE(hooks.connection.requests[1].key, u"calendarIdentifier"_s);
        QCOMPARE(hooks.connection.requests[1].value, QVariant(u"CAL-B"_s));
        QCOMPARE(hooks.connection.requests[2].key, u"calendarIdentifier"_s);
        QCOMPARE(hooks.connection.requests[2].value, QVariant(u"CAL-B"_s));
        QCOMPARE(hooks.connection.requests[3].key, u"calendarIdentifier"_s);
        QVERIFY(!hooks.connection.requests[3].value.isValid());

        // What the service refuses leaves the links and the copy as they were.
        QVERIFY(project->setCalendar(work));
        // Taken after the accepted change above, so that the final comparison covers the refused
        // edits alone.
        const int writes = hooks.calendarLinks.writes;
        // From here on the service turns every project edit down, so the setters must return false
        // before touching records, copy or saved links.
        hooks.connection.refusesProjectEdits = true;
        QVERIFY(!project->setCalendarName(u"Home"_s));
        QVERIFY(!project->setCalendar(home));
        QVERIFY(!project->setCalendar(nullptr));
        QCOMPARE(work->projectIds(), QStringList{u"P-1"_s});
        QVERIFY(home->projectIds().isEmpty());
        // The name is still "Home" although the project is linked to CAL-A: setCalendar() changes
        // the identifier in the copy but not the title.
        QCOMPARE(project->calendarName(), u"Home"_s);
        QCOMPARE(project->calendarIdentifier(), u"CAL-A"_s);
        QCOMPARE(hooks.calendarLinks.writes, writes);
    }

    // Calendar synchronisation hears of a change half a second later, and only from a
    // linked project that syncs.
    void syncNotification()
    {
        RecordingHooks hooks;
        const JUVCalendarPtr work = hooks.calendarLinks.addCalendar(u"CAL-A"_s, u"Work"_s);
        QList<const void *> posted;
        // Declared after the list it fills, so it is destroyed first and its lambda cannot write
        // to a list that is gone.
        const ScopedObserver observer(ProjectSpec::SyncRelatedValueDidChangeNotification, nullptr,
                                      [&posted](const Notification &n) { posted.append(n.object); });

        // Each of these three lacks one condition: the first is linked but has sync off, the
        // second has no calendar, and the third gains a calendar while sync is off. None may post.
        linkedProject(u"P-off"_s, u"CAL-A"_s, u"Work"_s, false)->setSyncWithiCal(false);
        linkedProject(u"P-unlinked"_s, QString(), QString(), false)->setSyncWithiCal(true);
        linkedProject(u"P-quiet"_s, QString(), QString(), false)->setCalendar(work);
        const ProjectSpecPtr syncing = linkedProject(u"P-sync"_s, u"CAL-A"_s, u"Work"_s, true);
        syncing->setSyncWithiCal(true);
        // Checked before any event loop runs: the notification must not be posted directly from
        // the setter.
        QVERIFY(posted.isEmpty());
        // Runs the event loop until the delayed notification arrives. If one of the three projects
        // above had posted, its entry would come first and the next check would fail.
        QTRY_COMPARE(posted.size(), 1);
        QCOMPARE(posted.first(), syncing.get());

        // The copy may be gone by then; the notification still names it.
        linkedProject(u"P-gone"_s, u"CAL-A"_s, u"Work"_s, true)->setCalendar(work);
        QTRY_COMPARE(posted.size(), 2);
        // One request for each of the five setter calls, whether or not it led to a notification.
        QCOMPARE(hooks.connection.requests.size(), 5);
    }

    // Adding reads the service's work events, while deleting reads the shown ones, so the two
    // lists can differ.
    void journalOfExistingEvents()
    {
        RecordingHooks hooks;
        hooks.calendarLinks.addCalendar(u"CAL-A"_s, u"Work"_s);
        const ProjectSpecPtr project = linkedProject(u"P-1"_s, u"CAL-A"_s, u"Work"_s, true);

        project->createAddSyncRecordsForExistingJobEvents(); // no answer from the service
        QVERIFY(hooks.calendarLinks.additions.isEmpty());
        QCOMPARE(hooks.calendarLinks.journalWrites, 0);

        // Only the two timed events get a record, each paired with the project's calendar.
        hooks.connection.workJobEvents = timedAndFlatRate({u"T-1"_s, u"T-2"_s}, u"F-1"_s);
        project->createAddSyncRecordsForExistingJobEvents();
        QCOMPARE(hooks.calendarLinks.additions, (QStringList{u"T-1>CAL-A"_s, u"T-2>CAL-A"_s}));
        // The journal is saved once for the project.
        QCOMPARE(hooks.calendarLinks.journalWrites, 1);

        // A record for the flat-rate event is put in by hand, as adding does not create one. It
        // must survive the deletion although F-1 is among the shown events.
        hooks.calendarLinks.journal.insert(u"F-1"_s, std::make_shared<SyncRecord>(u"F-1"_s, SyncRecord::JobEventModify));
        // T-2 is left out of the shown events, so its record stays. Of the three records only that
        // of T-1 goes, and the journal is saved one more time.
        hooks.connection.shownJobEvents = timedAndFlatRate({u"T-1"_s}, u"F-1"_s);
        project->deleteJobEventSyncRecords();
        QCOMPARE(hooks.calendarLinks.journalWrites, 2);
        QStringList left = hooks.calendarLinks.journal.keys();
        // The order of the keys is not relied upon, so they are sorted before the comparison.
        left.sort();
        QCOMPARE(left, (QStringList{u"F-1"_s, u"T-2"_s}));
        QVERIFY(hooks.connection.requests.isEmpty());
    }
};

// Supplies the event loop that the delayed notifications need in order to fire.
QTEST_GUILESS_MAIN(TestProjectEdits)
#include "tst_projectedits.moc"
