#include "core/XSocket.h"

#include "core/XException.h"

#include <algorithm>
#include <new>

// --- CXCallback ------------------------------------------------------------------------------

BOOL CXCallback::OnVersion(CXSocket* pxsock)
{
    if ((pxsock->GetVersionOther() & ~0xFFu) != 0)
        return TRUE;
    pxsock->Fail(XERR_VERSION, 0);
    return FALSE;
}

// --- CXSocket: sending -----------------------------------------------------------------------

CXSocket::CXSocket(CXCallback* pxcbk, UINT uiShutdownMsg) : m_pxcbk(pxcbk), m_uiShutdownMsg(uiShutdownMsg)
{
    m_xtrm.SetKeptBuffer(RECEIVE_KEPT_BUFFER);
}

BOOL CXSocket::SendVersion(BOOL bConnecting)
{
    Await(bConnecting ? STATE_CONNECTING : STATE_ACCEPTING, EX_VERSION::WIRE_SIZE);
    return SendVersionBlock();
}

BOOL CXSocket::SendVersionBlock()
{
    // Both ends send their block before any stream. From here every write is a whole unit (a
    // version block, or a stream's header and body), so none may wait for the acknowledgement
    // of the one before: a batch that follows an answer would wait for the peer's delayed
    // acknowledgement (some 40 ms). A local socket pair has no such option: nothing to do.
    SetNoDelay();
    EX_VERSION exv;
    exv.Set(EX_LI_VERSION);
    BYTE ab[EX_VERSION::WIRE_SIZE];
    exv.Store(ab);
    const SOCKET_PIECE piece{ab, sizeof ab};
    return SendPieces(&piece, 1);
}

BOOL CXSocket::SendStream(CXStream& rxtrm)
{
    rxtrm.Seal(ENCRYPTION_TYPE_4BYTE);
    BYTE abHeader[XHEADER::WIRE_SIZE];
    rxtrm.GetHeader().Store(abHeader);
    // Header and body in one write: a small stream leaves as one segment, and its body never
    // waits behind the header for the peer's acknowledgement.
    const SOCKET_PIECE apieces[] = {{abHeader, sizeof abHeader}, {rxtrm.GetBody(), rxtrm.GetSize()}};
    return SendPieces(apieces, 2);
}

BOOL CXSocket::SendSealed(const XHEADER& xhdr, const SOCKET_PIECE* pBody, int nBody)
{
    if (nBody < 0 || nBody >= SOCKET_MAX_PIECES) {
        Fail(XERR_SEND, static_cast<DWORD>(WSAEINVAL));
        return FALSE;
    }
    BYTE abHeader[XHEADER::WIRE_SIZE];
    xhdr.Store(abHeader);
    SOCKET_PIECE apieces[SOCKET_MAX_PIECES];
    apieces[0] = {abHeader, sizeof abHeader};
    std::copy(pBody, pBody + nBody, apieces + 1);
    return SendPieces(apieces, nBody + 1);
}

BOOL CXSocket::SendPieces(const SOCKET_PIECE* pPieces, int nPieces)
{
    if (SendGather(pPieces, nPieces) == SOCKET_ERROR) {
        Fail(XERR_SEND, static_cast<DWORD>(WSAGetLastError()));
        return FALSE;
    }
    return TRUE;
}

BOOL CXSocket::OnMessagePending()
{
    return (m_uiShutdownMsg && TakeShutdownMessage(m_uiShutdownMsg)) || CSocket::OnMessagePending();
}

// --- CXSocket: failing -----------------------------------------------------------------------

void CXSocket::Fail(int nError, DWORD dwSysError)
{
    m_xtrm.Reset();
    if (m_nError != 0)
        return;
    if (nError == 0)
        nError = XERR_UNKNOWN;
    m_nError = nError;
    m_pxcbk->m_nError = nError;
    m_pxcbk->m_dwSysError = dwSysError;
    m_pxcbk->OnError(this, nError, dwSysError);
}

// --- CXSocket: receiving ---------------------------------------------------------------------

void CXSocket::OnReceive(int nErrorCode)
{
    ReceiveOnce(nErrorCode);
}

void CXSocket::OnClose(int nErrorCode)
{
    if (m_nError != 0)
        return;
    if (IsInsideUnit()) {
        // The receive that finds the end tells which unit was cut short.
        ReceiveOnce(nErrorCode);
        return;
    }
    m_pxcbk->OnClose(this, nErrorCode);
}

bool CXSocket::IsInsideUnit() const noexcept
{
    switch (m_iState) {
    case STATE_ACCEPTING:
    case STATE_CONNECTING:
        return m_sizeRemaining < EX_VERSION::WIRE_SIZE;
    case STATE_HEADER:
        return m_sizeRemaining < XHEADER::WIRE_SIZE;
    default:
        return true;
    }
}

void CXSocket::Await(int iState, ULONG cb) noexcept
{
    m_iState = iState;
    m_sizeRemaining = cb;
}

void CXSocket::ReceiveOnce(int nErrorCode)
{
    if (m_nError != 0)
        return;
    if (nErrorCode != 0) {
        Fail(XERR_RECEIVE, static_cast<DWORD>(nErrorCode));
        return;
    }
    try {
        switch (m_iState) {
        case STATE_ACCEPTING:
        case STATE_CONNECTING:
            ReceiveVersion();
            break;
        case STATE_HEADER:
            ReceiveHeader();
            break;
        default:
            ReceiveBody();
            break;
        }
    } catch (const std::bad_alloc&) {
        Fail(XERR_MEMORY, 0);
    } catch (const CXException& e) {
        // The owner read past the end of the body: the stream is corrupt.
        Fail(e.GetCode(), 0);
    }
}

int CXSocket::ReceivePiece(void* pv, ULONG cb, int nClosedError)
{
    const int n = Receive(pv, static_cast<int>(cb));
    if (n == SOCKET_ERROR) {
        Fail(XERR_RECEIVE, static_cast<DWORD>(WSAGetLastError()));
        return 0;
    }
    if (n == 0)
        Fail(nClosedError, 0);
    return n;
}

void CXSocket::ReceiveVersion()
{
    const int n = ReceivePiece(m_abUnit + (EX_VERSION::WIRE_SIZE - m_sizeRemaining), m_sizeRemaining, XERR_SIGNATURE);
    if (n == 0)
        return;
    m_sizeRemaining -= static_cast<ULONG>(n);
    if (m_sizeRemaining != 0)
        return;

    EX_VERSION exvOther;
    exvOther.Load(m_abUnit);
    if (!exvOther.IsValid()) {
        Fail(XERR_SIGNATURE, 0);
        return;
    }
    m_dwVersionOther = exvOther.dwVersion;
    const bool bAccepting = m_iState == STATE_ACCEPTING;
    if (!AskOwnerAboutVersion())
        return;
    if (bAccepting) {
        if (!SendVersionBlock())
            return;
        m_pxcbk->OnVersion(this); // the owner hears of it once more; its first answer decided
    }
    Await(STATE_HEADER, XHEADER::WIRE_SIZE);
}

BOOL CXSocket::AskOwnerAboutVersion()
{
    if (m_pxcbk->OnVersion(this))
        return TRUE;
    Fail(XERR_VERSION, 0); // nothing when the owner has reported the refusal itself
    return FALSE;
}

void CXSocket::ReceiveHeader()
{
    const int n = ReceivePiece(m_abUnit + (XHEADER::WIRE_SIZE - m_sizeRemaining), m_sizeRemaining, XERR_HEADER);
    if (n == 0)
        return;
    m_sizeRemaining -= static_cast<ULONG>(n);
    if (m_sizeRemaining != 0)
        return;

    XHEADER xhdr;
    xhdr.Load(m_abUnit);
    if (const LONG lCode = xhdr.CheckReceived(XSTREAM_MAX_SOCKET_BODY)) {
        Fail(lCode, 0);
        return;
    }
    m_xtrm.LoadHeader(xhdr);
    if (xhdr.ulSize == 0) {
        Deliver();
        return;
    }
    Await(STATE_BODY, xhdr.ulSize);
}

void CXSocket::ReceiveBody()
{
    // The buffer grows with what arrives (doubling), never to an announced size ahead of it.
    const ULONG cbPiece = std::min(m_sizeRemaining, RECEIVE_CHUNK);
    BYTE* pb = m_xtrm.Alloc(cbPiece);
    const int n = ReceivePiece(pb, cbPiece, XERR_CORRUPT);
    if (n == 0)
        return; // failed: the socket may be gone
    m_xtrm.DropEnd(cbPiece - static_cast<ULONG>(n));
    m_sizeRemaining -= static_cast<ULONG>(n);
    if (m_sizeRemaining == 0)
        Deliver();
}

void CXSocket::Deliver()
{
    if (!m_xtrm.Verify()) {
        Fail(XERR_CORRUPT, 0);
        return;
    }
    m_pxcbk->OnMessage(this, m_xtrm);
    m_xtrm.Reset();
    Await(STATE_HEADER, XHEADER::WIRE_SIZE);
}
