/*
 * Sends option, preference and preset requests to a running service and checks the answers against
 * the process-wide defaults and the presets file. The first three tests talk to the service
 * through a Session, which clears the defaults it touches before the service starts; the last two
 * open TLS connections to a ServiceFixture and record the pushes each client gets. Where presets
 * are involved, PresetSources is built before the service and so is torn down after it, since both
 * work on the same global state. Presets arrive as keyed archives, which presetNames turns into
 * short texts such as "Design/0" so that whole answers can be compared at once.
 */
#include "NetTestSupport.h"

#include "foundation/objects/DataManager.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/jobevents/JobEventFactory.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const QString ToDoState = QStringLiteral("usersUseToDoItemsState");
const QString PresetState = QStringLiteral("usersUseCustomJobEventsState");
const QString LeaveOpen = QStringLiteral("leaveProjectsOpenAfterInvoicing");

// The defaults the tests touch, put back as they were when a test ends.
struct Session : ServiceClient
{
    // Every value is saved before any is cleared, so each test begins with the options unset. The
    // root directory is written after the clearing, because its key is one of those cleared, and
    // before start(), so that it is in place when the service comes up. A test that wants one of
    // these keys set must do it after the session exists, or the value is removed here.
    Session()
    {
        for (const QString &key : keys())
            saved.insert(key, Defaults::standard().objectForKey(key));
        for (const QString &key : keys())
            Defaults::standard().removeObjectForKey(key);
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, QStringLiteral("/srv/juvo"));
        start(false);
    }

    // The service is stopped first, so that it does not run on while the defaults change back
    // under it.
    ~Session()
    {
        stop();
        // A key that had no value before is removed again; writing the invalid value back would
        // not be the same as never having set it.
        for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
            if (it.value().isValid())
                Defaults::standard().setValue(it.key(), it.value());
            else
                Defaults::standard().removeObjectForKey(it.key());
        }
    }

    // Saving, clearing and restoring all walk this one list. A Session test that writes another
    // default has to add its key here or clean up by itself, as PresetSources does for the preset
    // lists.
    static QStringList keys() { return {ToDoState, PresetState, LeaveOpen, QStringLiteral("compoundTaxes"), DataFolder::RootDirectoryKey}; }

    // An invalid value marks a key that was not set when the session began.
    QVariantMap saved;
};

// A preset's stored dictionary; a share flag that is not valid leaves the key out.
QVariantMap preset(const QString &name, int type, const QVariant &share)
{
    // Held until the function returns, so it covers the event, its child and the dictionary made
    // from them.
    const DataManager::ClosedToAdditions closed;
    JobEventPtr event = JobEventFactory::jobEventByType(type);
    event->setJobEventName(name);
    // A group gets one child, so that it comes back from presetNames as "Visit/1" while the other
    // kinds end in "/0".
    if (type == JobEventGroup::GroupType) {
        JobEventPtr child = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        child->setJobEventName(name + QStringLiteral(" child"));
        event->insertInChildren(child, 0);
    }
    QVariantMap dictionary = event->customJobEventDictionary();
    // Whatever flag the event wrote for itself is dropped, so that the one in the result comes
    // from the argument alone.
    dictionary.remove(QStringLiteral("shareOverNetwork"));
    if (share.isValid())
        dictionary.insert(QStringLiteral("shareOverNetwork"), share);
    return dictionary;
}

// The names of the presets of a keyed archive, in order; "(unreadable)" for anything else.
QStringList presetNames(const QByteArray &data)
{
    const std::optional<QVariant> list = KeyedUnarchiver::unarchivedValue(data, nullptr, JobEventFactory::archiveClassNames());
    // Failed data and data that is no list give the same marker, which differs from the empty list
    // of an archive without presets. A test that expects no presets therefore cannot pass on an
    // answer it could not read.
    if (!list || list->typeId() != QMetaType::QVariantList)
        return {QStringLiteral("(unreadable)")};
    QStringList names;
    for (const QVariant &each : list->toList()) {
        const auto event = std::dynamic_pointer_cast<JobEventGroup>(each.value<ArchivablePtr>());
        // The number after the slash counts the children. An element of another class keeps its
        // place in the list as a marker, so a mismatch shows at its own position.
        names.append(event ? event->jobEventName() + QStringLiteral("/") + QString::number(event->children().size()) : QStringLiteral("(not a preset)"));
    }
    return names;
}

// "Design", shared, and "Private", not.
QVariantList designAndPrivate()
{
    return {preset(QStringLiteral("Design"), JobEventGroup::TimedType, 1), preset(QStringLiteral("Private"), JobEventGroup::FlatRateType, 0)};
}

// The flag and the preset names of a preset option push.
using PresetPush = QPair<bool, QStringList>;

// Each push is decoded as it arrives and appended to the caller's list, which is captured by
// reference and must be alive whenever a push is handled. The tests call this before the client
// registers, so that no push sent from then on goes unrecorded.
void recordPresetPushes(NetClientConnection &client, QList<PresetPush> &received)
{
    client.pushes().handle<NetClientOps::setUsesServerJobEvents>([&received](NetPushContext &, bool flag, const QByteArray &presets) {
        received.append({flag, presetNames(presets)});
    });
}

// The presets' file and defaults, emptied for a test and put back when it ends.
struct PresetSources
{
    // Takes away the file and both defaults, then resets CustomJobEvents so that presets of an
    // earlier row are not carried into this one.
    PresetSources()
    {
        for (const QString &key : {SavedPresets, ServerPresets})
            Defaults::standard().removeObjectForKey(key);
        QFile::remove(CustomJobEvents::savePath());
        CustomJobEvents::reset();
        JobEventFactory::registerArchiveClasses();
    }
    // Besides the sources this clears the preset option and the checked-out flag, which the tests
    // set and the constructor leaves alone. Both are process-wide and would reach the next row.
    ~PresetSources()
    {
        for (const QString &key : {SavedPresets, ServerPresets, PresetState})
            Defaults::standard().removeObjectForKey(key);
        QFile::remove(CustomJobEvents::savePath());
        CustomJobEvents::reset();
        ClientList::setUserIsCheckedout(false);
    }

    // The folder may not exist yet, so it is made first. A failed write answers false, and the
    // callers verify the result so that a test does not go on without its file.
    static bool writeFile(const QVariantList &presets)
    {
        QDir().mkpath(QFileInfo(CustomJobEvents::savePath()).path());
        return PropertyList::writeFile(CustomJobEvents::savePath(), QVariantMap{{QStringLiteral("globalEvents"), presets}}, PropertyList::Format::Xml);
    }

    // The two sources besides the file: the first answers when there is no file, the second when
    // the user is checked out.
    static inline const QString SavedPresets = QStringLiteral("customJobEvents");
    static inline const QString ServerPresets = QStringLiteral("customJobEventsFromServer");
};

} // namespace

// The workgroup options and the preference values a peer may reach.
class TestServerOptionRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a test with its rows by the _data suffix, so the two names must change
    // together.
    void options_data();
    void options();
    void preferenceValues_data();
    void preferenceValues();
    void sharedPresets_data();
    void sharedPresets();
    void presetOptionReachesEveryClient_data();
    void presetOptionReachesEveryClient();
    void aShareFlagChangeReachesEveryClient();
};

// The same state is stored under both option keys, and both requests must give the same answer.
// Only the number 1 means yes: a test for "not zero" would let 2 through, and a conversion to a
// number would let the text through.
void TestServerOptionRequests::options_data()
{
    QTest::addColumn<QVariant>("state");
    QTest::addColumn<bool>("on");

    QTest::newRow("absent") << QVariant() << false;
    QTest::newRow("0") << QVariant(0) << false;
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("2 is no") << QVariant(2) << false;
    QTest::newRow("the text 1 is no") << QVariant(QStringLiteral("1")) << false;
}

void TestServerOptionRequests::options()
{
    QFETCH(QVariant, state);
    QFETCH(bool, on);
    Session session;
    // Stored only now, because the session's constructor has just removed both keys.
    if (state.isValid()) {
        Defaults::standard().setValue(ToDoState, state);
        Defaults::standard().setValue(PresetState, state);
    }
    // A request that fails yields the opposite of the expected answer, so a failure cannot pass
    // for an "off".
    QCOMPARE(session.server.usersUseServerToDoItems().valueOr(!on), on);
    QCOMPARE(session.server.usersUseCustomJobEvents().valueOr(!on), on);
    // An absent to-do option is written as off; the preset option is only read.
    QCOMPARE(Defaults::standard().objectForKey(ToDoState), state.isValid() ? state : QVariant(0));
    QCOMPARE(Defaults::standard().hasStoredValue(PresetState), state.isValid());
}

// The stored column is what the defaults hold after the set, the read column what the peer gets
// back. They part ways for the data folder: the session's own path is still there, but the peer
// gets no value.
void TestServerOptionRequests::preferenceValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("read");

    const QVariant none;
    QTest::newRow("shared key") << LeaveOpen << QVariant(1) << QVariant(1) << QVariant(1);
    QTest::newRow("shared key, flag") << QStringLiteral("compoundTaxes") << QVariant(true) << QVariant(true) << QVariant(true);
    QTest::newRow("shared key, text") << LeaveOpen << QVariant(QStringLiteral("yes")) << none << none;
    QTest::newRow("no key") << QString() << QVariant(1) << none << none;
    // The service's own settings are neither set nor read by a peer.
    QTest::newRow("the data folder") << DataFolder::RootDirectoryKey << QVariant(QStringLiteral("/tmp/evil")) << QVariant(QStringLiteral("/srv/juvo")) << none;
}

void TestServerOptionRequests::preferenceValues()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, read);
    Session session;

    session.server.setPreferencesValue(value, key, QStringLiteral("me"));
    // Without a key there is no entry to look up, so that row is judged by the read alone.
    if (!key.isEmpty())
        QCOMPARE(Defaults::standard().objectForKey(key), stored);
    // A failed request and an answer without a value both end up invalid here, which is what the
    // rows mean by none.
    const QVariant answer = session.server.preferencesValueForKey(key, QStringLiteral("me")).valueOr(QVariant());
    QCOMPARE(answer.isValid(), read.isValid());
    if (read.isValid())
        QCOMPARE(answer.toLongLong(), read.toLongLong());
}

void TestServerOptionRequests::sharedPresets_data()
{
    QTest::addColumn<QVariantList>("file");
    QTest::addColumn<QVariantList>("saved");
    QTest::addColumn<QVariantList>("fromServer");
    QTest::addColumn<bool>("checkedOut");
    QTest::addColumn<QStringList>("shared");

    const QVariantList none;
    // Six entries, of which three come through. The fourth is written by hand because preset()
    // makes its events through the factory, which is of no use for a kind that is to be unknown.
    const QVariantList mixed{preset(QStringLiteral("Design"), JobEventGroup::TimedType, 1),
                             preset(QStringLiteral("Private"), JobEventGroup::FlatRateType, 0),
                             preset(QStringLiteral("Unflagged"), JobEventGroup::QuantityType, QVariant()),
                             QVariantMap{{QStringLiteral("jobEventName"), QStringLiteral("Unknown kind")},
                                         {QStringLiteral("jobEventType"), 4},
                                         {QStringLiteral("shareOverNetwork"), 1}},
                             preset(QStringLiteral("Visit"), JobEventGroup::GroupType, 1),
                             preset(QStringLiteral("Drive"), JobEventGroup::MileageType, 1)};
    // Each source has names of its own, so the answer tells which one was read: Design from the
    // file, Saved from the defaults, Kept from the server's list.
    const QVariantList saved{preset(QStringLiteral("Saved"), JobEventGroup::TimedType, 1)};
    const QVariantList kept{preset(QStringLiteral("Kept"), JobEventGroup::TimedType, 1)};
    const QStringList fromMixed{QStringLiteral("Design/0"), QStringLiteral("Visit/1"), QStringLiteral("Drive/0")};

    // Only the flagged ones, in order; no flag is not shared; an unknown kind is skipped.
    QTest::newRow("the file") << mixed << saved << none << false << fromMixed;
    QTest::newRow("the defaults without a file") << QVariantList() << saved << none << false << QStringList{QStringLiteral("Saved/0")};
    QTest::newRow("nothing at all") << QVariantList() << none << none << false << QStringList();
    QTest::newRow("checked out: the server's kept presets") << mixed << saved << kept << true << QStringList{QStringLiteral("Kept/0")};
    QTest::newRow("not checked out: the file") << mixed << saved << kept << false << fromMixed;
}

void TestServerOptionRequests::sharedPresets()
{
    QFETCH(QVariantList, file);
    QFETCH(QVariantList, saved);
    QFETCH(QVariantList, fromServer);
    QFETCH(bool, checkedOut);
    QFETCH(QStringList, shared);
    PresetSources sources;
    // An empty column means that the source is left out altogether, not that an empty list is
    // stored; the last check of this test rests on that difference.
    if (!file.isEmpty())
        QVERIFY(PresetSources::writeFile(file));
    if (!saved.isEmpty())
        Defaults::standard().setValue(PresetSources::SavedPresets, saved);
    if (!fromServer.isEmpty())
        Defaults::standard().setValue(PresetSources::ServerPresets, fromServer);
    // The flag and the sources are set before the session starts the service, and sources,
    // declared earlier, is cleaned up after the service has stopped.
    ClientList::setUserIsCheckedout(checkedOut);
    Session session;

    QCOMPARE(presetNames(session.server.serverCustomJobEvents().valueOr({})), shared);
    // Presets are no stored job events: none can be found by its identifier.
    for (const JobEventPtr &each : CustomJobEvents::customJobEvents())
        QVERIFY(!JobEventGroup::jobEventForId(each->uniqueIdentifier()));
    // With no source at all the file is made, empty, so that it is the source from then on.
    if (file.isEmpty() && saved.isEmpty()) {
        QVERIFY(QFileInfo::exists(CustomJobEvents::savePath()));
        // Only the row with nothing at all gets here. The optional must hold a list: a file that
        // could not be read would give none.
        QCOMPARE(CustomJobEvents::jobEventDictionariesFromDisk(), std::optional<QVariantList>(QVariantList()));
    }
}

// The state is what the notification carries, and an invalid one leaves it out. Both 1 and true
// must reach the clients as yes, 2 and no state as no. The reads column chooses how the middle
// client fails: by closing, or by staying connected without reading.
void TestServerOptionRequests::presetOptionReachesEveryClient_data()
{
    QTest::addColumn<QVariant>("state");
    QTest::addColumn<bool>("uses");
    QTest::addColumn<bool>("reads");

    // The client that went away sorts between two that stay: the pass that drops it starts
    // again from the top, past the one it told already.
    QTest::newRow("state 1, a client quit") << QVariant(1) << true << true;
    QTest::newRow("state 2, a client quit") << QVariant(2) << false << true;
    QTest::newRow("a share flag changed, a client stopped reading") << QVariant(true) << true << false;
    QTest::newRow("no state, a client stopped reading") << QVariant() << false << false;
}

void TestServerOptionRequests::presetOptionReachesEveryClient()
{
    QFETCH(QVariant, state);
    QFETCH(bool, uses);
    QFETCH(bool, reads);
    PresetSources sources;
    QVERIFY(PresetSources::writeFile(designAndPrivate()));
    ServiceFixture fixture;
    QVERIFY(fixture.listening);

    std::unique_ptr<NetClientConnection> first = fixture.connect(ServiceFixture::Transport::Tls);
    std::unique_ptr<NetClientConnection> gone = fixture.connect(ServiceFixture::Transport::Tls);
    std::unique_ptr<NetClientConnection> live = fixture.connect(ServiceFixture::Transport::Tls);
    QVERIFY(first && gone && live);
    QList<PresetPush> received;
    recordPresetPushes(*live, received);
    QList<PresetPush> receivedFirst;
    recordPresetPushes(*first, receivedFirst);
    QVERIFY(NetServerProxy(first.get()).registerConnectedClient(registrationData(QStringLiteral("0 first"))).valueOr(false));
    QVERIFY(NetServerProxy(gone.get()).registerConnectedClient(registrationData(QStringLiteral("a gone"))).valueOr(false));
    QVERIFY(NetServerProxy(live.get()).registerConnectedClient(registrationData(QStringLiteral("b live"))).valueOr(false));
    if (reads) {
        // Nothing waits for the service to notice, so the broadcast can meet a client that is
        // still registered.
        gone.reset();
    } else {
        // It stops reading with large pushes waiting: what the broadcast adds finds it over
        // its limit.
        NetServiceConnection *connection = fixture.service.connectedClients().value(QStringLiteral("a gone")).proxy.connection();
        connection->setSendLimit(1024 * 1024);
        // The cast holds because the connection was opened with the TLS transport. With room for
        // one byte on the reading side, the two pushes of 8 MiB pile up at the sender, far past
        // its limit of 1 MiB.
        static_cast<NetTlsTransport *>(gone->transport())->socket()->setReadBufferSize(1);
        for (int i = 0; i < 2; ++i)
            NetClientProxy(connection).setTemplates(QByteArray(8 * 1024 * 1024, 'x'));
        QVERIFY(connection->backlog() > 1024 * 1024);
    }

    QVariantMap userInfo;
    if (state.isValid())
        userInfo.insert(PresetState, state);
    NotificationCenter::defaultCenter().post(QStringLiteral("usersUseCustomJobEvents"), nullptr, userInfo);

    QTRY_VERIFY(!fixture.service.queryConnectedClient(QStringLiteral("a gone")));
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.first(), (PresetPush{uses, {QStringLiteral("Design/0")}}));
    // Told once, before and after the pass started again.
    QVERIFY(NetServerProxy(first.get()).usersUseCustomJobEvents().ok());
    // The first client has just completed a round trip, so a second push sent to it ahead of that
    // answer would be in its list by now.
    QCOMPARE(receivedFirst, received);
    QVERIFY(fixture.service.queryConnectedClient(QStringLiteral("b live")));
    // The live client is still served after the broadcast.
    QVERIFY(NetServerProxy(live.get()).usersUseCustomJobEvents().ok());
}

void TestServerOptionRequests::aShareFlagChangeReachesEveryClient()
{
    PresetSources sources;
    QVERIFY(PresetSources::writeFile(designAndPrivate()));
    ServiceFixture fixture;
    QVERIFY(fixture.listening);
    std::unique_ptr<NetClientConnection> client = fixture.connect(ServiceFixture::Transport::Tls);
    QVERIFY(client);
    QList<PresetPush> received;
    recordPresetPushes(*client, received);
    QVERIFY(NetServerProxy(client.get()).registerConnectedClient(registrationData(QStringLiteral("ann"))).valueOr(false));
    QCOMPARE(CustomJobEvents::sharedCustomJobEvents().size(), 1);
    QCOMPARE(CustomJobEvents::customJobEvents().size(), 2);
    // The second entry of the file is Private, the one not shared, so setting its flag changes the
    // list the clients get.
    const JobEventPtr secret = CustomJobEvents::customJobEvents().at(1);

    // The flag the clients get is the administrator's option, whichever preset changed.
    Defaults::standard().setValue(PresetState, 1);
    // No notification is posted by hand here: the change of the flag alone must set off the push.
    // The option was turned on just before, so the push says true.
    secret->setShareOverNetwork(1);
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.last(), (PresetPush{true, {QStringLiteral("Design/0"), QStringLiteral("Private/0")}}));
    // The option goes off before the flag does, so the second push carries false together with the
    // shorter list.
    Defaults::standard().setValue(PresetState, 0);
    secret->setShareOverNetwork(0);
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received.last(), (PresetPush{false, {QStringLiteral("Design/0")}}));
}

// A core application is enough, as no window is shown; it supplies the event handling that sockets
// and waits need. The moc output is included below because the test class is declared in this
// source file.
QTEST_GUILESS_MAIN(TestServerOptionRequests)
#include "tst_serveroptionrequests.moc"
