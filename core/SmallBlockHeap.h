// CSmallBlockHeap: the heap of the many small blocks a large message cache is made of (messages
// and the nodes of interned texts). A block carries no header of its own: the caller gives its
// size back when it frees it.
//
// Every block lies in one range of address space, reserved (without memory) at the first
// allocation: RANGE_SIZE, or half of it and so on when the system gives less (a limit on the
// address space). A block is therefore also known by its offset in the range in units of 8
// bytes, a 32-bit number (a text's string holds no more). The range is cut into chunks of 1
// MiB, aligned to their size, that are given memory as they are taken; when the range holds no
// free chunk, an allocation fails with std::bad_alloc.
//
// Sizes are rounded up to classes of 8 bytes up to MAX_BLOCK, and above it (for AllocInRange)
// to classes of a quarter of their power of two up to LARGE_BLOCK; each class takes its blocks
// from chunks of its own, so that a block's chunk (and its class) is found from its address.
// Larger blocks are runs of whole chunks. Pages of a chunk are brought in 64 KiB at a time as
// blocks are cut from them (one call in place of a page fault for each page). A chunk whose
// last block is freed goes back to the system, except one empty chunk per class that is kept
// for the next allocations (until a trim, below). Any thread may free a block any other thread
// allocated; each thread keeps a few free blocks of each class up to MAX_BLOCK for itself (16
// KiB at most), so that threads allocating and freeing at once seldom wait for each other. The
// heap works before the first and after the last static initialiser/destructor of the program.
//
// Built with AddressSanitizer, every block of Alloc comes from and goes back to the general
// heap, so that overflows and uses after free of each block are still seen; AllocInRange
// always uses the range.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class CSmallBlockHeap {
public:
    // Blocks above this size are passed on to the general heap by Alloc.
    static constexpr size_t MAX_BLOCK = 512;
    // The largest block of a class; AllocInRange gives larger ones whole chunks.
    static constexpr size_t LARGE_BLOCK = 64 * 1024;
    // The size and alignment of the chunks blocks are cut from.
    static constexpr size_t CHUNK_SIZE = size_t(1) << 20;
    // The address space reserved for the blocks: offsets in 8-byte units fit 32 bits.
    static constexpr size_t RANGE_SIZE = size_t(1) << 35;

#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool USES_GENERAL_HEAP = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool USES_GENERAL_HEAP = true;
#else
    static constexpr bool USES_GENERAL_HEAP = false;
#endif
#else
    static constexpr bool USES_GENERAL_HEAP = false;
#endif

    // A block of cb bytes (at least 1), aligned to 8; throws std::bad_alloc.
    static void* Alloc(size_t cb);
    // Frees a block of Alloc(cb): cb must be the size it was allocated with. Null does nothing.
    static void Free(void* pv, size_t cb) noexcept;
    // A block of cb bytes (at least 1, any size), aligned to 8, that lies in the range (with
    // AddressSanitizer too); throws std::bad_alloc.
    static void* AllocInRange(size_t cb);
    // Frees a block of AllocInRange(cb). Null does nothing.
    static void FreeInRange(void* pv, size_t cb) noexcept;

    // The start of the range (null until the first block). It never moves once reserved, and
    // a block's offset from it is below 2^35.
    static char* GetRangeStart() noexcept { return m_pRangeStart.load(std::memory_order_relaxed); }
    // The bytes of address space reserved for the range (0 until the first block).
    static size_t GetRangeBytes() noexcept;
    // From now on the chunks taken at once (blocks, runs and kept chunks) may hold at most cb
    // bytes (rounded down to whole chunks): more fails as if the range were used up. 0 lifts
    // the bound. For tests of the range's exhaustion.
    static void SetChunkLimit(size_t cb) noexcept;

    // The bytes of the chunks mapped at present.
    static size_t GetMappedBytes() noexcept;
    // Gives the free blocks that the calling thread keeps for itself back to their chunks (a
    // thread does so when it ends).
    static void FlushThreadCache() noexcept;
    // Gives back to the system the memory that no block uses: the spare chunk of each class,
    // and the pages of the other chunks that hold free blocks only (free blocks at a chunk's
    // end become uncut room again; the others in those pages are used again once their chunk
    // has emptied). Blocks in the threads' caches count as used. Returns the bytes given back.
    // For after a purge: it takes each class's lock while it walks the class's free blocks.
    static size_t Trim() noexcept;

    // What GetRangeStart reads; set once, by the heap, when it reserves the range.
    static inline constinit std::atomic<char*> m_pRangeStart{nullptr};
};
