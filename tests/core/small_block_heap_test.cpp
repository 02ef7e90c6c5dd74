#include "core/SmallBlockHeap.h"

#include "core/LogMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t CHUNK = CSmallBlockHeap::CHUNK_SIZE;

// Fills a block with a pattern made of its tag, so that two blocks that overlap or a block
// written by someone else show.
void Fill(void* pv, size_t cb, uint32_t uTag)
{
    auto* pb = static_cast<unsigned char*>(pv);
    for (size_t i = 0; i < cb; ++i)
        pb[i] = static_cast<unsigned char>(uTag * 31 + i);
}

bool Holds(const void* pv, size_t cb, uint32_t uTag)
{
    const auto* pb = static_cast<const unsigned char*>(pv);
    for (size_t i = 0; i < cb; ++i)
        if (pb[i] != static_cast<unsigned char>(uTag * 31 + i))
            return false;
    return true;
}

struct Block {
    void* pv;
    size_t cb;
    uint32_t uTag;
};

TEST(SmallBlockHeap, SizesRoundTripAlignedAndApart)
{
    const size_t acb[] = {1, 7, 8, 9, 16, 111, 112, 120, 511, 512, 513, 4096, 100000};
    std::vector<Block> blocks;
    uint32_t uTag = 0;
    for (size_t cb : acb)
        for (int i = 0; i < 50; ++i) {
            void* pv = CSmallBlockHeap::Alloc(cb);
            ASSERT_NE(pv, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(pv) % 8, 0u) << cb;
            Fill(pv, cb, uTag);
            blocks.push_back({pv, cb, uTag++});
        }
    for (const Block& b : blocks)
        EXPECT_TRUE(Holds(b.pv, b.cb, b.uTag)) << "size " << b.cb;
    for (const Block& b : blocks)
        CSmallBlockHeap::Free(b.pv, b.cb);

    // Size 0 is a block of 1; null frees nothing.
    void* pv = CSmallBlockHeap::Alloc(0);
    ASSERT_NE(pv, nullptr);
    CSmallBlockHeap::Free(pv, 0);
    CSmallBlockHeap::Free(nullptr, 112);
}

TEST(SmallBlockHeap, LargeBlocksMapNoChunk)
{
    if (CSmallBlockHeap::USES_GENERAL_HEAP)
        GTEST_SKIP() << "every block comes from the general heap in this build";
    const size_t cbBefore = CSmallBlockHeap::GetMappedBytes();
    std::vector<void*> apv;
    for (int i = 0; i < 4000; ++i)
        apv.push_back(CSmallBlockHeap::Alloc(CSmallBlockHeap::MAX_BLOCK + 1));
    EXPECT_EQ(CSmallBlockHeap::GetMappedBytes(), cbBefore);
    for (void* pv : apv)
        CSmallBlockHeap::Free(pv, CSmallBlockHeap::MAX_BLOCK + 1);
}

// Blocks of one class spread over several chunks go back to the system as their chunks empty,
// whatever the order they are freed in; one empty chunk at most stays.
TEST(SmallBlockHeap, EmptyChunksAreUnmapped)
{
    if (CSmallBlockHeap::USES_GENERAL_HEAP)
        GTEST_SKIP() << "every block comes from the general heap in this build";
    for (const bool bRandom : {false, true}) {
        SCOPED_TRACE(bRandom ? "random order" : "allocation order");
        const size_t cb = bRandom ? 200 : 96; // a class of its own for each round
        CSmallBlockHeap::FlushThreadCache(); // what earlier tests left with this thread
        const size_t cbBefore = CSmallBlockHeap::GetMappedBytes();
        const size_t cBlocks = 6 * CHUNK / cb;
        std::vector<Block> blocks;
        for (size_t i = 0; i < cBlocks; ++i) {
            void* pv = CSmallBlockHeap::Alloc(cb);
            Fill(pv, cb, static_cast<uint32_t>(i));
            blocks.push_back({pv, cb, static_cast<uint32_t>(i)});
        }
        const size_t cbFull = CSmallBlockHeap::GetMappedBytes();
        EXPECT_GE(cbFull, cbBefore + 6 * CHUNK);
        EXPECT_LE(cbFull, cbBefore + 7 * CHUNK);
        if (bRandom)
            std::shuffle(blocks.begin(), blocks.end(), std::mt19937(12345));

        // Half of them freed, then as many allocated again: the freed room is used first.
        const size_t cHalf = blocks.size() / 2;
        for (size_t i = 0; i < cHalf; ++i) {
            ASSERT_TRUE(Holds(blocks[i].pv, cb, blocks[i].uTag));
            CSmallBlockHeap::Free(blocks[i].pv, cb);
        }
        CSmallBlockHeap::FlushThreadCache();
        if (!bRandom) { // the three oldest chunks emptied out whole: one is the spare
            EXPECT_EQ(CSmallBlockHeap::GetMappedBytes(), cbFull - 2 * CHUNK);
        }
        for (size_t i = 0; i < cHalf; ++i) {
            void* pv = CSmallBlockHeap::Alloc(cb);
            Fill(pv, cb, blocks[i].uTag);
            blocks[i].pv = pv;
        }
        EXPECT_LE(CSmallBlockHeap::GetMappedBytes(), cbFull);

        for (const Block& b : blocks) {
            ASSERT_TRUE(Holds(b.pv, cb, b.uTag));
            CSmallBlockHeap::Free(b.pv, cb);
        }
        CSmallBlockHeap::FlushThreadCache();
        EXPECT_LE(CSmallBlockHeap::GetMappedBytes(), cbBefore + CHUNK);
    }
}

// The free blocks a thread keeps for itself go back when it ends.
TEST(SmallBlockHeap, AThreadsCachedBlocksGoBackWhenItEnds)
{
    if (CSmallBlockHeap::USES_GENERAL_HEAP)
        GTEST_SKIP() << "every block comes from the general heap in this build";
    const size_t cb = 424; // a class of its own
    const size_t cbBefore = CSmallBlockHeap::GetMappedBytes();
    std::thread([&] {
        std::vector<void*> apv;
        for (size_t i = 0; i < 3 * CHUNK / cb; i++)
            apv.push_back(CSmallBlockHeap::Alloc(cb));
        EXPECT_GE(CSmallBlockHeap::GetMappedBytes(), cbBefore + 3 * CHUNK);
        for (void* pv : apv)
            CSmallBlockHeap::Free(pv, cb);
    }).join();
    EXPECT_LE(CSmallBlockHeap::GetMappedBytes(), cbBefore + CHUNK);
}

// A block freed and allocated again and again keeps to the spare chunk: nothing is mapped anew.
TEST(SmallBlockHeap, SpareChunkTakesTurns)
{
    if (CSmallBlockHeap::USES_GENERAL_HEAP)
        GTEST_SKIP() << "every block comes from the general heap in this build";
    const size_t cb = 304;
    CSmallBlockHeap::Free(CSmallBlockHeap::Alloc(cb), cb);
    CSmallBlockHeap::FlushThreadCache();
    const size_t cbMapped = CSmallBlockHeap::GetMappedBytes();
    for (int i = 0; i < 1000; ++i) {
        void* pv = CSmallBlockHeap::Alloc(cb);
        Fill(pv, cb, 7);
        CSmallBlockHeap::Free(pv, cb);
    }
    EXPECT_EQ(CSmallBlockHeap::GetMappedBytes(), cbMapped);
}

// Whether the page that holds the address is in memory.
bool Resident(const void* pv)
{
    const size_t cbPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    unsigned char uc = 0;
    void* pvPage = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(pv) & ~(cbPage - 1));
    return mincore(pvPage, cbPage, &uc) == 0 && (uc & 1) != 0;
}

// After a burst of blocks mostly freed, a trim gives back the spare chunk and every page that
// holds free blocks only, keeps what is in use, and the heap goes on working: the blocks
// dropped from the free lists come back once their chunk has emptied.
TEST(SmallBlockHeap, TrimGivesBackWhatNoBlockUses)
{
    if (CSmallBlockHeap::USES_GENERAL_HEAP)
        GTEST_SKIP() << "every block comes from the general heap in this build";
    struct CASE {
        const char* pszName;
        size_t cb;        // a class of its own for each case
        size_t uKeepEvery; // of the first two thirds, every so many blocks stay in use
    };
    for (const CASE& c : {CASE{"the oldest freed (a purge)", 136, 0}, CASE{"a few left in use", 168, 997},
                          CASE{"the newest freed", 184, 1}}) {
        SCOPED_TRACE(c.pszName);
        CSmallBlockHeap::FlushThreadCache();
        const size_t cbBefore = CSmallBlockHeap::GetMappedBytes();
        const size_t cBlocks = 4 * CHUNK / c.cb;
        std::vector<Block> blocks;
        for (size_t i = 0; i < cBlocks; ++i) {
            void* pv = CSmallBlockHeap::Alloc(c.cb);
            Fill(pv, c.cb, static_cast<uint32_t>(i));
            blocks.push_back({pv, c.cb, static_cast<uint32_t>(i)});
        }
        // The first two thirds freed (but every uKeepEvery-th), or with uKeepEvery 1 the
        // last third.
        std::vector<Block> live, freed;
        for (size_t i = 0; i < cBlocks; ++i) {
            const bool bFree = c.uKeepEvery == 1 ? i >= cBlocks * 2 / 3
                                                 : i < cBlocks * 2 / 3 && (c.uKeepEvery == 0 || i % c.uKeepEvery != 0);
            (bFree ? freed : live).push_back(blocks[i]);
        }
        for (const Block& b : freed)
            CSmallBlockHeap::Free(b.pv, b.cb);
        CSmallBlockHeap::FlushThreadCache();

        const size_t cbMapped = CSmallBlockHeap::GetMappedBytes();
        const size_t cbGiven = CSmallBlockHeap::Trim();
        // Most of the freed blocks' bytes went back (whole chunks, or their pages).
        EXPECT_GE(cbGiven + (cbMapped - CSmallBlockHeap::GetMappedBytes()), freed.size() * c.cb * 3 / 4);
        EXPECT_LE(CSmallBlockHeap::GetMappedBytes(), cbMapped);
        for (const Block& b : live) {
            ASSERT_TRUE(Holds(b.pv, b.cb, b.uTag));
            EXPECT_TRUE(Resident(b.pv));
        }
        size_t cGone = 0;
        for (const Block& b : freed)
            cGone += !Resident(b.pv) ? 1 : 0;
        EXPECT_GE(cGone, freed.size() / 2);

        // The heap goes on: as many blocks again, each apart from every other.
        std::vector<Block> again;
        for (size_t i = 0; i < freed.size(); ++i) {
            void* pv = CSmallBlockHeap::Alloc(c.cb);
            Fill(pv, c.cb, static_cast<uint32_t>(cBlocks + i));
            again.push_back({pv, c.cb, static_cast<uint32_t>(cBlocks + i)});
        }
        for (const Block& b : live)
            ASSERT_TRUE(Holds(b.pv, b.cb, b.uTag));
        for (const Block& b : again) {
            ASSERT_TRUE(Holds(b.pv, b.cb, b.uTag));
            CSmallBlockHeap::Free(b.pv, b.cb);
        }
        for (const Block& b : live)
            CSmallBlockHeap::Free(b.pv, b.cb);
        CSmallBlockHeap::FlushThreadCache();
        // Every chunk emptied: the dropped blocks did not keep one mapped.
        EXPECT_LE(CSmallBlockHeap::GetMappedBytes(), cbBefore + CHUNK);
        CSmallBlockHeap::Trim();
        EXPECT_LE(CSmallBlockHeap::GetMappedBytes(), cbBefore);
    }
}

TEST(SmallBlockHeap, MessagesComeFromIt)
{
    if (CSmallBlockHeap::USES_GENERAL_HEAP)
        GTEST_SKIP() << "every block comes from the general heap in this build";
    CSmallBlockHeap::FlushThreadCache();
    const size_t cbBefore = CSmallBlockHeap::GetMappedBytes();
    std::vector<CLXRefPtr<CLogMsg>> apMsgs;
    for (int i = 0; i < 30000; ++i) {
        apMsgs.emplace_back(new CLogMsg);
        apMsgs.back()->m_ulLine = static_cast<ULONG>(i);
    }
    EXPECT_GE(CSmallBlockHeap::GetMappedBytes(), cbBefore + 30000 * sizeof(CLogMsg) / CHUNK * CHUNK);
    for (int i = 0; i < 30000; ++i)
        ASSERT_EQ(apMsgs[static_cast<size_t>(i)]->m_ulLine, static_cast<ULONG>(i));
    apMsgs.clear();
    CSmallBlockHeap::FlushThreadCache();
    EXPECT_LE(CSmallBlockHeap::GetMappedBytes(), cbBefore + CHUNK);
}

// One thread allocates while two others free what it hands them (and it frees some itself).
TEST(SmallBlockHeap, FreedByOtherThreadsWhileAllocating)
{
    CSmallBlockHeap::FlushThreadCache(); // what earlier tests left with this thread
    const size_t cbBefore = CSmallBlockHeap::GetMappedBytes();
    const size_t acb[] = {112, 120, 40, 8};
    constexpr uint32_t TOTAL = 300000;

    std::mutex mtx;
    std::condition_variable cv;
    std::deque<Block> queue;
    bool bDone = false;
    std::atomic<uint32_t> cBad{0};
    std::atomic<uint32_t> cFreed{0};

    auto freer = [&] {
        std::vector<Block> batch;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mtx);
                cv.wait(lock, [&] { return bDone || !queue.empty(); });
                if (queue.empty())
                    return;
                const size_t c = std::min<size_t>(queue.size(), 64);
                batch.assign(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(c));
                queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(c));
            }
            for (const Block& b : batch) {
                if (!Holds(b.pv, b.cb, b.uTag))
                    cBad.fetch_add(1, std::memory_order_relaxed);
                CSmallBlockHeap::Free(b.pv, b.cb);
            }
            cFreed.fetch_add(static_cast<uint32_t>(batch.size()), std::memory_order_relaxed);
        }
    };
    std::thread t1(freer);
    std::thread t2(freer);

    std::vector<Block> kept;
    std::vector<Block> pending;
    for (uint32_t i = 0; i < TOTAL; ++i) {
        const size_t cb = acb[i % std::size(acb)];
        void* pv = CSmallBlockHeap::Alloc(cb);
        Fill(pv, cb, i);
        if (i % 5 == 0) {
            kept.push_back({pv, cb, i});
            if (kept.size() == 1000) { // the allocating thread frees some of its own
                for (const Block& b : kept) {
                    if (!Holds(b.pv, b.cb, b.uTag))
                        cBad.fetch_add(1, std::memory_order_relaxed);
                    CSmallBlockHeap::Free(b.pv, b.cb);
                }
                kept.clear();
            }
            continue;
        }
        pending.push_back({pv, cb, i});
        if (pending.size() == 256) {
            {
                std::lock_guard<std::mutex> lock(mtx);
                queue.insert(queue.end(), pending.begin(), pending.end());
            }
            cv.notify_all();
            pending.clear();
        }
    }
    {
        std::lock_guard<std::mutex> lock(mtx);
        queue.insert(queue.end(), pending.begin(), pending.end());
        bDone = true;
    }
    cv.notify_all();
    t1.join();
    t2.join();
    for (const Block& b : kept) {
        if (!Holds(b.pv, b.cb, b.uTag))
            cBad.fetch_add(1, std::memory_order_relaxed);
        CSmallBlockHeap::Free(b.pv, b.cb);
    }

    EXPECT_EQ(cBad.load(), 0u);
    EXPECT_EQ(cFreed.load(), TOTAL - TOTAL / 5);
    // The freeing threads gave their cached blocks back as they ended; this thread's cache
    // holds blocks of its own (those it freed, and those cut ahead for it), and each keeps its
    // chunk mapped until the cache is emptied. How many chunks that is depends on how far the
    // freeing threads lagged behind (on a busy machine, far), so the bound holds once this
    // thread's cache is empty too.
    CSmallBlockHeap::FlushThreadCache();
    if (!CSmallBlockHeap::USES_GENERAL_HEAP) { // one spare at most for each class used
        EXPECT_LE(CSmallBlockHeap::GetMappedBytes(), cbBefore + std::size(acb) * CHUNK);
    }
}

// Two threads allocating and freeing blocks of the same classes at once (and, in the second
// round, a third trimming the heap meanwhile).
TEST(SmallBlockHeap, TwoThreadsAllocateAtOnce)
{
    for (const bool bTrim : {false, true}) {
        SCOPED_TRACE(bTrim ? "trimmed meanwhile" : "no trim");
        std::atomic<uint32_t> cBad{0};
        std::atomic<bool> bDone{false};
        auto worker = [&](uint32_t uSeed) {
            std::mt19937 rng(uSeed);
            std::vector<Block> live;
            for (uint32_t i = 0; i < 200000; ++i) {
                if (live.size() < 2000 && (live.empty() || rng() % 3 != 0)) {
                    const size_t cb = 8 + rng() % 160;
                    void* pv = CSmallBlockHeap::Alloc(cb);
                    Fill(pv, cb, i ^ uSeed);
                    live.push_back({pv, cb, i ^ uSeed});
                } else {
                    const size_t j = rng() % live.size();
                    if (!Holds(live[j].pv, live[j].cb, live[j].uTag))
                        cBad.fetch_add(1, std::memory_order_relaxed);
                    CSmallBlockHeap::Free(live[j].pv, live[j].cb);
                    live[j] = live.back();
                    live.pop_back();
                }
            }
            for (const Block& b : live)
                CSmallBlockHeap::Free(b.pv, b.cb);
        };
        std::thread t1(worker, 1u);
        std::thread t2(worker, 0x5a5a5a5au);
        std::thread tTrim([&] {
            while (bTrim && !bDone.load())
                CSmallBlockHeap::Trim();
        });
        t1.join();
        t2.join();
        bDone = true;
        tTrim.join();
        EXPECT_EQ(cBad.load(), 0u);
    }
}

// Blocks of AllocInRange, of every kind of size (the classes of 8 bytes, the larger classes
// and their edges, runs of whole chunks), lie inside the range, apart from each other; a run's
// chunks go back when it is freed.
TEST(SmallBlockHeap, RangeBlocksOfEverySizeLieInTheRange)
{
    const size_t acb[] = {1, 512, 513, 640, 641, 1000, 4096, 40000, 65536, 65537, 3 * CHUNK};
    std::vector<Block> blocks;
    uint32_t uTag = 0;
    for (size_t cb : acb)
        for (int i = 0; i < 3; ++i) {
            void* pv = CSmallBlockHeap::AllocInRange(cb);
            ASSERT_NE(pv, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(pv) % 8, 0u) << cb;
            const char* pbStart = CSmallBlockHeap::GetRangeStart();
            ASSERT_NE(pbStart, nullptr);
            EXPECT_GE(static_cast<const char*>(pv), pbStart) << cb;
            EXPECT_LE(static_cast<const char*>(pv) + cb, pbStart + CSmallBlockHeap::GetRangeBytes()) << cb;
            Fill(pv, cb, uTag);
            blocks.push_back({pv, cb, uTag++});
        }
    for (const Block& b : blocks)
        EXPECT_TRUE(Holds(b.pv, b.cb, b.uTag)) << b.cb;
    for (const Block& b : blocks)
        CSmallBlockHeap::FreeInRange(b.pv, b.cb);
    CSmallBlockHeap::FreeInRange(nullptr, 3 * CHUNK);

    // A run takes whole chunks of its own (its header and the block), and gives them back.
    const size_t cbBefore = CSmallBlockHeap::GetMappedBytes();
    void* pv = CSmallBlockHeap::AllocInRange(3 * CHUNK);
    EXPECT_EQ(CSmallBlockHeap::GetMappedBytes(), cbBefore + 4 * CHUNK);
    CSmallBlockHeap::FreeInRange(pv, 3 * CHUNK);
    EXPECT_EQ(CSmallBlockHeap::GetMappedBytes(), cbBefore);
}

// Once the range holds no free chunk, an allocation fails as out of memory; the blocks given
// before keep their bytes, and freed chunks are taken again.
TEST(SmallBlockHeap, AUsedUpRangeFailsAsOutOfMemory)
{
    constexpr size_t cb = 4096; // a class that no thread caches
    CSmallBlockHeap::SetChunkLimit(CSmallBlockHeap::GetMappedBytes() + 2 * CHUNK);
    std::vector<Block> blocks;
    bool blFailed = false;
    for (uint32_t uTag = 0; uTag < 4 * CHUNK / cb && !blFailed; ++uTag) {
        try {
            void* pv = CSmallBlockHeap::AllocInRange(cb);
            Fill(pv, cb, uTag);
            blocks.push_back({pv, cb, uTag});
        } catch (const std::bad_alloc&) {
            blFailed = true;
        }
    }
    EXPECT_TRUE(blFailed);
    EXPECT_GE(blocks.size(), (CHUNK - 64) / cb); // at least one chunk's worth came first
    EXPECT_THROW(CSmallBlockHeap::AllocInRange(2 * CHUNK), std::bad_alloc);
    for (const Block& b : blocks)
        EXPECT_TRUE(Holds(b.pv, b.cb, b.uTag));
    // Freed, the chunks serve the next blocks under the same bound.
    for (const Block& b : blocks)
        CSmallBlockHeap::FreeInRange(b.pv, b.cb);
    CSmallBlockHeap::Trim();
    void* pv = CSmallBlockHeap::AllocInRange(CHUNK);
    CSmallBlockHeap::FreeInRange(pv, CHUNK);
    CSmallBlockHeap::SetChunkLimit(0);
}

// Under a limit on the address space the range is reserved smaller, and blocks come from it.
// The test program runs itself again under the limit, so that the range is reserved there.
TEST(SmallBlockHeap, ALimitOnTheAddressSpaceGivesASmallerRange)
{
    if (CSmallBlockHeap::USES_GENERAL_HEAP)
        GTEST_SKIP() << "the sanitizers need the address space";
    const char* const pszChild = "LXTEST_RANGE_UNDER_LIMIT";
    if (std::getenv(pszChild) != nullptr) {
        void* pv = CSmallBlockHeap::AllocInRange(100);
        EXPECT_GT(CSmallBlockHeap::GetRangeBytes(), 0u);
        EXPECT_LT(CSmallBlockHeap::GetRangeBytes(), CSmallBlockHeap::RANGE_SIZE);
        EXPECT_LE(CSmallBlockHeap::GetRangeBytes(), size_t{4} << 30);
        CSmallBlockHeap::FreeInRange(pv, 100);
        return;
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit rl{size_t{8} << 30, size_t{8} << 30};
        setrlimit(RLIMIT_AS, &rl);
        setenv(pszChild, "1", 1);
        execl("/proc/self/exe", "test_core", "--gtest_filter=SmallBlockHeap.ALimitOnTheAddressSpaceGivesASmallerRange",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
