#pragma once

#include "shell/preferences/Preferences.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;
class ServerController;

// The server program's preferences: the Clients pane (the client order and the project
// numbering) and the Network pane (the port the service listens on, how often it pings
// connected users, and the server's login). The login's password is kept only as the
// service's salted hash: the window never shows it, an empty field keeps it and a new one
// replaces it.
class Preferences_Server : public Preferences
{
    Q_OBJECT

public:
    static constexpr float DefaultPingMinutes = 3.0F;

    // Stores the first ping interval when none is stored.
    static void initializeDefaults();
    static QString serverUsername();
    // Whether the service keeps a password for the server's login.
    static bool hasServerPassword();

    explicit Preferences_Server(ServerController &service, QWidget *parent = nullptr);

    void loadPrefs() override;
    void savePrefs() override;
    // Shows the port the service listens on now.
    void refreshNetworkConnectionController() override;
    // Stores the interval at once and tells the service, which reschedules its pings.
    void pingConnectedUsersSliderChange(int minutes);

private:
    QWidget *buildServerNetworkPane();
    void showPasswordState();
    void showPingMinutes();

    ServerController &m_service;
    QLabel *m_port = nullptr;
    QSlider *m_ping = nullptr;
    QLabel *m_pingMinutes = nullptr;
    QCheckBox *m_passwordRequired = nullptr;
    QCheckBox *m_checkForUpdate = nullptr;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_password = nullptr;
};
