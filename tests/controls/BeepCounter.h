#pragma once

#include "foundation/interface/UserInterfaceServices.h"

// Counts the beeps of the code under test; installed for its own lifetime.
class BeepCounter : public UserInterfaceServices
{
public:
    void beep() override { ++beeps; }
    int beeps = 0;

private:
    ScopedHook<UserInterfaceServices> m_installed{*this};
};
