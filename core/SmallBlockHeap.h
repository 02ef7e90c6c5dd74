// CSmallBlockHeap: the heap of the many small blocks a large message cache is made of (messages
// and the nodes of interned texts). A block carries no header of its own: the caller gives its
// size back when it frees it.
#pragma once

#include <cstddef>

class CSmallBlockHeap {
public:
    // Blocks above this size are passed on to the general heap.
    static constexpr size_t MAX_BLOCK = 512;

    // A block of cb bytes (at least 1), aligned to 8; throws std::bad_alloc.
    static void* Alloc(size_t cb);
    // Frees a block of Alloc(cb): cb must be the size it was allocated with. Null does nothing.
    static void Free(void* pv, size_t cb) noexcept;
};
