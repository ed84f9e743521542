#pragma once

// The client's copy of its restricted flag, kept in the user default
// "restrictedPermission" so that it survives restarts. The service enforces the flag
// itself; the client checks it only to tell its user before sending.
class ClientPermissionsController
{
public:
    static bool restrictedPermission();
    // Stores the flag and writes it to the default.
    static void setRestrictedPermission(bool restricted);
    // The single-user edition is never restricted; a network client takes the default, and
    // one that never heard from a server starts restricted.
    static void loadPermissionsFromPreferences();
};
