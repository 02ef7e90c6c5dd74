// CSmallBlockHeap: the heap of the many small blocks a large message cache is made of (messages
// and the nodes of interned texts). A block carries no header of its own: the caller gives its
// size back when it frees it.
//
// Sizes are rounded up to classes of 8 bytes. Each class takes its blocks from chunks of 1 MiB
// mapped from the system and aligned to their size, so that a block's chunk (and its class) is
// found from its address. Pages of a chunk are brought in 64 KiB at a time as blocks are cut
// from them (one call in place of a page fault for each page). A chunk whose last block is freed goes back to the system, except one
// empty chunk per class that is kept for the next allocations (until a trim, below). Any thread may free a block any
// other thread allocated; each thread keeps a few free blocks of each class for itself (16 KiB
// at most), so that threads allocating and freeing at once seldom wait for each other. The heap works before the first and after the last static
// initialiser/destructor of the program.
//
// Built with AddressSanitizer, every block comes from and goes back to the general heap, so that
// overflows and uses after free of each block are still seen.
#pragma once

#include <cstddef>

class CSmallBlockHeap {
public:
    // Blocks above this size are passed on to the general heap.
    static constexpr size_t MAX_BLOCK = 512;
    // The size and alignment of the chunks blocks are cut from.
    static constexpr size_t CHUNK_SIZE = size_t(1) << 20;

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

    // The bytes of the chunks mapped at present (0 when every block goes to the general heap).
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
};
