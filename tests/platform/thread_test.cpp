/*
 * Runs thread objects, message queues and thread timers on real threads and compares what happened
 * with fixed logs, exit codes and counts. Two thread classes, one derived from the other, write
 * their handler calls into a shared locked log, which is read after the thread has been waited for
 * or joined. The queue and timer tests run inside a std::thread of their own, because a queue and
 * its pending quit belong to the calling thread and must not reach the test runner's. A thread
 * object that deletes itself is watched through a duplicated handle, taken while its thread is
 * still suspended.
 */
#include "platform/objects/Wait.h"
#include "platform/threads/WinThread.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
// Milliseconds allowed for a wait that should succeed, so that a hung thread becomes a failed
// expectation instead of a stalled run.
constexpr DWORD kLong = 10000;

// The distance from WM_APP is used as a value too: the range test posts m - WM_APP as wParam, so
// MSG_D arrives with 4.
constexpr UINT MSG_A = WM_APP + 1;
constexpr UINT MSG_B = WM_APP + 2;
constexpr UINT MSG_C = WM_APP + 3;
constexpr UINT MSG_D = WM_APP + 4;
constexpr UINT MSG_SWALLOWED = WM_APP + 5;
constexpr UINT MSG_QUIT_WITH = WM_APP + 6;

// What the test threads saw, in order, across threads.
class CLog {
public:
    void Add(std::string s)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_v.push_back(std::move(s));
    }
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        // The copy is made while the lock is held, so the caller can compare it without holding
        // anything.
        return m_v;
    }

private:
    std::mutex m_mtx;
    std::vector<std::string> m_v;
};

class CBaseThread : public CWinThread {
public:
    explicit CBaseThread(CLog& log) : m_log(log) {}
    BOOL InitInstance() override { return TRUE; }
    void OnA(WPARAM w, LPARAM) { m_log.Add("base A" + std::to_string(w)); }
    void OnB(WPARAM w, LPARAM) { m_log.Add("base B" + std::to_string(w)); }
    // Runs on the thread that dispatches the message, so the quit lands in that thread's own
    // queue, and w becomes the code its loop ends with.
    void OnQuitWith(WPARAM w, LPARAM) { PostQuitMessage(static_cast<int>(w)); }

protected:
    // Only a reference: the log has to outlive the thread object, whose derived destructor still
    // writes to it.
    CLog& m_log;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseThread, CWinThread)
    ON_THREAD_MESSAGE(MSG_A, OnA)
    ON_THREAD_MESSAGE(MSG_B, OnB)
    ON_THREAD_MESSAGE(MSG_QUIT_WITH, OnQuitWith)
END_MESSAGE_MAP()

class CDerivedThread : public CBaseThread {
public:
    using CBaseThread::CBaseThread;
    ~CDerivedThread() override { m_log.Add("deleted"); }
    void OnA(WPARAM w, LPARAM) { m_log.Add("derived A" + std::to_string(w)); }
    void OnC(WPARAM w, LPARAM) { m_log.Add("derived C" + std::to_string(w)); }
    // Has to stay silent: the map lists OnC for the same message first, and the first matching
    // entry wins.
    void OnC2(WPARAM, LPARAM) { m_log.Add("second C entry"); }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == MSG_SWALLOWED) {
            m_log.Add("swallowed");
            // TRUE ends the message here, before the maps are searched; other messages take the
            // base class's way.
            return TRUE;
        }
        return CBaseThread::PreTranslateMessage(pMsg);
    }
    int ExitInstance() override
    {
        // Relies on the base giving the same value on both calls: a quit with 40 logs "exit 40"
        // and makes the thread's exit code 41.
        m_log.Add("exit " + std::to_string(CBaseThread::ExitInstance()));
        return CBaseThread::ExitInstance() + 1;
    }

    DECLARE_MESSAGE_MAP()
};

// MSG_A is found here and hides the base entry, while MSG_B is missing here and falls through to
// the map of CBaseThread.
BEGIN_MESSAGE_MAP(CDerivedThread, CBaseThread)
    ON_THREAD_MESSAGE(MSG_C, OnC)
    ON_THREAD_MESSAGE(MSG_A, OnA)
    ON_THREAD_MESSAGE(MSG_C, OnC2)
END_MESSAGE_MAP()

HANDLE DuplicateOf(HANDLE h)
{
    // A duplicate has a lifetime of its own, so it can still be waited on after the thread object
    // has gone. The caller must close it.
    HANDLE hDup = nullptr;
    EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &hDup, 0, FALSE, DUPLICATE_SAME_ACCESS));
    return hDup;
}

// Takes over the handle and closes it. The exit code is asked for after the wait, since a running
// thread has none to give yet.
DWORD WaitAndClose(HANDLE h)
{
    EXPECT_EQ(WaitForSingleObject(h, kLong), WAIT_OBJECT_0);
    DWORD dwCode = 0;
    EXPECT_TRUE(GetExitCodeThread(h, &dwCode));
    CloseHandle(h);
    return dwCode;
}
} // namespace

TEST(ThreadObjects, KeepPostsMadeBeforeTheThreadRunsAndDispatchThroughTheMaps)
{
    CLog log;
    auto* pThread = new CDerivedThread(log); // deletes itself at the end
    // No thread exists yet, so the object itself must keep these two posts and deliver them ahead
    // of those made after CreateThread.
    ASSERT_TRUE(pThread->PostThreadMessage(MSG_A, 1, 0));
    ASSERT_TRUE(pThread->PostThreadMessage(MSG_B, 2, 0));
    ASSERT_TRUE(pThread->CreateThread(CREATE_SUSPENDED));
    // While the thread is suspended the object cannot delete itself, so the handle and the id are
    // copied now for use after its end.
    HANDLE hThread = DuplicateOf(pThread->m_hThread);
    const DWORD dwId = pThread->m_nThreadID;
    ASSERT_TRUE(PostThreadMessage(dwId, MSG_C, 3, 0));
    ASSERT_TRUE(pThread->PostThreadMessage(MSG_SWALLOWED, 0, 0));
    ASSERT_TRUE(pThread->PostThreadMessage(MSG_D, 4, 0)); // in no map: goes nowhere
    ASSERT_TRUE(pThread->PostThreadMessage(MSG_QUIT_WITH, 40, 0));
    // The result is the suspend count before the call, 1 for a thread created suspended. From here
    // on pThread may be dangling and is not used again.
    EXPECT_EQ(pThread->ResumeThread(), 1u);
    EXPECT_EQ(WaitAndClose(hThread), 41u);
    EXPECT_EQ(log.Get(), (std::vector<std::string>{"derived A1", "base B2", "derived C3", "swallowed", "exit 40",
                                                   "deleted"}));
    // The thread and its queue are gone.
    EXPECT_FALSE(PostThreadMessage(dwId, MSG_A, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(ThreadObjects, FailedInitialisationRunsTheExitStepAndKeepsAnObjectNotAutoDeleting)
{
    struct CFailing : CWinThread {
        BOOL InitInstance() override { return FALSE; }
        int ExitInstance() override { return 5; }
    } thread;
    // The object lives on the stack, so deleting itself would free memory that never came from
    // new.
    thread.m_bAutoDelete = FALSE;
    ASSERT_TRUE(thread.CreateThread());
    EXPECT_EQ(WaitForSingleObject(thread.m_hThread, kLong), WAIT_OBJECT_0);
    DWORD dwCode = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &dwCode));
    EXPECT_EQ(dwCode, 5u);
    EXPECT_FALSE(thread.PostThreadMessage(MSG_A, 0, 0));
    EXPECT_FALSE(thread.CreateThread()); // one thread per object
}

TEST(Queues, RangeCallsTakeOnlyTheirMessagesAndLeaveTheOthersInOrder)
{
    std::thread([] {
        const DWORD dwSelf = GetCurrentThreadId();
        for (UINT m : {MSG_A, MSG_B, MSG_C, MSG_B, MSG_D})
            ASSERT_TRUE(PostThreadMessage(dwSelf, m, m - WM_APP, 0));
        // The quit is held apart from the posted messages: MSG_C, posted later below, is still
        // delivered before it.
        PostQuitMessage(9);
        MSG msg;
        ASSERT_TRUE(PeekMessage(&msg, nullptr, MSG_B, MSG_C, PM_REMOVE));
        EXPECT_EQ(msg.message, MSG_B);
        ASSERT_TRUE(PeekMessage(&msg, nullptr, MSG_D, MSG_D, PM_NOREMOVE));
        EXPECT_EQ(msg.wParam, 4u);
        // The quit is not in the range: it stays for the loop.
        while (PeekMessage(&msg, nullptr, MSG_C, MSG_C, PM_REMOVE))
            EXPECT_EQ(msg.message, MSG_C);
        // Of A, B, C, B, D the calls above took the first B and then C, and left D in place. A, B,
        // D remain, and this post goes behind them.
        ASSERT_TRUE(PostThreadMessage(dwSelf, MSG_C, 30, 0));
        std::vector<UINT> seen;
        while (GetMessage(&msg, nullptr, 0, 0))
            seen.push_back(msg.message);
        EXPECT_EQ(seen, (std::vector<UINT>{MSG_A, MSG_B, MSG_D, MSG_C})); // posts before the quit
        EXPECT_EQ(msg.message, WM_QUIT);
        EXPECT_EQ(msg.wParam, 9u);
        // GetMessage returned 0 for the quit and used it up, so it is not reported a second time.
        EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(GetMessage(&msg, reinterpret_cast<HWND>(1), 0, 0), -1);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    }).join();
}

namespace {
std::atomic<int> g_nTicks{0};
std::atomic<int> g_nForged{0};
void OnTick(HWND, UINT uMsg, UINT_PTR uId, DWORD)
{
    EXPECT_EQ(uMsg, WM_TIMER);
    // Killing the timer in its third call keeps the count at exactly 3, and the quit then ends the
    // loop that dispatched it.
    if (++g_nTicks == 3) {
        EXPECT_TRUE(KillTimer(nullptr, uId));
        PostQuitMessage(0);
    }
}
// Counts calls that must not happen; the test expects it to stay 0.
void OnForgedTimer(HWND, UINT, UINT_PTR, DWORD) { ++g_nForged; }
} // namespace

TEST(Queues, ThreadTimersPostWmTimerUntilKilled)
{
    std::thread([] {
        MSG msg;
        // A timer that is replaced, and one that is killed, never fire.
        const UINT_PTR uKilled = SetTimer(nullptr, 0, 10, &OnForgedTimer);
        ASSERT_NE(uKilled, 0u);
        EXPECT_TRUE(KillTimer(nullptr, uKilled));
        EXPECT_FALSE(KillTimer(nullptr, uKilled));
        const UINT_PTR uId = SetTimer(nullptr, 0, 20, &OnForgedTimer);
        // Passing the id of a running timer replaces its procedure and keeps the id, so OnTick
        // runs where OnForgedTimer was set.
        EXPECT_EQ(SetTimer(nullptr, uId, 20, &OnTick), uId);
        EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE)); // not yet due
        // A posted WM_TIMER naming a procedure of no running timer calls nothing.
        PostThreadMessage(GetCurrentThreadId(), WM_TIMER, 77, reinterpret_cast<LPARAM>(&OnForgedTimer));
        int nTimerMessages = 0;
        while (GetMessage(&msg, nullptr, 0, 0)) {
            // The message posted by hand carries 77, not the timer's id, so it is not counted, but
            // it is still dispatched like the others.
            if (msg.message == WM_TIMER && msg.wParam == uId)
                ++nTimerMessages;
            DispatchMessage(&msg);
        }
        EXPECT_EQ(nTimerMessages, 3);
    }).join();
    EXPECT_EQ(g_nTicks, 3);
    EXPECT_EQ(g_nForged, 0);
}

namespace {
UINT Worker(LPVOID pv)
{
    EXPECT_NE(AfxGetThread(), nullptr);
    // The parameter comes back as the exit code, so the 23 given at the start shows that it passed
    // through the thread intact.
    return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(pv));
}
} // namespace

TEST(ThreadObjects, WorkerThreadsRunTheirFunctionAndDeleteThemselves)
{
    // Started suspended so that the priority and the handle can be read before the worker runs and
    // deletes itself.
    CWinThread* pThread = AfxBeginThread(&Worker, reinterpret_cast<LPVOID>(23), THREAD_PRIORITY_BELOW_NORMAL, 0,
                                         CREATE_SUSPENDED);
    ASSERT_NE(pThread, nullptr);
    EXPECT_EQ(pThread->GetThreadPriority(), THREAD_PRIORITY_BELOW_NORMAL);
    HANDLE hThread = DuplicateOf(pThread->m_hThread);
    pThread->ResumeThread();
    EXPECT_EQ(WaitAndClose(hThread), 23u);
    EXPECT_EQ(AfxGetThread(), nullptr);
}

TEST(ThreadObjects, RunOnTheCallingThreadTakesOverEarlierPosts)
{
    CLog log;
    std::thread([&] {
        // The thread already has a queue with a post in it when the object starts serving it.
        ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), MSG_B, 1, 0));
        CBaseThread app(log);
        // Posted before the object serves a thread, yet it must come after MSG_B, which was
        // already in the thread's queue: the log reads "base B1", "base A2".
        app.PostThreadMessage(MSG_A, 2, 0);
        const int nCode = [&] {
            app.PostThreadMessage(MSG_QUIT_WITH, 6, 0);
            return app.RunOnCallingThread();
        }();
        EXPECT_EQ(nCode, 6);
        EXPECT_EQ(app.m_nThreadID, GetCurrentThreadId());
        // A zero timeout only asks for the state: a thread's handle is signalled when the thread
        // ends, and this one is making the call.
        EXPECT_EQ(WaitForSingleObject(app.m_hThread, 0), WAIT_TIMEOUT); // this thread still runs
    }).join();
    EXPECT_EQ(log.Get(), (std::vector<std::string>{"base B1", "base A2"}));
}
