// The first half of the main road, end to end: lxlog processes write the IPC buffer, the
// reader threads copy it, and the distribution thread puts the messages into the cache.
#include "IPCTestSupport.h"

#include "platform/files/ChildProcess.h"
#include "server/LibThread.h"
#include "support/BuiltProgram.h"

#include <map>

namespace {
// Runs the distribution thread and one reader thread for each of the two buffer events inside the
// test process, while the writers are real child processes. Tests see the result through the cache
// in gbls.
class CRoadTest : public CIPCTest {
protected:
    void SetUp() override
    {
        CIPCTest::SetUp();
        WcsCpy(gbls.m_szMachine, u"SERVER");
        ASSERT_TRUE(g_ipcbuf.Open());
        // Manual reset, so one SetEvent in TearDown stays signalled for both readers.
        gbls.m_hevtStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        gbls.m_hevtStart = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        gbls.SetState(SERVER_RUNNING);
        // Set before any thread starts, so that the readers find the distribution thread from
        // their first message.
        gbls.m_pDistThread = &m_dist;
        ASSERT_TRUE(m_dist.CreateThread());
        for (HANDLE hevt : {g_ipcbuf.m_hevtLowMem, g_ipcbuf.m_hevtNewMsgs}) {
            HANDLE h = CreateThread(nullptr, 0, &LibThreadProc, hevt, 0, nullptr);
            ASSERT_NE(h, nullptr);
            m_ahReaders.push_back(h);
        }
        // Nothing in the fixture sets this event; the started threads have to, and the test body
        // waits until they have.
        ASSERT_EQ(WaitForSingleObject(gbls.m_hevtStart, 30000), WAIT_OBJECT_0);
    }
    void TearDown() override
    {
        // The readers end first, so none of them is running when the distribution thread is told
        // to stop. The events are closed only after all three threads have ended.
        SetEvent(gbls.m_hevtStop);
        for (HANDLE h : m_ahReaders) {
            EXPECT_EQ(WaitForSingleObject(h, 30000), WAIT_OBJECT_0);
            CloseHandle(h);
        }
        m_dist.PostThreadMessage(MSG_DIST_STOP, 0, 0);
        WaitForSingleObject(m_dist.m_hThread, INFINITE);
        CloseHandle(gbls.m_hevtStop);
        CloseHandle(gbls.m_hevtStart);
        gbls.m_hevtStop = gbls.m_hevtStart = nullptr;
        CIPCTest::TearDown();
    }

    // Starts lxlog with the arguments, its standard input read from the file.
    static void StartLxlog(CChildProcess& lxlog, const std::vector<std::string>& astrArgs,
                           const std::filesystem::path& input)
    {
        CChildProcess::SETUP setup;
        setup.argv = {BuiltProgram("client/lxlog").string()};
        setup.argv.insert(setup.argv.end(), astrArgs.begin(), astrArgs.end());
        setup.input = CChildProcess::Input::file;
        setup.strInput = input.string();
        EXPECT_TRUE(lxlog.Start(setup)) << setup.argv[0];
    }
    // The logged messages of the cache (not the service messages), once there are n.
    static std::vector<CLXRefPtr<CLogMsg>> WaitForCache(size_t n)
    {
        std::vector<CLXRefPtr<CLogMsg>> aplm;
        // Up to 3000 tries with 10 ms between them, about 30 seconds. On a timeout it returns what
        // has arrived, and the caller's check of the size fails.
        for (int i = 0; i < 3000; i++) {
            aplm.clear();
            {
                // Held only for the copying and released before the sleep, so that messages can be
                // added meanwhile. The copied references keep the messages alive after the lock is
                // gone.
                CCriticalSectionLock lock(gbls.m_csCache);
                for (const CLXRefPtr<CLogMsg>& plm : gbls.m_aplm)
                    if (plm->m_ulType != _LX_INTERNAL)
                        aplm.push_back(plm);
            }
            if (aplm.size() >= n)
                break;
            Sleep(10);
        }
        return aplm;
    }

    CDistThread m_dist{u"SERVER"};
    std::vector<HANDLE> m_ahReaders;
};
} // namespace

// The writers may interleave in any way; only the order within each one is checked.
TEST_F(CRoadTest, TwoWritersAtOnceArriveOnceEachInItsOrder)
{
    constexpr int kLines = 400;
    std::map<std::string, std::filesystem::path> inputs;
    for (const char* pszWriter : {"A", "B"}) {
        inputs[pszWriter] = Root() / (std::string("input-") + pszWriter);
        // The stream closes at the end of each pass, so the file is complete before lxlog reads
        // it.
        std::ofstream out(inputs[pszWriter]);
        for (int i = 0; i < kLines; i++)
            out << pszWriter << "-" << i << "\n";
    }
    CChildProcess lxlogA, lxlogB;
    // The writers differ in format and only B encrypts, yet both must arrive as the same plain
    // text.
    StartLxlog(lxlogA, {"--component", "A", "--format", "2"}, inputs["A"]);
    StartLxlog(lxlogB, {"--component", "B", "--format", "1", "--encrypt"}, inputs["B"]);
    const pid_t pidA = lxlogA.Pid(), pidB = lxlogB.Pid();
    EXPECT_EQ(lxlogA.Wait(), 0);
    EXPECT_EQ(lxlogB.Wait(), 0);

    // The writers' exit does not mean that their messages have reached the cache, hence the wait.
    const std::vector<CLXRefPtr<CLogMsg>> aplm = WaitForCache(2 * kLines);
    ASSERT_EQ(aplm.size(), 2u * kLines);
    std::map<std::string, int> next;
    for (const CLXRefPtr<CLogMsg>& plm : aplm) {
        const std::string strWriter = Text(plm->m_lxsComponent);
        ASSERT_TRUE(strWriter == "A" || strWriter == "B");
        // Each writer's counter starts at 0. Were A-5 to arrive twice, the second would be
        // compared with A-6 and fail; a lost line shows in the same way.
        EXPECT_EQ(Text(plm->m_lxsMessage), strWriter + "-" + std::to_string(next[strWriter]++));
        EXPECT_EQ(plm->m_ulPID, static_cast<ULONG>(strWriter == "A" ? pidA : pidB));
        EXPECT_EQ(Text(plm->m_lxsMachine), "SERVER");
        EXPECT_EQ(plm->m_ulType, _LX_INFO);
    }
    EXPECT_EQ(next["A"], kLines);
    EXPECT_EQ(next["B"], kLines);
}
