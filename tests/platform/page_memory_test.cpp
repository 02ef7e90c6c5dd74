// Pages straight from the system, and the handlers of a fork.
#include "platform/base/PageMemory.h"
#include "platform/threads/ForkHandlers.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Whether the pages are mapped (mincore fails with ENOMEM for a page that is not).
bool IsMapped(const void* pv, size_t cb)
{
    unsigned char ab[64];
    return cb / GetPageSize() <= sizeof ab && mincore(const_cast<void*>(pv), cb, ab) == 0;
}
} // namespace

TEST(PageMemory, PagesAreZeroedWritableAndGoBackPartByPart)
{
    const size_t cbPage = GetPageSize();
    ASSERT_GE(cbPage, 4096u);
    EXPECT_EQ(cbPage & (cbPage - 1), 0u);

    const size_t cb = 4 * cbPage;
    auto* pb = static_cast<unsigned char*>(MapPages(cb));
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pb) % cbPage, 0u);
    for (size_t i = 0; i < cb; i += 97)
        ASSERT_EQ(pb[i], 0) << i;
    std::memset(pb, 0x5A, cb);
    // Populated pages keep their bytes.
    PopulatePages(pb, cb);
    EXPECT_EQ(pb[cb - 1], 0x5A);
    // Discarded pages stay mapped and read as zeros; the others keep their bytes.
    EXPECT_TRUE(DiscardPages(pb + cbPage, 2 * cbPage));
    EXPECT_EQ(pb[cbPage - 1], 0x5A);
    EXPECT_EQ(pb[cbPage], 0);
    EXPECT_EQ(pb[3 * cbPage - 1], 0);
    EXPECT_EQ(pb[3 * cbPage], 0x5A);
    // A part given back leaves the rest mapped.
    UnmapPages(pb, cbPage);
    EXPECT_FALSE(IsMapped(pb, cbPage));
    EXPECT_TRUE(IsMapped(pb + cbPage, 3 * cbPage));
    EXPECT_EQ(pb[3 * cbPage], 0x5A);
    UnmapPages(pb + cbPage, 3 * cbPage);
    EXPECT_FALSE(IsMapped(pb + cbPage, 3 * cbPage));

    // A misaligned page range is refused and changes nothing.
    auto* pbOther = static_cast<unsigned char*>(MapPages(cbPage));
    ASSERT_NE(pbOther, nullptr);
    pbOther[1] = 7;
    EXPECT_FALSE(DiscardPages(pbOther + 1, cbPage - 1));
    EXPECT_EQ(pbOther[1], 7);
    UnmapPages(pbOther, cbPage);
}

TEST(PageMemory, AlignedPagesLieOnAMultipleOfTheirSize)
{
    const size_t cbPage = GetPageSize();
    for (const size_t cb : {cbPage, 16 * cbPage, size_t(1) << 20, size_t(4) << 20}) {
        void* apv[4];
        for (void*& pv : apv) {
            pv = MapAlignedPages(cb);
            ASSERT_NE(pv, nullptr) << cb;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(pv) % cb, 0u) << cb;
            EXPECT_TRUE(IsMapped(pv, std::min<size_t>(cb, 64 * cbPage)));
            static_cast<unsigned char*>(pv)[cb - 1] = 1;
        }
        for (void* pv : apv)
            UnmapPages(pv, cb);
    }
    // Too large for any address space: null, not a crash.
    EXPECT_EQ(MapAlignedPages(size_t(1) << 62), nullptr);
    EXPECT_EQ(MapPages(size_t(1) << 62), nullptr);
}

namespace {
std::atomic<int> g_nPrepared{0};
std::atomic<int> g_nParent{0};
std::atomic<int> g_nChild{0};
void OnPrepare() { g_nPrepared++; }
void OnParent() { g_nParent++; }
void OnChild() { g_nChild++; }
} // namespace

TEST(ForkHandlers, RunAroundEveryForkInBothProcesses)
{
    ASSERT_TRUE(RegisterForkHandlers(&OnPrepare, &OnParent, &OnChild));
    // Null handlers are left out.
    ASSERT_TRUE(RegisterForkHandlers(nullptr, nullptr, &OnChild));
    const int nPrepared = g_nPrepared, nParent = g_nParent, nChild = g_nChild;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) // the child: both child handlers ran, the parent's none
        _exit(g_nChild == nChild + 2 && g_nParent == nParent && g_nPrepared == nPrepared + 1 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(g_nPrepared, nPrepared + 1);
    EXPECT_EQ(g_nParent, nParent + 1);
    EXPECT_EQ(g_nChild, nChild);
}
