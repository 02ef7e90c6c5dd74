/*
 * Tests the server's shared state in gbls, the thread manager, and the reporting of service
 * messages and events. Most tests follow one pattern: put objects made by the test into gbls, make
 * the call, then look at the list, queue or recorded window messages it should have changed.
 * Recording threads stand in for the main, distribution and forwarder threads, so a test can wait
 * for what was posted to them. The manager tests use real threads parked on one event, and the 9x
 * tests rebuild g_osv so that events go to a text file.
 */
#include "ServerTestSupport.h"

#include "core/XErrors.h"
#include "platform/objects/EventObject.h"
#include "platform/objects/MutexObject.h"
#include "platform/base/OSVersion.h"
#include "platform/registry/RegistryHelpers.h"
#include "platform/threads/ThreadObject.h"
#include "platform/windows/Wnd.h"
#include "server/EventReport.h"
#include "server/RegistryNames.h"
#include "server/ServiceMsg.h"

#include <atomic>
#include <memory>
#include <thread>

using CGlobalsTest = CServerTest;

TEST_F(CGlobalsTest, RequestThreadListsChooseTheListByType)
{
    CTestDeliveryThread viewer, accepted, forwarder;
    // The type has to be set before Add, which picks the list by the type it finds at that moment.
    viewer.m_iType = RT_TYPE_VIEWER;
    accepted.m_iType = RT_TYPE_ACCEPTED;
    forwarder.m_iType = RT_TYPE_FORWARDER;
    gbls.m_rtl.Add(&viewer);
    gbls.m_rtl.Add(&accepted);
    gbls.m_rtl.Add(&forwarder);
    ASSERT_EQ(gbls.m_rtl.m_aprtDelivery.GetSize(), 2u);
    ASSERT_EQ(gbls.m_rtl.m_aprtForwarders.GetSize(), 1u);
    EXPECT_EQ(gbls.m_rtl.m_aprtForwarders[0], &forwarder);
    EXPECT_EQ(gbls.m_rtl.m_aprtDelivery.Find(&forwarder), LX_INVALID_ULONG);

    // A connection that identifies itself stays where it is.
    accepted.m_iType = RT_TYPE_FORWARDED;
    gbls.m_rtl.SetActive(&accepted, TRUE);
    EXPECT_TRUE(accepted.m_blActive);
    // Index 1, because the viewer added first holds index 0. The later change of type has not
    // moved the entry to the forwarders.
    EXPECT_EQ(gbls.m_rtl.m_aprtDelivery.Find(&accepted), 1u);

    // Removing keeps the order of the others; removing an absent thread changes nothing.
    CTestDeliveryThread stranger;
    gbls.m_rtl.Remove(&stranger);
    EXPECT_EQ(gbls.m_rtl.m_aprtDelivery.GetSize(), 2u);
    gbls.m_rtl.Remove(&viewer);
    // The viewer was at index 0, so its removal moves the accepted thread from index 1 to 0.
    ASSERT_EQ(gbls.m_rtl.m_aprtDelivery.GetSize(), 1u);
    EXPECT_EQ(gbls.m_rtl.m_aprtDelivery[0], &accepted);
}

TEST_F(CGlobalsTest, RequestThreadLeavesItsListWhenDeleted)
{
    // Held by a pointer so that the test chooses the moment of destruction. Remove is not called
    // here: the destructor itself has to take the thread off the list, or the list would keep a
    // dangling pointer.
    auto pThread = std::make_unique<CTestDeliveryThread>();
    pThread->m_iType = RT_TYPE_FORWARDER;
    gbls.m_rtl.Add(pThread.get());
    ASSERT_EQ(gbls.m_rtl.m_aprtForwarders.GetSize(), 1u);
    pThread.reset();
    EXPECT_EQ(gbls.m_rtl.m_aprtForwarders.GetSize(), 0u);
}

TEST_F(CGlobalsTest, PostToForwardersReachesEveryForwarderInOrder)
{
    CRecorder<CTestDeliveryThread> first, second;
    first.m_iType = second.m_iType = RT_TYPE_FORWARDER;
    gbls.m_rtl.Add(&first);
    gbls.m_rtl.Add(&second);
    first.Start();
    second.Start();
    gbls.m_rtl.PostToForwarders(MSG_RT_RESET, 1, 2);
    gbls.m_rtl.PostToForwarders(MSG_RT_CONNECT, 0, 0);
    for (auto* p : {&first, &second}) {
        // Posting returns before the other thread has seen the message, so the test waits for both
        // messages and checks the count before it indexes them.
        const std::vector<MSG> amsg = p->WaitFor(2);
        ASSERT_EQ(amsg.size(), 2u);
        EXPECT_EQ(amsg[0].message, MSG_RT_RESET);
        EXPECT_EQ(amsg[0].lParam, 2);
        EXPECT_EQ(amsg[1].message, MSG_RT_CONNECT);
    }
}

TEST_F(CGlobalsTest, PostMainMessageRoutesByMode)
{
    // No main thread is registered yet and windowed mode is off, so there is nowhere to post to,
    // and the caller learns this from the last error.
    EXPECT_FALSE(gbls.PostMainMessage(MSG_MAIN_STOP, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);

    CRecordingThread main;
    gbls.m_pMainThread = &main;
    main.Start();
    EXPECT_TRUE(gbls.PostMainMessage(MSG_MAIN_STOP, 0, 0xC0000194));
    // From here on only the mode differs; the recorder remains the target. MSG_MAIN_PAUSE still
    // arrives unchanged, while WM_QUIT arrives as WM_CLOSE.
    gbls.m_blWindowed = TRUE;
    EXPECT_TRUE(gbls.PostMainMessage(MSG_MAIN_PAUSE, 0, TRUE));
    // The windowed host is asked to close instead of being quit.
    EXPECT_TRUE(gbls.PostMainMessage(WM_QUIT, 0, 0));
    const std::vector<MSG> amsg = main.WaitFor(3);
    ASSERT_EQ(amsg.size(), 3u);
    EXPECT_EQ(amsg[0].message, MSG_MAIN_STOP);
    // The value has its top bit set, so the cast compares the low 32 bits, whatever the sign and
    // width of LPARAM.
    EXPECT_EQ(static_cast<DWORD>(amsg[0].lParam), 0xC0000194u);
    EXPECT_EQ(amsg[1].message, MSG_MAIN_PAUSE);
    EXPECT_EQ(amsg[2].message, WM_CLOSE);
}

// Threads that run until an event is set.
class CHeldThreads {
public:
    explicit CHeldThreads(size_t n)
    {
        for (size_t i = 0; i < n; i++) {
            // The event handle itself is the thread's argument, so the static Hold needs no
            // pointer to this object.
            HANDLE h = CreateThread(nullptr, 0, &Hold, m_hevtRelease, 0, nullptr);
            EXPECT_NE(h, nullptr);
            m_ah.push_back(h);
        }
    }
    ~CHeldThreads()
    {
        // The order matters: set the event, wait until the threads have ended, and only then close
        // the event they wait on. A second Release after an explicit one does no harm, since the
        // event just stays set.
        Release();
        for (HANDLE h : m_ah) {
            WaitForSingleObject(h, INFINITE);
            CloseHandle(h);
        }
        CloseHandle(m_hevtRelease);
    }
    void Release() { SetEvent(m_hevtRelease); }
    const std::vector<HANDLE>& Handles() const { return m_ah; }

private:
    static DWORD Hold(LPVOID pv)
    {
        WaitForSingleObject(static_cast<HANDLE>(pv), INFINITE);
        return 0;
    }
    // Manual reset, so one SetEvent frees every waiting thread and also those that reach their
    // wait later. As a member initializer it runs before the constructor's body, which passes the
    // handle to the threads.
    HANDLE m_hevtRelease = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::vector<HANDLE> m_ah;
};

TEST_F(CGlobalsTest, ThreadManagerWithoutThreadsIsDoneAtOnce)
{
    CThreadManager mgr;
    // With nothing registered even an unlimited wait has to return TRUE at once; a real wait would
    // hang the test here.
    EXPECT_TRUE(mgr.WaitOnThreads(INFINITE));
    EXPECT_EQ(mgr.TerminateAll(), 0u);
}

TEST_F(CGlobalsTest, ThreadManagerWaitsInGroupsUntilTheDeadline)
{
    CThreadManager mgr;
    // One WaitForMultipleObjects call takes at most 64 handles, so 70 threads need more than one
    // group, such as 64 and 6. Declared after the manager, the threads are ended before the
    // manager is destroyed.
    CHeldThreads held(70);
    for (HANDLE h : held.Handles())
        ASSERT_TRUE(mgr.Add(h));
    ASSERT_EQ(mgr.GetCount(), 70u);

    const DWORD dwStart = GetTickCount();
    EXPECT_FALSE(mgr.WaitOnThreads(200));
    // The unsigned difference stays right even if the tick count wraps between the two readings.
    EXPECT_GE(GetTickCount() - dwStart, 200u);
    // Nothing can be ended from outside: the threads are abandoned and stay registered.
    EXPECT_EQ(mgr.TerminateAll(), 70u);

    held.Release();
    // The failed wait and TerminateAll left the 70 threads registered, so this wait can still find
    // them ended and empty the manager.
    EXPECT_TRUE(mgr.WaitOnThreads(60000));
    EXPECT_EQ(mgr.GetCount(), 0u);
}

TEST_F(CGlobalsTest, ThreadManagerRemovesEndedThreadsAndRegistersTheCaller)
{
    CThreadManager mgr;
    {
        // At the end of this block the destructor has closed these three handles, yet the manager
        // must still count the threads and notice that they have ended.
        CHeldThreads ended(3);
        for (HANDLE h : ended.Handles())
            ASSERT_TRUE(mgr.Add(h));
    } // released and ended
    ASSERT_TRUE(mgr.Add(nullptr)); // this thread, which keeps running
    EXPECT_EQ(mgr.GetCount(), 4u);
    mgr.RemoveEnded();
    EXPECT_EQ(mgr.GetCount(), 1u);
    // The calling thread is itself registered and running, so the wait has to fail. The zero
    // timeout matters: an unlimited wait would be a thread waiting for its own end.
    EXPECT_FALSE(mgr.WaitOnThreads(0));
    // A value that is no thread's handle is refused, and the count stays at 1.
    EXPECT_FALSE(mgr.Add(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x7FFF0000))));
    EXPECT_EQ(mgr.GetCount(), 1u);
}

TEST_F(CGlobalsTest, AStartingThreadsCleanupDoesNotWaitBehindAStopThatWaitsForIt)
{
    CThreadManager mgr;
    CHeldThreads starting(1);
    ASSERT_TRUE(mgr.Add(starting.Handles()[0]));
    // Atomic because the loop below reads it while the other thread may write it. The plain
    // blAllEnded is read only after join, which orders the two accesses.
    std::atomic<bool> blStopped{false};
    BOOL blAllEnded = FALSE;
    std::thread stop([&] {
        blAllEnded = mgr.WaitOnThreads(60000);
        blStopped = true;
    });
    // The cleanup runs until the stop holds the manager; then it returns at once, so a thread
    // that starts then goes on to see the stop and end within the stop's wait.
    bool blSkipped = false;
    // Testing blStopped as well keeps the loop from spinning for good if the stop returns before a
    // skipped cleanup was seen; blSkipped then stays false and the check below fails.
    while (!blStopped && !blSkipped) {
        blSkipped = !mgr.RemoveEndedIfFree();
        std::this_thread::yield();
    }
    // Released only after the loop, because an earlier release could let the stop finish before
    // the cleanup ever met a held manager.
    starting.Release();
    stop.join();
    EXPECT_TRUE(blSkipped);
    EXPECT_TRUE(blAllEnded);
    EXPECT_EQ(mgr.GetCount(), 0u);
}

// Service messages.

TEST_F(CGlobalsTest, AddServiceMsgQueuesOneMessageAndWakesTheDistributionThread)
{
    WcsCpy(gbls.m_szMachine, u"HOST1");
    CRecorder<CDistThread> dist(u"HOST1");
    gbls.m_pDistThread = &dist;
    dist.Start();
    gbls.AddServiceMsg(SMS_MESSAGE_VIEWER, 1024, u"Unable to process previous IPC buffer at startup.");
    ASSERT_EQ(dist.WaitFor(1)[0].message, MSG_DIST_NEW_DATA);

    // The recorder takes the wake-up but leaves the batch pending, so its contents can be examined
    // here.
    ASSERT_EQ(gbls.m_apaplmPending.GetSize(), 1u);
    const CLXRefArray<CLogMsg>& aplm = *gbls.m_apaplmPending[0];
    ASSERT_EQ(aplm.GetSize(), 1u);
    const CLogMsg& lm = *aplm[0];
    EXPECT_EQ(lm.m_ulType, _LX_INTERNAL);
    EXPECT_EQ(lm.m_ulLine, 1024u);
    EXPECT_EQ(Text(lm.m_lxsComponent), "Message server");
    EXPECT_EQ(Text(lm.m_lxsContext), "Message viewer");
    EXPECT_EQ(Text(lm.m_lxsMachine), "HOST1");
    EXPECT_EQ(Text(lm.m_lxsMessage), "Unable to process previous IPC buffer at startup.");
    EXPECT_EQ(lm.m_ulPID, 0u);
    EXPECT_NE(lm.m_guid, GUID_NULL);
    EXPECT_NE(lm.m_dwlGMT, 0u);
    // One reference means that only the pending batch owns the message; lm is a plain reference
    // and adds none.
    EXPECT_EQ(aplm[0]->GetRefCount(), 1);

    // While the server is stopped nothing is queued.
    gbls.SetState(SERVER_STOPPED);
    gbls.AddServiceMsg(u"", 1024, u"x");
    gbls.AddSocketErrorServiceMsg(XERR_SEND, 10054, u"");
    EXPECT_EQ(gbls.m_apaplmPending.GetSize(), 1u);
}

TEST_F(CGlobalsTest, SocketAndWindowsErrorServiceMessagesHaveTheirTexts)
{
    // The accept, header and close rows put the system error into their text, while the corrupt
    // and version rows ignore it. Categories without a text of their own share code 1100 and show
    // both numbers, as with -20 and 5.
    struct Case {
        int nError;
        DWORD dwSys;
        ULONG ulCode;
        std::string text;
    } cases[] = {
        {XERR_ACCEPT, 10053, 1106, "Socket accept error 10053."},
        {XERR_HEADER, 10054, 1101, "Socket creation error 10054."},
        {XERR_CLOSE, 10054, 1105, "Socket close error 10054."},
        {XERR_CORRUPT, 0, 1108, "Socket received corrupted data."},
        {XERR_VERSION, 0, 1111, "The target is an invalid version to process the request."},
        {XERR_UNKNOWN, 10060, 1100, "Socket error, category code -4, socket error 10060."},
        {-20, 5, 1100, "Socket error, category code -20, socket error 5."},
    };
    for (const auto& c : cases)
        gbls.AddSocketErrorServiceMsg(c.nError, c.dwSys, SMS_FORWARDER);
    gbls.AddWinErrorServiceMsg(u"", 1026, u"Unable to reboot operating system:  %s", ERROR_FILE_NOT_FOUND);
    // An error argument of 0 makes the call use the thread's last error, so that is set directly
    // before it.
    SetLastError(ERROR_ACCESS_DENIED);
    gbls.AddWinErrorServiceMsg(u"", 1026, u"Unable to reboot operating system:  %s", 0);

    // Seven table rows and two Windows errors give nine batches of one message, in the order of
    // the calls.
    ASSERT_EQ(gbls.m_apaplmPending.GetSize(), std::size(cases) + 2);
    for (size_t i = 0; i < std::size(cases); i++) {
        const CLogMsg& lm = *(*gbls.m_apaplmPending[static_cast<ULONG>(i)])[0];
        EXPECT_EQ(lm.m_ulLine, cases[i].ulCode) << i;
        EXPECT_EQ(Text(lm.m_lxsMessage), cases[i].text) << i;
        EXPECT_EQ(Text(lm.m_lxsContext), "Forwarder");
    }
    const auto message = [](ULONG i) { return Text((*gbls.m_apaplmPending[i])[0]->m_lxsMessage); };
    EXPECT_EQ(message(std::size(cases)), "Unable to reboot operating system:  " + ErrorText(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(message(std::size(cases) + 1), "Unable to reboot operating system:  " + ErrorText(ERROR_ACCESS_DENIED));
}

// Events.

TEST_F(CGlobalsTest, EventsGetTheirInsertsByTheErrorRules)
{
    ReportServiceEvent(0xC0000191, 0, 10053, nullptr);
    ReportServiceEvent(0xC00000CF, XERR_LISTEN, 10053, nullptr);
    // With a system error of 0 there is no socket text to build, so the insert is the bare
    // category number, -19.
    ReportServiceEvent(0xC00000CF, XERR_LISTEN, 0, nullptr);
    ReportServiceEvent(0xC00000CF, 0, 0, nullptr);
    ReportServiceEvent(0xC00000CF, ERROR_ALREADY_EXISTS, 0, nullptr);
    ReportServiceEvent(0xC00000CF, XERR_CORRUPT, 0, nullptr);
    ReportServiceEvent(0xC00000CB, ERROR_FILE_NOT_FOUND, 0, "Config path");
    ReportServiceEvent(0x400000FA, ERROR_FILE_NOT_FOUND, 0, nullptr); // no rule: not reported
    // No text is passed, yet the insert expected for this event is "Config path".
    ReportServiceEvent(0xC00000D6, 0, 0, nullptr);

    const auto lines = EventLines();
    // Nine reports but eight lines, as the one without a rule leaves none. The last expected entry
    // therefore belongs to the ninth call.
    ASSERT_EQ(lines.size(), 8u);
    struct Expected {
        std::string severity, category, id, insert1;
    } expected[] = {
        {"Error", "MS Runtime", "0xC0000191", "10053"},
        {"Error", "MS Init", "0xC00000CF", "Socket listen error 10053."},
        {"Error", "MS Init", "0xC00000CF", "-19"},
        {"Error", "MS Init", "0xC00000CF", "Unknown Windows error."},
        {"Error", "MS Init", "0xC00000CF", "Unknown Windows error."},
        {"Error", "MS Init", "0xC00000CF", "The data is corrupt."},
        {"Error", "MS Init", "0xC00000CB", "Config path"},
        {"Error", "MS Init", "0xC00000D6", "Config path"},
    };
    for (size_t i = 0; i < lines.size(); i++) {
        // Fields 1 to 5 are source, severity, category, id and text, and the inserts begin at
        // field 6. A line with one insert thus has at least seven fields, and one with two inserts
        // has eight.
        ASSERT_GE(lines[i].size(), 7u) << i;
        EXPECT_EQ(lines[i][1], "Lexvan");
        EXPECT_EQ(lines[i][2], expected[i].severity) << i;
        EXPECT_EQ(lines[i][3], expected[i].category) << i;
        EXPECT_EQ(lines[i][4], expected[i].id) << i;
        EXPECT_EQ(lines[i][6], expected[i].insert1) << i;
    }
    EXPECT_EQ(lines[0][5], "The Lexvan message server was unable to process a socket connection request:  10053");
    ASSERT_EQ(lines[6].size(), 8u);
    EXPECT_EQ(lines[6][7], ErrorText(ERROR_FILE_NOT_FOUND));
}

// The OS-version object reports Windows 9x for the test's length.
class C9xTest : public CServerTest {
protected:
    void SetUp() override
    {
        CServerTest::SetUp();
        // The variable has to be set before g_osv is rebuilt, since a new COSVersion picks it up
        // on construction.
        setenv("LEXVAN_OS_9X", "1", 1);
        g_osv = COSVersion();
    }
    void TearDown() override
    {
        // Unset first and rebuilt after, or g_osv would go on reporting 9x to the tests that
        // follow.
        unsetenv("LEXVAN_OS_9X");
        g_osv = COSVersion();
        CServerTest::TearDown();
    }
};

TEST_F(C9xTest, EventsGoToTheTextLogWithTheirHeader)
{
    ASSERT_FALSE(g_osv.IsNT());
    const std::filesystem::path dir = Root() / "events9x";
    std::filesystem::create_directories(dir);
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY_A, STR_EVENT_LOG_DIR_A, dir.c_str(), TRUE), ERROR_SUCCESS);
    // The third member is the day of the week, so this is 7 June 2011, 14:05:09. The zero bias set
    // below makes local time equal UTC, and the log shows the same hour.
    SYSTEMTIME st{2011, 6, 2, 7, 14, 5, 9, 0};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    SetTestSystemTime(FileTimeToU64(ft));
    SetTestTimeZoneBias(0);

    // The log prints the low word of the id in decimal: 0xD1 is 209, and 0xCB in the next call is
    // 203.
    ReportServiceEvent(0xC00000D1, 0, 0, nullptr);
    ReportServiceEvent(0xC00000CB, ERROR_FILE_NOT_FOUND, 0, "Config path");

    const std::string log = ReadFile(dir / "LX9x.log");
    const std::string first = "\r\nError #209, category MS Init:  6/7/2011 14:05:09.\r\n"
                              "The Lexvan message server could not be initialized.  Thread creation failed.\r\n";
    ASSERT_EQ(log.substr(0, first.size()), first);
    const std::string second = log.substr(first.size());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(second.rfind("\r\nError #203, category MS Init:  6/7/2011 14:05:09.\r\n", 0), 0u) << second;
    EXPECT_NE(second.find("'Config path'"), std::string::npos);
    // Lines of the text are broken at 80 columns.
    for (size_t start = 2, end; (end = second.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 80u);
    EXPECT_FALSE(std::filesystem::exists(Root() / "log" / "events.log"));
    // Readable by the owner's group, not by every account.
    EXPECT_EQ(std::filesystem::status(dir / "LX9x.log").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
}

TEST_F(C9xTest, AbandonedLogMutexCountsAsTaken)
{
    const std::filesystem::path dir = Root() / "events9x";
    std::filesystem::create_directories(dir);
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY_A, STR_EVENT_LOG_DIR_A, dir.c_str(), TRUE), ERROR_SUCCESS);
    // A writer that ends while it holds the log's mutex.
    HANDLE hmtx = nullptr;
    // The thread creates the mutex as its owner and ends without releasing it, which leaves it
    // abandoned. The handle stays open in hmtx; without it the mutex would vanish and the report
    // would meet a fresh one.
    HANDLE hThread = CreateThread(
        nullptr, 0,
        [](LPVOID pv) -> DWORD {
            *static_cast<HANDLE*>(pv) = CreateMutexW(nullptr, TRUE, u"LX9x_MTX");
            return 0;
        },
        &hmtx, 0, nullptr);
    // The mutex counts as abandoned only once its owner has ended, so the report must not start
    // before this wait succeeds.
    ASSERT_EQ(WaitForSingleObject(hThread, 30000), WAIT_OBJECT_0);
    CloseHandle(hThread);
    ASSERT_NE(hmtx, nullptr);

    ReportServiceEvent(0xC00000DE, 0, 0, nullptr);
    EXPECT_NE(ReadFile(dir / "LX9x.log").find("Error #222, category MS Init"), std::string::npos);
    CloseHandle(hmtx);
}
