/*
 * Drives one TCP connection through blocking calls, as client or as accepting side. Open or Accept
 * must succeed first, since they exchange the version blocks and set the version that later
 * requests use. Streams then travel as a fixed-size header followed by the body, built on the Send
 * and Receive loops. After a failure the socket stays open until Close, Abort or the destructor.
 */
#include "subscriber/RawConversation.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

bool CRawConversation::Connect(unsigned nPort, const char* pszLocal)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    const int nNoDelay = 1; // a header and its body leave at once
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &nNoDelay, sizeof nNoDelay);
    if (pszLocal) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, pszLocal, &local.sin_addr);
        // The local port is left at zero, so the system picks a free one.
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            return false;
    }
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(nPort));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(m_fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0;
}

bool CRawConversation::Open(unsigned nPort, DWORD dwVersion, const char* pszLocal)
{
    if (!Connect(nPort, pszLocal))
        return false;
    EX_VERSION exv;
    exv.Set(dwVersion);
    BYTE ab[EX_VERSION::WIRE_SIZE];
    exv.Store(ab);
    // The client sends its block first and Accept reads before it answers; if both ends read
    // first, each would wait for the other.
    if (!Send(ab, sizeof ab) || !Receive(ab, sizeof ab))
        return false;
    m_exvServer.Load(ab);
    m_dwVersion = dwVersion;
    return m_exvServer.IsValid() == TRUE;
}

bool CRawConversation::Accept(int fdListen, DWORD dwVersion, int nTimeoutMs)
{
    pollfd pfd{fdListen, POLLIN, 0};
    if (poll(&pfd, 1, nTimeoutMs) != 1)
        return false;
    m_fd = accept4(fdListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (m_fd < 0)
        return false;
    const int nNoDelay = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &nNoDelay, sizeof nNoDelay);
    BYTE ab[EX_VERSION::WIRE_SIZE];
    if (!Receive(ab, sizeof ab, nTimeoutMs))
        return false;
    m_exvServer.Load(ab);
    if (!m_exvServer.IsValid())
        return false;
    EX_VERSION exv;
    exv.Set(dwVersion);
    exv.Store(ab);
    m_dwVersion = dwVersion;
    return Send(ab, sizeof ab);
}

bool CRawConversation::SendStream(CXStream& xtrm)
{
    // Sealing comes first, so that the header and body are sent in their sealed state.
    xtrm.Seal(ENCRYPTION_TYPE_4BYTE);
    BYTE abHeader[XHEADER::WIRE_SIZE];
    xtrm.GetHeader().Store(abHeader);
    return Send(abHeader, sizeof abHeader) && Send(xtrm.GetBody(), xtrm.GetSize());
}

bool CRawConversation::Send(const void* pv, size_t cb)
{
    const BYTE* pb = static_cast<const BYTE*>(pv);
    while (cb > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a broken
        // connection into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = send(m_fd, pb, cb, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        pb += n;
        cb -= static_cast<size_t>(n);
    }
    return true;
}

bool CRawConversation::ReceiveStream(XHEADER& rxhdr, CXStream& rxtrm, int nTimeoutMs)
{
    BYTE abHeader[XHEADER::WIRE_SIZE];
    if (!Receive(abHeader, sizeof abHeader, nTimeoutMs))
        return false;
    rxhdr.Load(abHeader);
    // The peer chooses the announced size, so it is limited before a body of that size is loaded
    // and received.
    if (!rxhdr.IsValid() || rxhdr.ulSize > XSTREAM_MAX_SOCKET_BODY)
        return false;
    BYTE* pb = rxtrm.Load(rxhdr);
    return Receive(pb, rxhdr.ulSize, nTimeoutMs) && rxtrm.Verify();
}

bool CRawConversation::Receive(void* pv, size_t cb, int nTimeoutMs)
{
    BYTE* pb = static_cast<BYTE*>(pv);
    while (cb > 0) {
        pollfd pfd{m_fd, POLLIN, 0};
        // The timeout starts again for each piece: at 30000 ms, data arriving in two pieces may
        // take nearly 60 seconds.
        if (poll(&pfd, 1, nTimeoutMs) != 1)
            return false;
        const ssize_t n = recv(m_fd, pb, cb, 0);
        if (n <= 0)
            return false;
        pb += n;
        cb -= static_cast<size_t>(n);
    }
    return true;
}

bool CRawConversation::WaitForEnd(int nTimeoutMs)
{
    BYTE ab[4096];
    for (;;) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, nTimeoutMs) != 1)
            return false;
        const ssize_t n = recv(m_fd, ab, sizeof ab, 0);
        // Zero is an orderly close, and a reset counts as an end too; other errors do not.
        if (n <= 0)
            return n == 0 || errno == ECONNRESET;
    }
}

size_t CRawConversation::PendingBytes() const
{
    int cb = 0;
    return ioctl(m_fd, FIONREAD, &cb) == 0 ? static_cast<size_t>(cb) : 0;
}

void CRawConversation::Abort()
{
    // Lingering switched on with zero seconds makes close discard unsent data and send a reset, so
    // it must be set before Close.
    linger lg{1, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    Close();
}

void CRawConversation::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    // Marks the socket as closed, so that a second Close, such as the destructor's, does nothing.
    m_fd = -1;
}
