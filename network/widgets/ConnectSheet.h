#pragma once

#include "network/wire/NetConnectFailure.h"

#include <QDialog>

#include <memory>

class NetClientController;
class NetService;
class NetServiceBrowser;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

// The network client's way to its server: the servers found on the local network, any of
// which fills in the address, and the host name or address and port the user types. Connect
// logs in there; the address that worked is remembered in the defaults
// "connectToRemoteServer", "remoteIP" and "remotePort" for the next start, and a failure
// stays in the sheet, saying why, until the user tries again or cancels.
class ConnectSheet : public QDialog
{
    Q_OBJECT

public:
    // The client outlives the sheet.
    explicit ConnectSheet(NetClientController &client, QWidget *parent = nullptr);
    ~ConnectSheet() override;

    // Shows why the last connection failed; none clears it.
    void showFailure(const NetConnectFailure &failure);
    // Connects to the address the fields hold; true once logged in, when the sheet is done.
    bool connectToServer();
    // While its own connection is under way.
    bool isConnecting() const { return m_connecting; }

    // What the sheet found on the network so far: the server's name, host and port.
    struct Found
    {
        QString name;
        QString host;
        quint16 port = 0;
    };
    QList<Found> foundServers() const;

private:
    void browse();
    void serviceFound(NetService *service);
    void serviceRemoved(const QString &name);
    void chooseFound(int row);
    void setBusy(bool busy);
    // What the search on the network came to, shown again after an attempt to connect.
    void setBrowsingText(const QString &text);

    NetClientController &m_client;
    std::unique_ptr<NetServiceBrowser> m_browser;
    QListWidget *m_found;
    QLabel *m_browsing;
    QLineEdit *m_host;
    QSpinBox *m_port;
    QLabel *m_failure;
    QPushButton *m_connect;
    QPushButton *m_cancel;
    // The name of the found server the fields were filled from, its certificate pinned by it.
    QString m_chosenName;
    QString m_browsingText;
    bool m_connecting = false;
};
