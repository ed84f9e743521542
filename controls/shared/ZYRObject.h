#pragma once

#include "foundation/SharedInstances.h"

// Base of the classes that exist once: sharedInstance() makes the instance on first use
// and answers it from then on. Derived classes keep their constructors non-public and
// befriend ZYRObject<Derived>, so no second instance can be made. Main thread only.
template<typename Derived>
class ZYRObject
{
public:
    static Derived &sharedInstance()
    {
        if (!slot())
            slot().reset(new Derived);
        return *slot();
    }
    static bool hasSharedInstance() { return bool(slot()); }
    // Tests: drops the instance; the next sharedInstance() makes a new one.
    static void resetSharedInstance() { slot().reset(); }

protected:
    ZYRObject() = default;
    ~ZYRObject() = default;

private:
    static SharedInstance<Derived> &slot()
    {
        static constinit SharedInstance<Derived> instance(SharedInstances::Stage::Interface);
        return instance;
    }
};
