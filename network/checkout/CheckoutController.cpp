/*
 * Takes clients and projects from the server to work on offline and brings them back. checkout
 * moves an earlier data folder aside, asks the server for copies of what is marked, stores them
 * and points the connection at the in-process service. synchronizeWithServer leaves that service
 * and waits, with a timer, for the remote one; connectedToRemoteServer then sends the work back.
 * The checked-out mark of ClientList ties the two halves together: checkout sets it, an accepted
 * check-in clears it, and a refused or failed one leaves it and serves the local copy again.
 */
#include "network/checkout/CheckoutController.h"

#include "foundation/SharedInstances.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/clients/ClientList.h"
#include "network/NetLogging.h"
#include "network/checkout/Checkout.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientPayloads.h"
#include "network/rules/CheckoutRules.h"
#include "network/service/ServerController.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

const QString CheckoutController::WillCheckoutNotification = u"JuvoClientWillCheckoutFromServer"_s;
const QString CheckoutController::ClientSelectionChanged = u"clientSelectionChanged"_s;
const QString CheckoutController::CheckInFailedNotification = u"JuvoCheckInFailed"_s;
const QString CheckoutController::CheckInFailureReasonKey = u"reason"_s;
const QString CheckoutController::PreviousFolderName = u"Juvo-Previous"_s;
const QString CheckoutController::SyncedFolderName = u"Juvo-Synced"_s;

namespace {

using Style = UserInterfaceServices::AlertStyle;

SharedInstance<CheckoutController> &sharedCheckoutController()
{
    static constinit SharedInstance<CheckoutController> instance(SharedInstances::Stage::Connection);
    return instance;
}

// The root folder as the user would type it.
QString shownRootDirectory()
{
    // cleanPath drops a trailing slash before one is added. With the home folder /home/me,
    // /home/me/Documents is shown as ~/Documents/; the slash in the test keeps /home/me2 from
    // being taken for a folder inside it.
    const QString root = QDir::cleanPath(ClientList::rootDirectory());
    const QString home = QDir::homePath();
    return (root.startsWith(home + u'/') ? u"~"_s + root.mid(home.size()) : root) + u'/';
}

// Why a check-in was not taken, for the user.
QString checkInRefusalText(std::optional<qint64> status)
{
    // No status at all counts as ClientGone, and a number without a case of its own, such as 9,
    // also ends at the text below. Accepted is listed to complete the switch; the text is asked
    // for after a refusal.
    switch (status ? CheckInStatus(*status) : CheckInStatus::ClientGone) {
    case CheckInStatus::NoCheckout:
        return CheckoutController::tr("Juvo Server keeps no check-out of this data.");
    case CheckInStatus::OtherUser:
        return CheckoutController::tr("The data was checked out by another user.");
    case CheckInStatus::BadData:
        return CheckoutController::tr("Juvo Server could not read the data sent.");
    case CheckInStatus::NotMerged:
        return CheckoutController::tr("Juvo Server could not store the data sent.");
    case CheckInStatus::Accepted:
    case CheckInStatus::ClientGone:
        break;
    }
    return CheckoutController::tr("Juvo Server did not answer.");
}

} // namespace

CheckoutController &CheckoutController::sharedInstance()
{
    auto &instance = sharedCheckoutController();
    if (!instance)
        instance = std::make_unique<CheckoutController>(NetClientController::sharedInstance());
    return *instance;
}

void CheckoutController::resetSharedInstance()
{
    sharedCheckoutController().reset();
}

CheckoutController::CheckoutController(NetClientController &connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{
    m_reconnectTimer.setSingleShot(true);
    m_reconnectTimer.setInterval(ReconnectInterval);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &CheckoutController::endTryingToConnectToServer);
    // The callback holds this object, so the destructor has to remove it. Selections made before
    // the window is loaded are ignored, which spares the server the requests of
    // getProjectsForClients.
    NotificationCenter::defaultCenter().addObserver(this, ClientSelectionChanged, nullptr, [this](const Notification &notification) {
        if (!m_windowLoaded)
            return;
        QList<ClientSpecPtr> clients;
        for (const QVariant &client : notification.userInfo.value(u"clients"_s).toList()) {
            if (const auto spec = client.value<ClientSpecPtr>())
                clients.append(spec);
        }
        getProjectsForClients(clients);
    });
}

CheckoutController::~CheckoutController()
{
    stopWaitingForServer();
    NotificationCenter::defaultCenter().removeObserver(this);
}

// --- The outline ---

void CheckoutController::getProjectsForClients(const QList<ClientSpecPtr> &clients)
{
    // Only a selection of exactly one client has a current client; for none or several the text
    // alone tells the state.
    m_currentClient = clients.size() == 1 ? clients.first() : nullptr;
    if (m_currentClient)
        m_currentClientText = m_currentClient->clientName();
    else
        m_currentClientText = clients.isEmpty() ? tr("No Clients") : tr("Multiple Clients Selected");
    m_clients.clear();
    for (const ClientSpecPtr &client : clients) {
        // Makes one request for every client selected; no answer leaves that client with an empty
        // list. The projects are set on the objects passed in, not on copies.
        client->setProjectSpecs(m_connection.gateway().projectSpecsForClientWithId(client->uniqueIdentifier()).value_or(QList<ProjectSpecPtr>()));
        m_clients.append(client);
    }
    Q_EMIT clientsChanged();
}

QList<ClientSpecPtr> CheckoutController::clientsToCheckout() const
{
    QList<ClientSpecPtr> marked;
    for (const ClientSpecPtr &client : m_clients) {
        if (client->shouldCheckout())
            marked.append(client);
    }
    return marked;
}

QList<ProjectSpecPtr> CheckoutController::projectsToCheckout() const
{
    QList<ProjectSpecPtr> marked;
    // Goes through the marked clients, so a marked project under an unmarked client is not taken.
    for (const ClientSpecPtr &client : clientsToCheckout()) {
        for (const ProjectSpecPtr &project : client->projectSpecs()) {
            if (project->shouldCheckout())
                marked.append(project);
        }
    }
    return marked;
}

// --- Check-out ---

bool CheckoutController::continueAfterCheckingAlerts()
{
    UserInterfaceServices &ui = UserInterfaceServices::current();
    if (clientsToCheckout().isEmpty()) {
        ui.runAlert(Style::Critical, tr("No Clients or Projects Selected"),
                    tr("In order to checkout from Juvo Server, you need to select at least one client or one client's project."), {tr("OK")});
        return false;
    }
    if (m_connection.clientServerOnSameMachine()) {
        const int answer = ui.runAlert(Style::Critical, tr("Juvo Server is running on this computer"),
                                       tr("Are you sure you want to checkout?  Doing so will result in all of your data being moved to a new folder.  "
                                          "It is not recommended that you continue."),
                                       {tr("Cancel"), tr("OK")});
        // The answer is the index of the button: OK is 1 here but 0 in movePreviousTovakData,
        // where the buttons stand the other way round.
        return answer == 1;
    }
    return true;
}

QString CheckoutController::freeFolderName(const QString &base)
{
    const QDir root(ClientList::rootDirectory());
    // Takes the first free name: the base itself, then the base with 1, 2 and so on, as in
    // Juvo-Previous, Juvo-Previous1, Juvo-Previous2. Nothing is created or reserved, so callers
    // rename to it straight away.
    QString name = base;
    for (int number = 1; QFileInfo::exists(root.filePath(name)); ++number)
        name = base + QString::number(number);
    return root.filePath(name);
}

QString CheckoutController::nextTovakPathName()
{
    return freeFolderName(PreviousFolderName);
}

QString CheckoutController::nextSyncedPathName()
{
    return freeFolderName(SyncedFolderName);
}

bool CheckoutController::movePreviousTovakData()
{
    const QString source = ClientList::savePath();
    // No data folder means nothing to move and no question to ask; m_previousFolder then stays
    // empty, and a failed check-out has nothing to bring back.
    if (!QFileInfo::exists(source))
        return true;
    const int answer = UserInterfaceServices::current().runAlert(
        Style::Warning, tr("Directory Already Exists"),
        tr("An \"Juvo\" directory already exists, the contents of this folder will be moved to a new folder located in %1").arg(shownRootDirectory()),
        {tr("OK"), tr("Cancel")}, 1);
    if (answer != 0)
        return false;
    // Copies written into the old folder would mix with the data there: no move, no check-out.
    const QString target = nextTovakPathName();
    if (!QDir().rename(source, target)) {
        qCWarning(lcNetClient) << "Couldn't move previous data to new path while checking out";
        return false;
    }
    m_previousFolder = target;
    return true;
}

void CheckoutController::disconnectClientFromServer()
{
    m_connection.disconnectFromServer();
}

bool CheckoutController::checkout()
{
    // The questions come first because, up to the move of the data folder, a refusal leaves
    // nothing to undo.
    if (!continueAfterCheckingAlerts())
        return false;
    // Cleared so that a folder from an earlier check-out is not moved back when this one fails.
    m_previousFolder.clear();
    if (!movePreviousTovakData())
        return false;
    Q_EMIT checkoutStarted();
    NotificationCenter::defaultCenter().post(WillCheckoutNotification, this);
    UserInterfaceServices &ui = UserInterfaceServices::current();
    ui.startProgress(tr("Getting clients and projects from server..."), 0);

    ClientList &list = ClientList::sharedInstance();
    // The user's rules as the service holds them now go with the work: the in-process service
    // that serves it offline applies them.
    const QByteArray rulesData = m_connection.server().permissionSettingsForConnectedUserId(m_connection.clientId()).valueOr(QByteArray());
    const std::optional<QVariant> rules = rulesData.isEmpty() ? std::nullopt : KeyedUnarchiver::unarchivedValue(rulesData);
    // An archived null is accepted and stands for no rules, as toMap makes it an empty map below.
    // A missing, unreadable or differently typed answer is not.
    const bool rulesRead = rules && (!rules->isValid() || rules->typeId() == QMetaType::QVariantMap);
    // Without them nothing is asked for, so the service keeps nothing checked out.
    const QByteArray answer = !rulesRead
        ? QByteArray()
        : m_connection.gateway().checkoutClients(KeyedArchiver::archivedObjects(clientsToCheckout()), KeyedArchiver::archivedObjects(projectsToCheckout()),
                                                 list.uniqueIdentifier());
    // Registered before the answer is read, since unarchiving has to make objects of these
    // classes; the list of names keeps others out.
    CheckoutClient::registerArchiveClasses();
    const std::optional<QList<ArchivablePtr>> copies = NetClientPayloads::objects(answer, CheckoutClient::archiveClassNames());
    if (!copies || !rulesRead) {
        ui.stopProgress();
        // The data folder moved aside comes back.
        if (!m_previousFolder.isEmpty() && !QDir().rename(m_previousFolder, ClientList::savePath()))
            qCWarning(lcNetClient) << "client: couldn't move the previous data back after a failed checkout";
        ui.runAlert(Style::Critical, tr("Could Not Checkout"), tr("Juvo Server did not send the clients and projects; nothing was checked out."), {tr("OK")});
        return false;
    }
    // Nothing above has changed the client list, so a failure there needed only the folder back.
    // From here on nothing is undone: write errors are logged and the check-out goes on.
    disconnectClientFromServer();

    for (const ClientEntryPtr &entry : list.clientsExceptAllClient())
        list.removeObjectInClients(entry);
    const QList<ClientPtr> received = NetClientPayloads::typed<Client>(*copies);
    ui.stopProgress();
    ui.startProgress(tr("Storing clients and projects..."), int(received.size()));
    for (const ClientPtr &client : received) {
        client->setCheckedout(true);
        if (!client->writeProjectsToDisk())
            qCWarning(lcNetClient).noquote() << "client: couldn't store the projects of" << client->displayClientName();
        list.insertInClients(client, -1);
        ui.advanceProgress(1);
    }
    ClientList::setUserIsCheckedout(true);
    list.setVersionNumber(ClientList::HighestVersionNumber);
    if (!list.writeToDisk())
        qCWarning(lcNetClient) << "client: couldn't store the checked-out client list";
    QString rulesError;
    if (!CheckoutRules::write({rules->toMap(), m_connection.restrictedPermission()}, &rulesError))
        qCWarning(lcNetClient).noquote() << "client: couldn't store the rules with the checked-out work:" << rulesError;
    // The files are written by now. The class-wide tables are emptied before the service loads its
    // data, so the objects it makes do not meet those of this check-out under the same
    // identifiers.
    Client::removeAllClients();
    Project::removeAllProjects();
    ServerController &service = ServerController::sharedInstance();
    service.loadClientData();
    service.setupSameMachineService();
    m_connection.setUpForSameMachine();
    ui.stopProgress();
    NotificationCenter::defaultCenter().post(NetClientController::ConnectionStatusChanged, this);
    return true;
}

// --- Check-in ---

void CheckoutController::synchronizeWithServer()
{
    UserInterfaceServices &ui = UserInterfaceServices::current();
    ui.startProgress(QString(), 0);
    m_reconnectToServerSuccessful = false;
    // A second call while the first still waits keeps the one observer; two would send the
    // check-in twice. It is added before connecting, so a connection made at once is not missed.
    if (!m_connectedObserver) {
        m_connectedObserver = NotificationCenter::defaultCenter().addObserver(this, NetClientController::ConnectedToRemoteServer, &m_connection,
                                                                              [this](const Notification &) { connectedToRemoteServer(); });
    }
    disconnectClientFromServer();
    // Started before the attempt, so a connection made inside connectToRemoteServer finds the
    // timer running and stops it.
    m_reconnectTimer.start();
    ui.stopProgress();
    // A fixed server address holds over browsing, as at launch.
    m_connection.connectToRemoteServer();
}

void CheckoutController::stopWaitingForServer()
{
    // Runs on success, on timeout and on destruction, and may be called when nothing waits: the
    // timer can be stopped already and the observer unset.
    m_reconnectTimer.stop();
    if (m_connectedObserver)
        NotificationCenter::defaultCenter().removeObserver(*m_connectedObserver);
    m_connectedObserver.reset();
}

void CheckoutController::serveCheckedOutCopy()
{
    disconnectClientFromServer();
    m_connection.setUpForSameMachine();
}

void CheckoutController::connectedToRemoteServer()
{
    if (!ClientList::userIsCheckedout())
        return;
    // The flag is set and the timer stopped before the long request, so a timeout falling into it
    // cannot switch to the local copy while the check-in is still being answered.
    m_reconnectToServerSuccessful = true;
    stopWaitingForServer();
    UserInterfaceServices &ui = UserInterfaceServices::current();
    ui.startProgress(tr("Synchronizing with server..."), 0);

    ClientList &list = ClientList::sharedInstance();
    QList<ClientPtr> clients = list.realClients();
    for (const ClientPtr &client : std::as_const(clients))
        client->allProjects();
    const QByteArray clientsData = KeyedArchiver::archivedObjects(clients);
    const QByteArray projectsData = KeyedArchiver::archivedObjects(list.allProjects());
    NetClientConnection *connection = m_connection.connection();
    if (connection)
        connection->setReplyTimeout(CheckInReplyTimeout);
    m_lastCheckInStatus = m_connection.gateway().syncClients(clientsData, projectsData, list.uniqueIdentifier());
    // The connection may have been dropped or replaced during the request. The old pointer is
    // therefore compared before it is followed, and the usual timeout is put back only if it is
    // still the current one.
    if (connection && connection == m_connection.connection())
        connection->setReplyTimeout(NetClientController::ReplyTimeout);
    ui.stopProgress();

    // An empty optional differs from any value, so no answer is handled like a refusal; the log
    // shows it as -1.
    if (m_lastCheckInStatus != qint64(CheckInStatus::Accepted)) {
        // The offline work stays where it is, marked, and is served again.
        qCWarning(lcNetClient) << "client: the server did not take the check-in:" << m_lastCheckInStatus.value_or(-1);
        const QString reason = checkInRefusalText(m_lastCheckInStatus);
        // Before the in-process service takes the connection's place: an answer to a
        // conflict of this check-in would otherwise reach the local copy.
        NotificationCenter::defaultCenter().post(CheckInFailedNotification, this, {{CheckInFailureReasonKey, reason}});
        serveCheckedOutCopy();
        ui.runAlert(Style::Critical, tr("Could Not Synchronize"),
                    reason + u' '
                        + tr("The offline work stays on this computer, checked out, and goes to the server at the next check-in; "
                             "conflicts it showed were closed unanswered and will be shown again then."),
                    {tr("OK")});
        NotificationCenter::defaultCenter().post(NetClientController::ConnectionStatusChanged, this);
        return;
    }
    // The order matters: the list is stored without its mark while its folder is still in place,
    // then the folder is moved, and the list in memory is emptied last, so the stored copy keeps
    // its clients.
    ClientList::setUserIsCheckedout(false);
    if (!list.writeToDisk())
        qCWarning(lcNetClient) << "client: couldn't store the synced client list";
    movedSyncedFolder();
    for (const ClientEntryPtr &entry : list.clientsExceptAllClient())
        list.removeObjectInClients(entry);
    Client::removeAllClients();
    Project::removeAllProjects();
    NotificationCenter::defaultCenter().post(NetClientController::ConnectionStatusChanged, this);
}

bool CheckoutController::movedSyncedFolder()
{
    const QString source = ClientList::savePath();
    // After the move the data folder no longer exists under its usual name, so the next check-out
    // has no earlier data to ask about unless a new folder was made.
    if (QDir().rename(source, nextSyncedPathName()))
        return true;
    qCWarning(lcNetClient) << "Couldn't move synced data to new path while checking out";
    return false;
}

void CheckoutController::endTryingToConnectToServer()
{
    stopWaitingForServer();
    // A successful connection stops the timer, so the flag is normally false here; if it is set,
    // the local copy is not served and no alert is shown.
    if (!m_reconnectToServerSuccessful) {
        serveCheckedOutCopy();
        UserInterfaceServices::current().runAlert(Style::Critical, tr("Could Not Connect To Juvo Server"), tr("Please make sure that Juvo Server is running."),
                                                  {tr("OK")});
    }
    m_reconnectToServerSuccessful = false;
    NotificationCenter::defaultCenter().post(NetClientController::ConnectionStatusChanged, this);
}
