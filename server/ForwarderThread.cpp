/*
 * Keeps one client connection to another message server alive on a message-driven thread and feeds
 * its batches into this server. InitInstance opens the key, reads the start position and connects;
 * OnVersion and OnServerInfo then lead to the subscription. Batches go from OnMessages into
 * m_queue, which calls HandOn to pass them to gbls. Their position comes back through
 * TakeHandedPosition into m_guidCookie, and StoreCookie writes it to the registry. Whenever a
 * connection ends, the socket is deleted, the queue drained and the position stored, in that
 * order, so that the next subscription continues after the last batch handed on.
 */
#include "server/ForwarderThread.h"

#include "core/ForwarderConfig.h"
#include "core/MessageBatch.h"
#include "core/ServerInfo.h"
#include "core/XTypes.h"
#include "platform/registry/Registry.h"
#include "platform/base/TextConvert.h"
#include "platform/base/Time.h"
#include "platform/objects/Wait.h"
#include "platform/base/WinError.h"
#include "server/DeliveryThread.h"
#include "server/Globals.h"
#include "server/LXServerCore.h"
#include "server/MessageTable.h"
#include "server/PositionKey.h"
#include "server/ServiceMsgTexts.h"

#include <memory>
#include <new>
#include <string>

BEGIN_MESSAGE_MAP(CForwarderThread, CRequestThread)
    ON_THREAD_MESSAGE(MSG_RT_RETRY, OnRetry)
    ON_THREAD_MESSAGE(MSG_RT_RESET, OnReset)
    ON_THREAD_MESSAGE(MSG_RT_CONNECT, OnReconnect)
    ON_THREAD_MESSAGE(MSG_RT_DISCONNECT, OnDisconnect)
    ON_THREAD_MESSAGE(WM_TIMER, OnCookieTimer)
END_MESSAGE_MAP()

namespace {
// The indexes of the forwarder's service messages (FORWARDER_MSG_BASE + index).
constexpr int FMI_KEY = 0;
// Each index also selects the text, as GetServiceMsgText takes the sum: with 1300 for index 0, a
// failed write (3) is 1303.
constexpr int FMI_SCHEDULE_END = 1;
constexpr int FMI_COOKIE_INVALID = 2;
constexpr int FMI_COOKIE_WRITE = 3;
constexpr int FMI_COOKIE_READ = 4;
constexpr int FMI_MISSED = 5;
} // namespace

// Both positions start equal, so a StoreCookie before ReadCookie has run finds nothing to write
// and cannot overwrite the stored position with GUID_END.
CForwarderThread::CForwarderThread(CForwarderConfig* pCfg)
    : m_pCfg(pCfg), m_guidCookie(GUID_END), m_guidStored(GUID_END),
      m_queue([this](std::unique_ptr<CLXRefArray<CLogMsg>> paplm) { HandOn(std::move(paplm)); })
{
    m_iType = RT_TYPE_FORWARDER;
}

CForwarderThread::~CForwarderThread()
{
    // ExitInstance leaves the socket and the key null, so this only acts when something remains.
    DeleteSocket();
    if (m_hkey)
        RegCloseKey(m_hkey);
}

// --- life ------------------------------------------------------------------------------------

BOOL CForwarderThread::InitInstance()
{
    // Before this thread takes its idle priority (when no thread can be had now, the first
    // batch tries again).
    m_queue.Start();
    if (!CRequestThread::InitInstance())
        return FALSE;
    try {
        if (!OpenKey())
            return FALSE;
        if (!AfxSocketInit())
            return FALSE;
        ReadCookie();
        // Writing the position back at once keeps a reset in force even if no batch ever comes. It
        // also sets m_guidStored and m_dwStored, against which StoreCookie compares.
        WriteCookie(m_guidCookie);
        // The reset applies once.
        m_pCfg->m_lxsCookieReset = CLXString();
        // A failed connection does not fail the start: OnError posts MSG_RT_RETRY, and the thread
        // tries again from its message loop.
        Connect();
        return TRUE;
    } catch (const std::bad_alloc&) {
        gbls.ReportOutOfMemory(EVT_NO_MEMORY_REQUEST, SMT_RT_FAIL);
        return FALSE;
    }
}

int CForwarderThread::ExitInstance()
{
    // The socket goes first so that no further batch arrives, then the queue is emptied to get the
    // final position, and that is written while the key is still open.
    DeleteSocket();
    DrainQueue();
    StoreCookie(TRUE);
    KillCookieTimer();
    if (m_hkey) {
        RegCloseKey(m_hkey);
        m_hkey = nullptr;
    }
    return CRequestThread::ExitInstance();
}

void CForwarderThread::CancelBlocking()
{
    if (m_pxsock && m_pxsock->IsBlocking())
        m_pxsock->CancelBlockingCall();
}

void CForwarderThread::DeleteSocket()
{
    delete m_pxsock;
    // Connect, OnReset and OnReconnect take a null pointer to mean that there is no connection.
    m_pxsock = nullptr;
}

// --- the registry ----------------------------------------------------------------------------

BOOL CForwarderThread::OpenKey()
{
    const LONG l = OpenPositionKey(STR_FORWARDERS_KEY, m_pCfg->m_lxsName, &m_hkey);
    if (l != ERROR_SUCCESS) {
        ReportError(FMI_KEY, static_cast<DWORD>(l));
        return FALSE;
    }
    return TRUE;
}

void CForwarderThread::ReadCookie()
{
    LONG lReadError = ERROR_SUCCESS;
    // A failed registry read and an unusable position are reported separately; after either one
    // the start goes on with what m_guidCookie then holds.
    const HRESULT hr =
        ReadStartPosition(m_hkey, m_pCfg->m_lxsCookieReset, gbls.m_blNewConfig, &m_guidCookie, &lReadError);
    if (lReadError != ERROR_SUCCESS)
        ReportError(FMI_COOKIE_READ, static_cast<DWORD>(lReadError));
    if (FAILED(hr))
        ReportError(FMI_COOKIE_INVALID, static_cast<DWORD>(hr));
}

void CForwarderThread::WriteCookie(const GUID& guid)
{
    // Marked as stored before the result is known, so a failing key is reported once for each
    // position tried, and no more often than the interval allows.
    m_guidStored = guid;
    m_dwStored = GetTickCount();
    if (const LONG l = WriteCookieValue(m_hkey, guid); l != ERROR_SUCCESS)
        ReportError(FMI_COOKIE_WRITE, static_cast<DWORD>(l));
}

void CForwarderThread::StoreCookie(BOOL blNow)
{
    // m_guidCookie moves only when the queue is asked, so this must come before the comparison
    // with m_guidStored.
    const bool blBusy = TakeHandedPosition();
    if (!m_hkey) {
        KillCookieTimer();
        return;
    }
    if (m_guidCookie != m_guidStored) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms. With an interval of 250 and a write 100 ms ago, the timer below gets the
        // remaining 150.
        const DWORD dwSince = GetTickCount() - m_dwStored;
        if (!blNow && dwSince < m_dwCookieInterval) {
            // The timer runs from the first batch after a write: later batches wait for the same one.
            if (m_uiCookieTimer == 0)
                m_uiCookieTimer = SetTimer(nullptr, 0, m_dwCookieInterval - dwSince, nullptr);
            // (When no timer can be had, the position waits for the next batch or the thread's end.)
            return;
        }
        KillCookieTimer();
        WriteCookie(m_guidCookie);
    }
    if (!blBusy) {
        KillCookieTimer();
        return;
    }
    // Batches wait to be handed on: their position is stored when the timer runs out, also
    // when none comes after them.
    if (m_uiCookieTimer == 0)
        m_uiCookieTimer = SetTimer(nullptr, 0, m_dwCookieInterval, nullptr);
}

void CForwarderThread::KillCookieTimer()
{
    if (m_uiCookieTimer != 0) {
        KillTimer(nullptr, m_uiCookieTimer);
        m_uiCookieTimer = 0;
    }
}

void CForwarderThread::OnCookieTimer(WPARAM wParam, LPARAM /*lParam*/)
{
    // KillTimer does not remove a WM_TIMER already in the queue, so a late one from an earlier
    // timer is recognised by its id and dropped.
    if (m_uiCookieTimer == 0 || wParam != m_uiCookieTimer)
        return;
    // A timer repeats until it is killed. Clearing it first lets StoreCookie start a full interval
    // if batches still wait, rather than go on with a shortened one.
    KillCookieTimer();
    StoreCookie(TRUE);
}

void CForwarderThread::ReportError(int iIndex, DWORD dwError)
{
    const ULONG ulCode = FORWARDER_MSG_BASE + static_cast<ULONG>(iIndex);
    gbls.AddWinErrorServiceMsg(m_pCfg->m_lxsName.GetText(), ulCode, GetServiceMsgText(ulCode), dwError);
}

// --- the connection --------------------------------------------------------------------------

void CForwarderThread::Connect()
{
    if (gbls.IsStopped() || m_pxsock)
        return;
    m_pxsock = new CXSocket(this, MSG_DIST_STOP);
    if (!m_pxsock->Create(0, SOCK_STREAM, FD_ALL_EVENTS)) {
        // The failed socket stays in m_pxsock until OnRetry deletes it; it must not be deleted
        // here, while its own failure steps are running.
        m_pxsock->Fail(XERR_CREATE, static_cast<DWORD>(WSAGetLastError()));
        return;
    }
    const std::string strAddress = WTOM(m_pCfg->m_lxsAddress.View(), CP_ACP);
    if (!m_pxsock->Connect(strAddress.c_str(), static_cast<UINT>(m_pCfg->m_ulPort))) {
        m_pxsock->Fail(XERR_CONNECT, static_cast<DWORD>(WSAGetLastError()));
        return;
    }
    // The stop may have come while the connection was being made.
    if (!gbls.IsStopped())
        m_pxsock->SendVersion(TRUE);
}

BOOL CForwarderThread::OnVersion(CXSocket* pxsock)
{
    if (!CXCallback::OnVersion(pxsock))
        return FALSE;
    // The forwarder subscription needs a server of version 1.3 or later.
    if (pxsock->GetVersionOther() < EX_META_VERSION) {
        pxsock->Fail(XERR_VERSION, 0);
        return FALSE;
    }
    CXStream xtrm(XTYPE_HELLO, 'S', pxsock->GetStreamVersion());
    pxsock->SendStream(xtrm);
    return TRUE;
}

void CForwarderThread::OnMessage(CXSocket* pxsock, CXStream& rxtrm)
{
    if (gbls.IsStopped())
        return;
    switch (rxtrm.GetType()) {
    case XTYPE_SERVER_INFO:
        OnServerInfo(pxsock, rxtrm);
        break;
    case XTYPE_MESSAGES:
        OnMessages(pxsock, rxtrm);
        break;
    default:
        // OnError answers this code by ending the thread, not by a retry.
        pxsock->Fail(XERR_PROTOCOL, 0);
        break;
    }
}

void CForwarderThread::OnServerInfo(CXSocket* pxsock, CXStream& rxtrm)
{
    CServerInfo info;
    info.Read(rxtrm);
    CXStream xtrm(XTYPE_FWD_SUBSCRIBE, 'S', pxsock->GetStreamVersion());
    m_pCfg->m_filter.Write(xtrm);
    xtrm.WriteStringArray(CLXStringArray());
    // OnRetry and OnDisconnect drain the queue before they connect again, so this position already
    // covers every batch handed on from the old connection.
    xtrm.WriteGUID(m_guidCookie);
    pxsock->SendStream(xtrm);
}

void CForwarderThread::OnMessages(CXSocket* pxsock, CXStream& rxtrm)
{
    if (m_queue.Failed()) {
        // A batch could not be handed on: the connection starts over from the one before.
        gbls.ReportOutOfMemory(EVT_NO_MEMORY_REQUEST, SMT_RT_FAIL);
        pxsock->Fail(XERR_MEMORY, 0);
        return;
    }
    m_pCfg->m_rs.Reset();
    m_queue.Add(rxtrm);
    // The batch just added may still be waiting in the queue; StoreCookie then sets the timer,
    // which picks up its position later.
    StoreCookie(FALSE);
}

void CForwarderThread::HandOn(std::unique_ptr<CLXRefArray<CLogMsg>> paplm)
{
    if (!paplm->IsEmpty()) {
        // The notice is looked for only at the front of the batch, and it is changed before
        // QueueMessages, after which the array belongs to gbls.
        CLogMsg* const plmFirst = (*paplm)[0];
        if (plmFirst->m_ulType == _LX_INTERNAL && plmFirst->m_ulLine == SM_MISSED_MESSAGES) {
            // The other server's notice of missed messages, made for this forwarder.
            const ULONG ulCode = FORWARDER_MSG_BASE + FMI_MISSED;
            plmFirst->m_ulLine = ulCode;
            plmFirst->m_lxsMessage = CLXString(GetServiceMsgText(ulCode));
            plmFirst->m_lxsContext = m_pCfg->m_lxsName;
            // The notice now has another code, text and context, so the forwarder's own filter
            // decides on it anew.
            if (!m_pCfg->m_filter.Matches(plmFirst))
                paplm->RemoveAt(0);
        }
    }
    // Asked again because the removed notice may have been the only message.
    if (!paplm->IsEmpty()) {
        gbls.QueueMessages(paplm.get());
        // Released only after QueueMessages has returned: if that throws, the array is still owned
        // here and is freed.
        paplm.release();
    }
}

void CForwarderThread::DrainQueue()
{
    // Callers delete the socket first, so nothing is added meanwhile. The position is taken last,
    // ready for StoreCookie and the next subscription.
    m_queue.Drain();
    m_queue.Reset();
    TakeHandedPosition();
}

bool CForwarderThread::TakeHandedPosition()
{
    GUID guid;
    bool blBusy = false;
    // HandOn leaves m_guidCookie alone on the queue's thread; the position crosses to the
    // forwarder's thread here.
    if (m_queue.TakeHandedPosition(guid, &blBusy))
        m_guidCookie = guid;
    return blBusy;
}

void CForwarderThread::OnError(CXSocket* /*pxsock*/, int nError, DWORD dwSysError)
{
    if (nError == XERR_PROTOCOL || nError == XERR_VERSION) {
        gbls.AddSocketErrorServiceMsg(nError, dwSysError, m_pCfg->m_lxsName.GetText());
        PostThreadMessage(MSG_DIST_STOP, 0, 0);
        return;
    }
    if (m_pCfg->m_rs.ShouldLog())
        gbls.AddSocketErrorServiceMsg(nError, dwSysError, m_pCfg->m_lxsName.GetText());
    CancelBlocking();
    // The socket is still inside its callback, so its deletion is left to a posted message.
    PostThreadMessage(MSG_RT_RETRY, 0, 0);
}

void CForwarderThread::OnClose(CXSocket* /*pxsock*/, int nErrorCode)
{
    // An orderly close (0) and WSAECONNABORTED are retried without a service message.
    if (nErrorCode != 0 && nErrorCode != static_cast<int>(WSAECONNABORTED))
        gbls.AddSocketErrorServiceMsg(XERR_CLOSE, static_cast<DWORD>(nErrorCode), m_pCfg->m_lxsName.GetText());
    CancelBlocking();
    PostThreadMessage(MSG_RT_RETRY, 0, 0);
}

// --- retries, pause and continue -------------------------------------------------------------

DWORD CForwarderThread::WaitForEvents(BOOL blStart, DWORD dwMilliseconds)
{
    const HANDLE ah[2] = {gbls.m_hevtStop, gbls.m_hevtStart};
    // The stop event comes first in the array, so a count of 1 leaves out the start event.
    const DWORD dwResult = WaitForMultipleObjects(blStart ? 2 : 1, ah, FALSE, dwMilliseconds);
    if (dwResult == WAIT_FAILED)
        gbls.PostDistMessage(MSG_DIST_SERVICE_MSG, GetLastError(), SMT_WAIT_FAILED);
    return dwResult;
}

void CForwarderThread::OnRetry(WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    DeleteSocket();
    DrainQueue();
    StoreCookie(TRUE);
    m_nError = 0;
    m_dwSysError = 0;
    if (gbls.IsStopped())
        return;
    const LONG lState = gbls.GetState();
    if (lState == SERVER_PAUSED || lState == SERVER_SUSPENDED)
        WaitForEvents(TRUE, INFINITE);
    // The wait above also ends on the stop event.
    if (gbls.IsStopped())
        return;
    const ULONG ulInterval = m_pCfg->m_rs.GetNextInterval();
    if (ulInterval == 0) {
        const ULONG ulCode = FORWARDER_MSG_BASE + FMI_SCHEDULE_END;
        gbls.AddServiceMsg(m_pCfg->m_lxsName.GetText(), ulCode, GetServiceMsgText(ulCode));
        PostThreadMessage(MSG_DIST_STOP, 0, 0);
        return;
    }
    // A stop cuts the interval short. Thread messages posted meanwhile stay queued until this
    // handler returns.
    WaitForEvents(FALSE, ulInterval);
    if (!gbls.IsStopped())
        Connect();
}

void CForwarderThread::OnReset(WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    // Without a socket there is nothing to close.
    if (!m_pxsock)
        return;
    m_pCfg->m_rs.Reset();
    CancelBlocking();
    // Posted, so that a cancelled blocking call can return before OnDisconnect deletes its socket.
    PostThreadMessage(MSG_RT_DISCONNECT, 0, 0);
}

void CForwarderThread::OnDisconnect(WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    DeleteSocket();
    DrainQueue();
    StoreCookie(TRUE);
    m_nError = 0;
    m_dwSysError = 0;
    // A continue that arrived between the pause and this message found the old socket and
    // did nothing: connect for it, or the forwarder would wait for the next continue.
    if (gbls.GetState() == SERVER_RUNNING)
        Connect();
}

void CForwarderThread::OnReconnect(WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    if (!m_pxsock)
        Connect();
}
