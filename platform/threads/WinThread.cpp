/*
 * Runs a thread object's life on a new thread or on the calling one. Either way the object's queue
 * is tied to the thread first, then the object is published in a thread-local pointer, and then
 * the worker procedure or the InitInstance, Run and ExitInstance sequence runs. Run pumps messages
 * through m_msgCur, offering each to the message maps before the general dispatch, and
 * ExitInstance reads the exit code from that same field.
 */
#include "platform/threads/WinThread.h"

namespace {
thread_local CWinThread* t_pThread = nullptr;
}

CWinThread::CWinThread() : m_pQueue(std::make_shared<CMessageQueue>()) {}

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam) : CWinThread()
{
    m_pfnThreadProc = pfnThreadProc;
    m_pThreadParams = pParam;
}

CWinThread::~CWinThread()
{
    if (m_hThread != nullptr)
        CloseHandle(m_hThread);
}

const THREAD_MSGMAP* CWinThread::GetThisMessageMap()
{
    // The null handler ends the entries and the null base ends DispatchThreadMessage's walk up the
    // classes.
    static const THREAD_MSGMAP_ENTRY s_entries[] = {{0, nullptr}};
    static const THREAD_MSGMAP s_map = {nullptr, s_entries};
    return &s_map;
}

const THREAD_MSGMAP* CWinThread::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES /*lpSecurityAttrs*/)
{
    // The handle stays until the destructor, so an object cannot be started again even after its
    // thread has ended.
    if (m_hThread != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!m_pQueue->IsValid()) {
        SetLastError(m_pQueue->Error());
        return FALSE;
    }
    // The body holds a bare this, so the object must outlive the thread's use of it. The thread
    // starts held, which lets the id, queue registration and handle be in place before ThreadMain
    // runs.
    std::shared_ptr<CThreadObject> p = CThreadObject::Start([this] { return ThreadMain(); }, nStackSize);
    if (!p)
        return FALSE;
    m_nThreadID = p->Id();
    m_pQueue->RegisterThreadId(m_nThreadID);
    m_hThread = CreateKernelHandle(p);
    // Once resumed, an auto-deleting object may vanish at any moment, so nothing after this
    // touches a member.
    if ((dwCreateFlags & CREATE_SUSPENDED) == 0)
        p->Resume();
    return TRUE;
}

DWORD CWinThread::ThreadMain()
{
    CMessageQueue::SetCurrent(m_pQueue);
    t_pThread = this;
    int nResult;
    if (m_pfnThreadProc != nullptr)
        nResult = static_cast<int>(m_pfnThreadProc(m_pThreadParams));
    else if (!InitInstance())
        nResult = ExitInstance();
    else
        nResult = Run();
    t_pThread = nullptr;
    // May destroy this; the result is therefore kept in a local.
    Delete();
    return static_cast<DWORD>(nResult);
}

int CWinThread::RunOnCallingThread()
{
    if (std::shared_ptr<CMessageQueue> pCurrent = CMessageQueue::CurrentIfAny()) {
        m_pQueue->ForwardTo(pCurrent);
    } else {
        CMessageQueue::SetCurrent(m_pQueue);
        m_pQueue->RegisterThreadId(GetCurrentThreadId());
    }
    m_nThreadID = GetCurrentThreadId();
    // GetCurrentThread gives a pudo handle meaning "the caller"; duplicating it yields a real one
    // that other threads can use and the destructor can close.
    if (m_hThread == nullptr)
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &m_hThread, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    CWinThread* pPrevious = t_pThread;
    t_pThread = this;
    const int nResult = InitInstance() ? Run() : ExitInstance();
    t_pThread = pPrevious;
    return nResult;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }

BOOL CWinThread::SetThreadPriority(int nPriority) { return ::SetThreadPriority(m_hThread, nPriority); }

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_pQueue->Post(message, wParam, lParam);
}

// Without an override or a worker procedure the thread goes straight to ExitInstance, which
// returns 0 from the zeroed m_msgCur.
BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::Run()
{
    while (PumpMessage()) {
    }
    return ExitInstance();
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) { return pMsg->hwnd == nullptr && DispatchThreadMessage(pMsg); }

BOOL CWinThread::PumpMessage()
{
    // A queue that cannot be waited on (-1) ends the loop like WM_QUIT.
    if (::GetMessage(&m_msgCur, nullptr, 0, 0) <= 0)
        return FALSE;
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessage(&m_msgCur);
    }
    return TRUE;
}

int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

void CWinThread::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

BOOL CWinThread::DispatchThreadMessage(MSG* pMsg)
{
    for (const THREAD_MSGMAP* pMap = GetMessageMap(); pMap != nullptr;
         pMap = pMap->pfnGetBaseMap != nullptr ? pMap->pfnGetBaseMap() : nullptr) {
        for (const THREAD_MSGMAP_ENTRY* pEntry = pMap->lpEntries; pEntry->pfn != nullptr; ++pEntry) {
            if (pEntry->nMessage == pMsg->message) {
                (this->*pEntry->pfn)(pMsg->wParam, pMsg->lParam);
                return TRUE;
            }
        }
    }
    return FALSE;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    auto* pThread = new CWinThread(pfnThreadProc, pParam);
    // Held even if the caller did not ask, so the priority is set before the procedure runs and
    // pThread cannot delete itself meanwhile.
    if (!pThread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        delete pThread;
        return nullptr;
    }
    pThread->SetThreadPriority(nPriority);
    if ((dwCreateFlags & CREATE_SUSPENDED) == 0)
        pThread->ResumeThread();
    // Unless the thread is held or m_bAutoDelete is cleared, this pointer may already be stale.
    return pThread;
}

CWinThread* AfxGetThread() { return t_pThread; }
