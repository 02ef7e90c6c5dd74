/*
 * Holds one conversation with a message server on a single thread that both asks and listens.
 * Connect and the waits turn the thread's message queue in PumpOnce; the callbacks file what came
 * as server information, batches or answers and post a wake message, so that WaitUntil tests its
 * condition again. m_blClosed and m_nError end the waits and block further requests. Connect comes
 * first, since requests need the socket it makes; Close deletes that socket but keeps what was
 * collected.
 */
#include "subscriber/Subscriber.h"

#include "core/MessageBatch.h"
#include "core/ServerConfig.h"
#include "core/XTypes.h"
#include "platform/threads/MessageQueue.h"
#include "platform/threads/ThreadObject.h"
#include "platform/base/Time.h"

#include <algorithm>

namespace {
// Posted to the subscriber's own thread when something happened, so that a wait looks again.
constexpr UINT WM_SUBSCRIBER_WAKE = WM_APP + 0x200;
} // namespace

CSubscriber::CSubscriber() = default;

CSubscriber::~CSubscriber()
{
    Close();
}

BOOL CSubscriber::Connect(const char* pszHost, UINT nPort, DWORD dwTimeoutMs, const char* pszLocalAddress)
{
    Close();
    m_nError = 0;
    m_dwSysError = 0;
    // Close has just set this to TRUE. Left so, HasEnded would block the hello and end the wait
    // below before anything came.
    m_blClosed = FALSE;
    m_blInfo = FALSE;
    m_dwThreadId = GetCurrentThreadId();
    m_pxsock = new CXSocket(this, 0);
    if (!m_pxsock->Create(0, SOCK_STREAM, FD_ALL_EVENTS, pszLocalAddress)) {
        m_pxsock->Fail(XERR_CREATE, static_cast<DWORD>(WSAGetLastError()));
        return FALSE;
    }
    if (!m_pxsock->Connect(pszHost, nPort)) {
        m_pxsock->Fail(XERR_CONNECT, static_cast<DWORD>(WSAGetLastError()));
        return FALSE;
    }
    if (!m_pxsock->SendVersion(TRUE))
        return FALSE;
    return WaitUntil([this] { return m_blInfo == TRUE; }, dwTimeoutMs);
}

void CSubscriber::Close()
{
    // Deleting null does nothing, so Close may run twice, as it does when the destructor follows
    // it. SendRequest and GetServerVersion test for the null pointer left here.
    delete m_pxsock;
    m_pxsock = nullptr;
    m_blClosed = TRUE;
}

// --- requests --------------------------------------------------------------------------------

BOOL CSubscriber::SendRequest(ULONG ulType, const std::function<void(CXStream&)>& pfnWrite)
{
    if (!m_pxsock || HasEnded())
        return FALSE;
    CXStream xtrm(ulType, 'S', m_pxsock->GetStreamVersion());
    if (pfnWrite)
        pfnWrite(xtrm);
    return m_pxsock->SendStream(xtrm);
}

BOOL CSubscriber::Subscribe(const CFilter& filter, const CLXStringArray& alxsKeys, const GUID& guidPosition,
                            BOOL blForwarder)
{
    return SendRequest(blForwarder ? XTYPE_FWD_SUBSCRIBE : XTYPE_SUBSCRIBE, [&](CXStream& xtrm) {
        filter.Write(xtrm);
        // For a forwarder a ULONG 0 takes the place of the key array, and alxsKeys is ignored.
        if (blForwarder)
            xtrm.WriteULONG(0);
        else
            xtrm.WriteStringArray(alxsKeys);
        xtrm.WriteGUID(guidPosition);
    });
}

BOOL CSubscriber::Upload(CServerConfig& config)
{
    return SendRequest(XTYPE_CONFIG, [&](CXStream& xtrm) { config.Write(xtrm); });
}

// --- what arrives ----------------------------------------------------------------------------

BOOL CSubscriber::OnVersion(CXSocket* pxsock)
{
    // The base class handles the version block first; if it returns FALSE, no hello is sent.
    return CXCallback::OnVersion(pxsock) && SendRequest(XTYPE_HELLO);
}

void CSubscriber::OnMessage(CXSocket* /*pxsock*/, CXStream& rxtrm)
{
    switch (rxtrm.GetType()) {
    case XTYPE_SERVER_INFO:
        m_info.Read(rxtrm);
        m_blInfo = TRUE;
        break;
    case XTYPE_MESSAGES: {
        SUBSCRIBER_BATCH batch;
        batch.xhdr = rxtrm.GetHeader();
        ReadMessageBatch(rxtrm, CLogMsg::formServer, batch.aplm, batch.guidPosition);
        // Counted before the move below empties the batch. m_cMessages stays the sum over
        // m_aBatches, which WaitForMessages relies on.
        m_cMessages += batch.aplm.GetSize();
        m_aBatches.push_back(std::move(batch));
        break;
    }
    default:
        m_aAnswers.push_back({rxtrm.GetHeader(), std::vector<BYTE>(rxtrm.GetBody(), rxtrm.GetBody() + rxtrm.GetSize())});
        break;
    }
    Wake();
}

void CSubscriber::OnClose(CXSocket* /*pxsock*/, int /*nErrorCode*/)
{
    m_blClosed = TRUE;
    Wake();
}

void CSubscriber::OnError(CXSocket* /*pxsock*/, int /*nError*/, DWORD /*dwSysError*/)
{
    // The socket has set m_nError and m_dwSysError.
    Wake();
}

std::vector<SUBSCRIBER_BATCH> CSubscriber::TakeBatches()
{
    std::vector<SUBSCRIBER_BATCH> aBatches;
    aBatches.swap(m_aBatches);
    m_cMessages = 0;
    return aBatches;
}

// The pointers are borrowed: the references stay in m_aBatches, so after TakeBatches the caller
// has to keep the batches it took for as long as it uses them.
std::vector<CLogMsg*> CSubscriber::GetMessages() const
{
    std::vector<CLogMsg*> aplm;
    aplm.reserve(m_cMessages);
    for (const SUBSCRIBER_BATCH& batch : m_aBatches)
        for (const CLXRefPtr<CLogMsg>& plm : batch.aplm)
            aplm.push_back(plm);
    return aplm;
}

// --- waiting ---------------------------------------------------------------------------------

void CSubscriber::Wake()
{
    PostThreadMessage(m_dwThreadId, WM_SUBSCRIBER_WAKE, 0, 0);
}

void CSubscriber::PumpOnce(DWORD dwMs)
{
    // GetMessage has no timeout of its own, so a timer message ends the wait. The minimum can
    // stretch a very short wait beyond dwMs.
    const UINT_PTR uTimer = SetTimer(nullptr, 0, std::max<DWORD>(dwMs, USER_TIMER_MINIMUM), nullptr);
    MSG msg;
    const BOOL blGot = GetMessage(&msg, nullptr, 0, 0);
    KillTimer(nullptr, uTimer);
    // Quit (0) and failure (-1) are not dispatched; timer and wake messages have done their work
    // by ending GetMessage.
    if (blGot > 0 && msg.message != WM_TIMER && msg.message != WM_SUBSCRIBER_WAKE) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

BOOL CSubscriber::WaitUntil(const std::function<bool()>& pred, DWORD dwTimeoutMs)
{
    const DWORD dwStart = GetTickCount();
    while (!pred() && !HasEnded()) {
        // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 it
        // gives 0x20, 32 ms.
        const DWORD dwElapsed = GetTickCount() - dwStart;
        if (dwElapsed >= dwTimeoutMs)
            break;
        PumpOnce(dwTimeoutMs - dwElapsed);
    }
    // Asked again, so that what the last round brought counts even when the time is up or the
    // conversation has ended.
    return pred();
}

BOOL CSubscriber::WaitForMessages(size_t cMessages, DWORD dwTimeoutMs)
{
    return WaitUntil([&] { return m_cMessages >= cMessages; }, dwTimeoutMs);
}

BOOL CSubscriber::WaitForBatches(size_t cBatches, DWORD dwTimeoutMs)
{
    return WaitUntil([&] { return m_aBatches.size() >= cBatches; }, dwTimeoutMs);
}

BOOL CSubscriber::WaitForAnswers(size_t cAnswers, DWORD dwTimeoutMs)
{
    return WaitUntil([&] { return m_aAnswers.size() >= cAnswers; }, dwTimeoutMs);
}

void CSubscriber::Pump(DWORD dwMs)
{
    const DWORD dwStart = GetTickCount();
    // Unlike WaitUntil, this goes on for the whole time even when the conversation has ended.
    for (DWORD dwElapsed = 0; dwElapsed < dwMs; dwElapsed = GetTickCount() - dwStart)
        PumpOnce(dwMs - dwElapsed);
}
