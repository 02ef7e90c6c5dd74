// Thread message queues: the FIFO of messages posted to a thread, its thread timers, and the
// loop that waits for them while it serves the readiness of the thread's sockets.
//
// Posted messages are kept in order; a call with a message range takes the first message in
// the range and leaves the others where they are. WM_QUIT from PostQuitMessage comes after
// the posted messages in range, and WM_TIMER of a due timer after that; both are returned
// only by a call whose range holds them (or that has no range), so a range call meant for
// other messages never takes the quit. GetMessage waits in poll(2) on the queue's eventfd,
// the sockets the queue watches and the next timer; while it waits, and once before it
// returns each message, it dispatches the readiness of those sockets
// (CAsyncSocket::HandleReadiness), so sockets and messages are served in turn.
#pragma once

#include "platform/sockets/SocketNotifier.h"
#include "platform/base/WinError.h"
#include "platform/base/WinTypes.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
};
using LPMSG = MSG*;

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

inline constexpr UINT USER_TIMER_MINIMUM = 10;
inline constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

class CMessageQueue : public CSocketNotifier, public std::enable_shared_from_this<CMessageQueue> {
public:
    // A queue whose descriptor cannot be made is not valid (Error() tells why); posts to it
    // are kept, but no thread can wait on it.
    CMessageQueue();
    ~CMessageQueue() override;
    CMessageQueue(const CMessageQueue&) = delete;
    CMessageQueue& operator=(const CMessageQueue&) = delete;

    bool IsValid() const { return m_fdWake >= 0; }
    DWORD Error() const { return m_dwError; }

    // The calling thread's queue, made and registered under the thread's id on first use.
    static std::shared_ptr<CMessageQueue> Current();
    // The calling thread's queue when it has one, else null.
    static std::shared_ptr<CMessageQueue> CurrentIfAny();
    // Makes pQueue the calling thread's queue (a thread object's queue, when its thread starts).
    static void SetCurrent(std::shared_ptr<CMessageQueue> pQueue);
    // Closes the calling thread's queue at the thread's end: its messages go, later posts fail.
    static void EndCurrent();
    // The queue registered under a thread id, or null.
    static std::shared_ptr<CMessageQueue> FromThreadId(DWORD dwThreadId);
    // Posts to dwThreadId reach this queue from now on (the queue must be owned by a shared_ptr).
    void RegisterThreadId(DWORD dwThreadId);

    // From any thread. FALSE with ERROR_INVALID_THREAD_ID once the queue is closed.
    BOOL Post(UINT message, WPARAM wParam, LPARAM lParam);
    // Moves the messages posted so far to pTarget and forwards every later post there.
    void ForwardTo(std::shared_ptr<CMessageQueue> pTarget);

    // The rest only from the thread the queue serves.
    void PostQuit(int nExitCode);
    // 0 for WM_QUIT, 1 for any other message, -1 when the queue cannot be waited on.
    int Get(MSG* pMsg, UINT wMsgFilterMin, UINT wMsgFilterMax);
    bool Peek(MSG* pMsg, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
    bool KillTimer(UINT_PTR uIDEvent);
    // TRUE when the queue runs a timer with this id and procedure.
    bool IsTimer(UINT_PTR uIDEvent, TIMERPROC lpTimerFunc) const;
    // For a call that blocks on its own descriptor and also watches the queue: readable once
    // something was posted after the last ConsumeWake().
    int WakeFd() const { return m_fdWake; }
    void ConsumeWake();

    void WatchSocket(CAsyncSocket* pSocket) override;
    void UnwatchSocket(CAsyncSocket* pSocket) override;
    void SocketInterestChanged(CAsyncSocket*) override {}

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        UINT_PTR id;
        UINT uElapse;
        TIMERPROC proc;
        Clock::time_point due;
    };
    struct Watch {
        CAsyncSocket* pSocket;
        std::uint64_t serial;
    };

    void Wake();
    void Close();
    bool Take(MSG* pMsg, UINT wMin, UINT wMax, bool bRemove);
    // Milliseconds until the next timer is due (0 when one is), -1 without timers.
    int MsToNextTimer() const;
    // Waits up to nTimeoutMs for a post, and dispatches the readiness of watched sockets.
    void WaitAndDispatch(int nTimeoutMs);

    int m_fdWake;
    // A post has written m_fdWake since the last ConsumeWake that read it: later posts leave
    // the descriptor alone, and ConsumeWake reads it only then (a thread serving a socket
    // goes round its loop once for each piece it receives). Written by posts under m_mtx.
    std::atomic<bool> m_bWakePending{false};
    DWORD m_dwError = 0;

    std::mutex m_mtx;  // guards what other threads touch: the posts, the quit, the forwarding
    std::deque<MSG> m_posted;
    bool m_bQuit = false;
    int m_nQuitCode = 0;
    bool m_bClosed = false;
    std::shared_ptr<CMessageQueue> m_pForward;
    DWORD m_dwThreadId = 0;

    std::vector<Timer> m_timers;
    UINT_PTR m_uNextTimerId = 0;
    std::vector<Watch> m_watches;
    std::uint64_t m_uNextSerial = 0;
};

// The Windows calls over the calling thread's queue.
// Posts to the thread with that id; FALSE with ERROR_INVALID_THREAD_ID when it has no queue
// (a thread that has made no queue call yet, or one that has ended). A thread posting to
// itself gets its queue.
BOOL PostThreadMessage(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
// hWnd must be NULL (thread messages); else -1 (GetMessage) or FALSE with
// ERROR_INVALID_WINDOW_HANDLE. Both 0 as the range means every message.
BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
void PostQuitMessage(int nExitCode);
// A thread timer (hWnd NULL): WM_TIMER with wParam = the id and lParam = the procedure.
// nIDEvent naming a running timer of the thread replaces that timer; otherwise a new id is
// returned (never 0). The elapse is clamped to USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);
// Nothing to translate here; FALSE.
BOOL TranslateMessage(const MSG* lpMsg);
// Calls the procedure of a WM_TIMER when it is one of the thread's running timers; other
// thread messages have no window to go to.
LRESULT DispatchMessage(const MSG* lpMsg);
