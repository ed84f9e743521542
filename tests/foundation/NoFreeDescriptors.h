#pragma once

#include "foundation/io/SplicedFile.h"

#include <sys/resource.h>
#include <unistd.h>

// While it lives, the process can open no further file: as when it has run out of them.
class NoFreeDescriptors
{
public:
    NoFreeDescriptors()
    {
        // A save's note still being written on its own thread would free its descriptor
        // below the limit when done, which the code under test could then open.
        SplicedFile::settleNotes();
        ::getrlimit(RLIMIT_NOFILE, &m_limit);
        // The lowest free descriptor is the next one opened: none below it is free.
        const int lowest = ::dup(0);
        ::close(lowest);
        rlimit lowered = m_limit;
        lowered.rlim_cur = rlim_t(lowest);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &m_limit); }
    NoFreeDescriptors(const NoFreeDescriptors &) = delete;
    NoFreeDescriptors &operator=(const NoFreeDescriptors &) = delete;

private:
    rlimit m_limit{};
};
