/*
 * Starts the data service as a separate process, changes clients and projects through it as one
 * user, and compares the pushes that user and other logged-in users receive. A table of named
 * requests supplies the changes; the same names select the clients prepared for a row and the
 * pushes expected from it. The set-up saves clients, permission rules and passwords before the
 * service starts, and all tests then share that one service and Bob's one connection, so what a
 * row changes stays for later rows. A test logs its listeners in, clears the older records, sends
 * the change, and then makes a round trip on the listeners' connections so that earlier pushes
 * have arrived before it compares. Further tests check the position at which a new client is
 * announced, and that a user's client list and pushes agree on which clients that user sees.
 */
#include "NetTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "model/accounts/AccountActivity.h"
#include "model/clients/ClientGroup.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/AssociatedFile.h"
#include "model/projects/ProjectToDo.h"
#include "network/client/NetClientGateway.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/rules/UserPasswords.h"
#include "network/wire/NetRequestBatch.h"
#include "network/wire/ZYREncrypt.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/UserLogSpec.h"
#include "transfer/projects/ProjectSpec.h"
#include "transfer/projects/ProjectToDoSpec.h"

#include <QProcess>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;
namespace K = JobEventKeys;

namespace {

// The text anywhere in a property list.
bool holdsText(const QVariant &value, const QString &text)
{
    // Recurses into the values of a map and not its keys, so a marker that happens to equal a key
    // name does not count as found.
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        return std::any_of(map.cbegin(), map.cend(), [&text](const QVariant &each) { return holdsText(each, text); });
    }
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        return std::any_of(list.cbegin(), list.cend(), [&text](const QVariant &each) { return holdsText(each, text); });
    }
    // The type is checked before the conversion because toString() also turns numbers into text:
    // without the check, a stored 37 would match the text "37". The match is on the whole string,
    // not on a part of it.
    return value.typeId() == QMetaType::QString && value.toString() == text;
}

// Whether a push carries the text or the number, as an argument of its own or inside an
// archive it carries, plain or encrypted as the client list travels.
bool carries(const RecordingPushes::Record &push, const QVariant &marker)
{
    // A text marker is compared with bare string arguments and then searched for in archives. A
    // numeric marker is looked for in archives only, so an index or count passed as a plain
    // argument cannot be mistaken for it.
    for (const QCborValue &argument : push.arguments) {
        if (argument.isString() && marker.typeId() == QMetaType::QString && argument.toString() == marker.toString())
            return true;
        const QByteArray bytes = argument.toByteArray();
        // When decryption yields nothing, the bytes are used as they came, so plain and encrypted
        // archives take the same path below. Only the client list password is tried; an archive
        // sealed for another role is not opened here.
        const QByteArray plain = ZYREncrypt::decryptBytes(bytes, ZYREncrypt::password(ZYREncrypt::Role::ClientList)).value_or(bytes);
        // An argument that is not a byte array gives no archive and is passed over; for such an
        // argument toByteArray() above returned just an empty default.
        const std::optional<QVariant> archive = argument.isByteArray() ? PropertyList::fromData(plain) : std::nullopt;
        // The type of the marker picks the search: a QString is looked up as text, and anything
        // else is converted to double. Callers must therefore pass numbers as 43.0 or 94.5, not as
        // strings.
        if (archive && (marker.typeId() == QMetaType::QString ? holdsText(*archive, marker.toString()) : holdsNumber(*archive, marker.toDouble())))
            return true;
    }
    return false;
}

// The pushes that carry copies of job events.
bool carriesEvents(const RecordingPushes::Record &push)
{
    // Limits the check for hidden figures to these three operations. An operation added to the
    // client that also sends event copies has to be listed here, or its copies go unchecked.
    return push.operation == netSelector(NetClientOps::insertInJobEvents::selector)
        || push.operation == netSelector(NetClientOps::replaceJobEventWithId::selector) || push.operation == netSelector(NetClientOps::setJobEvents::selector);
}

// What each request of the table works on: a project of its own, in a client of its own,
// with a timed event at a rate of 47.25 for two hours (94.50 earned), a retainer and a to-do.
struct Scene
{
    // The test fills this struct with a braced list in declaration order, so moving or inserting a
    // field means changing that list too.
    NetServerProxy server;
    // The same connection, as the client's own code sends on it.
    NetClientGateway gateway;
    QString client;
    // The destination of the "project moved" request. It is as visible as the first client, so a
    // move is either seen at both ends or hidden at both.
    QString second;
    QString project;
    // A local copy of the event the service holds, tied to it by the identifier alone. Changing it
    // has no effect on the service until a request sends it.
    JobEventPtr timed;
    QString retainer;
    std::shared_ptr<ProjectToDo> toDo;
    // A project the request adds.
    ProjectSpec added;
};

// The client identifier that goes with each request, not the user name "Bob". logIn() forms the
// other users' identifiers by the same pattern.
const QString Bob = u"bob-client"_s;

// Cast to int where it serves as part of a hash key or as a test data column.
enum class Placement { TopLevel, InSeenGroup, InHiddenGroup };

// Goes through the spec of the event, the transfer form, rather than archiving the model object
// itself.
QByteArray eventArchive(const JobEventGroup &event)
{
    return KeyedArchiver::archivedData(*jobEventSpec(event));
}

// A new to-do, as a peer sends it.
std::shared_ptr<ProjectToDo> newToDo(const QString &name)
{
    // The fresh identifier lets later requests name this to-do, and keeps to-dos of the same name
    // in different rows apart.
    auto toDo = std::make_shared<ProjectToDo>();
    toDo->setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
    toDo->setName(name);
    return toDo;
}

using Request = std::function<bool(Scene &)>;

// Every request that changes a project or its events, as the requester sends it.
const QHash<QString, Request> &requests()
{
    // Built once, on the first call. The names are also the keys of the expected results and part
    // of the row names, so a request added or renamed here needs the same change in the expected
    // table. The lambdas read the scene only when called, after the test has filled in its
    // identifiers.
    static const QHash<QString, Request> all{
        {u"project added at an index"_s,
         [](Scene &s) { return s.server.insertInProjects(KeyedArchiver::archivedData(s.added), s.client, qint64(0), Bob).valueOr(false); }},
        {u"project added at the end"_s,
         [](Scene &s) { return s.server.insertInProjects(KeyedArchiver::archivedData(s.added), s.client, qint64(-1), Bob).valueOr(false); }},
        {u"project renamed"_s,
         [](Scene &s) { return s.server.projectWithId(s.project, s.client, QVariant(u"Porch"_s), u"projectName"_s, Bob).valueOr(false); }},
        {u"project deleted"_s, [](Scene &s) { return s.server.removeProjectWithId(s.project, s.client, qint64(0), Bob).valueOr(false); }},
        {u"project taken out"_s, [](Scene &s) { return s.server.removeProjectWithId(s.project, s.client, qint64(-1), Bob).valueOr(false); }},
        {u"project moved"_s, [](Scene &s) { return s.server.moveProjectWithId(s.project, s.client, s.second, Bob).valueOr(false); }},
        {u"project linked"_s, [](Scene &s) { return s.server.addProjectID(s.project, s.client, Bob).ok(); }},
        {u"event added"_s,
         [](Scene &s) {
             // A second event beside the timed one. Its name, "Permit", is the marker looked for
             // in the others' pushes.
             const JobEventPtr fee = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
             fee->setJobEventName(u"Permit"_s);
             return s.server.insertJobEventOnServer(eventArchive(*fee), QString(), qint64(-1), s.project, Bob).valueOr(false);
         }},
        {u"event renamed"_s,
         [](Scene &s) {
             return s.server.jobEventWithId(s.timed->uniqueIdentifier(), QString(), s.project, QVariant(u"Permit"_s), K::JobEventName, Bob).valueOr(false);
         }},
        {u"event rate changed"_s,
         [](Scene &s) {
             // The new rate differs from the 47.25 of the set-up, so the test can look for the old
             // and the new figure separately in Eve's copies.
             return s.server.jobEventWithId(s.timed->uniqueIdentifier(), QString(), s.project, QVariant(64.25), K::JobEventRate, Bob).valueOr(false);
         }},
        {u"event removed"_s,
         [](Scene &s) { return s.server.removeInJobEvents(s.timed->uniqueIdentifier(), qint64(0), QString(), s.project, Bob).valueOr(false); }},
        {u"event timed from the calendar"_s,
         [](Scene &s) {
             // The span is 3 * 3600 + 43 * 60 = 13380 seconds, from 9:00 to 12:43. Its 43 odd
             // minutes are the marker the test looks for, a number that the two whole hours of the
             // set-up do not contain.
             const QDateTime nine(QDate(2009, 3, 2), QTime(9, 0), Qt::LocalTime);
             return s.server
                 .processChanges(KeyedArchiver::archivedDictionary({{K::ICalStartDate, nine}, {K::ICalEndDate, nine.addSecs(3 * 3600 + 43 * 60)}}),
                                 s.timed->uniqueIdentifier(), s.project, Bob)
                 .valueOr(false);
         }},
        {u"events renamed in a batch"_s,
         [](Scene &s) {
             // A batch of one request. Its answer is a list with one result per request, so the
             // comparison with a list holding a single true fails on a refused request as well as
             // on a missing or extra answer.
             NetRequestBatch batch;
             batch.add<NetServerOps::jobEventWithId>(s.timed->uniqueIdentifier(), QString(), s.project, QVariant(u"Permit"_s), K::JobEventName, Bob);
             return s.server.applyRequests(batch.encoded(), s.project, Bob).valueOr(QVariant()).toList() == QVariantList{true};
         }},
        {u"events sorted"_s, [](Scene &s) { return s.server.sortJobEventsWithKey(u"jobEventNameDescending:"_s, s.project, Bob).ok(); }},
        {u"timer toggled"_s, [](Scene &s) { return s.server.startTimeOnJobEventWithId(s.timed->uniqueIdentifier(), s.project, Bob).ok(); }},
        {u"times updated"_s,
         [](Scene &s) {
             // Changes the local copy from 2 hours to 5 hours 37 minutes and sends the whole
             // event. The 37 is the marker that shows the others' copies carry the new time.
             s.timed->setHours(5);
             s.timed->setMinutes(37);
             return s.server.updateTimeForJobEvents(JobEventSpecFactory::dataWithJobEvents({jobEventSpec(*s.timed)}), Bob).ok();
         }},
        {u"retainer added"_s,
         [](Scene &s) {
             // This comes on top of the retainer from the set-up, which is left for the removal
             // request to name.
             const JobEventPtr deposit = JobEventFactory::jobEventByType(JobEventGroup::PaymentType);
             return s.server.insertRetainerJobEventOnServer(eventArchive(*deposit), QString(), qint64(-1), s.project, Bob).ok();
         }},
        {u"retainer removed"_s, [](Scene &s) { return s.server.removeInRetainerJobEvents(s.retainer, qint64(-1), QString(), s.project, Bob).ok(); }},
        {u"all timers stopped"_s, [](Scene &s) { return s.server.stopAllTimersForClientWithId(s.client, Bob).ok(); }},
        {u"timer log added"_s,
         [](Scene &s) {
             // The log entry travels with an archive of the event it belongs to, and the others
             // are expected to hear of it as a replaced event.
             const std::shared_ptr<UserLog> entry = UserLog::initWithTimerStopped();
             return s.server.addUserLog(KeyedArchiver::archivedData(*userLogSpec(*entry)), eventArchive(*s.timed), Bob).valueOr(false);
         }},
        {u"to-do added"_s,
         [](Scene &s) {
             return s.server.insertToDo(KeyedArchiver::archivedData(*projectToDoSpec(*newToDo(u"Call the inspector"_s))), qint64(-1), s.project, Bob).ok();
         }},
        {u"to-do changed"_s,
         [](Scene &s) { return s.server.toDoWithId(s.toDo->uniqueIdentifier(), QVariant(u"Call back"_s), u"name"_s, s.project, Bob).ok(); }},
        {u"to-do removed"_s,
         [](Scene &s) { return s.server.removeToDo(KeyedArchiver::archivedData(*projectToDoSpec(*s.toDo)), qint64(0), s.project, Bob).ok(); }},
        {u"to-do added by the client"_s,
         [](Scene &s) {
             // The same change as "to-do added", but sent through the gateway. The gateway was
             // given Bob's identifier when it was built, so the call does not pass it.
             const std::shared_ptr<ProjectToDo> toDo = newToDo(u"Book the crane"_s);
             return s.gateway.insertToDo(*toDo, qint64(-1), s.project);
         }},
        {u"file added"_s,
         [](Scene &s) {
             // Also sent through the gateway. The file name serves as the marker; the test does
             // not create a file at this path.
             AssociatedFile permit;
             permit.setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
             permit.setFileName(u"permit.pdf"_s);
             permit.setPath(u"/srv/site/permit.pdf"_s);
             permit.setModificationDate(QDateTime(QDate(2009, 3, 2), QTime(9, 0), Qt::UTC));
             return s.gateway.insertAssociatedFile(permit, qint64(-1), s.project);
         }},
        {u"payment added"_s,
         [](Scene &s) {
             const QVariantMap payment{
                 {u"activityType"_s, AccountActivity::ActivityTypePayment}, {u"amount"_s, -5.0}, {u"paymentAllocations"_s, QVariantList()}};
             // The payment is sealed with the account activity password, which carries() does not
             // try. The row's marker is therefore the client's identifier, looked for in the
             // clientChanged push.
             const QByteArray sealed = ZYREncrypt::encryptObject(payment, ZYREncrypt::password(ZYREncrypt::Role::AccountActivity));
             return s.server.insertNewPayment(sealed, s.client, Bob).ok();
         }},
    };
    return all;
}

// One entry serves the seen and the hidden rows of a request: the requester's list is checked in
// both, while the others' list and the marker count only where the client is seen.
struct Expected
{
    // What the requester hears, in order, each once.
    QStringList requester;
    // What every other user who sees the client hears, in order.
    QStringList others;
    // What the other users' copies carry of the change.
    QVariant marker;
};

} // namespace

// The data service in its own process over loopback TLS with three listed users: Bob, whom no
// rule forbids anything, who sends every request; Eve, whom the rules keep from rates and
// earnings; and Fay, whom they keep from earnings. Each request of the table changes a
// project or its events in a client of its own, which the workgroup sees or not.
class TestPushesToOtherUsers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in declaration order, and a slot ending in _data fills the table
    // for the slot it is named after. The clients added by the second test are thus already in the
    // list when the third one runs.
    void initTestCase();
    void cleanupTestCase();
    void everyChangeReachesThoseWhoSeeIt_data();
    void everyChangeReachesThoseWhoSeeIt();
    void aNewClientTakesItsPlaceAmongThoseSeen_data();
    void aNewClientTakesItsPlaceAmongThoseSeen();
    void theListAndThePushesFollowOneRule_data();
    void theListAndThePushesFollowOneRule();

private:
    // The rows: each request, seen by two users, by three, and not seen by the others.
    static QList<std::tuple<QString, bool, QStringList>> rows();
    // Serves both as the name of a test row and as the key to that row's clients, so the set-up
    // and the test have to build it from the same values. An example is "event added seen by
    // Eve+Fay".
    static QString rowKey(const QString &request, bool seen, const QStringList &listeners)
    {
        return request + (seen ? u" seen by "_s : u" hidden from "_s) + listeners.join(u'+');
    }

    // Each user on a connection of their own, with what they hear from now on.
    bool logIn(const QStringList &names, std::vector<std::unique_ptr<NetClientConnection>> &connections,
               std::vector<std::unique_ptr<RecordingPushes>> &heard) const
    {
        // Appends to both vectors in step, so that the recorder at index i belongs to the name at
        // index i; the tests depend on that pairing. It stops at the first login that fails.
        for (const QString &name : names) {
            // "Eve" logs in as "eve-client", the same pattern as Bob's identifier.
            connections.push_back(loggedInAt(m_port, loginData(name.toLower() + u"-client"_s, name)));
            if (!connections.back())
                return false;
            heard.push_back(std::make_unique<RecordingPushes>(connections.back()->pushes()));
        }
        return true;
    }

    std::unique_ptr<ClientFixture> m_data;
    // By row: the row's client and a second one of the same standing.
    QHash<QString, std::pair<QString, QString>> m_clients;
    // By where it stands and its own flag: a client at the top of the list, or a member of
    // a group the workgroup sees or not.
    QHash<std::pair<int, bool>, QString> m_placed;
    // A process of its own shares no memory with the test, so it knows only what was saved before
    // it started and what requests tell it later.
    QProcess m_service;
    // Stays 0 until the service is up; the set-up treats a 0 from startService() as a failed
    // start.
    quint16 m_port = 0;
    std::unique_ptr<NetClientConnection> m_bob;
    // Everything Bob hears, from his login on.
    std::unique_ptr<RecordingPushes> m_bobHeard;
};

QList<std::tuple<QString, bool, QStringList>> TestPushesToOtherUsers::rows()
{
    // A QHash has no fixed order, so the names are sorted. The order matters beyond the report:
    // the clients are added to the list in the order of these rows.
    QStringList names = requests().keys();
    names.sort();
    QList<std::tuple<QString, bool, QStringList>> all;
    for (const QString &request : std::as_const(names)) {
        // Three rows per request, in the order seen, seen, hidden. As each row gets two clients,
        // the list is built as four seen clients followed by two hidden ones, over and over.
        all.append({request, true, {u"Eve"_s}});
        all.append({request, true, {u"Eve"_s, u"Fay"_s}});
        all.append({request, false, {u"Eve"_s, u"Fay"_s}});
    }
    return all;
}

// Everything the service needs is written out before startService(): clients, address book, rules,
// passwords and defaults. A setting changed in this process after that point would not reach the
// service by itself.
void TestPushesToOtherUsers::initTestCase()
{
    m_data = std::make_unique<ClientFixture>();
    ClientSpec::registerArchiveClasses();
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    // Counts through both loops below, so no two people share a last name: the first loop gives
    // "Lane 1", "Lane 2" and so on, and the "Moss" numbers carry on from there.
    int person = 0;
    for (const auto &[request, seen, listeners] : rows()) {
        QStringList pair;
        // The first client of the pair receives the row's project; the second is there for the
        // move. Having a pair per row keeps the changes of one request out of another row's
        // clients.
        for (int i = 0; i < 2; ++i) {
            const ClientPtr client = Client::initWithAddressBookRecord(m_data->addPerson(u"Ada"_s, u"Lane %1"_s.arg(++person), seen ? u"Seen"_s : u"Hidden"_s));
            client->setClientAvailable(seen);
            list.insertInClients(client, -1);
            pair.append(client->uniqueIdentifier());
        }
        m_clients.insert(rowKey(request, seen, listeners), {pair.at(0), pair.at(1)});
    }
    for (const Placement placement : {Placement::TopLevel, Placement::InSeenGroup, Placement::InHiddenGroup}) {
        // Stays null for the top level, which is what the checks on group below rely on.
        std::shared_ptr<ClientGroup> group;
        if (placement != Placement::TopLevel) {
            // A new group for each of the two group placements, holding one member with its own
            // flag on and one with it off.
            group = std::make_shared<ClientGroup>();
            group->setName(u"Team"_s);
            list.insertInClients(group, -1);
        }
        for (const bool own : {true, false}) {
            const ClientPtr client = Client::initWithAddressBookRecord(m_data->addPerson(u"Cy"_s, u"Moss %1"_s.arg(++person), u"Placed"_s));
            if (group)
                group->insertObjectInChildrenAtIndex(client, group->children().size());
            else
                list.insertInClients(client, -1);
            m_placed.insert({int(placement), own}, client->uniqueIdentifier());
        }
        // The group's flag is set before those of its members, so whatever this call does to the
        // members, the values given to them afterwards are the ones saved.
        if (group)
            group->setClientAvailable(placement == Placement::InSeenGroup);
        // A member's own flag stays as the file has it, whatever its group's.
        for (const bool own : {true, false})
            std::dynamic_pointer_cast<Client>(Client::clientForId(m_placed.value({int(placement), own})))->setClientAvailable(own);
    }
    QVERIFY(list.writeToDisk());
    m_data->book().save();

    // Each forbidden rule name becomes a key with the value true. With no names the map stays
    // empty, which is how Bob is left without restrictions.
    const auto user = [](const QString &name, const QStringList &forbidden) {
        auto setting = std::make_shared<JUVPermissionUserSetting>();
        setting->setName(name);
        QVariantMap rules;
        for (const QString &rule : forbidden)
            rules.insert(rule, true);
        setting->setRulesDictionary(rules);
        return setting;
    };
    JUVPermissionsManager &rules = JUVPermissionsManager::sharedPermissionsManager();
    // Gus, who logs in during the last test, is left out of these settings on purpose: that test
    // needs a user without an entry.
    rules.setPermissionUserSettings({user(u"Bob"_s, {}), user(u"Eve"_s, {u"jobEventRate"_s, u"jobEventEarnings"_s, u"projectEarnings"_s}),
                                     user(u"Fay"_s, {u"jobEventEarnings"_s, u"projectEarnings"_s})});
    QVERIFY(rules.writeToDisk());
    QVERIFY(giveOwnPasswords({u"Bob"_s, u"Eve"_s, u"Fay"_s}));
    setRestrictedUsers({{u"Bob"_s, false}, {u"Eve"_s, false}, {u"Fay"_s, false}});
    QVERIFY(Defaults::standard().synchronize());

    m_port = startService(m_service, QString(), freeBasePort());
    QVERIFY(m_port != 0);
    m_bob = loggedInAt(m_port, loginData(Bob, u"Bob"_s));
    QVERIFY(m_bob);
    // The recorder starts only after the login and stays for the whole run, so a test has to clear
    // its records before the change it wants to observe.
    m_bobHeard = std::make_unique<RecordingPushes>(m_bob->pushes());
}

void TestPushesToOtherUsers::cleanupTestCase()
{
    // Bob's connection is closed before the service is told to stop. The service then has ten
    // seconds to end, and the fixture with its data is released only after that wait.
    m_bob.reset();
    m_bobHeard.reset();
    m_service.terminate();
    QVERIFY(m_service.waitForFinished(10'000));
    JUVPermissionsManager::resetSharedPermissionsManager();
    m_data.reset();
}

void TestPushesToOtherUsers::everyChangeReachesThoseWhoSeeIt_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("seen");
    QTest::addColumn<QStringList>("listeners");
    for (const auto &[request, seen, listeners] : rows())
        QTest::newRow(qPrintable(rowKey(request, seen, listeners))) << request << seen << listeners;
}

// Whoever sees the client hears of the change at once, each copy without what that user's
// rules hide; a user who does not see it hears nothing; the requester hears each push once.
void TestPushesToOtherUsers::everyChangeReachesThoseWhoSeeIt()
{
    QFETCH(QString, request);
    QFETCH(bool, seen);
    QFETCH(QStringList, listeners);
    // The key must match one inserted by the set-up: value() would answer an unknown key with a
    // pair of empty strings rather than an error.
    const auto [client, second] = m_clients.value(rowKey(request, seen, listeners));
    Scene scene{NetServerProxy(m_bob.get()), NetClientGateway(m_bob.get(), Bob), client, second, QString(), nullptr, QString(), nullptr, {}};

    // The row's project, its timed event and its retainer, before anyone listens.
    const ProjectSpec site;
    // The spec has an identifier from its construction, so the project can be named in requests
    // without asking the service for it.
    scene.project = site.uniqueIdentifier();
    QVERIFY(scene.server.insertInProjects(KeyedArchiver::archivedData(site), client, qint64(-1), Bob).valueOr(false));
    scene.timed = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    scene.timed->setJobEventName(u"Survey"_s);
    // With the 2 hours set next, this gives 2 * 47.25 = 94.50 earned, the figure the check on
    // event copies looks for.
    scene.timed->setJobEventRate(47.25);
    scene.timed->setHours(2);
    QVERIFY(scene.server.insertJobEventOnServer(eventArchive(*scene.timed), QString(), qint64(-1), scene.project, Bob).valueOr(false));
    const JobEventPtr deposit = JobEventFactory::jobEventByType(JobEventGroup::PaymentType);
    scene.retainer = deposit->uniqueIdentifier();
    QVERIFY(scene.server.insertRetainerJobEventOnServer(eventArchive(*deposit), QString(), qint64(-1), scene.project, Bob).ok());
    scene.toDo = newToDo(u"Order tiles"_s);
    QVERIFY(scene.server.insertToDo(KeyedArchiver::archivedData(*projectToDoSpec(*scene.toDo)), qint64(-1), scene.project, Bob).ok());
    // The project is first taken out of the client, so that the link request has something to put
    // back and the others can hear it as an inserted project.
    if (request == u"project linked"_s)
        QVERIFY(scene.server.removeProjectWithId(scene.project, client, qint64(-1), Bob).valueOr(false));
    // A timer has to be running before stopping all timers changes anything. The "timer toggled"
    // row, in contrast, starts with the timer at rest.
    if (request == u"all timers stopped"_s)
        QVERIFY(scene.server.startTimeOnJobEventWithId(scene.timed->uniqueIdentifier(), scene.project, Bob).ok());

    std::vector<std::unique_ptr<NetClientConnection>> others;
    std::vector<std::unique_ptr<RecordingPushes>> heard;
    QVERIFY(logIn(listeners, others, heard));
    RecordingPushes &bob = *m_bobHeard;
    // Drops what the set-up above and earlier rows sent to Bob. The others need no clearing, since
    // their recorders were created after the set-up.
    bob.records.clear();

    QVERIFY(requests().value(request)(scene));
    // Each connection's answer comes after what was pushed to it before.
    for (const auto &connection : others)
        QVERIFY(NetServerProxy(connection.get()).queryConnectedClient(Bob).valueOr(false));
    // The answer itself matters little; the round trip does. Without it, a push still on its way
    // to Bob would be missing from his records and the comparison could fail by chance.
    QVERIFY(scene.server.queryConnectedClient(Bob).valueOr(false));

    const QString insertProject = netSelector(NetClientOps::insertProject::selector);
    const QString removeProject = netSelector(NetClientOps::removeProjectWithId::selector);
    const QString projectChanged = netSelector(NetClientOps::projectChanged::selector);
    const QString clientChanged = netSelector(NetClientOps::clientChanged::selector);
    const QString insertEvent = netSelector(NetClientOps::insertInJobEvents::selector);
    const QString replaceEvent = netSelector(NetClientOps::replaceJobEventWithId::selector);
    const QString removeEvent = netSelector(NetClientOps::removeInJobEvents::selector);
    const QString setEvents = netSelector(NetClientOps::setJobEvents::selector);
    const QString insertToDo = netSelector(NetClientOps::insertToDo::selector);
    const QString replaceToDo = netSelector(NetClientOps::replaceToDoWithId::selector);
    const QString removeToDo = netSelector(NetClientOps::removeToDo::selector);
    const QString insertFile = netSelector(NetClientOps::insertAssociatedFile::selector);
    const QString added = scene.added.uniqueIdentifier();
    const QString timed = scene.timed->uniqueIdentifier();
    // Built anew for each row because many markers are identifiers of this scene. The two lists
    // often differ: after "timer toggled" Bob is not sent the event, and a move reaches him in
    // another order than the others. The marker for the changed rate is the event's identifier,
    // not 64.25, because Eve's copy must not hold that figure.
    const QHash<QString, Expected> expected{
        {u"project added at an index"_s, {{insertProject}, {insertProject}, added}},
        {u"project added at the end"_s, {{}, {insertProject}, added}},
        {u"project renamed"_s, {{projectChanged}, {projectChanged}, u"Porch"_s}},
        {u"project deleted"_s, {{clientChanged, removeProject}, {clientChanged, removeProject}, scene.project}},
        {u"project taken out"_s, {{clientChanged, removeProject}, {clientChanged, removeProject}, scene.project}},
        {u"project moved"_s,
         {{removeProject, insertProject, clientChanged, clientChanged}, {removeProject, clientChanged, insertProject, clientChanged}, scene.project}},
        {u"project linked"_s, {{}, {insertProject}, scene.project}},
        {u"event added"_s, {{insertEvent, projectChanged}, {insertEvent, projectChanged}, u"Permit"_s}},
        {u"event renamed"_s, {{replaceEvent, projectChanged}, {replaceEvent, projectChanged}, u"Permit"_s}},
        {u"event rate changed"_s, {{replaceEvent, projectChanged}, {replaceEvent, projectChanged}, timed}},
        {u"event removed"_s, {{removeEvent, projectChanged}, {removeEvent, projectChanged}, timed}},
        {u"event timed from the calendar"_s, {{replaceEvent, projectChanged}, {replaceEvent, projectChanged}, 43.0}},
        {u"events renamed in a batch"_s, {{replaceEvent, projectChanged}, {replaceEvent, projectChanged}, u"Permit"_s}},
        {u"events sorted"_s, {{setEvents}, {setEvents}, timed}},
        {u"timer toggled"_s, {{projectChanged, clientChanged}, {replaceEvent, projectChanged, clientChanged}, timed}},
        {u"times updated"_s, {{projectChanged}, {replaceEvent, projectChanged}, 37.0}},
        {u"retainer added"_s, {{}, {projectChanged}, scene.project}},
        {u"retainer removed"_s, {{}, {projectChanged}, scene.project}},
        {u"payment added"_s, {{u"setAccountActivities:"_s, clientChanged}, {clientChanged}, client}},
        {u"all timers stopped"_s, {{}, {replaceEvent, projectChanged, clientChanged}, timed}},
        {u"timer log added"_s, {{}, {replaceEvent}, timed}},
        {u"to-do added"_s, {{insertToDo}, {insertToDo}, u"Call the inspector"_s}},
        {u"to-do changed"_s, {{replaceToDo}, {replaceToDo}, u"Call back"_s}},
        {u"to-do removed"_s, {{removeToDo}, {removeToDo}, scene.toDo->uniqueIdentifier()}},
        {u"to-do added by the client"_s, {{insertToDo}, {insertToDo}, u"Book the crane"_s}},
        {u"file added"_s, {{insertFile}, {insertFile}, u"permit.pdf"_s}},
    };
    // A request without an entry would otherwise be compared with an empty default, and could pass
    // if Bob happened to hear nothing.
    QVERIFY2(expected.contains(request), qPrintable(request));
    const Expected wanted = expected.value(request);

    // Compares order and number as well as names, so a push sent twice fails here. It applies to
    // hidden rows too: Bob hears of his own changes whether or not the workgroup sees the client.
    QCOMPARE(bob.operations(), wanted.requester);
    for (qsizetype i = 0; i < listeners.size(); ++i) {
        const QString &name = listeners.at(i);
        const RecordingPushes &theirs = *heard.at(i);
        if (!seen) {
            // An empty record proves something only because of the round trip on this connection
            // after the request. On failure the message lists what the user did hear.
            QVERIFY2(theirs.records.isEmpty(), qPrintable(name + u": "_s + theirs.operations().join(u' ')));
            continue;
        }
        QCOMPARE(theirs.operations(), wanted.others);
        // One push holding the marker is enough; the others in the sequence, such as a
        // clientChanged after a replaced event, need not repeat it.
        QVERIFY2(std::any_of(theirs.records.cbegin(), theirs.records.cend(), [&](const auto &push) { return carries(push, wanted.marker); }), qPrintable(name));
        // No copy of an event carries what the user's rules hide: Eve sees no rate, neither
        // sees the earnings.
        for (const RecordingPushes::Record &push : theirs.records) {
            if (!carriesEvents(push))
                continue;
            // Applies to both listeners, since both are barred from earnings. The figure is passed
            // as a double, so carries() searches the archives for it as a number.
            QVERIFY2(!carries(push, 94.5), qPrintable(name));
            // Fay's rules leave the rate visible, so only Eve's copies are checked for it, both
            // for the rate of the set-up and for the one set by "event rate changed".
            if (name == u"Eve"_s) {
                QVERIFY2(!carries(push, 47.25), qPrintable(name));
                QVERIFY2(!carries(push, 64.25), qPrintable(name));
            }
        }
    }
}

void TestPushesToOtherUsers::aNewClientTakesItsPlaceAmongThoseSeen_data()
{
    QTest::addColumn<QStringList>("listeners");
    // An index into the full list, hidden clients included; -1 stands for the end.
    QTest::addColumn<int>("at");
    // The list alternates pairs of clients seen and hidden.
    for (const QStringList &listeners : {QStringList{u"Eve"_s}, QStringList{u"Eve"_s, u"Fay"_s}}) {
        const QString who = listeners.join(u'+');
        QTest::newRow(qPrintable(u"near the top, told "_s + who)) << listeners << 1;
        // By the order of the set-up rows alone, the nine entries before index 9 are four seen,
        // two hidden and three seen, so a client asked for at 9 would be announced at 7.
        QTest::newRow(qPrintable(u"after hidden ones, told "_s + who)) << listeners << 9;
        QTest::newRow(qPrintable(u"last, told "_s + who)) << listeners << -1;
    }
}

// A client added between others reaches every user at the place it takes among the clients
// that user's list holds, which leaves out those the workgroup does not see.
void TestPushesToOtherUsers::aNewClientTakesItsPlaceAmongThoseSeen()
{
    QFETCH(QStringList, listeners);
    QFETCH(int, at);
    NetServerProxy server(m_bob.get());
    std::vector<std::unique_ptr<NetClientConnection>> others;
    std::vector<std::unique_ptr<RecordingPushes>> heard;
    QVERIFY(logIn(listeners, others, heard));
    // Reads the list as Bob gets it, hidden entries included, and reduces it to one flag per
    // top-level entry. A group counts as one entry with its own flag, and its members are not
    // counted.
    const auto flags = [&server] {
        QList<bool> seen;
        const QStringList classes = ClientSpec::archiveClassNames() + ClientGroupSpec::archiveClassNames();
        // A failed call or an unreadable archive ends up as an empty list instead of an error; the
        // check for a hidden entry below then fails.
        const QVariantList all
            = KeyedUnarchiver::unarchivedValue(server.allClientsFrom(Bob).valueOr(QByteArray()), nullptr, classes).value_or(QVariant()).toList();
        for (const QVariant &entry : all) {
            const ArchivablePtr object = entry.value<ArchivablePtr>();
            if (const auto group = std::dynamic_pointer_cast<ClientGroupSpec>(object))
                seen.append(group->clientAvailable());
            else if (const auto spec = std::dynamic_pointer_cast<ClientSpec>(object))
                seen.append(spec->clientAvailable());
        }
        return seen;
    };
    const QList<bool> before = flags();
    // With no hidden client in the list, the place asked for and the place announced would be
    // equal, and the test would show nothing.
    QVERIFY(before.contains(false));
    const qsizetype place = at < 0 ? before.size() : at;
    // The announced place is the number of seen entries before the new one. For seen, seen,
    // hidden, seen and an index of 3, that is 2.
    const qint64 expected = before.mid(0, place).count(true);
    RecordingPushes &bob = *m_bobHeard;
    bob.records.clear();

    QVERIFY(server.insertInClients(QByteArray(), qint64(at), Bob).valueOr(false));
    for (const auto &connection : others)
        QVERIFY(NetServerProxy(connection.get()).queryConnectedClient(Bob).valueOr(false));
    // Fetching the list again also serves as the round trip on Bob's connection, so his records
    // are complete before they are compared.
    QCOMPARE(flags().size(), before.size() + 1);

    const QString insertClient = netSelector(NetClientOps::insertInClientSpecs::selector);
    QCOMPARE(bob.operations(), QStringList{insertClient});
    for (qsizetype i = 0; i < listeners.size(); ++i) {
        const RecordingPushes &theirs = *heard.at(i);
        // Must come before the next line: it guarantees exactly one record, without which first()
        // would have nothing to return.
        QCOMPARE(theirs.operations(), QStringList{insertClient});
        // The second argument of the push is the position, already converted to the listener's
        // shorter list.
        QCOMPARE(theirs.records.first().arguments.at(1).toInteger(), expected);
    }
}

void TestPushesToOtherUsers::theListAndThePushesFollowOneRule_data()
{
    QTest::addColumn<int>("placement");
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("seen");
    const std::pair<Placement, const char *> placements[]
        = {{Placement::TopLevel, "at the top"}, {Placement::InSeenGroup, "in a group seen"}, {Placement::InHiddenGroup, "in a group hidden"}};
    for (const auto &[placement, where] : placements) {
        for (const bool own : {true, false}) {
            // The group decides for its members; a client at the top by its own flag.
            const bool seen = placement == Placement::TopLevel ? own : placement == Placement::InSeenGroup;
            // The telling rows are those where the flags disagree: own flag off in a seen group is
            // still seen, and own flag on in a hidden group is not.
            QTest::newRow(qPrintable(u"%1, own flag %2"_s.arg(QString::fromLatin1(where), own ? u"on"_s : u"off"_s))) << int(placement) << own << seen;
        }
    }
}

// A user is told of a client's changes exactly when the list the service sends that user
// holds the client: Eve, listed, whose rules hide figures, as Gus, whom nobody listed.
void TestPushesToOtherUsers::theListAndThePushesFollowOneRule()
{
    QFETCH(int, placement);
    QFETCH(bool, own);
    QFETCH(bool, seen);
    const QString client = m_placed.value({placement, own});
    NetServerProxy server(m_bob.get());
    const ProjectSpec site;
    // Sent before Eve and Gus connect, so the added project is not among the pushes they record.
    // Each row uses a new project in one of the six placed clients.
    QVERIFY(server.insertInProjects(KeyedArchiver::archivedData(site), client, qint64(-1), Bob).valueOr(false));

    const QStringList users{u"Eve"_s, u"Gus"_s};
    std::vector<std::unique_ptr<NetClientConnection>> connections;
    std::vector<std::unique_ptr<RecordingPushes>> heard;
    QList<bool> listed;
    for (const QString &user : users) {
        const QString userClient = user.toLower() + u"-client"_s;
        // Eve has an entry and logs in with it; Gus has none and comes in by registering.
        connections.push_back(loggedInAt(m_port, user == u"Eve"_s ? loginData(userClient, user) : registrationData(userClient, user)));
        QVERIFY(connections.back());
        heard.push_back(std::make_unique<RecordingPushes>(connections.back()->pushes()));
        NetServerProxy theirs(connections.back().get());
        // The list does not come back as the answer to this call but as a setClients push, which
        // is why the round trip follows before the records are read.
        QVERIFY(theirs.allClientsForClient(userClient).valueOr(false));
        QVERIFY(theirs.queryConnectedClient(userClient).valueOr(false));
        QCOMPARE(heard.back()->operations(), QStringList{netSelector(NetClientOps::setClients::selector)});
        // The search goes through nested maps and lists, so a client inside a group is found as
        // well as one at the top. This is also where carries() may have to decrypt its argument.
        listed.append(carries(heard.back()->records.first(), client));
        // Removes the list push, so that only the two changes below are compared with the expected
        // pushes.
        heard.back()->records.clear();
    }

    // One change to a project and one to the client itself, so that both kinds of push are held
    // against the list.
    QVERIFY(server.projectWithId(site.uniqueIdentifier(), client, QVariant(u"Porch"_s), u"projectName"_s, Bob).valueOr(false));
    QVERIFY(server.clientWithId(client, QVariant(u"Moss & Sons"_s), u"clientCompany"_s, Bob).valueOr(false));
    const QStringList told
        = seen ? QStringList{netSelector(NetClientOps::projectChanged::selector), netSelector(NetClientOps::clientChanged::selector)} : QStringList();
    for (qsizetype i = 0; i < users.size(); ++i) {
        QVERIFY(NetServerProxy(connections.at(i).get()).queryConnectedClient(Bob).valueOr(false));
        // What the list showed is compared with the expected visibility first, and the pushes with
        // the same value next. Agreement on both shows that the list and the pushes follow one
        // rule.
        QVERIFY2(listed.at(i) == seen, qPrintable(users.at(i)));
        QCOMPARE(heard.at(i)->operations(), told);
    }
}

// Runs the tests under a QCoreApplication, without a GUI. The include after it brings in the
// generated meta-object code, which a class with Q_OBJECT needs when it is defined in a source
// file.
QTEST_GUILESS_MAIN(TestPushesToOtherUsers)
#include "tst_pushestootherusers.moc"
