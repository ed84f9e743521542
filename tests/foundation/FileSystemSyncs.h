#pragma once

#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

// The syncs of whole file systems the test makes, counted, and failing as a failing disk's
// would while `failing` is set. Included by one source file of a test program, whose
// syncfs() then stands in for the system's.
namespace FileSystemSyncs {
inline int count = 0;
inline bool failing = false;
} // namespace FileSystemSyncs

extern "C" int syncfs(int fd)
{
    ++FileSystemSyncs::count;
    if (FileSystemSyncs::failing) {
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_syncfs, fd));
}
