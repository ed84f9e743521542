#pragma once

#include <csignal>
#include <sys/resource.h>

// While it lives, no file of the process grows past the given size: a write beyond it is cut
// short, as on a full disk.
class DiskCutsShort
{
public:
    explicit DiskCutsShort(rlim_t bytes)
        // Past the limit the kernel would end the process with a signal; the write fails instead.
        : m_signal(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        rlimit lowered = m_limit;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~DiskCutsShort()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_signal);
    }
    DiskCutsShort(const DiskCutsShort &) = delete;
    DiskCutsShort &operator=(const DiskCutsShort &) = delete;

private:
    rlimit m_limit{};
    void (*m_signal)(int);
};
