/*
 * Hands out private anonymous memory in two ways: mapped and usable at once, or reserved without
 * access and then committed and decommitted by range. No lengths are recorded, so the caller
 * passes the range to each call.
 */
#include "platform/base/PageMemory.h"

#include <cerrno>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

size_t GetPageSize() noexcept
{
    const long l = sysconf(_SC_PAGESIZE);
    return l > 0 ? static_cast<size_t>(l) : 0;
}

void* MapPages(size_t cb) noexcept
{
    void* pv = mmap(nullptr, cb, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pv == MAP_FAILED ? nullptr : pv;
}

void* MapAlignedPages(size_t cb) noexcept
{
    void* pv = MapPages(cb);
    if (pv == nullptr || reinterpret_cast<uintptr_t>(pv) % cb == 0)
        return pv;
    // Not aligned: map twice the size and keep the aligned part inside.
    UnmapPages(pv, cb);
    // Twice the size holds an aligned block of cb bytes wherever it starts.
    pv = MapPages(2 * cb);
    if (pv == nullptr)
        return nullptr;
    const uintptr_t uStart = reinterpret_cast<uintptr_t>(pv);
    // Rounds up, which needs cb to be a power of two. With cb 0x10000, a start ending in 0x03000
    // moves to 0x10000; 0xD000 bytes before the block and 0x3000 after it are unmapped.
    const uintptr_t uAligned = (uStart + cb - 1) & ~(cb - 1);
    if (uAligned > uStart)
        UnmapPages(pv, uAligned - uStart);
    if (uStart + 2 * cb > uAligned + cb)
        UnmapPages(reinterpret_cast<void*>(uAligned + cb), uStart + 2 * cb - (uAligned + cb));
    return reinterpret_cast<void*>(uAligned);
}

void UnmapPages(void* pv, size_t cb) noexcept
{
    munmap(pv, cb);
}

void* ReservePages(size_t cb) noexcept
{
    void* pv = mmap(nullptr, cb, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return pv == MAP_FAILED ? nullptr : pv;
}

bool CommitPages(void* pv, size_t cb) noexcept
{
    // Only the protection changes; the system supplies zeroed pages at the first touch.
    return mprotect(pv, cb, PROT_READ | PROT_WRITE) == 0;
}

void DecommitPages(void* pv, size_t cb) noexcept
{
    // A fresh reservation in place drops the pages and their contents at once.
    if (mmap(pv, cb, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) == MAP_FAILED) {
        // If the remapping fails, the contents are dropped first and access is then taken away.
        madvise(pv, cb, MADV_DONTNEED);
        mprotect(pv, cb, PROT_NONE);
    }
}

bool PopulatePages([[maybe_unused]] void* pv, [[maybe_unused]] size_t cb) noexcept
{
#ifdef MADV_POPULATE_WRITE
    // EINVAL is taken to mean that the kernel does not know this advice; other errors still give
    // true.
    return madvise(pv, cb, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
#else
    return false;
#endif
}

bool DiscardPages(void* pv, size_t cb) noexcept
{
    return madvise(pv, cb, MADV_DONTNEED) == 0;
}
