/*
 * Fits the shared version check to the server program: it registers the server's download address
 * beside the base class's defaults, names the key that address is stored under, and decides
 * whether a launch checks.
 */
#include "app/server/VersionUpdateController_Server.h"

#include "foundation/settings/Defaults.h"
#include "shell/preferences/Preferences.h"

using namespace Qt::StringLiterals;

const QString VersionUpdateController_Server::ServerDownloadAddressKey = u"serverDownloadAddress"_s;

void VersionUpdateController_Server::registerDefaults(Defaults &defaults)
{
    VersionUpdateController::registerDefaults(defaults);
    defaults.registerDefaults({{ServerDownloadAddressKey, u"https://www.zyrsoftware.com/juvo/download/juvo-server.deb"_s}});
}

bool VersionUpdateController_Server::checksAtLaunch()
{
    const Defaults &defaults = Defaults::standard();
    // A missing preference gives false, as does any number but 1.
    return defaults.objectForKey(Preferences::CheckForUpdateKey).isValid() && defaults.integerForKey(Preferences::CheckForUpdateKey) == 1;
}

QString VersionUpdateController_Server::downloadAddressKey() const
{
    return ServerDownloadAddressKey;
}
