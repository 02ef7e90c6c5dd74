#include "server/IPCBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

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
