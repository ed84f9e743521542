#include "tests/network/NetTestSupport.h"

#include "calendar/journal/SyncJournal.h"
#include "calendar/sync/CalendarPull.h"
#include "calendar/sync/CalendarPush.h"
#include "calendar/sync/PullCache.h"
#include "calendar/sync/SyncItems.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/plist/KeyedArchiver.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/projects/Project.h"
#include "network/client/NetClientGateway.h"
#include "network/wire/NetRequestBatch.h"
#include "transfer/ValueCopies.h"
#include "transfer/calendar/JUVCalendar.h"
#include "transfer/calendar/SyncRecordKeys.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// New timed events of the project, inserted by one batch as a pull sends them; the one at
// misfitAt names a project that is not the batch's (and does not exist).
NetRequestBatch inserts(const QString &projectId, const QString &clientId, int count, QStringList *identifiers, int misfitAt = -1)
{
    NetRequestBatch batch;
    for (int i = 0; i < count; ++i) {
        JobEventPtr made = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        made->setJobEventName(u"Meeting %1"_s.arg(i));
        identifiers->append(made->uniqueIdentifier());
        batch.add<NetServerOps::insertJobEventOnServer>(KeyedArchiver::archivedData(*jobEventSpec(*made)), QString(), qint64(-1),
                                                        i == misfitAt ? u"no-such-project"_s : projectId, clientId);
    }
    return batch;
}

// How many of the project's stored events each identifier names.
QList<int> storedCounts(const QString &projectId, const QStringList &identifiers)
{
    const ProjectPtr stored = Project::loadProjectWithId(projectId);
    QHash<QString, int> counts;
    if (stored) {
        for (const JobEventPtr &event : stored->jobEvents())
            ++counts[event->uniqueIdentifier()];
    }
    QList<int> found;
    for (const QString &identifier : identifiers)
        found.append(counts.value(identifier));
    return found;
}

// A calendar "Work" of a calendar store in a folder of its own, and an empty journal.
struct WorkCalendar
{
    WorkCalendar()
    {
        Defaults::standard().setValue(CalendarStore::kDirectoryDefaultsKey, folder.path());
        CalendarStore::resetSharedCalendarStore();
        SyncJournal::resetShared();
        if (const auto made = CalendarStore::sharedCalendarStore().addCalendar(u"Work"_s))
            identifier = made->identifier;
    }
    ~WorkCalendar()
    {
        SyncJournal::resetShared();
        CalendarStore::resetSharedCalendarStore();
        Defaults::standard().removeObjectForKey(CalendarStore::kDirectoryDefaultsKey);
    }
    QString filePath(const QString &name) const { return QDir(QDir(folder.path()).filePath(identifier)).filePath(name); }

    QTemporaryDir folder;
    QString identifier;
};

// A stored project that syncs with the calendar, over days of March 2009; its identifier,
// or none when it could not be written.
QString syncedProject(const QString &calendar, const QString &name, int firstDay, int lastDay)
{
    Project made;
    made.setProjectName(name);
    made.setProjectStartDate(QDateTime(QDate(2009, 3, firstDay), QTime(0, 0)));
    made.setProjectDueDate(QDateTime(QDate(2009, 3, lastDay), QTime(0, 0)));
    made.setSyncWithiCal(true);
    made.setCalendarIdentifier(calendar);
    return made.writeProjectToDisk() ? made.uniqueIdentifier() : QString();
}

// Two projects' stored events, one each, and their journal entries in the calendar: new
// events, or edits of events whose items another program deleted.
struct PushedEvents
{
    QStringList projects;
    QStringList events;
};

PushedEvents journalledEvents(const NetClientGateway &gateway, const QString &calendar, SyncRecord::ChangeType change)
{
    PushedEvents pushed;
    for (int i = 0; i < 2; ++i) {
        Project project;
        project.setProjectName(u"Pushed %1"_s.arg(i));
        if (!project.writeProjectToDisk())
            return {};
        pushed.projects.append(project.uniqueIdentifier());
        JobEventPtr made = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        made->setJobEventName(u"Visit %1"_s.arg(i));
        made->setJobEventStartDate(QDateTime(QDate(2009, 3, 2 + i), QTime(9, 0), QTimeZone::utc()));
        made->setJobEventEndDate(QDateTime(QDate(2009, 3, 2 + i), QTime(10, 0), QTimeZone::utc()));
        pushed.events.append(made->uniqueIdentifier());
        NetRequestBatch insert;
        insert.add<NetServerOps::insertJobEventOnServer>(KeyedArchiver::archivedData(*jobEventSpec(*made)), QString(), qint64(-1), project.uniqueIdentifier(),
                                                         gateway.clientId());
        if (SyncItems::carryOut(gateway, insert, project.uniqueIdentifier()) != QList<bool>{true})
            return {};
        const SyncRecordPtr record = SyncJournal::shared().syncRecordWithIdentifier(made->uniqueIdentifier());
        if (change == SyncRecord::JobEventModify)
            record->setValue(u"deleted-item-%1"_s.arg(i), SyncRecordKeys::CalEventID);
        record->changedValue(made->jobEventName(), SyncRecordKeys::Summary);
        record->changedValue(made->jobEventStartDate(), SyncRecordKeys::StartDate);
        record->changedValue(made->jobEventEndDate(), SyncRecordKeys::EndDate);
        record->changedValue(project.uniqueIdentifier(), SyncRecordKeys::ProjectIdentifier);
        record->changedValue(calendar, SyncRecordKeys::Calendar);
        record->setChangeType(change);
        record->setEntityName(SyncRecordKeys::EventEntity);
    }
    return pushed;
}

} // namespace

// What a calendar pass sends the data service in its own process over loopback TLS: a
// project's many requests in batches the service takes, and none of them twice.
class TestSyncBatches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void manyRequestsGoInBatchesTheServiceTakes();
    void aBatchLeftUnansweredIsNotSentAgain();
    void aRefusedBatchIsSentAgainInHalves();
    void manyLinksGoInRequestsTheServiceTakes();
    void aPullLeftUnansweredSendsNoFurtherBatch();
    void aPullWithoutItsProjectsIsNotSettled_data();
    void aPullWithoutItsProjectsIsNotSettled();
    void aPushLeftUnansweredSendsNoFurtherRequest_data();
    void aPushLeftUnansweredSendsNoFurtherRequest();

private:
    QProcess m_service;
    quint16 m_port = 0;
    QString m_projectId;
    std::unique_ptr<NetClientConnection> m_connection;
    std::unique_ptr<RecordingPushes> m_pushes;
    // The operation of each answer the client read, in order.
    QStringList m_answered;
};

void TestSyncBatches::initTestCase()
{
    JobEventSpecFactory::registerArchiveClasses();
    Project project;
    project.setProjectName(u"Calendar"_s);
    QVERIFY(QDir().mkpath(Project::projectSavePath()));
    QVERIFY(project.writeProjectToDisk());
    m_projectId = project.uniqueIdentifier();
    QVERIFY(Defaults::standard().synchronize());
    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    m_port = startService(m_service, QString(), base);
    QVERIFY(m_port != 0);
}

void TestSyncBatches::init()
{
    NetTrustStore trust(NetTrustStore::defaultPath());
    QString error;
    std::unique_ptr<NetTransport> transport = netConnectToService(u"127.0.0.1"_s, m_port, trust, &error, 10'000);
    QVERIFY2(transport, qPrintable(error));
    m_connection = std::make_unique<NetClientConnection>(std::move(transport));
    QVERIFY(NetServerProxy(m_connection.get()).registerConnectedClient(registrationData(u"pass"_s)).valueOr(false));
    m_pushes = std::make_unique<RecordingPushes>(m_connection->pushes());
    m_answered.clear();
    connect(m_connection.get(), &NetClientConnection::frameRead, this, [this](bool isReply, const QString &operation, const QCborArray &) {
        if (isReply)
            m_answered.append(operation);
    });
}

void TestSyncBatches::cleanup()
{
    m_pushes.reset();
    m_connection.reset();
}

void TestSyncBatches::cleanupTestCase()
{
    m_service.terminate();
    QVERIFY(m_service.waitForFinished(10'000));
}

// More requests than the service takes in one batch: the pass sends them in as few batches
// as the service takes, each taken whole and written once, and every event is stored once.
void TestSyncBatches::manyRequestsGoInBatchesTheServiceTakes()
{
    const NetClientGateway gateway(m_connection.get(), u"pass"_s);
    QStringList identifiers;
    const int count = int(NetRequestBatch::MaxRequests) + 100;
    const NetRequestBatch batch = inserts(m_projectId, gateway.clientId(), count, &identifiers);

    const QList<bool> taken = SyncItems::carryOut(gateway, batch, m_projectId);
    QCOMPARE(taken, QList<bool>(count, true));
    QCOMPARE(m_answered, QStringList(2, u"applyRequests:inProjectWithId:from:"_s));
    QCOMPARE(storedCounts(m_projectId, identifiers), QList<int>(count, 1));
    // The requester heard of every insert and of the project once a batch, and is still
    // connected.
    QCOMPARE(m_pushes->operations().count(u"insertInJobEvents:inParentWithId:atIndex:inProjectWithId:"_s)
                 + m_pushes->operations().count(u"insertInJobEvents:inParentWithId:atIndex:inProjectWithId:moreComing:"_s),
             count);
    QCOMPARE(m_pushes->operations().count(u"projectChanged:inClientWithId:"_s), 2);
    QVERIFY(m_connection->isConnected());
}

// The answer to a batch the service carried out does not come in time: the pass sends
// neither it again, one request at a time, nor the batches after it, and counts them all
// as not taken. The next pass sends them again and each event is still stored once.
void TestSyncBatches::aBatchLeftUnansweredIsNotSentAgain()
{
    const NetClientGateway gateway(m_connection.get(), u"pass"_s);
    QStringList identifiers;
    const int count = int(NetRequestBatch::MaxRequests) + 50;
    const NetRequestBatch batch = inserts(m_projectId, gateway.clientId(), count, &identifiers);

    m_connection->setReplyTimeout(0);
    QCOMPARE(SyncItems::carryOut(gateway, batch, m_projectId), QList<bool>(count, false));
    m_connection->setReplyTimeout(NetClientConnection::DefaultReplyTimeout);
    // The answers the service sent meanwhile come before this one.
    QVERIFY(NetServerProxy(m_connection.get()).queryConnectedClient(gateway.clientId()).valueOr(false));
    QCOMPARE(m_answered, (QStringList{u"applyRequests:inProjectWithId:from:"_s, u"queryConnectedClient:"_s}));
    QList<int> firstBatchOnly(count, 0);
    std::fill(firstBatchOnly.begin(), firstBatchOnly.begin() + NetRequestBatch::MaxRequests, 1);
    QCOMPARE(storedCounts(m_projectId, identifiers), firstBatchOnly);

    // Sent again, the events the service holds are not taken twice.
    const QList<bool> again = SyncItems::carryOut(gateway, batch, m_projectId);
    QCOMPARE(again.first(NetRequestBatch::MaxRequests), QList<bool>(NetRequestBatch::MaxRequests, false));
    QCOMPARE(again.mid(NetRequestBatch::MaxRequests), QList<bool>(count - NetRequestBatch::MaxRequests, true));
    QCOMPARE(storedCounts(m_projectId, identifiers), QList<int>(count, 1));
}

// A batch the service refuses whole for one request it cannot carry: the pass sends it again
// in halves, the refused halves halved again, so that the one request goes alone and every
// other is taken in a few round trips rather than one each.
void TestSyncBatches::aRefusedBatchIsSentAgainInHalves()
{
    const NetClientGateway gateway(m_connection.get(), u"pass"_s);
    QStringList identifiers;
    const int count = int(NetRequestBatch::MaxRequests);
    constexpr int misfit = 700;
    const NetRequestBatch batch = inserts(m_projectId, gateway.clientId(), count, &identifiers, misfit);

    const QList<bool> taken = SyncItems::carryOut(gateway, batch, m_projectId);
    QList<bool> expected(count, true);
    expected[misfit] = false;
    QCOMPARE(taken, expected);
    // The whole, then at each of nine halvings a refused half and a taken one; the last
    // refused half is a pair, whose two requests go alone.
    QCOMPARE(m_answered.count(u"applyRequests:inProjectWithId:from:"_s), 19);
    QCOMPARE(m_answered.count(u"insertJobEventOnServer:inParentWithId:atIndex:inProjectWithId:from:"_s), 2);
    QCOMPARE(m_answered.size(), 21);
    QList<int> once(count, 1);
    once[misfit] = 0;
    QCOMPARE(storedCounts(m_projectId, identifiers), once);
}

// More events to link to calendar items than one request carries: the pass links them in as
// few requests, each written once, and hears which ones the project does not hold; with no
// answer, no link is sent again and every one counts as not linked.
void TestSyncBatches::manyLinksGoInRequestsTheServiceTakes()
{
    const NetClientGateway gateway(m_connection.get(), u"pass"_s);
    QStringList identifiers;
    const int count = int(NetRequestBatch::ChunkLinks) + 10;
    QCOMPARE(SyncItems::carryOut(gateway, inserts(m_projectId, gateway.clientId(), count, &identifiers), m_projectId), QList<bool>(count, true));
    identifiers.insert(3, u"no-such-event"_s);
    QStringList uids;
    for (qsizetype i = 0; i < identifiers.size(); ++i)
        uids.append(u"item-%1"_s.arg(i));
    m_answered.clear();
    m_pushes = std::make_unique<RecordingPushes>(m_connection->pushes());

    m_connection->setReplyTimeout(0);
    QCOMPARE(SyncItems::linkEvents(gateway, identifiers, uids, m_projectId), QList<bool>(identifiers.size(), false));
    m_connection->setReplyTimeout(NetClientConnection::DefaultReplyTimeout);
    QVERIFY(NetServerProxy(m_connection.get()).queryConnectedClient(gateway.clientId()).valueOr(false));
    QCOMPARE(m_answered, (QStringList{netSelector(NetServerOps::linkJobEventsWithIds::selector), u"queryConnectedClient:"_s}));
    m_answered.clear();
    m_pushes = std::make_unique<RecordingPushes>(m_connection->pushes());

    QList<bool> expected(identifiers.size(), true);
    expected[3] = false;
    QCOMPARE(SyncItems::linkEvents(gateway, identifiers, uids, m_projectId), expected);
    QCOMPARE(m_answered, QStringList(2, netSelector(NetServerOps::linkJobEventsWithIds::selector)));
    QCOMPARE(m_pushes->operations().count(netSelector(NetClientOps::replaceJobEventWithId::selector)), count);
    QCOMPARE(m_pushes->operations().count(u"projectChanged:inClientWithId:"_s), 2);
    const ProjectPtr stored = Project::loadProjectWithId(m_projectId);
    QVERIFY(stored);
    for (qsizetype i = 0; i < identifiers.size(); ++i) {
        const JobEventGroup *event = stored->jobEventForId(identifiers.at(i));
        QCOMPARE(event != nullptr, expected.at(i));
        if (event) {
            QCOMPARE(event->calEventID(), uids.at(i));
            QCOMPARE(event->iCalLinkType(), 1);
        }
    }
    QVERIFY(m_connection->isConnected());
}

// A first pull of a calendar into two projects, the first's events more than a batch, whose
// first batch the service carries out but does not answer in time: the pull sends no batch
// after it, neither the first project's nor the second's, for each would wait its whole
// time on a service that stopped answering, and tells the pass it is not done. The next
// pull brings the rest, and each occurrence is stored once.
void TestSyncBatches::aPullLeftUnansweredSendsNoFurtherBatch()
{
    const WorkCalendar calendar;
    QVERIFY(!calendar.identifier.isEmpty());
    const int count = int(NetRequestBatch::MaxRequests) + 5;
    QFile file(calendar.filePath(u"minutes.ics"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VEVENT\r\nUID:minutes\r\nSUMMARY:Tick\r\n"
               "DTSTART:20090302T090000Z\r\nDTEND:20090302T090100Z\r\nRRULE:FREQ=MINUTELY;COUNT="
               + QByteArray::number(count)
               + "\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:visit\r\nSUMMARY:Visit\r\nDTSTART:20090320T090000Z\r\nDTEND:20090320T100000Z\r\n"
                 "END:VEVENT\r\nEND:VCALENDAR\r\n");
    file.close();
    const QStringList projects{syncedProject(calendar.identifier, u"Early"_s, 1, 15), syncedProject(calendar.identifier, u"Late"_s, 16, 31)};
    QVERIFY(!projects.contains(QString()));
    JUVCalendar link(calendar.identifier, u"Work"_s);
    link.setProjectIds(projects);
    const NetClientGateway gateway(m_connection.get(), u"pass"_s);

    // From the first batch on, every request the pull sends.
    QStringList sentFromBatch;
    const QString batch = netSelector(NetServerOps::applyRequests::selector);
    const QMetaObject::Connection sent = connect(m_connection.get(), &NetClientConnection::requestSent, this, [&](const QString &operation) {
        if (operation == batch && sentFromBatch.isEmpty())
            m_connection->setReplyTimeout(0);
        if (operation == batch || !sentFromBatch.isEmpty())
            sentFromBatch.append(operation);
    });
    QVERIFY(!CalendarPull::refreshJobEventsFromCalendarStore(gateway, link, false));
    disconnect(sent);
    m_connection->setReplyTimeout(NetClientConnection::DefaultReplyTimeout);
    QCOMPARE(sentFromBatch, QStringList{batch});
    QVERIFY(NetServerProxy(m_connection.get()).queryConnectedClient(gateway.clientId()).valueOr(false));

    PullCache::shared().forgetAll();
    QVERIFY(CalendarPull::refreshJobEventsFromCalendarStore(gateway, link, false));
    const QList<int> expected{count, 1};
    for (int p = 0; p < 2; ++p) {
        const ProjectPtr stored = Project::loadProjectWithId(projects.at(p));
        QVERIFY(stored);
        QSet<QDateTime> starts;
        for (const JobEventPtr &event : stored->jobEvents()) {
            const auto timed = std::dynamic_pointer_cast<TimedJobEvent>(event);
            QVERIFY(timed);
            starts.insert(timed->jobEventStartDate());
        }
        QCOMPARE(stored->jobEvents().size(), expected.at(p));
        QCOMPARE(starts.size(), expected.at(p));
    }
}

void TestSyncBatches::aPullWithoutItsProjectsIsNotSettled_data()
{
    QTest::addColumn<int>("unansweredAt");
    QTest::newRow("the calendar's projects") << 1;
    QTest::newRow("the first project's events") << 2;
}

// A pull of a calendar of two projects whose request for the projects, or for the first
// project's events, goes unanswered: it tells the pass it is not done rather than taking
// the calendar for one without projects or events, and asks nothing more of the service
// while that answer is still to come, neither for the second project nor in the to-dos'
// pull after it: each request would wait its whole time.
void TestSyncBatches::aPullWithoutItsProjectsIsNotSettled()
{
    QFETCH(int, unansweredAt);
    const WorkCalendar calendar;
    QVERIFY(!calendar.identifier.isEmpty());
    const QStringList projects{syncedProject(calendar.identifier, u"Early"_s, 1, 15), syncedProject(calendar.identifier, u"Late"_s, 16, 31)};
    QVERIFY(!projects.contains(QString()));
    JUVCalendar link(calendar.identifier, u"Work"_s);
    link.setProjectIds(projects);
    const NetClientGateway gateway(m_connection.get(), u"pass"_s);
    PullCache::shared().forgetAll();

    int requests = 0;
    const QMetaObject::Connection sent = connect(m_connection.get(), &NetClientConnection::requestSent, this, [&](const QString &) {
        if (++requests == unansweredAt)
            m_connection->setReplyTimeout(0);
    });
    const bool eventsSettled = CalendarPull::refreshJobEventsFromCalendarStore(gateway, link, true);
    const bool toDosSettled = CalendarPull::refreshToDosFromCalendarStore(gateway, link, true);
    disconnect(sent);
    m_connection->setReplyTimeout(NetClientConnection::DefaultReplyTimeout);
    QVERIFY(!eventsSettled);
    QVERIFY(!toDosSettled);
    QCOMPARE(requests, unansweredAt);
    QVERIFY(NetServerProxy(m_connection.get()).queryConnectedClient(gateway.clientId()).valueOr(false));
    PullCache::shared().forgetAll();
}

void TestSyncBatches::aPushLeftUnansweredSendsNoFurtherRequest_data()
{
    QTest::addColumn<int>("change");
    // The push links each new event; the first project's links go unanswered.
    QTest::newRow("new events") << int(SyncRecord::JobEventAdd);
    // The push asks the service for each edited event, to make its item again; the first
    // ask goes unanswered.
    QTest::newRow("edits of deleted items") << int(SyncRecord::JobEventModify);
}

// A push of events of two projects, whose first request the service carries out but does
// not answer in time: the push sends no request after it and keeps both entries. The next
// push makes both events' items and links them.
void TestSyncBatches::aPushLeftUnansweredSendsNoFurtherRequest()
{
    QFETCH(int, change);
    const WorkCalendar calendar;
    QVERIFY(!calendar.identifier.isEmpty());
    const NetClientGateway gateway(m_connection.get(), u"pass"_s);
    const PushedEvents pushed = journalledEvents(gateway, calendar.identifier, SyncRecord::ChangeType(change));
    QCOMPARE(pushed.events.size(), 2);

    int requests = 0;
    const QMetaObject::Connection sent = connect(m_connection.get(), &NetClientConnection::requestSent, this, [&](const QString &) {
        if (++requests == 1)
            m_connection->setReplyTimeout(0);
    });
    CalendarPush::refreshCalendarStoreFromJobEvents(gateway, {});
    disconnect(sent);
    m_connection->setReplyTimeout(NetClientConnection::DefaultReplyTimeout);
    QCOMPARE(requests, 1);
    QCOMPARE(SyncJournal::shared().syncRecordsForSync().size(), 2);
    QVERIFY(NetServerProxy(m_connection.get()).queryConnectedClient(gateway.clientId()).valueOr(false));
    QVERIFY(!m_connection->awaitsLateAnswer());

    CalendarPush::refreshCalendarStoreFromJobEvents(gateway, {});
    QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
    const QList<CalendarItem> items = CalendarStore::sharedCalendarStore().items(calendar.identifier).value_or(QList<CalendarItem>());
    QCOMPARE(items.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const ProjectPtr stored = Project::loadProjectWithId(pushed.projects.at(i));
        QVERIFY(stored);
        const JobEventGroup *event = stored->jobEventForId(pushed.events.at(i));
        QVERIFY(event);
        QCOMPARE(event->iCalLinkType(), 1);
        QVERIFY(std::any_of(items.cbegin(), items.cend(), [event](const CalendarItem &item) { return item.uid == event->calEventID(); }));
    }
}

QTEST_GUILESS_MAIN(TestSyncBatches)
#include "tst_syncbatches.moc"
