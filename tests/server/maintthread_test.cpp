#include "LifeTestSupport.h"

#include "platform/files/ServerHelpers.h"
#include "server/MaintThread.h"
#include "server/MemoryWatch.h"

namespace {

class CMaintThreadTest : public CLifeTest {
protected:
    // n messages of unique texts, their lines counting on from the cache's last.
    static void Log(ULONG n)
    {
        CCriticalSectionLock lock(gbls.m_csCache);
        const ULONG ulFirst = gbls.m_aplm.IsEmpty() ? 0 : gbls.m_aplm[gbls.m_aplm.GetSize() - 1]->m_ulLine + 1;
        for (ULONG i = ulFirst; i < ulFirst + n; i++) {
            auto* plm = new CLogMsg;
            plm->m_ulLine = i;
            plm->m_lxsMessage = CLXString(Utf8ToUtf16("a message of its own, number " + std::to_string(i)));
            gbls.m_aplm.Add(plm);
        }
        gbls.m_ulIdxOfFirstNotToPurge = gbls.m_aplm.GetSize();
    }
    static DWORDLONG Estimate()
    {
        return CMaintThread::EstimateCache(CLXString::m_map.GetByteCount(), gbls.m_aplm.GetAllocatedSize(),
                                           gbls.m_aplm.GetSize());
    }
    static ULONG FirstLine() { return gbls.m_aplm[0]->m_ulLine; }
};

TEST(MaintThread, TheEstimateCountsStringsSlotsAndMessages)
{
    EXPECT_EQ(CMaintThread::EstimateCache(1000000, 10240, 10000), 1920960u);
}

TEST(MemoryWatch, SuspendsAboveTheMaximumAndContinuesBelowSeventyPercent)
{
    struct Case {
        LONG state;
        DWORDLONG measure;
        EMemoryWatch expected;
    } cases[] = {
        {SERVER_RUNNING, 10000000, EMemoryWatch::kNothing},
        {SERVER_RUNNING, 10000001, EMemoryWatch::kSuspend},
        {SERVER_START_PENDING, 10000001, EMemoryWatch::kSuspend},
        {SERVER_PAUSED, 90000000, EMemoryWatch::kNothing},
        {SERVER_SUSPENDED, 90000000, EMemoryWatch::kNothing},
        {SERVER_SUSPENDED, 7599999, EMemoryWatch::kContinue},
        {SERVER_SUSPENDED, 7600000, EMemoryWatch::kNothing},
        {SERVER_SUSPENDED, 1999999, EMemoryWatch::kContinue}, // below the base
        {SERVER_RUNNING, 1000000, EMemoryWatch::kNothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgeMemory(c.state, c.measure, 2000000, 8000000), c.expected) << c.state << " " << c.measure;
}

TEST_F(CMaintThreadTest, APurgeRemovesTheOldestMessagesUntilTheEstimateIsWellUnderTheLimit)
{
    constexpr DWORD kLimit = 500000;
    Log(20000);
    ASSERT_GE(Estimate(), kLimit);
    CMaintThread maint(kLimit);
    maint.OnPurge(0, 0);

    const ULONG ulLeft = gbls.m_aplm.GetSize();
    ASSERT_GT(ulLeft, 0u);
    EXPECT_LE(static_cast<double>(Estimate()), 0.7 * kLimit);
    EXPECT_EQ(FirstLine(), 20000 - ulLeft);
    EXPECT_EQ(gbls.m_aplm[ulLeft - 1]->m_ulLine, 19999u);
    EXPECT_EQ(gbls.m_ulIdxOfFirstNotToPurge, ulLeft);
    EXPECT_EQ(gbls.m_aplm.GetAllocatedSize(), ulLeft <= 1024 ? 1024 : ulLeft); // storage shrunk

    // Under the limit nothing happens.
    Log(1);
    const ULONG ulCount = gbls.m_aplm.GetSize();
    maint.OnPurge(0, 0);
    EXPECT_EQ(gbls.m_aplm.GetSize(), ulCount);
}

TEST_F(CMaintThreadTest, APurgeNeverRemovesWhatAConsumerStillNeeds)
{
    Log(1000);
    CMaintThread maint(1); // always over the limit
    // Slices of a tenth plus one, stopped by the purge index: 101, then the remaining 49.
    gbls.m_ulIdxOfFirstNotToPurge = 150;
    maint.OnPurge(0, 0);
    EXPECT_EQ(gbls.m_aplm.GetSize(), 850u);
    EXPECT_EQ(FirstLine(), 150u);
    EXPECT_EQ(gbls.m_ulIdxOfFirstNotToPurge, 0u);

    // With a purge index of 0 nothing is removed; only the storage is shrunk to the grow-by.
    Log(2000);
    gbls.m_aplm.RemoveAt(850, 2000);
    ASSERT_EQ(gbls.m_aplm.GetAllocatedSize(), 3072u);
    gbls.m_ulIdxOfFirstNotToPurge = 0;
    maint.OnPurge(0, 0);
    EXPECT_EQ(gbls.m_aplm.GetSize(), 850u);
    EXPECT_EQ(FirstLine(), 150u);
    EXPECT_EQ(gbls.m_aplm.GetAllocatedSize(), 1024u);
    EXPECT_EQ(gbls.m_aplm.GetGrowBy(), 1024u);

    // A stopped server purges nothing.
    gbls.m_ulIdxOfFirstNotToPurge = 850;
    gbls.SetState(SERVER_STOPPED);
    maint.OnPurge(0, 0);
    EXPECT_EQ(gbls.m_aplm.GetSize(), 850u);
}

TEST_F(CMaintThreadTest, APurgeStopsWhenWhatItRemovesIsStillHeldElsewhere)
{
    // A consumer's queue holds every cached message: removing them frees nothing, and the
    // purge must not empty the cache for it.
    constexpr DWORD kLimit = 500000;
    Log(20000);
    ASSERT_GE(Estimate(), kLimit);
    CLXRefArray<CLogMsg> aplmQueue;
    {
        CCriticalSectionLock lock(gbls.m_csCache);
        aplmQueue.SetSize(gbls.m_aplm.GetSize());
        std::copy(gbls.m_aplm.begin(), gbls.m_aplm.end(), aplmQueue.begin());
    }
    CMaintThread maint(kLimit);
    maint.OnPurge(0, 0);
    EXPECT_EQ(gbls.m_aplm.GetSize(), 20000u - 2001u); // one slice: a tenth plus one
    EXPECT_EQ(FirstLine(), 2001u);

    // Once the consumer has let go, the purge goes on as ever.
    aplmQueue.RemoveAll();
    maint.OnPurge(0, 0);
    EXPECT_LE(static_cast<double>(Estimate()), 0.7 * kLimit);
    EXPECT_EQ(gbls.m_aplm[gbls.m_aplm.GetSize() - 1]->m_ulLine, 19999u);
}

TEST_F(CMaintThreadTest, AStopWaitingBehindAPurgeEndsTheThreadWithoutPurging)
{
    Log(100);
    CMaintThread maint(1);
    maint.PostThreadMessage(MSG_MAINT_PURGE, 0, 0);
    maint.PostThreadMessage(MSG_DIST_STOP, 0, 0);
    maint.PostThreadMessage(MSG_MAINT_PURGE, 0, 0); // folded away with the stop
    ASSERT_TRUE(maint.CreateThread());
    ASSERT_EQ(WaitForSingleObject(maint.m_hThread, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(gbls.m_aplm.GetSize(), 100u);
}

TEST_F(CMaintThreadTest, ThePauseTimerWatchesTheMemoryAndPurgesEverySecond)
{
    // Suspended, and the memory well below the maximum: every tick asks to continue, and asks
    // the distribution thread for the purge index again (a consumer that held messages back
    // may have gone while no batch moved).
    gbls.SetState(SERVER_SUSPENDED);
    gbls.m_dwlBaseMemory = GetPrivateMemoryNT();
    Config().m_ulMaxMemSize = 400000000;
    CRecorder<CDistThread> dist{u"SERVER"};
    dist.Start();
    gbls.m_pDistThread = &dist;
    struct CForget {
        ~CForget() { gbls.m_pDistThread = nullptr; }
    } forget;
    CMaintThread maint(1);
    ASSERT_TRUE(maint.CreateThread());
    maint.PostThreadMessage(MSG_MAINT_START_TIMER, 0, 0);
    maint.PostThreadMessage(MSG_MAINT_START_TIMER, 0, 0); // a second start changes nothing
    const auto msgs = MainMessages(2);
    ASSERT_GE(msgs.size(), 2u);
    for (const MSG& msg : msgs) {
        EXPECT_EQ(msg.message, MSG_MAIN_CONTINUE);
        EXPECT_EQ(msg.lParam, TRUE);
    }
    const auto distMsgs = dist.WaitFor(MSG_DIST_UPDATE_IDX, 2);
    EXPECT_GE(std::count_if(distMsgs.begin(), distMsgs.end(),
                            [](const MSG& msg) { return msg.message == MSG_DIST_UPDATE_IDX; }),
              2);

    // A purge follows each watch: messages logged meanwhile go at the next tick.
    Log(10);
    for (int i = 0; i < 300; i++) {
        {
            CCriticalSectionLock lock(gbls.m_csCache);
            if (gbls.m_aplm.IsEmpty())
                break;
        }
        Sleep(100);
    }
    {
        CCriticalSectionLock lock(gbls.m_csCache);
        EXPECT_TRUE(gbls.m_aplm.IsEmpty());
    }
    maint.PostThreadMessage(MSG_DIST_STOP, 0, 0);
    ASSERT_EQ(WaitForSingleObject(maint.m_hThread, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(maint.m_uiPauseTimerId, 0u);
}

} // namespace
