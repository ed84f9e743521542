/*
 * Drives the data service through the requests a client sends and checks three things after each:
 * the model in memory, the project files on disk and the pushes the service sends. Every test body
 * builds its own Session, whose proxy makes the calls, whose recorder keeps the pushes in order of
 * arrival and whose helpers read the files back. The site project holds Design, the group Phase
 * with Draft and Fee, and Parts, besides the estimate Quote and the retainers Deposit and Top-up;
 * a second project holds Elsewhere. Snapshots have to be taken after a test's own set-up and
 * before the request, or its changes would count as the service's.
 */
#include "JobEventSession.h"

#include "foundation/plist/PropertyList.h"

// The job event requests of the data service: reads, inserts, replacements, removals,
// single-key edits, calendar changes, retainer events, sorting, timers and their logs.
class TestServerJobEventRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots in the order they are declared. A slot ending in _data is not
    // a test itself: it fills the table for the slot of the same name, which then runs once for
    // each row.
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void changingAValue_data();
    void changingAValue();
    void inserting_data();
    void inserting();
    void insertingAGroupEntersItsChildren();
    void insertedCopiesDropTheirMarks_data();
    void insertedCopiesDropTheirMarks();
    void nestingBeyondTheFileIsRefused();
    void ratesOfWorkgroupUsers_data();
    void ratesOfWorkgroupUsers();
    void replacing_data();
    void replacing();
    void changingInAProjectNotLoaded_data();
    void changingInAProjectNotLoaded();
    void removing_data();
    void removing();
    void reads();
    void calendarChangesAndSorting();
    void calendarChangesRepeatTheirRules();
    void retainerEvents();
    void moving();
    void whoMayChangeATimer_data();
    void whoMayChangeATimer();
    void startingAndStoppingTimers();
    void timesOfRunningTimers();
    void userLogs();
    void toDosTheServiceWindowChanges_data();
    void toDosTheServiceWindowChanges();
};

// Each row holds a function that makes one request and returns true when it was refused. The rows
// keep everything valid except the one thing they are named for, so that the refusal can be put
// down to it. The functions capture by value because they run after this method has returned, when
// its locals are gone; they get their Session only when called.
void TestServerJobEventRequests::refusalsChangeNothing_data()
{
    QTest::addColumn<Request>("request");
    const QString me = QStringLiteral("me");
    const QString nobody = QStringLiteral("no-such-event");
    // Sends one value for one key. It has no captures, so the requester's name is written out here
    // instead of taken from the local above. A null project would be sent as an empty identifier,
    // which is a legal request, as changingAValue shows.
    const auto notes = [](Session &s, const JobEventPtr &event, const QString &parent, const ProjectPtr &project, const QVariant &value, const QString &key) {
        return refused(s.server.jobEventWithId(s.id(event), parent, project ? project->uniqueIdentifier() : QString(), value, key, QStringLiteral("me")));
    };
    // A plain text that serves twice: as a value of the wrong type for dates and rates, and
    // further down as something that is not a dictionary.
    const QVariant text(QStringLiteral("x"));

    // Single-key edits.
    QTest::newRow("edit unknown event") << Request(
        [=](Session &s) { return refused(s.server.jobEventWithId(nobody, QString(), s.site->uniqueIdentifier(), text, K::JobEventNotes, me)); });
    // The event exists and the project exists, but they do not belong together. Finding the event
    // by its identifier alone is not enough when a project is named.
    QTest::newRow("edit another project's event") << Request([=](Session &s) { return notes(s, s.elsewhere, QString(), s.site, text, K::JobEventNotes); });
    // Design stands at the top level, so naming Phase as its group is a false statement about a
    // known event, and the edit is refused instead of being applied where the event really is.
    QTest::newRow("edit under the wrong group") << Request([=](Session &s) { return notes(s, s.design, s.id(s.phase), s.site, text, K::JobEventNotes); });
    // This row and the ones for the check-out mark, the timer state and the kind send values of a
    // fitting type: a text for an identifier, true for a flag, 1 for a kind. What is refused is
    // therefore the key and not the value.
    QTest::newRow("identifier is the service's") << Request([=](Session &s) { return notes(s, s.design, QString(), s.site, text, K::UniqueIdentifier); });
    QTest::newRow("check-out mark is the service's") << Request([=](Session &s) { return notes(s, s.design, QString(), s.site, true, K::Checkedout); });
    QTest::newRow("timer state is the service's") << Request(
        [=](Session &s) { return notes(s, s.design, QString(), s.site, true, QStringLiteral("timerRunning")); });
    QTest::newRow("kind is the service's") << Request([=](Session &s) { return notes(s, s.design, QString(), s.site, 1, K::JobEventType); });
    QTest::newRow("unknown key") << Request([=](Session &s) { return notes(s, s.design, QString(), s.site, text, QStringLiteral("noSuchKey")); });
    // From here the keys may be edited but the values have the wrong type: a number is not turned
    // into a text, nor a text into a date or a rate. The conversions that are accepted, such as a
    // whole number for a rate, are in changingAValue_data.
    QTest::newRow("number for a text") << Request([=](Session &s) { return notes(s, s.design, QString(), s.site, 5, K::JobEventName); });
    QTest::newRow("text for a date") << Request([=](Session &s) { return notes(s, s.design, QString(), s.site, text, K::JobEventStartDate); });
    QTest::newRow("text for a rate") << Request([=](Session &s) { return notes(s, s.design, QString(), s.site, text, K::JobEventRate); });
    // The type is right here and only the range is wrong: changingAValue sends 1 for the same key
    // and it is stored.
    QTest::newRow("paid state out of range") << Request([=](Session &s) { return notes(s, s.design, QString(), s.site, 5, K::JobEventPaid); });
    QTest::newRow("negative seconds") << Request([=](Session &s) { return notes(s, s.design, QString(), s.site, -4, K::Seconds); });
    // 7.5 is a fitting tax value; the refusal comes from Phase being a group. A tax that a group
    // has in its file is another matter and has to survive a save, which
    // changingInAProjectNotLoaded checks.
    QTest::newRow("taxes of a group are its children's") << Request([=](Session &s) { return notes(s, s.phase, QString(), s.site, 7.5, K::Tax1); });

    // Inserts.
    const QByteArray spec = newSpec(JobEventGroup::TimedType, QStringLiteral("New"), 1);
    QTest::newRow("insert into unknown project") << Request(
        [=](Session &s) { return refused(s.server.insertJobEventOnServer(spec, QString(), -1, nobody, me)); });
    QTest::newRow("insert junk") << Request(
        [=](Session &s) { return refused(s.server.insertJobEventOnServer(QByteArray("junk"), QString(), -1, s.site->uniqueIdentifier(), me)); });
    // A copy made from Design's own spec carries Design's identifier. Taking it would put two
    // events under one identifier, while the table of job events can name only one of them.
    QTest::newRow("insert a copy of a stored event") << Request([=](Session &s) {
        return refused(s.server.insertJobEventOnServer(specArchive(*jobEventSpec(*s.design)), QString(), -1, s.site->uniqueIdentifier(), me));
    });
    // The group itself is new and only its last child has the identifier of Design, so the check
    // for identifiers already in use has to go through the children and not stop at the event that
    // is sent.
    QTest::newRow("insert a group whose child is a stored event") << Request(
        [=](Session &s) { return refused(s.server.insertJobEventOnServer(groupSpec(s.id(s.design)), QString(), -1, s.site->uniqueIdentifier(), me)); });
    // Of the negative indexes only -1 has a meaning, which is to append; inserting_data has the
    // rows for it. -5 is refused and not treated as another way to append.
    QTest::newRow("insert at a negative index") << Request(
        [=](Session &s) { return refused(s.server.insertJobEventOnServer(spec, QString(), -5, s.site->uniqueIdentifier(), me)); });
    QTest::newRow("insert below a leaf") << Request(
        [=](Session &s) { return refused(s.server.insertJobEventOnServer(spec, s.id(s.design), -1, s.site->uniqueIdentifier(), me)); });
    // Phase is a real group but it is part of the site project, while the request names the other
    // one. The group must be looked up within the named project.
    QTest::newRow("insert into another project's group")
        << Request([=](Session &s) { return refused(s.server.insertJobEventOnServer(spec, s.id(s.phase), -1, s.other->uniqueIdentifier(), me)); });
    QTest::newRow("insert a kind that does not exist")
        << Request([=](Session &s) { return refused(s.server.insertInJobEvents(4, -1, QString(), s.site->uniqueIdentifier(), me)); });
    // The kind 0 is valid here and the index is not; in the row before it is the other way round,
    // with a good index of -1 and a kind that does not exist.
    QTest::newRow("insert by type at a negative index")
        << Request([=](Session &s) { return refused(s.server.insertInJobEvents(0, -3, QString(), s.site->uniqueIdentifier(), me)); });
    QTest::newRow("dictionary that is no dictionary") << Request(
        [=](Session &s) { return refused(s.server.insertJobEventOfTypeOnServer(0, text, QString(), s.site->uniqueIdentifier(), me)); });
    // The dictionary of Fee includes Fee's identifier. It is refused for the same reason as a copy
    // of a stored event, though it arrives as a plain dictionary and not as an archive.
    QTest::newRow("dictionary naming a stored event") << Request(
        [=](Session &s) { return refused(s.server.insertJobEventOfTypeOnServer(0, s.fee->dictionary(), QString(), s.site->uniqueIdentifier(), me)); });

    // Replacements and removals.
    QTest::newRow("replace unknown event") << Request(
        [=](Session &s) { return refused(s.server.replaceJobEventWithId(nobody, 1, QVariant(), QString(), s.site->uniqueIdentifier(), me)); });
    QTest::newRow("replace another project's event") << Request(
        [=](Session &s) { return refused(s.server.replaceJobEventWithId(s.id(s.elsewhere), 1, QVariant(), QString(), s.site->uniqueIdentifier(), me)); });
    // For a replacement an empty group means the top level, where Draft is not found. A single-key
    // edit and a removal are more lenient: with no group sent they find Draft's or Fee's group
    // themselves.
    QTest::newRow("replace a grouped event as top level") << Request(
        [=](Session &s) { return refused(s.server.replaceJobEventWithId(s.id(s.draft), 1, QVariant(), QString(), s.site->uniqueIdentifier(), me)); });
    // An invalid QVariant stands for no dictionary, which a replacement accepts, as the rows of
    // replacing without a dictionary show. So the kind is the only thing wrong here.
    QTest::newRow("replace with a kind that does not exist") << Request(
        [=](Session &s) { return refused(s.server.replaceJobEventWithId(s.id(s.design), 4, QVariant(), QString(), s.site->uniqueIdentifier(), me)); });
    QTest::newRow("replace with a text for a dictionary")
        << Request([=](Session &s) { return refused(s.server.replaceJobEventWithId(s.id(s.design), 1, text, QString(), s.site->uniqueIdentifier(), me)); });
    QTest::newRow("remove unknown event") << Request(
        [=](Session &s) { return refused(s.server.removeInJobEvents(nobody, 0, QString(), s.site->uniqueIdentifier(), me)); });
    QTest::newRow("remove another project's event") << Request(
        [=](Session &s) { return refused(s.server.removeInJobEvents(s.id(s.elsewhere), 0, QString(), s.site->uniqueIdentifier(), me)); });
    // A removal without a group finds the event wherever it is, but a group that is sent has to be
    // the right one: Design is not a child of Phase.
    QTest::newRow("remove from the wrong group") << Request(
        [=](Session &s) { return refused(s.server.removeInJobEvents(s.id(s.design), 0, s.id(s.phase), s.site->uniqueIdentifier(), me)); });
    // Keeps the argument order of the move request: event, target group, index, project. An empty
    // target group means the top level.
    const auto move = [=](Session &s, const QString &event, const QString &parent, qint64 index, const QString &project) {
        return refused(s.server.moveJobEventWithId(event, parent, index, project, me));
    };
    QTest::newRow("move unknown event") << Request([=](Session &s) { return move(s, nobody, s.id(s.phase), 0, s.site->uniqueIdentifier()); });
    QTest::newRow("move another project's event") << Request(
        [=](Session &s) { return move(s, s.id(s.elsewhere), s.id(s.phase), 0, s.site->uniqueIdentifier()); });
    QTest::newRow("move into unknown group") << Request([=](Session &s) { return move(s, s.id(s.design), nobody, 0, s.site->uniqueIdentifier()); });
    QTest::newRow("move into an event that is no group")
        << Request([=](Session &s) { return move(s, s.id(s.design), s.id(s.parts), 0, s.site->uniqueIdentifier()); });
    // A group placed in itself would be its own parent and no longer be reachable from the
    // project's list, and a walk up or down the tree would not end.
    QTest::newRow("move a group into itself") << Request([=](Session &s) { return move(s, s.id(s.phase), s.id(s.phase), 0, s.site->uniqueIdentifier()); });
    // A move must change the level. Asking for the group or the level the event is already in is
    // refused even when the index would be a legal one, so this request is not a way to reorder a
    // list.
    QTest::newRow("move into the group it is in") << Request([=](Session &s) { return move(s, s.id(s.draft), s.id(s.phase), 0, s.site->uniqueIdentifier()); });
    QTest::newRow("move to the level it is at") << Request([=](Session &s) { return move(s, s.id(s.design), QString(), 0, s.site->uniqueIdentifier()); });
    // Quote belongs to the estimate while the project shows its work events. A move into Phase
    // would carry it from one list to the other, so the source is looked for only in the list
    // shown.
    QTest::newRow("move out of the list shown") << Request([=](Session &s) { return move(s, s.id(s.quote), s.id(s.phase), 0, s.site->uniqueIdentifier()); });
    QTest::newRow("move to a negative index") << Request([=](Session &s) { return move(s, s.id(s.draft), QString(), -5, s.site->uniqueIdentifier()); });
    // A move needs its project named. An edit of one key does not: changingAValue leaves the
    // project empty and still succeeds.
    QTest::newRow("move without project") << Request([=](Session &s) { return move(s, s.id(s.draft), QString(), 0, QString()); });

    // Calendar changes, retainer events, sorting.
    QTest::newRow("calendar change that is no archive")
        << Request([=](Session &s) { return refused(s.server.processChanges(QByteArray("junk"), s.id(s.design), s.site->uniqueIdentifier(), me)); });
    // One value is wrong and one is right. The change has to be refused as a whole: the comparison
    // of the project's dictionary would show the description if it had been applied before the
    // summary was found to be a number.
    QTest::newRow("calendar change of the wrong type") << Request([=](Session &s) {
        const QVariantMap change{{K::ICalSummary, 5}, {K::ICalDescription, QStringLiteral("kept out")}};
        return refused(s.server.processChanges(KeyedArchiver::archivedDictionary(change), s.id(s.design), s.site->uniqueIdentifier(), me));
    });
    QTest::newRow("calendar change of unknown event") << Request([=](Session &s) {
        return refused(s.server.processChanges(KeyedArchiver::archivedDictionary({{K::ICalSummary, text}}), nobody, s.site->uniqueIdentifier(), me));
    });
    // Index 0 is the place of Deposit. If the service went by the index when the identifier is
    // unknown, Deposit would be gone and the site's dictionary would differ from the snapshot.
    QTest::newRow("retainer removal of unknown event leaves the one at the index")
        << Request([=](Session &s) { return refused(s.server.removeInRetainerJobEvents(nobody, 0, QString(), s.site->uniqueIdentifier(), me)); });
    QTest::newRow("retainer insert of junk") << Request(
        [=](Session &s) { return refused(s.server.insertRetainerJobEventOnServer(QByteArray("junk"), QString(), -1, s.site->uniqueIdentifier(), me)); });
    // Sort keys end in a colon, such as the jobEventNameDescending: used in
    // calendarChangesAndSorting. This one has the same form but is unknown, so the form alone does
    // not let a key through.
    QTest::newRow("sort by unknown key") << Request(
        [=](Session &s) { return refused(s.server.sortJobEventsWithKey(QStringLiteral("system:"), s.site->uniqueIdentifier(), me)); });

    // Timers and logs.
    QTest::newRow("timer of a flat-rate event") << Request(
        [=](Session &s) { return refused(s.server.startTimeOnJobEventWithId(s.id(s.fee), s.site->uniqueIdentifier(), me)); });
    QTest::newRow("timer of another project's event") << Request(
        [=](Session &s) { return refused(s.server.startTimeOnJobEventWithId(s.id(s.elsewhere), s.site->uniqueIdentifier(), me)); });
    // The event is made by the sender alone and is in none of the service's projects, so there is
    // nothing its times could be written to.
    QTest::newRow("times of unknown events") << Request([=](Session &s) {
        auto stranger = std::make_shared<TimedJobEvent>();
        return refused(s.server.updateTimeForJobEvents(JobEventSpecFactory::dataWithJobEvents({jobEventSpec(*stranger)}), me));
    });
    QTest::newRow("log entry for a flat-rate event") << Request(
        [=](Session &s) { return refused(s.server.addUserLog(KeyedArchiver::archivedData(*userLogSpec(UserLog())), specArchive(*jobEventSpec(*s.fee)), me)); });
    // A new UserLog has a date, which is why userLogs can send one as it is made. The date has to
    // be cleared on purpose to get an entry without one.
    QTest::newRow("log entry without a date") << Request([=](Session &s) {
        UserLog undated;
        undated.setUserLogDate(QDateTime());
        return refused(s.server.addUserLog(KeyedArchiver::archivedData(*userLogSpec(undated)), specArchive(*jobEventSpec(*s.design)), me));
    });
    QTest::newRow("log entry that is junk") << Request(
        [=](Session &s) { return refused(s.server.addUserLog(QByteArray("junk"), specArchive(*jobEventSpec(*s.design)), me)); });
    QTest::newRow("events of unknown project") << Request([=](Session &s) { return refused(s.server.requestJobEventsForProjectWithId(nobody, me)); });
    QTest::newRow("log of unknown event") << Request([=](Session &s) { return refused(s.server.userLogForJobEvent(nobody, s.site->uniqueIdentifier(), me)); });
}

// Runs one request that must be refused and compares everything it could have touched with
// snapshots taken before: both projects, the number of known events, all files and the pushes. A
// refusal that comes after half of the work was done fails here even if the answer is right.
void TestServerJobEventRequests::refusalsChangeNothing()
{
    QFETCH(Request, request);
    Session session;
    QVERIFY(session.registered);
    // Read after the Session has written its projects and before the request, so that any
    // difference later on is the request's doing.
    const QMap<QString, QByteArray> files = session.files();
    const QVariantMap site = session.site->dictionary();
    const QVariantMap other = session.other->dictionary();
    // Counts the events in the shared table. An insert that made its event first and refused
    // afterwards could leave it there, which neither the projects nor the files would show.
    const qsizetype known = JobEventGroup::jobEventsDict().size();

    QVERIFY(request(session));
    QCOMPARE(session.pushes->operations(), QStringList());
    QCOMPARE(session.site->dictionary(), site);
    QCOMPARE(session.other->dictionary(), other);
    QCOMPARE(JobEventGroup::jobEventsDict().size(), known);
    // The count alone would miss a swap: a refused copy of Design has the same identifier and
    // could have taken its entry without changing the size. The entry must still lead to the very
    // same object.
    QCOMPARE(JobEventGroup::jobEventForId(session.id(session.design)), session.design.get());
    QCOMPARE(session.files(), files);
}

// Lists the edits that are accepted. The value sent and the value read back are separate columns
// because some keys convert: 55 becomes 55.0 for a rate, 1 becomes an unsigned 1 for a markup, and
// nil becomes an empty text for the notes.
void TestServerJobEventRequests::changingAValue_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("sendParent");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("stored");
    // Tells whether the edit must write the project's search item again. In these rows the name
    // and the notes do, while the paid state, the dates, the rates and the flags leave it alone.
    QTest::addColumn<bool>("searchItem");

    const QDateTime start(QDate(2009, 3, 2), QTime(9, 30), Qt::LocalTime);
    QTest::newRow("notes") << QStringLiteral("design") << false << K::JobEventNotes << QVariant(QStringLiteral("Logo")) << QVariant(QStringLiteral("Logo"))
                           << true;
    // No group is sent although Draft is in Phase. The service finds the group, and the push still
    // has to name it.
    QTest::newRow("name of a grouped event, parent found")
        << QStringLiteral("draft") << false << K::JobEventName << QVariant(QStringLiteral("Sketch")) << QVariant(QStringLiteral("Sketch")) << true;
    QTest::newRow("name with its group sent") << QStringLiteral("draft") << true << K::JobEventName << QVariant(QStringLiteral("Sketch"))
                                              << QVariant(QStringLiteral("Sketch")) << true;
    QTest::newRow("nil clears the notes") << QStringLiteral("design") << false << K::JobEventNotes << QVariant() << QVariant(QString()) << true;
    QTest::newRow("paid") << QStringLiteral("design") << false << K::JobEventPaid << QVariant(1) << QVariant(1) << false;
    QTest::newRow("start date") << QStringLiteral("design") << false << K::JobEventStartDate << QVariant(start) << QVariant(start) << false;
    QTest::newRow("rate as a whole number") << QStringLiteral("design") << false << K::JobEventRate << QVariant(55) << QVariant(55.0) << false;
    QTest::newRow("non-billable from a flag") << QStringLiteral("fee") << false << K::NonBillable << QVariant(true) << QVariant(true) << false;
    QTest::newRow("markup from a number") << QStringLiteral("fee") << false << K::Markup << QVariant(1) << QVariant(1u) << false;
}

// Edits one value and follows it through the model, the pushes, the project file and the search
// item. The project is left empty in every row, so the service must find the event by its
// identifier.
void TestServerJobEventRequests::changingAValue()
{
    QFETCH(QString, which);
    QFETCH(bool, sendParent);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    QFETCH(bool, searchItem);
    Session session;
    const JobEventPtr event = which == QLatin1String("design") ? session.design : which == QLatin1String("draft") ? session.draft : session.fee;
    const QString parent = event->parent() ? event->parent()->uniqueIdentifier() : QString();
    const QString searchFile = JUVMDItem::itemPath(session.site->uniqueIdentifier());
    // Removed before the request so that its existence afterwards tells whether the service wrote
    // it. Left in place, it would be found in every row.
    QFile::remove(searchFile);
    const QMap<QString, QByteArray> files = session.files();

    // valueOr(false) turns a call that got no answer into a failure, just like an answer of false.
    QVERIFY(session.server.jobEventWithId(session.id(event), sendParent ? parent : QString(), QString(), value, key, QStringLiteral("me")).valueOr(false));
    QCOMPARE(event->valueForKey(key), stored);
    // The changed event goes out first and the project after it. The order is compared as well as
    // the set.
    QCOMPARE(session.pushes->operations(),
             (QStringList{QStringLiteral("replaceJobEventWithId:inParentWithId:atIndex:withNewEvent:"), QStringLiteral("projectChanged:inClientWithId:")}));
    const RecordingPushes::Record &push = session.pushes->records.first();
    QCOMPARE(push.arguments.at(0).toString(), session.id(event));
    QCOMPARE(push.arguments.at(1).toString(), parent);
    // An edit in place pushes -1 for the index and not the event's position. A replacement pushes
    // the real one, as replacing checks.
    QCOMPARE(push.arguments.at(2).toInteger(), -1);
    const JobEventGroupSpecPtr spec = pushedSpec(push, 3);
    QVERIFY(spec);
    QCOMPARE(spec->uniqueIdentifier(), session.id(event));
    // Compares only the file of the site project, and only for being different; what is in it is
    // looked at for the paid state below.
    QVERIFY(session.files().value(session.projectFile(session.site)) != files.value(session.projectFile(session.site)));
    QCOMPARE(QFile::exists(searchFile), searchItem);
    // The stored value is read from the first event in the file. That is Design, the event the
    // paid row uses; a paid row for another event would need another lookup.
    if (key == K::JobEventPaid)
        QCOMPARE(session.stored(session.site).value(QStringLiteral("jobEvents")).toList().first().toMap().value(key).toInt(), stored.toInt());
}

// The first column picks one of three insert requests: a full copy, a kind alone, or a kind with a
// dictionary. The last column gives the names in the changed list after the insert, and the
// expected place is worked out from it.
void TestServerJobEventRequests::inserting_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("intoGroup");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QStringList>("after");

    const QString n = QStringLiteral("New");
    QTest::newRow("copy at the front") << QStringLiteral("spec") << false << qint64(0)
                                       << QStringList{n, QStringLiteral("Design"), QStringLiteral("Phase"), QStringLiteral("Parts")};
    QTest::newRow("copy, -1 appends") << QStringLiteral("spec") << false << qint64(-1)
                                      << QStringList{QStringLiteral("Design"), QStringLiteral("Phase"), QStringLiteral("Parts"), n};
    // The list has three events, so 99 is past its end and the new one lands at 3. An index that
    // is too large is not an error, unlike a negative one other than -1.
    QTest::newRow("copy past the end appends") << QStringLiteral("spec") << false << qint64(99)
                                               << QStringList{QStringLiteral("Design"), QStringLiteral("Phase"), QStringLiteral("Parts"), n};
    QTest::newRow("copy into a group") << QStringLiteral("spec") << true << qint64(1) << QStringList{QStringLiteral("Draft"), n, QStringLiteral("Fee")};
    QTest::newRow("kind into a group, not-found mark appends")
        << QStringLiteral("type") << true << qint64(2147483647) << QStringList{QStringLiteral("Draft"), QStringLiteral("Fee"), n};
    QTest::newRow("kind at an index") << QStringLiteral("type") << false << qint64(1)
                                      << QStringList{QStringLiteral("Design"), n, QStringLiteral("Phase"), QStringLiteral("Parts")};
    // The request with a dictionary has no index argument. The -1 in these rows is never sent; it
    // only fills the column, and the rows can expect nothing but an append.
    QTest::newRow("kind and dictionary append") << QStringLiteral("dictionary") << false << qint64(-1)
                                                << QStringList{QStringLiteral("Design"), QStringLiteral("Phase"), QStringLiteral("Parts"), n};
    QTest::newRow("kind and dictionary into a group") << QStringLiteral("dictionary") << true << qint64(-1)
                                                      << QStringList{QStringLiteral("Draft"), QStringLiteral("Fee"), n};
}

// Makes the insert by one of the three requests and checks that the event is in the right list, in
// the table of events, in the push and in the file.
void TestServerJobEventRequests::inserting()
{
    QFETCH(QString, how);
    QFETCH(bool, intoGroup);
    QFETCH(qint64, index);
    QFETCH(QStringList, after);
    Session session;
    const QString me = QStringLiteral("me");
    const QString project = session.site->uniqueIdentifier();
    const QString parent = intoGroup ? session.id(session.phase) : QString();
    // The sender's own event. It gives the spec or the dictionary for the request and stays
    // separate from the event the service makes, with which it is compared further down.
    const JobEventPtr made = makeEvent(JobEventGroup::QuantityType, QStringLiteral("New"), 12);

    bool answer = false;
    if (how == QLatin1String("spec"))
        answer = session.server.insertJobEventOnServer(specArchive(*jobEventSpec(*made)), parent, index, project, me).valueOr(false);
    else if (how == QLatin1String("type"))
        answer = session.server.insertInJobEvents(JobEventGroup::QuantityType, index, parent, project, me).valueOr(false);
    else
        answer = session.server.insertJobEventOfTypeOnServer(JobEventGroup::QuantityType, made->customJobEventDictionary(), parent, project, me).valueOr(false);
    QVERIFY(answer);
    if (how == QLatin1String("type")) {
        // A kind alone makes an untitled event.
        const QList<JobEventPtr> &list = intoGroup ? session.phase->children() : session.site->jobEvents();
        const qsizetype at = after.indexOf(QStringLiteral("New"));
        // The name is given here in memory, after the request, so that the names can be compared
        // in the same way for all three requests. The file was written before and still has the
        // event without it.
        list.at(at)->setJobEventName(QStringLiteral("New"));
    }
    const QList<JobEventPtr> &list = intoGroup ? session.phase->children() : session.site->jobEvents();
    QCOMPARE(names(list), after);
    const qsizetype at = after.indexOf(QStringLiteral("New"));
    const JobEventPtr inserted = list.at(at);
    QCOMPARE(inserted->jobEventType(), int(JobEventGroup::QuantityType));
    // For a full copy the sender's event and the inserted one have the same identifier. The table
    // has to lead to the one in the project.
    QCOMPARE(JobEventGroup::jobEventForId(inserted->uniqueIdentifier()), inserted.get());
    // A full copy keeps the identifier the sender gave it, so that the sender can go on using it.
    // With a kind or a dictionary the service gives the event a new identifier.
    if (how == QLatin1String("spec"))
        QCOMPARE(inserted->uniqueIdentifier(), made->uniqueIdentifier());
    else
        QVERIFY(inserted->uniqueIdentifier() != made->uniqueIdentifier());

    QCOMPARE(session.pushes->operations(),
             (QStringList{QStringLiteral("insertInJobEvents:inParentWithId:atIndex:inProjectWithId:"), QStringLiteral("projectChanged:inClientWithId:")}));
    const RecordingPushes::Record &push = session.pushes->records.first();
    QCOMPARE(pushedSpec(push, 0)->uniqueIdentifier(), inserted->uniqueIdentifier());
    QCOMPARE(push.arguments.at(1).toString(), parent);
    // The push names the place the event really got and not the index that was sent: for 99 it
    // says 3, and for 2147483647 in the group of two it says 2. Other clients can insert at it
    // directly.
    QCOMPARE(push.arguments.at(2).toInteger(), at);
    QCOMPARE(push.arguments.at(3).toString(), project);
    // Written: the file holds the new event.
    const QVariantMap stored = session.stored(session.site);
    // Only the number of events is compared, because the untitled event was named in memory alone.
    // In the group case the children are read from the second event of the file, which is Phase,
    // as nothing was added at the top level.
    if (!intoGroup)
        QCOMPARE(storedNames(stored).size(), after.size());
    else
        QCOMPARE(stored.value(QStringLiteral("jobEvents")).toList().at(1).toMap().value(K::Children).toList().size(), after.size());
}

// A group arrives as one archive. Its children have to be entered in the table of events along
// with it, or a later request that names a child would not find it.
void TestServerJobEventRequests::insertingAGroupEntersItsChildren()
{
    Session session;
    const QString me = QStringLiteral("me");
    const QString project = session.site->uniqueIdentifier();
    // A new identifier that is in use nowhere; refusalsChangeNothing sends the same kind of group
    // with the identifier of Design and is refused.
    const QString permit = QUuid::createUuid().toString(QUuid::WithoutBraces);

    QVERIFY(session.server.insertJobEventOnServer(groupSpec(permit), QString(), -1, project, me).valueOr(false));
    const JobEventPtr stage = session.site->jobEvents().last();
    QCOMPARE(names(stage->children()), (QStringList{QStringLiteral("Plan"), QStringLiteral("Permit")}));
    for (const JobEventPtr &child : stage->children())
        QCOMPARE(JobEventGroup::jobEventForId(child->uniqueIdentifier()), child.get());
    // So a child can be edited at once.
    QVERIFY(session.server.jobEventWithId(permit, QString(), project, QVariant(QStringLiteral("Filed")), K::JobEventNotes, me).valueOr(false));
    // The edit above named only the child and the project, not the group, so it could succeed only
    // if the child was found by its identifier.
    QCOMPARE(stage->children().last()->jobEventNotes(), QStringLiteral("Filed"));
}

// The four ways an event reaches a project from a peer. Each has to drop the marks for itself,
// since each is a request or a form of its own.
void TestServerJobEventRequests::insertedCopiesDropTheirMarks_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a copy") << QStringLiteral("spec");
    QTest::newRow("a group's copy") << QStringLiteral("group");
    QTest::newRow("a kind and dictionary") << QStringLiteral("dictionary");
    QTest::newRow("a retainer copy") << QStringLiteral("retainer");
}

// A copy a peer inserts with a timer log, a running timer and the check-out mark takes
// none of them: the log would be made up and the mark would lock the event for good.
void TestServerJobEventRequests::insertedCopiesDropTheirMarks()
{
    // Builds an event with all the marks, sends it in the way the row says and checks the stored
    // event and the file. For a group the timer and its log are on the child and the check-out
    // mark is on the group, so both levels have to be cleared.
    QFETCH(QString, how);
    Session session(Session::Service::Network);
    const QString me = QStringLiteral("me");
    const QString project = session.site->uniqueIdentifier();
    JobEventPtr sent;
    JobEventPtr timed;
    {
        // The guard lives only in this block. It is gone before the request is sent, so the
        // service makes and enters its own events without it.
        const DataManager::ClosedToAdditions closed;
        timed = makeEvent(JobEventGroup::TimedType, QStringLiteral("Claimed"), 10);
        auto entry = std::make_shared<UserLog>();
        entry->setUser(QStringLiteral("Mallory"));
        entry->setUserId(QStringLiteral("someone-else"));
        // The cast to a reference throws if the event were not a timed one, so a wrong kind ends
        // the test here and does not pass as an event without a log.
        dynamic_cast<TimedJobEvent &>(*timed).insertInUserLog(entry, 0);
        timed->setTimerRunning(true);
        sent = timed;
        if (how == QLatin1String("group")) {
            sent = makeEvent(JobEventGroup::GroupType, QStringLiteral("Stage"));
            sent->insertInChildren(timed, 0);
        }
        // Set on whatever is sent: the timed event itself or the group around it.
        sent->setCheckedout(true);
    }
    bool answer = false;
    if (how == QLatin1String("retainer"))
        answer = session.server.insertRetainerJobEventOnServer(specArchive(*jobEventSpec(*sent)), QString(), -1, project, me).ok();
    else if (how == QLatin1String("dictionary"))
        answer = session.server.insertJobEventOfTypeOnServer(JobEventGroup::TimedType, sent->dictionary(), QString(), project, me).valueOr(false);
    else
        answer = session.server.insertJobEventOnServer(specArchive(*jobEventSpec(*sent)), QString(), -1, project, me).valueOr(false);
    QVERIFY(answer);
    // All the inserts append, so the new event is the last of its list. Retainers have a list of
    // their own, in the model as in the file.
    const QList<JobEventPtr> &list = how == QLatin1String("retainer") ? session.site->retainerJobEvents() : session.site->jobEvents();
    const JobEventPtr stored = list.last();
    const JobEventPtr storedTimed = how == QLatin1String("group") ? stored->children().first() : stored;
    // The name must survive. An event that was emptied altogether would pass all the checks for
    // missing marks.
    QCOMPARE(storedTimed->jobEventName(), QStringLiteral("Claimed"));
    QVERIFY(!stored->checkedout());
    QVERIFY(!storedTimed->checkedout());
    QVERIFY(!storedTimed->timerRunning());
    QVERIFY(storedTimed->userLog().isEmpty());
    // The file holds no mark either.
    const QVariantMap file = session.stored(session.site);
    const QVariantMap written
        = file.value(how == QLatin1String("retainer") ? QStringLiteral("retainerJobEvents") : QStringLiteral("jobEvents")).toList().last().toMap();
    QVERIFY(!written.value(K::Checkedout).toBool());
}

// A nest as deep as a project file holds takes no further level from any kind of insert:
// refused before it is answered, the files as they were.
void TestServerJobEventRequests::nestingBeyondTheFileIsRefused()
{
    // Fills the tree to its limit and then tries to add one more level with each insert request.
    // The limit concerns the file: a nest that is deeper could be written but not be read back.
    Session session;
    QVERIFY(session.registered);
    // Groups are added straight to the model until the innermost one is at the last level allowed.
    // The raw pointer stays valid because each group is held by the list of children it was
    // inserted in.
    JobEventGroup *deepest = session.phase.get();
    while (deepest->level() < JobEventGroup::maxLevels()) {
        const JobEventPtr inner = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        deepest->insertInChildren(inner, -1);
        deepest = inner.get();
    }
    // Writes the full nest before the snapshot. The tree was changed without the service, so the
    // files would otherwise still show the project as it was before.
    QVERIFY(session.site->writeProjectToDisk());
    const QMap<QString, QByteArray> files = session.files();
    const QString me = QStringLiteral("me");
    const QString site = session.site->uniqueIdentifier();
    const QString at = deepest->uniqueIdentifier();

    // A single event needs a level as a group does: the requests that follow send timed and
    // payment events, and they are refused too.
    QVERIFY(refused(session.server.insertInJobEvents(JobEventGroup::GroupType, -1, at, site, me)));
    QVERIFY(refused(session.server.insertJobEventOfTypeOnServer(JobEventGroup::TimedType, QVariantMap(), at, site, me)));
    QVERIFY(refused(session.server.insertJobEventOnServer(newSpec(JobEventGroup::TimedType, QStringLiteral("Deep"), 1), at, -1, site, me)));
    QVERIFY(refused(session.server.insertRetainerJobEventOnServer(newSpec(JobEventGroup::PaymentType, QStringLiteral("Deep"), 1), at, -1, site, me)));
    QCOMPARE(session.pushes->operations(), QStringList());
    QCOMPARE(session.files(), files);
    QVERIFY(deepest->children().isEmpty());
    // The deepest nest allowed can still be read from the file, so the limit is not set one level
    // too high.
    QVERIFY(!session.stored(session.site).isEmpty());
}

// Every row sends a rate of 12 and gives the rate that must be stored. Ann is listed in three
// groups, at 85, 70 and 50; Zed is in none. The group set on the project or the client comes
// before the default group, and with no group rate the project's fixed rate applies, or else the
// 12 that was sent.
void TestServerJobEventRequests::ratesOfWorkgroupUsers_data()
{
    QTest::addColumn<bool>("overTls");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("rateFrom");
    QTest::addColumn<double>("rate");

    const int timed = JobEventGroup::TimedType;
    QTest::newRow("project's group") << true << timed << QStringLiteral("Ann") << QStringLiteral("project") << 85.0;
    QTest::newRow("flat rate keeps its own") << true << int(JobEventGroup::FlatRateType) << QStringLiteral("Ann") << QStringLiteral("project") << 12.0;
    // A payment's rate is its amount, kept as a negative figure.
    QTest::newRow("payment keeps its own") << true << int(JobEventGroup::PaymentType) << QStringLiteral("Ann") << QStringLiteral("project") << -12.0;
    // Same user and same group as in the first row, but the client is connected within the
    // process. The rate of 85 is not applied there and the 12 stays.
    QTest::newRow("in-process keeps its own") << false << timed << QStringLiteral("Ann") << QStringLiteral("project") << 12.0;
    QTest::newRow("client's group") << true << timed << QStringLiteral("Ann") << QStringLiteral("client") << 70.0;
    QTest::newRow("default group") << true << timed << QStringLiteral("Ann") << QStringLiteral("default") << 50.0;
    // Zed is in no group, so the fixed rate of 30 set on the project is used. The last row has no
    // fixed rate either, and the rate that was sent is kept.
    QTest::newRow("unlisted user, fixed project rate") << true << timed << QStringLiteral("Zed") << QStringLiteral("fixed") << 30.0;
    QTest::newRow("unlisted user keeps its own") << true << timed << QStringLiteral("Zed") << QStringLiteral("default") << 12.0;
}

// Sets up the three groups, connects a second client under the row's user name and lets it insert
// an event. The service must replace the rate by who is connected and not by anything in the
// event.
void TestServerJobEventRequests::ratesOfWorkgroupUsers()
{
    QFETCH(bool, overTls);
    QFETCH(int, type);
    QFETCH(QString, user);
    QFETCH(QString, rateFrom);
    QFETCH(double, rate);
    Session session(Session::Service::Network);
    // The service has to be listening before a client can connect over TLS. Its own error text is
    // shown if it is not.
    QVERIFY2(session.services->listening, qPrintable(session.service().serviceError()));

    JUVGroupRateManager &groups = JUVGroupRateManager::sharedGroupRateManager();
    // Makes a group with Ann as its only user, appends it to the shared manager and returns its
    // identifier, which is how a project or a client refers to it.
    const auto makeGroup = [&](const QString &name, int value, bool isDefault) {
        auto setting = std::make_shared<JUVUserSetting>();
        setting->setName(QStringLiteral("Ann"));
        setting->setRate(Decimal::fromInt(value));
        auto group = std::make_shared<JUVGroupRate>(JUVGroupRate::Empty{});
        group->setName(name);
        group->setUsers({setting});
        group->setIsDefault(isDefault);
        groups.insertObjectInGroupRatesAtIndex(group, groups.groupRates().size());
        return group->uniqueIdentifier();
    };
    const QString team = makeGroup(QStringLiteral("Team"), 85, false);
    const QString regular = makeGroup(QStringLiteral("Regular"), 70, false);
    // The default group exists in every row, also when the project or the client has its own. The
    // rows with 85 and 70 thus show that those win over its 50.
    makeGroup(QStringLiteral("Default"), 50, true);
    groups.setUsesGroupRates(true);
    // In the rows marked default nothing is assigned, so only the default group is left to apply.
    if (rateFrom == QLatin1String("project"))
        session.site->setGroupRateIdentifier(team);
    else if (rateFrom == QLatin1String("client"))
        session.ann->setGroupRateIdentifier(regular);
    else if (rateFrom == QLatin1String("fixed")) {
        session.site->setUseFixedRate(true);
        session.site->setProjectRate(30);
    }

    std::unique_ptr<NetClientConnection> remote;
    QString error;
    if (overTls)
        remote = session.services->connect(ServiceFixture::Transport::Tls, &error);
    else
        remote = session.services->connect(ServiceFixture::Transport::InProcess);
    QVERIFY2(remote, qPrintable(error));
    // A second recorder for the second client. The first client's recorder is in the session, and
    // both are compared at the end.
    RecordingPushes remotePushes(remote->pushes());
    NetServerProxy server(remote.get());
    // The user name given at registration is the one the groups are searched for, so the client
    // has to register before it inserts.
    QVERIFY(server.registerConnectedClient(registrationData(QStringLiteral("remote"), user)).valueOr(false));

    QVERIFY(server.insertJobEventOnServer(newSpec(type, QStringLiteral("New"), 12), QString(), -1, session.site->uniqueIdentifier(), QStringLiteral("remote"))
                .valueOr(false));
    QCOMPARE(session.site->jobEvents().last()->jobEventRate(), rate);
    // The new event and the changed project go to every client.
    for (const RecordingPushes *pushes : {&remotePushes, session.pushes.get()}) {
        QCOMPARE(pushes->operations(),
                 (QStringList{QStringLiteral("insertInJobEvents:inParentWithId:atIndex:inProjectWithId:"), QStringLiteral("projectChanged:inClientWithId:")}));
        // The push must carry the rate that was stored. If it went out with the 12 that was sent,
        // the clients would show another rate than the file.
        QCOMPARE(pushedSpec(pushes->records.first(), 0)->jobEventRate(), rate);
    }
}

// The position is where the new event must be, counted in its own list: the children of Phase, the
// work events, or the estimate when the display code is 1.
void TestServerJobEventRequests::replacing_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("withDictionary");
    QTest::addColumn<int>("displayCode");
    QTest::addColumn<qint64>("position");

    QTest::newRow("in a group, own dictionary") << QStringLiteral("draft") << int(JobEventGroup::TimedType) << false << 0 << qint64(0);
    QTest::newRow("in a group, from a dictionary") << QStringLiteral("draft") << int(JobEventGroup::TimedType) << true << 0 << qint64(0);
    QTest::newRow("top level, new kind") << QStringLiteral("parts") << int(JobEventGroup::FlatRateType) << false << 0 << qint64(2);
    QTest::newRow("estimate shown") << QStringLiteral("quote") << int(JobEventGroup::FlatRateType) << false << 1 << qint64(0);
}

// A replacement makes a new object under the old identifier and at the old place. Without a
// dictionary the values of the old event are taken over; with one they come from the dictionary.
void TestServerJobEventRequests::replacing()
{
    QFETCH(QString, which);
    QFETCH(int, type);
    QFETCH(bool, withDictionary);
    QFETCH(int, displayCode);
    QFETCH(qint64, position);
    Session session;
    // Set before the request, since the service looks for a top-level event in the list that is
    // shown. Quote would not be found with the work events shown.
    session.site->setProjectDisplayCode(displayCode);
    const JobEventPtr old = which == QLatin1String("draft") ? session.draft : which == QLatin1String("parts") ? session.parts : session.quote;
    const QString identifier = session.id(old);
    const QString parent = old->parent() ? old->parent()->uniqueIdentifier() : QString();
    QVariantMap dictionary;
    // Starts from the old event's dictionary, so the identifier stays the same. The time is given
    // twice and the two must agree: 3 hours and 3 * 3600 = 10800 seconds.
    if (withDictionary) {
        dictionary = old->dictionary();
        dictionary.insert(K::JobEventName, QStringLiteral("Replaced"));
        dictionary.insert(K::Hours, 3);
        dictionary.insert(K::TimeInterval, 3 * 3600);
    }
    const QMap<QString, QByteArray> files = session.files();

    QVERIFY(session.server
                .replaceJobEventWithId(identifier, type, withDictionary ? QVariant(dictionary) : QVariant(), parent, session.site->uniqueIdentifier(),
                                       QStringLiteral("me"))
                .valueOr(false));
    JobEventGroup *fresh = JobEventGroup::jobEventForId(identifier);
    QVERIFY(fresh);
    // The comparison of addresses means something only because the test still holds the old event.
    // Had that been freed, the new one could have been given the same address.
    QVERIFY(fresh != old.get());
    QCOMPARE(fresh->jobEventType(), type);
    QCOMPARE(fresh->jobEventName(), withDictionary ? QStringLiteral("Replaced") : old->jobEventName());
    const QList<JobEventPtr> &list = parent.isEmpty() ? session.site->jobEventsOrEstimateJobEvents() : session.phase->children();
    QCOMPARE(list.at(position).get(), fresh);
    // The hours of a group come from its children. With the dictionary Draft has 3 hours and Phase
    // must show 3; without it Draft keeps its 1 hour and so does Phase. A group still linked to
    // the old child would show the old figure.
    if (!parent.isEmpty())
        QCOMPARE(session.phase->hours(), withDictionary ? 3u : 1u);
    QCOMPARE(session.pushes->operations(),
             (QStringList{QStringLiteral("replaceJobEventWithId:inParentWithId:atIndex:withNewEvent:"), QStringLiteral("projectChanged:inClientWithId:")}));
    const RecordingPushes::Record &push = session.pushes->records.first();
    QCOMPARE(push.arguments.at(0).toString(), identifier);
    QCOMPARE(push.arguments.at(1).toString(), parent);
    // Unlike an edit of one key, which pushes -1, a replacement names the place, so that a client
    // can put the new event where the old one was.
    QCOMPARE(push.arguments.at(2).toInteger(), position);
    QCOMPARE(int(pushedSpec(push, 3)->jobEventType()), type);
    QVERIFY(session.files().value(session.projectFile(session.site)) != files.value(session.projectFile(session.site)));
}

// Covers the requests that change an existing event, for the top level and for a group, where
// finding the event also means finding its parent in the project just read.
void TestServerJobEventRequests::changingInAProjectNotLoaded_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("which");

    QTest::newRow("replace, top level") << QStringLiteral("replace") << QStringLiteral("parts");
    QTest::newRow("replace, in a group") << QStringLiteral("replace") << QStringLiteral("draft");
    QTest::newRow("remove, top level") << QStringLiteral("remove") << QStringLiteral("parts");
    QTest::newRow("remove, in a group") << QStringLiteral("remove") << QStringLiteral("draft");
    QTest::newRow("calendar change") << QStringLiteral("calendar") << QStringLiteral("design");
    QTest::newRow("repeat rules") << QStringLiteral("repeats") << QStringLiteral("design");
}

// A project no request has read since the service started is read from its file for a
// replacement, a removal, a calendar change or new repeat rules, as for an edit of one key.
void TestServerJobEventRequests::changingInAProjectNotLoaded()
{
    // Works on the file alone: marks it with keys the model does not know, takes the project out
    // of memory, sends the request and reads the file again. Both the change and every key that is
    // not understood must be in it.
    QFETCH(QString, request);
    QFETCH(QString, which);
    Session session;
    const JobEventPtr old = which == QLatin1String("draft") ? session.draft : which == QLatin1String("parts") ? session.parts : session.design;
    const QString identifier = session.id(old);
    const QString parent = old->parent() ? old->parent()->uniqueIdentifier() : QString();
    const QString site = session.site->uniqueIdentifier();
    const QString me = QStringLiteral("me");
    QVariantMap dictionary = old->dictionary();
    dictionary.insert(K::JobEventName, QStringLiteral("Replaced"));
    // A later version's key, on the project, its to-do and associated file, and on each
    // event at any depth of its file and a timer-log entry of it, holding the event's
    // identifier, and on the replacement a later peer sends; and taxes, which a group does
    // not read: the service's save keeps every one.
    const QString later = QStringLiteral("laterKey");
    // The replacement has the later key as well, with the event's identifier as its value, so the
    // same check of the saved file holds for a replaced event.
    dictionary.insert(later, identifier);
    const QString path = Project::projectSavePath() + u'/' + site + QStringLiteral(".juvo");
    const QDateTime day(QDate(2024, 5, 6), QTime(7, 8), Qt::UTC);
    QSet<QString> marked;
    // Adds the marks to a list of events and, by calling itself, to their children, and returns
    // the changed copy. A std::function is needed because a lambda cannot name itself. The value
    // of each mark is the event's own identifier, which shows later if a mark ended up on the
    // wrong event.
    std::function<QVariantList(QVariantList)> mark = [&](QVariantList events) {
        for (QVariant &event : events) {
            QVariantMap values = event.toMap();
            const QVariant uid = values.value(K::UniqueIdentifier);
            values.insert(later, uid);
            if (!values.contains(K::Tax1))
                values.insert(K::Tax1, 7.5);
            values.insert(K::UserLog, QVariantList{QVariantMap{{K::TimerAction, 0}, {K::UserLogDate, day}, {later, uid}}});
            // Collects the identifier of each marked event. The check after the request strikes
            // them off one by one, and what is left over was lost from the file.
            marked.insert(uid.toString());
            if (values.contains(K::Children))
                values.insert(K::Children, mark(values.value(K::Children).toList()));
            event = values;
        }
        return events;
    };
    QVariantMap onDisk = PropertyList::readFile(path).value_or(QVariant()).toMap();
    QVERIFY(!onDisk.isEmpty());
    onDisk.insert(later, site);
    onDisk.insert(QStringLiteral("toDos"), QVariantList{QVariantMap{{QStringLiteral("uniqueIdentifier"), QStringLiteral("later-to-do")}, {later, site}}});
    onDisk.insert(QStringLiteral("associatedFiles"),
                  QVariantList{QVariantMap{{QStringLiteral("uniqueIdentifier"), QStringLiteral("later-file")}, {QStringLiteral("path"), path}, {later, site}}});
    for (const QString &list : {QStringLiteral("jobEvents"), QStringLiteral("estimateJobEvents"), QStringLiteral("retainerJobEvents")})
        onDisk.insert(list, mark(onDisk.value(list).toList()));
    // Written directly and not by the project, which could only write what it knows.
    QVERIFY(PropertyList::writeFile(path, onDisk, PropertyList::Format::Xml));
    auto weekly = std::make_shared<RecurrenceEvent>();
    weekly->setFrequency(QStringLiteral("weekly"));
    weekly->setInterval(1);
    weekly->setCount(2);
    // As after a restart: neither the project nor its events are in the tables.
    Project::removeProject(session.site.get());
    // The session still holds the old project and event objects, but the service no longer finds
    // them in the tables. From here on the test must look at the file and not at the session's
    // objects, which are not the ones being changed.
    JobEventGroup::removeAllJobEvents();

    // The push expected for a replacement, a calendar change and new repeat rules alike; only the
    // removal has another one. It is looked for among the pushes and not compared with all of
    // them, because new rules also push the events they make.
    QString pushed = QStringLiteral("replaceJobEventWithId:inParentWithId:atIndex:withNewEvent:");
    if (request == QLatin1String("replace")) {
        QVERIFY(session.server.replaceJobEventWithId(identifier, old->jobEventType(), QVariant(dictionary), parent, site, me).valueOr(false));
    } else if (request == QLatin1String("remove")) {
        QVERIFY(session.server.removeInJobEvents(identifier, qint64(0), parent, site, me).valueOr(false));
        pushed = QStringLiteral("removeInJobEvents:inParentWithId:atIndex:inProjectWithId:");
    } else if (request == QLatin1String("calendar")) {
        const QByteArray change = KeyedArchiver::archivedDictionary({{K::ICalSummary, QStringLiteral("Replaced")}});
        QVERIFY(session.server.processChanges(change, identifier, site, me).valueOr(false));
    } else {
        const QByteArray rules = KeyedArchiver::archivedObjects(QList<ArchivablePtr>{weekly});
        QVERIFY(session.server.jobEventWithId(identifier, QString(), site, QVariant(rules), K::RecurrencesData, me).valueOr(false));
    }
    QVERIFY(session.pushes->operations().contains(pushed));
    // Read as a plain property list. Loading it as a project would not do, since the marks are
    // keys the model does not know.
    const QVariantMap saved = PropertyList::readFile(path).value_or(QVariant()).toMap();
    QCOMPARE(saved.value(later), QVariant(site));
    QCOMPARE(saved.value(QStringLiteral("toDos")).toList().value(0).toMap().value(later), QVariant(site));
    QCOMPARE(saved.value(QStringLiteral("associatedFiles")).toList().value(0).toMap().value(later), QVariant(site));
    // Walks the saved events at every depth. Removing an identifier from the set both tells
    // whether the event was marked and notes that it has been seen.
    std::function<void(const QVariantList &)> checkMarks = [&](const QVariantList &events) {
        for (const QVariant &event : events) {
            const QVariantMap values = event.toMap();
            const QVariant uid = values.value(K::UniqueIdentifier);
            // Events the request made (the occurrences of new rules) hold none, and a
            // replacement holds what its sender sent.
            if (marked.remove(uid.toString())) {
                QCOMPARE(values.value(later), uid);
                // The tax and the log entry were put into the file only. A replaced event takes
                // its values from the sender's dictionary, which has the later key but not these
                // marks, so they are not asked of it.
                if (uid != identifier || request != QLatin1String("replace")) {
                    QVERIFY(values.contains(K::Tax1));
                    QCOMPARE(values.value(K::UserLog).toList().value(0).toMap().value(later), uid);
                }
            }
            checkMarks(values.value(K::Children).toList());
        }
    };
    for (const QString &list : {QStringLiteral("jobEvents"), QStringLiteral("estimateJobEvents"), QStringLiteral("retainerJobEvents")})
        checkMarks(saved.value(list).toList());
    // After a removal exactly the removed event is left over; after the other requests nothing may
    // be. This also fails if an event next to the changed one went missing.
    QCOMPARE(marked, request == QLatin1String("remove") ? QSet<QString>{identifier} : QSet<QString>());
    const DataManager::ClosedToAdditions closed;
    const ProjectPtr file = Project::loadProjectWithId(site);
    QVERIFY(file);
    const JobEventGroup *stored = file->jobEventForId(identifier);
    if (request == QLatin1String("remove")) {
        QVERIFY(!stored);
        return;
    }
    QVERIFY(stored);
    QCOMPARE(stored->parent() ? stored->parent()->uniqueIdentifier() : QString(), parent);
    // The rule has a count of 2 and the event itself is the first, which leaves one repeat.
    if (request == QLatin1String("repeats"))
        QCOMPARE(stored->recurrenceJobEventIds().size(), 1);
    else
        QCOMPARE(stored->jobEventName(), QStringLiteral("Replaced"));
}

// The group and the project may both be left out; the service then finds them from the event. The
// push has to name them in every case.
void TestServerJobEventRequests::removing_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("sendParent");
    QTest::addColumn<bool>("sendProject");
    QTest::addColumn<qint64>("position");

    // The index sent is always wrong: the named event goes and the push names its place.
    QTest::newRow("top level") << QStringLiteral("phase") << false << true << qint64(1);
    QTest::newRow("top level, project found") << QStringLiteral("parts") << false << false << qint64(2);
    QTest::newRow("in a group, group sent") << QStringLiteral("fee") << true << true << qint64(1);
    QTest::newRow("in a group, group found") << QStringLiteral("fee") << false << false << qint64(1);
}

// Removes an event by its identifier and checks that it is gone from the table, the project, the
// file and the search item, and that the push comes only afterwards.
void TestServerJobEventRequests::removing()
{
    QFETCH(QString, which);
    QFETCH(bool, sendParent);
    QFETCH(bool, sendProject);
    QFETCH(qint64, position);
    Session session;
    const JobEventPtr event = which == QLatin1String("phase") ? session.phase : which == QLatin1String("parts") ? session.parts : session.fee;
    const QString identifier = session.id(event);
    const QString parent = event->parent() ? event->parent()->uniqueIdentifier() : QString();
    const QString searchFile = JUVMDItem::itemPath(session.site->uniqueIdentifier());
    QFile::remove(searchFile);
    // The push is taken as it arrives, with what the model holds at that moment.
    bool heldWhenPushed = false;
    // Takes the place of the recorder for this one operation. It therefore adds the record itself,
    // in the same form, so that the checks of the order and the arguments further down work as in
    // the other tests.
    session.connection->pushes().handle<NetClientOps::removeInJobEvents>(
        [&](NetPushContext &, const QString &id, const QString &group, qint64 index, const QString &project) {
            // Looks the event up at the moment the push arrives. A push sent before the removal
            // would find it still there.
            heldWhenPushed = JobEventGroup::jobEventForId(id) != nullptr;
            session.pushes->records.append(
                {QStringLiteral("removeInJobEvents:inParentWithId:atIndex:inProjectWithId:"), NetWire::encodeArguments(id, group, index, project)});
            return true;
        });

    QVERIFY(
        session.server
            .removeInJobEvents(identifier, 0, sendParent ? parent : QString(), sendProject ? session.site->uniqueIdentifier() : QString(), QStringLiteral("me"))
            .valueOr(false));
    // The test holds the event, so the object itself is still alive. A lookup that finds nothing
    // proves that it was taken out of the table and not merely that it was destroyed.
    QVERIFY(!JobEventGroup::jobEventForId(identifier));
    QVERIFY(!session.site->jobEventForId(identifier));
    // The requester hears of the removal once it is written: the event is gone by then.
    QVERIFY(!heldWhenPushed);
    if (which == QLatin1String("phase")) {
        // The group's children go with it.
        QVERIFY(!JobEventGroup::jobEventForId(session.id(session.draft)));
        QCOMPARE(names(session.site->jobEvents()), (QStringList{QStringLiteral("Design"), QStringLiteral("Parts")}));
    }
    QCOMPARE(session.pushes->operations(),
             (QStringList{QStringLiteral("removeInJobEvents:inParentWithId:atIndex:inProjectWithId:"), QStringLiteral("projectChanged:inClientWithId:")}));
    const RecordingPushes::Record &push = session.pushes->records.first();
    QCOMPARE(push.arguments.at(0).toString(), identifier);
    QCOMPARE(push.arguments.at(1).toString(), parent);
    // The request said 0 for each row, and 0 is the place of none of these events. The push says 1
    // for Phase or Fee and 2 for Parts.
    QCOMPARE(push.arguments.at(2).toInteger(), position);
    QCOMPARE(push.arguments.at(3).toString(), session.site->uniqueIdentifier());
    QVERIFY(QFile::exists(searchFile));
    const QVariantMap stored = session.stored(session.site);
    // Searches the whole stored project as text, so the identifier is found at any depth and under
    // any key, also where another event might refer to the removed one.
    QVERIFY(!QString::fromUtf8(KeyedArchiver::archivedDictionary(stored)).contains(identifier));
}

// Goes through the requests that only read. None may change the files, and none but the last may
// push: the others give their data as the answer.
void TestServerJobEventRequests::reads()
{
    Session session;
    const QString me = QStringLiteral("me");
    const QString project = session.site->uniqueIdentifier();
    const QStringList work{QStringLiteral("Design"), QStringLiteral("Phase"), QStringLiteral("Parts")};
    // Taken once for the whole test. Switching the display code below happens in memory and must
    // not reach the files through a read either.
    const QMap<QString, QByteArray> files = session.files();

    QCOMPARE(specNames(session.server.jobEventsForProjectWithId(project).valueOr(QByteArray())), work);
    // With the estimate shown, the work events are still there for the asking; the shown
    // list stays the estimate's.
    session.site->setProjectDisplayCode(Project::EstimateList);
    QCOMPARE(specNames(session.server.workJobEventsForProject(project).valueOr(QByteArray())), work);
    QCOMPARE(session.site->projectDisplayCode(), int(Project::EstimateList));
    // The plain request follows the list that is shown, so the same call that gave the work events
    // above now gives the estimate.
    QCOMPARE(specNames(session.server.jobEventsForProjectWithId(project).valueOr(QByteArray())), QStringList{QStringLiteral("Quote")});
    QCOMPARE(specNames(session.server.retainerJobEventsForProjectWithId(project).valueOr(QByteArray())),
             (QStringList{QStringLiteral("Deposit"), QStringLiteral("Top-up")}));

    // Marked open: the copies are unbilled, the stored estimate stays paid.
    for (bool open : {false, true}) {
        // The answer is an archive of copies. Quote is stored as paid: asked with false the copy
        // says paid, asked with true it says unbilled.
        const QList<JobEventGroupSpecPtr> estimate
            = JobEventSpecFactory::jobEventsWithData(session.server.estimateJobEventsForProjectWithId(project, open).valueOr(QByteArray()));
        QCOMPARE(estimate.size(), 1);
        QCOMPARE(estimate.first()->jobEventPaid(), open ? int(JobEventGroup::Unbilled) : int(JobEventGroup::Paid));
    }
    // Checked after the request that marked the copies open. The mark must be set on the copies
    // and not on the event itself.
    QCOMPARE(session.quote->jobEventPaid(), int(JobEventGroup::Paid));

    // In the order asked, at any depth and in any project, the unknown skipped.
    QCOMPARE(specNames(session.server
                           .jobEventDataForJobEventsWithIds(
                               QStringList{session.id(session.fee), QStringLiteral("gone"), session.id(session.elsewhere), session.id(session.design)}, me)
                           .valueOr(QByteArray())),
             (QStringList{QStringLiteral("Fee"), QStringLiteral("Elsewhere"), QStringLiteral("Design")}));
    QCOMPARE(session.pushes->operations(), QStringList());

    // The pushed form goes to the requester.
    QVERIFY(session.server.requestJobEventsForProjectWithId(project, me).valueOr(false));
    // This request answers only with true and sends the list as a push to the one who asked. Its
    // content follows the shown list like the direct read.
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("setJobEvents:forProjectSpecWithId:")});
    QCOMPARE(specNames(session.pushes->records.first().arguments.at(0).toByteArray()), QStringList{QStringLiteral("Quote")});
    QCOMPARE(session.pushes->records.first().arguments.at(1).toString(), project);
    QCOMPARE(session.files(), files);
}

// First a calendar change, which is applied, pushed and written, and then two sorts, which reorder
// the list in memory and push it but leave the files alone.
void TestServerJobEventRequests::calendarChangesAndSorting()
{
    Session session;
    const QString me = QStringLiteral("me");
    const QString project = session.site->uniqueIdentifier();
    const QDateTime start(QDate(2009, 3, 2), QTime(9, 0), Qt::LocalTime);
    // The end is 90 minutes after the start, which the event must turn into 1 hour and 30 minutes.
    // A key that is not used does no harm here, while a used key with a value of the wrong type
    // makes the service refuse the change.
    const QVariantMap change{{K::ICalSummary, QStringLiteral("Workshop")},
                             {K::ICalStartDate, start},
                             {K::ICalEndDate, start.addSecs(90 * 60)},
                             {QStringLiteral("recurrences"), QStringLiteral("ignored")}};

    QVERIFY(session.server.processChanges(KeyedArchiver::archivedDictionary(change), session.id(session.design), project, me).valueOr(false));
    QCOMPARE(session.design->jobEventName(), QStringLiteral("Workshop"));
    QCOMPARE(session.design->jobEventStartDate(), start);
    QCOMPARE(session.design->hours(), 1u);
    QCOMPARE(session.design->minutes(), 30u);
    QCOMPARE(storedNames(session.stored(session.site)).first(), QStringLiteral("Workshop"));
    QCOMPARE(session.pushes->operations(),
             (QStringList{QStringLiteral("replaceJobEventWithId:inParentWithId:atIndex:withNewEvent:"), QStringLiteral("projectChanged:inClientWithId:")}));
    // A calendar change pushes -1 for the index, as an edit of one key does, because the event
    // stays where it is.
    QCOMPARE(session.pushes->records.first().arguments.at(2).toInteger(), -1);
    QCOMPARE(pushedSpec(session.pushes->records.first(), 3)->jobEventName(), QStringLiteral("Workshop"));

    // Sorting answers the requester with the sorted list and writes nothing.
    session.pushes->records.clear();
    const QMap<QString, QByteArray> files = session.files();
    session.server.sortJobEventsWithKey(QStringLiteral("jobEventNameDescending:"), project, me);
    const QStringList sorted = names(session.site->jobEvents());
    // Two checks together: the sort has kept all three events, and it has changed their order from
    // Workshop, Phase, Parts.
    QCOMPARE(QSet<QString>(sorted.cbegin(), sorted.cend()), (QSet<QString>{QStringLiteral("Parts"), QStringLiteral("Phase"), QStringLiteral("Workshop")}));
    QVERIFY(sorted != (QStringList{QStringLiteral("Workshop"), QStringLiteral("Phase"), QStringLiteral("Parts")}));
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("setJobEvents:forProjectSpecWithId:")});
    // The pushed list must have the same order as the model, so that a later index means the same
    // event on both sides.
    QCOMPARE(specNames(session.pushes->records.first().arguments.at(0).toByteArray()), sorted);
    // Without a key the list comes again as it is.
    session.server.sortJobEventsWithKey(QString(), project, me);
    // The pushes were not cleared between the two sorts, so the second one makes it two.
    QCOMPARE(session.pushes->operations().size(), 2);
    QCOMPARE(session.files(), files);
}

// A calendar change makes the event's repeats again from its new dates, in one write; the
// repeats of a rule no calendar would send stay within the bound, and identifiers the
// event lists that name no repeat of its project are never taken out.
void TestServerJobEventRequests::calendarChangesRepeatTheirRules()
{
    // One long run on the same event, in which each step starts from the repeats the step before
    // has left. The order of the steps therefore matters.
    Session session;
    const QString me = QStringLiteral("me");
    const QString project = session.site->uniqueIdentifier();
    auto weekly = std::make_shared<RecurrenceEvent>();
    weekly->setFrequency(QStringLiteral("weekly"));
    weekly->setInterval(2);
    weekly->setCount(3);
    // The event holds the same rule object as the test. Later on the test changes the rule with
    // weekly's setters, with no request, and the next calendar change works with the new values.
    session.design->setRecurrences({weekly});
    // Stale or forged: an event of its own, another project's event, one that is gone.
    session.design->setRecurrenceJobEventIds({session.id(session.parts), session.id(session.elsewhere), QStringLiteral("gone")});
    const QDateTime start(QDate(2009, 3, 2), QTime(9, 0), Qt::LocalTime);
    // Moves the event to a new start with a length of one hour. The pushes are cleared first, so
    // that each step sees only its own.
    const auto change = [&](const QDateTime &at) {
        session.pushes->records.clear();
        return session.server
            .processChanges(KeyedArchiver::archivedDictionary({{K::ICalStartDate, at}, {K::ICalEndDate, at.addSecs(3600)}}), session.id(session.design),
                            project, me)
            .valueOr(false);
    };
    // Gives the start of each repeat the event lists. An identifier that is not in the project, or
    // whose event is of another calendar type, ends the list with a text that names it, so a
    // failing comparison shows which one it was.
    const auto repeatStarts = [&] {
        QStringList starts;
        for (const QString &identifier : session.design->recurrenceJobEventIds()) {
            const JobEventGroup *repeat = session.site->jobEventForId(identifier);
            if (!repeat || repeat->iCalEventType() != 0)
                return QStringList{QStringLiteral("not a repeat: ") + identifier};
            starts.append(repeat->jobEventStartDate().toString(Qt::ISODate));
        }
        return starts;
    };

    QVERIFY(change(start));
    // Every second week, three times in all, counted from the event itself: 2 March is the event,
    // and 16 March and 30 March are the two repeats.
    QCOMPARE(repeatStarts(), (QStringList{QStringLiteral("2009-03-16T09:00:00"), QStringLiteral("2009-03-30T09:00:00")}));
    // The repeats are appended under the event's name. Parts is still there although the event had
    // listed it as one of its repeats, and so is Elsewhere in the next check; only real repeats
    // may be taken out.
    QCOMPARE(names(session.site->jobEvents()),
             (QStringList{QStringLiteral("Design"), QStringLiteral("Phase"), QStringLiteral("Parts"), QStringLiteral("Design"), QStringLiteral("Design")}));
    QCOMPARE(names(session.other->jobEvents()), QStringList{QStringLiteral("Elsewhere")});
    // No removal is pushed, since none of the three identifiers listed before was a repeat of this
    // project. The new events go out before the event that lists them, so a client knows them by
    // the time it reads the list.
    QCOMPARE(session.pushes->operations(),
             (QStringList{QStringLiteral("insertInJobEvents:inParentWithId:atIndex:inProjectWithId:"),
                          QStringLiteral("insertInJobEvents:inParentWithId:atIndex:inProjectWithId:"),
                          QStringLiteral("replaceJobEventWithId:inParentWithId:atIndex:withNewEvent:"), QStringLiteral("projectChanged:inClientWithId:")}));
    // Stored with the project, repeats and the list of them.
    QCOMPARE(storedNames(session.stored(session.site)).size(), 5);

    // Moved a day on: the former repeats go, new ones follow.
    const QStringList before = session.design->recurrenceJobEventIds();
    QVERIFY(change(start.addDays(1)));
    // One day later throughout: 3 March for the event, 17 March and 31 March for the repeats.
    QCOMPARE(repeatStarts(), (QStringList{QStringLiteral("2009-03-17T09:00:00"), QStringLiteral("2009-03-31T09:00:00")}));
    for (const QString &identifier : before)
        QCOMPARE(JobEventGroup::jobEventForId(identifier), nullptr);
    // Three events of the project and two repeats again. If the former repeats had stayed, there
    // would be seven.
    QCOMPARE(session.site->jobEvents().size(), 5);
    QCOMPARE(session.pushes->operations().mid(0, 2),
             (QStringList{QStringLiteral("removeInJobEvents:inParentWithId:atIndex:inProjectWithId:"),
                          QStringLiteral("removeInJobEvents:inParentWithId:atIndex:inProjectWithId:")}));

    // A rule of a billion daily repeats makes the bounded number.
    weekly->setFrequency(QStringLiteral("daily"));
    weekly->setInterval(1);
    weekly->setCount(1000000000);
    QVERIFY(change(start));
    // The bound counts the event itself as the first occurrence, so the repeats are one fewer. The
    // three events of the project come on top in the next check.
    QCOMPARE(session.design->recurrenceJobEventIds().size(), RecurringJobEvents::MaxOccurrences - 1);
    QCOMPARE(session.site->jobEvents().size(), 3 + RecurringJobEvents::MaxOccurrences - 1);

    // A rule that repeats nothing takes the repeats away.
    weekly->setInterval(0);
    // The interval is 0 now and the rule gives no repeats. The former ones still have to be
    // removed, from the list, from the project and from the file.
    QVERIFY(change(start));
    QVERIFY(session.design->recurrenceJobEventIds().isEmpty());
    QCOMPARE(names(session.site->jobEvents()), (QStringList{QStringLiteral("Design"), QStringLiteral("Phase"), QStringLiteral("Parts")}));
    QCOMPARE(storedNames(session.stored(session.site)), (QStringList{QStringLiteral("Design"), QStringLiteral("Phase"), QStringLiteral("Parts")}));

    // Rules sent as the event's "recurrencesData" are read strictly: anything but a list of
    // a few rules is refused and changes nothing.
    const auto send = [&](const QString &identifier, const QVariant &value) {
        return session.server.jobEventWithId(identifier, QString(), project, value, K::RecurrencesData, me).valueOr(false);
    };
    QList<ArchivablePtr> many;
    // One rule is accepted further down and 17 are not. The rules themselves are new and empty, as
    // their number is what this is about.
    for (int i = 0; i < 17; ++i)
        many.append(std::make_shared<RecurrenceEvent>());
    const QMap<QString, QByteArray> files = session.files();
    // In turn: bytes that are no archive, a text where bytes belong, an archive of the wrong
    // class, too many rules, and a good archive for an event of another project.
    QVERIFY(!send(session.id(session.design), QByteArray("junk")));
    QVERIFY(!send(session.id(session.design), QStringLiteral("text")));
    QVERIFY(!send(session.id(session.design), KeyedArchiver::archivedObjects(QList<ArchivablePtr>{std::make_shared<UserLog>()})));
    QVERIFY(!send(session.id(session.design), KeyedArchiver::archivedObjects(many)));
    QVERIFY(!send(session.id(session.elsewhere), KeyedArchiver::archivedObjects(QList<ArchivablePtr>{weekly})));
    QCOMPARE(session.files(), files);
    // The interval has to be set back from 0, or the rule would repeat nothing. With a count of 2
    // it then makes one repeat.
    weekly->setInterval(1);
    weekly->setCount(2);
    QVERIFY(send(session.id(session.design), KeyedArchiver::archivedObjects(QList<ArchivablePtr>{weekly})));
    QCOMPARE(session.design->recurrenceJobEventIds().size(), 1);
    // A repeat has no rules of its own.
    QVERIFY(!send(session.design->recurrenceJobEventIds().first(), KeyedArchiver::archivedObjects(QList<ArchivablePtr>{weekly})));
    // Nil takes the rules and their repeats away.
    QVERIFY(send(session.id(session.design), QVariant()));
    // The event has no rules left, and with the one repeat gone the project is back at its three
    // events.
    QVERIFY(session.design->recurrences().isEmpty());
    QCOMPARE(session.site->jobEvents().size(), 3);
}

// Retainer events have their own requests and their own list. The index works as for job events:
// -1 appends Advance and 0 puts First at the front.
void TestServerJobEventRequests::retainerEvents()
{
    Session session;
    const QString me = QStringLiteral("me");
    const QString project = session.site->uniqueIdentifier();

    session.server.insertRetainerJobEventOnServer(newSpec(JobEventGroup::PaymentType, QStringLiteral("Advance"), 0), QString(), -1, project, me);
    session.server.insertRetainerJobEventOnServer(newSpec(JobEventGroup::PaymentType, QStringLiteral("First"), 0), QString(), 0, project, me);
    QCOMPARE(names(session.site->retainerJobEvents()),
             (QStringList{QStringLiteral("First"), QStringLiteral("Deposit"), QStringLiteral("Top-up"), QStringLiteral("Advance")}));
    // The named event goes, not the one at the index sent.
    session.server.removeInRetainerJobEvents(session.id(session.topUp), 0, QString(), project, me);
    // Index 0 was First's place when Top-up was named. First is still there, so the identifier
    // decides.
    const QStringList left{QStringLiteral("First"), QStringLiteral("Deposit"), QStringLiteral("Advance")};
    QCOMPARE(names(session.site->retainerJobEvents()), left);
    QCOMPARE(storedNames(session.stored(session.site), QStringLiteral("retainerJobEvents")), left);
    // The retainer requests change the model and the file but push nothing to the one who asked,
    // unlike the inserts and removals of job events.
    QCOMPARE(session.pushes->operations(), QStringList());
}

// Moves an event into a group and out again. It must stay the same object with the same identifier
// and parent link, and not become a copy.
void TestServerJobEventRequests::moving()
{
    Session session;
    const QString me = QStringLiteral("me");
    const QString project = session.site->uniqueIdentifier();
    // The bare address, kept to compare with the table after the move.
    JobEventGroup *design = session.design.get();
    const QString designId = session.id(session.design);
    // Into a group: the same event, with its identifier, between the children.
    QVERIFY(session.server.moveJobEventWithId(designId, session.id(session.phase), 1, project, me).valueOr(false));
    QCOMPARE(names(session.site->jobEvents()), (QStringList{QStringLiteral("Phase"), QStringLiteral("Parts")}));
    // Index 1 counts among the children of Phase, so Design lands between Draft and Fee.
    QCOMPARE(names(session.phase->children()), (QStringList{QStringLiteral("Draft"), QStringLiteral("Design"), QStringLiteral("Fee")}));
    QCOMPARE(JobEventGroup::jobEventForId(designId), design);
    QCOMPARE(design->parent(), session.phase.get());
    // To the clients a move is a removal followed by an insert. The other way round they would for
    // a moment have two events with one identifier.
    QCOMPARE(session.pushes->operations(),
             (QStringList{QStringLiteral("removeInJobEvents:inParentWithId:atIndex:inProjectWithId:"),
                          QStringLiteral("insertInJobEvents:inParentWithId:atIndex:inProjectWithId:"), QStringLiteral("projectChanged:inClientWithId:")}));
    QCOMPARE(pushedSpec(session.pushes->records.at(1), 0)->uniqueIdentifier(), designId);
    QCOMPARE(storedNames(session.stored(session.site)), (QStringList{QStringLiteral("Phase"), QStringLiteral("Parts")}));

    // Out to the top level at the place asked; past the end appends.
    session.pushes->records.clear();
    // Draft goes to the front of the top level, and then Design, asked for at 99, is appended
    // after the three events that are there.
    QVERIFY(session.server.moveJobEventWithId(session.id(session.draft), QString(), 0, project, me).valueOr(false));
    QVERIFY(session.server.moveJobEventWithId(designId, QString(), 99, project, me).valueOr(false));
    QCOMPARE(names(session.site->jobEvents()),
             (QStringList{QStringLiteral("Draft"), QStringLiteral("Phase"), QStringLiteral("Parts"), QStringLiteral("Design")}));
    QCOMPARE(names(session.phase->children()), QStringList{QStringLiteral("Fee")});
    // The link to the group must be cleared as well. With it left, a later request would look for
    // Draft in Phase.
    QVERIFY(!session.draft->parent());
    QCOMPARE(JobEventGroup::jobEventForId(session.id(session.draft)), session.draft.get());
    QCOMPARE(storedNames(session.stored(session.site)),
             (QStringList{QStringLiteral("Draft"), QStringLiteral("Phase"), QStringLiteral("Parts"), QStringLiteral("Design")}));
}

// In all rows the timer is started by a; the asker is either a or b. The rows differ in whether
// the timer was stopped again, whether the check is forced and whether the service is the
// single-user one, where the question of whose timer it is does not arise.
void TestServerJobEventRequests::whoMayChangeATimer_data()
{
    QTest::addColumn<bool>("singleUser");
    QTest::addColumn<QString>("asker");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("may");

    QTest::newRow("someone else's running timer") << false << QStringLiteral("b") << false << false << false;
    QTest::newRow("own running timer") << false << QStringLiteral("a") << false << false << true;
    QTest::newRow("someone else's, forced") << false << QStringLiteral("b") << true << false << true;
    QTest::newRow("someone else's, stopped") << false << QStringLiteral("b") << false << true << true;
    QTest::newRow("single-user edition") << true << QStringLiteral("b") << false << false << true;
}

// Asks whether the timer may be changed and then really tries it. The answer and the effect have
// to follow the same rule, first for one timer and then for the request that stops all of a
// client's timers.
void TestServerJobEventRequests::whoMayChangeATimer()
{
    QFETCH(bool, singleUser);
    QFETCH(QString, asker);
    QFETCH(bool, force);
    QFETCH(bool, stopped);
    QFETCH(bool, may);
    Session session(singleUser ? Session::Service::SingleUser : Session::Service::Network);
    ServerController &service = session.service();
    QMap<QString, NetServerProxy> proxies;
    // The proxies use plain pointers to these connections, so the connections must be kept for the
    // whole test. As each is held by a unique_ptr, the vector can grow without moving them.
    std::vector<std::unique_ptr<NetClientConnection>> connections;
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")}) {
        connections.push_back(service.connectInProcess());
        proxies.insert(name, NetServerProxy(connections.back().get()));
        QVERIFY(proxies[name].registerConnectedClient(registrationData(name, name.toUpper())).valueOr(false));
    }
    const QString event = session.id(session.design);
    const QString project = session.site->uniqueIdentifier();
    // Nobody has run it yet.
    QVERIFY(proxies[asker].canChangeTimerForEventWithId(event, project, asker, false).valueOr(false));

    // The request is a toggle: the first call starts the timer and the second one, made for the
    // stopped rows, stops it.
    proxies[QStringLiteral("a")].startTimeOnJobEventWithId(event, project, QStringLiteral("a"));
    if (stopped)
        proxies[QStringLiteral("a")].startTimeOnJobEventWithId(event, project, QStringLiteral("a"));
    // valueOr(!may) gives the wrong answer when none arrives, so a failed call cannot pass in
    // either kind of row.
    QCOMPARE(proxies[asker].canChangeTimerForEventWithId(event, project, asker, force).valueOr(!may), may);

    // The toggle itself keeps to the same rule: another user's running timer is neither
    // stopped nor taken over without a forced check just before.
    auto *timed = dynamic_cast<TimedJobEvent *>(session.design.get());
    QVERIFY(timed);
    // Taken before the asker's toggle. For the stopped row the timer is off with two entries, and
    // the toggle starts it with a third; for the forced row it is on with one entry, and the
    // toggle stops it with a second.
    const bool running = timed->timerRunning();
    const qsizetype logged = timed->userLog().size();
    proxies[asker].startTimeOnJobEventWithId(event, project, asker);
    QCOMPARE(timed->timerRunning(), may ? !running : running);
    QCOMPARE(timed->userLog().size(), may ? logged + 1 : logged);
    if (may)
        QCOMPARE(timed->userLog().last()->userId(), asker);
    // A forced check holds for one toggle only.
    if (force && !singleUser) {
        // The forced toggle has just stopped the timer, so a starts it again. The next attempt by
        // b comes without a new check and must leave it running.
        proxies[QStringLiteral("a")].startTimeOnJobEventWithId(event, project, QStringLiteral("a"));
        QVERIFY(timed->timerRunning());
        proxies[asker].startTimeOnJobEventWithId(event, project, asker);
        QVERIFY(timed->timerRunning());
    }
    // Stopping every timer of the client keeps to the rule as well.
    const bool othersTimer = timed->timerRunning() && timed->userLog().last()->userId() != asker && !singleUser;
    proxies[asker].stopAllTimersForClientWithId(session.ann->uniqueIdentifier(), asker);
    // Only a running timer that belongs to someone else survives, and only with the network
    // service. Whether that is the case has to be worked out before the request, because the
    // request may change it.
    QCOMPARE(timed->timerRunning(), othersTimer);
}

// Follows a timer through its start, the stop of all timers and the toggle by client, looking at
// the log, the pushes and the file each time.
void TestServerJobEventRequests::startingAndStoppingTimers()
{
    Session session(Session::Service::Network);
    const QString me = QStringLiteral("me");
    const ProjectPtr second = ClientFixture::storedProject(QStringLiteral("Second"), session.ann->uniqueIdentifier());
    // The client needs a second project so that the test can tell whether all its projects are
    // pushed or only the one with the timer.
    session.ann->insertInProjects(second, 1);
    const QMap<QString, QByteArray> files = session.files();
    auto *draft = dynamic_cast<TimedJobEvent *>(session.draft.get());

    // A grouped event's timer: every project of its client is pushed, then the client.
    session.server.startTimeOnJobEventWithId(session.id(session.draft), QString(), me);
    QVERIFY(draft->timerRunning());
    QCOMPARE(draft->userLog().size(), 1);
    // The entry takes the user's name and the client's identifier from the connection that asked.
    QCOMPARE(draft->userLog().last()->user(), QStringLiteral("Ann"));
    QCOMPARE(draft->userLog().last()->userId(), me);
    QCOMPARE(draft->userLog().last()->timerAction(), int(UserLog::TimerStarted));
    QCOMPARE(
        session.pushes->operations(),
        (QStringList{QStringLiteral("projectChanged:inClientWithId:"), QStringLiteral("projectChanged:inClientWithId:"), QStringLiteral("clientChanged:")}));
    QStringList pushedProjects;
    for (qsizetype i = 0; i < 2; ++i) {
        const auto spec = std::dynamic_pointer_cast<ProjectSpec>(
            KeyedUnarchiver::unarchivedObject(session.pushes->records.at(i).arguments.at(0).toByteArray(), ProjectSpec::archiveClassNames()));
        QVERIFY(spec);
        pushedProjects.append(spec->uniqueIdentifier());
        QCOMPARE(session.pushes->records.at(i).arguments.at(1).toString(), session.ann->uniqueIdentifier());
    }
    // Second has no part in the timer but is pushed as well, in the order in which the client
    // holds its projects.
    QCOMPARE(pushedProjects, (QStringList{session.site->uniqueIdentifier(), second->uniqueIdentifier()}));
    // The start is on disk: the stored event's log ends with it.
    QVERIFY(session.files() != files);
    // Reads the file anew on each call and looks among the children of the top-level events, since
    // Draft is in a group. If it is not found, the log is empty and the checks of its size fail.
    const auto storedLog = [&session] {
        QVariantMap storedDraft;
        for (const QVariant &event : session.stored(session.site).value(QStringLiteral("jobEvents")).toList()) {
            for (const QVariant &child : event.toMap().value(K::Children).toList()) {
                if (child.toMap().value(K::UniqueIdentifier) == session.id(session.draft))
                    storedDraft = child.toMap();
            }
        }
        return storedDraft.value(K::UserLog).toList();
    };
    QCOMPARE(storedLog().size(), 1);
    QCOMPARE(storedLog().last().toMap().value(K::TimerAction).toInt(), int(UserLog::TimerStarted));

    // Stopping every timer of the client tells the requester nothing, which stops its own
    // copies, and is on disk as a single stop is.
    session.pushes->records.clear();
    session.server.stopAllTimersForClientWithId(session.ann->uniqueIdentifier(), me);
    QVERIFY(!draft->timerRunning());
    // The log grows with each action: one entry for the start and one for the stop, and both are
    // in the file too.
    QCOMPARE(draft->userLog().size(), 2);
    QCOMPARE(session.pushes->operations(), QStringList());
    QCOMPARE(storedLog().size(), 2);
    QCOMPARE(storedLog().last().toMap().value(K::TimerAction).toInt(), int(UserLog::TimerStopped));

    // The client's last event is toggled on the requester's side.
    session.server.startTimerOnClientWithId(session.ann->uniqueIdentifier(), me);
    // Nothing is pushed as long as there is no event to toggle. The call is made again after Last
    // has been added to the second project.
    QCOMPARE(session.pushes->operations(), QStringList());
    const JobEventPtr last = makeEvent(JobEventGroup::TimedType, QStringLiteral("Last"));
    second->insertInJobEvents(last, -1);
    session.server.startTimerOnClientWithId(session.ann->uniqueIdentifier(), me);
    // The service does not toggle the timer by itself here. It sends the event to the requester,
    // whose side does it.
    QCOMPARE(session.pushes->operations(), (QStringList{QStringLiteral("toggleTimerOnEvent:"), QStringLiteral("clientChanged:")}));
    QCOMPARE(pushedSpec(session.pushes->records.first(), 0)->uniqueIdentifier(), last->uniqueIdentifier());
}

// A client sends the times of its running timers for several events in one archive, and the
// service takes them over into its own events.
void TestServerJobEventRequests::timesOfRunningTimers()
{
    Session session;
    const QDateTime end(QDate(2009, 3, 11), QTime(14, 45), Qt::LocalTime);
    QList<JobEventGroupSpecPtr> specs;
    for (const JobEventPtr &event : {session.design, session.draft}) {
        // A separate event with the identifier of the stored one, like the copy a client has.
        // Setting the times on the session's event would make the checks pass without any request.
        const JobEventPtr running = makeEvent(JobEventGroup::TimedType, event->jobEventName());
        running->setUniqueIdentifier(event->uniqueIdentifier());
        running->setHours(2);
        running->setMinutes(15);
        running->setSeconds(20);
        running->setJobEventEndDate(end);
        specs.append(jobEventSpec(*running));
    }

    session.server.updateTimeForJobEvents(JobEventSpecFactory::dataWithJobEvents(specs), QStringLiteral("me"));
    for (const JobEventPtr &event : {session.design, session.draft}) {
        QCOMPARE(event->hours(), 2u);
        QCOMPARE(event->minutes(), 15u);
        QCOMPARE(event->seconds(), 20u);
        QCOMPARE(event->jobEventEndDate(), end);
    }
    // One write and one push for each event, even of the same project.
    QCOMPARE(session.pushes->operations(), QStringList(2, QStringLiteral("projectChanged:inClientWithId:")));
    // The file has the time in seconds: 2 * 3600 + 15 * 60 + 20 = 8120. Design is the first event
    // of the file.
    QCOMPARE(session.stored(session.site).value(QStringLiteral("jobEvents")).toList().first().toMap().value(K::TimeInterval).toDouble(),
             2 * 3600 + 15 * 60 + 20);
}

// Adds an entry to the log of a timed event and then asks for the logs of a timed and of a
// flat-rate event.
void TestServerJobEventRequests::userLogs()
{
    Session session(Session::Service::Network);
    const QString me = QStringLiteral("me");
    auto *design = dynamic_cast<TimedJobEvent *>(session.design.get());

    // Who the entry names is the connection's, whatever the copy says.
    UserLog claimed;
    claimed.setUser(QStringLiteral("Mallory"));
    claimed.setUserId(QStringLiteral("someone-else"));
    // The request succeeds although the entry names someone else. The service does not refuse it
    // but writes its own names over those that were sent.
    QVERIFY(session.server.addUserLog(KeyedArchiver::archivedData(*userLogSpec(claimed)), specArchive(*jobEventSpec(*design)), me).valueOr(false));
    QCOMPARE(design->userLog().size(), 1);
    QCOMPARE(design->userLog().first()->user(), QStringLiteral("Ann"));
    QCOMPARE(design->userLog().first()->userId(), me);

    QVERIFY(session.server.userLogForJobEvent(session.id(session.design), session.site->uniqueIdentifier(), me).valueOr(false));
    // Asking for the log of an event that keeps none is no error; it answers true and pushes as
    // well, only with nothing in it.
    QVERIFY(session.server.userLogForJobEvent(session.id(session.fee), session.site->uniqueIdentifier(), me).valueOr(false));
    QCOMPARE(session.pushes->operations(), QStringList(2, QStringLiteral("setUserLog:forJobEventWithId:forProjectWithId:")));
    // The classes allowed in the archive have to be named, since it holds log entries as objects
    // and not just plain values.
    const QVariantList entries
        = KeyedUnarchiver::unarchivedValue(session.pushes->records.at(0).arguments.at(0).toByteArray(), nullptr, JobEventSpecFactory::archiveClassNames())
              .value_or(QVariant())
              .toList();
    QCOMPARE(entries.size(), 1);
    const auto entry = std::dynamic_pointer_cast<UserLogSpec>(entries.first().value<ArchivablePtr>());
    QVERIFY(entry);
    QCOMPARE(entry->user(), QStringLiteral("Ann"));
    QCOMPARE(session.pushes->records.at(0).arguments.at(1).toString(), session.id(session.design));
    // A flat-rate event keeps no log: the archive of nothing.
    const std::optional<QVariant> none = KeyedUnarchiver::unarchivedValue(session.pushes->records.at(1).arguments.at(0).toByteArray());
    // Two different things: an empty optional would mean that the archive could not be read, while
    // an invalid QVariant inside means that it was read and holds nil.
    QVERIFY(none);
    QVERIFY(!none->isValid());
}

// Makes the program's main function, with an application object that needs no display.
QTEST_GUILESS_MAIN(TestServerJobEventRequests)
void TestServerJobEventRequests::toDosTheServiceWindowChanges_data()
{
    // The only difference between the rows is whether the client is open to the workgroup. The
    // same three changes are then either all pushed or not at all.
    QTest::addColumn<bool>("seen");
    QTest::newRow("the workgroup sees the client") << true;
    QTest::newRow("the client is kept from the workgroup") << false;
}

// A to-do the service's own window adds, changes or removes reaches only the users who see
// its project's client.
void TestServerJobEventRequests::toDosTheServiceWindowChanges()
{
    // Calls the service directly, as its own window does, and not through a client's proxy. The
    // pushes are therefore not tied to any request of the client that receives them.
    QFETCH(bool, seen);
    ProjectToDo::registerArchiveClass();
    Session session(Session::Service::Network);
    session.ann->setClientAvailable(seen);
    auto toDo = std::make_shared<ProjectToDo>();
    toDo->setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
    toDo->setName(QStringLiteral("Call"));
    // The to-do names its project, and through it the client whose availability decides who gets
    // the push.
    toDo->setProjectIdentifier(session.site->uniqueIdentifier());
    session.site->insertInToDos(toDo, 0);
    // Clears what the set-up may have pushed, so that the comparison at the end sees only the
    // three calls below.
    session.pushes->records.clear();

    ServerController &service = session.service();
    service.pushToDoToAllUsers(ServerController::ToDoChange::Added, *toDo, 0);
    service.pushToDoToAllUsers(ServerController::ToDoChange::Changed, *toDo);
    service.pushToDoToAllUsers(ServerController::ToDoChange::Deleted, *toDo, 0);
    // A request made after the pushes, on the same connection. Once it is answered the pushes sent
    // before it have arrived, so an empty recorder means that none were sent and not that they
    // were still on their way.
    QVERIFY(session.server.queryConnectedClient(QStringLiteral("me")).valueOr(false));
    QCOMPARE(session.pushes->operations(),
             seen ? (QStringList{QStringLiteral("insertToDo:atIndex:"), QStringLiteral("replaceToDoWithId:withToDo:"), QStringLiteral("removeToDo:atIndex:")})
                  : QStringList());
}

#include "tst_serverjobeventrequests.moc"
