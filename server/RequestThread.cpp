#include "server/RequestThread.h"

#include "platform/base/MemoryException.h"
#include "server/Globals.h"
#include "server/MessageTable.h"

#include <new>

BEGIN_MESSAGE_MAP(CRequestThread, CWinThread)
    ON_THREAD_MESSAGE(MSG_DIST_STOP, OnStop)
END_MESSAGE_MAP()

CRequestThread::~CRequestThread()
{
    gbls.m_rtl.Remove(this);
}

void CRequestThread::Start()
{
    if (!CreateThread(CREATE_SUSPENDED)) {
        // The caller learns the cause (no memory, no descriptor) from the last error.
        const DWORD dwError = GetLastError();
        m_blAbort = TRUE;
        delete this;
        SetLastError(dwError);
        AfxThrowMemoryException();
    }
    try {
        gbls.m_thdmgr.Add(m_hThread);
        gbls.m_rtl.Add(this);
    } catch (const std::bad_alloc&) {
        m_blAbort = TRUE;
        gbls.ReportOutOfMemory(EVT_NO_MEMORY_REQUEST, SMT_RT_FAIL);
    }
    // From here the thread runs and may end (and delete this object) at any moment.
    ResumeThread();
}

BOOL CRequestThread::InitInstance()
{
    InstallMemoryExceptionHandler();
    // A stop may be waiting on the threads already, with the manager held: this thread then
    // goes on to see the stop and end.
    gbls.m_thdmgr.RemoveEndedIfFree();
    if (m_blAbort)
        return FALSE;
    SetThreadPriority(m_iType == RT_TYPE_FORWARDER ? THREAD_PRIORITY_IDLE : THREAD_PRIORITY_BELOW_NORMAL);
    return TRUE;
}

void CRequestThread::SetActive(BOOL blActive)
{
    gbls.m_rtl.SetActive(this, blActive);
}

void CRequestThread::OnFailure()
{
    SetActive(FALSE);
    PostThreadMessage(MSG_DIST_STOP, 0, 0);
}

void CRequestThread::OnStop(WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    SetActive(FALSE);
    CancelBlocking();
    PostQuitMessage(0);
}
