#pragma once

#include "foundation/contacts/AddressBook.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "model/clients/Client.h"
#include "model/clients/ClientKeys.h"
#include "model/clients/ClientList.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "network/service/ServerController.h"
#include "panes/clients/ClientListController.h"
#include "shell/registry/PaneRegistry.h"
#include "tests/shell/ShellTestSupport.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QDateTime>
#include <QtTest>

namespace ProjectsTest {

// The in-process service of the single-user edition over the test's data folder, with the
// client list filled from it.
inline bool startService(ClientListController &clients)
{
    ServerController::sharedInstance().setupSameMachineService();
    ServerController::sharedInstance().loadClientDataWhenLaunched();
    NetClientController &connection = NetClientController::sharedInstance();
    if (!connection.setUpForSameMachine())
        return false;
    // The list arrives as a push.
    return QTest::qWaitFor([&] { return connection.requestAllClients() && !clients.clients().isEmpty(); });
}

// Stops the service and empties what it left in the process: the connection, the clients
// and their table, the address book and the panes.
inline void stopService()
{
    NetClientController::resetSharedInstance();
    ServerController::resetSharedInstance();
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    AddressBook::resetSharedAddressBook();
    PaneRegistry::resetShared();
}

// A new client of that last name, as the client list registered it.
inline std::shared_ptr<ClientSpec> makeClient(ClientListController &clients, const QString &lastName)
{
    NetClientController::sharedInstance().gateway().createNewClientWithInfo({{ClientDetailsKeys::LastName, lastName}});
    std::shared_ptr<ClientSpec> made;
    [[maybe_unused]] const bool arrived = QTest::qWaitFor([&] {
        for (const auto &each : clients.nonGroupClients()) {
            if (each->lastName() == lastName)
                made = each;
        }
        return made != nullptr;
    });
    return made;
}

struct Values
{
    QString name;
    QString number;
    int status = ProjectSpec::Open;
    QDateTime start;
};

// A project the service made for the client and then changed as the user would; its
// identifier.
inline QString makeProject(const QString &clientId, const Values &values)
{
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    ProjectSpec fresh;
    const QString id = fresh.uniqueIdentifier();
    if (!gateway.insertProjectOnServer(fresh, clientId, -1))
        return {};
    gateway.projectWithId(id, clientId, values.name, QStringLiteral("projectName"));
    if (!values.number.isEmpty())
        gateway.projectWithId(id, clientId, values.number, QStringLiteral("projectNumber"));
    if (values.status != ProjectSpec::Open)
        gateway.projectWithId(id, clientId, values.status, QStringLiteral("projectStatus"));
    if (values.start.isValid())
        gateway.projectWithId(id, clientId, values.start, QStringLiteral("projectStartDate"));
    return id;
}

} // namespace ProjectsTest
