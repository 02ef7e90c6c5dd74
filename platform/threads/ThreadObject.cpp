#include "platform/threads/ThreadObject.h"

#include "platform/base/PageMemory.h"
#include "platform/threads/MessageQueue.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
struct StartContext {
    std::shared_ptr<CThreadObject> pThread;
    std::function<DWORD()> body;
};

// The calling thread's object; for a thread this layer did not start, the end is signalled
// when the thread's thread-local storage goes.
struct CurrentThreadSlot {
    std::shared_ptr<CThreadObject> p;
    ~CurrentThreadSlot()
    {
        if (p)
            p->MarkEnded(0);
    }
};
thread_local CurrentThreadSlot t_current;

// Threads whose end is marked while their thread-local storage is still being destroyed. The
// process waits for them as it ends (a moment: their bodies have returned), so that what only
// that storage held is gone before the process is, and a leak checker that does not scan such
// storage finds nothing of it. A thread that never ends (abandoned by a stop) is not counted.
std::mutex g_mtxFinishing;
std::condition_variable g_cvFinishing;
int g_cFinishing = 0;

constexpr auto FINISHING_WAIT = std::chrono::seconds(2);

// Made first on each thread this layer starts, so that it is destroyed last: its end takes
// the thread from the count once the rest of its storage has gone.
struct FinishingSlot {
    bool blCounted = false;
    ~FinishingSlot()
    {
        if (!blCounted)
            return;
        std::lock_guard<std::mutex> lock(g_mtxFinishing);
        --g_cFinishing;
        g_cvFinishing.notify_all();
    }
};
thread_local FinishingSlot t_finishing;

void WaitForFinishingThreads()
{
    std::unique_lock<std::mutex> lock(g_mtxFinishing);
    g_cvFinishing.wait_for(lock, FINISHING_WAIT, [] { return g_cFinishing == 0; });
}

bool IsKnownPriority(int n)
{
    return n == THREAD_PRIORITY_IDLE || n == THREAD_PRIORITY_LOWEST || n == THREAD_PRIORITY_BELOW_NORMAL ||
           n == THREAD_PRIORITY_NORMAL || n == THREAD_PRIORITY_TIME_CRITICAL;
}

// Best effort: every refusal of the system is ignored.
//
// Idle is the weakest nice value, not SCHED_IDLE: the kernel counts a processor that runs only
// SCHED_IDLE threads as idle when it places a thread that wakes up, so every wake-up of any
// other thread may land there and preempt the idle thread, even while other processors are
// free. An idle thread that drains a queue others fill then waits for a processor a quarter
// of the time under load. At nice 19 it still yields a busy processor to everything else,
// and the threads that wake go to the free processors first.
void ApplyPriority(pid_t tid, int nPriority)
{
    sched_param sp{};
    sched_setscheduler(tid, SCHED_OTHER, &sp);
    int nice = 0;
    switch (nPriority) {
    case THREAD_PRIORITY_IDLE: nice = 19; break;
    case THREAD_PRIORITY_LOWEST: nice = 10; break;
    case THREAD_PRIORITY_BELOW_NORMAL: nice = 5; break;
    case THREAD_PRIORITY_TIME_CRITICAL: nice = -20; break;
    default: break;
    }
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}
} // namespace

CThreadObject::CThreadObject() = default;
CThreadObject::~CThreadObject() = default;

std::shared_ptr<CThreadObject> CThreadObject::Start(std::function<DWORD()> body, SIZE_T nStackSize)
{
    auto pThread = std::make_shared<CThreadObject>();
    if (!pThread->m_evtEnded.IsValid()) {
        SetLastError(pThread->m_evtEnded.Error());
        return nullptr;
    }
    static std::once_flag s_onceAtExit;
    std::call_once(s_onceAtExit, [] { std::atexit(&WaitForFinishingThreads); });
    auto* pContext = new StartContext{pThread, std::move(body)};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (nStackSize != 0) {
        const SIZE_T page = static_cast<SIZE_T>(GetPageSize());
        const SIZE_T size = (std::max<SIZE_T>(nStackSize, PTHREAD_STACK_MIN) + page - 1) / page * page;
        pthread_attr_setstacksize(&attr, size);
    }
    pthread_t thread;
    const int err = pthread_create(&thread, &attr, &CThreadObject::Routine, pContext);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        delete pContext;
        SetLastError(err == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ErrnoToWin32(err));
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(pThread->m_mtx);
    pThread->m_cv.wait(lock, [&] { return pThread->m_bIdKnown; });
    return pThread;
}

void* CThreadObject::Routine(void* pv)
{
    // Before any other thread-local object of the thread is made.
    t_finishing.blCounted = false;
    std::unique_ptr<StartContext> pContext(static_cast<StartContext*>(pv));
    std::shared_ptr<CThreadObject> pThread = pContext->pThread;
    t_current.p = pThread;
    {
        std::unique_lock<std::mutex> lock(pThread->m_mtx);
        pThread->m_dwId = static_cast<DWORD>(gettid());
        pThread->m_bIdKnown = true;
        pThread->m_cv.notify_all();
        pThread->m_cv.wait(lock, [&] { return pThread->m_dwSuspendCount == 0; });
    }
    const DWORD dwExitCode = pContext->body();
    pContext.reset();
    // Posts after the end fail rather than being lost in a queue nobody reads.
    CMessageQueue::EndCurrent();
    {
        std::lock_guard<std::mutex> lock(g_mtxFinishing);
        ++g_cFinishing;
    }
    t_finishing.blCounted = true;
    pThread->MarkEnded(dwExitCode);
    // The thread's own reference goes while the stack still holds one: the process may end as
    // soon as the end is marked, and a reference held only in the thread-local storage of a
    // thread on its way out would then look lost (to a leak checker that does not scan it).
    t_current.p.reset();
    return nullptr;
}

std::shared_ptr<CThreadObject> CThreadObject::Current()
{
    if (!t_current.p) {
        auto p = std::make_shared<CThreadObject>();
        p->m_dwId = static_cast<DWORD>(gettid());
        p->m_bIdKnown = true;
        p->m_dwSuspendCount = 0;
        t_current.p = std::move(p);
    }
    return t_current.p;
}

DWORD CThreadObject::Resume()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    const DWORD dwBefore = m_dwSuspendCount;
    if (m_dwSuspendCount > 0 && --m_dwSuspendCount == 0)
        m_cv.notify_all();
    return dwBefore;
}

DWORD CThreadObject::ExitCode() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_dwExitCode;
}

bool CThreadObject::SetPriority(int nPriority)
{
    if (!IsKnownPriority(nPriority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    m_nPriority = nPriority;
    if (!m_bEnded)
        ApplyPriority(static_cast<pid_t>(m_dwId), nPriority);
    return true;
}

int CThreadObject::Priority() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_nPriority;
}

void CThreadObject::MarkEnded(DWORD dwExitCode)
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (m_bEnded)
            return;
        m_bEnded = true;
        m_dwExitCode = dwExitCode;
    }
    m_evtEnded.Set();
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES /*lpThreadAttributes*/, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, DWORD* lpThreadId)
{
    if (lpStartAddress == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<CThreadObject> p =
        CThreadObject::Start([lpStartAddress, lpParameter] { return lpStartAddress(lpParameter); }, dwStackSize);
    if (!p)
        return nullptr;
    if (lpThreadId != nullptr)
        *lpThreadId = p->Id();
    HANDLE h = CreateKernelHandle(p);
    if ((dwCreationFlags & CREATE_SUSPENDED) == 0)
        p->Resume();
    return h;
}

DWORD ResumeThread(HANDLE hThread)
{
    std::shared_ptr<CThreadObject> p = ReferenceKernelObjectAs<CThreadObject>(hThread);
    return p ? p->Resume() : static_cast<DWORD>(-1);
}

BOOL GetExitCodeThread(HANDLE hThread, DWORD* lpExitCode)
{
    std::shared_ptr<CThreadObject> p = ReferenceKernelObjectAs<CThreadObject>(hThread);
    if (!p)
        return FALSE;
    if (lpExitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpExitCode = p->ExitCode();
    return TRUE;
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority)
{
    std::shared_ptr<CThreadObject> p = ReferenceKernelObjectAs<CThreadObject>(hThread);
    return p && p->SetPriority(nPriority) ? TRUE : FALSE;
}

int GetThreadPriority(HANDLE hThread)
{
    std::shared_ptr<CThreadObject> p = ReferenceKernelObjectAs<CThreadObject>(hThread);
    return p ? p->Priority() : THREAD_PRIORITY_ERROR_RETURN;
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }
