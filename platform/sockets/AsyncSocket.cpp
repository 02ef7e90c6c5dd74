/*
 * Wraps non-blocking IPv4 sockets so that readiness on a descriptor becomes one notification at a
 * time. Create, Accept and Attach give an object its descriptor and end in AsyncSelect, which
 * registers it with the thread's notifier; Close and Detach undo this. GetNotifyInterest works out
 * what to wait for from the connection state, the selected events and the armed flags, and
 * HandleReadiness acts on what was seen. It clears a flag before it calls the notification, and
 * Receive, Accept or a send that would block sets it again and tells the notifier.
 */
#include "platform/sockets/AsyncSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {
BOOL FailWithErrno(int err)
{
    SetLastError(ErrnoToWsa(err));
    return FALSE;
}

// Keeps sockets off the standard descriptors, so that a stray write to stdout or stderr can
// never reach a peer (and 0 never names a socket).
int AboveStdio(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    // The copy gets the lowest free number from 3 up and needs its own close-on-exec flag, which a
    // copy does not inherit. The old descriptor is closed even when copying fails, so after -1 the
    // caller has nothing left to close.
    const int fdHigh = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int err = errno;
    close(fd);
    errno = err;
    return fdHigh;
}

// A dotted address or host name -> an IPv4 address; NULL or "" is any address when
// bEmptyIsAny, else not found. Returns the Windows Sockets error.
DWORD Resolve(LPCTSTR lpszAddress, bool bEmptyIsAny, in_addr& rAddr)
{
    if (lpszAddress == nullptr || *lpszAddress == '\0') {
        if (!bEmptyIsAny)
            return WSAHOST_NOT_FOUND;
        rAddr.s_addr = htonl(INADDR_ANY);
        return 0;
    }
    if (inet_pton(AF_INET, lpszAddress, &rAddr) == 1)
        return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pResult = nullptr;
    const int gai = getaddrinfo(lpszAddress, nullptr, &hints, &pResult);
    if (gai != 0)
        return GaiToWsa(gai, errno);
    rAddr = reinterpret_cast<const sockaddr_in*>(pResult->ai_addr)->sin_addr;
    freeaddrinfo(pResult);
    return 0;
}

sockaddr_in MakeAddress(in_addr addr, UINT nPort)
{
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<std::uint16_t>(nPort));
    sin.sin_addr = addr;
    return sin;
}

// A local socket is not AF_INET and gives "" and 0; when the system call fails, the outputs keep
// their old values.
BOOL NameOf(bool bPeer, SOCKET s, std::string& rAddress, UINT& rPort)
{
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    sockaddr* psa = reinterpret_cast<sockaddr*>(&ss);
    if ((bPeer ? getpeername(s, psa, &len) : getsockname(s, psa, &len)) != 0)
        return FailWithErrno(errno);
    rAddress.clear();
    rPort = 0;
    if (ss.ss_family == AF_INET) {
        const auto* psin = reinterpret_cast<const sockaddr_in*>(&ss);
        char sz[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &psin->sin_addr, sz, sizeof sz);
        rAddress = sz;
        rPort = ntohs(psin->sin_port);
    }
    return TRUE;
}
} // namespace

BOOL AfxSocketInit() { return TRUE; }

BOOL CreateSocketPair(SOCKET& rs1, SOCKET& rs2)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        return FailWithErrno(errno);
    rs1 = AboveStdio(fds[0]);
    rs2 = AboveStdio(fds[1]);
    if (rs1 < 0 || rs2 < 0) {
        const int err = errno;
        if (rs1 >= 0)
            close(rs1);
        if (rs2 >= 0)
            close(rs2);
        rs1 = rs2 = INVALID_SOCKET;
        return FailWithErrno(err);
    }
    return TRUE;
}

int closesocket(SOCKET s)
{
    if (close(s) != 0) {
        FailWithErrno(errno);
        return SOCKET_ERROR;
    }
    return 0;
}

CAsyncSocket::CAsyncSocket() = default;

CAsyncSocket::~CAsyncSocket() { CAsyncSocket::Close(); }

BOOL CAsyncSocket::Create(UINT nSocketPort, int nSocketType, LONG lEvent, LPCTSTR lpszSocketAddress)
{
    if (m_hSocket != INVALID_SOCKET) {
        SetLastError(WSAEINVAL);
        return FALSE;
    }
    const int fd = AboveStdio(socket(AF_INET, nSocketType | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd < 0)
        return FailWithErrno(errno);
    m_hSocket = fd;
    if (!Bind(nSocketPort, lpszSocketAddress)) {
        const DWORD dwError = GetLastError();
        Close();
        SetLastError(dwError);
        return FALSE;
    }
    return AsyncSelect(lEvent);
}

BOOL CAsyncSocket::Bind(UINT nSocketPort, LPCTSTR lpszSocketAddress)
{
    in_addr addr{};
    if (const DWORD dwError = Resolve(lpszSocketAddress, true, addr); dwError != 0) {
        SetLastError(dwError);
        return FALSE;
    }
    int type = 0;
    socklen_t len = sizeof type;
    if (getsockopt(m_hSocket, SOL_SOCKET, SO_TYPE, &type, &len) != 0)
        return FailWithErrno(errno);
    // Only for streams: on Linux two datagram sockets with SO_REUSEADDR could both bind the same
    // port.
    if (type == SOCK_STREAM) {
        const int on = 1;
        setsockopt(m_hSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    const sockaddr_in sin = MakeAddress(addr, nSocketPort);
    if (bind(m_hSocket, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0)
        return FailWithErrno(errno);
    return TRUE;
}

BOOL CAsyncSocket::Listen(int nConnectionBacklog)
{
    if (listen(m_hSocket, nConnectionBacklog) != 0)
        return FailWithErrno(errno);
    m_state = EState::kListening;
    m_bAcceptArmed = true;
    InterestChanged();
    return TRUE;
}

BOOL CAsyncSocket::Accept(CAsyncSocket& rConnectedSocket)
{
    // Checked before accept4, so that a refused call leaves the connection waiting in the queue.
    if (rConnectedSocket.m_hSocket != INVALID_SOCKET) {
        SetLastError(WSAEINVAL);
        return FALSE;
    }
    const int fd = AboveStdio(accept4(m_hSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    // Kept because the notifier call below may change errno. The flag is set on failure too;
    // otherwise a client gone before Accept would leave the listener with no further OnAccept.
    const int err = errno;
    m_bAcceptArmed = true;
    InterestChanged();
    if (fd < 0)
        return FailWithErrno(err);
    rConnectedSocket.m_hSocket = fd;
    rConnectedSocket.Connected();
    return rConnectedSocket.AsyncSelect(FD_ALL_EVENTS);
}

BOOL CAsyncSocket::Connect(LPCTSTR lpszHostAddress, UINT nHostPort)
{
    if (m_hSocket == INVALID_SOCKET) {
        SetLastError(WSAENOTSOCK);
        return FALSE;
    }
    in_addr addr{};
    if (const DWORD dwError = Resolve(lpszHostAddress, false, addr); dwError != 0) {
        SetLastError(dwError);
        return FALSE;
    }
    const sockaddr_in sin = MakeAddress(addr, nHostPort);
    if (connect(m_hSocket, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == 0) {
        Connected();
        InterestChanged();
        return TRUE;
    }
    // EINPROGRESS is the usual outcome of a non-blocking connect. The new state makes
    // GetNotifyInterest ask for writability, which leads through HandleReadiness to FinishConnect.
    if (errno != EINPROGRESS)
        return FailWithErrno(errno);
    m_state = EState::kConnecting;
    InterestChanged();
    SetLastError(WSAEWOULDBLOCK);
    return FALSE;
}

// SO_ERROR holds the outcome of the connect: 0 makes the socket connected, anything else returns
// it to kCreated, where it asks for no readiness.
DWORD CAsyncSocket::FinishConnect()
{
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    if (err == 0)
        Connected();
    else
        m_state = EState::kCreated;
    InterestChanged();
    return ErrnoToWsa(err);
}

// Only the state changes: the descriptor stays open, and no OnConnect follows because kCreated
// asks for nothing.
void CAsyncSocket::AbandonConnect()
{
    if (m_state == EState::kConnecting) {
        m_state = EState::kCreated;
        InterestChanged();
    }
}

int CAsyncSocket::Send(const void* lpBuf, int nBufLen, int nFlags)
{
    if (nBufLen < 0 || (lpBuf == nullptr && nBufLen > 0)) {
        SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    const ssize_t n = send(m_hSocket, lpBuf, static_cast<size_t>(nBufLen), nFlags | MSG_NOSIGNAL | MSG_DONTWAIT);
    return static_cast<int>(SendResult(n));
}

INT_PTR CAsyncSocket::SendGather(const SOCKET_PIECE* pPieces, int nPieces, int nFlags)
{
    if (nPieces < 0 || nPieces > SOCKET_MAX_PIECES || (pPieces == nullptr && nPieces > 0)) {
        SetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    iovec aiov[SOCKET_MAX_PIECES];
    for (int i = 0; i < nPieces; i++) {
        if (pPieces[i].pv == nullptr && pPieces[i].cb > 0) {
            SetLastError(WSAEFAULT);
            return SOCKET_ERROR;
        }
        aiov[i].iov_base = const_cast<void*>(pPieces[i].pv);
        aiov[i].iov_len = pPieces[i].cb;
    }
    msghdr msg{};
    msg.msg_iov = aiov;
    msg.msg_iovlen = static_cast<size_t>(nPieces);
    // With pieces of 10 and 20 bytes and room for 15, the result is 15 and the caller goes on at
    // byte 5 of the second piece. EINTR means nothing was sent, so the repeat cannot double any
    // bytes.
    ssize_t n;
    do {
        n = sendmsg(m_hSocket, &msg, nFlags | MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return SendResult(n);
}

// Must directly follow the send, as it reads errno. Only a send that would block arms the write
// notification; one that succeeds asks for no OnSend.
INT_PTR CAsyncSocket::SendResult(ssize_t n)
{
    if (n >= 0)
        return static_cast<INT_PTR>(n);
    const int err = errno;
    if (err == EAGAIN || err == EWOULDBLOCK) {
        m_bWriteArmed = true;
        InterestChanged();
    }
    FailWithErrno(err);
    return SOCKET_ERROR;
}

int CAsyncSocket::Receive(void* lpBuf, int nBufLen, int nFlags)
{
    if (nBufLen < 0 || (lpBuf == nullptr && nBufLen > 0)) {
        SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    const ssize_t n = recv(m_hSocket, lpBuf, static_cast<size_t>(nBufLen), nFlags | MSG_DONTWAIT);
    const int err = errno;
    // The read notification is armed whatever the result, so data still waiting can bring another
    // OnReceive. The notifier is told only when the flag changes, which spares it a call for each
    // read in a loop.
    if (!m_bReadArmed) {
        m_bReadArmed = true;
        InterestChanged();
    }
    if (n >= 0)
        return static_cast<int>(n);
    FailWithErrno(err);
    return SOCKET_ERROR;
}

BOOL CAsyncSocket::ShutDown(int nHow)
{
    const int how = nHow == receives ? SHUT_RD : nHow == sends ? SHUT_WR : SHUT_RDWR;
    if (shutdown(m_hSocket, how) != 0)
        return FailWithErrno(errno);
    return TRUE;
}

BOOL CAsyncSocket::SetNoDelay()
{
    const int nOn = 1;
    if (setsockopt(m_hSocket, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof nOn) != 0)
        return FailWithErrno(errno);
    return TRUE;
}

void CAsyncSocket::Close()
{
    if (m_hSocket == INVALID_SOCKET)
        return;
    // Must come before close: once closed, the descriptor's number can be given to a new socket
    // while the notifier still watches it for this one.
    Unwatch();
    close(m_hSocket);
    Reset();
}

BOOL CAsyncSocket::Attach(SOCKET hSocket, LONG lEvent)
{
    if (m_hSocket != INVALID_SOCKET || hSocket < 0) {
        SetLastError(WSAEINVAL);
        return FALSE;
    }
    int listening = 0;
    socklen_t len = sizeof listening;
    if (getsockopt(hSocket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0)
        return FailWithErrno(errno);
    const int flags = fcntl(hSocket, F_GETFL);
    if (flags < 0 || fcntl(hSocket, F_SETFL, flags | O_NONBLOCK) != 0)
        return FailWithErrno(errno);
    // Set only after the checks that can fail, so on FALSE the descriptor still belongs to the
    // caller.
    m_hSocket = hSocket;
    sockaddr_storage ss{};
    len = sizeof ss;
    // The kernel tells the state: a listener says so itself, a socket with a peer is connected,
    // and any other stays kCreated until Listen or Connect.
    if (listening != 0) {
        m_state = EState::kListening;
        m_bAcceptArmed = true;
    } else if (getpeername(hSocket, reinterpret_cast<sockaddr*>(&ss), &len) == 0) {
        Connected();
    }
    return AsyncSelect(lEvent);
}

SOCKET CAsyncSocket::Detach()
{
    const SOCKET hSocket = m_hSocket;
    Unwatch();
    Reset();
    return hSocket;
}

BOOL CAsyncSocket::AsyncSelect(LONG lEvent)
{
    if (m_hSocket == INVALID_SOCKET) {
        SetLastError(WSAENOTSOCK);
        return FALSE;
    }
    m_lEvent = lEvent;
    // Arms all three flags, as GetNotifyInterest looks only at those that fit the state.
    // m_bCloseReported is left alone, so selecting again does not repeat OnClose.
    m_bReadArmed = m_bWriteArmed = m_bAcceptArmed = true;
    if (m_pNotifier)
        InterestChanged();
    else
        Watch();
    return TRUE;
}

BOOL CAsyncSocket::GetPeerName(std::string& rPeerAddress, UINT& rPeerPort)
{
    return NameOf(true, m_hSocket, rPeerAddress, rPeerPort);
}

BOOL CAsyncSocket::GetSockName(std::string& rSocketAddress, UINT& rSocketPort)
{
    return NameOf(false, m_hSocket, rSocketAddress, rSocketPort);
}

UINT CAsyncSocket::GetNotifyInterest() const
{
    if (m_hSocket == INVALID_SOCKET)
        return 0;
    switch (m_state) {
    case EState::kListening:
        return (m_lEvent & FD_ACCEPT) && m_bAcceptArmed ? SOCKET_NOTIFY_READ : 0;
    case EState::kConnecting:
        // Asked for whatever m_lEvent holds, since the connect has to be finished even if
        // FD_CONNECT is not selected.
        return SOCKET_NOTIFY_WRITE;
    case EState::kConnected: {
        UINT u = 0;
        // A close shows as readability, so FD_CLOSE alone also asks for reading. A closed
        // connection stays readable, and m_bCloseReported keeps it from waking the thread again
        // and again.
        if ((m_lEvent & (FD_READ | FD_CLOSE)) && m_bReadArmed && !m_bCloseReported)
            u |= SOCKET_NOTIFY_READ;
        if ((m_lEvent & FD_WRITE) && m_bWriteArmed)
            u |= SOCKET_NOTIFY_WRITE;
        return u;
    }
    case EState::kCreated:
        break;
    }
    return 0;
}

void CAsyncSocket::HandleReadiness(bool bReadable, bool bWritable, bool bDataWaits)
{
    const UINT uInterest = GetNotifyInterest();
    switch (m_state) {
    case EState::kListening:
        if (bReadable && (uInterest & SOCKET_NOTIFY_READ)) {
            // The flag goes down before the call, since OnAccept may set it again through Accept
            // or delete the socket.
            m_bAcceptArmed = false;
            InterestChanged();
            OnAccept(0);
        }
        return;
    case EState::kConnecting:
        if (bReadable || bWritable) {
            const DWORD dwError = FinishConnect();
            if (m_lEvent & FD_CONNECT)
                OnConnect(static_cast<int>(dwError));
        }
        return;
    case EState::kConnected:
        if (bReadable && (uInterest & SOCKET_NOTIFY_READ)) {
            char c;
            // Peeks at one byte without taking it: more than 0 is data, 0 is the peer's orderly
            // close, and an error such as ECONNRESET counts as a close with its code. EAGAIN,
            // EWOULDBLOCK and EINTR decide nothing and leave the flag set.
            const ssize_t n = bDataWaits ? 1 : recv(m_hSocket, &c, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n > 0) {
                // Data nobody selected to hear of waits, like the close behind it, for Receive.
                m_bReadArmed = false;
                InterestChanged();
                if (m_lEvent & FD_READ) {
                    OnReceive(0);
                    return;
                }
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                const int nError = n == 0 ? 0 : static_cast<int>(ErrnoToWsa(errno));
                m_bCloseReported = true;
                InterestChanged();
                if (m_lEvent & FD_CLOSE) {
                    OnClose(nError);
                    return;
                }
            }
        }
        // Reached only if no notification was called above, so one call never makes two.
        // Writability passed over by those returns is not lost, because m_bWriteArmed was not
        // cleared for it.
        if (bWritable && (uInterest & SOCKET_NOTIFY_WRITE)) {
            m_bWriteArmed = false;
            InterestChanged();
            OnSend(0);
        }
        return;
    case EState::kCreated:
        return;
    }
}

void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnAccept(int) {}
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnClose(int) {}

void CAsyncSocket::Watch()
{
    m_pNotifier = GetThreadSocketNotifier();
    m_pNotifier->WatchSocket(this);
}

void CAsyncSocket::Unwatch()
{
    if (m_pNotifier) {
        m_pNotifier->UnwatchSocket(this);
        m_pNotifier.reset();
    }
}

void CAsyncSocket::InterestChanged()
{
    if (m_pNotifier)
        m_pNotifier->SocketInterestChanged(this);
}

// Does not tell the notifier; each caller does so afterwards. Arming the write flag here is what
// brings the first OnSend after a connection opens.
void CAsyncSocket::Connected()
{
    m_state = EState::kConnected;
    m_bReadArmed = m_bWriteArmed = true;
    m_bCloseReported = false;
}

// Leaves m_pNotifier alone, so Unwatch has to run first; the object can then take a new socket
// through Create, Attach or Accept.
void CAsyncSocket::Reset()
{
    m_hSocket = INVALID_SOCKET;
    m_state = EState::kCreated;
    m_lEvent = 0;
    m_bReadArmed = m_bWriteArmed = m_bAcceptArmed = m_bCloseReported = false;
}
