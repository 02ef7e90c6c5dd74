/*
 * Checks JudgeMemoryUse's verdicts from a table of state and measured memory, with a fixed base
 * and maximum, then with figures that need 64 bits. The cases sit on both sides of each limit.
 */
#include "server/Globals.h"
#include "server/MemoryWatch.h"

#include <gtest/gtest.h>

TEST(MemoryWatch, SuspendsAboveTheMaximumAndContinuesBelowSeventyPercent)
{
    // The use is the measure less the base. 10000001 gives 8000001, one above the maximum, while
    // 10000000 gives exactly 8000000 and changes nothing. Seventy percent is 5600000, so 7599999
    // continues and 7600000 does not.
    constexpr ULONG kMax = 8000000;
    constexpr DWORDLONG kBase = 2000000;
    struct Case {
        LONG lState;
        DWORDLONG dwlMeasure;
        EMemoryVerdict verdict;
    } cases[] = {
        {SERVER_RUNNING, 10000001, EMemoryVerdict::kSuspend},
        {SERVER_RUNNING, 10000000, EMemoryVerdict::kNone},
        {SERVER_START_PENDING, 10000001, EMemoryVerdict::kSuspend},
        {SERVER_PAUSED, 20000000, EMemoryVerdict::kNone},
        {SERVER_SUSPENDED, 20000000, EMemoryVerdict::kNone},
        {SERVER_SUSPENDED, 7599999, EMemoryVerdict::kContinue},
        {SERVER_SUSPENDED, 7600000, EMemoryVerdict::kNone},
        {SERVER_RUNNING, 7599999, EMemoryVerdict::kNone},
        // Below the base: no wrap-around into a huge use, and a suspension ends.
        {SERVER_RUNNING, 1000, EMemoryVerdict::kNone},
        {SERVER_SUSPENDED, 1000, EMemoryVerdict::kContinue},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgeMemoryUse(c.lState, c.dwlMeasure, kBase, kMax), c.verdict) << c.lState << " " << c.dwlMeasure;
    // Figures beyond 4 GB.
    EXPECT_EQ(JudgeMemoryUse(SERVER_RUNNING, 0x200000000ull, 0x100000000ull, 0xFFFFFFFF), EMemoryVerdict::kSuspend);
    // The use here is 1.
    EXPECT_EQ(JudgeMemoryUse(SERVER_SUSPENDED, 0x100000001ull, 0x100000000ull, kMax), EMemoryVerdict::kContinue);
}
