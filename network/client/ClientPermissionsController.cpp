/*
 * Answers permission checks from one flag in memory, which setting writes through to the stored
 * default and loading fills from it. Until one of them has run the flag reads false.
 */
#include "network/client/ClientPermissionsController.h"

#include "foundation/settings/Defaults.h"
#include "model/hooks/ApplicationHooks.h"
#include "network/wire/NetRegistration.h"

namespace {

bool &restrictedFlag()
{
    static bool restricted = false;
    return restricted;
}

} // namespace

bool ClientPermissionsController::restrictedPermission()
{
    return restrictedFlag();
}

void ClientPermissionsController::setRestrictedPermission(bool restricted)
{
    restrictedFlag() = restricted;
    Defaults::standard().setValue(NetRegistration::RestrictedPermission, restricted);
}

void ClientPermissionsController::loadPermissionsFromPreferences()
{
    if (ApplicationHooks::current().singleUserVersion()) {
        restrictedFlag() = false;
        return;
    }
    const Defaults &defaults = Defaults::standard();
    // Presence is tested first, so a missing value gives true whatever boolForKey would return for
    // it.
    restrictedFlag() = !defaults.objectForKey(NetRegistration::RestrictedPermission).isValid() || defaults.boolForKey(NetRegistration::RestrictedPermission);
}
