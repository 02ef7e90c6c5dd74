/*
 * Plays failures against a retry schedule and checks the wait and the logging answer for each,
 * then checks copying, resetting and the stored form of the steps. GetNextInterval moves the
 * schedule on and ShouldLog judges the failure that call has just counted, so they are called in
 * that order. The stream test writes a schedule, makes the stream readable and reads it back into
 * one that already holds other steps.
 */
#include "core/RetrySchedule.h"

#include "support/RecordTestSupport.h"

#include <vector>

namespace {

CRetrySchedule Schedule(std::initializer_list<RETRYSTEP> steps)
{
    CRetrySchedule rs;
    for (const RETRYSTEP& step : steps)
        rs.Add(step);
    return rs;
}

// The arguments follow the field order interval, logging, attempts, while Set takes the attempts
// first.
RETRYSTEP Step(ULONG ulInterval, USHORT usLogging, USHORT usAttempts)
{
    RETRYSTEP step;
    step.Set(usAttempts, ulInterval, usLogging);
    return step;
}

} // namespace

TEST(RetrySchedule, StepsThroughIntervalsAndJudgesEachFailure)
{
    // After each failure the server asks for the interval, then whether that failure is logged.
    struct Case {
        const char* name;
        CRetrySchedule rs;
        // Two attempts at interval 0 before an unlimited step give 60000, 60000, then 5000 for
        // ever. The second failure completes the limited step and is judged by the unlimited one,
        // hence FALSE after TRUE.
        std::vector<ULONG> intervals;
        std::vector<BOOL> logged; // for the failures with a non-zero interval
    } cases[] = {
        {"empty: give up at once", Schedule({}), {0, 0}, {}},
        {"interval 0 is 60000; an unlimited step judges the one it completes",
         Schedule({Step(0, 0, 2), Step(5000, 2, 0)}),
         {60000, 60000, 5000, 5000, 5000},
         {TRUE, FALSE, FALSE, FALSE, FALSE}},
        {"log once: the failure that uses the step up", Schedule({Step(1000, 1, 3)}), {1000, 1000, 1000, 0, 0},
         {FALSE, FALSE, TRUE}},
        {"a completed step of a limited next step is judged by itself",
         Schedule({Step(1000, 0, 2), Step(2000, 1, 3)}),
         {1000, 1000, 2000, 2000, 2000, 0},
         {TRUE, TRUE, FALSE, FALSE, TRUE}},
        {"moves on at the last attempt", Schedule({Step(1000, 1, 3), Step(5000, 2, 0)}), {1000, 1000, 1000, 5000},
         {FALSE, FALSE, FALSE, FALSE}},
        {"unlimited and log once logs every failure", Schedule({Step(7, 1, 0)}), {7, 7, 7}, {TRUE, TRUE, TRUE}},
        {"other logging values log nothing", Schedule({Step(7, 9, 0)}), {7, 7}, {FALSE, FALSE}},
    };
    for (Case& c : cases) {
        std::vector<ULONG> intervals;
        std::vector<BOOL> logged;
        // The expected list sets the number of calls, since an unlimited step never returns 0.
        for (size_t i = 0; i < c.intervals.size(); i++) {
            intervals.push_back(c.rs.GetNextInterval());
            if (intervals.back() != 0)
                logged.push_back(c.rs.ShouldLog());
        }
        EXPECT_EQ(intervals, c.intervals) << c.name;
        EXPECT_EQ(logged, c.logged) << c.name;
    }
    CRetrySchedule rsEmpty;
    EXPECT_TRUE(rsEmpty.ShouldLog());
}

TEST(RetrySchedule, ResetAndCopiesKeepTheirPlace)
{
    CRetrySchedule rs = Schedule({Step(1000, 0, 1), Step(2000, 0, 1), Step(3000, 0, 0)});
    EXPECT_EQ(rs.GetNextInterval(), 1000u);
    // Taken once the one-attempt first step is used up, the copy starts at index 1 and then
    // advances apart from rs.
    CRetrySchedule rsCopy(rs);
    EXPECT_EQ(rsCopy.m_ulCurrentIdx, 1u);
    EXPECT_EQ(rs.GetNextInterval(), 2000u);
    EXPECT_EQ(rsCopy.GetNextInterval(), 2000u);
    rsCopy = rs;
    EXPECT_EQ(rsCopy.GetNextInterval(), 3000u);
    rs.Reset();
    EXPECT_EQ(rs.m_ulCurrentIdx, 0u);
    EXPECT_EQ(rs.m_usAttempts, 0u);
    EXPECT_EQ(rs.GetNextInterval(), 1000u);

    const RETRYSTEP stepNew;
    EXPECT_EQ(stepNew.ulInterval, 60000u);
}

TEST(RetrySchedule, StepArrayCarriesStepsAsTheyLieInMemory)
{
    const CRetrySchedule rs = Schedule({Step(1000, 1, 3), Step(0x01020304, 2, 0)});
    CXStream x(12, 'F', 0x01030000);
    rs.Write(x);
    // The count is big-endian, but each 8-byte step is little-endian: interval 1000 is E8 03 00
    // 00, then logging 1 and attempts 3 in two bytes each.
    EXPECT_EQ(BodyOf(x), (Bytes{0, 0, 0, 2, 0xE8, 0x03, 0, 0, 1, 0, 3, 0, 4, 3, 2, 1, 2, 0, 0, 0}));

    MakeReadable(x);
    CRetrySchedule rsRead = Schedule({Step(5, 5, 5)});
    rsRead.m_ulCurrentIdx = 1;
    rsRead.Read(x);
    ASSERT_EQ(rsRead.GetSize(), 2u);
    EXPECT_EQ(rsRead[0], rs[0]);
    EXPECT_EQ(rsRead[1], rs[1]);
    EXPECT_EQ(rsRead.m_ulCurrentIdx, 0u);

    // A count the body cannot hold fails before anything is sized.
    CXStream y(12, 'F', 0x01030000);
    // The count reads 0x10000000, yet the 8 bytes after it hold just one step.
    LoadBody(y, {0x10, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(CodeOf([&] { rsRead.Read(y); }), XERR_CORRUPT);
}
