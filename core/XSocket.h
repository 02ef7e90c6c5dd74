// CXSocket carries one conversation over TCP, and CXCallback is the interface through which it
// reports to its owner.
//
// The conversation: the connecting side sends its version block {signature, EX_LI_VERSION,
// complements} as soon as it is connected (SendVersion(TRUE)); the accepting side waits for it,
// checks it, asks its owner (CXCallback::OnVersion) and only then answers with its own block;
// the connecting side checks the answer and asks its owner once, which is where a connecting
// owner sends its first request. From then on both ends send whole sealed streams (SendStream)
// and the socket hands each received stream, verified, to CXCallback::OnMessage. Every unit
// sent (a version block, a stream's header and body) is one write, and leaves at once: the
// socket turns off the delay of small writes (SetNoDelay) when its version block goes.
//
// Receiving runs on the socket's notifications, one receive per notification: the version
// block (16 bytes), then stream headers (40 bytes) and bodies alternate. A body is received
// straight into the receive stream's buffer, which grows with the bytes that arrive, in pieces
// of at most RECEIVE_CHUNK bytes, and is kept for the next body (up to RECEIVE_KEPT_BUFFER). A stream with an empty body is delivered as soon as its header
// is complete.
//
// Failures: every failure goes through Fail, which reports it to CXCallback::OnError with one
// of the XERR_* codes and the system error. Only the first failure is reported; after it the
// socket ignores whatever arrives, the peer's close included, and the owner closes and deletes
// it (never inside one of the socket's own calls). A peer that ends the connection between two
// units (before a version block, a header or after a whole stream) is a close, reported to
// CXCallback::OnClose; one that ends it inside a unit fails it: XERR_SIGNATURE inside the version
// block, XERR_HEADER inside a header, XERR_CORRUPT inside a body.
//
// A socket belongs to the thread that created or attached it: its notifications and calls all
// happen there. Its blocking sends and connect give up when the thread's shutdown message
// arrives (uiShutdownMsg; 0 = none): that message is taken from the queue and handled at once,
// and the call fails with WSAEINTR (10004).
#pragma once

#include "core/XErrors.h"
#include "core/XStream.h"
#include "core/XVersion.h"
#include "platform/sockets/Socket.h"

#include <cstddef>

class CXSocket;

// The version of every stream an end sends to a peer that announced dwVersionOther: that
// version with its low byte cleared, at most EX_LI_VERSION; EX_LI_VERSION when nothing of it
// remains (a peer that announced 0, or whose version is not yet known).
constexpr ULONG XStreamVersionFor(DWORD dwVersionOther) noexcept
{
    const ULONG ulVersion = dwVersionOther & ~0xFFu;
    return ulVersion == 0 || ulVersion > EX_LI_VERSION ? EX_LI_VERSION : ulVersion;
}

// What the owner of a CXSocket hears of its conversation. All calls come on the socket's
// thread, from inside the socket's notifications or from its Fail.
class CXCallback {
public:
    // The last failure, set by CXSocket::Fail before it calls OnError: its XERR_* code and the
    // Windows Sockets or system error (0 when none). The owner clears them when it starts over.
    int m_nError = 0;
    DWORD m_dwSysError = 0;

    // One whole verified stream, read from the start. The socket resets the stream when the
    // call returns. A read past the body (CXException) fails the conversation with its code,
    // a memory exception with XERR_MEMORY.
    virtual void OnMessage(CXSocket* pxsock, CXStream& rxtrm) = 0;
    // The peer ended the connection between two units; nErrorCode is the Windows Sockets error
    // of an abortive end (0 for an orderly one).
    virtual void OnClose(CXSocket* pxsock, int nErrorCode) = 0;
    // The conversation failed (CXSocket::Fail).
    virtual void OnError(CXSocket* pxsock, int nError, DWORD dwSysError) = 0;
    // The peer's version block has arrived and is valid (CXSocket::GetVersionOther); FALSE ends
    // the conversation. The default refuses a version that is 0 once its low byte is cleared
    // (Fail with XERR_VERSION and system error 0). Connecting owners override it to send their
    // first request; an accepting socket asks again, after its own block went out, and only
    // the first answer counts.
    virtual BOOL OnVersion(CXSocket* pxsock);

protected:
    CXCallback() = default;
    CXCallback(const CXCallback&) = default;
    CXCallback& operator=(const CXCallback&) = default;
    ~CXCallback() = default;
};

class CXSocket : public CSocket {
public:
    // The largest single receive of body bytes.
    static constexpr ULONG RECEIVE_CHUNK = 32768;
    // The receive stream keeps a buffer up to this size from one body to the next (a batch of
    // the largest stream size the configuration allows fits).
    static constexpr size_t RECEIVE_KEPT_BUFFER = 4u << 20;

    // The owner then creates and connects the socket (connecting side) or accepts or attaches
    // a connection into it (accepting side), and reports a failure of those steps through Fail
    // (XERR_CREATE, XERR_CONNECT, XERR_ACCEPT with the Windows Sockets error).
    CXSocket(CXCallback* pxcbk, UINT uiShutdownMsg);

    // Makes this the connecting side (bConnecting; else the accepting side, which is what a
    // socket starts as) and sends the version block {signature, EX_LI_VERSION, complements}.
    // FALSE after Fail(XERR_SEND, ...) when it could not be sent whole.
    BOOL SendVersion(BOOL bConnecting);
    // Seals the stream (ENCRYPTION_TYPE_4BYTE; a sealed stream goes out as it is) and sends its
    // header and body in one gather write (the rest follows should the socket take only part),
    // blocking until all is sent. FALSE after Fail(XERR_SEND, the Windows Sockets error) when
    // they could not be sent whole. The stream stays sealed.
    BOOL SendStream(CXStream& rxtrm);
    // Sends a stream sealed elsewhere as SendStream sends one: the header and, in the same
    // gather write, the body's nBody pieces (at most SOCKET_MAX_PIECES - 1).
    BOOL SendSealed(const XHEADER& xhdr, const SOCKET_PIECE* pBody, int nBody);
    // The failure steps: resets the receive stream, records nError (XERR_UNKNOWN for 0) as the
    // socket's error, sets the callback's m_nError and m_dwSysError and calls its OnError. Only
    // the first failure of a socket is recorded and reported; later calls only reset the stream.
    void Fail(int nError, DWORD dwSysError);

    // The version the peer announced (0 until its block has arrived).
    DWORD GetVersionOther() const noexcept { return m_dwVersionOther; }
    // The version of the streams to send to this peer (XStreamVersionFor).
    ULONG GetStreamVersion() const noexcept { return XStreamVersionFor(m_dwVersionOther); }
    // The first failure (0 = none).
    int GetError() const noexcept { return m_nError; }

protected:
    // The receive state machine: one receive per notification.
    void OnReceive(int nErrorCode) override;
    // An end between two units goes to the owner; an end inside one fails it (see above).
    void OnClose(int nErrorCode) override;
    // Gives the blocking call up when the shutdown message waits; else the framework's own
    // handling.
    BOOL OnMessagePending() override;
    // The stream being received.
    const CXStream& GetReceiving() const noexcept { return m_xtrm; }

private:
    // Receive states, with the bytes each awaits.
    enum : int {
        STATE_ACCEPTING = 0,  // the connecting side's version block (16)
        STATE_CONNECTING = 1, // the accepting side's answer (16)
        STATE_HEADER = 2,     // a stream header (40)
        STATE_BODY = 3,       // a stream body (the header's body size)
    };

    void ReceiveOnce(int nErrorCode);
    void ReceiveVersion();
    void ReceiveHeader();
    void ReceiveBody();
    // Receives at most cb bytes into pv: the count, or 0 after the failure steps (nClosedError
    // when the peer has ended the connection, XERR_RECEIVE when the receive failed).
    int ReceivePiece(void* pv, ULONG cb, int nClosedError);
    // Verifies the received stream, hands it to the owner and awaits the next header.
    void Deliver();
    // The owner's answer to the peer's version; a refusal that the owner did not report itself
    // is reported as XERR_VERSION.
    BOOL AskOwnerAboutVersion();
    void Await(int iState, ULONG cb) noexcept;
    // Some of the unit being received has arrived.
    bool IsInsideUnit() const noexcept;
    BOOL SendVersionBlock();
    // Sends every byte of the pieces, blocking; FALSE after Fail(XERR_SEND, ...).
    BOOL SendPieces(const SOCKET_PIECE* pPieces, int nPieces);

    CXCallback* m_pxcbk;                 // the owner (not owned)
    UINT m_uiShutdownMsg;                // gives up a blocking call (0 = none)
    CXStream m_xtrm{0, 0, 0};            // the stream being received
    BYTE m_abUnit[XHEADER::WIRE_SIZE];   // the version block or header being received, as it came
    ULONG m_sizeRemaining = EX_VERSION::WIRE_SIZE; // bytes still missing of the unit being received
    int m_iState = STATE_ACCEPTING;
    DWORD m_dwVersionOther = 0;          // the version the peer announced
    int m_nError = 0;                    // the first failure (0 = none)
};
