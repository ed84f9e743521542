#pragma once

#include "shell/setup/VersionUpdateController.h"

// The server program's version check: as the client's, with the server's own update to
// download.
class VersionUpdateController_Server : public VersionUpdateController
{
    Q_OBJECT

public:
    static const QString ServerDownloadAddressKey; // "serverDownloadAddress"

    using VersionUpdateController::VersionUpdateController;

    // The maker's addresses, the server's update among them, where the user set none.
    static void registerDefaults(Defaults &defaults);
    // Whether the launch runs the check: "checkForUpdateOnLaunch" stored as 1.
    static bool checksAtLaunch();

protected:
    QString downloadAddressKey() const override;
};
