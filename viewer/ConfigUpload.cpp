/*
 * Drives one upload as a state machine fed by socket callbacks: Start connects and sends the
 * version block, OnVersion answers with the hello, and OnMessage sends the configuration and later
 * reads the result. m_ePhase decides which message is acceptable at each point. Success and
 * failure meet in End, which stores the first outcome and posts a notice with the upload's id, not
 * its address, so the receiver looks the upload up through the id map.
 */
#include "viewer/ConfigUpload.h"

#include "core/ServerInfo.h"
#include "core/XStream.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/base/Guid.h"
#include "platform/qt/WinApp.h"
#include "platform/qt/NoticeQueue.h"
#include "platform/qt/NoticeTarget.h"
#include "platform/qt/QtString.h"
#include "viewer/LXConnection.h"

#include <QWidget>

#include <new>
#include <unordered_map>

namespace {

// The uploads that exist, by id (the UI thread makes and deletes every upload).
std::unordered_map<LXUPLOADID, CConfigUpload*>& LiveUploads()
{
    static std::unordered_map<LXUPLOADID, CConfigUpload*> s_map;
    return s_map;
}

LXUPLOADID NextUploadId()
{
    static LXUPLOADID s_idLast = 0;
    // Counts up before returning, so the first id is 1 and 0 stays free to mean none.
    return ++s_idLast;
}

QWidget* MainWindow()
{
    const CWinApp* pApp = AfxGetApp();
    return pApp != nullptr ? pApp->m_pMainWnd.data() : nullptr;
}

} // namespace

CConfigUpload::CConfigUpload(CLXConnection* pConnection, CServerConfig* pConfig)
    : m_strAddress(pConnection->m_strAddress), m_uPort(pConnection->m_uPort), m_pConfig(pConfig),
      m_pConnection(pConnection), m_config(*pConfig), m_id(NextUploadId())
{
    // The map only refers to the upload. Copying is deleted, so the address stored here stays
    // right until the destructor erases it.
    LiveUploads().emplace(m_id, this);
}

CConfigUpload::~CConfigUpload()
{
    LiveUploads().erase(m_id);
    delete m_pxsock;
}

CConfigUpload* CConfigUpload::FromId(LXUPLOADID id)
{
    const auto it = LiveUploads().find(id);
    return it != LiveUploads().end() ? it->second : nullptr;
}

void CConfigUpload::Start()
{
    // The pointer test alone would not do, because CloseSocket sets it back to null; the phase
    // keeps a used upload from starting again.
    if (m_pxsock != nullptr || m_ePhase != EPhase::kMade)
        return;
    try {
        m_pxsock = new CXSocket(this, 0);
        if (!m_pxsock->Create(0, SOCK_STREAM, FD_ALL_EVENTS)) {
            m_pxsock->Fail(XERR_CREATE, GetLastError());
            return;
        }
        m_pxsock->SetConnectTimeout(LX_CONNECT_TIMEOUT_MS);
        if (!m_pxsock->Connect(ToQString(m_strAddress).toUtf8().constData(), m_uPort)) {
            m_pxsock->Fail(XERR_CONNECT, GetLastError());
            return;
        }
        // Status and phase are set before the send: a failed send records its result through End,
        // and setting them afterwards would overwrite that result.
        m_lStatus = LX_UPLOAD_CONNECTED;
        m_ePhase = EPhase::kAwaitingVersion;
        m_pxsock->SendVersion(TRUE); // a block that could not be sent has been reported (XERR_SEND)
    } catch (const std::bad_alloc&) {
        // The socket itself may not exist here, so the error is recorded by hand and OnError gets
        // a null socket, which it ignores.
        m_nError = XERR_MEMORY;
        m_dwSysError = 0;
        OnError(nullptr, XERR_MEMORY, 0);
    }
}

void CConfigUpload::CloseSocket()
{
    if (m_pxsock != nullptr) {
        delete m_pxsock;
        m_pxsock = nullptr;
    }
    m_nError = 0;
    m_dwSysError = 0;
}

BOOL CConfigUpload::OnVersion(CXSocket* pxsock)
{
    if (m_ePhase != EPhase::kAwaitingVersion)
        return TRUE; // asked once only on this side; nothing more to send
    // The low byte is cleared before comparing, so 0x0512 counts as 0x0500 and the low byte never
    // helps a server reach the minimum.
    if ((pxsock->GetVersionOther() & ~0xFFu) < EX_META_VERSION) {
        pxsock->Fail(XERR_VERSION, 0);
        return FALSE;
    }
    CXStream xtrm(XTYPE_HELLO, 'S', pxsock->GetStreamVersion());
    m_ePhase = EPhase::kAwaitingInfo;
    pxsock->SendStream(xtrm); // a failure has been reported (XERR_SEND)
    return TRUE;
}

void CConfigUpload::OnMessage(CXSocket* pxsock, CXStream& rxtrm)
{
    // Type and phase must both fit; the right message at the wrong time falls through to the
    // protocol error at the end.
    if (m_ePhase == EPhase::kAwaitingInfo && rxtrm.GetType() == XTYPE_SERVER_INFO) {
        CServerInfo info;
        info.Read(rxtrm); // read to check it; nothing of it is used
        CXStream xtrm(XTYPE_CONFIG, 'S', pxsock->GetStreamVersion());
        // The stamp goes into the upload's own copy and must be set before Write; the edited
        // configuration keeps its own.
        CoCreateGuid(&m_config.m_guidStamp);
        m_config.Write(xtrm);
        m_ePhase = EPhase::kAwaitingResult;
        pxsock->SendStream(xtrm); // a failure has been reported (XERR_SEND)
        return;
    }
    if (m_ePhase == EPhase::kAwaitingResult && rxtrm.GetType() == XTYPE_CONFIG_RESULT) {
        const LONG lResult = static_cast<LONG>(rxtrm.ReadULONG());
        m_ePhase = EPhase::kEnded;
        End(lResult, 0);
        return;
    }
    pxsock->Fail(XERR_PROTOCOL, 0);
}

void CConfigUpload::OnClose(CXSocket* /*pxsock*/, int nErrorCode)
{
    // Without a result even an orderly close, error code 0, is a failure: the status becomes
    // XERR_SEND with last error 0.
    if (m_bHasResult)
        return;
    m_nError = XERR_SEND;
    m_dwSysError = static_cast<DWORD>(nErrorCode);
    End(XERR_SEND, static_cast<DWORD>(nErrorCode));
}

void CConfigUpload::OnError(CXSocket* /*pxsock*/, int nError, DWORD dwSysError)
{
    End(nError, dwSysError);
}

void CConfigUpload::End(LONG lStatus, DWORD dwLastError)
{
    if (m_bHasResult)
        return;
    m_bHasResult = TRUE;
    m_ePhase = EPhase::kEnded;
    m_lStatus = lStatus;
    m_dwLastError = dwLastError;
    // With no main window, or one that is no CNoticeTarget, the cast gives null: the result is
    // kept but no notice goes out.
    if (auto* pTarget = dynamic_cast<CNoticeTarget*>(MainWindow()))
        PostNotice(pTarget->NoticeId(), WM_LX_CONNECTION_END, LX_END_UPLOAD, m_id);
}

CConfigUpload* CConfigUploadArray::FindUpload(const CServerConfig* pConfig, const CLXConnection* pConnection) const
{
    // Detached uploads hold a null configuration, so a null argument would otherwise match one of
    // them.
    if (pConfig == nullptr)
        return nullptr;
    for (ULONG i = 0; i < GetSize(); i++) {
        CConfigUpload* pUpload = GetAt(i);
        if (pUpload != nullptr && pUpload->m_pConfig == pConfig && pUpload->m_pConnection == pConnection)
            return pUpload;
    }
    return nullptr;
}

void CConfigUploadArray::DetachConfig(const CServerConfig* pConfig)
{
    // Goes through the whole array, since one configuration can have uploads to several
    // connections. Detached uploads stay listed and still have their own copy to send.
    for (ULONG i = 0; i < GetSize(); i++) {
        if (CConfigUpload* pUpload = GetAt(i); pUpload != nullptr && pUpload->m_pConfig == pConfig)
            pUpload->Detach();
    }
}

void CConfigUploadArray::DeleteAll()
{
    for (ULONG i = 0; i < GetSize(); i++) {
        if (CConfigUpload* pUpload = GetAt(i)) {
            pUpload->CloseSocket();
            delete pUpload;
        }
    }
    RemoveAll();
}
