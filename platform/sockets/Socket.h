// The framework's blocking socket class over CAsyncSocket. Send, Receive, Connect and
// Accept wait in poll(2) on the socket and on the calling thread's message queue until they
// can finish. While one waits, OnMessagePending is called once when the wait starts and
// again whenever something is posted to the thread; a call given up by CancelBlockingCall,
// from there or from a message handler that it dispatched, fails with WSAEINTR. With no
// queue, or an OnMessagePending that does nothing, the call simply blocks. Notifications of
// the thread's other sockets wait until the call has returned.
#pragma once

#include "platform/sockets/AsyncSocket.h"

class CSocket : public CAsyncSocket {
public:
    CSocket();

    BOOL Accept(CAsyncSocket& rConnectedSocket) override;
    // Looks the host up, connects and waits until the connection is open; FALSE with the
    // Windows Sockets error (WSAECONNREFUSED, WSAHOST_NOT_FOUND, WSAEINTR, ...).
    BOOL Connect(LPCTSTR lpszHostAddress, UINT nHostPort) override;
    // The longest Connect waits for the connection to open, in milliseconds; when that passes
    // it gives up with WSAETIMEDOUT. The default, CONNECT_WAIT_UNLIMITED, waits as long as the
    // system keeps trying (over two minutes for a host that never answers).
    static constexpr DWORD CONNECT_WAIT_UNLIMITED = 0xFFFFFFFF;
    void SetConnectTimeout(DWORD dwMs) { m_dwConnectTimeout = dwMs; }
    // Sends every byte and returns nBufLen, or SOCKET_ERROR (the bytes sent before the
    // failure are gone to the peer).
    int Send(const void* lpBuf, int nBufLen, int nFlags = 0) override;
    // Sends every byte of the pieces, in order, and returns their sum, or SOCKET_ERROR (the
    // bytes sent before the failure are gone to the peer). Each write hands the system all
    // that is left in one gather write, so pieces that fit in the send buffer leave in one
    // write; after a partial write the rest follows as Send's does, blocking until the socket
    // takes more.
    INT_PTR SendGather(const SOCKET_PIECE* pPieces, int nPieces, int nFlags = 0) override;
    // Waits until data or the close arrives: the bytes received, 0 at the close, or SOCKET_ERROR.
    int Receive(void* lpBuf, int nBufLen, int nFlags = 0) override;

    BOOL IsBlocking() const { return m_bBlocking; }
    // Gives up the blocking call in progress (on this socket's thread); nothing otherwise.
    void CancelBlockingCall();

protected:
    // Called while a blocking call waits (see above). The default does nothing: FALSE.
    virtual BOOL OnMessagePending();
    // For OnMessagePending: when message uiMsg waits in the calling thread's queue, removes
    // exactly that message (others keep their places), hands it to the thread object's
    // PreTranslateMessage and, when that does not take it, translates and dispatches it; then
    // gives up the blocking call. TRUE when the message was there.
    BOOL TakeShutdownMessage(UINT uiMsg);

private:
    // Waits until the descriptor is ready for events, at most dwTimeoutMs when that is not
    // CONNECT_WAIT_UNLIMITED; FALSE with the last error (WSAEINTR when given up, WSAETIMEDOUT
    // when the time ran out).
    BOOL WaitReady(short events, DWORD dwTimeoutMs = CONNECT_WAIT_UNLIMITED);
    // FALSE with WSAEINPROGRESS during another blocking call of this socket; else starts one.
    BOOL BeginCall();

    bool m_bBlocking = false;
    bool m_bCancelled = false;
    DWORD m_dwConnectTimeout = CONNECT_WAIT_UNLIMITED;
};
