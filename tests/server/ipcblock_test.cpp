#include "server/IPCBlock.h"

#include "core/ByteOrder.h"
#include "core/XScrambler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

// A large copy's mapping goes to the next copy of its size when the block is freed (the last
// one freed first), so that the reader copies into pages already in memory.
namespace {
std::unique_ptr<CIPCBlock> MakeBlock(ULONG cb)
{
    auto pBlock = std::make_unique<CIPCBlock>();
    if (BYTE* pb = pBlock->AllocData(cb))
        std::memset(pb, 0x5A, cb);
    EXPECT_EQ(pBlock->m_cbData, cb);
    return pBlock;
}
} // namespace

TEST(CIPCBlock, TheNextLargeCopyTakesTheMappingOfTheLastOneFreed)
{
    CIPCBlock::ReleaseKeptMappings();
    auto make = MakeBlock;
    std::unique_ptr<CIPCBlock> pFirst = make(900000);
    std::unique_ptr<CIPCBlock> pSecond = make(1000000);
    const BYTE* const pbSecond = pSecond->m_pData.get();
    pFirst.reset();
    pSecond.reset(); // the newest kept
    std::unique_ptr<CIPCBlock> pThird = make(990000); // the same size of mapping
    EXPECT_EQ(pThird->m_pData.get(), pbSecond);
    EXPECT_EQ(make(1000)->m_cbData, 1000u);
    EXPECT_EQ(make(0)->m_pData.get(), nullptr);
}

// The blocks of a backlog, freed one after the other, go to the copies that follow, smaller
// ones included (the copies of a run vary in size), before any fresh mapping is made.
TEST(CIPCBlock, ABackloggedBlocksMappingsGoToTheNextCopiesOfAnySizeUpToTheirs)
{
    CIPCBlock::ReleaseKeptMappings();
    std::vector<std::unique_ptr<CIPCBlock>> apBacklog;
    std::vector<const BYTE*> apbOld;
    for (int i = 0; i < 6; i++) {
        apBacklog.push_back(MakeBlock(i % 2 ? 1000000 : 600000));
        apbOld.push_back(apBacklog.back()->m_pData.get());
    }
    apBacklog.clear();
    std::vector<std::unique_ptr<CIPCBlock>> apNext;
    for (int i = 0; i < 6; i++) {
        apNext.push_back(MakeBlock(i < 3 ? 200000 : 500000));
        EXPECT_NE(std::find(apbOld.begin(), apbOld.end(), apNext.back()->m_pData.get()), apbOld.end()) << i;
    }
    apNext.clear();
    CIPCBlock::ReleaseKeptMappings();
}

namespace {
// The pages of pb's bytes [cbFrom, cbTo) that are in memory.
size_t ResidentPages(const BYTE* pb, size_t cbFrom, size_t cbTo)
{
    const size_t cbPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t cPages = (cbTo - cbFrom) / cbPage;
    std::vector<unsigned char> abIn(cPages);
    EXPECT_EQ(mincore(const_cast<BYTE*>(pb) + cbFrom, cPages * cbPage, abIn.data()), 0);
    return static_cast<size_t>(std::count_if(abIn.begin(), abIn.end(), [](unsigned char b) { return (b & 1) != 0; }));
}
} // namespace

// Copies that take kept mappings larger than their bytes keep the pages beyond them while the
// live blocks hold at most 8 MiB of such pages; beyond that they give them back, so that the
// blocks of a long backlog hold about their own bytes. The pages a block was filled with
// later (SetDataSize) count as its mapping's.
TEST(CIPCBlock, CopiesTakingLargerKeptMappingsGiveThePagesBeyondTheirBytesBackBeyondABound)
{
    CIPCBlock::ReleaseKeptMappings();
    constexpr ULONG kCopy = 5000000; // mappings of 8 MiB
    const size_t cbPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t cbEnd = kCopy / cbPage * cbPage;
    std::unique_ptr<CIPCBlock> pOlder = MakeBlock(kCopy);
    std::unique_ptr<CIPCBlock> pNewer = MakeBlock(kCopy);
    const BYTE* const pbOlder = pOlder->m_pData.get();
    const BYTE* const pbNewer = pNewer->m_pData.get();
    pOlder.reset();
    pNewer.reset();

    // 4.9 MB kept beyond the first copy's bytes: within the bound.
    auto pFirst = std::make_unique<CIPCBlock>();
    const BYTE* pb = pFirst->AllocData(kCopy, 100000);
    ASSERT_EQ(pb, pbNewer);
    EXPECT_EQ(ResidentPages(pb, 128 * 1024, cbEnd), (cbEnd - 128 * 1024) / cbPage);

    // As much again for the second: beyond it, so they go back.
    auto pSecond = std::make_unique<CIPCBlock>();
    BYTE* pbSecond = pSecond->AllocData(kCopy, 100000);
    ASSERT_EQ(pbSecond, pbOlder);
    EXPECT_EQ(ResidentPages(pbSecond, 128 * 1024, cbEnd), 0u);
    EXPECT_GT(ResidentPages(pbSecond, 0, 64 * 1024), 0u);
    // Filled further later (what the writers added meanwhile): counted when the block is kept.
    std::memset(pbSecond, 1, kCopy);
    pSecond->SetDataSize(kCopy);
    EXPECT_EQ(pSecond->m_cbData, kCopy);
    pSecond.reset();

    auto pThird = std::make_unique<CIPCBlock>();
    pb = pThird->AllocData(kCopy, 200000);
    ASSERT_EQ(pb, pbOlder);
    EXPECT_EQ(ResidentPages(pb, 256 * 1024, cbEnd), 0u);
    pThird.reset();
    pFirst.reset();
    CIPCBlock::ReleaseKeptMappings();
}

// A copy that grows beyond its first estimate brings the pages of the bytes it is about to
// copy in at once (not one fault each during the copy), and they count as its mapping's when
// it is kept; a block that is not a mapping is left alone.
TEST(CIPCBlock, BringingInMorePagesOfAMappingBeforeACopy)
{
    CIPCBlock::ReleaseKeptMappings();
    constexpr ULONG kRoom = 4000000;
    const size_t cbPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto pBlock = std::make_unique<CIPCBlock>();
    const BYTE* const pb = pBlock->AllocData(kRoom, 64 * 1024);
    EXPECT_EQ(ResidentPages(pb, 64 * 1024, 1024 * 1024), 0u);
    pBlock->BringIn(1000000);
    const size_t cbIn = (1000000 + cbPage - 1) / cbPage * cbPage;
    EXPECT_EQ(ResidentPages(pb, 0, cbIn), cbIn / cbPage);
    EXPECT_EQ(ResidentPages(pb, cbIn, cbIn + 256 * 1024), 0u);
    pBlock->BringIn(500000); // already in: nothing changes
    EXPECT_EQ(ResidentPages(pb, cbIn, cbIn + 256 * 1024), 0u);
    EXPECT_EQ(pBlock->m_pData.get_deleter().cbTouched, cbIn);
    pBlock.reset();
    // The next copy of that size takes the mapping with the pages brought in kept as spare.
    auto pNext = std::make_unique<CIPCBlock>();
    ASSERT_EQ(pNext->AllocData(kRoom, 64 * 1024), pb);
    EXPECT_EQ(ResidentPages(pb, 0, cbIn), cbIn / cbPage);
    pNext.reset();

    auto pSmall = std::make_unique<CIPCBlock>();
    pSmall->AllocData(1000);
    pSmall->BringIn(1000);
    EXPECT_EQ(pSmall->m_pData.get_deleter().cbResident, 0u);
    CIPCBlock::ReleaseKeptMappings();
}

// Copies of a large IPC buffer: the kept ones hold at most the pages of two of the largest
// mapping, so a backlog's copies of a buffer of tens of megabytes go back as they are freed.
TEST(CIPCBlock, TheKeptCopiesOfALargeBufferHoldAtMostTwoOfTheLargestMapping)
{
    CIPCBlock::ReleaseKeptMappings();
    constexpr ULONG kCopy = 30000000; // a mapping of 32 MiB, counted as filled
    std::vector<std::unique_ptr<CIPCBlock>> apBacklog;
    std::vector<BYTE*> apb;
    for (int i = 0; i < 3; i++) {
        apBacklog.push_back(std::make_unique<CIPCBlock>());
        apb.push_back(apBacklog.back()->AllocData(kCopy));
    }
    apBacklog.clear();
    unsigned char bIn = 0;
    errno = 0;
    EXPECT_EQ(mincore(apb[0], 4096, &bIn), -1); // the oldest went back
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(mincore(apb[1], 4096, &bIn), 0);
    EXPECT_EQ(mincore(apb[2], 4096, &bIn), 0);
    CIPCBlock::ReleaseKeptMappings();
    EXPECT_EQ(mincore(apb[2], 4096, &bIn), -1);
}

// The scan of a copy, range after range as the reader copies it: the word sum of the whole
// data and record starts some CUT_SPACING apart, wherever the ranges end (within a record too).
TEST(CBlockScan, GivesTheWordSumAndRecordStartsWhereverTheRangesEnd)
{
    // Records of 100 to 296 bytes, each its length first; the rest of a record is filler.
    std::vector<BYTE> data;
    std::vector<ULONG> aulStarts;
    for (ULONG i = 0; data.size() < 200000; i++) {
        const ULONG cb = 100 + 4 * (i % 50);
        aulStarts.push_back(static_cast<ULONG>(data.size()));
        data.resize(data.size() + cb, static_cast<BYTE>(i));
        StoreLE32(data.data() + aulStarts.back(), cb);
    }
    const ULONG cbData = static_cast<ULONG>(data.size());
    const ULONG ulSum = *CalcChecksum(data.data(), cbData, XCHECKSUM_WORD_SUM);
    const struct {
        const char* name;
        std::vector<ULONG> aulEnds; // the ends of the ranges added
        bool blScanned;
    } cases[] = {
        {"one range", {cbData}, true},
        {"early copy at a record's start", {aulStarts[700], cbData}, true},
        {"a range ending inside a record", {aulStarts[700] + 40, cbData}, true},
        {"a range ending inside a word", {aulStarts[700] + 42, cbData}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBlockScan scan;
        ULONG ulFrom = 0;
        for (const ULONG ulTo : c.aulEnds) {
            scan.Add(data.data(), ulFrom, ulTo);
            ulFrom = ulTo;
        }
        CIPCBlock block;
        scan.MoveTo(block);
        ASSERT_EQ(block.m_blScanned, c.blScanned);
        if (!c.blScanned)
            continue;
        EXPECT_EQ(block.m_ulWordSum, ulSum);
        ASSERT_GE(block.m_aulCuts.size(), cbData / CBlockScan::CUT_SPACING - 2);
        ULONG ulPrev = 0;
        for (const ULONG ulCut : block.m_aulCuts) {
            EXPECT_TRUE(std::binary_search(aulStarts.begin(), aulStarts.end(), ulCut)) << ulCut;
            EXPECT_GE(ulCut - ulPrev, CBlockScan::CUT_SPACING);
            EXPECT_LT(ulCut - ulPrev, CBlockScan::CUT_SPACING + 300);
            ulPrev = ulCut;
        }
    }

    // A length that is not valid ends the starts there (the walk meets it in the last part).
    StoreLE32(data.data() + aulStarts[1000], 3);
    CBlockScan scan;
    scan.Add(data.data(), 0, cbData);
    CIPCBlock block;
    scan.MoveTo(block);
    ASSERT_FALSE(block.m_aulCuts.empty());
    EXPECT_LE(block.m_aulCuts.back(), aulStarts[1000]);
    EXPECT_EQ(block.m_ulWordSum, *CalcChecksum(data.data(), cbData, XCHECKSUM_WORD_SUM));
}
