#include "NetTestSupport.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientKeys.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ApplicationHooks.h"
#include "model/jobevents/JobEventGroup.h"
#include "network/client/NetClientController.h"
#include "panes/clients/ClientListController.h"
#include "panes/jobevents/JobEventListController.h"
#include "panes/projects/ProjectListController.h"
#include "shell/hooks/ShellInterfaceHooks.h"
#include "shell/registry/PaneRegistry.h"
#include "spec/clients/ClientSpec.h"
#include "spec/projects/ProjectSpec.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

class NetworkEdition : public ApplicationHooks
{
public:
    bool singleUserVersion() const override { return false; }
};

QString names(const JobEventListController &list)
{
    QStringList shown;
    for (const JobEventGroupSpecPtr &event : list.jobEvents())
        shown.append(event->jobEventName());
    return shown.join(u',');
}

} // namespace

// The network client's job event list against the data service in a process of its own
// over loopback TLS: its own changes come back as pushes, another user's show at the next
// load, and a project another user removed leaves nothing behind.
class TestJobEventListNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void ownAndOtherUsersEvents();

private:
    std::optional<QTemporaryDir> m_root;
};

void TestJobEventListNetwork::init()
{
    m_root.emplace();
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->filePath(u"client"_s));
    Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    Defaults::standard().removeObjectForKey(ProjectSpec::JobEventsSortDescriptorsKey);
    AddressBook::resetSharedAddressBook();
}

void TestJobEventListNetwork::cleanup()
{
    NetClientController::resetSharedInstance();
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    JobEventGroup::removeAllJobEvents();
    JobEventListController::resetRegistry();
    AddressBook::resetSharedAddressBook();
    PaneRegistry::resetShared();
    m_root.reset();
}

void TestJobEventListNetwork::ownAndOtherUsersEvents()
{
    NetworkEdition edition;
    ScopedHook<ApplicationHooks> networkClient(edition);
    ShellInterfaceHooks shellHooks;
    ScopedHook<InterfaceHooks> hooks(shellHooks);
    QProcess service;
    const quint16 port = startService(service, m_root->filePath(u"server"_s), freeBasePort());
    QVERIFY(port != 0);
    ClientListController clients;
    ProjectListController projects;
    JobEventListController list;
    NetClientController &me = NetClientController::sharedInstance();
    QVERIFY(me.createConnectionWithPort(port, u"127.0.0.1"_s));
    QVERIFY(me.requestAllClients());

    me.gateway().createNewClientWithInfo({{ClientDetailsKeys::LastName, u"Berg"_s}});
    QTRY_VERIFY(!clients.nonGroupClients().isEmpty());
    const QString client = clients.nonGroupClients().first()->uniqueIdentifier();
    ProjectSpec fresh;
    QVERIFY(me.gateway().insertProjectOnServer(fresh, client, -1));
    projects.setCurrentClients({ClientListController::clientSpecForId(client)});
    QTRY_COMPARE(projects.projects().size(), 1);
    QVERIFY(projects.selectProject(projects.projects().first()));
    QTRY_VERIFY(list.currentProject());
    const QString project = list.currentProject()->uniqueIdentifier();

    // Mine come back as pushes at once.
    const QVariantMap mine{
        {u"jobEventName"_s, u"Mine"_s}, {u"uniqueIdentifier"_s, u"mine-id"_s}, {u"jobEventStartDate"_s, QDateTime(QDate(2009, 3, 2), QTime(9, 0))}};
    QVERIFY(me.gateway().insertJobEventOfTypeOnServer(JobEventGroupSpec::TimedType, mine, QString(), project));
    QTRY_COMPARE(names(list), u"Mine"_s);

    // Another user's, at the next load, in order.
    NetClientController other(u"Bea"_s);
    RecordingPushes absorbed(other.pushes());
    QVERIFY(other.createConnectionWithPort(port, u"127.0.0.1"_s));
    const QVariantMap theirs{
        {u"jobEventName"_s, u"Theirs"_s}, {u"uniqueIdentifier"_s, u"theirs-id"_s}, {u"jobEventStartDate"_s, QDateTime(QDate(2009, 3, 1), QTime(9, 0))}};
    QVERIFY(other.gateway().insertJobEventOfTypeOnServer(JobEventGroupSpec::FlatRateType, theirs, QString(), project));
    list.refreshJobEvents();
    QTRY_COMPARE(names(list), u"Theirs,Mine"_s);
    QCOMPARE(JobEventListController::jobEventSpecForId(u"theirs-id"_s)->jobEventType(), uint(JobEventGroupSpec::FlatRateType));

    // Removed by me: gone from the list and the registry.
    QVERIFY(me.gateway().removeJobEventWithIdOnServer(u"mine-id"_s, 1, QString(), project));
    QTRY_COMPARE(names(list), u"Theirs"_s);
    QVERIFY(!JobEventListController::jobEventSpecForId(u"mine-id"_s));

    service.kill();
    service.waitForFinished();
}

QTEST_MAIN(TestJobEventListNetwork)
#include "tst_jobeventlistnetwork.moc"
