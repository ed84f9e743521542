/*
 * Tests how changes made on a checked-out copy are merged back into the server's projects. Tests
 * that use a World follow one order: fill the server, check out, change the offline dictionaries
 * and the live objects separately, then check in and compare. The check-out fixes a snapshot, and
 * the merge judges both sides against it, so server edits made before that call count as the
 * common starting point. The first two tests call the decision functions directly on dates; later
 * ones go through a whole check-in and look at the live project, the project read back from disk
 * and the calls a recording service received. The random tests at the end mix many such changes
 * from fixed seeds.
 */
#include "RandomCheckIn.h"
#include "SyncTestSupport.h"

#include "foundation/objects/UniqueIdentifier.h"
#include "network/service/ServerRequestLookups.h"

#include <QRandomGenerator>
#include <QtTest>

#include <climits>

using namespace SyncTest;
using namespace Qt::StringLiterals;

namespace {

// What one side did to the object under test. Data rows carry these as int, the type of their
// columns. Backdate and SameSecond are used for the client only: both change the content but give
// it a stamp that is not later by a whole second.
enum Action { None, Edit, Delete, New, Backdate, SameSecond };

// The moment of check-out. Dates in the tests are offsets from it, so at(600) is a change ten
// minutes after the copy left and at(-600) a stamp older than the snapshot.
const QDateTime kOut = kClientTestNow;

QDateTime at(int seconds)
{
    return kOut.addSecs(seconds);
}

// Looks in one of the project's event lists, so an event that ended up in the wrong list counts as
// absent here. The tests treat a null result as "not there".
JobEventPtr eventIn(const Project &project, int eventCode, const QString &identifier)
{
    return objectWithIdentifier(eventList(project, eventCode), identifier);
}

// A missing event reads as an empty string, which lets one comparison cover both "holds this text"
// and "is gone". It works because the tests give the events they look up non-empty notes; an event
// with blank notes could not be told from a missing one.
QString notesOf(const JobEventPtr &event)
{
    return event ? event->jobEventNotes() : QString();
}

QString nameOf(const ProjectToDoPtr &toDo)
{
    return toDo ? toDo->name() : QString();
}

} // namespace

// Qt Test runs the private slots as tests and calls the slot with the suffix _data first to fill
// the rows of its namesake. No test leaves members behind for the next, since the class has none;
// what a test needs, it builds itself.
class TestSyncController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compareRemoteDate_data();
    void compareRemoteDate();
    void syncCode_data();
    void syncCode();
    void mergeEvents_data();
    void mergeEvents();
    void eventMovedBetweenLists();
    void movesInAndOutOfGroups_data();
    void movesInAndOutOfGroups();
    void projectFields_data();
    void projectFields();
    void mergeToDos_data();
    void mergeToDos();
    void projectMadeOffline();
    void projectDeletedOffline_data();
    void projectDeletedOffline();
    void projectsDeletedOfflineTogether();
    void clientMadeOffline();
    void withoutSnapshot();
    void randomisedRun();
    void randomMovesAndEdits_data();
    void randomMovesAndEdits();
};

void TestSyncController::compareRemoteDate_data()
{
    QTest::addColumn<QDateTime>("remote");
    QTest::addColumn<QDateTime>("checkout");
    QTest::addColumn<QDateTime>("saved");
    QTest::addColumn<int>("code");

    // An invalid QDateTime stands for "not in the snapshot".
    QTest::newRow("no snapshot copy: made on the client") << at(60) << QDateTime() << at(0) << int(SyncController::NewOnClient);
    // Both sides moved on from the snapshot, but to the same stamp, so there is nothing to decide
    // and the server's copy stays.
    QTest::newRow("returned equals saved") << at(60) << at(0) << at(60) << int(SyncController::KeepServer);
    QTest::newRow("client left it") << at(0) << at(0) << at(120) << int(SyncController::KeepServer);
    QTest::newRow("client changed it") << at(60) << at(0) << at(0) << int(SyncController::TakeRemote);
    // The stamp differs from the snapshot's, yet an older one does not count as a client change:
    // only going forward wins over an unchanged server.
    QTest::newRow("returned older than the unchanged server's") << at(-60) << at(0) << at(0) << int(SyncController::KeepServer);
    QTest::newRow("both changed it") << at(60) << at(0) << at(120) << int(SyncController::Conflict);
    // The 900 ms fall within the second of the check-out, so the client counts as unchanged and
    // the server's stamp of 120 stands without a conflict.
    QTest::newRow("less than a second apart is the same") << at(0).addMSecs(900) << at(0) << at(120) << int(SyncController::KeepServer);
    // Stamps are cut to whole seconds, not rounded and not compared by distance. The returned and
    // saved stamps are 1 ms apart but lie in seconds 1 and 0, so they differ, while saved 0.999
    // equals the snapshot's 0: the server left it, the client changed it. Rounding would make
    // saved equal to returned and give KeepServer.
    QTest::newRow("the next second differs") << at(1) << at(0) << at(0).addMSecs(999) << int(SyncController::TakeRemote);
}

void TestSyncController::compareRemoteDate()
{
    QFETCH(QDateTime, remote);
    QFETCH(QDateTime, checkout);
    QFETCH(QDateTime, saved);
    QFETCH(int, code);
    // Both sides are cast to int because the column holds int, and QCOMPARE needs one type for
    // both arguments.
    QCOMPARE(int(SyncController::compareRemoteDate(remote, checkout, saved)), code);
}

// Seconds after the check-out, or none for a copy that does not exist.
constexpr int kMissing = INT_MIN;

// Turns a row's number into an optional date. The sentinel has to be a value no row uses as a real
// offset; 0 would not do, because it means "exactly at check-out".
std::optional<QDateTime> copyAt(int seconds)
{
    if (seconds == kMissing)
        return std::nullopt;
    return at(seconds);
}

// The rows vary which of the three copies exist. Where a copy is missing, that absence is a
// deletion if the snapshot has the object, and a creation or an unknown history if it does not.
void TestSyncController::syncCode_data()
{
    QTest::addColumn<int>("remote");
    QTest::addColumn<int>("checkout");
    QTest::addColumn<int>("saved");
    QTest::addColumn<int>("code");

    QTest::newRow("new on the client") << 60 << kMissing << kMissing << int(SyncController::NewOnClient);
    // Equal stamps show that the server already has this version, for instance after an earlier
    // check-in, so it must not be added again.
    QTest::newRow("no snapshot, the server holds the same") << 60 << kMissing << 60 << int(SyncController::KeepServer);
    QTest::newRow("no snapshot, the server holds another: never a second copy") << 60 << kMissing << 0 << int(SyncController::Conflict);
    QTest::newRow("server deleted it, client left it") << 0 << 0 << kMissing << int(SyncController::KeepServer);
    // A change outlives a deletion on the other side. The server no longer has the object, so the
    // client's version is put back as a new one.
    QTest::newRow("server deleted it, client changed it") << 60 << 0 << kMissing << int(SyncController::NewOnClient);
    // A deletion is carried out only when the server's stamp still equals the snapshot's; the next
    // row, with the server at 60, keeps the server's edited copy instead.
    QTest::newRow("client deleted it, server left it") << kMissing << 0 << 0 << int(SyncController::DeletedOnClient);
    QTest::newRow("client deleted it, server changed it") << kMissing << 0 << 60 << int(SyncController::KeepServer);
    QTest::newRow("both deleted it") << kMissing << 0 << kMissing << int(SyncController::KeepServer);
    QTest::newRow("all three, both changed") << 60 << 0 << 120 << int(SyncController::Conflict);
}

void TestSyncController::syncCode()
{
    QFETCH(int, remote);
    QFETCH(int, checkout);
    QFETCH(int, saved);
    QFETCH(int, code);
    QCOMPARE(int(SyncController::syncCode(copyAt(remote), copyAt(checkout), copyAt(saved))), code);
}

// Most combinations run on the work list; the estimate and retainer lists repeat a few to show
// that the same rules reach them. When both sides changed an event, the server's notes stay in
// place and the conflict column says the client's version must be offered separately.
void TestSyncController::mergeEvents_data()
{
    QTest::addColumn<int>("eventCode");
    QTest::addColumn<int>("client");
    QTest::addColumn<int>("server");
    QTest::addColumn<QString>("expected"); // the stored notes afterwards; empty: gone
    QTest::addColumn<bool>("conflict");

    const int work = SyncController::JobEvents;
    const int estimate = SyncController::EstimateJobEvents;
    const int retainer = SyncController::RetainerJobEvents;
    QTest::newRow("unchanged") << work << int(None) << int(None) << u"original"_s << false;
    QTest::newRow("changed on the client") << work << int(Edit) << int(None) << u"client"_s << false;
    QTest::newRow("changed on the server") << work << int(None) << int(Edit) << u"server"_s << false;
    QTest::newRow("changed on both") << work << int(Edit) << int(Edit) << u"server"_s << true;
    QTest::newRow("made on the client") << work << int(New) << int(None) << u"client"_s << false;
    QTest::newRow("deleted on the client") << work << int(Delete) << int(None) << QString() << false;
    QTest::newRow("deleted on the client, changed on the server") << work << int(Delete) << int(Edit) << u"server"_s << false;
    QTest::newRow("deleted on the server") << work << int(None) << int(Delete) << QString() << false;
    QTest::newRow("deleted on the server, changed on the client") << work << int(Edit) << int(Delete) << u"client"_s << false;
    QTest::newRow("deleted on both") << work << int(Delete) << int(Delete) << QString() << false;
    // The client's text did change here, but its stamp lies ten minutes before the check-out, so
    // the server's text must remain.
    QTest::newRow("returned older than the snapshot") << work << int(Backdate) << int(None) << u"original"_s << false;
    // The stamp cannot tell an edit in its own second; the content does.
    QTest::newRow("changed within the same second") << work << int(SameSecond) << int(None) << u"client"_s << false;
    // The client's edit is noticed by content alone, and must then still be weighed against the
    // server's later edit: a conflict, not a silent overwrite in either direction.
    QTest::newRow("changed within the same second and on the server") << work << int(SameSecond) << int(Edit) << u"server"_s << true;
    QTest::newRow("estimate changed on the client") << estimate << int(Edit) << int(None) << u"client"_s << false;
    QTest::newRow("estimate changed on both") << estimate << int(Edit) << int(Edit) << u"server"_s << true;
    QTest::newRow("estimate made on the client") << estimate << int(New) << int(None) << u"client"_s << false;
    QTest::newRow("retainer changed on the client") << retainer << int(Edit) << int(None) << u"client"_s << false;
    QTest::newRow("retainer deleted on the client") << retainer << int(Delete) << int(None) << QString() << false;
    QTest::newRow("retainer changed on both") << retainer << int(Edit) << int(Edit) << u"server"_s << true;
}

// Applies the row's client action to the offline dictionaries and its server action to the live
// event, then checks in. The outcome is checked in four places: the live project, the file on
// disk, the lookup by identifier and the pushes sent to the user.
void TestSyncController::mergeEvents()
{
    QFETCH(int, eventCode);
    QFETCH(int, client);
    QFETCH(int, server);
    QFETCH(QString, expected);
    QFETCH(bool, conflict);

    World world;
    const QString siteId = world.site->uniqueIdentifier();
    // One bystander in every list, which no side touches.
    QMap<int, QString> bystanders;
    // The bystanders are added before the check-out so that all three copies hold them; a merge
    // that drops or rewrites neighbours of the changed event then shows up in whichever list it
    // happens.
    for (int code : kEventCodes)
        bystanders.insert(code, world.addEvent(world.site, code, u"bystander"_s)->uniqueIdentifier());
    const JobEventPtr event = world.addEvent(world.site, eventCode, u"original"_s);
    QString identifier = event->uniqueIdentifier();
    world.checkOut();
    // Remembered because the merge has to work through several lists and must leave the project
    // showing the list it showed before.
    const int displayCode = world.site->projectDisplayCode();

    const QString key = listKey(eventCode);
    switch (client) {
    case Edit:
        QVERIFY(world.editOffline(siteId, key, identifier, JobEventKeys::JobEventNotes, u"client"_s, at(600)));
        break;
    case Backdate:
        QVERIFY(world.editOffline(siteId, key, identifier, JobEventKeys::JobEventNotes, u"client"_s, at(-600)));
        break;
    case SameSecond:
        // Half a second after the check-out falls in the same whole second, so the stamp looks
        // unchanged although the notes differ.
        QVERIFY(world.editOffline(siteId, key, identifier, JobEventKeys::JobEventNotes, u"client"_s, at(0).addMSecs(500)));
        break;
    case Delete:
        QVERIFY(world.removeOffline(siteId, key, identifier));
        break;
    case New:
        // From here on the checks follow the newly made event. The original one stays untouched in
        // the project and is covered by the check for repeated identifiers.
        identifier = world.addOfflineEvent(siteId, eventCode, u"client"_s, at(600));
        break;
    default:
        break;
    }
    if (server == Edit) {
        event->setJobEventNotes(u"server"_s);
        event->setLastModifiedDate(at(1200));
    } else if (server == Delete) {
        // The display code is set to the event's list for the time of the removal, since
        // removeInJobEvents takes no list of its own, and is then put back so that the later
        // comparison with displayCode tests the merge and not this step.
        world.site->setProjectDisplayCode(eventCode);
        world.site->removeInJobEvents(event, -1);
        world.site->setProjectDisplayCode(displayCode);
    }
    // The service writes what its users change.
    QVERIFY(world.site->writeProjectToDisk());

    const SyncController::Result result = world.checkIn();
    QVERIFY(result.accepted);
    QVERIFY(!result.clientAdded);

    const ProjectPtr live = Project::projectForId(siteId);
    // The same object must still be registered: the merge changes the live project in place, so
    // pointers held elsewhere keep seeing the current state.
    QCOMPARE(live, world.site);
    QCOMPARE(live->projectDisplayCode(), displayCode);
    const ProjectPtr stored = world.reread(siteId);
    QVERIFY(stored);
    // The live project and the one read back from disk go through the same checks, so a merge that
    // is right in memory but was not written fails too.
    for (const ProjectPtr &project : {live, stored}) {
        QCOMPARE(World::repeatedIdentifiers(*project), QStringList());
        QCOMPARE(notesOf(eventIn(*project, eventCode, identifier)), expected);
        for (int code : kEventCodes)
            QCOMPARE(notesOf(eventIn(*project, code, bystanders.value(code))), u"bystander"_s);
    }
    // The service finds what the project holds, and nothing it dropped.
    const JobEventPtr kept = eventIn(*live, eventCode, identifier);
    // Covers both outcomes at once: a surviving event must be found under its identifier as this
    // very object, and for a deleted one kept is null, so the lookup must return null as well.
    QCOMPARE(JobEventGroup::jobEventForId(identifier), kept.get());
    // An event that came through the check-in must no longer be marked as checked out.
    if (kept)
        QVERIFY(!kept->checkedout());

    // The count in the result and the number of pushes must agree: each conflict is reported and
    // also sent.
    QCOMPARE(result.conflicts, conflict ? 1 : 0);
    QCOMPARE(world.service.pushes.size(), conflict ? 1 : 0);
    if (conflict) {
        // The push has to carry the client's text under the same identifier, because the server's
        // list kept its own version and the client's would otherwise be lost.
        const RecordingService::Push &push = world.service.pushes.constFirst();
        QCOMPARE(push.eventCode, eventCode);
        QCOMPARE(push.clientId, u"client-1"_s);
        QCOMPARE(push.remote.size(), 1);
        QCOMPARE(push.remote.constFirst()->uniqueIdentifier(), identifier);
        QCOMPARE(push.remote.constFirst()->jobEventNotes(), u"client"_s);
        QVERIFY(push.project);
        QCOMPARE(push.project->uniqueIdentifier(), siteId);
    }
    // Merging events must not be announced as the removal of a project.
    QVERIFY(world.service.removed.isEmpty());
}

// The returned work list holds an event that neither the snapshot nor the server has in that list,
// so a merge looking at one list at a time would take it for new and end with two copies.
void TestSyncController::eventMovedBetweenLists()
{
    // The work list is merged first, while the event still stands in the estimate list.
    World world;
    const QString siteId = world.site->uniqueIdentifier();
    const QString identifier = world.addEvent(world.site, SyncController::EstimateJobEvents, u"original"_s)->uniqueIdentifier();
    world.checkOut();
    // Edited before the move, because editOffline looks the event up in the list named by its key.
    QVERIFY(world.editOffline(siteId, ProjectKeys::EstimateJobEvents, identifier, JobEventKeys::JobEventNotes, u"client"_s, at(600)));
    QVariantMap moved;
    // The whole dictionary is taken out and appended unchanged, so the event keeps its identifier
    // and its new stamp in the other list.
    world.changeOffline(siteId, ProjectKeys::EstimateJobEvents, [&](QVariantList &list) { moved = list.takeAt(World::indexIn(list, identifier)).toMap(); });
    world.changeOffline(siteId, ProjectKeys::JobEvents, [&](QVariantList &list) { list.append(moved); });

    QVERIFY(world.checkIn().accepted);
    QCOMPARE(World::repeatedIdentifiers(*world.site), QStringList());
    QCOMPARE(notesOf(eventIn(*world.site, SyncController::JobEvents, identifier)), u"client"_s);
    QVERIFY(!eventIn(*world.site, SyncController::EstimateJobEvents, identifier));
}

void TestSyncController::movesInAndOutOfGroups_data()
{
    QTest::addColumn<bool>("intoGroup"); // the top-level event into the group, or the group's event out
    QTest::addColumn<QString>("server"); // what the server did meanwhile
    QTest::addColumn<bool>("clientEdits"); // the client changed the event as well as moving it
    QTest::addColumn<bool>("inGroup"); // where the event stands afterwards
    QTest::addColumn<QString>("notes");
    QTest::addColumn<int>("conflicts");

    QTest::newRow("into a group") << true << QString() << false << true << u"original"_s << 0;
    // The two sides changed different things, so both survive: the client's place and the server's
    // text. The server's edit of a top-level event does not touch the group, so the group was
    // changed by the client alone and there is no conflict.
    QTest::newRow("into a group, the server edited the event") << true << u"event"_s << false << true << u"server"_s << 0;
    // Here the conflict is about the group itself: the client stamped it by adding a child, the
    // server by renaming it. The moved event still has to arrive in it.
    QTest::newRow("into a group, the server edited the group") << true << u"group"_s << false << true << u"original"_s << 1;
    QTest::newRow("into a group and edited, the server edited the group") << true << u"group"_s << true << true << u"client"_s << 1;
    QTest::newRow("out of a group") << false << QString() << false << false << u"original"_s << 0;
    // The server's edit of an event stamps its group, which the client changed too.
    QTest::newRow("out of a group, the server edited the event") << false << u"event"_s << false << false << u"server"_s << 1;
    QTest::newRow("out of a group and edited") << false << QString() << true << false << u"client"_s << 0;
    // The client stamps only the event and the server only the group, so no object was changed by
    // both and the client's text simply follows the event to its new place.
    QTest::newRow("edited where it was, the server moved it into the group") << true << u"moved"_s << true << true << u"client"_s << 0;
    // Same exchange in the other direction, but the client's edit happens inside the group and
    // stamps it at 600, while the server's move stamps it at 1200: one conflict on the group.
    QTest::newRow("edited where it was, the server moved it out of the group") << false << u"moved"_s << true << false << u"client"_s << 1;
}

// An event moved between the top of the list and a group, on either side, stands once, where
// the side that moved it put it, with both sides' edits kept or offered as a conflict.
void TestSyncController::movesInAndOutOfGroups()
{
    QFETCH(bool, intoGroup);
    QFETCH(QString, server);
    QFETCH(bool, clientEdits);
    QFETCH(bool, inGroup);
    QFETCH(QString, notes);
    QFETCH(int, conflicts);

    World world;
    const QString siteId = world.site->uniqueIdentifier();
    const JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
    group->setJobEventNotes(u"group"_s);
    // The group goes in at index 0 and the top-level event after it; the offline edits below rely
    // on that order when they take entries 0 and 1.
    world.site->insertInJobEvents(group, 0);
    const JobEventPtr inside = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
    inside->setJobEventNotes(u"original"_s);
    group->insertInChildren(inside, 0);
    const JobEventPtr top = world.addEvent(world.site, SyncController::JobEvents, u"original"_s);
    // Gives all three the check-out's stamp after the tree is built, so that any later difference
    // comes from the changes this test makes.
    for (const JobEventPtr &event : {group, inside, top})
        event->setLastModifiedDate(kOut);
    const JobEventPtr moving = intoGroup ? top : inside;
    const QString identifier = moving->uniqueIdentifier();
    world.checkOut();

    // The client moves it, unless the server does, and stamps what it changed.
    QVariantList offlineList = world.offline[siteId].value(ProjectKeys::JobEvents).toList();
    // Values taken out of a QVariant are copies. A changed event therefore has to be put back into
    // its list, the children into the group, the group into the top list and that list into the
    // project, or the edit is lost without an error.
    QVariantMap offlineGroup = offlineList.at(0).toMap();
    QVariantList children = offlineGroup.value(JobEventKeys::Children).toList();
    QVariantMap event = intoGroup ? offlineList.at(1).toMap() : children.at(0).toMap();
    // A move alone leaves the event's own stamp as it was; it shows only in the group's stamp and
    // in where the event stands. The event gets a new stamp just in the rows where the client
    // edits it too.
    if (clientEdits) {
        event.insert(JobEventKeys::JobEventNotes, u"client"_s);
        event.insert(JobEventKeys::LastModifiedDate, at(600));
    }
    if (server == u"moved"_s) {
        (intoGroup ? offlineList[1] : children[0]) = event;
        // An edit inside a group stamps the group as well, the same way the server's edits do. A
        // top-level event has no group to stamp.
        if (!intoGroup)
            offlineGroup.insert(JobEventKeys::LastModifiedDate, at(600));
    } else if (intoGroup) {
        // The event leaves one list before it joins the other, so the returned copy holds it once.
        offlineList.removeAt(1);
        children.append(event);
    } else {
        children.removeAt(0);
        offlineList.append(event);
    }
    // Skipped when the server moves the top-level event into the group: the client did not touch
    // the group then, and stamping it would add a conflict the row does not expect. For the
    // opposite server move the stamp was already set above, so only the children are written back.
    if (server != u"moved"_s || !intoGroup) {
        offlineGroup.insert(JobEventKeys::Children, children);
        if (server != u"moved"_s)
            offlineGroup.insert(JobEventKeys::LastModifiedDate, at(600));
    }
    offlineList[0] = offlineGroup;
    world.offline[siteId].insert(ProjectKeys::JobEvents, offlineList);

    // The server's changes stamp what they touch, groups above included.
    world.clock().setNow(at(1200));
    if (server == u"event"_s) {
        moving->setJobEventNotes(u"server"_s);
        moving->setLastModifiedDate(at(1200));
    } else if (server == u"group"_s) {
        group->setJobEventNotes(u"renamed"_s);
        group->setLastModifiedDate(at(1200));
    } else if (server == u"moved"_s) {
        if (intoGroup) {
            // Taken out of its old place before it is inserted in the new one, so the live event
            // never stands in both.
            world.site->removeInJobEvents(top, -1);
            group->insertInChildren(top, 1);
        } else {
            group->removeInChildren(inside, 0);
            world.site->insertInJobEvents(inside, world.site->jobEvents().size());
        }
        // The move stamps the group in either direction; the event keeps its check-out stamp,
        // which is why the client's edit at 600 is still the only change to the event.
        group->setLastModifiedDate(at(1200));
    }
    QVERIFY(world.site->writeProjectToDisk());

    const SyncController::Result result = world.checkIn();
    QVERIFY(result.accepted);
    QCOMPARE(result.conflicts, conflicts);
    const ProjectPtr live = Project::projectForId(siteId);
    for (const ProjectPtr &project : {live, world.reread(siteId)}) {
        QVERIFY(project);
        QCOMPARE(World::repeatedIdentifiers(*project), QStringList());
        // The group has to survive under its own identifier, also in the rows where both sides
        // changed it, before its children can be checked.
        const JobEventPtr holder = objectWithIdentifier(project->jobEvents(), group->uniqueIdentifier());
        QVERIFY(holder);
        // The event is searched only where it should stand. Together with the check for repeated
        // identifiers this proves that it is in that place and nowhere else.
        const JobEventPtr found = inGroup ? objectWithIdentifier(holder->children(), identifier) : eventIn(*project, SyncController::JobEvents, identifier);
        QVERIFY2(found, inGroup ? "not in the group" : "not at the top");
        QCOMPARE(found->jobEventNotes(), notes);
        // The other event stays where it was.
        const JobEventPtr other = intoGroup ? inside : top;
        // When the top-level event moves in, the one left alone is the one already in the group,
        // and the other way round, so the row's direction also tells where the other event
        // belongs.
        const bool otherInGroup = intoGroup;
        QVERIFY(otherInGroup ? objectWithIdentifier(holder->children(), other->uniqueIdentifier())
                             : eventIn(*project, SyncController::JobEvents, other->uniqueIdentifier()));
    }
    QCOMPARE(JobEventGroup::jobEventForId(identifier)->jobEventNotes(), notes);
}

// An empty string means that side changed nothing.
void TestSyncController::projectFields_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("withSnapshot");
    QTest::addColumn<QString>("expected");

    QTest::newRow("changed offline") << u"Offline"_s << QString() << true << u"Offline"_s;
    QTest::newRow("changed on the server") << QString() << u"Server"_s << true << u"Server"_s;
    // Unlike with events, the test expects no offer to the user here: the server's value stays.
    QTest::newRow("changed on both") << u"Offline"_s << u"Server"_s << true << u"Server"_s;
    QTest::newRow("changed alike on both") << u"Same"_s << u"Same"_s << true << u"Same"_s;
    // Without a snapshot there is no telling which side changed the field, so the server's value
    // is kept.
    QTest::newRow("changed offline, no snapshot") << u"Offline"_s << QString() << false << u"Site"_s;
}

// A project's name and notes edited offline come back as events do.
void TestSyncController::projectFields()
{
    QFETCH(QString, client);
    QFETCH(QString, server);
    QFETCH(bool, withSnapshot);
    QFETCH(QString, expected);

    World world;
    const QString siteId = world.site->uniqueIdentifier();
    // Gives the notes the same text as the name the project is expected to have, so one expected
    // value serves both fields in the row where the server's values stay.
    world.site->setProjectNotes(u"Site"_s);
    world.checkOut();
    if (!client.isEmpty()) {
        world.offline[siteId].insert(ProjectKeys::ProjectName, client);
        world.offline[siteId].insert(ProjectKeys::ProjectNotes, client);
    }
    if (!server.isEmpty()) {
        world.site->setProjectName(server);
        world.site->setProjectNotes(server);
    }
    QVERIFY(world.site->writeProjectToDisk());

    // The row decides whether the check-in still has the snapshot of this check-out.
    QVERIFY(world.checkIn(withSnapshot).accepted);
    for (const ProjectPtr &project : {Project::projectForId(siteId), world.reread(siteId)}) {
        QVERIFY(project);
        QCOMPARE(project->projectNotes(), expected);
        QCOMPARE(project->projectName(), expected);
    }
}

// To-dos follow other rules than events: when both sides changed one, the later stamp wins. The
// server's edit is stamped 1200, so the client's wins at 1800 and loses at 600.
void TestSyncController::mergeToDos_data()
{
    QTest::addColumn<int>("client");
    QTest::addColumn<int>("clientAt");
    QTest::addColumn<int>("server");
    QTest::addColumn<QString>("expected");

    QTest::newRow("changed on the client") << int(Edit) << 600 << int(None) << u"client"_s;
    QTest::newRow("changed on the server") << int(None) << 0 << int(Edit) << u"server"_s;
    QTest::newRow("changed on both, the client's later") << int(Edit) << 1800 << int(Edit) << u"client"_s;
    QTest::newRow("changed on both, the server's later") << int(Edit) << 600 << int(Edit) << u"server"_s;
    QTest::newRow("made on the client") << int(New) << 600 << int(None) << u"client"_s;
    // A to-do missing from the returned copy is not removed from the server, where an event in the
    // same position would be.
    QTest::newRow("deleted on the client stays") << int(Delete) << 0 << int(None) << u"original"_s;
    // The client's edit brings the deleted to-do back, as it does for events.
    QTest::newRow("deleted on the server, changed on the client") << int(Edit) << 600 << int(Delete) << u"client"_s;
}

// The same course as the event test, with a second to-do as the bystander that must come through
// unchanged.
void TestSyncController::mergeToDos()
{
    QFETCH(int, client);
    QFETCH(int, clientAt);
    QFETCH(int, server);
    QFETCH(QString, expected);

    World world;
    const QString siteId = world.site->uniqueIdentifier();
    const ProjectToDoPtr toDo = world.addToDo(world.site, u"original"_s);
    const QString other = world.addToDo(world.site, u"bystander"_s)->uniqueIdentifier();
    QString identifier = toDo->uniqueIdentifier();
    world.checkOut();

    if (client == Edit)
        QVERIFY(world.editOffline(siteId, ProjectKeys::ToDos, identifier, ProjectToDoKeys::Name, u"client"_s, at(clientAt)));
    else if (client == Delete)
        QVERIFY(world.removeOffline(siteId, ProjectKeys::ToDos, identifier));
    else if (client == New)
        identifier = world.addOfflineToDo(siteId, u"client"_s, at(clientAt));
    if (server == Edit) {
        toDo->setName(u"server"_s);
        toDo->setLastModifiedDate(at(1200));
    } else if (server == Delete) {
        world.site->removeInToDos(toDo, -1);
    }
    QVERIFY(world.site->writeProjectToDisk());

    QVERIFY(world.checkIn().accepted);
    // The stamps settle the case, so even a to-do changed on both sides must not reach the user as
    // a conflict.
    QVERIFY(world.service.pushes.isEmpty());
    for (const ProjectPtr &project : {world.site, world.reread(siteId)}) {
        QVERIFY(project);
        QCOMPARE(World::repeatedIdentifiers(*project), QStringList());
        QCOMPARE(nameOf(objectWithIdentifier(project->toDos(), identifier)), expected);
        QCOMPARE(nameOf(objectWithIdentifier(project->toDos(), other)), u"bystander"_s);
    }
}

// The project enters only the offline dictionaries after the check-out, so the snapshot does not
// know it and the check-in has to add it to its client.
void TestSyncController::projectMadeOffline()
{
    World world;
    world.checkOut();
    auto made = std::make_shared<Project>();
    made->setProjectName(u"Offline"_s);
    made->setClientIdentifier(world.ann->uniqueIdentifier());
    world.offline.insert(made->uniqueIdentifier(), made->dictionary());
    // The event is added to the offline dictionary and not to the made object, so finding it on
    // the server later proves that it came in through the check-in.
    const QString eventId = world.addOfflineEvent(made->uniqueIdentifier(), SyncController::JobEvents, u"client"_s, at(600));

    QVERIFY(world.checkIn().accepted);

    // Exactly one entry: a merge that added the identifier twice would still pass a plain search.
    QCOMPARE(world.ann->projectIds().count(made->uniqueIdentifier()), 1);
    QCOMPARE(indexOfObjectWithIdentifier(world.ann->projects(), made->uniqueIdentifier()) >= 0, true);
    const ProjectPtr stored = Project::projectForId(made->uniqueIdentifier());
    QVERIFY(stored);
    QCOMPARE(stored->projectName(), u"Offline"_s);
    QCOMPARE(notesOf(eventIn(*stored, SyncController::JobEvents, eventId)), u"client"_s);
    // The lookup must lead to the event inside the stored project and not to some other copy with
    // the same identifier.
    QCOMPARE(JobEventGroup::jobEventForId(eventId), eventIn(*stored, SyncController::JobEvents, eventId).get());
    QVERIFY(world.reread(made->uniqueIdentifier()));
    // Brought back a second time, it is not added again.
    QVERIFY(world.checkIn(false).accepted);
    // The second check-in runs without a snapshot, so the project looks new again; that the server
    // already holds it must be enough to stop a second entry.
    QCOMPARE(world.ann->projectIds().count(made->uniqueIdentifier()), 1);
    QCOMPARE(World::repeatedIdentifiers(*stored), QStringList());
}

// The deletion goes through only in the first row. Each kind of server change in the others, to an
// event, to a to-do or to the project's name, is enough to keep the project.
void TestSyncController::projectDeletedOffline_data()
{
    QTest::addColumn<QString>("serverEdit");
    QTest::addColumn<bool>("removed");

    QTest::newRow("left alone on the server") << QString() << true;
    QTest::newRow("an event changed on the server") << u"event"_s << false;
    QTest::newRow("a to-do added on the server") << u"todo"_s << false;
    QTest::newRow("renamed on the server") << u"name"_s << false;
}

void TestSyncController::projectDeletedOffline()
{
    QFETCH(QString, serverEdit);
    QFETCH(bool, removed);

    World world;
    const ProjectPtr gone = world.addProject(world.ann, u"Gone"_s);
    const JobEventPtr event = world.addEvent(gone, SyncController::JobEvents, u"original"_s);
    const QString goneId = gone->uniqueIdentifier();
    world.checkOut();
    // The project is in the snapshot but not in what comes back, which is how a deletion on the
    // client shows.
    world.offline.remove(goneId);
    // Moves the clock on, so that what the server does next lies after the check-out.
    world.clock().advanceSeconds(1200);
    if (serverEdit == u"event"_s) {
        event->setJobEventNotes(u"server"_s);
        event->setLastModifiedDate(at(1200));
    } else if (serverEdit == u"todo"_s) {
        world.addToDo(gone, u"server"_s);
    } else if (serverEdit == u"name"_s) {
        gone->setProjectName(u"Renamed"_s);
    }

    QVERIFY(world.checkIn().accepted);

    // The client's identifier list, its loaded projects and the file on disk have to agree; a
    // project dropped from just one of them would come back or dangle.
    QCOMPARE(world.ann->projectIds().contains(goneId), !removed);
    QCOMPARE(indexOfObjectWithIdentifier(world.ann->projects(), goneId) >= 0, !removed);
    QCOMPARE(QFileInfo::exists(QDir(Project::projectSavePath()).filePath(goneId + u'.' + Project::FileExtension)), !removed);
    if (removed) {
        QVERIFY(world.ann->deletedProjectsIds().contains(goneId));
        // What users are told: the project, its client and the index it had. The project was added
        // after the world's own, so its index is 1.
        const QStringList removal{goneId, world.ann->uniqueIdentifier(), u"1"_s};
        QCOMPARE(world.service.removed, QList<QStringList>{removal});
        QVERIFY(!Project::projectForId(goneId));
    } else {
        QVERIFY(world.service.removed.isEmpty());
    }
    // The project that did come back must not be swept away with the deleted one.
    QVERIFY(Project::projectForId(world.site->uniqueIdentifier()));
}

// Users told of the removals in order, each at its index, end with the server's projects.
void TestSyncController::projectsDeletedOfflineTogether()
{
    World world;
    const ProjectPtr first = world.addProject(world.ann, u"First"_s);
    const ProjectPtr second = world.addProject(world.ann, u"Second"_s);
    // A copy of the list from before the removals, playing the part of a user's screen. The loop
    // below applies the announced removals to it one by one.
    QStringList shown = world.ann->projectIds();
    world.checkOut();
    world.offline.remove(first->uniqueIdentifier());
    world.offline.remove(second->uniqueIdentifier());

    QVERIFY(world.checkIn().accepted);

    QCOMPARE(world.ann->projectIds(), QStringList{world.site->uniqueIdentifier()});
    QCOMPARE(world.service.removed.size(), 2);
    for (const QStringList &removal : std::as_const(world.service.removed)) {
        QCOMPARE(removal.at(1), world.ann->uniqueIdentifier());
        // Each index must hold for the list as it is after the earlier removals. With three
        // projects, removing First and then Second has to announce 1 and 1; announcing 1 and 2
        // would point past the end of the two that are left. The reverse order would be 2 and then
        // 1.
        const qsizetype index = removal.at(2).toLongLong();
        QVERIFY(index >= 0 && index < shown.size());
        // The index alone is not enough: it must point at the project named in the same message.
        QCOMPARE(shown.at(index), removal.at(0));
        shown.removeAt(index);
    }
    QCOMPARE(shown, world.ann->projectIds());
}

// A whole client made offline comes back with one project. The client keeps its identifier, but
// the project is stored under a new one. The second half sends the same client again, after the
// server has forgotten it but still has the project's file.
void TestSyncController::clientMadeOffline()
{
    World world;
    world.checkOut();
    auto project = World::detached(Project().dictionary());
    const QString offlineProjectId = project->uniqueIdentifier();
    {
        // Lives only to the end of this block, so it covers the building of the offline event and
        // is gone before the check-in, which has to add that event to the server.
        const DataManager::ClosedToAdditions closed;
        JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
        event->setJobEventNotes(u"client"_s);
        project->insertInJobEvents(event, 0);
    }
    ClientPtr made = World::carrier(Client::uniqueClientId(), {project});
    made->setLastName(u"Offline"_s);
    // Set so that the check below can show that the check-in clears it.
    made->setLinkedToAB(true);
    world.newClients.append(made);

    const SyncController::Result result = world.checkIn();
    QVERIFY(result.accepted);
    QVERIFY(result.clientAdded);

    const ClientPtr stored = requestedClient(made->uniqueIdentifier());
    QVERIFY(stored);
    QVERIFY(ClientList::sharedInstance().clients().contains(stored));
    QVERIFY(!stored->linkedToAB());
    QCOMPARE(stored->projectIds().size(), 1);
    const QString newId = stored->projectIds().constFirst();
    // The project is stored under another identifier than it was sent with; the old one must lead
    // nowhere, which is checked further down.
    QVERIFY(newId != offlineProjectId);
    QVERIFY(PathSafety::isStoredIdentifier(newId));
    const ProjectPtr storedProject = Project::projectForId(newId);
    QVERIFY(storedProject);
    // The project has to point back to the client that owns it, which the empty project it was
    // built from did not do.
    QCOMPARE(storedProject->clientIdentifier(), made->uniqueIdentifier());
    QCOMPARE(storedProject->jobEvents().size(), 1);
    QCOMPARE(storedProject->jobEvents().constFirst()->jobEventNotes(), u"client"_s);
    QVERIFY(!Project::projectForId(offlineProjectId));
    // The client list on disk holds the new client.
    QFile file(ClientList::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains(made->uniqueIdentifier().toUtf8()));

    // A merge cut short before the list was written, sent again: the project takes the
    // identifier it took the first time, so no second file is left beside the first.
    const QVariantMap offlineForm = storedProject->dictionary();
    // Taken before the second check-in and compared after it, so an extra file left by the
    // repetition would show.
    const QStringList files = QDir(Project::projectSavePath()).entryList(QDir::Files);
    // Removes the client from the list, and the client and project from the lookups, while the
    // project's file stays on disk. That is the state in which the list was never written.
    ClientList::sharedInstance().removeInClients(stored, ClientList::sharedInstance().clients().indexOf(stored));
    Client::removeClient(stored.get());
    Project::removeProject(storedProject.get());
    QVariantMap again = offlineForm;
    // The stored form carries the new identifier, so the offline one is put back to send what the
    // client sent the first time.
    again.insert(ProjectKeys::UniqueIdentifier, offlineProjectId);
    ClientPtr resent = World::carrier(made->uniqueIdentifier(), {World::detached(again)});
    world.newClients = {resent};
    QVERIFY(world.checkIn().accepted);
    const ClientPtr restored = requestedClient(made->uniqueIdentifier());
    QVERIFY(restored);
    // The new identifier has to come out the same on both runs; a freshly drawn one would leave a
    // second file.
    QCOMPARE(restored->projectIds(), QStringList{newId});
    QCOMPARE(QDir(Project::projectSavePath()).entryList(QDir::Files), files);
}

void TestSyncController::withoutSnapshot()
{
    // A second check-in of the same check-out finds no snapshot: what the server holds
    // unchanged is kept, a different version is the user's to decide, nothing is doubled.
    World world;
    const QString siteId = world.site->uniqueIdentifier();
    const QString same = world.addEvent(world.site, SyncController::JobEvents, u"original"_s)->uniqueIdentifier();
    const QString changed = world.addEvent(world.site, SyncController::JobEvents, u"original"_s)->uniqueIdentifier();
    const QString toDo = world.addToDo(world.site, u"original"_s)->uniqueIdentifier();
    world.checkOut();
    QVERIFY(world.editOffline(siteId, ProjectKeys::JobEvents, changed, JobEventKeys::JobEventNotes, u"client"_s, at(600)));
    const QString made = world.addOfflineEvent(siteId, SyncController::JobEvents, u"client"_s, at(600));

    const SyncController::Result result = world.checkIn(false);
    QVERIFY(result.accepted);
    QCOMPARE(result.conflicts, 1);
    QCOMPARE(world.service.pushes.constFirst().remote.constFirst()->uniqueIdentifier(), changed);
    QCOMPARE(World::repeatedIdentifiers(*world.site), QStringList());
    // The two original events and the one made offline. A merge that added the unknown versions as
    // new would end with more.
    QCOMPARE(world.site->jobEvents().size(), 3);
    QCOMPARE(notesOf(eventIn(*world.site, SyncController::JobEvents, same)), u"original"_s);
    // The server's version stays in the list while the client's is in the push checked above.
    QCOMPARE(notesOf(eventIn(*world.site, SyncController::JobEvents, changed)), u"original"_s);
    QCOMPARE(notesOf(eventIn(*world.site, SyncController::JobEvents, made)), u"client"_s);
    QCOMPARE(world.site->toDos().size(), 1);
    QCOMPARE(world.site->toDos().constFirst()->uniqueIdentifier(), toDo);
}

namespace {

// What each side did to one object during the randomised run.
struct History
{
    int eventCode = -1; // -1: a to-do
    // Whether the object existed at the check-out and so is in the snapshot.
    bool original = false;
    bool clientNew = false, serverNew = false;
    // Set only for objects the side did not make itself: a new object that is edited again is
    // still just new, with a later text.
    bool clientEdited = false, serverEdited = false;
    bool clientDeleted = false, serverDeleted = false;
    // The last text each side wrote. The stamps below go with it, and decide only between two
    // edits of a to-do.
    QString clientText, serverText;
    QDateTime clientAt, serverAt;
};

// The text the server must hold afterwards; empty when the object must be gone.
QString expectedText(const History &h)
{
    // What the server holds if the client's changes are left aside: its last edit, else the text
    // from the check-out, else the text it made the object with.
    const QString server = h.serverEdited ? h.serverText : (h.original ? u"original"_s : h.serverText);
    if (h.clientNew)
        return h.clientDeleted ? QString() : h.clientText;
    if (h.serverNew)
        return h.serverDeleted ? QString() : h.serverText;
    const bool toDo = h.eventCode < 0;
    // An edit on the client outlives the server's deletion, for events and to-dos alike, unless
    // the client deleted the object too.
    if (h.serverDeleted)
        return h.clientEdited && !h.clientDeleted ? h.clientText : QString();
    // The client's deletion takes effect just for an event the server left alone. A to-do stays in
    // any case, and an edited event stays with the server's text.
    if (h.clientDeleted)
        return toDo || h.serverEdited ? server : QString();
    if (h.clientEdited && h.serverEdited) {
        // The later edit of a to-do wins. The run advances the clock by a second at each step, so
        // the two stamps cannot be equal.
        if (toDo)
            return h.clientAt > h.serverAt ? h.clientText : h.serverText;
        // For an event the server's text stays and the client's is expected among the pushes.
        return server;
    }
    return h.clientEdited ? h.clientText : server;
}

} // namespace

// Lets both sides make 400 random changes between one check-out and one check-in, keeps a History
// for each object, and compares the merged project with what expectedText derives from it. The
// expectations do not come from the merge code, so the two can disagree.
void TestSyncController::randomisedRun()
{
    World world;
    const QString siteId = world.site->uniqueIdentifier();
    QMap<QString, History> histories;
    // Candidates are drawn in the order the items were made: the identifiers are random,
    // and an order by them would make each run draw other items from the same seed.
    QStringList made;
    const auto record = [&histories, &made](const QString &identifier, const History &h) {
        histories.insert(identifier, h);
        made.append(identifier);
    };
    // Twelve events in each of the three lists, dealt out by i % 3.
    for (int i = 0; i < 36; ++i) {
        const int code = kEventCodes.at(i % 3);
        History h;
        h.eventCode = code;
        h.original = true;
        record(world.addEvent(world.site, code, u"original"_s)->uniqueIdentifier(), h);
    }
    // The default eventCode of -1 marks these as to-dos.
    for (int i = 0; i < 12; ++i) {
        History h;
        h.original = true;
        record(world.addToDo(world.site, u"original"_s)->uniqueIdentifier(), h);
    }
    world.checkOut();

    // The fixed seed makes each run draw the same steps, so a failure can be repeated.
    QRandomGenerator random(20240613);
    // After the check-out a side sees the original objects and those it made itself, not what the
    // other side made or deleted.
    const auto existsOn = [](const History &h, bool client) {
        if (client)
            return !h.clientDeleted && (h.original || h.clientNew);
        return !h.serverDeleted && (h.original || h.serverNew);
    };
    for (int step = 0; step < 400; ++step) {
        // A whole second for each step keeps the stamps apart, since stamps within one second
        // count as equal.
        world.clock().advanceSeconds(1);
        const QDateTime now = world.clock().now();
        const bool client = random.bounded(2) == 0;
        // Of the ten values, 0 to 5 edit, 6 and 7 remove, 8 and 9 make a new object.
        const int op = int(random.bounded(10));
        // The side and the step are in the text, so "c17" is what the client wrote at step 17, and
        // a failure message shows which change won by mistake.
        const QString text = (client ? u"c"_s : u"s"_s) + QString::number(step);
        if (op >= 8) {
            // Gives -1 to 2: -1 for a to-do, the rest used directly as the code of an event list.
            const int code = int(random.bounded(4)) - 1;
            History h;
            h.eventCode = code;
            QString identifier;
            if (client) {
                identifier = code < 0 ? world.addOfflineToDo(siteId, text, now) : world.addOfflineEvent(siteId, code, text, now);
                h.clientNew = true;
                h.clientText = text;
            } else {
                identifier = code < 0 ? world.addToDo(world.site, text)->uniqueIdentifier() : world.addEvent(world.site, code, text)->uniqueIdentifier();
                h.serverNew = true;
                h.serverText = text;
            }
            record(identifier, h);
            continue;
        }
        QStringList candidates;
        for (const QString &identifier : std::as_const(made)) {
            if (existsOn(histories.value(identifier), client))
                candidates.append(identifier);
        }
        if (candidates.isEmpty())
            continue;
        const QString identifier = candidates.at(int(random.bounded(qsizetype(candidates.size()))));
        // A reference into the map, so the flags set below are kept. It stays valid because
        // nothing is inserted in the rest of the step.
        History &h = histories[identifier];
        const QString key = h.eventCode < 0 ? ProjectKeys::ToDos : listKey(h.eventCode);
        const bool remove = op >= 6;
        if (client) {
            if (remove) {
                QVERIFY(world.removeOffline(siteId, key, identifier));
                h.clientDeleted = true;
            } else {
                QVERIFY(world.editOffline(siteId, key, identifier, h.eventCode < 0 ? ProjectToDoKeys::Name : JobEventKeys::JobEventNotes, text, now));
                // Assigned from clientNew, so editing an object the client made itself does not
                // turn it into a change on both sides.
                h.clientEdited = !h.clientNew;
                h.clientText = text;
                h.clientAt = now;
            }
            continue;
        }
        // The server's changes go to the live objects, which have to be in the list their history
        // names.
        if (h.eventCode < 0) {
            const ProjectToDoPtr toDo = world.site->toDoForId(identifier);
            QVERIFY(toDo);
            if (remove) {
                world.site->removeInToDos(toDo, -1);
            } else {
                toDo->setName(text);
                toDo->setLastModifiedDate(now);
            }
        } else {
            const JobEventPtr event = eventIn(*world.site, h.eventCode, identifier);
            QVERIFY(event);
            if (remove) {
                // Shows the event's list for the removal and goes back to the work list
                // afterwards, so the next step and the check-in start from the same state.
                world.site->setProjectDisplayCode(h.eventCode);
                world.site->removeInJobEvents(event, -1);
                world.site->setProjectDisplayCode(SyncController::JobEvents);
            } else {
                event->setJobEventNotes(text);
                event->setLastModifiedDate(now);
            }
        }
        if (remove) {
            h.serverDeleted = true;
        } else {
            h.serverEdited = !h.serverNew;
            h.serverText = text;
            h.serverAt = now;
        }
    }

    QVERIFY(world.site->writeProjectToDisk());
    QVERIFY(world.checkIn().accepted);

    // The client's version of each conflicting event by identifier, gathered over all pushes,
    // since one push can carry several events.
    QHash<QString, QString> conflicts;
    for (const RecordingService::Push &push : std::as_const(world.service.pushes)) {
        for (const JobEventPtr &event : push.remote)
            conflicts.insert(event->uniqueIdentifier(), event->jobEventNotes());
    }
    // Counts the events changed on both sides; without one, the loop below would pass without
    // having tested a conflict.
    int bothChanged = 0;
    for (const ProjectPtr &project : {world.site, world.reread(siteId)}) {
        QVERIFY(project);
        QCOMPARE(World::repeatedIdentifiers(*project), QStringList());
        for (auto it = histories.cbegin(); it != histories.cend(); ++it) {
            const History &h = it.value();
            // The event is looked for in the list it was made in, so one that was merged into
            // another list counts as missing.
            const QString held = h.eventCode < 0 ? nameOf(project->toDoForId(it.key())) : notesOf(eventIn(*project, h.eventCode, it.key()));
            QVERIFY2(held == expectedText(h), qPrintable(it.key() + u": "_s + held + u" instead of "_s + expectedText(h)));
        }
    }
    // Every event changed on both sides went to the user with the client's version.
    for (auto it = histories.cbegin(); it != histories.cend(); ++it) {
        const History &h = it.value();
        // To-dos are left out because their stamps settle the matter, and so are events deleted on
        // either side, where one version at most is left to keep.
        const bool both = h.eventCode >= 0 && h.clientEdited && h.serverEdited && !h.clientDeleted && !h.serverDeleted;
        // Works in both directions: a conflict that was not sent fails, and so does one sent for
        // an event that needed none.
        QCOMPARE(conflicts.contains(it.key()), both);
        if (both) {
            QCOMPARE(conflicts.value(it.key()), h.clientText);
            ++bothChanged;
        }
    }
    // The run reaches every outcome.
    QVERIFY(bothChanged > 0);
}

void TestSyncController::randomMovesAndEdits_data()
{
    QTest::addColumn<quint32>("seed");
    // Each seed is its own row, named after the seed, so a failing run can be picked out by name
    // and repeated.
    for (const quint32 seed : {1u, 7u, 42u, 2024u, 65537u})
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
}

// Groups, moves in and out of them, edits and deletes on both sides; longer runs of many
// seeds are in the check-in bench.
void TestSyncController::randomMovesAndEdits()
{
    QFETCH(quint32, seed);
    // Returns a description of the first thing found wrong, or nothing when the run passed; the
    // text becomes the failure message.
    const std::optional<QString> fault = RandomCheckIn::run(seed, 120);
    QVERIFY2(!fault, qPrintable(fault.value_or(QString())));
}

// Runs the tests with an application object that needs no display. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSyncController)
#include "tst_synccontroller.moc"
