#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

// A large archive's buffers take hundreds of megabytes, written once each: in small pages,
// their first writes cost tens of thousands of page faults, more than the rest of the save
// where a fault is dear. Huge pages take a five-hundredth of them.
namespace HugePages {

constexpr size_t PageSize = size_t(2) << 20;
// Below this a buffer keeps small pages: a small archive's buffers would take a whole huge
// page each.
constexpr size_t MinimumBytes = size_t(4) << 20;

// Asks for huge pages under the whole huge pages within a buffer not yet written.
inline void advise(const void *data, size_t bytes)
{
#ifdef Q_OS_LINUX
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + PageSize - 1) & ~uintptr_t(PageSize - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~uintptr_t(PageSize - 1);
    if (bytes >= MinimumBytes && end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

// Gives a container's large buffers on huge pages, its small ones as usual.
template<typename T>
struct Allocator
{
    using value_type = T;

    Allocator() = default;
    template<typename U>
    Allocator(const Allocator<U> &)
    {
    }

    static bool large(size_t n) { return n * sizeof(T) >= MinimumBytes; }

    T *allocate(size_t n)
    {
        if (!large(n))
            return std::allocator<T>().allocate(n);
        const size_t bytes = (n * sizeof(T) + PageSize - 1) & ~(PageSize - 1);
        void *memory = std::aligned_alloc(PageSize, bytes);
        if (!memory)
            throw std::bad_alloc();
        advise(memory, bytes);
        return static_cast<T *>(memory);
    }

    void deallocate(T *memory, size_t n)
    {
        if (large(n))
            std::free(memory);
        else
            std::allocator<T>().deallocate(memory, n);
    }

    friend bool operator==(const Allocator &, const Allocator &) { return true; }
};

} // namespace HugePages
