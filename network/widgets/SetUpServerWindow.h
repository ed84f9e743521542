#pragma once

#include "network/service/ServerWindows.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class ServerController;

// The service's set-up window: a port cell (tag 0), a socket cell (tag 1) and a switch that
// starts and stops the network service, with a line that tells whether it runs and, when
// it could not start, why.
class SetUpServerWindow : public QWidget
{
    Q_OBJECT

public:
    explicit SetUpServerWindow(ServerController &service, QWidget *parent = nullptr);

    // The text of the form's cell of the tag; empty for an unknown tag.
    QString stringValueOfCellWithTag(int tag) const;
    QString statusText() const;

private:
    void switchToggled(bool on);
    void showServiceStatus();

    ServerController &m_service;
    QLineEdit *m_port;
    QLineEdit *m_socket;
    QPushButton *m_switch;
    QLabel *m_status;
};

// Shows the set-up window for the service; the shell installs one at start.
class SetUpServerWindowHooks : public ServerWindowHooks
{
public:
    ~SetUpServerWindowHooks() override;

    bool openSetUpServer(ServerController &service) override;
    SetUpServerWindow *window() const { return m_window; }

private:
    QPointer<SetUpServerWindow> m_window;
};
