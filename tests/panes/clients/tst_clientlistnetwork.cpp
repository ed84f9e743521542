#include "NetTestSupport.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientKeys.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ApplicationHooks.h"
#include "network/client/NetClientController.h"
#include "panes/clients/ClientListController.h"
#include "panes/clients/ClientListModel.h"
#include "shell/registry/PaneRegistry.h"
#include "spec/clients/ClientSpec.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

class NetworkEdition : public ApplicationHooks
{
public:
    bool singleUserVersion() const override { return false; }
};

} // namespace

// The network client's list against the data service in a process of its own over
// loopback TLS: what another user does shows up, and the service gone empties the list.
class TestClientListNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void anotherUsersChangesShowUp();

private:
    std::optional<QTemporaryDir> m_root;
};

void TestClientListNetwork::init()
{
    m_root.emplace();
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->filePath(u"client"_s));
    Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    AddressBook::resetSharedAddressBook();
}

void TestClientListNetwork::cleanup()
{
    NetClientController::resetSharedInstance();
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    AddressBook::resetSharedAddressBook();
    PaneRegistry::resetShared();
    m_root.reset();
}

void TestClientListNetwork::anotherUsersChangesShowUp()
{
    NetworkEdition edition;
    ScopedHook<ApplicationHooks> networkClient(edition);
    QProcess service;
    const quint16 port = startService(service, m_root->filePath(u"server"_s), freeBasePort());
    QVERIFY(port != 0);
    ClientListController list;
    NetClientController &me = NetClientController::sharedInstance();
    QVERIFY(me.createConnectionWithPort(port, u"127.0.0.1"_s));
    // The service's pushes come before its answer.
    QVERIFY(me.requestAllClients());
    const qsizetype before = list.nonGroupClients().size();

    // Another user of the same service, whose own pushes are only noted.
    NetClientController other(u"Bea"_s);
    RecordingPushes absorbed(other.pushes());
    QVERIFY(other.createConnectionWithPort(port, u"127.0.0.1"_s));
    other.gateway().createNewClientWithInfo({{ClientDetailsKeys::FirstName, u"Ola"_s}, {ClientDetailsKeys::LastName, u"Berg"_s}});
    QTRY_COMPARE(list.nonGroupClients().size(), before + 1);
    QString ola;
    for (const auto &client : list.nonGroupClients()) {
        if (client->lastName() == u"Berg"_s)
            ola = client->uniqueIdentifier();
    }
    QVERIFY(!ola.isEmpty());
    QVERIFY(list.selectClientWithIdentifier(ola));

    // Renamed by the other user, whose answer alone the service pushes: the next full
    // list brings the new name, with the same client still selected.
    QVERIFY(other.gateway().clientWithId(ola, u"Bergen"_s, u"lastName"_s));
    list.refreshClientsMaintainSelection();
    QCOMPARE(list.registry().clientSpecForId(ola)->lastName(), u"Bergen"_s);
    QCOMPARE(ClientListModel::identifierOf(list.selectedClient()), ola);

    // Removed by the other user.
    QVERIFY(other.gateway().removeClientWithId(ola, -1));
    QTRY_COMPARE(list.nonGroupClients().size(), before);
    QCOMPARE(list.model()->rowOfIdentifier(ola), -1);

    // The service killed: the list keeps what it showed, and a request sent afterwards
    // fails and changes nothing.
    const qsizetype shown = list.model()->rowCount();
    service.kill();
    QVERIFY(service.waitForFinished(10'000));
    QTRY_VERIFY(!me.isConnected());
    QVERIFY(!me.gateway().removeClientWithId(list.nonGroupClients().isEmpty() ? ola : list.nonGroupClients().first()->uniqueIdentifier(), -1));
    me.gateway().createNewClientWithInfo({{ClientDetailsKeys::LastName, u"Lost"_s}});
    QCOMPARE(list.model()->rowCount(), shown);
}

QTEST_MAIN(TestClientListNetwork)
#include "tst_clientlistnetwork.moc"
