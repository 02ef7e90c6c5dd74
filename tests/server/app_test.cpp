// The application object's pause, continue and stop as the main thread runs them, with
// recorders in place of the worker threads.
#include "LifeTestSupport.h"

#include "platform/objects/EventObject.h"
#include "server/LXServerApp.h"

namespace {

class CAppTest : public CLifeTest {
protected:
    void SetUp() override
    {
        CLifeTest::SetUp();
        m_pMainThread = gbls.m_pMainThread;
        m_pApp = std::make_unique<CLXServerApp>();
        // The application object makes itself the main thread; the recorder stays it.
        gbls.m_pMainThread = m_pMainThread;
        gbls.m_blWindowed = TRUE;
    }
    void TearDown() override
    {
        m_pApp.reset();
        CLifeTest::TearDown();
    }

    CLXServerApp& App() { return *m_pApp; }

    static std::optional<DWORD> ExitCode()
    {
        DWORD dw = 0;
        if (GetRegValue(&dw, HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_EXIT_CODE) != 0)
            return std::nullopt;
        return dw;
    }

private:
    CWinThread* m_pMainThread = nullptr;
    std::unique_ptr<CLXServerApp> m_pApp;
};

// A request thread that ignores the stop until it is let go.
class CStubbornThread : public CRequestThread {
public:
    explicit CStubbornThread(HANDLE hevtRelease) : m_hevtRelease(hevtRelease) { m_iType = RT_TYPE_VIEWER; }
    BOOL InitInstance() override
    {
        WaitForSingleObject(m_hevtRelease, INFINITE);
        return FALSE;
    }
    void CancelBlocking() override {}

private:
    HANDLE m_hevtRelease;
};

TEST_F(CAppTest, PauseAndContinueByRequestAndByMemory)
{
    CRecordingThread maint;
    maint.Start();
    gbls.m_pMaintThread = &maint;
    gbls.m_hevtStart = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    gbls.SetState(SERVER_RUNNING);

    // Suspended for memory, then a pause request: paused by request, the pause timer stopped;
    // a memory continue is then ignored until a continue request.
    App().OnMainPause(0, TRUE);
    EXPECT_EQ(gbls.GetState(), SERVER_SUSPENDED);
    EXPECT_EQ(WaitForSingleObject(gbls.m_hevtStart, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    App().OnMainPause(0, TRUE); // nothing more
    App().OnMainPause(0, FALSE);
    EXPECT_EQ(gbls.GetState(), SERVER_PAUSED);
    App().OnMainContinue(0, TRUE);
    EXPECT_EQ(gbls.GetState(), SERVER_PAUSED);
    App().OnMainContinue(0, FALSE);
    EXPECT_EQ(gbls.GetState(), SERVER_RUNNING);
    EXPECT_EQ(WaitForSingleObject(gbls.m_hevtStart, 0), WAIT_OBJECT_0);
    App().OnMainContinue(0, TRUE); // not suspended: nothing
    EXPECT_EQ(gbls.GetState(), SERVER_RUNNING);

    std::vector<UINT> aMessages;
    for (const MSG& msg : maint.WaitFor(2))
        aMessages.push_back(msg.message);
    EXPECT_EQ(aMessages, (std::vector<UINT>{MSG_MAINT_START_TIMER, MSG_MAINT_STOP_TIMER}));
    EXPECT_EQ(EventIds(), (std::vector<std::string>{"0x800001C2"}));
    EXPECT_EQ(Event("0x800001C2").back(), std::to_string(Config().m_ulMaxMemSize));

    gbls.m_pMaintThread = nullptr;
    CloseHandle(gbls.m_hevtStart);
    gbls.m_hevtStart = nullptr;
}

TEST_F(CAppTest, AThreadThatMissesTheStopIsAbandonedAndTheStopGoesOn)
{
    HANDLE hevtRelease = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    auto* pStubborn = new CStubbornThread(hevtRelease);
    pStubborn->Start();
    gbls.SetState(SERVER_RUNNING);

    App().OnMainStop(TRUE, 0);
    EXPECT_TRUE(gbls.IsStopped());
    EXPECT_EQ(ExitCode(), EXIT_THREADS_TERMINATED);
    // The cache was saved all the same.
    EXPECT_TRUE(FileBytes(Root() / LX_CACHE_FILE_NAME));
    // The abandoned thread keeps its object and the configuration it may use.
    ASSERT_EQ(gbls.m_rtl.m_aprtDelivery.GetSize(), 1u);
    EXPECT_EQ(gbls.m_rtl.m_aprtDelivery[0], pStubborn);
    EXPECT_NE(gbls.m_pConfig, nullptr);
    // A second stop does nothing.
    App().OnMainStop(TRUE, 0);
    EXPECT_EQ(ExitCode(), EXIT_THREADS_TERMINATED);

    SetEvent(hevtRelease);
    EXPECT_TRUE(gbls.m_thdmgr.WaitOnThreads(30000));
    EXPECT_EQ(gbls.m_rtl.m_aprtDelivery.GetSize(), 0u);
    CloseHandle(hevtRelease);
}

} // namespace
