#include "server/ParallelRuns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(CParallelRuns, WorkersForAMachine)
{
    const struct {
        unsigned nProcessors, nWorkers;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {4, 3}, {64, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(CParallelRuns::WorkersFor(c.nProcessors), c.nWorkers) << c.nProcessors;
}

TEST(CParallelRuns, EveryPartRunsOnceARoundAndPartZeroOnTheCaller)
{
    CParallelRuns runs(3);
    ASSERT_EQ(runs.GetWorkers(), 3u);
    const std::thread::id idCaller = std::this_thread::get_id();
    for (unsigned nRound = 0; nRound < 2000; nRound++) {
        const unsigned nParts = 1 + nRound % 4;
        std::vector<std::atomic<int>> acRuns(4);
        std::atomic<bool> blZeroOnCaller{false};
        runs.Run(nParts, [&](unsigned i) {
            acRuns[i]++;
            if (i == 0)
                blZeroOnCaller = std::this_thread::get_id() == idCaller;
        });
        for (unsigned i = 0; i < 4; i++)
            ASSERT_EQ(acRuns[i].load(), i < nParts ? 1 : 0) << "round " << nRound << " part " << i;
        ASSERT_TRUE(blZeroOnCaller);
    }
}

TEST(CParallelRuns, TheFirstFailedPartsExceptionComesBackAfterAllReturned)
{
    CParallelRuns runs(3);
    std::atomic<int> cReturned{0};
    try {
        runs.Run(4, [&](unsigned i) {
            cReturned++;
            if (i >= 2)
                throw std::runtime_error("part " + std::to_string(i));
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "part 2");
    }
    EXPECT_EQ(cReturned.load(), 4);
    EXPECT_THROW(runs.Run(5, [](unsigned) {}), std::invalid_argument);
    // Still usable afterwards; without workers every part must fit on the caller.
    runs.Run(2, [](unsigned) {});
    CParallelRuns none(0);
    int c = 0;
    none.Run(1, [&](unsigned) { c++; });
    EXPECT_EQ(c, 1);
}
