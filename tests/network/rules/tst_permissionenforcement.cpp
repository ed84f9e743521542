#include "NetTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "calendar/sync/SyncItems.h"
#include "foundation/objects/DataManager.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "model/jobevents/JobEvent.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "network/client/NetClientGateway.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/rules/ServerPermissions.h"
#include "network/rules/UserPasswords.h"
#include "network/wire/NetRequestBatch.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/UserLogSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QProcess>
#include <QTimeZone>
#include <QtTest>

using namespace Qt::StringLiterals;
namespace Ops = NetServerOps;

Q_DECLARE_METATYPE(QCborArray)

namespace {

const QString Refused = u"Restricted Permission"_s;
const QString Nobody = u"no-such-object"_s;

// The keys of every copy of a client inside a keyed archive, read straight from the archive.
QList<QStringList> clientCopyKeys(const QByteArray &archive)
{
    QList<QStringList> copies;
    const std::optional<QVariant> root = PropertyList::fromData(archive);
    const QVariantList objects = root ? root->toMap().value(u"$objects"_s).toList() : QVariantList();
    for (const QVariant &object : objects) {
        const QVariant classReference = object.toMap().value(u"$class"_s);
        if (classReference.typeId() != qMetaTypeId<PlistUid>())
            continue;
        const QString className = objects.value(qsizetype(classReference.value<PlistUid>().value)).toMap().value(u"$classname"_s).toString();
        if (className == ClientSpec::ArchiveClassName)
            copies.append(object.toMap().keys());
    }
    return copies;
}

// The object of a keyed archive whose identifier is the one given, with its values as the
// archive keeps them (numbers in place, the rest as references).
QVariantMap archivedObjectWithIdentifier(const QVariant &archive, const QString &identifier)
{
    const QVariantList objects = archive.toMap().value(u"$objects"_s).toList();
    for (const QVariant &object : objects) {
        const QVariant reference = object.toMap().value(u"uniqueIdentifier"_s);
        if (reference.typeId() == qMetaTypeId<PlistUid>() && objects.value(qsizetype(reference.value<PlistUid>().value)).toString() == identifier)
            return object.toMap();
    }
    return {};
}

} // namespace

// The data service in its own process over loopback TLS, with four listed users, each with
// a password of their own: Ann, whom every rule forbids everything; Bob, whom no rule
// forbids anything; Cal, whom no rule forbids anything but whose flag the administrator
// set; Eve, whom the rules let make reports but not see rates or earnings; Fay, whom they
// keep from the earnings alone; and Dee, whom nobody listed, logging in without a password. All skip every check a client would make
// and send the requests themselves.
class TestPermissionEnforcement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void requestsFollowTheRulesOfTheLogin_data();
    void requestsFollowTheRulesOfTheLogin();
    void refusedChangesLeaveTheStoreAsItWas();
    void aRefusedTimeReachesItsSender();
    void loginsProveTheUser_data();
    void loginsProveTheUser();
    void loginAgainReplacesADeadRegistration();
    void everyPathToAGuardedValueIsRefused_data();
    void everyPathToAGuardedValueIsRefused();
    void insertsTakeNoRateTheRulesForbid_data();
    void insertsTakeNoRateTheRulesForbid();
    void copiesCarryNoHiddenFigure();
    void jobEventCopiesCarryNoHiddenRate();
    void reportRowsCarryNoHiddenRate();
    void reportRowsOfAmountsAndTimersFollowTheRules_data();
    void reportRowsOfAmountsAndTimersFollowTheRules();
    void unlinkingAProjectIsCheckedEventByEvent_data();
    void unlinkingAProjectIsCheckedEventByEvent();
    void linkingManyEventsIsCheckedLinkByLink_data();
    void linkingManyEventsIsCheckedLinkByLink();
    void refusedLinksAreSentAgainInHalves();
    void changesReachEveryUserWithoutHiddenFigures();

private:
    std::unique_ptr<NetClientConnection> login(const QString &clientId, const QString &name, const QString &password = {});
    // The connection of the user with the client id.
    NetClientConnection *connectionOf(const QString &user) const;
    // The calendar link type of each of the linked project's events, as Bob reads them.
    QList<qint64> linkTypes();
    // The calendar item UID of each of them.
    QStringList linkedItems();
    // Unlinks each of them, as Bob, who may.
    void unlinkLinkedEvents();

    std::unique_ptr<ClientFixture> m_data;
    QString m_clientId;
    QString m_projectId;
    QString m_eventId;
    QVariantMap m_event;
    QString m_groupId;
    QString m_childId;
    QVariantMap m_group;
    QString m_yardId;
    QString m_takenId;
    QString m_openGroupId;
    QString m_unbilledGroupId;
    QString m_shopId;
    QString m_hourlyId;
    QVariantMap m_hourly;
    QString m_feeId;
    QVariantMap m_fee;
    QString m_paymentId;
    QVariantMap m_payment;
    QString m_linkedProjectId;
    QStringList m_linkedIds;
    // What every user hears of the unlinking, kept for the rest of the run: a recorder an
    // earlier test left behind has gone with it.
    std::vector<std::unique_ptr<RecordingPushes>> m_heard;
    QProcess m_service;
    quint16 m_port = 0;
    std::unique_ptr<NetClientConnection> m_ann;
    std::unique_ptr<NetClientConnection> m_bob;
    std::unique_ptr<NetClientConnection> m_cal;
    std::unique_ptr<NetClientConnection> m_dee;
    std::unique_ptr<NetClientConnection> m_eve;
    std::unique_ptr<NetClientConnection> m_fay;
};

void TestPermissionEnforcement::initTestCase()
{
    m_data = std::make_unique<ClientFixture>();
    ClientSpec::registerArchiveClasses();
    const ClientPtr client = addWorkgroupClient(*m_data);
    QVERIFY(ClientList::sharedInstance().writeToDisk());
    m_data->book().save();
    m_clientId = client->uniqueIdentifier();
    // A project file with one event at a rate that appears nowhere else.
    Project project;
    project.setProjectName(u"Site"_s);
    project.setClientIdentifier(m_clientId);
    JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    event->setJobEventRate(73.5);
    event->setHours(2);
    project.insertInJobEvents(event, 0);
    // A group checked out for offline work, with one timed event in it.
    JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
    JobEventPtr child = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    child->setJobEventRate(73.5);
    child->setHours(1);
    group->insertInChildren(child, 0);
    group->setCheckedout(true);
    project.insertInJobEvents(group, 1);
    m_eventId = event->uniqueIdentifier();
    m_event = event->dictionary();
    m_groupId = group->uniqueIdentifier();
    m_childId = child->uniqueIdentifier();
    m_group = group->dictionary();
    QVERIFY(QDir().mkpath(Project::projectSavePath()));
    QVERIFY(project.writeProjectToDisk());
    m_projectId = project.uniqueIdentifier();
    // Another project, which no request reads before its row, so the service reads it from
    // its file for that request: a checked-out event at the top and a group that is not
    // checked out, which a restricted user may fill but not with that event.
    Project yard;
    yard.setProjectName(u"Yard"_s);
    yard.setClientIdentifier(m_clientId);
    JobEventPtr taken = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    taken->setHours(3);
    taken->setCheckedout(true);
    yard.insertInJobEvents(taken, 0);
    JobEventPtr open = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
    yard.insertInJobEvents(open, 1);
    // A group that is not billed: what it holds leaves the earnings.
    JobEventPtr unbilled = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
    unbilled->setNonBillable(true);
    yard.insertInJobEvents(unbilled, 2);
    m_unbilledGroupId = unbilled->uniqueIdentifier();
    QVERIFY(yard.writeProjectToDisk());
    m_yardId = yard.uniqueIdentifier();
    m_takenId = taken->uniqueIdentifier();
    m_openGroupId = open->uniqueIdentifier();
    // A third project whose earnings come from more than a rate and a time: a timed event
    // with a markup rate it does not apply, a flat fee and a payment.
    Project shop;
    shop.setProjectName(u"Shop"_s);
    shop.setClientIdentifier(m_clientId);
    JobEventPtr hourly = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    hourly->setJobEventRate(31.5);
    hourly->setHours(2);
    hourly->setMarkupRate(25);
    JobEventPtr fee = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
    fee->setJobEventRate(41.25);
    // Taxed at 7.5 and 2.5 percent: its report row shows the taxes as amounts.
    auto *taxed = dynamic_cast<JobEvent *>(fee.get());
    QVERIFY(taxed);
    taxed->setTaxable(1);
    taxed->setTax1(7.5f);
    taxed->setTax2(2.5f);
    JobEventPtr payment = JobEventFactory::jobEventByType(JobEventGroup::PaymentType);
    payment->setJobEventRate(12.5);
    // Gil ran the timer of the hourly event for an hour.
    auto *timed = dynamic_cast<TimedJobEvent *>(hourly.get());
    QVERIFY(timed);
    for (const int action : {int(UserLog::TimerStarted), int(UserLog::TimerStopped)}) {
        auto entry = std::make_shared<UserLog>();
        entry->setUser(u"Gil"_s);
        entry->setTimerAction(action);
        entry->setUserLogDate(QDateTime(QDate(2024, 3, 4), QTime(action == UserLog::TimerStarted ? 9 : 10, 0), QTimeZone::utc()));
        timed->insertInUserLog(entry, timed->userLog().size());
    }
    for (const JobEventPtr &each : {hourly, fee, payment})
        shop.insertInJobEvents(each, shop.jobEvents().size());
    QVERIFY(shop.writeProjectToDisk());
    m_shopId = shop.uniqueIdentifier();
    m_hourlyId = hourly->uniqueIdentifier();
    m_hourly = hourly->dictionary();
    m_feeId = fee->uniqueIdentifier();
    m_fee = fee->dictionary();
    m_paymentId = payment->uniqueIdentifier();
    m_payment = payment->dictionary();
    // A project synced with a calendar: a timed event linked to its item, a checked-out
    // group with another one, and a timed event with no item.
    Project linked;
    linked.setProjectName(u"Survey"_s);
    linked.setClientIdentifier(m_clientId);
    JobEventPtr held = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
    for (const JobEventPtr &parent : {JobEventPtr(), held}) {
        JobEventPtr timedEvent = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        timedEvent->setCalEventID(u"item-%1"_s.arg(m_linkedIds.size()));
        timedEvent->setICalLinkType(1);
        m_linkedIds.append(timedEvent->uniqueIdentifier());
        if (parent)
            parent->insertInChildren(timedEvent, 0);
        else
            linked.insertInJobEvents(timedEvent, 0);
    }
    held->setCheckedout(true);
    linked.insertInJobEvents(held, 1);
    JobEventPtr unlinked = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    linked.insertInJobEvents(unlinked, 2);
    m_linkedIds.append(unlinked->uniqueIdentifier());
    QVERIFY(linked.writeProjectToDisk());
    m_linkedProjectId = linked.uniqueIdentifier();

    QVariantMap everything;
    for (const QString &rule : JUVPermissionsManager::ruleKeys())
        everything.insert(rule, true);
    auto ann = std::make_shared<JUVPermissionUserSetting>();
    ann->setName(u"Ann"_s);
    ann->setRulesDictionary(everything);
    auto bob = std::make_shared<JUVPermissionUserSetting>();
    bob->setName(u"Bob"_s);
    auto cal = std::make_shared<JUVPermissionUserSetting>();
    cal->setName(u"Cal"_s);
    auto eve = std::make_shared<JUVPermissionUserSetting>();
    eve->setName(u"Eve"_s);
    eve->setRulesDictionary({{u"jobEventRate"_s, true}, {u"jobEventEarnings"_s, true}, {u"projectEarnings"_s, true}});
    auto fay = std::make_shared<JUVPermissionUserSetting>();
    fay->setName(u"Fay"_s);
    fay->setRulesDictionary({{u"jobEventEarnings"_s, true}});
    JUVPermissionsManager &rules = JUVPermissionsManager::sharedPermissionsManager();
    rules.setPermissionUserSettings({ann, bob, cal, eve, fay});
    QVERIFY(rules.writeToDisk());
    for (const QString &name : {u"Ann"_s, u"Bob"_s, u"Cal"_s, u"Eve"_s, u"Fay"_s})
        QVERIFY(UserPasswords::setPassword(name, name.toLower() + u"-secret"_s));
    setRestrictedUsers({{u"Ann"_s, false}, {u"Bob"_s, false}, {u"Cal"_s, true}, {u"Eve"_s, false}, {u"Fay"_s, false}});
    QVERIFY(Defaults::standard().synchronize());

    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_service.start(QStringLiteral(JUVO_TEST_SERVICE), {QString::number(base)});
    QVERIFY(m_service.waitForStarted());
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += m_service.readAllStandardOutput()).contains("listening "), 20'000);
    const qsizetype at = output.indexOf("listening ") + 10;
    m_port = output.mid(at, output.indexOf('\n', at) - at).toUShort();
    QVERIFY(trustServiceAt(m_port));
    m_ann = login(u"ann-client"_s, u"Ann"_s, u"ann-secret"_s);
    m_bob = login(u"bob-client"_s, u"Bob"_s, u"bob-secret"_s);
    m_cal = login(u"cal-client"_s, u"Cal"_s, u"cal-secret"_s);
    m_dee = login(u"dee-client"_s, u"Dee"_s);
    m_eve = login(u"eve-client"_s, u"Eve"_s, u"eve-secret"_s);
    m_fay = login(u"fay-client"_s, u"Fay"_s, u"fay-secret"_s);
    QVERIFY(m_ann && m_bob && m_cal && m_dee && m_eve && m_fay);
    // The shop is loaded, as a project is once someone looked at it, so that its events
    // are there to be replaced.
    QVERIFY(!NetServerProxy(m_bob.get()).jobEventsForProjectWithId(m_shopId).valueOr(QByteArray()).isEmpty());
}

void TestPermissionEnforcement::cleanupTestCase()
{
    m_ann.reset();
    m_bob.reset();
    m_cal.reset();
    m_dee.reset();
    m_eve.reset();
    m_fay.reset();
    m_service.terminate();
    QVERIFY(m_service.waitForFinished(10'000));
    JUVPermissionsManager::resetSharedPermissionsManager();
    m_data.reset();
}

std::unique_ptr<NetClientConnection> TestPermissionEnforcement::login(const QString &clientId, const QString &name, const QString &password)
{
    return loggedInAt(m_port, registrationData(clientId, name, {{u"password"_s, password}}));
}

QList<qint64> TestPermissionEnforcement::linkTypes()
{
    const std::optional<QVariant> tree = PropertyList::fromData(NetServerProxy(m_bob.get()).jobEventsForProjectWithId(m_linkedProjectId).valueOr(QByteArray()));
    QList<qint64> types;
    for (const QString &identifier : std::as_const(m_linkedIds))
        types.append(tree ? archivedObjectWithIdentifier(*tree, identifier).value(JobEventKeys::ICalLinkType, qint64(0)).toLongLong() : -1);
    return types;
}

NetClientConnection *TestPermissionEnforcement::connectionOf(const QString &user) const
{
    const QHash<QString, NetClientConnection *> connections{{u"ann-client"_s, m_ann.get()},
                                                            {u"bob-client"_s, m_bob.get()},
                                                            {u"cal-client"_s, m_cal.get()},
                                                            {u"dee-client"_s, m_dee.get()},
                                                            {u"fay-client"_s, m_fay.get()}};
    return connections.value(user);
}

QStringList TestPermissionEnforcement::linkedItems()
{
    const std::optional<QVariant> tree = PropertyList::fromData(NetServerProxy(m_bob.get()).jobEventsForProjectWithId(m_linkedProjectId).valueOr(QByteArray()));
    const QVariantList objects = tree ? tree->toMap().value(u"$objects"_s).toList() : QVariantList();
    QStringList items;
    for (const QString &identifier : std::as_const(m_linkedIds)) {
        const QVariant reference = tree ? archivedObjectWithIdentifier(*tree, identifier).value(JobEventKeys::CalEventID) : QVariant();
        const QString item = reference.typeId() == qMetaTypeId<PlistUid>() ? objects.value(qsizetype(reference.value<PlistUid>().value)).toString() : u"-"_s;
        items.append(item == u"$null"_s ? QString() : item);
    }
    return items;
}

void TestPermissionEnforcement::unlinkLinkedEvents()
{
    for (const QString &identifier : std::as_const(m_linkedIds)) {
        for (const auto &[value, key] : {std::pair<QVariant, QString>(QString(), JobEventKeys::CalEventID), {qint64(0), JobEventKeys::ICalLinkType}})
            QVERIFY(NetServerProxy(m_bob.get()).jobEventWithId(identifier, QString(), m_linkedProjectId, value, key, u"bob-client"_s).valueOr(false));
    }
    QCOMPARE(linkTypes(), (QList<qint64>{0, 0, 0}));
    QCOMPARE(linkedItems(), QStringList(m_linkedIds.size()));
}

// A running timer's time sent for an event the restricted user's rules keep: the sender
// hears of the refusal, so that its list shows the stored time again.
void TestPermissionEnforcement::aRefusedTimeReachesItsSender()
{
    const JobEventPtr longer = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    longer->setUniqueIdentifier(m_childId);
    longer->setHours(9);
    const QByteArray times = JobEventSpecFactory::dataWithJobEvents({jobEventSpec(*longer)});
    const auto refused = NetServerProxy(m_cal.get()).updateTimeForJobEvents(times, u"cal-client"_s);
    QVERIFY(!refused.ok());
    QVERIFY(!refused.unanswered());
    const std::optional<QVariant> kept = PropertyList::fromData(NetServerProxy(m_bob.get()).jobEventsForProjectWithId(m_projectId).valueOr(QByteArray()));
    QVERIFY(kept);
    QVERIFY(!holdsNumber(*kept, 9.0));
}

void TestPermissionEnforcement::loginsProveTheUser_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("admitted");
    QTest::addColumn<bool>("rulesOfAnn");

    QTest::newRow("listed user, own password") << u"Ann"_s << u"ann-secret"_s << true << true;
    QTest::newRow("listed user, another user's password") << u"Ann"_s << u"bob-secret"_s << false << false;
    QTest::newRow("listed user, no password") << u"Ann"_s << QString() << false << false;
    QTest::newRow("listed user, another user's case") << u"Ann"_s << u"Ann-secret"_s << false << false;
    // Another name is another user: it is unlisted and gets none of Ann's rules.
    QTest::newRow("unlisted name in other letter case") << u"ann"_s << QString() << true << false;
}

void TestPermissionEnforcement::loginsProveTheUser()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, admitted);
    QFETCH(bool, rulesOfAnn);

    const QString clientId = u"login-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    std::unique_ptr<NetClientConnection> client = login(clientId, name, password);
    QCOMPARE(bool(client), admitted);
    if (!client)
        return;
    const QByteArray rules = NetServerProxy(client.get()).permissionSettingsForConnectedUserId(clientId).valueOr(QByteArray());
    // The rules travel as an archive whose root is the dictionary, as the client reads them.
    const QVariantMap dictionary = KeyedUnarchiver::unarchivedValue(rules).value_or(QVariant()).toMap();
    QCOMPARE(dictionary.value(u"createClients"_s).toBool(), rulesOfAnn);
}

void TestPermissionEnforcement::loginAgainReplacesADeadRegistration()
{
    // The first connection of the client stays open on this side, as one whose peer went
    // away without a word does.
    std::unique_ptr<NetClientConnection> first = login(u"again-client"_s, u"Bob"_s, u"bob-secret"_s);
    QVERIFY(first);
    // Another user may not take the client's id.
    QVERIFY(!login(u"again-client"_s, u"Ann"_s, u"ann-secret"_s));
    // The same user may, and the earlier registration goes.
    std::unique_ptr<NetClientConnection> second = login(u"again-client"_s, u"Bob"_s, u"bob-secret"_s);
    QVERIFY(second);
    QTRY_VERIFY_WITH_TIMEOUT(!first->isConnected(), 10'000);
    QVERIFY(!NetServerProxy(second.get()).permissionSettingsForConnectedUserId(u"again-client"_s).valueOr(QByteArray()).isEmpty());
}

void TestPermissionEnforcement::requestsFollowTheRulesOfTheLogin_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QCborArray>("arguments");
    QTest::addColumn<bool>("guarded");

    // Bob's requests are served: they name nothing that exists, so they change nothing.
    // The requester id they carry is Bob's, to show the login decides, not the id.
    const QString bob = u"bob-client"_s;
    auto row = [](const char *name, std::string_view selector, const QCborArray &arguments, bool guarded = true) {
        QTest::newRow(name) << netSelector(selector) << arguments << guarded;
    };
    row("createClients: new empty client", Ops::insertInClients::selector, netEncodeArguments<Ops::insertInClients>(QByteArray(), qint64(-1), bob));
    row("createClients: client from details", Ops::createNewClientWithData::selector, netEncodeArguments<Ops::createNewClientWithData>(QByteArray(), bob));
    row("createClients: people of the address book", Ops::addABPeopleWithIds::selector, netEncodeArguments<Ops::addABPeopleWithIds>(QByteArray(), bob));
    row("deleteClients: removal", Ops::removeClientWithId::selector, netEncodeArguments<Ops::removeClientWithId>(Nobody, qint64(0), bob));
    row("deleteClients: merge", Ops::mergeClientsWithIds::selector, netEncodeArguments<Ops::mergeClientsWithIds>(QStringList{Nobody}, Nobody, bob));
    row("jobEventRate: a client's rate group", Ops::clientWithId::selector,
        netEncodeArguments<Ops::clientWithId>(Nobody, QVariant(u"group"_s), u"groupRateIdentifier"_s, bob));
    row("createProjects", Ops::insertInProjects::selector, netEncodeArguments<Ops::insertInProjects>(QByteArray(), Nobody, qint64(-1), bob));
    row("editProjects: a project field", Ops::projectWithId::selector,
        netEncodeArguments<Ops::projectWithId>(Nobody, Nobody, QVariant(u"New"_s), u"projectName"_s, bob));
    row("deleteProjects", Ops::removeProjectWithId::selector, netEncodeArguments<Ops::removeProjectWithId>(Nobody, Nobody, qint64(0), bob));
    row("deleteProjects and createProjects: a move to another client", Ops::moveProjectWithId::selector,
        netEncodeArguments<Ops::moveProjectWithId>(Nobody, Nobody, Nobody, bob));
    row("deleteJobEvents", Ops::removeInJobEvents::selector, netEncodeArguments<Ops::removeInJobEvents>(Nobody, qint64(0), Nobody, Nobody, bob));
    row("jobEventRate: an event's rate", Ops::jobEventWithId::selector,
        netEncodeArguments<Ops::jobEventWithId>(Nobody, Nobody, Nobody, QVariant(90.0), u"jobEventRate"_s, bob));
    row("jobEventEarnings: an event's earnings", Ops::jobEventWithId::selector,
        netEncodeArguments<Ops::jobEventWithId>(Nobody, Nobody, Nobody, QVariant(90.0), u"jobEventEarnings"_s, bob));
    row("createInvoices: archived invoice", Ops::setArchivedInvoice::selector, netEncodeArguments<Ops::setArchivedInvoice>(QByteArray(), Nobody, bob));
    row("createInvoices and createEstimates: invoice copies", Ops::projectSpecsForInvoiceForClientWithId::selector,
        netEncodeArguments<Ops::projectSpecsForInvoiceForClientWithId>(Nobody, bob));
    row("createEstimates: archived estimate", Ops::setArchivedEstimate::selector, netEncodeArguments<Ops::setArchivedEstimate>(QByteArray(), Nobody, bob));
    row("createReports", Ops::projectSpecsForReportFromProjectsWithIds::selector,
        netEncodeArguments<Ops::projectSpecsForReportFromProjectsWithIds>(QStringList(), QByteArray(), bob));
    row("createReports: the packed report", Ops::packedReportFromProjectsWithIds::selector,
        netEncodeArguments<Ops::packedReportFromProjectsWithIds>(QStringList(), QByteArray(), bob));
    row("createReports: the packed report's rows", Ops::packedReportRowsFromProjectsWithIds::selector,
        netEncodeArguments<Ops::packedReportRowsFromProjectsWithIds>(QStringList(), QByteArray(), bob));
    row("clientBilling: account activities", Ops::accountActivitiesForClientWithId::selector,
        netEncodeArguments<Ops::accountActivitiesForClientWithId>(Nobody));
    row("clientBilling: a payment", Ops::insertNewPayment::selector, netEncodeArguments<Ops::insertNewPayment>(QByteArray(), Nobody, bob));
    row("checkoutFromServer", Ops::checkoutClients::selector, netEncodeArguments<Ops::checkoutClients>(QByteArray(), QByteArray(), Nobody, bob));
    row("no rule: reading the client list", Ops::allClientsFrom::selector, netEncodeArguments<Ops::allClientsFrom>(bob), false);
    row("no rule: a client's name", Ops::clientWithId::selector, netEncodeArguments<Ops::clientWithId>(Nobody, QVariant(u"Roe"_s), u"lastName"_s, bob), false);
    row("no rule: the list a project shows", Ops::projectWithId::selector,
        netEncodeArguments<Ops::projectWithId>(Nobody, Nobody, QVariant(qint64(1)), u"projectDisplayCode"_s, bob), false);
}

void TestPermissionEnforcement::requestsFollowTheRulesOfTheLogin()
{
    QFETCH(QString, operation);
    QFETCH(QCborArray, arguments);
    QFETCH(bool, guarded);

    const NetOutcome ann = m_ann->call(operation, arguments);
    QCOMPARE(ann.error == Refused, guarded);
    const NetOutcome bob = m_bob->call(operation, arguments);
    QVERIFY2(bob.error != Refused, qPrintable(bob.error));
}

void TestPermissionEnforcement::refusedChangesLeaveTheStoreAsItWas()
{
    NetServerProxy ann(m_ann.get());
    const auto removed = ann.removeClientWithId(m_clientId, qint64(1), u"ann-client"_s);
    QCOMPARE(removed.error(), Refused);
    const auto regrouped = ann.clientWithId(m_clientId, QVariant(u"cheap"_s), u"groupRateIdentifier"_s, u"ann-client"_s);
    QCOMPARE(regrouped.error(), Refused);

    const QByteArray copy = NetServerProxy(m_bob.get()).clientSpecForId(m_clientId, u"bob-client"_s).valueOr(QByteArray());
    const ClientSpecPtr client = ClientSpec::initWithData(copy);
    QVERIFY(client);
    QCOMPARE(client->uniqueIdentifier(), m_clientId);
}

void TestPermissionEnforcement::everyPathToAGuardedValueIsRefused_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QCborArray>("arguments");

    auto row = [](const char *name, const QString &user, std::string_view selector, const QCborArray &arguments) {
        QTest::newRow(name) << user << netSelector(selector) << arguments;
    };
    const QString ann = u"ann-client"_s;
    const QString cal = u"cal-client"_s;
    const qint64 timed = JobEventGroup::TimedType;
    // The rate: changed through a whole event as well as through its key, at any depth.
    QVariantMap dearer = m_event;
    dearer.insert(u"jobEventRate"_s, 999.0);
    row("jobEventRate: replaced event", ann, Ops::replaceJobEventWithId::selector,
        netEncodeArguments<Ops::replaceJobEventWithId>(m_eventId, timed, QVariant(dearer), QString(), m_projectId, ann));
    row("jobEventRate: its key", ann, Ops::jobEventWithId::selector,
        netEncodeArguments<Ops::jobEventWithId>(m_eventId, QString(), m_projectId, QVariant(999.0), u"jobEventRate"_s, ann));
    // The checked-out group and its event, for the restricted user: every kind of change.
    QVariantMap renamed = m_group;
    renamed.insert(u"jobEventNotes"_s, u"renamed"_s);
    row("restricted: replaced group", cal, Ops::replaceJobEventWithId::selector,
        netEncodeArguments<Ops::replaceJobEventWithId>(m_groupId, qint64(JobEventGroup::GroupType), QVariant(renamed), QString(), m_projectId, cal));
    row("restricted: a key of the event in it", cal, Ops::jobEventWithId::selector,
        netEncodeArguments<Ops::jobEventWithId>(m_childId, m_groupId, m_projectId, QVariant(u"x"_s), u"jobEventNotes"_s, cal));
    const JobEventPtr longer = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    longer->setUniqueIdentifier(m_childId);
    longer->setHours(9);
    row("restricted: its time", cal, Ops::updateTimeForJobEvents::selector,
        netEncodeArguments<Ops::updateTimeForJobEvents>(JobEventSpecFactory::dataWithJobEvents({jobEventSpec(*longer)}), cal));
    UserLog entry;
    row("restricted: its timer log", cal, Ops::addUserLog::selector,
        netEncodeArguments<Ops::addUserLog>(KeyedArchiver::archivedData(*userLogSpec(entry)), KeyedArchiver::archivedData(*jobEventSpec(*longer)), cal));
    const JobEventPtr fresh = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    row("restricted: an event added to the group", cal, Ops::insertJobEventOnServer::selector,
        netEncodeArguments<Ops::insertJobEventOnServer>(KeyedArchiver::archivedData(*jobEventSpec(*fresh)), m_groupId, qint64(0), m_projectId, cal));
    row("restricted: a retainer added to the group", cal, Ops::insertRetainerJobEventOnServer::selector,
        netEncodeArguments<Ops::insertRetainerJobEventOnServer>(KeyedArchiver::archivedData(*jobEventSpec(*fresh)), m_groupId, qint64(0), m_projectId, cal));
    row("restricted: a kind added to the group", cal, Ops::insertInJobEvents::selector,
        netEncodeArguments<Ops::insertInJobEvents>(timed, qint64(0), m_groupId, m_projectId, cal));
    row("restricted: a dictionary added to the group", cal, Ops::insertJobEventOfTypeOnServer::selector,
        netEncodeArguments<Ops::insertJobEventOfTypeOnServer>(timed, QVariant(QVariantMap()), m_groupId, m_projectId, cal));
    row("restricted: the event removed", cal, Ops::removeInJobEvents::selector,
        netEncodeArguments<Ops::removeInJobEvents>(m_childId, qint64(0), m_groupId, m_projectId, cal));
    row("restricted: the event moved out of the group", cal, Ops::moveJobEventWithId::selector,
        netEncodeArguments<Ops::moveJobEventWithId>(m_childId, QString(), qint64(0), m_projectId, cal));
    row("restricted: the event moved into a group not checked out", cal, Ops::moveJobEventWithId::selector,
        netEncodeArguments<Ops::moveJobEventWithId>(m_takenId, m_openGroupId, qint64(0), m_yardId, cal));
    // A batch is refused whole when the rules refuse any request in it: the allowed nine
    // hours of the event beside each refused change must not be stored either.
    const auto batch = [&](const QString &user, const std::function<void(NetRequestBatch &)> &refusedPart) {
        NetRequestBatch requests;
        requests.add<Ops::jobEventWithId>(m_eventId, QString(), m_projectId, QVariant(qint64(9)), u"hours"_s, user);
        refusedPart(requests);
        return netEncodeArguments<Ops::applyRequests>(requests.encoded(), m_projectId, user);
    };
    row("batch: the rate beside allowed hours", ann, Ops::applyRequests::selector, batch(ann, [&](NetRequestBatch &requests) {
            requests.add<Ops::jobEventWithId>(m_eventId, QString(), m_projectId, QVariant(999.0), u"jobEventRate"_s, ann);
        }));
    row("batch: the rate as a calendar change", ann, Ops::applyRequests::selector, batch(ann, [&](NetRequestBatch &requests) {
            requests.add<Ops::processChanges>(KeyedArchiver::archivedDictionary(QVariantMap{{u"jobEventRate"_s, 999.0}}), m_eventId, m_projectId, ann);
        }));
    row("batch: an event removed", ann, Ops::applyRequests::selector,
        batch(ann, [&](NetRequestBatch &requests) { requests.add<Ops::removeInJobEvents>(m_eventId, qint64(0), QString(), m_projectId, ann); }));
    row("batch: restricted, a key of the checked-out event", cal, Ops::applyRequests::selector, batch(cal, [&](NetRequestBatch &requests) {
            requests.add<Ops::jobEventWithId>(m_childId, m_groupId, m_projectId, QVariant(u"x"_s), u"jobEventNotes"_s, cal);
        }));
    row("batch: restricted, an event added to the checked-out group", cal, Ops::applyRequests::selector, batch(cal, [&](NetRequestBatch &requests) {
            requests.add<Ops::insertJobEventOnServer>(KeyedArchiver::archivedData(*jobEventSpec(*fresh)), m_groupId, qint64(0), m_projectId, cal);
        }));
    row("batch: restricted, the checked-out event removed", cal, Ops::applyRequests::selector,
        batch(cal, [&](NetRequestBatch &requests) { requests.add<Ops::removeInJobEvents>(m_childId, qint64(0), m_groupId, m_projectId, cal); }));
    row("batch: restricted, the checked-out event moved out of its group", cal, Ops::applyRequests::selector,
        batch(cal, [&](NetRequestBatch &requests) { requests.add<Ops::moveJobEventWithId>(m_childId, QString(), qint64(0), m_projectId, cal); }));
    // The earnings beside the rate and the time: a flat fee's or a payment's amount and the
    // markup, for a user who may set rates but not earnings.
    const QString fay = u"fay-client"_s;
    const auto replaced = [&](const QString &eventId, const QVariantMap &stored, const QString &key, const QVariant &value) {
        QVariantMap changed = stored;
        changed.insert(key, value);
        return netEncodeArguments<Ops::replaceJobEventWithId>(eventId, changed.value(u"jobEventType"_s).toLongLong(), QVariant(changed), QString(), m_shopId,
                                                              fay);
    };
    const auto keyed = [&](const QString &eventId, const QString &key, const QVariant &value) {
        return netEncodeArguments<Ops::jobEventWithId>(eventId, QString(), m_shopId, value, key, fay);
    };
    row("jobEventEarnings: replaced flat fee's amount", fay, Ops::replaceJobEventWithId::selector, replaced(m_feeId, m_fee, u"jobEventRate"_s, 999.0));
    row("jobEventEarnings: replaced payment's amount", fay, Ops::replaceJobEventWithId::selector, replaced(m_paymentId, m_payment, u"jobEventRate"_s, -999.0));
    row("jobEventEarnings: replaced event's markup", fay, Ops::replaceJobEventWithId::selector, replaced(m_hourlyId, m_hourly, u"markup"_s, 1));
    row("jobEventEarnings: replaced event's markup rate", fay, Ops::replaceJobEventWithId::selector, replaced(m_hourlyId, m_hourly, u"markupRate"_s, 999.0));
    row("jobEventEarnings: event replaced by a flat fee", fay, Ops::replaceJobEventWithId::selector,
        replaced(m_hourlyId, m_hourly, u"jobEventType"_s, qint64(JobEventGroup::FlatRateType)));
    row("jobEventEarnings: flat fee's amount by its key", fay, Ops::jobEventWithId::selector, keyed(m_feeId, u"jobEventRate"_s, 999.0));
    row("jobEventEarnings: payment's amount by its key", fay, Ops::jobEventWithId::selector, keyed(m_paymentId, u"jobEventRate"_s, 999.0));
    row("jobEventEarnings: markup by its key", fay, Ops::jobEventWithId::selector, keyed(m_hourlyId, u"markup"_s, qint64(1)));
    row("jobEventEarnings: markup rate by its key", fay, Ops::jobEventWithId::selector, keyed(m_hourlyId, u"markupRate"_s, 999.0));
    // An event not billed leaves its project's earnings: made so by its key, in a whole
    // event, or by a move into a group that is not billed.
    row("jobEventEarnings: not billed by its key", fay, Ops::jobEventWithId::selector, keyed(m_hourlyId, u"nonBillable"_s, qint64(1)));
    row("jobEventEarnings: replaced event not billed", fay, Ops::replaceJobEventWithId::selector, replaced(m_hourlyId, m_hourly, u"nonBillable"_s, 1));
    row("jobEventEarnings: event moved into a group not billed", fay, Ops::moveJobEventWithId::selector,
        netEncodeArguments<Ops::moveJobEventWithId>(m_takenId, m_unbilledGroupId, qint64(0), m_yardId, fay));
    // The project's discount is every event's.
    row("jobEventEarnings: project's discount", fay, Ops::projectWithId::selector,
        netEncodeArguments<Ops::projectWithId>(m_shopId, m_clientId, QVariant(999.0), u"projectDiscountRate"_s, fay));
    row("jobEventEarnings: project's discount switched", fay, Ops::projectWithId::selector,
        netEncodeArguments<Ops::projectWithId>(m_shopId, m_clientId, QVariant(qint64(1)), u"projectDiscounted"_s, fay));
    const auto shopBatch = [&](const std::function<void(NetRequestBatch &)> &refusedPart) {
        NetRequestBatch requests;
        requests.add<Ops::jobEventWithId>(m_hourlyId, QString(), m_shopId, QVariant(qint64(9)), u"hours"_s, fay);
        refusedPart(requests);
        return netEncodeArguments<Ops::applyRequests>(requests.encoded(), m_shopId, fay);
    };
    row("batch: a flat fee's amount beside allowed hours", fay, Ops::applyRequests::selector, shopBatch([&](NetRequestBatch &requests) {
            requests.add<Ops::jobEventWithId>(m_feeId, QString(), m_shopId, QVariant(999.0), u"jobEventRate"_s, fay);
        }));
    row("batch: the markup beside allowed hours", fay, Ops::applyRequests::selector, shopBatch([&](NetRequestBatch &requests) {
            requests.add<Ops::jobEventWithId>(m_hourlyId, QString(), m_shopId, QVariant(qint64(1)), u"markup"_s, fay);
        }));
    row("batch: not billed beside allowed hours", fay, Ops::applyRequests::selector,
        shopBatch([&](NetRequestBatch &requests) { requests.add<Ops::jobEventWithId>(m_feeId, QString(), m_shopId, QVariant(true), u"nonBillable"_s, fay); }));
    {
        NetRequestBatch requests;
        requests.add<Ops::jobEventWithId>(m_takenId, QString(), m_yardId, QVariant(qint64(9)), u"hours"_s, fay);
        requests.add<Ops::moveJobEventWithId>(m_takenId, m_unbilledGroupId, qint64(0), m_yardId, fay);
        row("batch: a move into a group not billed beside allowed hours", fay, Ops::applyRequests::selector,
            netEncodeArguments<Ops::applyRequests>(requests.encoded(), m_yardId, fay));
    }
    // A user the administrator never set is restricted, whatever the client said.
    row("restricted by default: a key of the event", u"dee-client"_s, Ops::jobEventWithId::selector,
        netEncodeArguments<Ops::jobEventWithId>(m_childId, m_groupId, m_projectId, QVariant(u"x"_s), u"jobEventNotes"_s, u"dee-client"_s));
}

void TestPermissionEnforcement::everyPathToAGuardedValueIsRefused()
{
    QFETCH(QString, user);
    QFETCH(QString, operation);
    QFETCH(QCborArray, arguments);

    NetClientConnection *connection = user == u"ann-client"_s ? m_ann.get()
        : user == u"cal-client"_s                             ? m_cal.get()
        : user == u"fay-client"_s                             ? m_fay.get()
                                                              : m_dee.get();
    const QMap<QString, QByteArray> before = fileStamps({ClientList::savePath()});
    const NetOutcome outcome = connection->call(operation, arguments);
    QVERIFY2(outcome.error == Refused || outcome.result.isFalse() || outcome.result.isNull() || outcome.result.isUndefined(), qPrintable(outcome.error));
    // Nothing stored changed, whatever the answer said.
    QCOMPARE(fileStamps({ClientList::savePath()}), before);
    const QByteArray copies = NetServerProxy(m_bob.get()).jobEventsForProjectWithId(m_projectId).valueOr(QByteArray());
    const std::optional<QVariant> tree = PropertyList::fromData(copies);
    QVERIFY(tree);
    QVERIFY(!holdsNumber(*tree, 999.0));
    QVERIFY(!holdsNumber(*tree, 9.0));
}

void TestPermissionEnforcement::insertsTakeNoRateTheRulesForbid_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("intoGroup");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("markup");

    // Ann may add events but neither choose their rate nor see earnings; Eve likewise; Fay
    // may choose the rate but not the earnings, so not the markup either.
    for (const QString &path : {u"copy"_s, u"batch"_s, u"dictionary"_s}) {
        for (const bool intoGroup : {false, true}) {
            const QByteArray where = intoGroup ? "into a group" : "at the top";
            QTest::addRow("%s, timed, %s", qPrintable(path), where.constData())
                << u"ann-client"_s << int(JobEventGroup::TimedType) << intoGroup << path << false;
            QTest::addRow("%s, flat fee, %s", qPrintable(path), where.constData())
                << u"eve-client"_s << int(JobEventGroup::FlatRateType) << intoGroup << path << false;
            QTest::addRow("%s, timed with a markup, %s", qPrintable(path), where.constData())
                << u"fay-client"_s << int(JobEventGroup::TimedType) << intoGroup << path << true;
        }
    }
    QTest::newRow("copy, group of a timed event") << u"ann-client"_s << int(JobEventGroup::GroupType) << false << u"copy"_s << false;
    QTest::newRow("batch, group of a timed event, into a group") << u"eve-client"_s << int(JobEventGroup::GroupType) << true << u"batch"_s << false;
    QTest::newRow("dictionary, flat fee with a markup") << u"fay-client"_s << int(JobEventGroup::FlatRateType) << false << u"dictionary"_s << true;
    QTest::newRow("copy, group of a timed event with a markup") << u"fay-client"_s << int(JobEventGroup::GroupType) << false << u"copy"_s << true;
    // A retainer is a payment: its amount is earnings.
    QTest::newRow("retainer, payment, at the top") << u"fay-client"_s << int(JobEventGroup::PaymentType) << false << u"retainer"_s << false;
    QTest::newRow("retainer, payment, into a group") << u"fay-client"_s << int(JobEventGroup::PaymentType) << true << u"retainer"_s << false;
    QTest::newRow("retainer, timed, at the top") << u"ann-client"_s << int(JobEventGroup::TimedType) << false << u"retainer"_s << false;
    QTest::newRow("retainer, timed with a markup, at the top") << u"fay-client"_s << int(JobEventGroup::TimedType) << false << u"retainer"_s << true;
}

// An event a user adds carries no rate or earnings the rules keep from the user, at any depth
// and on any path: it takes what the service gives, as an event added by its kind would.
void TestPermissionEnforcement::insertsTakeNoRateTheRulesForbid()
{
    QFETCH(QString, user);
    QFETCH(int, type);
    QFETCH(bool, intoGroup);
    QFETCH(QString, path);
    QFETCH(bool, markup);

    const JobEventPtr fresh = JobEventFactory::jobEventByType(type);
    JobEventGroup *rated = fresh.get();
    if (type == JobEventGroup::GroupType) {
        const JobEventPtr child = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        fresh->insertInChildren(child, 0);
        rated = child.get();
    }
    // A markup is added to a rate the user may choose; a rate alone is one the user may not.
    rated->setJobEventRate(markup ? 40.0 : 999.0);
    rated->setHours(2);
    if (markup) {
        rated->setMarkup(1);
        rated->setMarkupRate(999);
    }
    const QString parentId = intoGroup ? m_openGroupId : QString();
    NetClientConnection *connection = user == u"ann-client"_s ? m_ann.get() : user == u"eve-client"_s ? m_eve.get() : m_fay.get();
    const QByteArray copy = KeyedArchiver::archivedData(*jobEventSpec(*fresh));
    NetServerProxy server(connection);
    const bool retainer = path == u"retainer"_s;
    if (retainer) {
        // No answer comes: the retainer list read after it shows what was stored.
        server.insertRetainerJobEventOnServer(copy, parentId, qint64(0), m_yardId, user);
    } else if (path == u"batch"_s) {
        NetRequestBatch requests;
        requests.add<Ops::insertJobEventOnServer>(copy, parentId, qint64(0), m_yardId, user);
        const auto answer = server.applyRequests(requests.encoded(), m_yardId, user);
        QVERIFY2(answer.ok(), qPrintable(answer.error()));
        QCOMPARE(answer.value().toList(), QVariantList{true});
    } else {
        const auto answer = path == u"copy"_s ? server.insertJobEventOnServer(copy, parentId, qint64(0), m_yardId, user)
                                              : server.insertJobEventOfTypeOnServer(qint64(type), QVariant(fresh->dictionary()), parentId, m_yardId, user);
        QVERIFY2(answer.ok(), qPrintable(answer.error()));
        QVERIFY(answer.value());
    }
    // Stored, at the rate of an event added by its kind (none, as the yard has no rate) or
    // at the rate chosen, without a markup.
    NetServerProxy reader(m_bob.get());
    const QByteArray read = retainer && !intoGroup ? reader.retainerJobEventsForProjectWithId(m_yardId).valueOr(QByteArray())
                                                   : reader.jobEventsForProjectWithId(m_yardId).valueOr(QByteArray());
    const std::optional<QVariant> tree = PropertyList::fromData(read);
    QVERIFY(tree);
    const QVariantMap stored = archivedObjectWithIdentifier(*tree, rated->uniqueIdentifier());
    QVERIFY(!stored.isEmpty());
    QVERIFY(!holdsNumber(stored, 999.0));
    QVERIFY(!holdsNumber(stored, -999.0));
    QVERIFY(!holdsNumber(stored, 1998.0));
    const bool amount = type == JobEventGroup::FlatRateType || type == JobEventGroup::PaymentType;
    QCOMPARE(stored.value(u"jobEventRate"_s).toDouble(), markup && !amount ? 40.0 : 0.0);
}

void TestPermissionEnforcement::copiesCarryNoHiddenFigure()
{
    const QStringList hidden{u"balance"_s, u"overdueBalance"_s, u"invoiceValues"_s};
    for (bool forbidden : {true, false}) {
        NetClientConnection *connection = forbidden ? m_ann.get() : m_bob.get();
        const QString id = forbidden ? u"ann-client"_s : u"bob-client"_s;
        RecordingPushes pushes(connection->pushes());
        NetServerProxy server(connection);
        // A push of the whole list, encrypted, and a reply with one copy.
        QVERIFY(server.allClientsForClient(id).valueOr(false));
        QCOMPARE(pushes.operations(), QStringList{u"setClients:"_s});
        const std::optional<QByteArray> list
            = ZYREncrypt::decryptBytes(pushes.records.first().arguments.first().toByteArray(), ZYREncrypt::password(ZYREncrypt::Role::ClientList));
        QVERIFY(list);
        const QByteArray single = server.clientSpecForId(m_clientId, id).valueOr(QByteArray());
        for (const QByteArray &archive : {*list, single}) {
            // Every copy lacks the figures for Ann; Bob's copy of the client has them.
            const QList<QStringList> copies = clientCopyKeys(archive);
            QVERIFY(!copies.isEmpty());
            const bool anyHasFigures = std::any_of(copies.cbegin(), copies.cend(), [&hidden](const QStringList &keys) {
                return std::all_of(hidden.cbegin(), hidden.cend(), [&keys](const QString &key) { return keys.contains(key); });
            });
            const bool anyHasOne = std::any_of(copies.cbegin(), copies.cend(), [&hidden](const QStringList &keys) {
                return std::any_of(hidden.cbegin(), hidden.cend(), [&keys](const QString &key) { return keys.contains(key); });
            });
            QCOMPARE(anyHasFigures, !forbidden);
            QCOMPARE(anyHasOne, !forbidden);
        }
        // What is left still reads as a client.
        const ClientSpecPtr client = ClientSpec::initWithData(single);
        QVERIFY(client);
        QCOMPARE(client->lastName(), u"Lane"_s);
    }
}

void TestPermissionEnforcement::jobEventCopiesCarryNoHiddenRate()
{
    // Fay may see rates but not earnings: a flat fee's and a payment's amounts are hidden.
    for (bool forbidden : {true, false}) {
        NetServerProxy server(forbidden ? m_fay.get() : m_bob.get());
        const std::optional<QVariant> tree = PropertyList::fromData(server.jobEventsForProjectWithId(m_shopId).valueOr(QByteArray()));
        QVERIFY(tree);
        QCOMPARE(holdsNumber(*tree, 41.25), !forbidden);
        QCOMPARE(holdsNumber(*tree, -12.5), !forbidden);
        QVERIFY(holdsNumber(*tree, 31.5));
        // A copy's taxes are the percentages, no share of the earnings.
        QVERIFY(holdsNumber(*tree, 7.5));
    }
    for (bool forbidden : {true, false}) {
        NetServerProxy server(forbidden ? m_ann.get() : m_bob.get());
        const QByteArray copies = server.jobEventsForProjectWithId(m_projectId).valueOr(QByteArray());
        const std::optional<QVariant> tree = PropertyList::fromData(copies);
        QVERIFY(tree);
        QCOMPARE(holdsNumber(*tree, 73.5), !forbidden);
        QCOMPARE(holdsNumber(*tree, 147.0), !forbidden);
    }
}

// Eve may make reports but not see rates or earnings: the rows of her report and the
// report copies of the project carry neither.
void TestPermissionEnforcement::reportRowsCarryNoHiddenRate()
{
    for (bool forbidden : {true, false}) {
        const QString id = forbidden ? u"eve-client"_s : u"bob-client"_s;
        NetServerProxy server(forbidden ? m_eve.get() : m_bob.get());
        const auto report = server.projectSpecsForReportFromProjectsWithIds(QStringList{m_projectId}, QByteArray(), id);
        QVERIFY2(report.ok(), qPrintable(report.error()));
        const std::optional<QByteArray> copies = ZYREncrypt::decryptBytes(report.value(), ZYREncrypt::password(ZYREncrypt::Role::Project));
        QVERIFY(copies);
        const std::optional<QVariant> reportTree = PropertyList::fromData(*copies);
        const std::optional<QVariant> rowTree = PropertyList::fromData(server.workJobEventsForProject(m_projectId).valueOr(QByteArray()));
        QVERIFY(reportTree && rowTree);
        QCOMPARE(holdsNumber(*rowTree, 73.5), !forbidden);
        QCOMPARE(holdsNumber(*rowTree, 147.0), !forbidden);
        // The project's earnings: the event's 147 and the group's 73.5.
        QCOMPARE(holdsNumber(*reportTree, 220.5), !forbidden);
        QVERIFY(!holdsNumber(*reportTree, 73.5) || !forbidden);
    }
}

void TestPermissionEnforcement::reportRowsOfAmountsAndTimersFollowTheRules_data()
{
    QTest::addColumn<QString>("user");
    // The row of the shop's report: a kind of event ("timed", "flat fee", "payment") or the
    // summary of the timers' users ("timers").
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("shown");

    // Fay may see rates but not earnings; Eve neither; Bob both.
    QTest::newRow("earnings hidden: a flat fee's rate") << u"fay-client"_s << u"flat fee"_s << u"rate"_s << false;
    QTest::newRow("earnings hidden: a payment's rate") << u"fay-client"_s << u"payment"_s << u"rate"_s << false;
    QTest::newRow("earnings hidden: a timed event's rate") << u"fay-client"_s << u"timed"_s << u"rate"_s << true;
    // A row's taxes are amounts, shares of its earnings.
    QTest::newRow("earnings hidden: a flat fee's first tax") << u"fay-client"_s << u"flat fee"_s << u"tax1"_s << false;
    QTest::newRow("earnings hidden: a flat fee's second tax") << u"fay-client"_s << u"flat fee"_s << u"tax2"_s << false;
    QTest::newRow("rate and earnings hidden: a flat fee's first tax") << u"eve-client"_s << u"flat fee"_s << u"tax1"_s << false;
    QTest::newRow("nothing hidden: a flat fee's first tax") << u"bob-client"_s << u"flat fee"_s << u"tax1"_s << true;
    QTest::newRow("earnings hidden: the timers' cost") << u"fay-client"_s << u"timers"_s << u"cost"_s << false;
    QTest::newRow("earnings hidden: the timers' average rate") << u"fay-client"_s << u"timers"_s << u"averageRate"_s << true;
    QTest::newRow("rate hidden: the timers' average rate") << u"eve-client"_s << u"timers"_s << u"averageRate"_s << false;
    QTest::newRow("nothing hidden: a flat fee's rate") << u"bob-client"_s << u"flat fee"_s << u"rate"_s << true;
    QTest::newRow("nothing hidden: a payment's rate") << u"bob-client"_s << u"payment"_s << u"rate"_s << true;
    QTest::newRow("nothing hidden: the timers' cost") << u"bob-client"_s << u"timers"_s << u"cost"_s << true;
    QTest::newRow("nothing hidden: the timers' average rate") << u"bob-client"_s << u"timers"_s << u"averageRate"_s << true;
}

// A flat fee's or a payment's rate is its amount, and the timers' summary prices each user's
// time: a report carries them only to users whose rules show them.
void TestPermissionEnforcement::reportRowsOfAmountsAndTimersFollowTheRules()
{
    QFETCH(QString, user);
    QFETCH(QString, row);
    QFETCH(QString, key);
    QFETCH(bool, shown);

    NetClientConnection *connection = user == u"fay-client"_s ? m_fay.get() : user == u"eve-client"_s ? m_eve.get() : m_bob.get();
    const auto report = NetServerProxy(connection).projectSpecsForReportFromProjectsWithIds(QStringList{m_shopId}, QByteArray(), user);
    QVERIFY2(report.ok(), qPrintable(report.error()));
    const std::optional<QByteArray> copies = ZYREncrypt::decryptBytes(report.value(), ZYREncrypt::password(ZYREncrypt::Role::Project));
    QVERIFY(copies);
    const DataManager::ClosedToAdditions closed;
    const std::optional<QVariant> list = KeyedUnarchiver::unarchivedValue(*copies, nullptr, ProjectSpec::archiveClassNames());
    QVERIFY(list && list->toList().size() == 1);
    const auto shop = std::dynamic_pointer_cast<ProjectSpec>(list->toList().first().value<ArchivablePtr>());
    QVERIFY(shop);
    QVariantMap found;
    if (row == u"timers"_s) {
        const QVariantList summaries = shop->invoiceInfo().value(u"formattedUserLogReportDictionaries"_s).toList();
        QCOMPARE(summaries.size(), 1);
        found = summaries.first().toMap();
        QCOMPARE(found.value(u"name"_s).toString(), u"Gil"_s);
    } else {
        const int kind = row == u"timed"_s ? JobEventGroup::TimedType : row == u"flat fee"_s ? JobEventGroup::FlatRateType : JobEventGroup::PaymentType;
        for (const QVariant &each : shop->invoiceInfo().value(u"jobEventReportDictionaries"_s).toList()) {
            if (each.toMap().value(u"type"_s).toInt() == kind)
                found = each.toMap();
        }
    }
    QVERIFY(!found.isEmpty());
    QCOMPARE(found.contains(key), shown);
}

// Bob's changes of job events reach every other user at once, each copy without what that
// user's rules hide: Eve sees neither rates nor earnings, Fay no earnings, so no flat fee's
// amount, and Cal, whom no rule forbids anything, everything.
void TestPermissionEnforcement::changesReachEveryUserWithoutHiddenFigures()
{
    struct Listener
    {
        const char *name;
        NetClientConnection *connection;
        bool ratesHidden;
        bool earningsHidden;
    };
    const QList<Listener> listeners{{"Eve", m_eve.get(), true, true}, {"Fay", m_fay.get(), false, true}, {"Cal", m_cal.get(), false, false}};
    std::vector<std::unique_ptr<RecordingPushes>> pushes;
    for (const Listener &listener : listeners)
        pushes.push_back(std::make_unique<RecordingPushes>(listener.connection->pushes()));
    // Every user hears of the changes, Bob of his own too.
    RecordingPushes ann(m_ann->pushes());
    RecordingPushes bobs(m_bob->pushes());
    RecordingPushes dee(m_dee->pushes());

    // Figures that appear nowhere else: a fee of 58.75, then 64.25; two hours at 47.25.
    const QString bob = u"bob-client"_s;
    NetServerProxy server(m_bob.get());
    const JobEventPtr fee = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
    fee->setJobEventRate(58.75);
    const JobEventPtr timed = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    timed->setJobEventRate(47.25);
    timed->setHours(2);
    for (const JobEventPtr &event : {fee, timed})
        QVERIFY(server.insertJobEventOnServer(KeyedArchiver::archivedData(*jobEventSpec(*event)), QString(), qint64(-1), m_shopId, bob).valueOr(false));
    QVERIFY(server.jobEventWithId(fee->uniqueIdentifier(), QString(), m_shopId, QVariant(64.25), u"jobEventRate"_s, bob).valueOr(false));
    for (const JobEventPtr &event : {fee, timed})
        QVERIFY(server.removeInJobEvents(event->uniqueIdentifier(), qint64(-1), QString(), m_shopId, bob).valueOr(false));

    const QString insert = netSelector(NetClientOps::insertInJobEvents::selector);
    const QString replace = netSelector(NetClientOps::replaceJobEventWithId::selector);
    const QString remove = netSelector(NetClientOps::removeInJobEvents::selector);
    for (qsizetype i = 0; i < listeners.size(); ++i) {
        const Listener &listener = listeners.at(i);
        const RecordingPushes &heard = *pushes.at(i);
        QTRY_COMPARE(heard.operations().count(remove), 2);
        QStringList events;
        QList<QVariant> copies;
        for (const RecordingPushes::Record &record : heard.records) {
            if (record.operation == insert || record.operation == replace || record.operation == remove)
                events.append(record.operation);
            if (record.operation == insert || record.operation == replace) {
                const std::optional<QVariant> copy = PropertyList::fromData(record.arguments.at(record.operation == insert ? 0 : 3).toByteArray());
                QVERIFY2(copy, listener.name);
                copies.append(*copy);
            }
        }
        QCOMPARE(events, (QStringList{insert, insert, replace, remove, remove}));
        QCOMPARE(copies.size(), 3);
        QVERIFY2(holdsNumber(copies.at(0), 58.75) != listener.earningsHidden, listener.name);
        QVERIFY2(holdsNumber(copies.at(1), 47.25) != listener.ratesHidden, listener.name);
        QVERIFY2(holdsNumber(copies.at(1), 94.5) != listener.earningsHidden, listener.name);
        QVERIFY2(holdsNumber(copies.at(2), 64.25) != listener.earningsHidden, listener.name);
    }
    // Each request's project push came last: nothing of the test is still on its way to a
    // recorder that goes with it.
    const QString changed = netSelector(NetClientOps::projectChanged::selector);
    for (const RecordingPushes *heard : {pushes.at(0).get(), pushes.at(1).get(), pushes.at(2).get(), &ann, &bobs, &dee})
        QTRY_COMPARE(heard->operations().count(changed), 5);
}

// Unlinking every event of a project at once is refused to whoever could not unlink one of
// them alone, and then changes none; anyone else unlinks the linked ones at every depth.
void TestPermissionEnforcement::unlinkingAProjectIsCheckedEventByEvent_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("refused");
    QTest::newRow("restricted, one event checked out") << u"cal-client"_s << true;
    QTest::newRow("restricted by default") << u"dee-client"_s << true;
    QTest::newRow("every rule forbidding, not restricted") << u"ann-client"_s << false;
    QTest::newRow("earnings hidden") << u"fay-client"_s << false;
    QTest::newRow("no rule") << u"bob-client"_s << false;
}

void TestPermissionEnforcement::unlinkingAProjectIsCheckedEventByEvent()
{
    QFETCH(QString, user);
    QFETCH(bool, refused);
    if (m_heard.empty()) {
        for (const QString &each : {u"ann-client"_s, u"bob-client"_s, u"cal-client"_s, u"dee-client"_s, u"fay-client"_s})
            m_heard.push_back(std::make_unique<RecordingPushes>(connectionOf(each)->pushes()));
        m_heard.push_back(std::make_unique<RecordingPushes>(m_eve->pushes()));
    }
    // Linked again by Bob, as an earlier row may have unlinked them.
    for (const QString &identifier : m_linkedIds.first(2))
        QVERIFY(NetServerProxy(m_bob.get())
                    .jobEventWithId(identifier, QString(), m_linkedProjectId, QVariant(qint64(1)), JobEventKeys::ICalLinkType, u"bob-client"_s)
                    .valueOr(false));
    QCOMPARE(linkTypes(), (QList<qint64>{1, 1, 0}));
    // The checked-out event alone, through the request that unlinks one event.
    const NetOutcome alone = connectionOf(user)->call(
        netSelector(Ops::jobEventWithId::selector),
        netEncodeArguments<Ops::jobEventWithId>(m_linkedIds.at(1), QString(), m_linkedProjectId, QVariant(qint64(1)), JobEventKeys::ICalLinkType, user));
    QCOMPARE(alone.error == Refused || alone.result.isFalse(), refused);

    const QMap<QString, QByteArray> before = fileStamps({Project::projectSavePath()});
    const NetOutcome outcome = connectionOf(user)->call(netSelector(Ops::disassociateJobEventsInProjectWithId::selector),
                                                        netEncodeArguments<Ops::disassociateJobEventsInProjectWithId>(m_linkedProjectId, user));
    QCOMPARE(outcome.error, refused ? Refused : QString());
    QCOMPARE(linkTypes(), refused ? (QList<qint64>{1, 1, 0}) : (QList<qint64>{0, 0, 0}));
    if (refused)
        QCOMPARE(fileStamps({Project::projectSavePath()}), before);
    // Every user has heard of the changes: an answer comes after the pushes sent before it,
    // so none of them reaches a later test.
    for (NetClientConnection *each : {m_ann.get(), m_bob.get(), m_cal.get(), m_dee.get(), m_eve.get(), m_fay.get()})
        QVERIFY(!each->call(netSelector(Ops::validConnection::selector), {}).failed());
}

// Linking many events to calendar items at once is refused whole to whoever could not link
// one of them alone, and then changes none; anyone else links each event the project holds
// and hears of the others as not linked.
void TestPermissionEnforcement::linkingManyEventsIsCheckedLinkByLink_data()
{
    QTest::addColumn<QString>("user");
    // Indices into the project's events; -1 an event it does not hold.
    QTest::addColumn<QList<int>>("events");
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("refused");
    QTest::newRow("restricted, one event checked out") << u"cal-client"_s << QList<int>{0, 1, 2} << 3 << true;
    QTest::newRow("restricted, none checked out") << u"cal-client"_s << QList<int>{2, 0} << 2 << false;
    QTest::newRow("restricted by default") << u"dee-client"_s << QList<int>{0, 1, 2} << 3 << true;
    QTest::newRow("every rule forbidding, not restricted") << u"ann-client"_s << QList<int>{0, 1, 2} << 3 << false;
    QTest::newRow("earnings hidden, an event gone") << u"fay-client"_s << QList<int>{1, -1, 2} << 3 << false;
    QTest::newRow("no rule, one event twice") << u"bob-client"_s << QList<int>{0, 0} << 2 << false;
    QTest::newRow("no rule, more items than events") << u"bob-client"_s << QList<int>{0, 2} << 3 << true;
    QTest::newRow("no rule, more events than one request links")
        << u"bob-client"_s << QList<int>(NetRequestBatch::MaxLinks + 1, -1) << int(NetRequestBatch::MaxLinks + 1) << true;
}

void TestPermissionEnforcement::linkingManyEventsIsCheckedLinkByLink()
{
    QFETCH(QString, user);
    QFETCH(QList<int>, events);
    QFETCH(int, items);
    QFETCH(bool, refused);
    const QStringList none(m_linkedIds.size());
    QStringList identifiers;
    QStringList uids;
    for (const int event : std::as_const(events))
        identifiers.append(event < 0 ? Nobody : m_linkedIds.at(event));
    for (int i = 0; i < items; ++i)
        uids.append(u"item-%1"_s.arg(i));
    // Each event alone, through the two requests that link one: refused for one of them
    // exactly when all at once are.
    // Unlinked, as an earlier row or step may have linked them.
    if (events.size() == items && events.size() <= NetRequestBatch::MaxLinks) {
        unlinkLinkedEvents();
        QVERIFY(!QTest::currentTestFailed());
        bool anyRefused = false;
        for (qsizetype i = 0; i < identifiers.size(); ++i) {
            for (const auto &[value, key] : {std::pair<QVariant, QString>(uids.at(i), JobEventKeys::CalEventID), {qint64(1), JobEventKeys::ICalLinkType}}) {
                const NetOutcome alone
                    = connectionOf(user)->call(netSelector(Ops::jobEventWithId::selector),
                                               netEncodeArguments<Ops::jobEventWithId>(identifiers.at(i), QString(), m_linkedProjectId, value, key, user));
                anyRefused = anyRefused || alone.error == Refused;
            }
        }
        QCOMPARE(anyRefused, refused);
    }
    unlinkLinkedEvents();
    QVERIFY(!QTest::currentTestFailed());

    const QMap<QString, QByteArray> before = fileStamps({Project::projectSavePath()});
    const NetResult<QVariant> outcome = NetServerProxy(connectionOf(user)).linkJobEventsWithIds(identifiers, uids, m_linkedProjectId, user);
    QCOMPARE(!outcome.ok(), refused);
    if (refused && events.size() == items && events.size() <= NetRequestBatch::MaxLinks)
        QCOMPARE(outcome.error(), Refused);
    if (refused) {
        QCOMPARE(linkTypes(), (QList<qint64>{0, 0, 0}));
        QCOMPARE(linkedItems(), none);
        QCOMPARE(fileStamps({Project::projectSavePath()}), before);
    } else {
        QList<qint64> types{0, 0, 0};
        QStringList linked = none;
        QVariantList answer;
        for (qsizetype i = 0; i < identifiers.size(); ++i) {
            const int event = events.at(i);
            answer.append(event >= 0);
            if (event < 0)
                continue;
            types[event] = 1;
            linked[event] = uids.at(i);
        }
        QCOMPARE(outcome.value().toList(), answer);
        QCOMPARE(linkTypes(), types);
        QCOMPARE(linkedItems(), linked);
    }
    for (NetClientConnection *each : {m_ann.get(), m_bob.get(), m_cal.get(), m_dee.get(), m_eve.get(), m_fay.get()})
        QVERIFY(!each->call(netSelector(Ops::validConnection::selector), {}).failed());
}

// A pass's links that the service refuses whole go again in halves, down to one event
// alone: each link the restricted user may make is made, and the refused one is not.
void TestPermissionEnforcement::refusedLinksAreSentAgainInHalves()
{
    unlinkLinkedEvents();
    QVERIFY(!QTest::currentTestFailed());
    const QStringList uids{u"item-0"_s, u"item-1"_s, u"item-2"_s};
    QStringList sent;
    const QMetaObject::Connection heard
        = connect(m_cal.get(), &NetClientConnection::frameRead, this, [&sent](bool isReply, const QString &operation, const QCborArray &) {
              if (isReply)
                  sent.append(operation);
          });
    const QList<bool> linked = SyncItems::linkEvents(NetClientGateway(m_cal.get(), u"cal-client"_s), m_linkedIds, uids, m_linkedProjectId);
    disconnect(heard);
    QCOMPARE(linked, (QList<bool>{true, false, true}));
    // All three, the first two, then each of those alone, then the third alone.
    QCOMPARE(sent, QStringList(5, netSelector(Ops::linkJobEventsWithIds::selector)));
    QCOMPARE(linkTypes(), (QList<qint64>{1, 0, 1}));
    QCOMPARE(linkedItems(), (QStringList{u"item-0"_s, QString(), u"item-2"_s}));
    unlinkLinkedEvents();
}

QTEST_GUILESS_MAIN(TestPermissionEnforcement)
#include "tst_permissionenforcement.moc"
