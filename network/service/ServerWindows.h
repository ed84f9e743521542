#pragma once

#include "foundation/Hook.h"

class ServerController;

// The service's own windows, which the headless service cannot make: the widget library
// installs the implementation that shows them. Without one there is no window to show.
class ServerWindowHooks : public Hook<ServerWindowHooks, ServerWindowHooks>
{
public:
    virtual ~ServerWindowHooks() = default;

    // Brings the set-up window of the service to the front, made on first use; false
    // when there is none to show.
    virtual bool openSetUpServer(ServerController &) { return false; }
};
