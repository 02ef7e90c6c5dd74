/*
 * Runs the viewer's end of a socket conversation as a small state machine. Connect makes the
 * socket and sends the version block; from there the socket's notifications drive it. OnVersion
 * answers with the hello, and OnMessage checks the phase before passing a stream to OnServerInfo,
 * which subscribes from the saved position, or to OnMessageBatch, which feeds the workspace and
 * moves the position on. OnError and OnClose end the conversation by posting a notice; the socket
 * itself is deleted only in Disconnect. Write and Read store the settings and the position, so a
 * later run can go on from the last batch.
 */
#include "viewer/LXConnection.h"

#include "core/LogMsg.h"
#include "core/MessageBatch.h"
#include "core/ServerInfo.h"
#include "core/XStream.h"
#include "core/XTypes.h"
#include "platform/base/StringResource.h"
#include "platform/base/Time.h"
#include "platform/qt/FrameWnd.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/NoticeQueue.h"
#include "platform/qt/QtString.h"
#include "platform/qt/WaitCursor.h"
#include "platform/registry/RegTypes.h"
#include "platform/registry/RegistryHelpers.h"
#include "viewer/ConnectionStrings.h"
#include "viewer/LXDoc.h"
#include "viewer/LXViewerApp.h"

#include <iterator>
#include <new>
#include <optional>
#include <utility>

static_assert(CXSocket::RECEIVE_CHUNK == LX_CONNECTION_RECEIVE_CHUNK, "the socket receives in chunks of 32768 bytes");

namespace {

constexpr const char16_t* kAliasKey = u"SOFTWARE\\Tandrel\\Lexvan\\IP Addresses";
// What each stream counts in the bytes received besides its body.
constexpr DWORD kStreamOverhead = 56;

// nullptr when there is no application object or it is of another class, so callers test the
// result before use.
CLXViewerApp* ViewerApp()
{
    return dynamic_cast<CLXViewerApp*>(AfxGetApp());
}

// The open workspace, which owns the connections.
CLXDoc* Workspace()
{
    const CLXViewerApp* pApp = ViewerApp();
    return pApp != nullptr ? pApp->GetDocument() : nullptr;
}

QWidget* MainWindow()
{
    const CWinApp* pApp = AfxGetApp();
    return pApp != nullptr ? pApp->m_pMainWnd.data() : nullptr;
}

// Does nothing when the main window is missing or is not a frame window.
void SetStatusText(const QString& strText)
{
    if (auto* pFrame = dynamic_cast<CFrameWnd*>(MainWindow()))
        pFrame->SetMessageText(strText);
}

QByteArray Utf8(const std::u16string& str)
{
    return ToQString(str).toUtf8();
}

// The loaded text is itself the printf format, so the arguments must match its placeholders in
// type and order. That is why callers cast numbers to int and pass names as UTF-8, which asprintf
// expects for %s.
QString FormatText(UINT nID, auto... args)
{
    return QString::asprintf(LoadQString(nID).toUtf8().constData(), args...);
}

// The box of an error code, with the string that says it and that is its help id.
QString ErrorText(int nError, DWORD dwSysError, const std::u16string& strName, DWORD dwPeerVersion, UINT& rnID)
{
    const QByteArray name = Utf8(strName);
    const int nSys = static_cast<int>(dwSysError);
    switch (nError) {
    case XERR_CREATE:
        rnID = IDP_CONNECTION_CREATE;
        return FormatText(rnID, name.constData(), nSys);
    case XERR_CONNECT:
        rnID = IDP_CONNECTION_CONNECT;
        return FormatText(rnID, name.constData(), nSys);
    case XERR_RECEIVE:
        rnID = IDP_CONNECTION_RECEIVE;
        return FormatText(rnID, name.constData(), nSys);
    case XERR_SIGNATURE:
    case XERR_HEADER:
        rnID = IDP_CONNECTION_HEADER;
        return FormatText(rnID, name.constData());
    case XERR_VERSION:
        rnID = IDP_CONNECTION_VERSION;
        // The version's three upper bytes are shown, highest first, and the lowest is left out:
        // 0x05020100 gives 5, 2 and 1.
        return FormatText(rnID, name.constData(), static_cast<int>((dwPeerVersion >> 24) & 0xFFu),
                          static_cast<int>((dwPeerVersion >> 16) & 0xFFu), static_cast<int>((dwPeerVersion >> 8) & 0xFFu));
    case XERR_PROTOCOL:
        rnID = IDP_CONNECTION_PROTOCOL;
        return FormatText(rnID, name.constData());
    case XERR_SEND:
        rnID = IDP_CONNECTION_SEND;
        // Here the system error comes before the name, unlike in the other texts; the order must
        // follow the string's placeholders.
        return FormatText(rnID, nSys, name.constData());
    case XERR_CORRUPT:
        rnID = IDP_CONNECTION_CORRUPT;
        return FormatText(rnID, name.constData());
    case XERR_MEMORY:
        rnID = IDP_CONNECTION_MEMORY;
        return FormatText(rnID, name.constData());
    default:
        rnID = IDP_CONNECTION_UNKNOWN;
        return FormatText(rnID, name.constData(), nError, nSys);
    }
}

// The next stable socket id (the UI thread makes every socket).
LXSOCKETID NextSocketId()
{
    static LXSOCKETID s_idLast = 0;
    // Counting up before returning makes the first id 1, which keeps 0 free to mean no socket.
    return ++s_idLast;
}

} // namespace

CLXConnection::CLXConnection() = default;

CLXConnection::CLXConnection(std::u16string strName, std::u16string strAddress, UINT uPort)
    : m_strName(std::move(strName)), m_strAddress(std::move(strAddress)), m_uPort(uPort)
{
}

// The socket pointer is left out on purpose: with two connections holding it, each one's
// Disconnect would delete the same socket.
CLXConnection::CLXConnection(const CLXConnection& other)
    : CXCallback(), m_strName(other.m_strName), m_strAddress(other.m_strAddress), m_uPort(other.m_uPort),
      m_guidPosition(other.m_guidPosition), m_filter(other.m_filter)
{
}

CLXConnection::CLXConnection(CXStream& rxs)
{
    Read(rxs);
}

CLXConnection::~CLXConnection() = default;

void CLXConnection::ResolveAddress(std::u16string& rstrAddress) const
{
    // Set first, so each early return below leaves the address as written.
    rstrAddress = m_strAddress;
    if (m_strAddress.size() < 2 || m_strAddress[0] != u'$')
        return;
    // 100 bytes make 50 characters, so an alias value can hold at most 49 and its terminator.
    WCHAR szValue[LX_ALIAS_VALUE_BYTES / sizeof(WCHAR)] = {};
    DWORD cb = sizeof szValue;
    const std::u16string strValueName = m_strAddress.substr(1);
    if (GetRegStringW(szValue, HKEY_LOCAL_MACHINE, kAliasKey, strValueName.c_str(), &cb) != ERROR_SUCCESS)
        return;
    // Forces an end inside the buffer, so the assignment below cannot read past it.
    szValue[std::size(szValue) - 1] = 0;
    rstrAddress = szValue;
}

BOOL CLXConnection::Connect()
{
    CWaitCursor wait;
    // Refused without a box or notice, because the conversation already running is not affected.
    if (m_pxsock != nullptr)
        return FALSE;
    try {
        m_pxsock = new CXSocket(this, 0);
        // The id is set before the first step that can fail, since the end notice needs it to name
        // this socket.
        m_idSocket = NextSocketId();
        m_ePhase = EPhase::kConnecting;
        if (!m_pxsock->Create(0, SOCK_STREAM, FD_ALL_EVENTS)) {
            FailConversation(m_pxsock, XERR_CREATE, GetLastError());
            return FALSE;
        }
        std::u16string strAddress;
        ResolveAddress(strAddress);
        m_pxsock->SetConnectTimeout(LX_CONNECT_TIMEOUT_MS);
        if (!m_pxsock->Connect(Utf8(strAddress).constData(), m_uPort)) {
            FailConversation(m_pxsock, XERR_CONNECT, GetLastError());
            return FALSE;
        }
        // The tick count is the re-connect mark as well, which 0 would clear.
        m_dwConnectTick = GetTickCount();
        // The tick count wraps around to 0 after about 49.7 days of system uptime, so 0 is a
        // possible value here.
        if (m_dwConnectTick == 0)
            m_dwConnectTick = 1;
        m_ePhase = EPhase::kExchanging;
        // A block that could not be sent has been reported (XERR_SEND).
        return m_pxsock->SendVersion(TRUE);
    } catch (const std::bad_alloc&) {
        m_nError = XERR_MEMORY;
        m_dwSysError = 0;
        // OnError is called directly rather than through FailConversation, because m_pxsock is
        // still nullptr when allocating the socket was what failed. The notice then carries id 0
        // and matches no connection.
        OnError(m_pxsock, XERR_MEMORY, 0);
        return FALSE;
    }
}

void CLXConnection::Disconnect(BOOL bResetMark)
{
    if (m_pxsock != nullptr) {
        delete m_pxsock;
        m_pxsock = nullptr;
        // When the mark is kept, a Write after this still stores 1 if the preference is set, so
        // the connection is remembered as one to re-connect.
        if (bResetMark)
            m_dwConnectTick = 0;
        // Must come before the counter is cleared below, or these bytes would be missing from the
        // total.
        if (CLXViewerApp* pApp = ViewerApp())
            pApp->m_cbReceived += m_cbReceived;
        m_cbReceived = 0;
        m_bFirstBatch = TRUE;
        m_dwServerVersion = 0;
        m_strComputerName.clear();
        m_strServerName.clear();
    }
    // Outside the block, so the error left by an attempt that never got a socket is cleared too.
    m_ePhase = EPhase::kIdle;
    m_nError = 0;
    m_dwSysError = 0;
}

// The fields carry no tags, so their order and widths must stay the same as in Read.
void CLXConnection::Write(CXStream& rxs) const
{
    rxs.WriteIndexedString(m_strName);
    rxs.WriteIndexedString(m_strAddress);
    rxs.WriteULONG(m_uPort);
    rxs.WriteGUID(m_guidPosition);
    rxs.WriteDWORDLONG(m_dwlLastTime);
    rxs.WriteUSHORT(m_wLastBias);
    m_filter.Write(rxs);
    const CLXViewerApp* pApp = ViewerApp();
    const bool bReconnect = pApp != nullptr && pApp->m_bReconnect && m_dwConnectTick != 0;
    rxs.WriteUSHORT(bReconnect ? 1 : 0);
}

void CLXConnection::Read(CXStream& rxs)
{
    // The whole record is read into locals before a member changes, so a record that throws
    // halfway leaves the connection as it was.
    std::u16string strName;
    std::u16string strAddress;
    rxs.ReadIndexedString(strName);
    rxs.ReadIndexedString(strAddress);
    const ULONG uPort = rxs.ReadULONG();
    const GUID guidPosition = rxs.ReadGUID();
    const DWORDLONG dwlLastTime = rxs.ReadDWORDLONG();
    const USHORT wLastBias = rxs.ReadUSHORT();
    CFilter filter;
    filter.Read(rxs);
    const USHORT usReconnect = rxs.ReadUSHORT();
    const CLXViewerApp* pApp = ViewerApp();
    m_strName = std::move(strName);
    m_strAddress = std::move(strAddress);
    m_uPort = uPort;
    m_guidPosition = guidPosition;
    m_dwlLastTime = dwlLastTime;
    m_wLastBias = wLastBias;
    m_filter = filter;
    // The 1 is only a mark, not a real tick count; Connect replaces it.
    m_dwConnectTick = usReconnect != 0 && pApp != nullptr && pApp->m_bReconnect ? 1 : 0;
}

void CLXConnection::OnMessage(CXSocket* pxsock, CXStream& rxtrm)
{
    // Counted before the stream is checked, so refused streams count as well. A body of 1000 bytes
    // adds 1056.
    m_cbReceived += rxtrm.GetSize() + kStreamOverhead;
    switch (rxtrm.GetType()) {
    case XTYPE_SERVER_INFO:
        // OnServerInfo moves the phase on, so a second server information fails this test and ends
        // the conversation.
        if (m_ePhase == EPhase::kAwaitingServerInfo) {
            OnServerInfo(pxsock, rxtrm);
            return;
        }
        break;
    case XTYPE_MESSAGES:
        if (m_ePhase == EPhase::kSubscribed && rxtrm.GetFormat() == 'V') {
            OnMessageBatch(rxtrm);
            return;
        }
        break;
    default:
        break;
    }
    FailConversation(pxsock, XERR_PROTOCOL, 0);
}

void CLXConnection::OnServerInfo(CXSocket* pxsock, CXStream& rxtrm)
{
    CServerInfo info;
    info.Read(rxtrm);
    m_dwServerVersion = info.m_dwVersion;
    m_strComputerName = info.m_lxsComputerName.View();
    m_strServerName = info.m_lxsServerName.View();

    // The subscription's body is the filter, then the key list, then the position, in that order.
    CXStream xtrm(XTYPE_SUBSCRIBE, 'S', pxsock->GetStreamVersion());
    m_filter.Write(xtrm);
    if (const CLXDoc* pDoc = Workspace())
        xtrm.WriteStringArray(pDoc->m_alxsKeys);
    else
        xtrm.WriteStringArray(CLXStringArray());
    xtrm.WriteGUID(m_guidPosition);
    // Set before sending: a failed send reports to OnError, which sets kEnding, and a later
    // assignment here would overwrite that.
    m_ePhase = EPhase::kSubscribed;
    pxsock->SendStream(xtrm); // a failure has been reported (XERR_SEND)
}

void CLXConnection::OnMessageBatch(CXStream& rxtrm)
{
    CLXRefArray<CLogMsg> aplm;
    GUID guidPosition = GUID_NULL;
    ReadMessageBatch(rxtrm, CLogMsg::formViewer, aplm, guidPosition);
    CLXDoc* pDoc = Workspace();

    // The server no longer held the position asked for: its notice says so in the viewer's
    // words, with the workspace and the connection it concerns.
    if (aplm.GetSize() > 0) {
        CLogMsg* plm = aplm[0];
        // Only the first message of a batch is looked at for this notice.
        if (plm->m_ulType == _LX_INTERNAL && plm->m_ulLine == LX_MISSED_MESSAGES_LINE) {
            plm->m_lxsFile = CLXString(pDoc != nullptr ? ToU16String(pDoc->GetPathName()) : std::u16string());
            plm->m_lxsMessage = CLXString(LoadStringText(IDS_MESSAGES_MISSED));
            plm->m_lxsContext = CLXString(m_strName);
            // The texts have just been replaced, so the filter is applied again to what the user
            // would now see.
            if (!m_filter.Matches(plm))
                aplm.RemoveAt(0, 1);
        }
    }

    BOOL bModified = FALSE;
    // Counted after the possible removal, so a batch that held nothing but the filtered notice is
    // treated as empty.
    const ULONG ulCount = aplm.GetSize();
    if (ulCount > 0) {
        std::optional<CWaitCursor> wait;
        if (ulCount > LX_BATCH_WAIT_CURSOR_COUNT)
            wait.emplace();
        const CLogMsg* plmLast = aplm[ulCount - 1];
        m_dwlLastTime = plmLast->m_dwlGMT;
        // The cast keeps the bits of a negative bias: -60 is stored as 65476.
        m_wLastBias = static_cast<WORD>(plmLast->m_sBias);
        SetStatusText(FormatText(IDS_RECEIVED_MESSAGES, static_cast<int>(ulCount)));
        if (pDoc != nullptr)
            pDoc->AddMessages(aplm, nullptr, FALSE);
        bModified = TRUE;
    } else if (m_bFirstBatch) {
        SetStatusText(LoadQString(IDS_NO_NEW_MESSAGES));
    }
    // The position can move without any message to add; the workspace must still be marked, or the
    // new position would not be offered for saving.
    if (guidPosition != m_guidPosition)
        bModified = TRUE;
    if (bModified && pDoc != nullptr)
        pDoc->SetModifiedFlag(TRUE);
    m_bFirstBatch = FALSE;
    // Taken last: if adding the messages throws, the old position stays and the next subscription
    // asks from there again.
    m_guidPosition = guidPosition;
}

void CLXConnection::OnClose(CXSocket* /*pxsock*/, int nErrorCode)
{
    m_ePhase = EPhase::kEnding;
    const CLXViewerApp* pApp = ViewerApp();
    // An unattended run skips the box, but the notice below is still posted, so the connection is
    // cleaned up either way.
    if (pApp == nullptr || !pApp->m_bUnattended) {
        try {
            AfxMessageBox(FormatText(IDP_CONNECTION_CLOSED, Utf8(m_strName).constData(), nErrorCode),
                          MB_OK | MB_ICONINFORMATION, IDP_CONNECTION_CLOSED);
        } catch (const std::bad_alloc&) {
            AfxMessageBox(AFX_IDS_MEMORY_EXCEPTION, MB_OK | MB_ICONERROR);
        }
    }
    // Posted rather than acted on here, because the socket is still inside its own notification
    // and must not be deleted yet.
    PostEndNotice();
}

void CLXConnection::OnError(CXSocket* pxsock, int nError, DWORD dwSysError)
{
    m_ePhase = EPhase::kEnding;
    // The socket is closed but not deleted, since this may be running inside one of its
    // notifications.
    if (nError == XERR_MEMORY && m_pxsock != nullptr)
        m_pxsock->Close();
    try {
        UINT nID = 0;
        // pxsock is nullptr when Connect could not allocate the socket.
        const DWORD dwPeerVersion = pxsock != nullptr ? pxsock->GetVersionOther() : 0;
        const QString strText = ErrorText(nError, dwSysError, m_strName, dwPeerVersion, nID);
        AfxMessageBox(strText, MB_OK | MB_ICONERROR, nID);
    } catch (const std::bad_alloc&) {
        AfxMessageBox(AFX_IDS_MEMORY_EXCEPTION, MB_OK | MB_ICONERROR);
    }
    PostEndNotice();
}

BOOL CLXConnection::OnVersion(CXSocket* pxsock)
{
    // A version whose upper three bytes are all 0 is refused: 0x000000FF fails, 0x00000100 passes.
    if ((pxsock->GetVersionOther() & ~0xFFu) == 0) {
        FailConversation(pxsock, XERR_VERSION, 0);
        return FALSE;
    }
    CXStream xtrm(XTYPE_HELLO, 'S', pxsock->GetStreamVersion());
    // Set before the hello goes out, so that a failed send can leave the phase at kEnding.
    m_ePhase = EPhase::kAwaitingServerInfo;
    pxsock->SendStream(xtrm); // a failure has been reported (XERR_SEND)
    return TRUE;
}

void CLXConnection::FailConversation(CXSocket* pxsock, int nError, DWORD dwSysError)
{
    // pxsock must not be nullptr; the error reaches the user through the socket's call back to
    // OnError.
    pxsock->Fail(nError, dwSysError);
}

void CLXConnection::PostEndNotice()
{
    // Without a main window that takes notices nothing is posted, and the connection keeps its
    // socket until someone calls Disconnect.
    if (auto* pTarget = dynamic_cast<CNoticeTarget*>(MainWindow()))
        PostNotice(pTarget->NoticeId(), WM_LX_CONNECTION_END, LX_END_CONNECTION, GetSocketId());
}

CLXConnection* CLXConnection::FromSocketId(const CLXPtrArray<CLXConnection>& aConnections, LXSOCKETID idSocket)
{
    // Needed because GetSocketId gives 0 for a connection without a socket: looking up 0 would
    // otherwise return the first disconnected one.
    if (idSocket == 0)
        return nullptr;
    for (ULONG i = 0; i < aConnections.GetSize(); i++) {
        CLXConnection* pConnection = aConnections[i];
        if (pConnection != nullptr && pConnection->GetSocketId() == idSocket)
            return pConnection;
    }
    return nullptr;
}
