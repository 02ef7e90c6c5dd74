#include "core/SmallBlockHeap.h"

#include "platform/base/PageMemory.h"
#include "platform/threads/AdaptiveMutex.h"
#include "platform/threads/ForkHandlers.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <mutex>
#include <new>

namespace {

constexpr size_t CHUNK = CSmallBlockHeap::CHUNK_SIZE;
constexpr size_t GRAIN = 8;
// The classes of 8 bytes up to MAX_BLOCK (those the threads cache), then four a doubling up to
// LARGE_BLOCK: 640, 768, 896, 1024, 1280, ...
constexpr size_t SMALL_CLASSES = CSmallBlockHeap::MAX_BLOCK / GRAIN;
constexpr size_t SMALL_SHIFT = 9;
static_assert(CSmallBlockHeap::MAX_BLOCK == size_t{1} << SMALL_SHIFT);
constexpr size_t LARGE_SHIFT = 16;
static_assert(CSmallBlockHeap::LARGE_BLOCK == size_t{1} << LARGE_SHIFT);
constexpr size_t CLASSES = SMALL_CLASSES + 4 * (LARGE_SHIFT - SMALL_SHIFT);
// The class mark of a run of whole chunks.
constexpr uint32_t RUN_CLASS = static_cast<uint32_t>(CLASSES);

constexpr size_t ClassOf(size_t cb) noexcept
{
    if (cb <= CSmallBlockHeap::MAX_BLOCK)
        return (cb - 1) / GRAIN;
    size_t iShift = SMALL_SHIFT; // 2^iShift < cb <= 2^(iShift + 1)
    while ((size_t{2} << iShift) < cb)
        iShift++;
    const size_t cbQuarter = size_t{1} << (iShift - 2);
    return SMALL_CLASSES + 4 * (iShift - SMALL_SHIFT) + (cb - (size_t{1} << iShift) + cbQuarter - 1) / cbQuarter - 1;
}
constexpr size_t BlockSize(size_t iClass) noexcept
{
    if (iClass < SMALL_CLASSES)
        return (iClass + 1) * GRAIN;
    const size_t j = iClass - SMALL_CLASSES;
    const size_t cbBase = size_t{1} << (SMALL_SHIFT + j / 4);
    return cbBase + (j % 4 + 1) * (cbBase / 4);
}
static_assert(ClassOf(513) == SMALL_CLASSES && BlockSize(SMALL_CLASSES) == 640);
static_assert(ClassOf(1024) == SMALL_CLASSES + 3 && ClassOf(1025) == SMALL_CLASSES + 4);
static_assert(BlockSize(CLASSES - 1) == CSmallBlockHeap::LARGE_BLOCK && ClassOf(CSmallBlockHeap::LARGE_BLOCK) == CLASSES - 1);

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

// The range's chunks: one bit each for those taken. Its lock is held for a scan of the bits;
// memory is given to chunks and taken from them outside it.
constexpr size_t MAX_CHUNKS = CSmallBlockHeap::RANGE_SIZE / CHUNK;
constexpr size_t MIN_RANGE_CHUNKS = 16;

struct RangeState {
    CAdaptiveMutex m_mtx;
    char* m_pStart = nullptr;
    size_t m_cChunks = 0;  // chunks in the range
    size_t m_cTaken = 0;   // chunks taken
    size_t m_cLimit = 0;   // at most this many taken (0: the range)
    size_t m_iLowFree = 0; // no chunk below it is free
    uint64_t m_aTaken[MAX_CHUNKS / 64] = {};
};
constinit RangeState s_range;

// A child made by fork() must not inherit a class lock that another thread of the parent held.
void LockAllForFork() noexcept
{
    for (SizeClass& k : s_heap.aClasses)
        k.m_mtx.lock();
    s_range.m_mtx.lock();
}

void UnlockAllAfterFork() noexcept
{
    s_range.m_mtx.unlock();
    for (size_t i = CLASSES; i-- > 0;)
        s_heap.aClasses[i].m_mtx.unlock();
}

[[maybe_unused]] const bool s_blForkHandlers = RegisterForkHandlers(&LockAllForFork, &UnlockAllAfterFork, &UnlockAllAfterFork);

// Under the range's lock: reserves the range, as large as the system allows.
bool ReserveRangeLocked() noexcept
{
    for (size_t cChunks = MAX_CHUNKS; cChunks >= MIN_RANGE_CHUNKS; cChunks /= 2) {
        // One chunk more, so that the range starts at a multiple of the chunk size.
        const size_t cbReserve = (cChunks + 1) * CHUNK;
        char* pb = static_cast<char*>(ReservePages(cbReserve));
        if (pb == nullptr)
            continue;
        char* pbStart = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(pb) + CHUNK - 1) & ~(CHUNK - 1));
        if (pbStart > pb)
            UnmapPages(pb, static_cast<size_t>(pbStart - pb));
        if (pb + cbReserve > pbStart + cChunks * CHUNK)
            UnmapPages(pbStart + cChunks * CHUNK, static_cast<size_t>(pb + cbReserve - (pbStart + cChunks * CHUNK)));
        s_range.m_pStart = pbStart;
        s_range.m_cChunks = cChunks;
        CSmallBlockHeap::m_pRangeStart.store(pbStart, std::memory_order_release);
        return true;
    }
    return false;
}

inline bool IsTaken(size_t i) noexcept { return (s_range.m_aTaken[i / 64] >> (i % 64)) & 1; }

// Takes c chunks in a row from the range (the lowest free ones) and gives them memory; null
// when the range has no such run or the system no memory.
char* TakeChunks(size_t c) noexcept
{
    size_t iFirst = 0;
    {
        std::lock_guard<CAdaptiveMutex> lock(s_range.m_mtx);
        if (s_range.m_pStart == nullptr && !ReserveRangeLocked())
            return nullptr;
        if (s_range.m_cLimit != 0 && s_range.m_cTaken + c > s_range.m_cLimit)
            return nullptr;
        size_t cRun = 0;
        size_t i = s_range.m_iLowFree;
        for (; i < s_range.m_cChunks && cRun < c; i++) {
            if (i % 64 == 0 && cRun == 0 && s_range.m_aTaken[i / 64] == ~uint64_t{0}) {
                i += 63; // a word of taken chunks
                continue;
            }
            cRun = IsTaken(i) ? 0 : cRun + 1;
        }
        if (cRun < c)
            return nullptr;
        iFirst = i - c;
        for (size_t j = iFirst; j < i; j++)
            s_range.m_aTaken[j / 64] |= uint64_t{1} << (j % 64);
        s_range.m_cTaken += c;
        if (iFirst == s_range.m_iLowFree)
            s_range.m_iLowFree = i;
    }
    char* pb = s_range.m_pStart + iFirst * CHUNK;
    if (!CommitPages(pb, c * CHUNK)) {
        DecommitPages(pb, c * CHUNK);
        std::lock_guard<CAdaptiveMutex> lock(s_range.m_mtx);
        for (size_t j = iFirst; j < iFirst + c; j++)
            s_range.m_aTaken[j / 64] &= ~(uint64_t{1} << (j % 64));
        s_range.m_cTaken -= c;
        s_range.m_iLowFree = std::min(s_range.m_iLowFree, iFirst);
        return nullptr;
    }
    s_cbMapped.fetch_add(c * CHUNK, std::memory_order_relaxed);
    return pb;
}

// Gives the memory of c chunks from pb back and returns them to the range.
void GiveChunks(char* pb, size_t c) noexcept
{
    DecommitPages(pb, c * CHUNK);
    s_cbMapped.fetch_sub(c * CHUNK, std::memory_order_relaxed);
    const size_t iFirst = static_cast<size_t>(pb - s_range.m_pStart) / CHUNK;
    std::lock_guard<CAdaptiveMutex> lock(s_range.m_mtx);
    for (size_t j = iFirst; j < iFirst + c; j++)
        s_range.m_aTaken[j / 64] &= ~(uint64_t{1} << (j % 64));
    s_range.m_cTaken -= c;
    s_range.m_iLowFree = std::min(s_range.m_iLowFree, iFirst);
}

Chunk* MapChunk(size_t iClass)
{
    void* pv = TakeChunks(1);
    if (pv == nullptr)
        throw std::bad_alloc();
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
    GiveChunks(reinterpret_cast<char*>(pc), 1);
}

// A block above LARGE_BLOCK: a run of whole chunks, the block after the run's header.
constexpr size_t RunChunks(size_t cb) noexcept { return (cb + HEADER + CHUNK - 1) / CHUNK; }

void* AllocRun(size_t cb)
{
    if (cb > CSmallBlockHeap::RANGE_SIZE)
        throw std::bad_alloc();
    Chunk* pc = reinterpret_cast<Chunk*>(TakeChunks(RunChunks(cb)));
    if (pc == nullptr)
        throw std::bad_alloc();
    pc->m_iClass = RUN_CLASS;
    return reinterpret_cast<char*>(pc) + HEADER;
}

void FreeRun(void* pv, size_t cb) noexcept
{
    char* pb = static_cast<char*>(pv) - HEADER;
    assert(reinterpret_cast<Chunk*>(pb)->m_iClass == RUN_CLASS);
    GiveChunks(pb, RunChunks(cb));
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

void PopulateRange(char* pb, size_t cb) noexcept
{
    if (s_bPopulate.load(std::memory_order_relaxed) && !PopulatePages(pb, cb))
        s_bPopulate.store(false, std::memory_order_relaxed); // an older kernel: pages fault in
}

// The windows of pages that a refill of a thread's cache has marked as populated under the
// class's lock and brings in after it (bringing pages in takes far longer than the rest of a
// refill, and the other threads of the class would wait for it). The blocks cut from them are
// the refilling thread's alone until it hands them out.
struct PendingPages {
    struct {
        char* pb;
        size_t cb;
    } a[4];
    size_t c = 0;
    void PopulateAll() noexcept
    {
        for (size_t i = 0; i < c; i++)
            PopulateRange(a[i].pb, a[i].cb);
        c = 0;
    }
};

// Marks the next window of the chunk's pages as populated and brings them in, or leaves that
// to the caller after the lock (ppp with room).
[[gnu::noinline]] void Populate(Chunk* pc, size_t obNeeded, PendingPages* ppp) noexcept
{
    const uint32_t obFrom = pc->m_obPopulated;
    const uint32_t obTo = static_cast<uint32_t>(
        std::min<size_t>(CHUNK, std::max<size_t>(obFrom + POPULATE_WINDOW, (obNeeded + 4095) & ~size_t{4095})));
    pc->m_obPopulated = obTo;
    char* const pb = reinterpret_cast<char*>(pc) + obFrom;
    if (ppp != nullptr && ppp->c < std::size(ppp->a)) {
        ppp->a[ppp->c++] = {pb, size_t{obTo - obFrom}};
        return;
    }
    PopulateRange(pb, obTo - obFrom);
}

// Takes a block from the current chunk; null when it has none left. With ppp the pages of a
// block cut from new room may still be out when it returns (see PendingPages): the caller
// must not touch the block before it has brought them in.
inline void* CutBlock(Chunk* pc, size_t cbBlock, PendingPages* ppp = nullptr) noexcept
{
    if (FreeBlock* pfb = pc->m_pFree) {
        pc->m_pFree = pfb->pNext;
        ++pc->m_cLive;
        return pfb;
    }
    if (pc->m_obBump + cbBlock <= CHUNK) {
        if (pc->m_obBump + cbBlock > pc->m_obPopulated) [[unlikely]]
            Populate(pc, pc->m_obBump + cbBlock, ppp);
        void* pv = reinterpret_cast<char*>(pc) + pc->m_obBump;
        pc->m_obBump += static_cast<uint32_t>(cbBlock);
        ++pc->m_cLive;
        return pv;
    }
    return nullptr;
}

// The current chunk is used up (or there is none): the next one is a partial chunk, the spare
// or a new chunk, in that order.
void* AllocSlow(SizeClass& k, size_t iClass, size_t cbBlock, PendingPages* ppp)
{
    Chunk* pc = k.m_pPartial;
    if (pc)
        UnlinkPartial(k, pc);
    else if ((pc = k.m_pSpare) != nullptr)
        k.m_pSpare = nullptr;
    else
        pc = MapChunk(iClass); // when it throws, the used-up chunk stays the current one
    if (k.m_pCurrent)
        k.m_pCurrent->m_eState = EChunkState::full;
    pc->m_eState = EChunkState::current;
    k.m_pCurrent = pc;
    return CutBlock(pc, cbBlock, ppp);
}

// Under the class's lock: one block (ppp: see CutBlock).
void* AllocLocked(SizeClass& k, size_t iClass, size_t cbBlock, PendingPages* ppp = nullptr)
{
    if (Chunk* pc = k.m_pCurrent)
        if (void* pv = CutBlock(pc, cbBlock, ppp))
            return pv;
    return AllocSlow(k, iClass, cbBlock, ppp);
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
// The most blocks a refill takes for later (those of the smallest class).
constexpr uint32_t MAX_REFILL = CacheLimit(0) / 2;

struct ThreadBins {
    FreeBlock* apHead[SMALL_CLASSES];
    uint32_t ac[SMALL_CLASSES];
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
    for (size_t i = 0; i < SMALL_CLASSES; i++)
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


// The most blocks a chunk holds (those of the smallest class), one bit each for a trim.
constexpr size_t MAX_BLOCKS = (CHUNK - HEADER) / GRAIN;
constexpr size_t BITMAP_WORDS = (MAX_BLOCKS + 63) / 64;
constexpr size_t MIN_PAGE = 4096;

size_t PageSize() noexcept
{
    static const size_t s_cbPage = [] {
        const size_t cbPage = GetPageSize();
        return cbPage >= MIN_PAGE && cbPage <= CHUNK / 2 ? cbPage : MIN_PAGE;
    }();
    return s_cbPage;
}

inline bool TestBit(const uint64_t* pBits, size_t i) noexcept { return (pBits[i / 64] >> (i % 64)) & 1; }

// Under the class's lock: gives back the pages of a chunk in use (current or partial) that
// hold free blocks only, and makes the free blocks at its end uncut room again. The blocks
// that overlap a page given back leave the free list: they come back when the chunk empties
// (its live count does not count them). pBits: room for BITMAP_WORDS words. Returns the bytes
// given back.
size_t TrimChunkLocked(Chunk* pc, size_t cbBlock, uint64_t* pBits) noexcept
{
    const size_t cbPage = PageSize();
    char* const pbChunk = reinterpret_cast<char*>(pc);
    const size_t cCut = (pc->m_obBump - HEADER) / cbBlock;
    std::fill(pBits, pBits + (cCut + 63) / 64, uint64_t{0});
    for (FreeBlock* pfb = pc->m_pFree; pfb; pfb = pfb->pNext) {
        const size_t i = static_cast<size_t>(reinterpret_cast<char*>(pfb) - pbChunk - HEADER) / cbBlock;
        pBits[i / 64] |= uint64_t{1} << (i % 64);
    }
    size_t cKept = cCut;
    while (cKept > 0 && TestBit(pBits, cKept - 1))
        cKept--;
    pc->m_obBump = static_cast<uint32_t>(HEADER + cKept * cbBlock);

    // The pages to give back: those in memory (below the populated mark; the first holds the
    // header) that no block in use overlaps.
    bool abGive[CHUNK / MIN_PAGE] = {};
    const size_t cPages = (pc->m_obPopulated + cbPage - 1) / cbPage;
    for (size_t iPage = 1; iPage < cPages; iPage++) {
        const size_t obPage = iPage * cbPage;
        const size_t iFirst = (obPage - HEADER) / cbBlock;
        const size_t iEnd = std::min(cKept, (obPage + cbPage - HEADER + cbBlock - 1) / cbBlock);
        bool bGive = true;
        for (size_t i = iFirst; i < iEnd && bGive; i++)
            bGive = TestBit(pBits, i);
        abGive[iPage] = bGive;
    }

    // The free list again, in address order, without the blocks in pages given back.
    FreeBlock* pHead = nullptr;
    FreeBlock** ppLink = &pHead;
    for (size_t i = 0; i < cKept; i++) {
        if (!TestBit(pBits, i))
            continue;
        const size_t obBlock = HEADER + i * cbBlock;
        if (abGive[obBlock / cbPage] || abGive[(obBlock + cbBlock - 1) / cbPage])
            continue;
        auto* pfb = reinterpret_cast<FreeBlock*>(pbChunk + obBlock);
        *ppLink = pfb;
        ppLink = &pfb->pNext;
    }
    *ppLink = nullptr;
    pc->m_pFree = pHead;

    size_t cbGiven = 0;
    for (size_t iPage = 1; iPage < cPages;) {
        if (!abGive[iPage]) {
            iPage++;
            continue;
        }
        size_t iEnd = iPage + 1;
        while (iEnd < cPages && abGive[iEnd])
            iEnd++;
        if (DiscardPages(pbChunk + iPage * cbPage, (iEnd - iPage) * cbPage))
            cbGiven += (iEnd - iPage) * cbPage;
        iPage = iEnd;
    }
    // Pages from the uncut room on come in again as blocks are cut.
    pc->m_obPopulated = static_cast<uint32_t>(
        std::min<size_t>(pc->m_obPopulated, (pc->m_obBump + cbPage - 1) / cbPage * cbPage));
    return cbGiven;
}

// Under the class's lock: trims the class's chunks in use and unmaps its spare; returns the
// bytes given back and the spare to unmap after the lock.
size_t TrimClassLocked(SizeClass& k, size_t iClass, uint64_t* pBits, Chunk*& rpSpare) noexcept
{
    rpSpare = k.m_pSpare;
    k.m_pSpare = nullptr;
    size_t cbGiven = 0;
    if (pBits == nullptr)
        return cbGiven;
    const size_t cbBlock = BlockSize(iClass);
    if (k.m_pCurrent)
        cbGiven += TrimChunkLocked(k.m_pCurrent, cbBlock, pBits);
    for (Chunk* pc = k.m_pPartial; pc;) {
        Chunk* const pNext = pc->m_pNext;
        cbGiven += TrimChunkLocked(pc, cbBlock, pBits);
        if (pc->m_pFree == nullptr && pc->m_obBump + cbBlock > CHUNK) { // nothing left to hand out
            UnlinkPartial(k, pc);
            pc->m_eState = EChunkState::full;
        }
        pc = pNext;
    }
    return cbGiven;
}

} // namespace

void* CSmallBlockHeap::Alloc(size_t cb)
{
    if (USES_GENERAL_HEAP || cb > MAX_BLOCK)
        return ::operator new(cb == 0 ? 1 : cb);
    return AllocInRange(cb);
}

void CSmallBlockHeap::Free(void* pv, size_t cb) noexcept
{
    if (USES_GENERAL_HEAP || cb > MAX_BLOCK) {
        ::operator delete(pv);
        return;
    }
    FreeInRange(pv, cb);
}

void* CSmallBlockHeap::AllocInRange(size_t cb)
{
    if (cb == 0)
        cb = 1;
    if (cb > LARGE_BLOCK)
        return AllocRun(cb);
    const size_t iClass = ClassOf(cb);
    const size_t cbBlock = BlockSize(iClass);
    SizeClass& k = s_heap.aClasses[iClass];
    if (iClass >= SMALL_CLASSES || !UseCache()) {
        std::lock_guard<CClassLock> lock(k.m_mtx);
        return AllocLocked(k, iClass, cbBlock);
    }
    if (FreeBlock* pfb = t_bins.apHead[iClass]) [[likely]] {
        t_bins.apHead[iClass] = pfb->pNext;
        t_bins.ac[iClass]--;
        return pfb;
    }
    // Refill: one block for the caller and up to half the cache's limit for later, taken under
    // the lock; the pages of new room come in and the blocks are linked into the cache after it.
    void* apv[MAX_REFILL + 1];
    uint32_t cTaken = 0;
    PendingPages pp;
    {
        std::lock_guard<CClassLock> lock(k.m_mtx);
        apv[cTaken++] = AllocLocked(k, iClass, cbBlock, &pp);
        const uint32_t cRefill = CacheLimit(iClass) / 2;
        try {
            while (cTaken <= cRefill)
                apv[cTaken++] = AllocLocked(k, iClass, cbBlock, &pp);
        } catch (const std::bad_alloc&) {
            // No chunk for more: the caller has its block.
        }
    }
    pp.PopulateAll();
    for (uint32_t i = cTaken; i-- > 1;) {
        FreeBlock* pfb = static_cast<FreeBlock*>(apv[i]);
        pfb->pNext = t_bins.apHead[iClass];
        t_bins.apHead[iClass] = pfb;
    }
    t_bins.ac[iClass] += cTaken - 1;
    return apv[0];
}

void CSmallBlockHeap::FreeInRange(void* pv, size_t cb) noexcept
{
    if (pv == nullptr)
        return;
    if (cb == 0)
        cb = 1;
    if (cb > LARGE_BLOCK) {
        FreeRun(pv, cb);
        return;
    }
    const size_t iClass = ClassOf(cb);
    assert(iClass == reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(pv) & ~(CHUNK - 1))->m_iClass);
    if (iClass < SMALL_CLASSES && UseCache()) [[likely]] {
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
    FlushThreadBins();
}

size_t CSmallBlockHeap::GetMappedBytes() noexcept
{
    return s_cbMapped.load(std::memory_order_relaxed);
}

size_t CSmallBlockHeap::GetRangeBytes() noexcept
{
    std::lock_guard<CAdaptiveMutex> lock(s_range.m_mtx);
    return s_range.m_cChunks * CHUNK;
}

void CSmallBlockHeap::SetChunkLimit(size_t cb) noexcept
{
    std::lock_guard<CAdaptiveMutex> lock(s_range.m_mtx);
    s_range.m_cLimit = cb == 0 ? 0 : std::max<size_t>(1, cb / CHUNK);
}

size_t CSmallBlockHeap::Trim() noexcept
{
    // Without room for the bitmap only the spares go.
    auto* pBits = static_cast<uint64_t*>(::operator new(BITMAP_WORDS * sizeof(uint64_t), std::nothrow));
    size_t cbGiven = 0;
    for (size_t iClass = 0; iClass < CLASSES; iClass++) {
        SizeClass& k = s_heap.aClasses[iClass];
        Chunk* pSpare = nullptr;
        {
            std::lock_guard<CClassLock> lock(k.m_mtx);
            cbGiven += TrimClassLocked(k, iClass, pBits, pSpare);
        }
        if (pSpare) {
            UnmapChunk(pSpare);
            cbGiven += CHUNK;
        }
    }
    ::operator delete(pBits);
    return cbGiven;
}
