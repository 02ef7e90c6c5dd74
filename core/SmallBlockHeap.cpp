#include "core/SmallBlockHeap.h"

#include <new>

void* CSmallBlockHeap::Alloc(size_t cb)
{
    return ::operator new(cb == 0 ? 1 : cb);
}

void CSmallBlockHeap::Free(void* pv, size_t cb) noexcept
{
    if (pv != nullptr)
        ::operator delete(pv, cb == 0 ? 1 : cb);
}
