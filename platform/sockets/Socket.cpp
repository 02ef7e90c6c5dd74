#include "platform/sockets/Socket.h"

#include "platform/threads/WinThread.h"

#include <cerrno>
#include <poll.h>

CSocket::CSocket() = default;

BOOL CSocket::BeginCall()
{
    if (m_bBlocking) {
        SetLastError(WSAEINPROGRESS);
        return FALSE;
    }
    m_bCancelled = false;
    return TRUE;
}

BOOL CSocket::Accept(CAsyncSocket& rConnectedSocket)
{
    if (!BeginCall())
        return FALSE;
    for (;;) {
        if (CAsyncSocket::Accept(rConnectedSocket))
            return TRUE;
        if (GetLastError() != WSAEWOULDBLOCK || !WaitReady(POLLIN))
            return FALSE;
    }
}

BOOL CSocket::Connect(LPCTSTR lpszHostAddress, UINT nHostPort)
{
    if (!BeginCall())
        return FALSE;
    if (CAsyncSocket::Connect(lpszHostAddress, nHostPort))
        return TRUE;
    if (GetLastError() != WSAEWOULDBLOCK)
        return FALSE;
    if (!WaitReady(POLLOUT)) {
        const DWORD dwError = GetLastError();
        AbandonConnect();
        SetLastError(dwError);
        return FALSE;
    }
    const DWORD dwError = FinishConnect();
    if (dwError != 0) {
        SetLastError(dwError);
        return FALSE;
    }
    return TRUE;
}

int CSocket::Send(const void* lpBuf, int nBufLen, int nFlags)
{
    if (!BeginCall())
        return SOCKET_ERROR;
    const char* p = static_cast<const char*>(lpBuf);
    int nSent = 0;
    while (nSent < nBufLen) {
        const int n = CAsyncSocket::Send(p + nSent, nBufLen - nSent, nFlags);
        if (n != SOCKET_ERROR) {
            nSent += n;
            continue;
        }
        if (GetLastError() != WSAEWOULDBLOCK || !WaitReady(POLLOUT))
            return SOCKET_ERROR;
    }
    return nSent;
}

int CSocket::Receive(void* lpBuf, int nBufLen, int nFlags)
{
    if (!BeginCall())
        return SOCKET_ERROR;
    for (;;) {
        const int n = CAsyncSocket::Receive(lpBuf, nBufLen, nFlags);
        if (n != SOCKET_ERROR)
            return n;
        if (GetLastError() != WSAEWOULDBLOCK || !WaitReady(POLLIN))
            return SOCKET_ERROR;
    }
}

void CSocket::CancelBlockingCall()
{
    if (m_bBlocking)
        m_bCancelled = true;
}

BOOL CSocket::OnMessagePending() { return FALSE; }

BOOL CSocket::TakeShutdownMessage(UINT uiMsg)
{
    MSG msg;
    if (!::PeekMessage(&msg, nullptr, uiMsg, uiMsg, PM_REMOVE))
        return FALSE;
    CWinThread* pThread = AfxGetThread();
    if (pThread == nullptr || !pThread->PreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
    CancelBlockingCall();
    return TRUE;
}

BOOL CSocket::WaitReady(short events)
{
    const std::shared_ptr<CMessageQueue> pQueue = CMessageQueue::CurrentIfAny();
    const bool bWatchQueue = pQueue && pQueue->IsValid();
    m_bBlocking = true;
    bool bAsk = true;
    BOOL bReady = FALSE;
    for (;;) {
        if (bAsk && bWatchQueue) {
            bAsk = false;
            pQueue->ConsumeWake();
            OnMessagePending();
        }
        if (m_bCancelled) {
            SetLastError(WSAEINTR);
            break;
        }
        pollfd fds[2] = {{m_hSocket, events, 0}, {bWatchQueue ? pQueue->WakeFd() : -1, POLLIN, 0}};
        if (poll(fds, bWatchQueue ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            SetLastError(ErrnoToWsa(errno));
            break;
        }
        if (fds[0].revents != 0) {
            bReady = TRUE;
            break;
        }
        bAsk = (fds[1].revents & POLLIN) != 0;
    }
    m_bBlocking = false;
    return bReady;
}
