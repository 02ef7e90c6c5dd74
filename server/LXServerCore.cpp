/*
 * Takes the start from the registry and the configuration file to a listening socket, with the
 * last-known-good values as a fallback. ReadLastKnownGood has to run first: LoadConfig compares
 * the file's stamp with m_guidLKGStamp, and OpenListener compares and falls back on the stored
 * port and address. The configuration passes from step to step through gbls.m_pConfig, and
 * gbls.m_blNewConfig carries the result of the stamp comparison from LoadConfig to ValidateConfig.
 * A step that returns FALSE has already reported its event and posted the stop, so its caller only
 * has to leave the start.
 */
#include "server/LXServerCore.h"

#include "core/ServerConfig.h"
#include "core/XHandleFile.h"
#include "core/XTypes.h"
#include "platform/sockets/AsyncSocket.h"
#include "platform/registry/RegistryHelpers.h"
#include "platform/base/TextConvert.h"
#include "server/EventReport.h"
#include "server/Globals.h"
#include "server/MessageTable.h"
#include "server/OSStrings.h"
#include "server/ServerConfigIO.h"
#include "server/ServerFiles.h"
#include "server/ServiceMsgTexts.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Stop with the event: report it, ask the main thread to stop, and fail the step.
BOOL StopWith(DWORD dwId, LONG lError, DWORD dwExtra, LPCTSTR pszText)
{
    ReportServiceEvent(dwId, lError, dwExtra, pszText);
    gbls.PostMainMessage(MSG_MAIN_STOP, 0, static_cast<LPARAM>(dwId));
    return FALSE;
}

// An open registry key, closed at the end of the scope.
class CRegKey {
public:
    CRegKey() = default;
    // A copy would close the same handle a second time.
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    ~CRegKey()
    {
        if (m_hKey)
            RegCloseKey(m_hKey);
    }
    // Hands out the bare slot for RegOpenKeyExW to fill; a key already held would be overwritten
    // without being closed, so use it once per object.
    PHKEY operator&() noexcept { return &m_hKey; }
    operator HKEY() const noexcept { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

// Reads a value of exactly sizeof(T) bytes; FALSE (and rValue unchanged) otherwise.
template <class T>
BOOL QueryFixed(HKEY hKey, LPCWSTR pszValue, T& rValue)
{
    T value;
    DWORD cb = sizeof value;
    // A shorter value is read successfully, so only the comparison of cb rejects it; the local
    // copy keeps such a partial read out of rValue.
    if (RegQueryValueExW(hKey, pszValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &cb) != ERROR_SUCCESS ||
        cb != sizeof value)
        return FALSE;
    rValue = value;
    return TRUE;
}

// The one XTYPE_CONFIG record of the configuration file: 0, XERR_VERSION for a wrong file
// or record version or type, or another read error.
LONG ReadConfigRecord(int fd, CXStream& rxtrm)
{
    CXHandleFile xf;
    xf.Attach(fd);
    ULONG ulVersion = 0;
    LONG l = xf.ReadVersion(&ulVersion);
    // Each step runs only while l is 0, so the first error is the one returned.
    if (l == 0 && ulVersion != EX_META_VERSION)
        l = XERR_VERSION;
    if (l == 0)
        l = xf.ReadStream(rxtrm, EX_META_VERSION);
    if (l == 0 && (rxtrm.GetVersion() != EX_META_VERSION || rxtrm.GetType() != XTYPE_CONFIG))
        l = XERR_VERSION;
    return l;
}

// Replaces an out-of-range value by the one in force and says so in service message 1022.
void CorrectConfigValue(ULONG& rulValue, ULONG ulInForce, LPCWSTR pszEntry)
{
    rulValue = ulInForce;
    const std::u16string strText = FormatServiceMsgText(GetServiceMsgText(SM_INVALID_CONFIG_VALUE), {pszEntry, ulInForce});
    gbls.AddServiceMsg(u"", SM_INVALID_CONFIG_VALUE, strText.c_str());
}

constexpr bool InRange(ULONG ul, ULONG ulLow, ULONG ulHigh)
{
    return ul >= ulLow && ul <= ulHigh;
}

// Deletes every subkey of pszKey whose name no configured object has.
template <class T>
void DeleteStaleKeys(LPCWSTR pszKey, const CLXPtrArray<T>& apConfigured)
{
    CLXStringArray alxsNames;
    // The names are collected before the first deletion, so deleting cannot disturb the
    // enumeration. When they cannot be listed, no key is deleted.
    if (RegEnumSubkeys(alxsNames, HKEY_LOCAL_MACHINE, pszKey) != ERROR_SUCCESS)
        return;
    for (const CLXString& lxsName : alxsNames) {
        // Interned texts: equal names are the same string, letter case included.
        if (std::any_of(apConfigured.begin(), apConfigured.end(), [&](const T* p) { return p->m_lxsName == lxsName; }))
            continue;
        const std::u16string strPath = std::u16string(pszKey) + u'\\' + std::u16string(lxsName.View());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, strPath.c_str()); // a key that stays is harmless
    }
}

} // namespace

void CLXServerCore::ReadLastKnownGood()
{
    try {
        CRegKey key;
        // Without the key the members keep their initial values: port 0, an empty address, a null
        // stamp and no cache path.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, STR_LNG_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return;
        if (!QueryFixed(key, STR_LNG_PORT, m_dwLKGPort))
            m_dwLKGPort = 0;
        if (!QueryFixed(key, STR_LNG_COOKIE, m_guidLKGStamp))
            m_guidLKGStamp = GUID_NULL;
        DWORD cb = sizeof m_szLKGIPAddress;
        if (RegQueryValueExA(key, STR_LNG_IP_A, nullptr, nullptr, reinterpret_cast<BYTE*>(m_szLKGIPAddress), &cb) !=
            ERROR_SUCCESS)
            cb = 0;
        // The stored text may lack its terminator, so one is written after the bytes read: 8 bytes
        // put it at index 8, a failed read at index 0, and a value filling all 260 bytes loses its
        // last one to index 259.
        m_szLKGIPAddress[std::min<DWORD>(cb, sizeof m_szLKGIPAddress - 1)] = 0;

        m_strLKGCacheFile.clear();
        cb = 0;
        if (RegQueryValueExW(key, STR_LNG_CACHE_DIR, nullptr, nullptr, nullptr, &cb) == ERROR_SUCCESS && cb != 0) {
            // The first query gave only the size in bytes. One character more than the value holds
            // stays zero and ends the text even if the stored value does not: 20 bytes make 11
            // characters.
            std::u16string strPath(cb / sizeof(WCHAR) + 1, u'\0');
            if (RegQueryValueExW(key, STR_LNG_CACHE_DIR, nullptr, nullptr, reinterpret_cast<BYTE*>(strPath.data()),
                                 &cb) == ERROR_SUCCESS)
                m_strLKGCacheFile = WTOM(std::u16string_view(strPath.c_str()));
        }
    } catch (const std::bad_alloc&) {
        gbls.ReportOutOfMemory();
    }
}

BOOL CLXServerCore::LoadConfig()
{
    // Declared outside the try so that the handler below can close the file before it reports the
    // lack of memory.
    CUniqueFd file;
    try {
        std::string strPath;
        if (const LONG l = ReadConfigPath(strPath))
            return StopWith(EVT_INIT_REGISTRY_VALUE, l, 0, STR_CONFIG_PATH_A);
        file.Reset(OpenForSequentialRead(strPath, FALSE));
        if (!file.IsValid())
            return StopWith(EVT_CONFIG_NOT_OPENED, static_cast<LONG>(GetLastError()), 0, STR_CONFIG_PATH_A);
        CXStream xtrm(XTYPE_NONE, 0, 0);
        LONG l = ReadConfigRecord(file.Get(), xtrm);
        file.Reset();
        std::unique_ptr<CServerConfig> pConfig;
        if (l == 0) {
            // Turns an exception from parsing the record into an error code, so that it meets the
            // same version and corruption checks as a read error; std::bad_alloc passes on to the
            // outer handler.
            try {
                pConfig = std::make_unique<CServerConfig>(xtrm);
            } catch (const CXException& e) {
                l = e.GetCode();
            }
        }
        if (l == XERR_VERSION)
            return StopWith(EVT_CONFIG_VERSION, 0, 0, STR_CONFIG_PATH_A);
        if (l != 0)
            return StopWith(EVT_CONFIG_CORRUPT, 0, 0, STR_CONFIG_PATH_A);
        // The old configuration goes only now that the new one is complete; every failure above
        // leaves gbls.m_pConfig as it was.
        delete gbls.m_pConfig;
        gbls.m_pConfig = pConfig.release();
        // When no stamp could be read, m_guidLKGStamp is GUID_NULL, and a configuration with any
        // other stamp counts as new.
        gbls.m_blNewConfig = gbls.m_pConfig->m_guidStamp != m_guidLKGStamp;
        DefaultConfigDirs(gbls.m_pConfig);
        return TRUE;
    } catch (const std::bad_alloc&) {
        file.Reset();
        return StopWith(EVT_NO_MEMORY_ABORT, 0, 0, nullptr);
    }
}

void CLXServerCore::ValidateConfig()
{
    if (!gbls.m_pConfig)
        return;
    CServerConfig& config = *gbls.m_pConfig;
    if (!InRange(config.m_ulStreamSize, 25000, 4000000))
        CorrectConfigValue(config.m_ulStreamSize, 500000, u"Socket stream size");
    // Must come before the maximum, which is checked against the corrected average. With an
    // average of 300000 and a maximum of 3000000, the average becomes 2000000; the maximum is then
    // below twice that and becomes 8000000.
    if (!InRange(config.m_ulAvgMemSize, 500000, 200000000))
        CorrectConfigValue(config.m_ulAvgMemSize, 2000000, u"Message server average mem size");
    if (!InRange(config.m_ulMaxMemSize, 1000000, 400000000) ||
        config.m_ulMaxMemSize < 2 * static_cast<DWORDLONG>(config.m_ulAvgMemSize))
        CorrectConfigValue(config.m_ulMaxMemSize, 4 * config.m_ulAvgMemSize, u"Message server max mem size");
    // The stamp is recorded here and not in LoadConfig, so a configuration whose start ended
    // earlier still counts as new the next time.
    if (gbls.m_blNewConfig) {
        ApplyIPCSettings(config.m_ulIPCBufferSize, config.m_lxsIPCDir);
        SetRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_COOKIE, reinterpret_cast<const BYTE*>(&config.m_guidStamp),
                    sizeof(GUID), TRUE);
    }
}

LONG CLXServerCore::CreateListener(UINT nPort, const char* pszAddress, DWORD* pdwSocketError)
{
    CListenSocket& sock = gbls.m_sockListen;
    if (!sock.Create(nPort, SOCK_STREAM, FD_ACCEPT, *pszAddress ? pszAddress : nullptr)) {
        *pdwSocketError = static_cast<DWORD>(WSAGetLastError());
        // Closed only after the error code has been saved, since closing may change it. It also
        // frees the shared socket object for the second attempt that OpenListener may make.
        sock.Close();
        return XERR_CREATE;
    }
    if (!sock.Listen(SOMAXCONN)) {
        *pdwSocketError = static_cast<DWORD>(WSAGetLastError());
        sock.Close();
        return XERR_LISTEN;
    }
    return 0;
}

BOOL CLXServerCore::OpenListener()
{
    RaiseDescriptorLimit(); // each connection holds descriptors: all the system allows
    if (!AfxSocketInit()) {
        const DWORD dwError = GetLastError();
        return StopWith(EVT_SOCKET_INIT, static_cast<LONG>(dwError), static_cast<DWORD>(WSAGetLastError()), nullptr);
    }
    const std::string strAddress = gbls.m_pConfig ? WTOM(gbls.m_pConfig->m_lxsIPAddress.View()) : std::string();
    const UINT nPort = gbls.m_pConfig ? gbls.m_pConfig->m_ulPort : 0;
    DWORD dwSocketError = 0;
    LONG rc = CreateListener(nPort, strAddress.c_str(), &dwSocketError);
    if (rc == 0) {
        // Only values that differ are written. The members keep what ReadLastKnownGood found.
        if (nPort != m_dwLKGPort)
            SetRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_PORT, static_cast<DWORD>(nPort), TRUE);
        if (strAddress != m_szLKGIPAddress)
            SetRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY_A, STR_LNG_IP_A, strAddress.c_str(), TRUE);
        return TRUE;
    }
    // The last-known-good values are no way out when they are the ones that just failed, or
    // when they name no port: binding port 0 would listen where no viewer looks.
    if ((nPort == m_dwLKGPort && strAddress == m_szLKGIPAddress) || m_dwLKGPort == 0)
        return StopWith(EVT_LISTENER, rc, dwSocketError, nullptr);
    ReportServiceEvent(EVT_LISTENER_FALLBACK, rc, dwSocketError, nullptr);
    // Success here writes nothing to the registry, so the next start tries the configured pair
    // first again. With port 5000 configured and 4000 last known good, a failure on 5000 leads to
    // a warning and then to 4000 with its stored address.
    rc = CreateListener(m_dwLKGPort, m_szLKGIPAddress, &dwSocketError);
    if (rc != 0)
        return StopWith(EVT_LISTENER, rc, dwSocketError, nullptr);
    return TRUE;
}

void CLXServerCore::DeleteStaleHandlerKeys()
{
    // Without a configuration there are no names to compare with, so no key is touched. A loaded
    // one with an empty list, in contrast, has every subkey of that kind deleted.
    if (!gbls.m_pConfig)
        return;
    DeleteStaleKeys(STR_HANDLERS_KEY, gbls.m_pConfig->m_apHandlers);
    DeleteStaleKeys(STR_FORWARDERS_KEY, gbls.m_pConfig->m_apForwarders);
}
