#include "NetPaneTestSupport.h"
#include "NetTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/objects/DataManager.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ConnectionHooks.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/TimedJobEvent.h"
#include "network/client/NetClientController.h"
#include "network/rules/JUVGroupRate.h"
#include "network/rules/JUVPermissionsManager.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

enum class Route { InProcess, Tls };

// Ann's stored project "Site" with the timed event "Design", served by the shared service
// in-process and on loopback TLS, and a client connected the chosen way.
struct Session
{
    explicit Session(Route route)
        : panes()
        , installed(panes)
    {
        JobEventFactory::registerArchiveClasses();
        JobEventSpecFactory::registerArchiveClasses();
        ClientSpec::registerArchiveClasses();
        JUVPermissionsManager::resetSharedPermissionsManager();
        JUVGroupRateManager::resetSharedGroupRateManager();
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        ann = Client::initWithAddressBookRecord(data.addPerson(u"Ann"_s, u"Lee"_s));
        ann->setClientAvailable(true);
        list.insertInClients(ann, -1);
        site = ClientFixture::storedProject(u"Site"_s, ann->uniqueIdentifier());
        ann->insertInProjects(site, 0);
        design = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        design->setJobEventName(u"Design"_s);
        site->insertInJobEvents(design, -1);
        site->writeProjectToDisk();
        list.writeToDisk();

        ServerController &service = ServerController::sharedInstance();
        service.setupSameMachineService();
        const quint16 base = freeBasePort();
        listening = base != 0 && service.createAndSetUpServiceOnPort(base) && trustServiceAt(service.currentPort().toUShort());
        client = std::make_unique<NetClientController>(u"Ann"_s);
        connected
            = route == Route::InProcess ? client->setUpForSameMachine() : client->createConnectionWithPort(service.currentPort().toUShort(), u"127.0.0.1"_s);
    }

    ~Session()
    {
        client.reset();
        ServerController::resetSharedInstance();
        ClientList::resetSharedInstance();
        JUVGroupRateManager::resetSharedGroupRateManager();
        JUVPermissionsManager::resetSharedPermissionsManager();
        JobEventGroup::removeAllJobEvents();
    }

    ClientFixture data;
    RecordingPanes panes;
    ScopedPanes installed;
    ClientPtr ann;
    ProjectPtr site;
    JobEventPtr design;
    std::unique_ptr<NetClientController> client;
    bool listening = false;
    bool connected = false;
};

} // namespace

Q_DECLARE_METATYPE(Route)

// The connection behind the value copies: what a copy of the interface changes reaches
// the service's stored object, and the service's answer comes back to the pane.
class TestNetClientValueCopies : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copyEditReachesTheService_data()
    {
        QTest::addColumn<Route>("route");
        QTest::newRow("in-process") << Route::InProcess;
        QTest::newRow("loopback TLS") << Route::Tls;
    }

    void copyEditReachesTheService()
    {
        QFETCH(Route, route);
        Session session(route);
        QVERIFY(session.listening);
        QVERIFY(session.connected);

        // Every push of the protocol has a handler on the client's connection.
        for (const NetOperationInfo &info : NetClientOps::all)
            QVERIFY2(session.client->connection()->pushes().isSupported(netSelector(info.selector)), info.selector.data());

        const ProjectSpecPtr projectCopy = projectSpec(*session.site);
        const QList<JobEventGroupSpecPtr> copies = projectCopy->jobEventSpecs();
        QCOMPARE(copies.size(), 1);
        const JobEventGroupSpecPtr copy = copies.first();
        QCOMPARE(copy->jobEventName(), u"Design"_s);

        copy->setJobEventName(u"Sketch"_s);
        QTRY_COMPARE(session.design->jobEventName(), u"Sketch"_s);
        // The service answers with a fresh copy for the job event list.
        QTRY_VERIFY(session.panes.calls.join(u'\n').contains(u"jobEvents.replaceJobEvent(%1"_s.arg(session.design->uniqueIdentifier())));
        // The copy itself changes only with the service's answer.
        QCOMPARE(copy->jobEventName(), u"Design"_s);

        // A change pulled from the calendar travels as the service reads it.
        QVERIFY(session.client->gateway().processChanges(QVariantMap{{u"summary"_s, u"Meeting"_s}}, session.design->uniqueIdentifier(),
                                                         session.site->uniqueIdentifier()));
        QCOMPARE(session.design->jobEventName(), u"Meeting"_s);
    }

    // After the controller is gone its hooks are too: copies find no service.
    void hooksLeaveWithTheController()
    {
        Session session(Route::InProcess);
        QVERIFY(session.connected);
        QVERIFY(!session.client->gateway().jobEventsForProjectWithId(session.site->uniqueIdentifier()).isEmpty());
        QVERIFY(!ConnectionHooks::current().jobEventsForProjectWithId(session.site->uniqueIdentifier()).isEmpty());
        session.client.reset();
        QVERIFY(ConnectionHooks::current().jobEventsForProjectWithId(session.site->uniqueIdentifier()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNetClientValueCopies)
#include "tst_netclientvaluecopies.moc"
