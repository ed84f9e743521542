#pragma once

#include "foundation/objects/NotificationCenter.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <optional>

class NetClientController;

// Check-out and check-in on the client. A check-out takes the marked clients and projects
// away from the server: the data folder is moved aside, the copies the server answers become
// the local data, marked checked out, and the in-process service serves them from then on.
// The check-in finds the server again, sends the local clients back and, once the server
// accepted them, clears the mark and moves the synced data folder aside. Until the server
// has accepted, the offline work stays in place and marked.
class CheckoutController : public QObject
{
    Q_OBJECT

public:
    static const QString WillCheckoutNotification; // "JuvoClientWillCheckoutFromServer"
    static const QString ClientSelectionChanged; // "clientSelectionChanged"
    // A check-in the server did not take; "reason" in the user info says why, for the
    // conflict windows it opened, which can no longer be answered.
    static const QString CheckInFailedNotification; // "JuvoCheckInFailed"
    static const QString CheckInFailureReasonKey; // "reason"
    static const QString PreviousFolderName; // "Juvo-Previous"
    static const QString SyncedFolderName; // "Juvo-Synced"
    static constexpr int ReconnectInterval = 40'000;
    // A check-in waits this long for the server's merge.
    static constexpr int CheckInReplyTimeout = 600'000;

    // On first use, over the shared client connection.
    static CheckoutController &sharedInstance();
    static void resetSharedInstance();

    explicit CheckoutController(NetClientController &connection, QObject *parent = nullptr);
    ~CheckoutController() override;

    // The outline of the clients selected in the client list, with their projects.
    // Fetches the projects of each from the service; the client field names the one
    // client, "No Clients" or "Multiple Clients Selected".
    void getProjectsForClients(const QList<ClientSpecPtr> &clients);
    // The selection of the client list is followed only while the window is there.
    void setWindowLoaded(bool loaded) { m_windowLoaded = loaded; }
    const QList<ClientSpecPtr> &clients() const { return m_clients; }
    QString currentClientText() const { return m_currentClientText; }
    ClientSpecPtr currentClient() const { return m_currentClient; }
    QList<ClientSpecPtr> clientsToCheckout() const;
    // The marked projects of the marked clients.
    QList<ProjectSpecPtr> projectsToCheckout() const;

    // The check-out; false when it was cancelled or failed, leaving the data folder and the
    // connection as they were.
    bool checkout();
    bool continueAfterCheckingAlerts();
    // Moves the data folder aside after the user agreed; false when the user cancelled or
    // the move failed.
    bool movePreviousTovakData();
    // The first free "Juvo-Previous", "Juvo-Previous1", "Juvo-Previous2", … in the root.
    static QString nextTovakPathName();
    static QString nextSyncedPathName();

    // The check-in: finds the server again; the rest happens when the connection stands.
    void synchronizeWithServer();
    void connectedToRemoteServer();
    // No server in time: the user is told and the checked-out copy is served again.
    void endTryingToConnectToServer();
    bool movedSyncedFolder();
    bool reconnectToServerSuccessful() const { return m_reconnectToServerSuccessful; }
    // The answer of the last check-in; none when none came.
    std::optional<qint64> lastCheckInStatus() const { return m_lastCheckInStatus; }
    void setReconnectInterval(int milliseconds) { m_reconnectTimer.setInterval(milliseconds); }

Q_SIGNALS:
    // The outline's clients changed.
    void clientsChanged();
    // The check-out began: the window orders out.
    void checkoutStarted();

private:
    void disconnectClientFromServer();
    // The in-process service over the local data folder.
    void serveCheckedOutCopy();
    void stopWaitingForServer();
    static QString freeFolderName(const QString &base);

    NetClientController &m_connection;
    QList<ClientSpecPtr> m_clients;
    QString m_currentClientText;
    ClientSpecPtr m_currentClient;
    bool m_windowLoaded = false;
    bool m_reconnectToServerSuccessful = false;
    std::optional<qint64> m_lastCheckInStatus;
    // Where the check-out moved the data folder that was there.
    QString m_previousFolder;
    QTimer m_reconnectTimer;
    std::optional<NotificationCenter::ObserverId> m_connectedObserver;
};
