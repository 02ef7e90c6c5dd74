#include "server/IPCBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

// A large copy's mapping goes to the next copy of its size when the block is freed (the last
// one freed first), so that the reader copies into pages already in memory.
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
    const BYTE* const pbSecond = pSecond->m_pData.get();
    pFirst.reset();
    pSecond.reset(); // the newest kept
    std::unique_ptr<CIPCBlock> pThird = make(990000); // the same size of mapping
    EXPECT_EQ(pThird->m_pData.get(), pbSecond);
    EXPECT_EQ(make(1000)->m_cbData, 1000u);
    EXPECT_EQ(make(0)->m_pData.get(), nullptr);
}
