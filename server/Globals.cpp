/*
 * Defines gbls and the calls by which the server's threads reach the main thread, the service
 * manager and the distribution thread. Ready messages go through QueueMessages, which stores the
 * array and then wakes the distribution thread. The server's own messages take the same path: the
 * Windows and socket error variants format their text and call AddServiceMsg, which wraps one
 * message in an array. When memory runs out there, ReportOutOfMemory posts only a kind number, and
 * the distribution thread makes the message.
 */
#include "server/Globals.h"

#include "platform/base/OSVersion.h"
#include "platform/files/ServerHelpers.h"
#include "platform/base/TextConvert.h"
#include "platform/windows/Wnd.h"
#include "platform/threads/WinThread.h"
#include "server/DistThread.h"
#include "server/EventReport.h"
#include "server/ServiceMsg.h"
#include "server/ServiceMsgTexts.h"

#include <new>

// Before the application object, which has the default priority.
__attribute__((init_priority(200))) CGlobals gbls;

CGlobals::CGlobals()
    : m_ServiceStatus{SERVICE_WIN32, SERVICE_STOPPED,
                      SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN, 0, 0, 0, 0}
{
}

CGlobals::~CGlobals() = default;

BOOL CGlobals::PostMainMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_blWindowed && m_hwndMain)
        return ::PostMessage(m_hwndMain, message == WM_QUIT ? WM_CLOSE : message, wParam, lParam);
    if (!m_pMainThread) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    if (m_blWindowed && message == WM_QUIT)
        message = WM_CLOSE;
    return m_pMainThread->PostThreadMessage(message, wParam, lParam);
}

void CGlobals::SetStatus(DWORD dwCurrentState, DWORD dwWin32ExitCode, DWORD dwServiceSpecificExitCode,
                         DWORD dwWaitHint)
{
    // The service type and the accepted controls keep the values set by the constructor.
    m_ServiceStatus.dwCurrentState = dwCurrentState;
    m_ServiceStatus.dwWin32ExitCode = dwWin32ExitCode;
    m_ServiceStatus.dwServiceSpecificExitCode = dwServiceSpecificExitCode;
    m_ServiceStatus.dwWaitHint = dwWaitHint;
    if (!m_blWindowed)
        SetServiceStatus(m_hServiceStatus, &m_ServiceStatus);
}

void CGlobals::QueueMessages(CLXRefArray<CLogMsg>* paplm)
{
    CCriticalSectionLock lock(m_csPending);
    m_apaplmPending.Add(paplm);
    // From here the array is in the list, so a failed post must not reach the caller:
    // AddServiceMsg and CForwarderThread::HandOn would free an array that is still queued. Only a
    // failure of Add itself goes on to them.
    try {
        PostDistMessage(MSG_DIST_NEW_DATA, 0, 0);
    } catch (const std::bad_alloc&) {
        // The array is queued: the distribution thread takes it with the next new data.
    }
}

BOOL CGlobals::PostDistMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_pDistThread ? m_pDistThread->PostThreadMessage(message, wParam, lParam) : FALSE;
}

void CGlobals::ReportOutOfMemory(DWORD dwEventId, int iKind)
{
    // The event comes first, so the failure is recorded even if the post fails too.
    ReportServiceEvent(dwEventId, 0, 0, nullptr);
    try {
        PostDistMessage(MSG_DIST_SERVICE_MSG, 0, iKind);
    } catch (const std::bad_alloc&) {
        // Nothing more can be done without memory; the event is reported.
    }
}

void CGlobals::AddServiceMsg(LPCWSTR pszSource, ULONG ulCode, LPCWSTR pszText)
{
    if (IsStopped())
        return;
    CLXRefArray<CLogMsg>* paplm = nullptr;
    try {
        CLXRefPtr<CLogMsg> plm = NewServiceMsg(pszSource, ulCode, pszText);
        paplm = new CLXRefArray<CLogMsg>;
        paplm->Add(plm);
        QueueMessages(paplm);
    } catch (const std::bad_alloc&) {
        // QueueMessages throws only while the array is still the caller's, so this never frees a
        // queued one; it is null when making the message itself failed.
        delete paplm;
        ReportOutOfMemory();
    }
}

void CGlobals::AddWinErrorServiceMsg(LPCWSTR pszSource, ULONG ulCode, LPCWSTR pszFormat, DWORD dwError)
{
    // Read before any other call can change the thread's last error.
    if (dwError == 0)
        dwError = GetLastError();
    if (IsStopped())
        return;
    WCHAR szError[260];
    if (g_osv.IsNT()) {
        GetSystemErrorText(dwError, szError, 260, u"Unknown Windows error.");
    } else {
        // Without NT the system text is fetched in 8-bit characters and converted; if that fails,
        // the message is still made, with an empty error text.
        char szError8[260];
        GetSystemErrorText(dwError, szError8, 260, "Unknown Windows error.");
        if (!MTOW(szError, szError8, 260, CP_ACP))
            szError[0] = 0;
    }
    try {
        const std::u16string strText = FormatServiceMsgText(pszFormat, {szError});
        AddServiceMsg(pszSource, ulCode, strText.c_str());
    } catch (const std::bad_alloc&) {
        // Reached when formatting runs out of memory; AddServiceMsg handles its own failure.
        ReportOutOfMemory();
    }
}

void CGlobals::AddSocketErrorServiceMsg(int nError, DWORD dwSysError, LPCWSTR pszSource)
{
    if (IsStopped())
        return;
    try {
        const std::u16string strText = FormatSocketErrorText(nError, dwSysError);
        AddServiceMsg(pszSource, GetSocketErrorCode(nError), strText.c_str());
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
    }
}
