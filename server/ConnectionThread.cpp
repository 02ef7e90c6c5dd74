/*
 * Serves one accepted client socket on its own thread: it answers requests and, once the client
 * has subscribed, sends it log messages in batches. Received streams reach OnMessage, which picks
 * the handler by type; a subscription stores filter, keys and cookie and then announces the
 * connection to the distribution thread. SendMessages turns the front of the queue m_aplm into one
 * batch, from a shared encoding if one serves it, otherwise through WriteBatch and the reused
 * stream m_xtrmBatch. Two timers run beside this, one limiting the wait for the first request and
 * one giving up an idle batch buffer. Errors, a close and the opening timeout post MSG_DIST_STOP
 * to the thread itself.
 */
#include "server/ConnectionThread.h"

#include "core/MessageBatch.h"
#include "core/ServerConfig.h"
#include "core/ServerInfo.h"
#include "core/XTypes.h"
#include "platform/base/ComputerName.h"
#include "platform/base/OSVersion.h"
#include "platform/files/TraceLog.h"
#include "server/BatchEncodings.h"
#include "server/EventReport.h"
#include "server/Globals.h"
#include "server/MessageTable.h"
#include "server/ServerConfigIO.h"
#include "server/ServiceMsg.h"
#include "server/UploadAddresses.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {
CServerInfo MakeServerInfo()
{
    char szComputer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD cch = sizeof szComputer;
    // When the name can't be read the buffer is reset to an empty string, so the server info is
    // still sent, without a computer name.
    if (!GetComputerNameA(szComputer, &cch))
        szComputer[0] = '\0';
    return CServerInfo(CLXString::FromAnsi(szComputer), gbls.m_pConfig->m_lxsServerName, GetOwnVersion());
}
} // namespace

BEGIN_MESSAGE_MAP(CConnectionThread, CDeliveryThread)
    ON_THREAD_MESSAGE(WM_TIMER, OnTimer)
END_MESSAGE_MAP()

DWORD CConnectionThread::GetOpeningTimeout()
{
    // The variable can only shorten the timeout. "500" gives 500 ms if that is below
    // OPENING_TIMEOUT_MS; "500x", "0", an empty value or one at or above the constant falls
    // through to the constant.
    if (const char* psz = std::getenv("LEXVAN_OPENING_TIMEOUT_MS"); psz && *psz) {
        char* pszEnd = nullptr;
        const unsigned long ul = std::strtoul(psz, &pszEnd, 10);
        if (*pszEnd == '\0' && ul > 0 && ul < OPENING_TIMEOUT_MS)
            return static_cast<DWORD>(ul);
    }
    return OPENING_TIMEOUT_MS;
}

CConnectionThread::CConnectionThread(SOCKET hSocket) : m_hSocket(hSocket)
{
    m_iType = RT_TYPE_ACCEPTED;
    // A batch holds only the strings of queued messages, which stay queued until the batch is
    // sent and the stream is reused for the next.
    m_xtrmBatch.SetStringsHeldByCaller(TRUE);
}

// Closes the handle only if InitInstance never passed it to m_pxsock; after a successful Attach
// m_hSocket is INVALID_SOCKET.
CConnectionThread::~CConnectionThread()
{
    if (m_hSocket != INVALID_SOCKET)
        closesocket(m_hSocket);
}

// Takes over hSocket in all cases. If the thread object can't be made, no destructor will run to
// close the handle, so it is closed here before the exception goes on.
void CConnectionThread::StartConnection(SOCKET hSocket)
{
    CConnectionThread* pThread = nullptr;
    try {
        pThread = new CConnectionThread(hSocket);
    } catch (const std::bad_alloc&) {
        closesocket(hSocket);
        throw;
    }
    pThread->Start();
}

// --- life ------------------------------------------------------------------------------------

BOOL CConnectionThread::InitInstance()
{
    if (!CDeliveryThread::InitInstance())
        return FALSE;
    try {
        if (!AfxSocketInit()) {
            TraceLog(__FILE__, __LINE__, "AfxSocketInit() failed");
            return FALSE;
        }
        m_pfilterOwned = std::make_unique<CFilter>();
        m_pFilter = m_pfilterOwned.get();
        m_palxsKeysOwned = std::make_unique<CLXStringArray>();
        m_palxsKeys = m_palxsKeysOwned.get();

        m_pxsock = new CXSocket(this, MSG_DIST_STOP);
        // On failure m_hSocket keeps the handle, and the destructor closes it.
        if (!m_pxsock->Attach(m_hSocket, FD_ALL_EVENTS)) {
            gbls.AddSocketErrorServiceMsg(XERR_CONNECT, static_cast<DWORD>(WSAGetLastError()), u"");
            return FALSE;
        }
        // The CXSocket owns the handle from here on; without this line the destructor would close
        // it a second time.
        m_hSocket = INVALID_SOCKET;
        m_uiOpeningTimer = SetTimer(nullptr, 0, GetOpeningTimeout(), nullptr);
        return TRUE;
    } catch (const std::bad_alloc&) {
        gbls.ReportOutOfMemory(EVT_NO_MEMORY_REQUEST, SMT_RT_FAIL);
        return FALSE;
    }
}

int CConnectionThread::ExitInstance()
{
    delete m_pxsock;
    m_pxsock = nullptr;
    // Balances the single AddSharer of OnSubscribe. A connection that never subscribed was not
    // counted and must not lower the count.
    if (m_blSharer) {
        m_blSharer = FALSE;
        CBatchEncodings::Instance().RemoveSharer();
    }
    return CDeliveryThread::ExitInstance();
}

// m_pxsock is null before InitInstance has made it and again after ExitInstance, hence the test.
void CConnectionThread::CancelBlocking()
{
    if (m_pxsock && m_pxsock->IsBlocking())
        m_pxsock->CancelBlockingCall();
}

// --- requests --------------------------------------------------------------------------------

void CConnectionThread::OnTimer(WPARAM wParam, LPARAM /*lParam*/)
{
    if (m_uiOpeningTimer != 0 && wParam == m_uiOpeningTimer) {
        EndOpening();
        PostThreadMessage(MSG_DIST_STOP, 0, 0);
    } else if (m_uiBufferTimer != 0 && wParam == m_uiBufferTimer) {
        // A batch since the last tick buys one more period. The timer starts with a batch, so the
        // first tick only clears the flag, and the second frees the buffer if no batch came in
        // between.
        if (m_blBatchSinceTick) {
            m_blBatchSinceTick = FALSE;
            return;
        }
        KillTimer(nullptr, m_uiBufferTimer);
        m_uiBufferTimer = 0;
        // The last argument is the buffer size that may be kept, so 0 gives the memory back.
        // StartBatch sets the real stream version again before the next batch.
        m_xtrmBatch.Reuse(XTYPE_MESSAGES, GetBatchFormat(), 0, 0);
        CBatchEncodings::Instance().ReleaseIdle();
    }
}

void CConnectionThread::EndOpening()
{
    if (m_uiOpeningTimer != 0) {
        KillTimer(nullptr, m_uiOpeningTimer);
        m_uiOpeningTimer = 0;
    }
}

void CConnectionThread::OnMessage(CXSocket* /*pxsock*/, CXStream& rxtrm)
{
    // The first request ends the opening.
    EndOpening();
    switch (rxtrm.GetType()) {
    case XTYPE_HELLO:
        OnHello();
        break;
    case XTYPE_SUBSCRIBE:
        OnSubscribe(rxtrm, FALSE);
        break;
    case XTYPE_FWD_SUBSCRIBE:
        OnSubscribe(rxtrm, TRUE);
        break;
    case XTYPE_CONFIG:
        OnConfig(rxtrm);
        break;
    default:
        // An unknown request is answered with type XTYPE_NONE and value 0, and the connection
        // stays open.
        SendAnswer(XTYPE_NONE, 0);
        break;
    }
}

void CConnectionThread::OnHello()
{
    CXStream xtrm(XTYPE_SERVER_INFO, 'V', GetStreamVersion());
    MakeServerInfo().Write(xtrm);
    m_pxsock->SendStream(xtrm);
}

void CConnectionThread::OnSubscribe(CXStream& rxtrm, BOOL blForwarder)
{
    if (blForwarder)
        m_iType = RT_TYPE_FORWARDED;
    else if (m_iType == RT_TYPE_ACCEPTED)
        m_iType = RT_TYPE_VIEWER;
    // A subscription starts over: what was selected or queued for an earlier one goes.
    SetActive(FALSE);
    DiscardQueued();

    // Filter, keys and position are read in the order they have in the stream. All three must be
    // in place before the distribution thread hears of this connection below.
    m_pFilter->Read(rxtrm);
    rxtrm.ReadStringArray(*m_palxsKeys);
    SetCookie(rxtrm.ReadGUID());
    // A client may subscribe again on the same connection, but it counts as one sharer.
    if (!m_blSharer) {
        m_blSharer = TRUE;
        CBatchEncodings::Instance().AddSharer();
    }
    // An LPARAM carries no type, so the pointer is first converted to CRequestThread*, and the
    // receiver must cast back to that same type; another base class could lie at a different
    // address.
    gbls.PostDistMessage(MSG_DIST_INIT_REQUEST, 0, reinterpret_cast<LPARAM>(static_cast<CRequestThread*>(this)));
}

void CConnectionThread::OnConfig(CXStream& rxtrm)
{
    std::string strPeer;
    UINT nPort = 0;
    // A peer whose address can't be found is refused like one that is not allowed, before anything
    // of the configuration is read.
    if (!m_pxsock->GetPeerName(strPeer, nPort) || !IsUploadAllowedFrom(strPeer)) {
        ReportUploadRefused(strPeer);
        SendAnswer(XTYPE_CONFIG_RESULT, ERROR_ACCESS_DENIED);
        return;
    }
    // SaveUploadedConfig also sets m_ulRestart. The restart it asks for waits until OnClose, after
    // the answer was handed to the socket.
    SendAnswer(XTYPE_CONFIG_RESULT, SaveUploadedConfig(rxtrm, m_ulRestart));
}

void CConnectionThread::SendAnswer(ULONG ulType, ULONG ulValue)
{
    CXStream xtrm(ulType, 'V', GetStreamVersion());
    xtrm.WriteULONG(ulValue);
    m_pxsock->SendStream(xtrm);
}

// --- delivery --------------------------------------------------------------------------------

ULONG CConnectionThread::WriteBatch(CXStream& rxtrm, ULONG ulCount)
{
    const ULONG ulStreamSize = gbls.m_pConfig->m_ulStreamSize;
    CLogMsg* const* pplm = m_aplm.begin();
    if (ulCount != 0 && CBatchEncodings::Instance().IsShared()) {
        // Write supplies the count and records but no position, so that is added here. When it
        // returns 0 the stream is still empty, and the code below can write the batch from the
        // start.
        if (const ULONG ulWritten = CBatchEncodings::Instance().Write(rxtrm, m_aplm, ulCount, FirstHolder(), ulStreamSize);
            ulWritten != 0) {
            rxtrm.WriteGUID(PositionAfter(ulWritten));
            return ulWritten;
        }
    }
    // Room for the batch at once (the stream size and a last message that passes it, or
    // less for a few messages), so that the body is not copied as it grows.
    rxtrm.Reserve(static_cast<size_t>(std::min<DWORDLONG>(ulStreamSize + 65536ull, 512ull * ulCount + 64)));
    // The size is tested before a message is added, so the last one may pass the limit: with a
    // limit of 1000 and a body of 900, a message of 300 still goes in and ends the batch at 1200.
    // The first message goes in whatever the limit, so a non-empty queue always advances.
    CMessageBatchWriter writer(rxtrm, CLogMsg::formServer);
    while (writer.GetCount() < ulCount && (writer.GetCount() == 0 || rxtrm.GetSize() < ulStreamSize)) {
        // The messages a few places ahead, written by other threads, are asked for early: the
        // message, then its text and the text's slot in the batch's string table (the other
        // strings of a message repeat from message to message).
        const ULONG ul = writer.GetCount();
        if (ul + MESSAGE_AHEAD < ulCount) {
            const char* pb = reinterpret_cast<const char*>(pplm[ul + MESSAGE_AHEAD]);
            __builtin_prefetch(pb);
            __builtin_prefetch(pb + sizeof(CLogMsg) - 1);
        }
        if (ul + TEXT_AHEAD < ulCount)
            rxtrm.PrefetchIndexedString(pplm[ul + TEXT_AHEAD]->m_lxsMessage);
        writer.Add(*pplm[ul]);
    }
    const ULONG ulWritten = writer.GetCount();
    writer.EndBatch(PositionAfter(ulWritten));
    return ulWritten;
}

// The position sent after a batch. With 10 messages queued and 4 written it is the GUID of the
// fourth, index 3; with all 10 written, or none, it is the connection's cookie.
GUID CConnectionThread::PositionAfter(ULONG ulWritten)
{
    return ulWritten != 0 && ulWritten < m_aplm.GetSize() ? m_aplm[ulWritten - 1]->m_guid : GetCookie();
}

CXStream& CConnectionThread::StartBatch()
{
    // A buffer up to the stream size and a last message that passes it is kept.
    m_xtrmBatch.Reuse(XTYPE_MESSAGES, GetBatchFormat(), GetStreamVersion(),
                      static_cast<size_t>(gbls.m_pConfig->m_ulStreamSize) + 65536);
    // Tells the running buffer timer that the buffer is in use, so its next tick leaves it alone.
    m_blBatchSinceTick = TRUE;
    if (m_uiBufferTimer == 0)
        m_uiBufferTimer = SetTimer(nullptr, 0, BUFFER_IDLE_MS, nullptr);
    return m_xtrmBatch;
}

// Returns how many messages from the front of the queue went to the socket, or 0 if the server is
// stopping or the send failed, so a batch that failed is not counted as sent.
ULONG CConnectionThread::SendMessages()
{
    if (gbls.IsStopped())
        return 0;
    CXStream& rxtrm = StartBatch();
    // Connections that share encodings end a batch where the array that holds its first
    // message ends (a batch of the distribution thread, as a rule), so that their batches begin
    // at the same messages however far behind one is, and each message is encoded once.
    CBatchEncodings& encodings = CBatchEncodings::Instance();
    const bool blShared = encodings.IsShared();
    const ULONG ulCount = blShared ? CountToBatchEnd() : m_aplm.GetSize();
    if (blShared && ulCount != 0) {
        // Sent from the shared encoding as it lies, scrambled once for every connection.
        CBatchEncodings::CSealedBatch batch;
        // The stream from StartBatch serves here only for its header: type, format and version.
        // Its body stays empty, so WriteBatch can still use it if this returns 0.
        if (const ULONG ulWritten =
                encodings.WriteSealed(batch, rxtrm.GetHeader(), m_aplm, ulCount, FirstHolder(),
                                      gbls.m_pConfig->m_ulStreamSize, [this](ULONG ul) { return PositionAfter(ul); });
            ulWritten != 0) {
            // The pieces point into the shared encoding, so batch must outlive this call.
            if (gbls.IsStopped() ||
                !m_pxsock->SendSealed(batch.GetHeader(), batch.GetPieces(), CBatchEncodings::CSealedBatch::GetPieceCount()))
                return 0;
            return ulWritten;
        }
    }
    const ULONG ulWritten = WriteBatch(rxtrm, ulCount);
    if (gbls.IsStopped() || !m_pxsock->SendStream(rxtrm))
        return 0;
    return ulWritten;
}

// A count of 0 skips the shared encodings and the message loop, which leaves a batch without
// records that carries the cookie as its position.
BOOL CConnectionThread::SendPosition()
{
    CXStream& rxtrm = StartBatch();
    WriteBatch(rxtrm, 0);
    return m_pxsock->SendStream(rxtrm);
}

// With messages queued nothing is sent and TRUE is returned; the batch that takes them brings a
// position of its own.
BOOL CConnectionThread::SendPositionIfIdle()
{
    return m_aplm.IsEmpty() ? SendPosition() : TRUE;
}

// Part of the key of a shared encoding, so forwarders and viewers never share one.
BYTE CConnectionThread::GetBatchFormat() const noexcept
{
    return m_iType == RT_TYPE_FORWARDED ? 'S' : 'V';
}

ULONG CConnectionThread::GetStreamVersion() const noexcept
{
    return m_pxsock->GetStreamVersion();
}

// --- the end of the connection -------------------------------------------------------------

LPCWSTR CConnectionThread::GetErrorSource() const noexcept
{
    switch (m_iType) {
    case RT_TYPE_ACCEPTED:
        return u"";
    case RT_TYPE_FORWARDED:
        return SMS_FORWARDER;
    default:
        return SMS_MESSAGE_VIEWER;
    }
}

void CConnectionThread::OnError(CXSocket* /*pxsock*/, int nError, DWORD dwSysError)
{
    gbls.AddSocketErrorServiceMsg(nError, dwSysError, GetErrorSource());
    ReportServiceEvent(EVT_CLIENT_SOCKET_ERROR, nError != 0 ? nError : XERR_UNKNOWN, dwSysError, nullptr);
    PostThreadMessage(MSG_DIST_STOP, 0, 0);
}

void CConnectionThread::OnClose(CXSocket* /*pxsock*/, int nErrorCode)
{
    // An aborted connection counts as an ordinary end and is not reported.
    if (nErrorCode != 0 && nErrorCode != static_cast<int>(WSAECONNABORTED))
        gbls.AddSocketErrorServiceMsg(XERR_CLOSE, static_cast<DWORD>(nErrorCode), GetErrorSource());
    PostThreadMessage(MSG_DIST_STOP, 0, 0);
    // A reboot takes precedence if both bits are set, and only one of the two messages is posted.
    if (m_ulRestart & CONFIG_REBOOT_MACHINE)
        gbls.PostMainMessage(MSG_MAIN_REBOOT, 0, 0);
    else if (m_ulRestart & CONFIG_RESTART_SERVER)
        gbls.PostMainMessage(MSG_MAIN_RESTART, 0, 0);
}
