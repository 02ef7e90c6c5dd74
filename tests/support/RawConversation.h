// A client of the server's TCP conversation on a plain blocking socket, for tests that need
// what the message socket does not offer: any announced version, the answer headers exactly
// as they came over the wire, malformed bytes, a peer that stops reading, an abortive close.
#pragma once

#include "core/XSocket.h"
#include "core/XStream.h"
#include "core/XVersion.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

class CRawConversation {
public:
    CRawConversation() = default;
    CRawConversation(const CRawConversation&) = delete;
    CRawConversation& operator=(const CRawConversation&) = delete;
    ~CRawConversation() { Close(); }

    // Connects to 127.0.0.1 at the port, from pszLocal (a loopback address) when given.
    bool Connect(unsigned nPort, const char* pszLocal = nullptr)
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
            if (bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
                return false;
        }
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(static_cast<uint16_t>(nPort));
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connect(m_fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0;
    }
    // Connect, then the version exchange announcing dwVersion; false when the server's block
    // does not come whole and valid.
    bool Open(unsigned nPort, DWORD dwVersion = EX_LI_VERSION, const char* pszLocal = nullptr)
    {
        if (!Connect(nPort, pszLocal))
            return false;
        EX_VERSION exv;
        exv.Set(dwVersion);
        BYTE ab[EX_VERSION::WIRE_SIZE];
        exv.Store(ab);
        if (!Send(ab, sizeof ab) || !Receive(ab, sizeof ab))
            return false;
        m_exvServer.Load(ab);
        m_dwVersion = dwVersion;
        return m_exvServer.IsValid() == TRUE;
    }
    const EX_VERSION& GetServerVersion() const { return m_exvServer; }

    // The accepting side, for tests that play a server: accepts the next connection on the
    // listening socket within the wait, waits for the peer's version block and answers it
    // with dwVersion; false when no connection or no valid block came. GetPeerVersion then
    // gives the peer's block, and SendRequest uses dwVersion's rule.
    bool Accept(int fdListen, DWORD dwVersion = EX_LI_VERSION, int nTimeoutMs = 30000)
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
    const EX_VERSION& GetPeerVersion() const { return m_exvServer; }

    // A request of format 'S' with the conversation's version (as the server answers it);
    // pfnWrite fills the body.
    template <class FN>
    bool SendRequest(ULONG ulType, FN pfnWrite)
    {
        CXStream xtrm(ulType, 'S', XStreamVersionFor(m_dwVersion));
        pfnWrite(xtrm);
        return SendStream(xtrm);
    }
    bool SendRequest(ULONG ulType)
    {
        return SendRequest(ulType, [](CXStream&) {});
    }
    bool SendStream(CXStream& xtrm)
    {
        xtrm.Seal(ENCRYPTION_TYPE_4BYTE);
        BYTE abHeader[XHEADER::WIRE_SIZE];
        xtrm.GetHeader().Store(abHeader);
        return Send(abHeader, sizeof abHeader) && Send(xtrm.GetBody(), xtrm.GetSize());
    }
    bool Send(const void* pv, size_t cb)
    {
        const BYTE* pb = static_cast<const BYTE*>(pv);
        while (cb > 0) {
            const ssize_t n = send(m_fd, pb, cb, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            pb += n;
            cb -= static_cast<size_t>(n);
        }
        return true;
    }

    // One stream: rxhdr is its header as it came over the wire, rxtrm its verified body
    // (read from the start). False when nothing whole and valid came within the wait.
    bool ReceiveStream(XHEADER& rxhdr, CXStream& rxtrm, int nTimeoutMs = 30000)
    {
        BYTE abHeader[XHEADER::WIRE_SIZE];
        if (!Receive(abHeader, sizeof abHeader, nTimeoutMs))
            return false;
        rxhdr.Load(abHeader);
        if (!rxhdr.IsValid() || rxhdr.ulSize > XSTREAM_MAX_SOCKET_BODY)
            return false;
        BYTE* pb = rxtrm.Load(rxhdr);
        return Receive(pb, rxhdr.ulSize, nTimeoutMs) && rxtrm.Verify();
    }
    // Exactly cb bytes, each piece within the wait.
    bool Receive(void* pv, size_t cb, int nTimeoutMs = 30000)
    {
        BYTE* pb = static_cast<BYTE*>(pv);
        while (cb > 0) {
            pollfd pfd{m_fd, POLLIN, 0};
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
    // The server ended the connection within the wait (whatever it still sent is read).
    bool WaitForEnd(int nTimeoutMs = 30000)
    {
        BYTE ab[4096];
        for (;;) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (poll(&pfd, 1, nTimeoutMs) != 1)
                return false;
            const ssize_t n = recv(m_fd, ab, sizeof ab, 0);
            if (n <= 0)
                return n == 0 || errno == ECONNRESET;
        }
    }

    // The bytes received and not yet read.
    size_t PendingBytes() const
    {
        int cb = 0;
        return ioctl(m_fd, FIONREAD, &cb) == 0 ? static_cast<size_t>(cb) : 0;
    }

    // Ends the connection with a reset instead of an orderly close.
    void Abort()
    {
        linger lg{1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        Close();
    }
    void Close()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    DWORD m_dwVersion = EX_LI_VERSION;
    EX_VERSION m_exvServer{}; // the other end's version block
};
