// CRawConversation: a client of the server's TCP conversation on a plain blocking socket, for
// tests and benchmarks that need what the message socket does not offer: any announced
// version, the answer headers exactly as they came over the wire, malformed bytes, a peer that
// stops reading, an abortive close, streams read without making message objects. It can also
// play the accepting side (a fake server). Every wait is bounded by the timeout given.
#pragma once

#include "core/XSocket.h"
#include "core/XStream.h"
#include "core/XVersion.h"

#include <cstddef>

class CRawConversation {
public:
    CRawConversation() = default;
    CRawConversation(const CRawConversation&) = delete;
    CRawConversation& operator=(const CRawConversation&) = delete;
    ~CRawConversation() { Close(); }

    // Connects to 127.0.0.1 at the port, from pszLocal (a loopback address) when given.
    bool Connect(unsigned nPort, const char* pszLocal = nullptr);
    // Connect, then the version exchange announcing dwVersion; false when the server's block
    // does not come whole and valid.
    bool Open(unsigned nPort, DWORD dwVersion = EX_LI_VERSION, const char* pszLocal = nullptr);
    const EX_VERSION& GetServerVersion() const { return m_exvServer; }

    // The accepting side, for tests that play a server: accepts the next connection on the
    // listening socket within the wait, waits for the peer's version block and answers it
    // with dwVersion; false when no connection or no valid block came. GetPeerVersion then
    // gives the peer's block, and SendRequest uses dwVersion's rule.
    bool Accept(int fdListen, DWORD dwVersion = EX_LI_VERSION, int nTimeoutMs = 30000);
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
    // Seals the stream (4-byte scrambling) and sends its header and body.
    bool SendStream(CXStream& xtrm);
    // Every byte; false when the connection failed.
    bool Send(const void* pv, size_t cb);

    // One stream: rxhdr is its header as it came over the wire, rxtrm its verified body
    // (read from the start). False when nothing whole and valid came within the wait.
    bool ReceiveStream(XHEADER& rxhdr, CXStream& rxtrm, int nTimeoutMs = 30000);
    // Exactly cb bytes, each piece within the wait.
    bool Receive(void* pv, size_t cb, int nTimeoutMs = 30000);
    // The server ended the connection within the wait (whatever it still sent is read).
    bool WaitForEnd(int nTimeoutMs = 30000);

    // The bytes received and not yet read.
    size_t PendingBytes() const;

    // Ends the connection with a reset instead of an orderly close.
    void Abort();
    void Close();

private:
    int m_fd = -1;
    DWORD m_dwVersion = EX_LI_VERSION;
    EX_VERSION m_exvServer{}; // the other end's version block
};
