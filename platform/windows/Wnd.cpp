/*
 * Gives windows their handles and brings messages to the window procedure on the thread that
 * created the window. Queue stores a message in the window's table entry and posts a notice to
 * that thread; its message loop hands the notice to DispatchWindowMessages, which takes the stored
 * messages, calls the window and answers the senders. A sender on another thread waits for that
 * answer, while one on the window's own thread calls the procedure directly. WindowProc searches
 * the message maps and falls back to DefWindowProc. One mutex guards the table and the replies,
 * and window procedures run without it.
 */
#include "platform/windows/Wnd.h"

#include "platform/threads/ThreadObject.h"
#include "platform/base/Time.h"
#include "platform/objects/Wait.h"
#include "platform/windows/WinApp.h"
#include "platform/windows/WindowHost.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {
// The thread message that tells a window's thread that messages for its windows wait:
// wParam the window, lParam the serial of the newest one. It lies among the numbers Windows
// keeps for registered messages, apart from every message the programs use.
constexpr UINT WM_LX_WINDOW_MESSAGES = 0xC0DE;

// The answer a sender waits for; pAnswer is the sender's and is called once, under the
// table's lock, when bDone becomes true.
struct CReply {
    // Whichever comes first sets this: the window's answer, its removal or the sender's timeout.
    // Later ones are ignored.
    bool bDone = false;
    // Points to the function the sender passed in, which may be gone once bDone is set, so it must
    // not be used after that.
    const SEND_ANSWER* pAnswer = nullptr;
};

struct CQueuedMessage {
    // Counted over all windows of the process, so one window's messages have rising numbers but
    // may have gaps.
    std::uint64_t serial;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::shared_ptr<CReply> pReply; // null for a posted message
};

struct CWindowEntry {
    CWnd* pWnd;
    std::shared_ptr<CMessageQueue> pQueue;
    // The thread that created the window. It decides whether a send is a direct call or is queued,
    // and only this thread may call DestroyWindow.
    DWORD dwThreadId;
    std::deque<CQueuedMessage> queued;
};

// Every window of the process by its handle. Handles are never reused.
class CWindowTable {
public:
    static CWindowTable& Instance()
    {
        static CWindowTable* s_pTable = new CWindowTable; // reachable from late threads
        return *s_pTable;
    }

    HWND Add(CWnd* pWnd, std::shared_ptr<CMessageQueue> pQueue)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        // The handles are 4, 8, 12 and so on; null is left to mean no window.
        m_uNext += 4;
        const HWND hWnd = reinterpret_cast<HWND>(m_uNext);
        // The calling thread is recorded as the owner, so Add has to run on the thread that pQueue
        // belongs to.
        m_windows.emplace(hWnd, CWindowEntry{pWnd, std::move(pQueue), GetCurrentThreadId(), {}});
        return hWnd;
    }

    // Messages still queued for the window are dropped; their senders get
    // ERROR_INVALID_WINDOW_HANDLE.
    void Remove(HWND hWnd)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        auto it = m_windows.find(hWnd);
        if (it == m_windows.end())
            return;
        for (CQueuedMessage& msg : it->second.queued)
            Complete(msg.pReply.get(), ERROR_INVALID_WINDOW_HANDLE, 0);
        m_windows.erase(it);
    }

    // The lock ends with the call, so the pointer is for use on the window's own thread. On other
    // threads the window may be destroyed right afterwards; there only the null test and the
    // thread id are of use.
    CWnd* Find(HWND hWnd, DWORD* pdwThreadId = nullptr)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        auto it = m_windows.find(hWnd);
        if (it == m_windows.end())
            return nullptr;
        if (pdwThreadId != nullptr)
            *pdwThreadId = it->second.dwThreadId;
        return it->second.pWnd;
    }

    // Queues the message for the window's thread; FALSE with the last error.
    BOOL Queue(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, std::shared_ptr<CReply> pReply)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        auto it = m_windows.find(hWnd);
        if (it == m_windows.end()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Numbering, storing and posting happen under one lock, so the notices reach the thread in
        // the order of the serials.
        const std::uint64_t serial = ++m_uSerial;
        it->second.queued.push_back(CQueuedMessage{serial, message, wParam, lParam, std::move(pReply)});
        // The lock is still held, so a failed post takes back exactly the message just added. Its
        // reply is not completed here: SendMessageAndAnswer passes the error to the sender itself.
        if (!it->second.pQueue->Post(WM_LX_WINDOW_MESSAGES, reinterpret_cast<WPARAM>(hWnd), static_cast<LPARAM>(serial))) {
            // The window's thread has ended: nobody will handle it.
            it->second.queued.pop_back();
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        return TRUE;
    }

    // The window's messages up to that serial, taken off its queue.
    std::vector<CQueuedMessage> Take(HWND hWnd, std::uint64_t serial)
    {
        std::vector<CQueuedMessage> taken;
        std::lock_guard<std::mutex> lock(m_mtx);
        auto it = m_windows.find(hWnd);
        if (it == m_windows.end())
            return taken;
        auto& queued = it->second.queued;
        // With serials 5, 7 and 9 waiting, a notice for 7 takes 5 and 7 and leaves 9 to its own
        // notice.
        while (!queued.empty() && queued.front().serial <= serial) {
            taken.push_back(std::move(queued.front()));
            queued.pop_front();
        }
        return taken;
    }

    void Answer(CQueuedMessage& msg, DWORD dwStatus, LRESULT lResult)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        Complete(msg.pReply.get(), dwStatus, lResult);
    }

    // Waits for the answer; when the time runs out first, the answer is ERROR_TIMEOUT.
    void WaitFor(CReply* pReply, UINT uTimeout)
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        // All senders share one condition variable, so a wake-up may be for another reply; the
        // test of bDone sorts that out. On a timeout the lock is held again when the reply is
        // completed, so a late answer finds it done.
        if (uTimeout == INFINITE)
            m_cvReplies.wait(lock, [&] { return pReply->bDone; });
        else if (!m_cvReplies.wait_for(lock, std::chrono::milliseconds(uTimeout), [&] { return pReply->bDone; }))
            Complete(pReply, ERROR_TIMEOUT, 0);
    }

private:
    void Complete(CReply* pReply, DWORD dwStatus, LRESULT lResult)
    {
        // A null reply belongs to a posted message, and a reply already done is one whose sender
        // has stopped waiting.
        if (pReply == nullptr || pReply->bDone)
            return;
        // The callback runs under the lock, so a waiting sender cannot return while it is still
        // running. It must not call back into the table, because the mutex is not recursive.
        pReply->bDone = true;
        (*pReply->pAnswer)(dwStatus, lResult);
        m_cvReplies.notify_all();
    }

    std::mutex m_mtx;
    std::condition_variable m_cvReplies;
    std::unordered_map<HWND, CWindowEntry> m_windows;
    std::uintptr_t m_uNext = 0;
    std::uint64_t m_uSerial = 0;
};

// Points to a local of AfxCallWndProc while a window procedure runs on this thread, and is null
// otherwise.
thread_local const MSG* t_pCurrentMessage = nullptr;
} // namespace

LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const MSG msg{hWnd, message, wParam, lParam, GetTickCount()};
    // Calls can nest, as when a handler sends a message to a window of its own thread. Putting the
    // old pointer back lets the outer handler's Default see its own message again.
    const MSG* pPrevious = t_pCurrentMessage;
    t_pCurrentMessage = &msg;
    // The procedure may destroy the window and delete the object, so pWnd is not used after this
    // call.
    const LRESULT lResult = pWnd->WindowProc(message, wParam, lParam);
    t_pCurrentMessage = pPrevious;
    return lResult;
}

CWnd::~CWnd()
{
    // No WM_DESTROY is sent here: the derived class is already destroyed and its handlers can no
    // longer run.
    if (m_hWnd != nullptr)
        Detach();
}

BOOL CWnd::CreateEx(DWORD, LPCTSTR lpszClassName, LPCTSTR, DWORD, int, int, int, int, HWND hWndParent, HMENU, LPVOID)
{
    if (m_hWnd != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (hWndParent != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // The queue is that of the calling thread, so the thread that creates a window must also run
    // the loop that dispatches its messages.
    std::shared_ptr<CMessageQueue> pQueue = CMessageQueue::Current();
    if (!pQueue->IsValid()) {
        SetLastError(pQueue->Error());
        return FALSE;
    }
    // The endpoint is opened before the window is registered. It fails when a window of the class
    // already exists, and then there is no handle to take back.
    auto pEndpoint = std::make_unique<CWindowEndpoint>();
    if (!pEndpoint->Open(lpszClassName))
        return FALSE;
    m_hWnd = CWindowTable::Instance().Add(this, std::move(pQueue));
    // The host comes after the table, because its thread may serve a request at once and then has
    // to find the handle there.
    CWindowHost::Instance().Add(m_hWnd, std::move(pEndpoint));
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    DWORD dwThreadId = 0;
    if (m_hWnd == nullptr || CWindowTable::Instance().Find(m_hWnd, &dwThreadId) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (dwThreadId != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return FALSE;
    }
    // Handled before Detach, so the handler still has a valid handle to work with.
    AfxCallWndProc(this, m_hWnd, WM_DESTROY, 0, 0);
    CWinApp* pApp = AfxGetApp();
    // Read before Detach, which clears m_pMainWnd; afterwards the comparison would fail and the
    // loop would not be ended.
    const bool bMainWindow = pApp != nullptr && pApp->m_pMainWnd == this;
    Detach();
    if (bMainWindow)
        PostQuitMessage(0); // the application's loop ends with its main window
    PostNcDestroy(); // may delete this
    return TRUE;
}

void CWnd::Detach()
{
    // The endpoint goes first, so no new connection is accepted for the window; the table then
    // answers the senders whose messages still wait.
    CWindowHost::Instance().Remove(m_hWnd);
    CWindowTable::Instance().Remove(m_hWnd);
    m_hWnd = nullptr;
    if (CWinApp* pApp = AfxGetApp(); pApp != nullptr && pApp->m_pMainWnd == this)
        pApp->m_pMainWnd = nullptr;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) { return ::PostMessage(m_hWnd, message, wParam, lParam); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return ::SendMessage(m_hWnd, message, wParam, lParam); }

CWnd* CWnd::FromHandle(HWND hWnd) { return CWindowTable::Instance().Find(hWnd); }

const MSG* CWnd::GetCurrentMessage() { return t_pCurrentMessage; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM, LPARAM)
{
    switch (message) {
    // DestroyWindow may delete this object, so the case returns without touching a member.
    case WM_CLOSE: DestroyWindow(); return 0;
    case WM_QUERYENDSESSION: return TRUE;
    default: return 0;
    }
}

LRESULT CWnd::Default()
{
    // The message is passed on as it arrived, whatever the handler did with its own arguments.
    // Outside a window procedure there is none, and the result is 0.
    const MSG* pMsg = t_pCurrentMessage;
    return pMsg != nullptr ? DefWindowProc(pMsg->message, pMsg->wParam, pMsg->lParam) : 0;
}

void CWnd::OnClose() { Default(); }
void CWnd::OnDestroy() { Default(); }
BOOL CWnd::OnQueryEndSession() { return static_cast<BOOL>(Default()); }
void CWnd::OnEndSession(BOOL) { Default(); }

const THREAD_MSGMAP* CWnd::GetThisMessageMap()
{
    // The entry with a null handler ends the list, and the null base in the map ends the search
    // through the classes.
    static const THREAD_MSGMAP_ENTRY s_entries[] = {{0, nullptr}};
    static const THREAD_MSGMAP s_map = {nullptr, s_entries};
    return &s_map;
}

const THREAD_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The search goes from the object's own map to its base maps and stops at the first match, so
    // an entry of a derived class hides one of its base for the same message.
    for (const THREAD_MSGMAP* pMap = GetMessageMap(); pMap != nullptr;
         pMap = pMap->pfnGetBaseMap != nullptr ? pMap->pfnGetBaseMap() : nullptr) {
        for (const THREAD_MSGMAP_ENTRY* pEntry = pMap->lpEntries; pEntry->pfn != nullptr; ++pEntry) {
            if (pEntry->nMessage == message) {
                *pResult = CallHandler(pEntry->pfn, message, wParam, lParam);
                return TRUE;
            }
        }
    }
    return FALSE;
}

LRESULT CWnd::CallHandler(THREAD_MSG_HANDLER pfn, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Each entry was made from a handler of the signature its message fixes (Wnd.h's macros).
    switch (message) {
    // A message without a case here is called with WPARAM and LPARAM. A handler of another
    // signature needs its own case, since a call through the wrong type is undefined.
    case WM_CLOSE:
    case WM_DESTROY: (this->*std::bit_cast<void (CWnd::*)()>(pfn))(); return 0;
    case WM_QUERYENDSESSION: return (this->*std::bit_cast<BOOL (CWnd::*)()>(pfn))();
    case WM_ENDSESSION: (this->*std::bit_cast<void (CWnd::*)(BOOL)>(pfn))(wParam != 0 ? TRUE : FALSE); return 0;
    default: return (this->*std::bit_cast<LRESULT (CWnd::*)(WPARAM, LPARAM)>(pfn))(wParam, lParam);
    }
}

BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return CWindowTable::Instance().Queue(hWnd, Msg, wParam, lParam, nullptr);
}

LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR dwResult = 0;
    // When the send fails, dwResult keeps its 0, so the caller cannot tell that from a result of 0
    // by the return value.
    SendMessageTimeout(hWnd, Msg, wParam, lParam, SMTO_NORMAL, INFINITE, &dwResult);
    return static_cast<LRESULT>(dwResult);
}

LRESULT SendMessageTimeout(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT, UINT uTimeout, PDWORD_PTR lpdwResult)
{
    DWORD dwStatus = 0;
    LRESULT lResult = 0;
    // The locals can be captured by reference because the answer is given before
    // SendMessageAndAnswer returns.
    SendMessageAndAnswer(hWnd, Msg, wParam, lParam, uTimeout, [&](DWORD dwAnswerStatus, LRESULT lAnswerResult) {
        dwStatus = dwAnswerStatus;
        lResult = lAnswerResult;
    });
    if (dwStatus != 0) {
        SetLastError(dwStatus);
        return 0;
    }
    // The return value says only that the message was handled; what the window returned goes here,
    // and on failure nothing is written.
    if (lpdwResult != nullptr)
        *lpdwResult = static_cast<DWORD_PTR>(lResult);
    return 1;
}

void SendMessageAndAnswer(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT uTimeout, const SEND_ANSWER& answer)
{
    CWindowTable& table = CWindowTable::Instance();
    DWORD dwThreadId = 0;
    CWnd* pWnd = table.Find(hWnd, &dwThreadId);
    if (pWnd == nullptr) {
        answer(ERROR_INVALID_WINDOW_HANDLE, 0);
        return;
    }
    // A queued message would wait for this very thread, which would be blocked in WaitFor. The
    // direct call has no time limit, so uTimeout is not applied.
    if (dwThreadId == GetCurrentThreadId()) {
        answer(0, AfxCallWndProc(pWnd, hWnd, Msg, wParam, lParam));
        return;
    }
    // Shared with the queued message, which can outlast this call when the time runs out.
    auto pReply = std::make_shared<CReply>();
    pReply->pAnswer = &answer;
    if (!table.Queue(hWnd, Msg, wParam, lParam, pReply)) {
        answer(GetLastError(), 0);
        return;
    }
    // A timeout does not withdraw the message: the window still handles it later, and only its
    // answer is dropped.
    table.WaitFor(pReply.get(), uTimeout);
}

BOOL IsWindow(HWND hWnd) { return CWindowTable::Instance().Find(hWnd) != nullptr; }

BOOL DispatchWindowMessages(const MSG& msg)
{
    if (msg.hwnd != nullptr || msg.message != WM_LX_WINDOW_MESSAGES)
        return FALSE;
    CWindowTable& table = CWindowTable::Instance();
    const HWND hWnd = reinterpret_cast<HWND>(msg.wParam);
    // Messages taken here are no longer in the table, so Remove cannot answer their senders; this
    // loop has to answer each one.
    for (CQueuedMessage& queued : table.Take(hWnd, static_cast<std::uint64_t>(msg.lParam))) {
        // An earlier message may have destroyed the window.
        CWnd* pWnd = table.Find(hWnd);
        if (pWnd == nullptr) {
            table.Answer(queued, ERROR_INVALID_WINDOW_HANDLE, 0);
            continue;
        }
        // The table's lock is not held here, so the handler can post, send or destroy windows
        // itself.
        const LRESULT lResult = AfxCallWndProc(pWnd, hWnd, queued.message, queued.wParam, queued.lParam);
        table.Answer(queued, 0, lResult);
    }
    return TRUE;
}
