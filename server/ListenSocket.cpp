#include "server/ListenSocket.h"

#include "core/XErrors.h"
#include "server/EventReport.h"
#include "server/Globals.h"
#include "server/MessageTable.h"

#include <new>

BOOL CListenSocket::Listen(int nConnectionBacklog)
{
    // Taken before the first connection, so that even a table that fills before it leaves
    // room for the report.
    m_reserve.Take();
    m_room.Take();
    return CAsyncSocket::Listen(nConnectionBacklog);
}

void CListenSocket::Close()
{
    KillBackoffTimer();
    m_eState = EState::kAccepting;
    m_reserve.Release();
    m_room.Release();
    CAsyncSocket::Close();
}

void CListenSocket::OnAccept(int /*nErrorCode*/)
{
    // A connection is accepted only when the table has room for all of it (its socket and its
    // thread's descriptors): m_room holds that room and gives it to the connection, so that a
    // peer once accepted is not closed for want of a descriptor.
    if (!m_room.Take()) {
        BackOff();
        return;
    }
    m_room.Release();
    AcceptOne();
    // Without room for the next connection, the listener waits until there is.
    if (!m_room.Take() && m_eState != EState::kBackingOff)
        BackOff();
}

void CListenSocket::AcceptOne()
{
    CAsyncSocket sockAccepted;
    if (!Accept(sockAccepted)) {
        const int nError = WSAGetLastError();
        if (nError == static_cast<int>(WSAEMFILE)) {
            BackOff();
            return;
        }
        gbls.AddSocketErrorServiceMsg(XERR_ACCEPT, static_cast<DWORD>(nError), u"");
        ReportServiceEvent(EVT_CONNECTION_REQUEST, 0, static_cast<DWORD>(nError), nullptr);
        return;
    }
    const SOCKET hSocket = sockAccepted.Detach();
    if (!m_pfnStartConnection) {
        closesocket(hSocket);
        return;
    }
    try {
        SetLastError(0);
        m_pfnStartConnection(hSocket);
    } catch (const std::bad_alloc&) {
        // A thread that could not be made for want of descriptors is the same shortage (its
        // socket is closed); anything else is memory.
        if (GetLastError() == ERROR_TOO_MANY_OPEN_FILES)
            BackOff();
        else
            gbls.ReportOutOfMemory(EVT_NO_MEMORY_REQUEST, SMT_RT_FAIL);
    }
}

void CListenSocket::BackOff()
{
    if (m_eState == EState::kAccepting) {
        // The report opens the event log: the reserve makes room for it.
        m_reserve.Release();
        gbls.AddSocketErrorServiceMsg(XERR_ACCEPT, WSAEMFILE, u"");
        ReportServiceEvent(EVT_CONNECTION_REQUEST, 0, WSAEMFILE, nullptr);
        m_reserve.Take();
    }
    // The connection that waits keeps the socket readable: no more notifications until the
    // back-off ends.
    AsyncSelect(0);
    m_uiBackoffTimer = SetTimer(nullptr, m_uiBackoffTimer, ACCEPT_BACKOFF_MS, &CListenSocket::OnBackoffTimer);
    m_eState = EState::kBackingOff;
}

void CListenSocket::OnBackoffTimer(HWND /*hwnd*/, UINT /*uiMsg*/, UINT_PTR uiId, DWORD /*dwTime*/)
{
    // The server has one listening socket.
    if (uiId != 0 && uiId == gbls.m_sockListen.m_uiBackoffTimer)
        gbls.m_sockListen.OnBackoffTimer();
}

void CListenSocket::OnBackoffTimer()
{
    if (m_eState == EState::kBackingOff) {
        // Connection threads that have ended still hold a descriptor each until they are
        // removed from the manager.
        gbls.m_thdmgr.RemoveEnded();
        m_reserve.Take();
        // Still no room for a whole connection: the back-off goes on.
        if (!m_room.Take())
            return;
        AsyncSelect(FD_ACCEPT);
        // The timer runs on: the shortage is over when it comes again first.
        m_eState = EState::kRecovering;
        return;
    }
    KillBackoffTimer();
    m_eState = EState::kAccepting;
}

void CListenSocket::KillBackoffTimer()
{
    if (m_uiBackoffTimer != 0) {
        KillTimer(nullptr, m_uiBackoffTimer);
        m_uiBackoffTimer = 0;
    }
}
