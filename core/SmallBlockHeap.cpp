#include "core/SmallBlockHeap.h"

#include "platform/AdaptiveMutex.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <new>

#include <pthread.h>
#include <sys/mman.h>

namespace {

constexpr size_t CHUNK = CSmallBlockHeap::CHUNK_SIZE;
constexpr size_t GRAIN = 8;
constexpr size_t CLASSES = CSmallBlockHeap::MAX_BLOCK / GRAIN;

size_t ClassOf(size_t cb) noexcept { return (cb - 1) / GRAIN; }
constexpr size_t BlockSize(size_t iClass) noexcept { return (iClass + 1) * GRAIN; }

// A free block holds the link to the next free block of its chunk.
struct FreeBlock {
    FreeBlock* pNext;
};

enum class EChunkState : uint32_t {
    current, // the class allocates from it
    partial, // has free blocks; on the class's list of chunks with room
    full,    // no free block and no room left to cut
    spare,   // empty, kept for the class's next allocations
};

// The head of every chunk; the blocks follow it. Everything but m_iClass belongs to the lock of
// the chunk's class.
struct Chunk {
    FreeBlock* m_pFree;
    Chunk* m_pPrev; // links on the class's list of partial chunks
    Chunk* m_pNext;
    uint32_t m_iClass;
    uint32_t m_cLive;  // blocks handed out and not freed
    uint32_t m_obBump; // offset of the first block never handed out
    uint32_t m_obPopulated; // pages below this offset are in memory
    EChunkState m_eState;
};

constexpr uint32_t HEADER = 64;
static_assert(sizeof(Chunk) <= HEADER && HEADER % GRAIN == 0);

// The class locks are held for a few instructions.
using CClassLock = CAdaptiveMutex;

struct alignas(64) SizeClass {
    CClassLock m_mtx;
    Chunk* m_pCurrent = nullptr;
    Chunk* m_pPartial = nullptr; // head of the list of partial chunks
    Chunk* m_pSpare = nullptr;
};

// Constant-initialised (it works before any static initialiser runs) and never destroyed (static
// objects may free blocks after main returns).
union HeapStorage {
    constexpr HeapStorage() : aClasses{} {}
    ~HeapStorage() {}
    SizeClass aClasses[CLASSES];
};

constinit HeapStorage s_heap;
constinit std::atomic<size_t> s_cbMapped{0};

// A child made by fork() must not inherit a class lock that another thread of the parent held.
void LockAllForFork() noexcept
{
    for (SizeClass& k : s_heap.aClasses)
        k.m_mtx.lock();
}

void UnlockAllAfterFork() noexcept
{
    for (size_t i = CLASSES; i-- > 0;)
        s_heap.aClasses[i].m_mtx.unlock();
}

[[maybe_unused]] const int s_atfork =
    CSmallBlockHeap::USES_GENERAL_HEAP ? 0 : pthread_atfork(&LockAllForFork, &UnlockAllAfterFork, &UnlockAllAfterFork);

Chunk* MapChunk(size_t iClass)
{
    void* pv = mmap(nullptr, CHUNK, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pv == MAP_FAILED)
        throw std::bad_alloc();
    if (reinterpret_cast<uintptr_t>(pv) % CHUNK != 0) {
        // Not aligned: map twice the size and keep the aligned chunk inside.
        munmap(pv, CHUNK);
        pv = mmap(nullptr, 2 * CHUNK, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pv == MAP_FAILED)
            throw std::bad_alloc();
        const uintptr_t uStart = reinterpret_cast<uintptr_t>(pv);
        const uintptr_t uAligned = (uStart + CHUNK - 1) & ~(CHUNK - 1);
        if (uAligned > uStart)
            munmap(pv, uAligned - uStart);
        if (uStart + 2 * CHUNK > uAligned + CHUNK)
            munmap(reinterpret_cast<void*>(uAligned + CHUNK), uStart + 2 * CHUNK - (uAligned + CHUNK));
        pv = reinterpret_cast<void*>(uAligned);
    }
    s_cbMapped.fetch_add(CHUNK, std::memory_order_relaxed);
    Chunk* pc = static_cast<Chunk*>(pv);
    pc->m_pFree = nullptr;
    pc->m_pPrev = pc->m_pNext = nullptr;
    pc->m_iClass = static_cast<uint32_t>(iClass);
    pc->m_cLive = 0;
    pc->m_obBump = HEADER;
    pc->m_obPopulated = 0;
    pc->m_eState = EChunkState::current;
    return pc;
}

void UnmapChunk(Chunk* pc) noexcept
{
    munmap(pc, CHUNK);
    s_cbMapped.fetch_sub(CHUNK, std::memory_order_relaxed);
}

void LinkPartial(SizeClass& k, Chunk* pc) noexcept
{
    pc->m_eState = EChunkState::partial;
    pc->m_pPrev = nullptr;
    pc->m_pNext = k.m_pPartial;
    if (k.m_pPartial)
        k.m_pPartial->m_pPrev = pc;
    k.m_pPartial = pc;
}

void UnlinkPartial(SizeClass& k, Chunk* pc) noexcept
{
    if (pc->m_pPrev)
        pc->m_pPrev->m_pNext = pc->m_pNext;
    else
        k.m_pPartial = pc->m_pNext;
    if (pc->m_pNext)
        pc->m_pNext->m_pPrev = pc->m_pPrev;
    pc->m_pPrev = pc->m_pNext = nullptr;
}

// Pages are brought in ahead of the blocks cut from them, a window at a time: one call in place
// of a page fault for every page.
constexpr uint32_t POPULATE_WINDOW = 64 * 1024;
constinit std::atomic<bool> s_bPopulate{true};

[[gnu::noinline]] void Populate(Chunk* pc) noexcept
{
    const uint32_t obFrom = pc->m_obPopulated;
    const uint32_t obTo = static_cast<uint32_t>(std::min<size_t>(CHUNK, obFrom + POPULATE_WINDOW));
    pc->m_obPopulated = obTo;
#ifdef MADV_POPULATE_WRITE
    if (s_bPopulate.load(std::memory_order_relaxed)
        && madvise(reinterpret_cast<char*>(pc) + obFrom, obTo - obFrom, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
        s_bPopulate.store(false, std::memory_order_relaxed); // an older kernel: pages fault in
#endif
}

// Takes a block from the current chunk; null when it has none left.
inline void* CutBlock(Chunk* pc, size_t cbBlock) noexcept
{
    if (FreeBlock* pfb = pc->m_pFree) {
        pc->m_pFree = pfb->pNext;
        ++pc->m_cLive;
        return pfb;
    }
    if (pc->m_obBump + cbBlock <= CHUNK) {
        if (pc->m_obBump + cbBlock > pc->m_obPopulated) [[unlikely]]
            Populate(pc);
        void* pv = reinterpret_cast<char*>(pc) + pc->m_obBump;
        pc->m_obBump += static_cast<uint32_t>(cbBlock);
        ++pc->m_cLive;
        return pv;
    }
    return nullptr;
}

// The current chunk is used up (or there is none): the next one is a partial chunk, the spare
// or a new chunk, in that order.
void* AllocSlow(SizeClass& k, size_t iClass, size_t cbBlock)
{
    if (k.m_pCurrent)
        k.m_pCurrent->m_eState = EChunkState::full;
    Chunk* pc = k.m_pPartial;
    if (pc)
        UnlinkPartial(k, pc);
    else if ((pc = k.m_pSpare) != nullptr)
        k.m_pSpare = nullptr;
    else
        pc = MapChunk(iClass);
    pc->m_eState = EChunkState::current;
    k.m_pCurrent = pc;
    return CutBlock(pc, cbBlock);
}

// Under the class's lock: one block.
void* AllocLocked(SizeClass& k, size_t iClass, size_t cbBlock)
{
    if (Chunk* pc = k.m_pCurrent)
        if (void* pv = CutBlock(pc, cbBlock))
            return pv;
    return AllocSlow(k, iClass, cbBlock);
}

// Under the class's lock: gives the block back to its chunk; a chunk left empty becomes the
// spare, or is returned for the caller to unmap after the lock.
Chunk* FreeLocked(SizeClass& k, void* pv) noexcept
{
    Chunk* pc = reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(pv) & ~(CHUNK - 1));
    FreeBlock* pfb = static_cast<FreeBlock*>(pv);
    pfb->pNext = pc->m_pFree;
    pc->m_pFree = pfb;
    if (--pc->m_cLive != 0) {
        if (pc->m_eState == EChunkState::full)
            LinkPartial(k, pc);
        return nullptr;
    }
    // Empty: it becomes the spare, or goes back to the system if there is one.
    if (pc->m_eState == EChunkState::current)
        k.m_pCurrent = nullptr;
    else if (pc->m_eState == EChunkState::partial)
        UnlinkPartial(k, pc);
    if (k.m_pSpare == nullptr) {
        pc->m_pFree = nullptr;
        pc->m_obBump = HEADER;
        pc->m_eState = EChunkState::spare;
        k.m_pSpare = pc;
        return nullptr;
    }
    return pc;
}

// Each thread keeps a few free blocks of each class for itself (up to CACHE_BYTES of them), so
// that the threads that make messages and texts together, and those that free them, seldom
// take a class's lock: a thread's cache is refilled and emptied half of it at a time. The
// blocks cached stay counted as live in their chunks. A thread's cache goes back to the
// classes when the thread ends; afterwards (static destructors, exit handlers) the thread
// uses the classes directly.
constexpr size_t CACHE_BYTES = 16 * 1024;
constexpr uint32_t CacheLimit(size_t iClass) noexcept
{
    return static_cast<uint32_t>(std::max<size_t>(4, CACHE_BYTES / BlockSize(iClass)));
}

struct ThreadBins {
    FreeBlock* apHead[CLASSES];
    uint32_t ac[CLASSES];
};
enum class ECache : int { unused, live, gone };
constinit thread_local ThreadBins t_bins{};
constinit thread_local ECache t_eCache = ECache::unused;

// Moves c blocks of the bin to their chunks under one lock.
void FlushBin(size_t iClass, uint32_t c) noexcept
{
    SizeClass& k = s_heap.aClasses[iClass];
    Chunk* apUnmap[8];
    size_t cUnmap = 0;
    {
        std::lock_guard<CClassLock> lock(k.m_mtx);
        for (; c > 0 && t_bins.apHead[iClass]; c--) {
            FreeBlock* pfb = t_bins.apHead[iClass];
            t_bins.apHead[iClass] = pfb->pNext;
            t_bins.ac[iClass]--;
            if (Chunk* pc = FreeLocked(k, pfb)) {
                if (cUnmap == std::size(apUnmap)) {
                    // Rare: more empty chunks than kept here; unmapped under the lock.
                    UnmapChunk(pc);
                } else {
                    apUnmap[cUnmap++] = pc;
                }
            }
        }
    }
    for (size_t i = 0; i < cUnmap; i++)
        UnmapChunk(apUnmap[i]);
}

void FlushThreadBins() noexcept
{
    for (size_t i = 0; i < CLASSES; i++)
        if (t_bins.ac[i] != 0)
            FlushBin(i, t_bins.ac[i]);
}

struct ThreadCacheEnd {
    ~ThreadCacheEnd()
    {
        FlushThreadBins();
        t_eCache = ECache::gone;
    }
};
thread_local ThreadCacheEnd t_cacheEnd;

// Whether this thread may use its cache (the first call arranges for it to be emptied when the
// thread ends).
inline bool UseCache() noexcept
{
    if (t_eCache == ECache::live) [[likely]]
        return true;
    if (t_eCache == ECache::gone)
        return false;
    t_eCache = ECache::live;
    [[maybe_unused]] ThreadCacheEnd* volatile p = &t_cacheEnd; // registers its destructor
    return true;
}

} // namespace

void* CSmallBlockHeap::Alloc(size_t cb)
{
    if (cb == 0)
        cb = 1;
    if constexpr (USES_GENERAL_HEAP)
        return ::operator new(cb);
    if (cb > MAX_BLOCK)
        return ::operator new(cb);
    const size_t iClass = ClassOf(cb);
    const size_t cbBlock = BlockSize(iClass);
    SizeClass& k = s_heap.aClasses[iClass];
    if (!UseCache()) {
        std::lock_guard<CClassLock> lock(k.m_mtx);
        return AllocLocked(k, iClass, cbBlock);
    }
    if (FreeBlock* pfb = t_bins.apHead[iClass]) [[likely]] {
        t_bins.apHead[iClass] = pfb->pNext;
        t_bins.ac[iClass]--;
        return pfb;
    }
    // Refill: one block for the caller and up to half the cache's limit for later.
    std::lock_guard<CClassLock> lock(k.m_mtx);
    void* pv = AllocLocked(k, iClass, cbBlock);
    const uint32_t cRefill = CacheLimit(iClass) / 2;
    try {
        for (uint32_t i = 0; i < cRefill; i++) {
            FreeBlock* pfb = static_cast<FreeBlock*>(AllocLocked(k, iClass, cbBlock));
            pfb->pNext = t_bins.apHead[iClass];
            t_bins.apHead[iClass] = pfb;
            t_bins.ac[iClass]++;
        }
    } catch (const std::bad_alloc&) {
        // No chunk for more: the caller has its block.
    }
    return pv;
}

void CSmallBlockHeap::Free(void* pv, size_t cb) noexcept
{
    if (pv == nullptr)
        return;
    if (cb == 0)
        cb = 1;
    if constexpr (USES_GENERAL_HEAP) {
        ::operator delete(pv);
        return;
    }
    if (cb > MAX_BLOCK) {
        ::operator delete(pv);
        return;
    }
    const size_t iClass = ClassOf(cb);
    assert(iClass == reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(pv) & ~(CHUNK - 1))->m_iClass);
    if (UseCache()) [[likely]] {
        FreeBlock* pfb = static_cast<FreeBlock*>(pv);
        pfb->pNext = t_bins.apHead[iClass];
        t_bins.apHead[iClass] = pfb;
        if (++t_bins.ac[iClass] > CacheLimit(iClass))
            FlushBin(iClass, CacheLimit(iClass) / 2);
        return;
    }
    SizeClass& k = s_heap.aClasses[iClass];
    Chunk* pUnmap;
    {
        std::lock_guard<CClassLock> lock(k.m_mtx);
        pUnmap = FreeLocked(k, pv);
    }
    if (pUnmap)
        UnmapChunk(pUnmap);
}

void CSmallBlockHeap::FlushThreadCache() noexcept
{
    if constexpr (!USES_GENERAL_HEAP)
        FlushThreadBins();
}

size_t CSmallBlockHeap::GetMappedBytes() noexcept
{
    return s_cbMapped.load(std::memory_order_relaxed);
}
