/*
 * Gives a thread a message queue built on an eventfd and poll, and the Win32-style message and
 * timer functions on top of it. Other threads find a queue through a registry of weak pointers and
 * post under m_mtx, which guards the posted messages, the quit state, the forwarding target and
 * the closed flag. Timers and socket watches are used without the lock, so they belong to the
 * owning thread. A post makes the eventfd readable, which ends the owner's poll in
 * WaitAndDispatch; Get then looks again, taking posted messages first, then quit, then due timers.
 */
#include "platform/threads/MessageQueue.h"

#include "platform/sockets/AsyncSocket.h"
#include "platform/threads/ThreadObject.h"
#include "platform/base/Time.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>

namespace {
// The queues by thread id. Never destroyed: threads that outlive main may still post.
class CQueueRegistry {
public:
    void Set(DWORD id, const std::shared_ptr<CMessageQueue>& p)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_map[id] = p;
    }
    void Remove(DWORD id, const CMessageQueue* p)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        auto it = m_map.find(id);
        // Removed only while the entry still leads to p, since Set may have put another queue
        // under the same id meanwhile.
        if (it != m_map.end() && it->second.lock().get() == p)
            m_map.erase(it);
    }
    // Null for an unknown id and for a queue already destroyed. The pointer returned keeps the
    // queue alive while the caller posts to it.
    std::shared_ptr<CMessageQueue> Find(DWORD id)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        auto it = m_map.find(id);
        return it == m_map.end() ? nullptr : it->second.lock();
    }

private:
    std::mutex m_mtx;
    std::unordered_map<DWORD, std::weak_ptr<CMessageQueue>> m_map;
};

CQueueRegistry& Registry()
{
    static CQueueRegistry* s_pRegistry = new CQueueRegistry;
    return *s_pRegistry;
}

// The calling thread's queue; closed when the thread's thread-local storage goes, for the
// threads whose end this layer does not see.
struct CurrentQueueSlot {
    std::shared_ptr<CMessageQueue> p;
    // The body runs before p is destroyed, so EndCurrent still finds the queue to close.
    ~CurrentQueueSlot() { CMessageQueue::EndCurrent(); }
};
thread_local CurrentQueueSlot t_queue;

// Both bounds are included; 0 and 0 together mean no filter.
bool InRange(UINT message, UINT wMin, UINT wMax)
{
    return (wMin == 0 && wMax == 0) || (message >= wMin && message <= wMax);
}
} // namespace

// When eventfd fails, the error is kept for Get to report. Non-blocking, so that a read of a count
// already at 0 returns at once instead of hanging the thread.
CMessageQueue::CMessageQueue() : m_fdWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_fdWake < 0)
        m_dwError = ErrnoToWin32(errno);
}

CMessageQueue::~CMessageQueue()
{
    if (m_fdWake >= 0)
        close(m_fdWake);
}

std::shared_ptr<CMessageQueue> CMessageQueue::Current()
{
    if (!t_queue.p) {
        t_queue.p = std::make_shared<CMessageQueue>();
        // Done here and not in the constructor, because shared_from_this needs a shared_ptr that
        // already owns the queue.
        t_queue.p->RegisterThreadId(GetCurrentThreadId());
    }
    return t_queue.p;
}

std::shared_ptr<CMessageQueue> CMessageQueue::CurrentIfAny() { return t_queue.p; }

// Only swaps the pointer: the queue replaced is not closed and the new one is not registered here.
void CMessageQueue::SetCurrent(std::shared_ptr<CMessageQueue> pQueue) { t_queue.p = std::move(pQueue); }

void CMessageQueue::EndCurrent()
{
    if (t_queue.p) {
        // Closed explicitly, as other threads may still hold the queue from FromThreadId; their
        // posts then fail instead of piling up unread.
        t_queue.p->Close();
        t_queue.p.reset();
    }
}

std::shared_ptr<CMessageQueue> CMessageQueue::FromThreadId(DWORD dwThreadId) { return Registry().Find(dwThreadId); }

void CMessageQueue::RegisterThreadId(DWORD dwThreadId)
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_dwThreadId = dwThreadId;
    }
    // Called after m_mtx is released, so that the registry's lock is not taken inside the queue's;
    // Close keeps to the same rule.
    Registry().Set(dwThreadId, shared_from_this());
}

// Under m_mtx, after the post is queued. The flag is set after the write: whoever sees it set
// will find the descriptor readable or, when a ConsumeWake read it meanwhile, the post queued
// (ConsumeWake is followed by a look at the queue before any wait).
void CMessageQueue::Wake()
{
    // A wake not yet consumed serves this post too, so a burst of posts costs one write.
    if (m_bWakePending.load())
        return;
    const std::uint64_t one = 1;
    // Fails only when the counter would overflow, and then the queue is readable anyway.
    [[maybe_unused]] ssize_t n = write(m_fdWake, &one, sizeof one);
    m_bWakePending.store(true);
}

void CMessageQueue::ConsumeWake()
{
    if (!m_bWakePending.load())
        return;
    m_bWakePending.store(false);
    std::uint64_t value;
    // One read takes the whole count, however many writes made it up. The count may already be 0,
    // when an earlier read took a write whose flag was set only afterwards.
    [[maybe_unused]] ssize_t n = read(m_fdWake, &value, sizeof value);
}

BOOL CMessageQueue::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<CMessageQueue> pForward;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (m_bClosed) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return FALSE;
        }
        pForward = m_pForward;
        if (!pForward) {
            m_posted.push_back(MSG{nullptr, message, wParam, lParam, GetTickCount()});
            if (IsValid())
                Wake();
            return TRUE;
        }
    }
    // Runs with this queue's lock released; the local copy keeps the target alive.
    return pForward->Post(message, wParam, lParam);
}

// Holds the lock throughout, so that a concurrent post waits and then follows the moved messages
// into the target, keeping the order. The target must be another queue, because its own lock is
// taken inside this one. Moved messages get a new time from the target's Post.
void CMessageQueue::ForwardTo(std::shared_ptr<CMessageQueue> pTarget)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    for (const MSG& msg : m_posted)
        pTarget->Post(msg.message, msg.wParam, msg.lParam);
    m_posted.clear();
    if (m_bQuit)
        pTarget->PostQuit(m_nQuitCode);
    m_bQuit = false;
    m_pForward = std::move(pTarget);
}

void CMessageQueue::Close()
{
    DWORD dwThreadId;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        // Set under the same lock as the clearing, so no post can slip in behind it.
        m_bClosed = true;
        m_posted.clear();
        dwThreadId = m_dwThreadId;
    }
    // An id of 0 stands for a queue that was not registered.
    if (dwThreadId != 0)
        Registry().Remove(dwThreadId, this);
    m_timers.clear();
    m_watches.clear();
}

void CMessageQueue::PostQuit(int nExitCode)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    // A flag and not a queued message: repeated calls merge into one WM_QUIT that carries the last
    // exit code.
    m_bQuit = true;
    m_nQuitCode = nExitCode;
    if (IsValid())
        Wake();
}

bool CMessageQueue::Take(MSG* pMsg, UINT wMin, UINT wMax, bool bRemove)
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        // The oldest message in the range is taken, even from behind others that do not match;
        // those keep their places.
        auto it = std::find_if(m_posted.begin(), m_posted.end(),
                               [&](const MSG& msg) { return InRange(msg.message, wMin, wMax); });
        if (it != m_posted.end()) {
            *pMsg = *it;
            if (bRemove)
                m_posted.erase(it);
            return true;
        }
        // Reached only when no posted message matches, so matching work already queued is handed
        // out before the quit.
        if (m_bQuit && InRange(WM_QUIT, wMin, wMax)) {
            *pMsg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m_nQuitCode), 0, GetTickCount()};
            if (bRemove)
                m_bQuit = false;
            return true;
        }
    }
    // WM_TIMER is made up on demand from the timer list and does not wait among the posted
    // messages.
    if (m_timers.empty() || !InRange(WM_TIMER, wMin, wMax))
        return false;
    auto itDue = std::min_element(m_timers.begin(), m_timers.end(),
                                  [](const Timer& a, const Timer& b) { return a.due < b.due; });
    const Clock::time_point now = Clock::now();
    if (itDue->due > now)
        return false;
    *pMsg = MSG{nullptr, WM_TIMER, itDue->id, reinterpret_cast<LPARAM>(itDue->proc), GetTickCount()};
    // Counted from now and not from the old due time, so missed periods are not made up: a 100 ms
    // timer due at 1000 but taken at 1350 is next due at 1450. A look without removal leaves it
    // due.
    if (bRemove)
        itDue->due = now + std::chrono::milliseconds(itDue->uElapse);
    return true;
}

int CMessageQueue::MsToNextTimer() const
{
    if (m_timers.empty())
        return -1;
    auto itDue = std::min_element(m_timers.begin(), m_timers.end(),
                                  [](const Timer& a, const Timer& b) { return a.due < b.due; });
    // Rounded up, so that with 0.4 ms left poll waits 1 ms instead of returning at once over and
    // over until the timer is due.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(itDue->due - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, USER_TIMER_MAXIMUM));
}

int CMessageQueue::Get(MSG* pMsg, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    if (!IsValid()) {
        SetLastError(m_dwError);
        return -1;
    }
    // Sockets get a turn without waiting on each call; otherwise a queue that always has a message
    // ready would return below and never poll them.
    if (!m_watches.empty())
        WaitAndDispatch(0);
    for (;;) {
        // Must come before Take: a post after this point is either found by Take or leaves a new
        // wake for the poll.
        ConsumeWake();
        // WM_QUIT gives 0, which ends the usual message loop.
        if (Take(pMsg, wMsgFilterMin, wMsgFilterMax, true))
            return pMsg->message == WM_QUIT ? 0 : 1;
        WaitAndDispatch(MsToNextTimer());
    }
}

// Does not wait, serves no sockets and leaves a pending wake for the next ConsumeWake.
bool CMessageQueue::Peek(MSG* pMsg, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    return Take(pMsg, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0);
}

void CMessageQueue::WaitAndDispatch(int nTimeoutMs)
{
    // The wake descriptor comes first, so the socket in polled[i] has its result in fds[i + 1].
    std::vector<pollfd> fds{pollfd{m_fdWake, POLLIN, 0}};
    std::vector<Watch> polled;
    for (const Watch& w : m_watches) {
        const UINT uInterest = w.pSocket->GetNotifyInterest();
        // Left out altogether, because poll reports hangups and errors even when no events are
        // asked for, and would keep returning for a socket that wants nothing.
        if (uInterest == 0)
            continue;
        // POLLRDHUP tells data that waits from the peer's close, so that readiness needs no
        // peek at the socket to be told apart.
        const short events = static_cast<short>(((uInterest & SOCKET_NOTIFY_READ) ? POLLIN | POLLRDHUP : 0) |
                                                ((uInterest & SOCKET_NOTIFY_WRITE) ? POLLOUT : 0));
        fds.push_back(pollfd{w.pSocket->m_hSocket, events, 0});
        polled.push_back(w);
    }
    // A timeout, a signal or a failure dispatches nothing; Get looks at the queue again
    // afterwards.
    if (poll(fds.data(), fds.size(), nTimeoutMs) <= 0)
        return;
    for (std::size_t i = 0; i < polled.size(); ++i) {
        const short revents = fds[i + 1].revents;
        if ((revents & (POLLIN | POLLRDHUP | POLLOUT | POLLHUP | POLLERR)) == 0)
            continue;
        // A callback may have closed or deleted this socket, or another one, meanwhile.
        const Watch& w = polled[i];
        // The serial is compared as well as the pointer, since a new socket may have been created
        // at the address of a deleted one.
        const bool bStillWatched = std::any_of(m_watches.begin(), m_watches.end(), [&](const Watch& x) {
            return x.pSocket == w.pSocket && x.serial == w.serial;
        });
        if (bStillWatched) {
            // Hangups and errors count as both readable and writable, so that either kind of
            // waiter learns of them. The last argument is true only for data without a close or
            // error: POLLIN with POLLRDHUP gives true, false, false.
            w.pSocket->HandleReadiness((revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) != 0,
                                       (revents & (POLLOUT | POLLHUP | POLLERR)) != 0,
                                       (revents & POLLIN) != 0 && (revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0);
        }
    }
}

// A nonzero id of a running timer restarts that timer with the new period and procedure. Any other
// id is not adopted: a new one is chosen, and the caller must use the one returned.
UINT_PTR CMessageQueue::SetTimer(UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    uElapse = std::clamp(uElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(uElapse);
    for (Timer& t : m_timers) {
        if (nIDEvent != 0 && t.id == nIDEvent) {
            t = Timer{nIDEvent, uElapse, lpTimerFunc, due};
            return nIDEvent;
        }
    }
    UINT_PTR id;
    do {
        // Skips 0 after a wrap, as SetTimer returns that for failure, and ids still in use.
        id = ++m_uNextTimerId;
    } while (id == 0 || std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.id == id; }));
    m_timers.push_back(Timer{id, uElapse, lpTimerFunc, due});
    return id;
}

bool CMessageQueue::KillTimer(UINT_PTR uIDEvent)
{
    auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.id == uIDEvent; });
    if (it == m_timers.end())
        return false;
    // No WM_TIMER can be left behind in the queue; one already taken is stopped by the IsTimer
    // check in DispatchMessage.
    m_timers.erase(it);
    return true;
}

bool CMessageQueue::IsTimer(UINT_PTR uIDEvent, TIMERPROC lpTimerFunc) const
{
    return std::any_of(m_timers.begin(), m_timers.end(),
                       [&](const Timer& t) { return t.id == uIDEvent && t.proc == lpTimerFunc; });
}

void CMessageQueue::WatchSocket(CAsyncSocket* pSocket)
{
    // Watching again replaces the old entry. The new serial makes WaitAndDispatch drop a readiness
    // it had polled for the old one.
    UnwatchSocket(pSocket);
    m_watches.push_back(Watch{pSocket, ++m_uNextSerial});
}

void CMessageQueue::UnwatchSocket(CAsyncSocket* pSocket)
{
    std::erase_if(m_watches, [&](const Watch& w) { return w.pSocket == pSocket; });
}

BOOL PostThreadMessage(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // A thread posting to itself has a queue from then on, as from any other queue call.
    std::shared_ptr<CMessageQueue> p =
        idThread == GetCurrentThreadId() ? CMessageQueue::Current() : CMessageQueue::FromThreadId(idThread);
    if (!p) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return p->Post(Msg, wParam, lParam);
}

BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    if (hWnd != nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        // Neither TRUE nor FALSE: a loop that tests only for nonzero would carry on after this
        // error.
        return -1;
    }
    return CMessageQueue::Current()->Get(lpMsg, wMsgFilterMin, wMsgFilterMax);
}

BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (hWnd != nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return CMessageQueue::Current()->Peek(lpMsg, wMsgFilterMin, wMsgFilterMax, wRemoveMsg) ? TRUE : FALSE;
}

void PostQuitMessage(int nExitCode) { CMessageQueue::Current()->PostQuit(nExitCode); }

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    if (hWnd != nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return CMessageQueue::Current()->SetTimer(nIDEvent, uElapse, lpTimerFunc);
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    if (hWnd != nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!CMessageQueue::Current()->KillTimer(uIDEvent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* lpMsg)
{
    // There are no window procedures here, so only a timer message that carries a procedure has
    // anything to call.
    if (lpMsg == nullptr || lpMsg->message != WM_TIMER || lpMsg->lParam == 0)
        return 0;
    // Only a running timer's own procedure is called, never an address a post made up.
    TIMERPROC proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
    if (!CMessageQueue::Current()->IsTimer(lpMsg->wParam, proc))
        return 0;
    proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
    return 0;
}
