#include "viewer/LXConnection.h"

#include "core/XStream.h"
#include "platform/registry/RegTypes.h"
#include "platform/registry/RegistryHelpers.h"
#include "viewer/LXViewerApp.h"

#include <iterator>
#include <utility>

namespace {

constexpr const char16_t* kAliasKey = u"SOFTWARE\\Tandrel\\Lexvan\\IP Addresses";

CLXViewerApp* ViewerApp()
{
    return dynamic_cast<CLXViewerApp*>(AfxGetApp());
}

} // namespace

CLXConnection::CLXConnection() = default;

CLXConnection::CLXConnection(std::u16string strName, std::u16string strAddress, UINT uPort)
    : m_strName(std::move(strName)), m_strAddress(std::move(strAddress)), m_uPort(uPort)
{
}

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
    rstrAddress = m_strAddress;
    if (m_strAddress.size() < 2 || m_strAddress[0] != u'$')
        return;
    WCHAR szValue[LX_ALIAS_VALUE_BYTES / sizeof(WCHAR)] = {};
    DWORD cb = sizeof szValue;
    const std::u16string strValueName = m_strAddress.substr(1);
    if (GetRegStringW(szValue, HKEY_LOCAL_MACHINE, kAliasKey, strValueName.c_str(), &cb) != ERROR_SUCCESS)
        return;
    szValue[std::size(szValue) - 1] = 0;
    rstrAddress = szValue;
}

BOOL CLXConnection::Connect()
{
    return FALSE;
}

void CLXConnection::Disconnect(BOOL bResetMark)
{
    if (m_pxsock != nullptr) {
        delete m_pxsock;
        m_pxsock = nullptr;
        if (bResetMark)
            m_dwConnectTick = 0;
        if (CLXViewerApp* pApp = ViewerApp())
            pApp->m_cbReceived += m_cbReceived;
        m_cbReceived = 0;
        m_bFirstBatch = TRUE;
        m_dwServerVersion = 0;
        m_strComputerName.clear();
        m_strServerName.clear();
    }
    m_ePhase = EPhase::kIdle;
    m_nError = 0;
    m_dwSysError = 0;
}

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
    m_dwConnectTick = usReconnect != 0 && pApp != nullptr && pApp->m_bReconnect ? 1 : 0;
}

void CLXConnection::OnMessage(CXSocket* /*pxsock*/, CXStream& /*rxtrm*/)
{
}

void CLXConnection::OnClose(CXSocket* /*pxsock*/, int /*nErrorCode*/)
{
    PostEndNotice();
}

void CLXConnection::OnError(CXSocket* /*pxsock*/, int /*nError*/, DWORD /*dwSysError*/)
{
    PostEndNotice();
}

BOOL CLXConnection::OnVersion(CXSocket* pxsock)
{
    return CXCallback::OnVersion(pxsock);
}

void CLXConnection::FailConversation(CXSocket* pxsock, int nError, DWORD dwSysError)
{
    pxsock->Fail(nError, dwSysError);
}

void CLXConnection::OnServerInfo(CXSocket* /*pxsock*/, CXStream& /*rxtrm*/)
{
}

void CLXConnection::OnMessageBatch(CXStream& /*rxtrm*/)
{
}

void CLXConnection::PostEndNotice()
{
}
