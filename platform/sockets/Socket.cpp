/*
 * Makes blocking calls out of the non-blocking ones of CAsyncSocket: the base operation is tried
 * first, and when it fails with WSAEWOULDBLOCK, WaitReady polls until a retry makes sense (Connect
 * asks FinishConnect for the outcome instead). BeginCall guards the calls: m_bBlocking is set only
 * inside WaitReady, where OnMessagePending may run code that uses this socket again, and such a
 * nested call is refused. CancelBlockingCall leaves its request in m_bCancelled, which the wait
 * loop reads right after that callback.
 */
#include "platform/sockets/Socket.h"

#include "platform/threads/WinThread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <poll.h>

CSocket::CSocket() = default;

BOOL CSocket::BeginCall()
{
    if (m_bBlocking) {
        SetLastError(WSAEINPROGRESS);
        return FALSE;
    }
    // A cancelled call leaves the flag set; without this reset the next call would fail with
    // WSAEINTR at its first wait.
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
        // Readiness is only a hint: the accept is tried again after each wait and may find nothing
        // once more.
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
    if (!WaitReady(POLLOUT, m_dwConnectTimeout)) {
        // Saved first, so that the caller sees why the wait ended, whatever AbandonConnect does to
        // the last error.
        const DWORD dwError = GetLastError();
        AbandonConnect();
        SetLastError(dwError);
        return FALSE;
    }
    // A writable socket only means that the attempt is over; FinishConnect tells whether it
    // succeeded (0) or why not.
    const DWORD dwError = FinishConnect();
    if (dwError != 0) {
        SetLastError(dwError);
        return FALSE;
    }
    return TRUE;
}

int CSocket::Send(const void* lpBuf, int nBufLen, int nFlags)
{
    if (nBufLen < 0) {
        SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    // One piece: the gather send's loop over partial writes and waits.
    const SOCKET_PIECE piece{lpBuf, static_cast<size_t>(nBufLen)};
    // The sum cannot exceed nBufLen, so the cast back to int loses nothing.
    return static_cast<int>(SendGather(&piece, 1, nFlags));
}

INT_PTR CSocket::SendGather(const SOCKET_PIECE* pPieces, int nPieces, int nFlags)
{
    if (!BeginCall())
        return SOCKET_ERROR;
    if (nPieces < 0 || nPieces > SOCKET_MAX_PIECES || (pPieces == nullptr && nPieces > 0)) {
        SetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    // What is left to send: the pieces not yet sent, the first of them cut at the bytes sent.
    SOCKET_PIECE aLeft[SOCKET_MAX_PIECES];
    // Worked on as a copy, because partial writes move the pointers and the caller's pieces are
    // const.
    std::copy_n(pPieces, nPieces, aLeft);
    SOCKET_PIECE* pLeft = aLeft;
    int nLeft = nPieces;
    INT_PTR nSent = 0;
    for (;;) {
        // Empty pieces are passed over, so a send of nothing returns 0 without reaching the base
        // class.
        while (nLeft > 0 && pLeft->cb == 0) {
            ++pLeft;
            --nLeft;
        }
        if (nLeft == 0)
            return nSent;
        const INT_PTR n = CAsyncSocket::SendGather(pLeft, nLeft, nFlags);
        if (n == SOCKET_ERROR) {
            if (GetLastError() != WSAEWOULDBLOCK || !WaitReady(POLLOUT))
                return SOCKET_ERROR;
            continue;
        }
        nSent += n;
        // Takes the n bytes off the front. With pieces of 10 and 20 bytes and n = 15, the first is
        // used up and the second loses 5, leaving 15 for the next write.
        for (size_t cb = static_cast<size_t>(n); cb > 0;) {
            const size_t cbTaken = std::min(cb, pLeft->cb);
            pLeft->pv = static_cast<const char*>(pLeft->pv) + cbTaken;
            pLeft->cb -= cbTaken;
            cb -= cbTaken;
            if (pLeft->cb == 0) {
                ++pLeft;
                --nLeft;
            }
        }
    }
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

BOOL CSocket::WaitReady(short events, DWORD dwTimeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const bool bLimited = dwTimeoutMs != CONNECT_WAIT_UNLIMITED;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bLimited ? dwTimeoutMs : 0);
    // CurrentIfAny, so that waiting does not give a queue to a thread that had none. The shared
    // pointer keeps the queue alive through the callback.
    const std::shared_ptr<CMessageQueue> pQueue = CMessageQueue::CurrentIfAny();
    const bool bWatchQueue = pQueue && pQueue->IsValid();
    m_bBlocking = true;
    bool bAsk = true;
    BOOL bReady = FALSE;
    for (;;) {
        if (bAsk && bWatchQueue) {
            bAsk = false;
            // Consumed before the callback: a post that comes during or after it makes the
            // descriptor readable again and ends the poll below.
            pQueue->ConsumeWake();
            OnMessagePending();
        }
        if (m_bCancelled) {
            SetLastError(WSAEINTR);
            break;
        }
        int nWaitMs = -1;
        if (bLimited) {
            // Rounded up: with 0.4 ms left, poll waits 1 ms instead of the call giving up early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                SetLastError(WSAETIMEDOUT);
                break;
            }
            // A DWORD limit can exceed what poll takes; the loop works out the rest anew after
            // each wait.
            nWaitMs = static_cast<int>(std::min<long long>(left, INT_MAX));
        }
        pollfd fds[2] = {{m_hSocket, events, 0}, {bWatchQueue ? pQueue->WakeFd() : -1, POLLIN, 0}};
        if (poll(fds, bWatchQueue ? 2 : 1, nWaitMs) < 0) {
            if (errno == EINTR)
                continue;
            SetLastError(ErrnoToWsa(errno));
            break;
        }
        // Errors and hangups count as ready too, so that the caller's next operation reports them.
        if (fds[0].revents != 0) {
            bReady = TRUE;
            break;
        }
        bAsk = (fds[1].revents & POLLIN) != 0;
    }
    m_bBlocking = false;
    return bReady;
}
