#include "server/IPCBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

// A large copy's mapping goes to the next copy of its size when the block is freed, so that the
// reader copies into pages already in memory; small copies come from the general heap.
TEST(CIPCBlock, TheNextLargeCopyTakesTheMappingOfTheLastOneFreed)
{
    auto make = [](ULONG cb) {
        auto pBlock = std::make_unique<CIPCBlock>();
        if (BYTE* pb = pBlock->AllocData(cb))
            std::memset(pb, 0x5A, cb);
        EXPECT_EQ(pBlock->m_cbData, cb);
        return pBlock;
    };
    std::unique_ptr<CIPCBlock> pFirst = make(900000);
    std::unique_ptr<CIPCBlock> pSecond = make(1000000);
    const BYTE* const pbFirst = pFirst->m_pData.get();
    EXPECT_NE(pSecond->m_pData.get(), pbFirst);
    pFirst.reset();
    std::unique_ptr<CIPCBlock> pThird = make(990000); // the same size of mapping
    EXPECT_EQ(pThird->m_pData.get(), pbFirst);
    std::unique_ptr<CIPCBlock> pOther = make(200000); // a smaller mapping is not taken for it
    EXPECT_NE(pOther->m_pData.get(), pbFirst);
    EXPECT_EQ(pOther->m_pData[199999], 0x5A);
    std::unique_ptr<CIPCBlock> pSmall = make(1000);
    EXPECT_EQ(pSmall->m_pData[999], 0x5A);
    std::unique_ptr<CIPCBlock> pNone = make(0);
    EXPECT_EQ(pNone->m_pData.get(), nullptr);
}
