#include "server/ParallelRuns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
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

TEST(CParallelRuns, EveryPartRunsOnceARound)
{
    CParallelRuns runs(3);
    ASSERT_EQ(runs.GetWorkers(), 3u);
    for (unsigned nRound = 0; nRound < 2000; nRound++) {
        const unsigned nParts = 1 + nRound % 9;
        std::vector<std::atomic<int>> acRuns(9);
        runs.Run(nParts, [&](unsigned i) { acRuns[i]++; });
        for (unsigned i = 0; i < 9; i++)
            ASSERT_EQ(acRuns[i].load(), i < nParts ? 1 : 0) << "round " << nRound << " part " << i;
    }
}

TEST(CParallelRuns, PartsAreSharedAmongTheThreadsAndTheCallerDoesAllWhenTheWorkersAreBusy)
{
    CParallelRuns runs(3);
    // Parts that wait for each other can only end when three threads run them at once.
    std::atomic<int> cStarted{0};
    std::set<std::thread::id> ids;
    std::mutex mtx;
    runs.Run(4, [&](unsigned) {
        {
            std::lock_guard<std::mutex> lock(mtx);
            ids.insert(std::this_thread::get_id());
        }
        cStarted++;
        for (int i = 0; i < 20000 && cStarted.load() < 3; i++)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    });
    EXPECT_GE(ids.size(), 3u);
    // Without workers the caller runs them all, in order.
    CParallelRuns none(0);
    std::vector<unsigned> aiOrder;
    none.Run(5, [&](unsigned i) { aiOrder.push_back(i); });
    EXPECT_EQ(aiOrder, (std::vector<unsigned>{0, 1, 2, 3, 4}));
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
    // Still usable afterwards.
    std::atomic<int> c{0};
    runs.Run(6, [&](unsigned) { c++; });
    EXPECT_EQ(c.load(), 6);
}

TEST(CParallelRuns, ALaterRoundRunsWhileTheOneBeforeIsNotYetWaitedFor)
{
    CParallelRuns runs(3);
    // Every part of two rounds started one after the other runs once, each round's by its wait.
    for (unsigned nRound = 0; nRound < 1000; nRound++) {
        const unsigned anParts[2] = {1 + nRound % 9, 1 + nRound / 9 % 5};
        std::vector<std::atomic<int>> acRuns[2] = {std::vector<std::atomic<int>>(9), std::vector<std::atomic<int>>(9)};
        const std::function<void(unsigned)> afn[2] = {[&](unsigned i) { acRuns[0][i]++; },
                                                      [&](unsigned i) { acRuns[1][i]++; }};
        const CParallelRuns::ROUND aRounds[2] = {runs.Start(anParts[0], afn[0]), runs.Start(anParts[1], afn[1])};
        for (int r = 0; r < 2; r++) {
            runs.Wait(aRounds[r]);
            for (unsigned i = 0; i < 9; i++)
                ASSERT_EQ(acRuns[r][i].load(), i < anParts[r] ? 1 : 0) << "round " << nRound << "/" << r << " part " << i;
        }
    }

    // The first round's parts can only end once a part of the second has run: the workers and
    // the waiting caller go on to it.
    std::atomic<bool> blSecondRan{false};
    std::atomic<bool> blTimedOut{false};
    const std::function<void(unsigned)> fnFirst = [&](unsigned) {
        for (int i = 0; i < 100000 && !blSecondRan.load(); i++)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        blTimedOut = blTimedOut || !blSecondRan.load();
    };
    const std::function<void(unsigned)> fnSecond = [&](unsigned i) {
        if (i == 1)
            throw std::runtime_error("second");
        blSecondRan = true;
    };
    const CParallelRuns::ROUND first = runs.Start(3, fnFirst);
    const CParallelRuns::ROUND second = runs.Start(2, fnSecond);
    runs.Wait(first);
    EXPECT_FALSE(blTimedOut.load());
    // Its exception comes back from its own wait.
    EXPECT_THROW(runs.Wait(second), std::runtime_error);
}
