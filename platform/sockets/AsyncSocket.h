// Sockets in the shape of the framework's asynchronous socket class, over non-blocking POSIX
// sockets (IPv4, as the system's addresses are). Calls never block: one that cannot finish
// at once fails with WSAEWOULDBLOCK. Readiness is dispatched on the thread that created or
// attached the socket, through that thread's socket notifier (SocketNotifier.h), to the
// On... notifications, with the Windows Sockets rules of re-enabling: after OnReceive no
// further OnReceive comes until Receive is called; after OnAccept none until Accept is
// called; OnSend comes once after the connection opens and again only after a Send failed
// with WSAEWOULDBLOCK; OnClose comes once, after the data that arrived before the close has
// been received. A socket belongs to its thread: it is used, closed and deleted only there,
// and moves to another thread by Detach there and Attach on the new thread.
//
// Every failure sets the last error (GetLastError / WSAGetLastError) to the Windows Sockets
// number of the system error. Sends never raise SIGPIPE. Socket descriptors are never 0, 1
// or 2.
#pragma once

#include "platform/sockets/SocketNotifier.h"
#include "platform/base/WinError.h"
#include "platform/base/WinTypes.h"

#include <cstddef>
#include <memory>
#include <string>
#include <sys/socket.h>

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

inline constexpr LONG FD_READ = 0x01;
inline constexpr LONG FD_WRITE = 0x02;
inline constexpr LONG FD_OOB = 0x04;
inline constexpr LONG FD_ACCEPT = 0x08;
inline constexpr LONG FD_CONNECT = 0x10;
inline constexpr LONG FD_CLOSE = 0x20;
inline constexpr LONG FD_ALL_EVENTS = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

inline int WSAGetLastError() { return static_cast<int>(GetLastError()); }

// Socket support needs no set-up on Linux: TRUE.
BOOL AfxSocketInit();

// A connected pair of local stream sockets (non-blocking), for tests and in-process ends.
BOOL CreateSocketPair(SOCKET& rs1, SOCKET& rs2);
// Closes a socket descriptor that no socket object holds (one detached, or not yet
// attached). 0, or SOCKET_ERROR with the last error (WSAEBADF for a descriptor not open).
int closesocket(SOCKET s);

// One piece of a gather send (SendGather): cb bytes at pv (pv may be null when cb is 0).
struct SOCKET_PIECE {
    const void* pv;
    size_t cb;
};
// The most pieces one gather send takes.
inline constexpr int SOCKET_MAX_PIECES = 16;

class CAsyncSocket {
public:
    enum { receives = 0, sends = 1, both = 2 };

    CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;
    // Closes the socket.
    virtual ~CAsyncSocket();

    // Makes the socket and binds it to the port (0: any) and address (dotted address or host
    // name; NULL or empty: any local address), then selects lEvent.
    BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM, LONG lEvent = FD_ALL_EVENTS,
                LPCTSTR lpszSocketAddress = nullptr);
    // Stream sockets are bound with SO_REUSEADDR, so that a listener can take its port again
    // while connections of an earlier run linger.
    BOOL Bind(UINT nSocketPort, LPCTSTR lpszSocketAddress = nullptr);
    virtual BOOL Listen(int nConnectionBacklog = 5);
    // Accepts a waiting connection into rConnectedSocket (which must hold no socket); the new
    // socket belongs to the calling thread and has every notification selected.
    virtual BOOL Accept(CAsyncSocket& rConnectedSocket);
    // Looks the host up (dotted address or name) and starts connecting: TRUE when connected
    // at once, else FALSE with WSAEWOULDBLOCK and OnConnect follows.
    virtual BOOL Connect(LPCTSTR lpszHostAddress, UINT nHostPort);
    // The bytes sent, or SOCKET_ERROR.
    virtual int Send(const void* lpBuf, int nBufLen, int nFlags = 0);
    // Sends the nPieces pieces one after the other in a single write (a gather write): what
    // the send buffer takes of them leaves together, as one write of their joined bytes would.
    // Returns the bytes sent, which may end inside any piece, or SOCKET_ERROR: WSAEWOULDBLOCK
    // when nothing fitted (OnSend then follows, as after Send), WSAEINVAL for more than
    // SOCKET_MAX_PIECES pieces, WSAEFAULT for a null piece with bytes. A write interrupted by
    // a signal before it sent anything is made again.
    virtual INT_PTR SendGather(const SOCKET_PIECE* pPieces, int nPieces, int nFlags = 0);
    // The bytes received, 0 when the peer closed the connection, or SOCKET_ERROR.
    virtual int Receive(void* lpBuf, int nBufLen, int nFlags = 0);
    BOOL ShutDown(int nHow = sends);
    // Sends every write at once, never holding a small one back until the peer has
    // acknowledged what went before (TCP_NODELAY): for sockets whose every write is a whole
    // message. FALSE with the Windows Sockets error (a local socket pair has no such option).
    BOOL SetNoDelay();
    virtual void Close();
    // Takes over a socket descriptor on the calling thread (non-blocking from now on).
    BOOL Attach(SOCKET hSocket, LONG lEvent = FD_ALL_EVENTS);
    // Gives the descriptor up without closing it; the object then holds no socket.
    SOCKET Detach();
    // The notifications wanted; selecting re-enables every notification.
    BOOL AsyncSelect(LONG lEvent = FD_ALL_EVENTS);
    // Dotted address and port of the peer / of this end ("" and 0 for a local socket).
    BOOL GetPeerName(std::string& rPeerAddress, UINT& rPeerPort);
    BOOL GetSockName(std::string& rSocketAddress, UINT& rSocketPort);

    operator SOCKET() const { return m_hSocket; }

    // For notifiers: what the socket wants to hear of now (SOCKET_NOTIFY_*), and the
    // readiness seen on its descriptor. HandleReadiness calls at most one notification, and
    // touches nothing of the object after it (the notification may delete the socket). A
    // readable connection is asked whether data or the peer's close waits, unless the notifier
    // saw data waiting with no close behind it (bDataWaits: poll's POLLIN without POLLRDHUP,
    // POLLHUP or POLLERR).
    UINT GetNotifyInterest() const;
    void HandleReadiness(bool bReadable, bool bWritable, bool bDataWaits = false);

    SOCKET m_hSocket = INVALID_SOCKET;

protected:
    virtual void OnReceive(int nErrorCode);
    virtual void OnSend(int nErrorCode);
    virtual void OnAccept(int nErrorCode);
    virtual void OnConnect(int nErrorCode);
    virtual void OnClose(int nErrorCode);

    // For the blocking class: completes a connect whose descriptor became writable and
    // returns its Windows Sockets error (0 when connected); abandons one given up.
    DWORD FinishConnect();
    void AbandonConnect();

private:
    enum class EState { kCreated, kListening, kConnecting, kConnected };

    void Watch();
    void Unwatch();
    void InterestChanged();
    // What a send returns: its count, or SOCKET_ERROR with the error set (a send that would
    // block arms the write notification).
    INT_PTR SendResult(ssize_t n);
    void Connected();
    void Reset();

    EState m_state = EState::kCreated;
    LONG m_lEvent = 0;
    bool m_bReadArmed = false;
    bool m_bWriteArmed = false;
    bool m_bAcceptArmed = false;
    bool m_bCloseReported = false;
    std::shared_ptr<CSocketNotifier> m_pNotifier;
};
