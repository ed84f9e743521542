/*
 * Checks that requests sent to a project's server in one encoded batch have the effects they would
 * have one at a time, while the project is written and pushed fewer times. The tests start from a
 * fresh Session, whose project holds Design, Phase and Parts, then send requests through
 * applyRequests or singly over the connection. They compare the answers, the objects in memory,
 * the saved file and the pushes recorded for the requester and, where one is registered, for a
 * second client. Closures that each add one request let the same requests be sent either way.
 * Starting states must be set before sending, since later checks measure against them.
 */
#include "JobEventSession.h"

#include "model/projects/ProjectKeys.h"
#include "network/client/NetClientPayloads.h"

// The batch of a project's requests: served in order as each alone would be, written once,
// and refused whole when it is malformed or its file cannot be written.
class TestServerBatchRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each private slot as a test, except that a slot named after a test with _data
    // added fills that test's table first; the test then runs once for each row. Renaming one of
    // such a pair without the other leaves QFETCH without its columns.
    void batchesServeTheirRequestsWithOneWrite();
    void anEventABatchChangesIsPushedOnce_data();
    void anEventABatchChangesIsPushedOnce();
    void aBatchNotWrittenIsNotTaken();
    void malformedBatchesChangeNothing_data();
    void malformedBatchesChangeNothing();
    void aBatchOfTooManyIsRefusedForItsCount();
    void aBatchIsWeighedWithTheRepeatsItRemakes_data();
    void aBatchIsWeighedWithTheRepeatsItRemakes();
    void aStatusTheEventsChangeReachesEveryClient_data();
    void aStatusTheEventsChangeReachesEveryClient();
    void changesOfAClientOthersDoNotSeeReachNoOneElse_data();
    void changesOfAClientOthersDoNotSeeReachNoOneElse();
    void aStatusPushAnswersNoRequest_data();
    void aStatusPushAnswersNoRequest();
    void aBatchPushesTheStatusItLeavesOnce_data();
    void aBatchPushesTheStatusItLeavesOnce();
    void theProjectsTotalsFollowEachEventRequest_data();
    void theProjectsTotalsFollowEachEventRequest();
};

// The requests of a batch are served in order as their own would be, each answered; the
// project is written once, and the inserts reach the requester as one batch of pushes.
void TestServerBatchRequests::batchesServeTheirRequestsWithOneWrite()
{
    Session session;
    const QString me = QStringLiteral("me");
    const QString project = session.site->uniqueIdentifier();
    // The renames are looked up by bare file name, so the folder is cut from the path.
    const QString fileName = QFileInfo(session.projectFile(session.site)).fileName();
    const QDateTime start(QDate(2009, 3, 2), QTime(9, 0), Qt::LocalTime);
    const ProjectToDoPtr toDo = std::make_shared<ProjectToDo>();
    toDo->setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
    toDo->setName(QStringLiteral("Call"));

    // Ten requests follow, and the list of answers further down is matched to them by position.
    // Adding or moving one means changing that list and the expected pushes too.
    NetRequestBatch batch;
    // Index -1 with an empty parent puts the event at the end of the project's top level, as the
    // stored names below confirm.
    for (const QString &name : {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")})
        batch.add<NetServerOps::insertJobEventOnServer>(newSpec(JobEventGroup::TimedType, name, 10), QString(), qint64(-1), project, me);
    batch.add<NetServerOps::jobEventWithId>(session.id(session.design), QString(), project, QVariant(QStringLiteral("noted")), K::JobEventNotes, me);
    batch.add<NetServerOps::processChanges>(
        KeyedArchiver::archivedDictionary({{K::ICalSummary, QStringLiteral("Drafting")}, {K::ICalStartDate, start}, {K::ICalEndDate, start.addSecs(3600)}}),
        session.id(session.draft), project, me);
    batch.add<NetServerOps::insertToDo>(KeyedArchiver::archivedData(*toDo), qint64(-1), project, me);
    // Names the to-do by the identifier given to it above. The project has no such to-do until the
    // request just before this one is served, so a true answer here also shows that the batch is
    // served in order.
    batch.add<NetServerOps::toDoWithId>(toDo->uniqueIdentifier(), QVariant(qint64(1)), ProjectToDoKeys::Completed, project, me);
    // Refused on their own: an event of another project, an unknown parent.
    batch.add<NetServerOps::jobEventWithId>(session.id(session.elsewhere), QString(), project, QVariant(QStringLiteral("x")), K::JobEventNotes, me);
    batch.add<NetServerOps::insertJobEventOnServer>(newSpec(JobEventGroup::TimedType, QStringLiteral("Lost"), 10), QStringLiteral("no-such-group"), qint64(0),
                                                    project, me);
    // Comes after the two refused requests on purpose: its true answer shows that a refusal in the
    // middle does not stop the rest of the batch.
    batch.add<NetServerOps::removeInJobEvents>(session.id(session.parts), qint64(2), QString(), project, me);

    // Set up after the session and the batch are ready, right before the call, so that the single
    // rename expected below is the batch's own write.
    RenamesInto renames(Project::projectSavePath());
    const auto answer = session.server.applyRequests(batch.encoded(), project, me);
    QVERIFY2(answer.ok(), qPrintable(answer.error()));
    // Seven requests are taken, the eighth and ninth are refused and the tenth is taken. The call
    // as a whole is still ok, because a refused request is an answer and not an error of the
    // batch.
    QCOMPARE(answer.value().toList(), (QVariantList{true, true, true, true, true, true, true, false, false, true}));
    QCOMPARE(renames.of(fileName), 1);

    const QVariantMap stored = session.stored(session.site);
    // Parts stood third and is gone, so the three events appended behind it now follow Phase
    // directly, in the order they were asked for.
    QCOMPARE(storedNames(stored),
             (QStringList{QStringLiteral("Design"), QStringLiteral("Phase"), QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}));
    QCOMPARE(stored.value(QStringLiteral("jobEvents")).toList().first().toMap().value(K::JobEventNotes).toString(), QStringLiteral("noted"));
    QCOMPARE(session.draft->jobEventName(), QStringLiteral("Drafting"));
    QCOMPARE(session.draft->jobEventStartDate(), start);
    QCOMPARE(session.site->toDos().size(), 1);
    QCOMPARE(session.site->toDos().first()->completed(), 1);
    // The refused request must not have written its notes into the other project's event either.
    QCOMPARE(session.elsewhere->jobEventNotes(), QString());

    const QString insert = QStringLiteral("insertInJobEvents:inParentWithId:atIndex:inProjectWithId:");
    const QString more = QStringLiteral("insertInJobEvents:inParentWithId:atIndex:inProjectWithId:moreComing:");
    const QString replace = QStringLiteral("replaceJobEventWithId:inParentWithId:atIndex:withNewEvent:");
    // Ten requests give nine pushes. The three inserts go out as a run in which the first two say
    // that more is coming and the last does not. Two events are replaced: one replacement comes
    // among the other requests' pushes, the other after the removal, although the removal is the
    // last request. The project itself comes last, when its totals are final.
    QCOMPARE(
        session.pushes->operations(),
        (QStringList{more, more, insert, replace, QStringLiteral("insertToDo:atIndex:"), QStringLiteral("replaceToDoWithId:withToDo:"),
                     QStringLiteral("removeInJobEvents:inParentWithId:atIndex:inProjectWithId:"), replace, QStringLiteral("projectChanged:inClientWithId:")}));
    // Argument 4 is the moreComing part of the longer selector, and argument 0 holds the inserted
    // event's spec.
    QCOMPARE(session.pushes->records.at(0).arguments.at(4).toBool(), true);
    QCOMPARE(pushedSpec(session.pushes->records.at(1), 0)->jobEventName(), QStringLiteral("Two"));
    QCOMPARE(pushedSpec(session.pushes->records.at(2), 0)->jobEventName(), QStringLiteral("Three"));
    // The last push carries the project as an archive. It is unpacked to compare its earnings with
    // those of the project after the whole batch, which a copy made halfway through could miss.
    const std::shared_ptr<ProjectSpec> copy
        = NetClientPayloads::object<ProjectSpec>(session.pushes->records.last().arguments.at(0).toByteArray(), ProjectSpec::archiveClassNames());
    QVERIFY(copy);
    QCOMPARE(copy->projectEarnings(), session.site->projectEarnings());
}

// A batch whose project cannot be written reports none of its requests taken.
void TestServerBatchRequests::anEventABatchChangesIsPushedOnce_data()
{
    // Which event each request changes, D for Design and P for Parts, and the events the
    // replacements pushed are of.
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("pushed");
    QTest::newRow("both links of one event") << QStringLiteral("DD") << QStringLiteral("D");
    QTest::newRow("one change of each of two events") << QStringLiteral("DP") << QStringLiteral("DP");
    // The replacements are expected in the order in which the events were first changed. Ordered
    // by their last change, this row would give PD instead of DP.
    QTest::newRow("an event, another, the first again") << QStringLiteral("DPD") << QStringLiteral("DP");
    QTest::newRow("two events twice in a row each") << QStringLiteral("DDPPP") << QStringLiteral("DP");
    // R takes Parts out after its change: its removal is all the clients need hear of it.
    QTest::newRow("an event changed, then taken out") << QStringLiteral("DPR") << QStringLiteral("D");
}

// A replacement carries the event whole: each event a batch changes is pushed once, after
// the batch's last request, with every change made to it.
void TestServerBatchRequests::anEventABatchChangesIsPushedOnce()
{
    QFETCH(QString, changed);
    QFETCH(QString, pushed);
    // The second client sends nothing. It is there to show that a client which only listens gets
    // the same reduced set of replacements as the requester.
    Session session(Session::Service::Network);
    RemoteClient other(*session.services, ServiceFixture::Transport::InProcess, QStringLiteral("other"), QStringLiteral("Bob"));
    QVERIFY(other.registered);
    const QString project = session.site->uniqueIdentifier();
    const QString me = QStringLiteral("me");
    NetRequestBatch batch;
    int count = 0;
    for (const QChar which : changed) {
        const bool design = which == QLatin1Char('D');
        const QString id = session.id(design ? session.design : session.parts);
        // Counted before it is used, so the first letter is number 1. For DDPPP the requests set
        // uid-1, link type 1, then note 3, note 4 and note 5. Design's odd numbers set one field
        // and its even numbers another, so that a single pushed copy must hold both kinds of
        // change.
        ++count;
        // Parts is the third top-level event, hence index 2; the requests before it in the row
        // change fields but move nothing.
        if (which == QLatin1Char('R'))
            batch.add<NetServerOps::removeInJobEvents>(session.id(session.parts), qint64(2), QString(), project, me);
        else if (design && count % 2)
            batch.add<NetServerOps::jobEventWithId>(id, QString(), project, QVariant(QStringLiteral("uid-%1").arg(count)), K::CalEventID, me);
        else if (design)
            batch.add<NetServerOps::jobEventWithId>(id, QString(), project, QVariant(qint64(1)), K::ICalLinkType, me);
        else
            batch.add<NetServerOps::jobEventWithId>(id, QString(), project, QVariant(QStringLiteral("note %1").arg(count)), K::JobEventNotes, me);
    }
    const auto answer = session.server.applyRequests(batch.encoded(), project, me);
    QVERIFY2(answer.ok(), qPrintable(answer.error()));
    QCOMPARE(answer.value().toList(), QVariantList(changed.size(), true));

    const QString replace = QStringLiteral("replaceJobEventWithId:inParentWithId:atIndex:withNewEvent:");
    for (const RecordingPushes *pushes : {session.pushes.get(), other.pushes.get()}) {
        // Collects one letter for each replacement in the order received, so one comparison checks
        // which events were pushed, how often and in what order. A replacement of an event other
        // than Design counts as P.
        QString events;
        JobEventGroupSpecPtr lastOfDesign;
        JobEventGroupSpecPtr lastOfParts;
        for (const RecordingPushes::Record &record : pushes->records) {
            if (record.operation != replace)
                continue;
            // Argument 0 is the identifier of the replaced event and argument 3 its new spec. A
            // later record overwrites an earlier one, so the last copy of each event is what gets
            // compared.
            const bool design = record.arguments.at(0).toString() == session.id(session.design);
            events.append(design ? QLatin1Char('D') : QLatin1Char('P'));
            (design ? lastOfDesign : lastOfParts) = pushedSpec(record, 3);
        }
        QCOMPARE(events, pushed);
        // The pushed copy must agree with the event as it stands after the batch, so a copy taken
        // before the second of two changes would fail here.
        if (lastOfDesign) {
            QCOMPARE(lastOfDesign->calEventID(), session.design->calEventID());
            QCOMPARE(lastOfDesign->iCalLinkType(), session.design->iCalLinkType());
        }
        // Stays null in the row where Parts is removed; the comparison of letters above has by
        // then shown that no replacement was sent for it.
        if (lastOfParts)
            QCOMPARE(lastOfParts->jobEventNotes(), session.parts->jobEventNotes());
    }
}

// Makes the write fail and expects false for both requests, though each is valid and would be
// taken if the file could be replaced.
void TestServerBatchRequests::aBatchNotWrittenIsNotTaken()
{
    Session session;
    const QString me = QStringLiteral("me");
    const QString project = session.site->uniqueIdentifier();
    // A folder where the project's file goes: no write replaces it, whoever runs the test.
    const QString file = session.projectFile(session.site);
    // The saved file must go first, since mkpath cannot make a folder where a file stands. The
    // folder gets another one inside it, so it is not even an empty one.
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkpath(QDir(file).filePath(QStringLiteral("held"))));
    NetRequestBatch batch;
    batch.add<NetServerOps::insertJobEventOnServer>(newSpec(JobEventGroup::TimedType, QStringLiteral("One"), 10), QString(), qint64(-1), project, me);
    batch.add<NetServerOps::jobEventWithId>(session.id(session.design), QString(), project, QVariant(QStringLiteral("noted")), K::JobEventNotes, me);
    const auto answer = session.server.applyRequests(batch.encoded(), project, me);
    // Unlike a malformed batch, this one is understood and served, so the call is ok and the
    // failure shows only in the answers.
    QVERIFY2(answer.ok(), qPrintable(answer.error()));
    QCOMPARE(answer.value().toList(), (QVariantList{false, false}));
}

void TestServerBatchRequests::malformedBatchesChangeNothing_data()
{
    // The numbers select the cases of the switch in the test; 4 is handled by its default branch.
    QTest::addColumn<int>("kind");
    QTest::newRow("not a list") << 0;
    QTest::newRow("a request a batch may not carry") << 1;
    QTest::newRow("a batch inside the batch") << 2;
    QTest::newRow("a request of another project") << 3;
    QTest::newRow("arguments that do not fit the request") << 4;
}

// A batch that is not one is refused whole: nothing of its good requests is stored.
void TestServerBatchRequests::malformedBatchesChangeNothing()
{
    QFETCH(int, kind);
    Session session;
    const QString me = QStringLiteral("me");
    const QString project = session.site->uniqueIdentifier();
    const QString other = session.other->uniqueIdentifier();
    NetRequestBatch batch;
    // A valid insert stands first in the batch. If the requests were served while the later ones
    // were still being checked, this event would be left behind, and the checks at the end would
    // find it.
    batch.add<NetServerOps::insertJobEventOnServer>(newSpec(JobEventGroup::TimedType, QStringLiteral("Good"), 10), QString(), qint64(-1), project, me);
    QByteArray data;
    switch (kind) {
    case 0:
        // Here the bytes are sent in place of the batch's own encoding, so the good insert is not
        // part of what arrives.
        data = QByteArrayLiteral("\xa1\x01\x02");
        break;
    case 1:
        batch.add<NetServerOps::removeProjectWithId>(project, session.ann->uniqueIdentifier(), qint64(0), me);
        break;
    case 2: {
        // The inner batch is well formed and asks for a change that would be taken by itself,
        // which leaves the nesting as the only ground for refusal.
        NetRequestBatch inner;
        inner.add<NetServerOps::jobEventWithId>(session.id(session.design), QString(), project, QVariant(QStringLiteral("x")), K::JobEventNotes, me);
        batch.add<NetServerOps::applyRequests>(inner.encoded(), project, me);
        break;
    }
    case 3:
        // The event and the project named here belong together. What does not fit is that the
        // batch is applied to a different project.
        batch.add<NetServerOps::jobEventWithId>(session.id(session.elsewhere), QString(), other, QVariant(QStringLiteral("x")), K::JobEventNotes, me);
        break;
    default: {
        // Three values stand where jobEventWithId takes six, and the first two are numbers where
        // identifiers belong. The list is put together by hand, as pairs of selector and
        // arguments, because add takes the arguments in the form the operation asks for. If the
        // encoding of a batch changes, this must follow, or the row is refused for its form and no
        // longer for its arguments.
        NetRequestBatch::Request broken{netSelector(NetServerOps::jobEventWithId::selector), QCborArray{1, 2, project}};
        QCborArray list;
        for (const NetRequestBatch::Request &request : batch.requests())
            list.append(QCborArray{request.selector, request.arguments});
        list.append(QCborArray{broken.selector, broken.arguments});
        data = QCborValue(list).toCbor();
        break;
    }
    }
    // Kinds 1 to 3 leave the data empty and send the batch as add built it; kinds 0 and 4 have
    // already supplied their own bytes.
    if (data.isEmpty())
        data = batch.encoded();
    // Holds the contents of the files by name, so the comparison after the call notices a file
    // that was changed, added or removed.
    const QMap<QString, QByteArray> before = session.files();
    const auto answer = session.server.applyRequests(data, project, me);
    QVERIFY(!answer.ok());
    QCOMPARE(session.files(), before);
    // The file alone would not show an insert made in memory and not yet written, so the loaded
    // project is checked as well.
    QVERIFY(!names(session.site->jobEvents()).contains(QStringLiteral("Good")));
    QVERIFY(session.pushes->records.isEmpty());
}

// A batch of more requests than the service takes is refused for their count before any of
// them is read, whatever they are.
void TestServerBatchRequests::aBatchOfTooManyIsRefusedForItsCount()
{
    Session session;
    const QString project = session.site->uniqueIdentifier();
    QCborArray list;
    // The loop includes its upper bound and so gives one entry more than the limit, the smallest
    // list that is too long. The entries are bare numbers and not requests: an error that speaks
    // of the count shows that the count was looked at before the entries.
    for (qsizetype i = 0; i <= NetRequestBatch::MaxRequests; ++i)
        list.append(i);
    const QMap<QString, QByteArray> before = session.files();
    const auto answer = session.server.applyRequests(QCborValue(list).toCbor(), project, QStringLiteral("me"));
    QVERIFY(!answer.ok());
    // The message must give both the limit and the number received, here the limit plus one.
    QVERIFY2(answer.error().contains(QStringLiteral("at most %1 requests; this one carries %2").arg(NetRequestBatch::MaxRequests).arg(list.size())),
             qPrintable(answer.error()));
    QCOMPARE(session.files(), before);
    QVERIFY(session.pushes->records.isEmpty());
}

// Design repeats daily `count` times, its own included, from a fixed day; the change of its
// dates the calendar sends.
QByteArray repeatDaily(Session &session, qint64 count)
{
    auto daily = std::make_shared<RecurrenceEvent>();
    daily->setFrequency(QStringLiteral("daily"));
    daily->setInterval(1);
    daily->setCount(count);
    // Sets only the rule. No repeat exists yet; the repeats come when the returned change is
    // served, so a test can still find the event without any after a refusal. A count of 3 gives
    // two repeats, since the event is the first occurrence itself.
    session.design->setRecurrences({daily});
    const QDateTime start(QDate(2009, 3, 2), QTime(9, 0), Qt::UTC);
    return KeyedArchiver::archivedDictionary({{K::ICalStartDate, start}, {K::ICalEndDate, start.addSecs(3600)}});
}

// Where the long notes a change's repeats carry come from.
enum LongNotes { NoNotes, NotesStored, NotesSentBefore, NotesInTheChange };

// Each row gives the number of requests that send Design's rules, then the number that change its
// dates, where the long notes come from, whether the project is loaded, and whether the batch is
// expected to be taken.
void TestServerBatchRequests::aBatchIsWeighedWithTheRepeatsItRemakes_data()
{
    QTest::addColumn<int>("rules");
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("notes");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("taken");
    QTest::newRow("one change making 999 repeats") << 0 << 1 << int(NoNotes) << true << true;
    // The first change makes 999 repeats, and each of the other two takes out 999 and makes 999
    // again: 999 + 2 x 1,998 = 4,995 pushes for repeats from a batch of only three requests.
    QTest::newRow("three changes: 999 made, taken out and made again twice") << 0 << 3 << int(NoNotes) << true << false;
    QTest::newRow("rules sent, then two changes") << 1 << 2 << int(NoNotes) << true << false;
    // This row and the next two hold the same single change as the first row, which is taken. Only
    // the notes differ, so it is the size of the repeats and not their number that gets the batch
    // refused.
    QTest::newRow("one change whose repeats carry long notes") << 0 << 1 << int(NotesStored) << true << false;
    QTest::newRow("one change after a request setting long notes") << 0 << 1 << int(NotesSentBefore) << true << false;
    QTest::newRow("one change setting long notes") << 0 << 1 << int(NotesInTheChange) << true << false;
    // No dates are changed here, so the requests that send rules must be weighed for the repeats
    // they remake as well. The weighing must also work for a project that is not in the tables
    // when the batch arrives.
    QTest::newRow("five rules sent, the project not loaded") << 5 << 0 << int(NoNotes) << false << false;
}

// Each repeat a change takes out or makes is pushed on its own, and a batch's pushes are all
// queued at once: a batch whose repeats pass the limits is refused whole before any of it is
// served, so that the pass sends it in parts, and no batch taken overflows what its
// requester is sent. A repeat carries the notes its event has when it is made.
void TestServerBatchRequests::aBatchIsWeighedWithTheRepeatsItRemakes()
{
    QFETCH(int, rules);
    QFETCH(int, changes);
    QFETCH(int, notes);
    QFETCH(bool, loaded);
    QFETCH(bool, taken);
    Session session;
    const QString me = QStringLiteral("me");
    const QString project = session.site->uniqueIdentifier();
    const QString design = session.id(session.design);
    // Bounded to 999 repeats.
    QByteArray change = repeatDaily(session, 1000000000);
    // Copied into each of 999 repeats, 10,000 characters come to nearly ten million.
    const QString longNotes(10000, QLatin1Char('n'));
    if (notes == NotesStored)
        session.design->setJobEventNotes(longNotes);
    if (notes == NotesInTheChange) {
        // The change is an archive, so it is unpacked, given the notes and packed again. The event
        // itself has no long notes in this row: weighing the repeats by what the event holds
        // before the batch would miss them.
        QVariantMap dates = *KeyedUnarchiver::unarchivedDictionary(change);
        dates.insert(K::ICalDescription, longNotes);
        change = KeyedArchiver::archivedDictionary(dates);
    }
    NetRequestBatch batch;
    // Must come before the change of dates, because a repeat takes the notes its event has when it
    // is made. Weighing has to take account of earlier requests in the same batch, though none of
    // them has been served yet.
    if (notes == NotesSentBefore)
        batch.add<NetServerOps::jobEventWithId>(design, QString(), project, QVariant(longNotes), K::JobEventNotes, me);
    for (int i = 0; i < rules; ++i) {
        // Sends back the rule that repeatDaily has already set, so each such request asks for the
        // same repeats again.
        batch.add<NetServerOps::jobEventWithId>(design, QString(), project, QVariant(KeyedArchiver::archivedObjects(session.design->recurrences())),
                                                K::RecurrencesData, me);
    }
    for (int i = 0; i < changes; ++i)
        batch.add<NetServerOps::processChanges>(change, design, project, me);
    if (!loaded) {
        // As after a restart: neither the project nor its events are in the tables.
        Project::removeProject(session.site.get());
        // The session keeps its own pointers, so its project and events can still be read in the
        // checks below.
        JobEventGroup::removeAllJobEvents();
    }
    const QMap<QString, QByteArray> before = session.files();
    const auto answer = session.server.applyRequests(batch.encoded(), project, me);
    if (taken) {
        QVERIFY2(answer.ok(), qPrintable(answer.error()));
        QCOMPARE(answer.value().toList(), QVariantList(batch.size(), true));
        // One less than the limit, because the event counts as the first occurrence. With 999
        // repeats, the batch gives 999 inserts, one replacement of the event and one push of the
        // project, 1,001 in all.
        QCOMPARE(session.design->recurrenceJobEventIds().size(), RecurringJobEvents::MaxOccurrences - 1);
        // The repeats and the event, then the project once.
        QCOMPARE(session.pushes->operations().size(), qsizetype(RecurringJobEvents::MaxOccurrences) + 1);
        QCOMPARE(session.pushes->operations().last(), QStringLiteral("projectChanged:inClientWithId:"));
        // What a repeat is weighed at bounds what its push carries.
        qsizetype inserts = 0;
        for (const RecordingPushes::Record &push : std::as_const(session.pushes->records)) {
            // Compares only the beginning, so that inserts with and without the moreComing part
            // both count.
            if (!push.operation.startsWith(QStringLiteral("insertInJobEvents:")))
                continue;
            ++inserts;
            QVERIFY(QCborValue(push.arguments).toCbor().size() < 4096);
        }
        QCOMPARE(inserts, RecurringJobEvents::MaxOccurrences - 1);
        return;
    }
    QVERIFY(!answer.ok());
    // Two limits can refuse a batch, and each has its own wording: rows with long notes must meet
    // the one on size, the others the one on the number of pushes. Checking the text keeps a row
    // from passing because the wrong limit was met.
    QVERIFY2(answer.error().contains(notes != NoNotes ? QStringLiteral("with the repeats its changes make")
                                                      : QStringLiteral("one each repeat its changes take out or make")),
             qPrintable(answer.error()));
    QCOMPARE(session.files(), before);
    // Together with the unchanged files and the empty list of pushes, this shows that the refusal
    // came before the first request was served, even one that would be taken by itself. Three
    // events at the top level are those the session began with.
    QVERIFY(session.design->recurrenceJobEventIds().isEmpty());
    QCOMPARE(session.site->jobEvents().size(), 3);
    QVERIFY(session.pushes->records.isEmpty());
}

// The requests that settle or reopen a project. Paying settles it with the last of three and
// removing with the last of two; each other kind starts from a settled project, which its
// first request reopens and its second leaves open.
enum StatusRequests { Paying, Unpaying, InsertingCopies, InsertingOfType, InsertingWithDictionary, Replacing, Removing, ChangingDates };

// True for the kinds that begin with an open project and end with a settled one. The others go the
// opposite way, so this one answer gives the status expected both before and after the requests.
bool settles(int kind)
{
    return kind == Paying || kind == Removing;
}

using StatusRequest = std::function<void(NetRequestBatch &)>;

// Brings the session's project into the starting state for the kind, then returns closures that
// each add one request. The same list can so be put into one batch or sent request by request. The
// project is changed directly, without requests, so call this before anything is sent or compared.
QList<StatusRequest> statusRequests(Session &session, int kind)
{
    const QString me = QStringLiteral("me");
    const QString project = session.site->uniqueIdentifier();
    QList<StatusRequest> requests;
    if (kind == Paying) {
        for (const JobEventPtr &event : {session.design, session.phase, session.parts}) {
            // The closures run after this function has returned, so they hold their values as
            // copies, and the identifier is read now and not when the request is added.
            requests.append([=, identifier = session.id(event)](NetRequestBatch &batch) {
                batch.add<NetServerOps::jobEventWithId>(identifier, QString(), project, QVariant(qint64(JobEventGroup::Paid)), K::JobEventPaid, me);
            });
        }
        return requests;
    }
    if (kind == Removing) {
        // Phase is paid beforehand and stays. Once Design and Parts are removed, nothing unpaid is
        // left, so the second removal settles the project.
        session.phase->setJobEventPaid(JobEventGroup::Paid);
        for (const JobEventPtr &event : {session.design, session.parts}) {
            requests.append([=, identifier = session.id(event)](NetRequestBatch &batch) {
                // The index is -1 here, while other removals in these tests give the event's
                // position; the event is found by its identifier.
                batch.add<NetServerOps::removeInJobEvents>(identifier, qint64(-1), QString(), project, me);
            });
        }
        return requests;
    }
    for (const JobEventPtr &event : {session.design, session.phase, session.parts})
        event->setJobEventPaid(JobEventGroup::Paid);
    // Brings the status in line with the three paid events, so that the project is settled before
    // the first request. The tests that depend on it check this before or after sending.
    session.site->updateProjectStatus();
    if (kind == ChangingDates) {
        // The repeats the first change makes are unbilled; the second change makes none.
        const QByteArray change = repeatDaily(session, 3);
        // Only Design has the rule: three occurrences with its own, so the first change makes two
        // repeats. Parts gets the same dates and has no rule to repeat by.
        for (const JobEventPtr &event : {session.design, session.parts}) {
            requests.append(
                [=, identifier = session.id(event)](NetRequestBatch &batch) { batch.add<NetServerOps::processChanges>(change, identifier, project, me); });
        }
        return requests;
    }
    // For the kinds that insert, the two events serve only to give two requests and, where a name
    // is sent, names such as "Design again"; the events themselves are left as they are.
    for (const JobEventPtr &event : {session.design, session.parts}) {
        const QString name = event->jobEventName() + QStringLiteral(" again");
        // The event's own values with only the payment state changed, so a replacement reopens the
        // project through that one difference. Only the default branch uses it.
        QVariantMap unpaid = event->dictionary();
        unpaid.insert(K::JobEventPaid, qint64(JobEventGroup::Unbilled));
        switch (kind) {
        case Unpaying:
            requests.append([=, identifier = session.id(event)](NetRequestBatch &batch) {
                batch.add<NetServerOps::jobEventWithId>(identifier, QString(), project, QVariant(qint64(JobEventGroup::Unbilled)), K::JobEventPaid, me);
            });
            break;
        case InsertingCopies:
            requests.append([=, spec = newSpec(JobEventGroup::TimedType, name, 10)](NetRequestBatch &batch) {
                batch.add<NetServerOps::insertJobEventOnServer>(spec, QString(), qint64(-1), project, me);
            });
            break;
        case InsertingOfType:
            requests.append([=](NetRequestBatch &batch) {
                batch.add<NetServerOps::insertInJobEvents>(qint64(JobEventGroup::TimedType), qint64(-1), QString(), project, me);
            });
            break;
        case InsertingWithDictionary:
            requests.append([=](NetRequestBatch &batch) {
                batch.add<NetServerOps::insertJobEventOfTypeOnServer>(qint64(JobEventGroup::TimedType), QVariant(QVariantMap{{K::JobEventName, name}}),
                                                                      QString(), project, me);
            });
            break;
        // Only Replacing gets here: Paying, Removing and ChangingDates have returned above, and
        // the other kinds have their own cases.
        default:
            requests.append([=, identifier = session.id(event), type = qint64(event->jobEventType())](NetRequestBatch &batch) {
                batch.add<NetServerOps::replaceJobEventWithId>(identifier, type, QVariant(unpaid), QString(), project, me);
            });
            break;
        }
    }
    return requests;
}

// Each request sent on its own, as the interface sends it: what the service answered.
QVariantList answersAlone(Session &session, const QList<StatusRequest> &requests)
{
    QVariantList answers;
    for (const StatusRequest &add : requests) {
        // The batch serves only to turn the request into a selector and its arguments. It is not
        // sent as a batch: the pair taken out of it goes through the connection as a single call.
        NetRequestBatch one;
        add(one);
        const NetRequestBatch::Request &request = one.requests().first();
        const NetOutcome outcome = session.connection->call(request.selector, request.arguments);
        // A failed call gives a list holding just the error, which cannot equal the expected list
        // of booleans, so the comparison in the test fails and shows the error's text.
        if (outcome.failed())
            return {outcome.error};
        answers.append(outcome.result.toBool());
    }
    return answers;
}

void TestServerBatchRequests::aStatusTheEventsChangeReachesEveryClient_data()
{
    QTest::addColumn<bool>("batched");
    QTest::addColumn<int>("kind");
    // Eight kinds are sent alone and five of them batched as well, which makes 13 rows.
    const QList<std::pair<const char *, int>> kinds{{"the last unpaid event paid", Paying},
                                                    {"a paid event unpaid", Unpaying},
                                                    {"an event added to a settled project", InsertingCopies},
                                                    {"an event of a type added", InsertingOfType},
                                                    {"an event of a dictionary added", InsertingWithDictionary},
                                                    {"a paid event replaced by an unpaid one", Replacing},
                                                    {"the unpaid events removed", Removing},
                                                    {"a paid event's dates changed, its rule making unbilled repeats", ChangingDates}};
    for (const auto &[name, kind] : kinds) {
        QTest::addRow("%s, alone", name) << false << kind;
        // Only these may be sent in a batch.
        if (kind == Paying || kind == Unpaying || kind == InsertingCopies || kind == Removing || kind == ChangingDates)
            QTest::addRow("%s, batched", name) << true << kind;
    }
}

// The project lists show a project's status, which its events settle or reopen: each request
// pushes the project to every client, a batch once, its last copy with the status the events
// give it; the events' pushes reach every client as well.
void TestServerBatchRequests::aStatusTheEventsChangeReachesEveryClient()
{
    QFETCH(bool, batched);
    QFETCH(int, kind);
    Session session(Session::Service::Network);
    RemoteClient other(*session.services, ServiceFixture::Transport::InProcess, QStringLiteral("other"), QStringLiteral("Bob"));
    QVERIFY(other.registered);
    const QString project = session.site->uniqueIdentifier();
    const QList<StatusRequest> requests = statusRequests(session, kind);
    // Confirms the starting status, which is the opposite of the one expected at the end. Without
    // this, a project that was in the final state from the start would pass.
    QCOMPARE(session.site->projectStatus(), settles(kind) ? int(Project::Open) : int(Project::Settled));
    if (batched) {
        NetRequestBatch all;
        for (const StatusRequest &add : requests)
            add(all);
        const auto answer = session.server.applyRequests(all.encoded(), project, QStringLiteral("me"));
        QVERIFY2(answer.ok(), qPrintable(answer.error()));
        QCOMPARE(answer.value().toList(), QVariantList(requests.size(), true));
    } else {
        QCOMPARE(answersAlone(session, requests), QVariantList(requests.size(), true));
    }
    const int expected = settles(kind) ? int(Project::Settled) : int(Project::Open);
    QCOMPARE(session.site->projectStatus(), expected);
    // Status is checked in memory and in the saved file, since a change could reach one and not
    // the other.
    QCOMPARE(session.stored(session.site).value(ProjectKeys::ProjectStatus).toInt(), expected);
    const QString changed = QStringLiteral("projectChanged:inClientWithId:");
    for (const RecordingPushes *pushes : {session.pushes.get(), other.pushes.get()}) {
        // Sent alone, each request pushes the project even when its status stays the same. Paying
        // gives three such pushes, though only the third settles it; the same three in a batch
        // give one.
        QCOMPARE(pushes->operations().count(changed), batched ? 1 : requests.size());
        // Searched from the end, because requests sent alone leave several copies and the earlier
        // ones may show a status since replaced. The count checked above guarantees that there is
        // one to find.
        const auto pushed = std::find_if(pushes->records.crbegin(), pushes->records.crend(), [&](const auto &record) { return record.operation == changed; });
        const std::shared_ptr<ProjectSpec> copy
            = NetClientPayloads::object<ProjectSpec>(pushed->arguments.at(0).toByteArray(), ProjectSpec::archiveClassNames());
        QVERIFY(copy);
        QCOMPARE(copy->uniqueIdentifier(), project);
        QCOMPARE(copy->projectStatus(), expected);
    }
    // The events' own pushes reach the other client as they reach the requester, so that its
    // job event list follows too.
    const auto eventPushes = [&](const RecordingPushes &pushes) {
        QList<std::pair<QString, QCborArray>> records;
        for (const RecordingPushes::Record &record : pushes.records) {
            // Pushes of the project were checked above; everything else is kept with its arguments
            // and in its order.
            if (record.operation != changed)
                records.append({record.operation, record.arguments});
        }
        return records;
    };
    // Two empty lists would be equal too, so the requester must be seen to have received something
    // before the lists are compared.
    QVERIFY(!eventPushes(*session.pushes).isEmpty());
    QCOMPARE(eventPushes(*other.pushes), eventPushes(*session.pushes));
}

void TestServerBatchRequests::changesOfAClientOthersDoNotSeeReachNoOneElse_data()
{
    QTest::addColumn<bool>("batched");
    QTest::newRow("alone") << false;
    QTest::newRow("batched") << true;
}

// A client kept from the workgroup is seen by no other user: the changes of its projects'
// events, and the projects, reach the requester alone.
void TestServerBatchRequests::changesOfAClientOthersDoNotSeeReachNoOneElse()
{
    QFETCH(bool, batched);
    Session session(Session::Service::Network);
    RemoteClient other(*session.services, ServiceFixture::Transport::InProcess, QStringLiteral("other"), QStringLiteral("Bob"));
    QVERIFY(other.registered);
    // Must be set before the first request, since any push sent while the client was still
    // available could reach the other user.
    session.ann->setClientAvailable(false);
    const QList<StatusRequest> requests = statusRequests(session, InsertingCopies);
    if (batched) {
        NetRequestBatch all;
        for (const StatusRequest &add : requests)
            add(all);
        const auto answer = session.server.applyRequests(all.encoded(), session.site->uniqueIdentifier(), QStringLiteral("me"));
        QVERIFY2(answer.ok(), qPrintable(answer.error()));
        QCOMPARE(answer.value().toList(), QVariantList(requests.size(), true));
    } else {
        QCOMPARE(answersAlone(session, requests), QVariantList(requests.size(), true));
    }
    QCOMPARE(session.pushes->operations().count(QStringLiteral("projectChanged:inClientWithId:")), batched ? 1 : requests.size());
    // Each of the two inserts gives one push of its own. With the project's pushes that makes
    // three when batched and four when sent alone, so the requester loses nothing by the client
    // being hidden.
    QCOMPARE(session.pushes->records.size(), (batched ? 1 : requests.size()) + requests.size());
    // Lets pending events run first, so that a push still on its way to the other client would be
    // recorded before the list is found empty.
    QCoreApplication::processEvents();
    QVERIFY(other.pushes->records.isEmpty());
}

void TestServerBatchRequests::aStatusPushAnswersNoRequest_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("paying") << int(Paying);
    QTest::newRow("unpaying") << int(Unpaying);
    QTest::newRow("inserting a copy") << int(InsertingCopies);
    QTest::newRow("inserting of a type") << int(InsertingOfType);
    QTest::newRow("inserting of a dictionary") << int(InsertingWithDictionary);
    QTest::newRow("replacing") << int(Replacing);
    QTest::newRow("removing") << int(Removing);
    QTest::newRow("changing dates") << int(ChangingDates);
}

// A request is answered by its own push, whether or not it also changed the project's
// status: a receiver that refuses that push has every request refused alike.
void TestServerBatchRequests::aStatusPushAnswersNoRequest()
{
    QFETCH(int, kind);
    Session session;
    const QList<StatusRequest> requests = statusRequests(session, kind);
    // Takes whatever arguments a push has, so the same handler fits all three operations below.
    const auto refuse = [](NetPushContext &, const auto &...) { return false; };
    // Picks the push that answers the request: an insert for the three inserting kinds, a removal
    // for Removing, and a replacement for the rest, the change of dates included. The project's
    // own push keeps its handler.
    if (kind == InsertingCopies || kind == InsertingOfType || kind == InsertingWithDictionary)
        session.connection->pushes().handle<NetClientOps::insertInJobEvents>(refuse);
    else if (kind == Removing)
        session.connection->pushes().handle<NetClientOps::removeInJobEvents>(refuse);
    else
        session.connection->pushes().handle<NetClientOps::replaceJobEventWithId>(refuse);
    // Were the project's push, which is not refused, allowed to answer the request, some of these
    // would come back true.
    QCOMPARE(answersAlone(session, requests), QVariantList(requests.size(), false));
    // The refusal touches only the answer: the project is still pushed once for each request.
    QCOMPARE(session.pushes->operations().count(QStringLiteral("projectChanged:inClientWithId:")), requests.size());
}
void TestServerBatchRequests::theProjectsTotalsFollowEachEventRequest_data()
{
    QTest::addColumn<QString>("request");
    // These texts are also the keys of the table of requests in the test and must match them
    // exactly. A name without an entry yields an empty function, and calling that throws
    // std::bad_function_call.
    for (const char *request : {"a flat fee added", "a flat fee added to the group", "the rate of a child changed", "a child timed anew", "a child replaced",
                                "a child removed", "a top-level event removed", "a child paid"})
        QTest::newRow(request) << QString::fromLatin1(request);
}

// The project lists show each project's earnings and the balance of its unbilled work: every
// request that changes them pushes the project, whether or not its status changed.
void TestServerBatchRequests::theProjectsTotalsFollowEachEventRequest()
{
    QFETCH(QString, request);
    Session session(Session::Service::Network);
    RemoteClient other(*session.services, ServiceFixture::Transport::InProcess, QStringLiteral("other"), QStringLiteral("Bob"));
    QVERIFY(other.registered);
    // Given to Parts and written before the starting totals are read below, so that this
    // preparation is not taken for an effect of the request.
    session.parts->takeValueForKey(qint64(2), K::Quantity);
    session.site->writeProjectToDisk();
    const QString me = QStringLiteral("me");
    const QString project = session.site->uniqueIdentifier();
    const QString phase = session.id(session.phase);
    const QDateTime nine(QDate(2009, 3, 2), QTime(9, 0), Qt::LocalTime);
    // The fee's own values with only the rate changed, so the replacement differs from the event
    // in nothing else.
    QVariantMap dearer = session.fee->dictionary();
    dearer.insert(K::JobEventRate, 250.0);
    // The closures refer to this function's variables, which works because they are called before
    // it returns; they must not be kept longer. This differs from statusRequests, which copies its
    // values since its closures leave the function.
    const QHash<QString, std::function<void(NetRequestBatch &)>> requests{
        {QStringLiteral("a flat fee added"),
         [&](NetRequestBatch &batch) {
             batch.add<NetServerOps::insertJobEventOnServer>(newSpec(JobEventGroup::FlatRateType, QStringLiteral("Permit"), 250), QString(), qint64(-1),
                                                             project, me);
         }},
        {QStringLiteral("a flat fee added to the group"),
         [&](NetRequestBatch &batch) {
             batch.add<NetServerOps::insertJobEventOnServer>(newSpec(JobEventGroup::FlatRateType, QStringLiteral("Permit"), 250), phase, qint64(-1), project,
                                                             me);
         }},
        {QStringLiteral("the rate of a child changed"),
         [&](NetRequestBatch &batch) {
             batch.add<NetServerOps::jobEventWithId>(session.id(session.draft), phase, project, QVariant(90.0), K::JobEventRate, me);
         }},
        {QStringLiteral("a child timed anew"),
         [&](NetRequestBatch &batch) {
             // Three hours, from nine to twelve. This request names no parent, unlike the others
             // that address a child of the group.
             batch.add<NetServerOps::processChanges>(KeyedArchiver::archivedDictionary({{K::ICalStartDate, nine}, {K::ICalEndDate, nine.addSecs(3 * 3600)}}),
                                                     session.id(session.draft), project, me);
         }},
        {QStringLiteral("a child replaced"),
         [&](NetRequestBatch &batch) {
             batch.add<NetServerOps::replaceJobEventWithId>(session.id(session.fee), qint64(JobEventGroup::FlatRateType), QVariant(dearer), phase, project, me);
         }},
        {QStringLiteral("a child removed"),
         [&](NetRequestBatch &batch) { batch.add<NetServerOps::removeInJobEvents>(session.id(session.fee), qint64(1), phase, project, me); }},
        {QStringLiteral("a top-level event removed"),
         [&](NetRequestBatch &batch) { batch.add<NetServerOps::removeInJobEvents>(session.id(session.parts), qint64(2), QString(), project, me); }},
        {QStringLiteral("a child paid"),
         [&](NetRequestBatch &batch) {
             batch.add<NetServerOps::jobEventWithId>(session.id(session.fee), phase, project, QVariant(qint64(JobEventGroup::Paid)), K::JobEventPaid, me);
         }},
    };
    const double earnings = session.site->projectEarnings();
    const double balance = session.site->projectBalance();
    QCOMPARE(answersAlone(session, {requests.value(request)}), QVariantList{true});
    // Guards the row itself: a request that left both totals as they were would say nothing about
    // pushes for changed totals. A change in one of them is enough.
    QVERIFY(session.site->projectEarnings() != earnings || session.site->projectBalance() != balance);
    // The project was open and stays so, which means that the push checked below cannot be owed to
    // a change of status.
    QCOMPARE(session.site->projectStatus(), int(Project::Open));

    const QString changed = QStringLiteral("projectChanged:inClientWithId:");
    // The requester after the event's own push, so a list that reloads on it sees the event,
    // and every other client.
    QCOMPARE(session.pushes->operations().last(), changed);
    for (const RecordingPushes *pushes : {session.pushes.get(), other.pushes.get()}) {
        QCOMPARE(pushes->operations().count(changed), 1);
        // The count above shows that there is exactly one such push, so the direction of the
        // search does not matter here.
        const auto pushed = std::find_if(pushes->records.cbegin(), pushes->records.cend(), [&](const auto &record) { return record.operation == changed; });
        const std::shared_ptr<ProjectSpec> copy
            = NetClientPayloads::object<ProjectSpec>(pushed->arguments.at(0).toByteArray(), ProjectSpec::archiveClassNames());
        QVERIFY(copy);
        QCOMPARE(copy->uniqueIdentifier(), project);
        QCOMPARE(copy->projectEarnings(), session.site->projectEarnings());
        QCOMPARE(copy->projectBalance(), session.site->projectBalance());
        QCOMPARE(copy->projectStatus(), int(Project::Open));
    }
}

void TestServerBatchRequests::aBatchPushesTheStatusItLeavesOnce_data()
{
    QTest::addColumn<int>("flips");
    // The requests start at index 0 by making Design unpaid and alternate from there. The last of
    // 999 has index 998, which is even, and leaves the project open; the last of 1,000 has index
    // 999 and leaves it settled, as it began.
    QTest::newRow("999 flips, leaving it open") << 999;
    QTest::newRow("1,000 flips, leaving it settled") << 1000;
}

// A batch that settles and reopens a project with each request pushes every client the
// status it leaves once, after the batch's other pushes, and nothing when it leaves the
// status it found.
void TestServerBatchRequests::aBatchPushesTheStatusItLeavesOnce()
{
    QFETCH(int, flips);
    Session session(Session::Service::Network);
    RemoteClient other(*session.services, ServiceFixture::Transport::InProcess, QStringLiteral("other"), QStringLiteral("Bob"));
    QVERIFY(other.registered);
    const QString me = QStringLiteral("me");
    const QString project = session.site->uniqueIdentifier();
    // Phase and Parts stay paid throughout, so Design alone decides the status and each request
    // flips it.
    for (const JobEventPtr &event : {session.design, session.phase, session.parts})
        event->setJobEventPaid(JobEventGroup::Paid);
    session.site->updateProjectStatus();
    QCOMPARE(session.site->projectStatus(), int(Project::Settled));
    NetRequestBatch batch;
    for (int i = 0; i < flips; ++i) {
        const qint64 paid = i % 2 == 0 ? JobEventGroup::Unbilled : JobEventGroup::Paid;
        batch.add<NetServerOps::jobEventWithId>(session.id(session.design), QString(), project, QVariant(paid), K::JobEventPaid, me);
    }
    const auto answer = session.server.applyRequests(batch.encoded(), project, me);
    QVERIFY2(answer.ok(), qPrintable(answer.error()));
    // An odd number of flips ends on an unpaid Design, an even number on a paid one.
    const bool open = flips % 2 == 1;
    QCOMPARE(session.site->projectStatus(), open ? int(Project::Open) : int(Project::Settled));
    const QString changed = QStringLiteral("projectChanged:inClientWithId:");
    // Once, as every batch that changed the events pushes the project, with the status left.
    for (const RecordingPushes *pushes : {session.pushes.get(), other.pushes.get()}) {
        // Exactly one push in both rows, including the one that ends with the status it started
        // from. Pushing the project per request would give 999 or 1,000.
        QCOMPARE(pushes->operations().count(changed), 1);
        QCOMPARE(pushes->operations().last(), changed);
        const auto copy = NetClientPayloads::object<ProjectSpec>(pushes->records.last().arguments.at(0).toByteArray(), ProjectSpec::archiveClassNames());
        QVERIFY(copy);
        QCOMPARE(copy->projectStatus(), open ? int(Project::Open) : int(Project::Settled));
    }
}

// Supplies a main function with a QCoreApplication, so the tests run without a display. The moc
// file is included after it because the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestServerBatchRequests)
#include "tst_serverbatchrequests.moc"
