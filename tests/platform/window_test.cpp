// The windowed host: the application's loop, the hidden window's message map, its endpoint for
// other programs, WM_CLOSE ending the loop, SIGINT/SIGTERM/SIGPWR as the end of the session, and
// the other control signals passed to a control handler.
#include "HostTestSupport.h"

#include "platform/files/SandboxPaths.h"
#include "platform/threads/ThreadObject.h"
#include "platform/windows/WinApp.h"
#include "platform/windows/WindowEndpoint.h"
#include "platform/windows/WindowHost.h"
#include "platform/windows/Wnd.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <future>

namespace {

constexpr char kClass[] = "LXTestWnd";

// What the window and the application saw, in order.
std::vector<std::string> g_log;
// Set in InitInstance before the window exists, so OnCommand can tell whether it runs on the
// thread that created the window.
DWORD g_dwWindowThread = 0;
// Filled by onCreated and read by the control handler. It is atomic so that the handler may run on
// a different thread.
std::atomic<HWND> g_hwndMain{nullptr};

// Logs what its handlers receive. It must be created with new, because PostNcDestroy deletes the
// object.
class CRecordingWnd : public CWnd {
protected:
    // Answers 100 plus the number of commands handled, so 102 means alive with two commands done.
    // It logs nothing, and the polling of the tests therefore leaves the expected log unchanged.
    LRESULT OnStatus(WPARAM, LPARAM) { return 100 + m_nCommands; }
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam)
    {
        ++m_nCommands;
        // The handler serves two messages and takes the number from the current one: WM_APP + 2
        // with 5 and -7 is logged as "command 2 5 -7".
        g_log.push_back("command " + std::to_string(CWnd::GetCurrentMessage()->message - WM_APP) + " " +
                        std::to_string(wParam) + " " + std::to_string(lParam) +
                        (GetCurrentThreadId() == g_dwWindowThread ? " on the window's thread" : " elsewhere"));
        return static_cast<LRESULT>(wParam) + lParam;
    }
    LRESULT OnStop(WPARAM, LPARAM)
    {
        // Posted and not carried out here, so the handler can return its result before the loop
        // gets to the close.
        PostMessage(WM_CLOSE);
        return 0;
    }
    BOOL OnQueryEndSession()
    {
        // The handler has no parameter for lParam, so it is taken from the message being handled.
        g_log.push_back("query end of session " + std::to_string(CWnd::GetCurrentMessage()->lParam));
        return CWnd::OnQueryEndSession();
    }
    void OnEndSession(BOOL bEnding)
    {
        g_log.push_back("end of session " + std::to_string(bEnding) + " " +
                        std::to_string(CWnd::GetCurrentMessage()->lParam));
        // Closing the window is what ends the loop. A session that is not ending after all leaves
        // it open.
        if (bEnding)
            PostMessage(WM_CLOSE);
    }
    void OnDestroy() { g_log.push_back("destroy"); }
    void PostNcDestroy() override
    {
        g_log.push_back("post nc destroy");
        // Nothing may touch the object after this line, so the log entry is written first.
        delete this;
    }

private:
    int m_nCommands = 0;

    DECLARE_MESSAGE_MAP()
};

// WM_CLOSE has no entry here and is left to CWnd, whose default handling destroys the window.
BEGIN_MESSAGE_MAP(CRecordingWnd, CWnd)
    ON_MESSAGE(WM_APP, OnStatus)
    ON_MESSAGE(WM_APP + 1, OnCommand)
    ON_MESSAGE(WM_APP + 2, OnCommand)
    ON_MESSAGE(WM_APP + 6, OnStop)
    ON_WM_QUERYENDSESSION()
    ON_WM_ENDSESSION()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
public:
    std::function<void(HWND)> onCreated;

    BOOL InitInstance() override
    {
        g_log.push_back(std::string("command line [") + m_lpCmdLine + "]");
        // Must come before CreateEx, so that the thread is known before any message can reach
        // OnCommand.
        g_dwWindowThread = GetCurrentThreadId();
        auto* pWnd = new CRecordingWnd;
        if (!pWnd->CreateEx(0, kClass, "Lexvan Test Window", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, nullptr, nullptr)) {
            // The error is read before the delete, which could change it.
            g_log.push_back("create failed " + std::to_string(GetLastError()));
            // A window that was never created does not reach PostNcDestroy, so it has to be
            // deleted here.
            delete pWnd;
            return FALSE;
        }
        m_pMainWnd = pWnd;
        if (onCreated)
            onCreated(pWnd->m_hWnd);
        return TRUE;
    }
    int ExitInstance() override
    {
        // The window has deleted itself by now, so m_pMainWnd must have been cleared and not left
        // dangling.
        g_log.push_back(m_pMainWnd == nullptr ? "exit without main window" : "exit with main window");
        std::string text;
        for (const std::string& line : g_log)
            text += line + "\n";
        // The log lives in this process's memory, and the file is how a parent gets to see it.
        // Opening it replaces the text of an earlier program in the same sandbox.
        std::ofstream(GetLexvanRoot() + "/window.log") << text;
        return CWinApp::ExitInstance();
    }
};

class WindowHostTest : public CSandboxTest {
protected:
    void SetUp() override
    {
        CSandboxTest::SetUp();
        // A child starts with a copy of the parent's memory, so entries left here would turn up in
        // its log.
        g_log.clear();
    }
    // Starts the application in a child process, as "prog /Simulate", and waits until its window
    // answers the status query. With blControls the host's control handler posts each control
    // to the window as WM_APP+1 (wParam the control).
    pid_t StartWindowedChild(bool blControls = false)
    {
        const pid_t pid = ForkChild([blControls] {
            // The handler is installed before the application starts, so it is in place by the
            // time the window answers and a test sends signals.
            if (blControls)
                CWindowHost::Instance().SetControlHandler([](DWORD dwControl) {
                    PostMessage(g_hwndMain, WM_APP + 1, dwControl, 0);
                });
            CTestApp app;
            app.onCreated = [](HWND hWnd) { g_hwndMain = hWnd; };
            char szProgram[] = "prog";
            char szSimulate[] = "/Simulate";
            char* argv[] = {szProgram, szSimulate, nullptr};
            return AfxWinMain(2, argv);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        LRESULT lResult = 0;
        // Until the window is up the query may fail, but only with the error for a missing window.
        // Another error is reported while the loop goes on.
        while (!SendMessageToWindowClass(kClass, WM_APP, 0, 0, &lResult, 1000)) {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the window never answered";
                // Leaves the loop but still returns the pid, so that the caller can deal with the
                // child.
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pid;
    }
    std::string Log() const { return ReadText(Root() / "window.log"); }
    // The bodies of the tests whose windows live in the test's child process.
    void RunLoopTest();
    static void RunGoneWindowTest();
    std::filesystem::path Endpoint() const { return Root() / "run" / (std::string(kClass) + ".wnd"); }
};

TEST_F(WindowHostTest, LoopDispatchesSentAndPostedMessagesUntilTheMainWindowCloses)
{
    RunInChild([this] { RunLoopTest(); });
}

void WindowHostTest::RunLoopTest()
{
    CTestApp app;
    // Hands the window over to the other thread, which blocks in get until InitInstance has
    // created it.
    std::promise<HWND> created;
    app.onCreated = [&](HWND hWnd) { created.set_value(hWnd); };
    std::thread other([&] {
        const HWND hWnd = created.get_future().get();
        // Sent from another thread: handled on the window's thread, the result comes back.
        EXPECT_EQ(SendMessage(hWnd, WM_APP + 1, 1, 2), 3);
        // One command has been handled so far, hence 100 + 1. The query comes before the next
        // command is posted, so that one cannot be counted yet.
        EXPECT_EQ(SendMessage(hWnd, WM_APP, 0, 0), 101);
        EXPECT_TRUE(PostMessage(hWnd, WM_APP + 2, 5, -7));
        // Only the window's own thread may destroy it.
        EXPECT_FALSE(CWnd::FromHandle(hWnd)->DestroyWindow());
        EXPECT_EQ(GetLastError(), ERROR_WINDOW_OF_OTHER_THREAD);
        // Posted last, after the command, so the command is still handled before the window
        // closes.
        EXPECT_TRUE(PostMessage(hWnd, WM_CLOSE, 0, 0));
    });
    // The loop runs here until the window closes. The other thread must already be started,
    // because its WM_CLOSE is what ends the loop.
    EXPECT_EQ(app.RunOnCallingThread(), 0);
    other.join();

    const std::string expected = "command line []\n"
                                 "command 1 1 2 on the window's thread\n"
                                 "command 2 5 -7 on the window's thread\n"
                                 "destroy\n"
                                 "post nc destroy\n"
                                 "exit without main window\n";
    EXPECT_EQ(Log(), expected);
    // The window is gone: its handle with it, and its endpoint.
    EXPECT_FALSE(std::filesystem::exists(Endpoint()));
    LRESULT lResult = 0;
    EXPECT_FALSE(SendMessageToWindowClass(kClass, WM_APP, 0, 0, &lResult, 1000));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowHostTest, MessagesToAWindowThatIsGoneFail)
{
    RunInChild([] { RunGoneWindowTest(); });
}

void WindowHostTest::RunGoneWindowTest()
{
    // A plain CWnd does not delete itself, unlike CRecordingWnd, so the test deletes it after the
    // window is destroyed.
    auto* pWnd = new CWnd;
    ASSERT_TRUE(pWnd->CreateEx(0, kClass, "", 0, 0, 0, 0, 0, nullptr, nullptr)) << GetLastError();
    // Copied because m_hWnd becomes null on destruction, while the checks below need the old
    // value.
    const HWND hWnd = pWnd->m_hWnd;
    EXPECT_TRUE(IsWindow(hWnd));
    // WM_CLOSE sent on the window's thread: the default handling destroys it at once.
    EXPECT_EQ(SendMessage(hWnd, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(pWnd->m_hWnd, nullptr);
    delete pWnd;
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_EQ(SendMessage(hWnd, WM_APP, 0, 0), 0);
    // A result of 0 could also come from a handler, so the last error is what proves the failure.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessage(hWnd, WM_APP, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowHostTest, ClassNamesThatCannotNameAnEndpoint)
{
    // The class name becomes part of the endpoint's file name, so a name that is empty, holds a
    // slash, is ".." or is very long must be refused.
    for (const std::string& name : {std::string(), std::string("a/b"), std::string(".."), std::string(200, 'x')}) {
        CWnd wnd;
        EXPECT_FALSE(wnd.CreateEx(0, name.c_str(), "", 0, 0, 0, 0, 0, nullptr, nullptr)) << name;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << name;
    }
}

TEST_F(WindowHostTest, EndpointServesOtherProcessesWithTheAllowedMessagesOnly)
{
    const pid_t pid = StartWindowedChild();

    LRESULT lResult = 0;
    ASSERT_TRUE(SendMessageToWindowClass(kClass, WM_APP, 0, 0, &lResult, 30000)) << GetLastError();
    // The status queries made while the child started are not counted as commands.
    EXPECT_EQ(lResult, 100);
    EXPECT_TRUE(PostMessageToWindowClass(kClass, WM_APP + 2, 5, -7, 30000));
    ASSERT_TRUE(SendMessageToWindowClass(kClass, WM_APP + 1, 40, 2, &lResult, 30000));
    // OnCommand returns the sum of its parameters, 40 + 2, so both of them and the result crossed
    // the process border intact.
    EXPECT_EQ(lResult, 42);

    // Nothing outside WM_APP..WM_APP+6 is taken from outside.
    for (UINT message : {WM_CLOSE, WM_QUERYENDSESSION, WM_USER, WM_APP - 1, WM_APP + 7}) {
        // WM_APP - 1 and WM_APP + 7 lie directly outside the accepted range. The error must differ
        // from the one for a window that does not exist.
        EXPECT_FALSE(SendMessageToWindowClass(kClass, message, 0, 0, &lResult, 30000)) << message;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << message;
    }
    // One window of a class per named-object folder: a second program cannot start.
    const pid_t second = ForkChild([] {
        g_log.clear();
        CTestApp app;
        char szProgram[] = "prog";
        char* argv[] = {szProgram, nullptr};
        return AfxWinMain(1, argv);
    });
    // InitInstance returned FALSE, which AfxWinMain turns into exit code 1. ExitInstance still ran
    // and wrote the log.
    EXPECT_EQ(WaitChild(second), 1);
    // Read now, because the first program replaces the file when it ends. 183 is
    // ERROR_ALREADY_EXISTS.
    EXPECT_EQ(Log(), "command line []\ncreate failed 183\nexit without main window\n");

    // The operators' tool.
    const std::string tool = BuiltProgram("tools/lxwndmsg");
    CProgramRun run = RunProgram({tool, kClass, "WM_APP"});
    EXPECT_EQ(run.status, 0) << run.err;
    // 100 plus the two commands handled above, since neither the refused messages nor the second
    // program reached OnCommand.
    EXPECT_EQ(run.out, "102\n");
    // 0x10 is WM_CLOSE, which the endpoint refuses from outside, so the tool exits with 1. A
    // missing message argument gives 2 instead.
    run = RunProgram({tool, kClass, "0x10"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "lxwndmsg: LXTestWnd: permission denied (5)\n");
    run = RunProgram({tool, "NoSuchWnd", "WM_APP"});
    EXPECT_EQ(run.status, 1);
    run = RunProgram({tool, kClass});
    EXPECT_EQ(run.status, 2);
    // A stop as the server gets it: posted, after which the window closes itself.
    run = RunProgram({tool, "--post", kClass, "WM_APP+6"});
    EXPECT_EQ(run.status, 0) << run.err;
    // A posted message has no result to print.
    EXPECT_EQ(run.out, "");

    EXPECT_EQ(WaitChild(pid), 0);
    const std::string expected = "command line [/Simulate]\n"
                                 "command 2 5 -7 on the window's thread\n"
                                 "command 1 40 2 on the window's thread\n"
                                 "destroy\n"
                                 "post nc destroy\n"
                                 "exit without main window\n";
    EXPECT_EQ(Log(), expected);
    EXPECT_FALSE(std::filesystem::exists(Endpoint()));
}

// What the window host logs from a signal that ends the session to the process's end.
constexpr const char* kSessionEndLog = "query end of session 0\n"
                                       "end of session 1 0\n"
                                       "destroy\n"
                                       "post nc destroy\n"
                                       "exit without main window\n";

TEST_F(WindowHostTest, SigtermEndsTheSession)
{
    const pid_t pid = StartWindowedChild();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    // Exit code 0 shows that the process left through its loop and was not killed by the signal.
    EXPECT_EQ(WaitChild(pid), 0);
    const std::string expected = "command line [/Simulate]\n"
                                 + std::string(kSessionEndLog);
    EXPECT_EQ(Log(), expected);
}

TEST_F(WindowHostTest, SigintEndsTheSessionToo)
{
    const pid_t pid = StartWindowedChild();
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_EQ(WaitChild(pid), 0);
    EXPECT_NE(Log().find("end of session 1 0\n"), std::string::npos) << Log();
}

TEST_F(WindowHostTest, WithAControlHandlerTheServiceSignalsBecomeControlsAndSigpwrEndsTheSession)
{
    const pid_t pid = StartWindowedChild(true);
    // One at a time, each until the window has it (the status counts the commands).
    int nCommands = 0;
    // The signals arrive as controls 2, 3 and 4. Each is logged as command 1, because the handler
    // posts them all as WM_APP + 1.
    for (const int nSignal : {SIGUSR1, SIGUSR2, SIGHUP}) {
        ASSERT_EQ(kill(pid, nSignal), 0);
        ++nCommands;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        LRESULT lResult = 0;
        // The signal is handled some time after kill returns, so the status is asked until it
        // shows the new count, 101 after the first signal and 103 after the third.
        while (!SendMessageToWindowClass(kClass, WM_APP, 0, 0, &lResult, 10000) || lResult != 100 + nCommands) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "signal " << nSignal;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // SIGPWR is not passed to the handler even though one is set, so the log shows no fourth
    // command before the session ends.
    ASSERT_EQ(kill(pid, SIGPWR), 0);
    EXPECT_EQ(WaitChild(pid), 0);
    const std::string expected = "command line [/Simulate]\n"
                                 "command 1 2 0 on the window's thread\n" // SERVICE_CONTROL_PAUSE
                                 "command 1 3 0 on the window's thread\n" // SERVICE_CONTROL_CONTINUE
                                 "command 1 4 0 on the window's thread\n" // SERVICE_CONTROL_INTERROGATE
                                 + std::string(kSessionEndLog);
    EXPECT_EQ(Log(), expected);
}

} // namespace
