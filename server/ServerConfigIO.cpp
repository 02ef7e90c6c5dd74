#include "server/ServerConfigIO.h"

#include "core/ServerConfig.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/files/FileIO.h"
#include "platform/files/FileObject.h"
#include "platform/threads/CriticalSection.h"
#include "platform/registry/RegistryHelpers.h"
#include "platform/files/SandboxPaths.h"
#include "platform/files/ServerHelpers.h"
#include "platform/base/TextConvert.h"
#include "server/EventReport.h"
#include "server/Globals.h"
#include "server/MessageTable.h"
#include "server/OSStrings.h"
#include "server/RegistryNames.h"
#include "server/ServerFiles.h"
#include "server/ServiceMsgTexts.h"


namespace {

// Texts of registry values and paths read by the server: 260 characters, as the system's own.
constexpr DWORD CCH_REG_PATH = 260;

BOOL IsAbsoluteDir(const CLXString& lxsDir)
{
    return !lxsDir.IsEmpty() && lxsDir.View().front() == u'/';
}

// Service message 1023 for an entry of the new configuration that could not be written.
void QueueNotReplaced(LPCWSTR pszEntry, LONG lError)
{
    WCHAR szError[CCH_REG_PATH];
    GetSystemErrorText(static_cast<DWORD>(lError), szError, CCH_REG_PATH, nullptr);
    const std::u16string strText = FormatServiceMsgText(GetServiceMsgText(SM_ENTRY_NOT_REPLACED), {pszEntry, szError});
    gbls.AddServiceMsg(u"", SM_ENTRY_NOT_REPLACED, strText.c_str());
}

// The error a failed step left, XERR_UNKNOWN when it left none.
DWORD LastErrorOrUnknown()
{
    const DWORD dwError = GetLastError();
    return dwError ? dwError : static_cast<DWORD>(XERR_UNKNOWN);
}

// The backup of the configuration file: a copy in the temporary directory, deleted with
// this object.
class CConfigBackup {
public:
    CConfigBackup() = default;
    CConfigBackup(const CConfigBackup&) = delete;
    CConfigBackup& operator=(const CConfigBackup&) = delete;
    ~CConfigBackup()
    {
        if (!m_strPath.empty())
            DeleteFileA(m_strPath.c_str());
    }

    // Copies the file into a new temporary file "LXT*.tmp": 0, or the error.
    DWORD Make(const std::string& strSource)
    {
        std::string strTemp = GetTempDir() + "LXTXXXXXX.tmp";
        CUniqueFd out(CreateUniqueFile(strTemp, 4));
        if (!out.IsValid())
            return GetLastError();
        m_strPath = std::move(strTemp);
        CUniqueFd in(OpenForSequentialRead(strSource, FALSE));
        if (!in.IsValid())
            return LastErrorOrUnknown();
        return CopyFileData(in.Get(), out.Get());
    }

private:
    std::string m_strPath;
};

// The one lock of configuration uploads.
CRITICAL_SECTION& UploadLock()
{
    static CRITICAL_SECTION cs;
    return cs;
}

} // namespace

LONG ReadConfigPath(std::string& rstrPath)
{
    WCHAR szPath[CCH_REG_PATH];
    DWORD cb = sizeof szPath;
    const LONG l = GetRegStringW(szPath, HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_CONFIG_PATH, &cb);
    if (l == ERROR_SUCCESS)
        rstrPath = WTOM(std::u16string_view(szPath));
    return l;
}

void DefaultConfigDirs(CServerConfig* pConfig)
{
    if (pConfig->m_lxsIPCDir.IsEmpty())
        GetModuleDir(pConfig->m_lxsIPCDir);
    if (pConfig->m_lxsCacheDir.IsEmpty())
        GetModuleDir(pConfig->m_lxsCacheDir);
}

BOOL HasAbsoluteDirs(const CServerConfig& config)
{
    return IsAbsoluteDir(config.m_lxsIPCDir) && IsAbsoluteDir(config.m_lxsCacheDir);
}

void ApplyIPCSettings(ULONG ulIPCBufferSize, const CLXString& lxsIPCDir)
{
    if (gbls.IsStopped())
        return;
    const std::u16string strSize = MTOW(std::to_string(ulIPCBufferSize));
    if (const LONG l = SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_IPC_BUFFER_SIZE, strSize.c_str(), FALSE))
        QueueNotReplaced(STR_IPC_BUFFER_SIZE, l);
    if (lxsIPCDir.IsEmpty())
        return;
    LONG l = ERROR_BAD_PATHNAME; // the buffer is never moved to a place relative to the working directory
    if (IsAbsoluteDir(lxsIPCDir)) {
        WCHAR szCurrent[CCH_REG_PATH];
        DWORD cb = sizeof szCurrent;
        l = GetRegStringW(szCurrent, HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_IPC_BUFFER_DIR, &cb);
        if (l == ERROR_SUCCESS && lxsIPCDir.View() == szCurrent) {
            // Naming the present directory again cancels a move an earlier upload asked for.
            l = DeleteRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_NEXT_IPC_BUFFER_DIR);
            if (l == ERROR_FILE_NOT_FOUND)
                l = ERROR_SUCCESS;
        } else if (l == ERROR_SUCCESS) {
            l = SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_NEXT_IPC_BUFFER_DIR, lxsIPCDir.GetText(), TRUE);
        }
    }
    if (l != ERROR_SUCCESS)
        QueueNotReplaced(STR_IPC_BUFFER_DIR, l);
}

DWORD SaveConfigFile(CServerConfig* pConfig)
{
    CXStream xtrm(XTYPE_CONFIG, 'F', EX_META_VERSION);
    pConfig->Write(xtrm);
    CConfigBackup backup;
    std::string strPath;
    DWORD dwError = HasAbsoluteDirs(*pConfig) ? ERROR_SUCCESS : ERROR_BAD_PATHNAME;
    if (dwError == ERROR_SUCCESS)
        dwError = static_cast<DWORD>(ReadConfigPath(strPath));
    if (dwError == ERROR_SUCCESS)
        dwError = backup.Make(strPath);
    if (dwError == ERROR_SUCCESS && !WriteRecordFile(strPath, xtrm, 0444))
        dwError = LastErrorOrUnknown();
    // The old file was never moved away: after a failure it is still in place, and the
    // backup goes with this function either way.
    if (dwError != ERROR_SUCCESS)
        ReportServiceEvent(EVT_UPLOAD_NOT_SAVED, static_cast<LONG>(dwError), 0, nullptr);
    return dwError;
}

DWORD SaveUploadedConfig(CXStream& rxtrm, ULONG& rulRestart)
{
    CCriticalSectionLock lock(UploadLock());
    CServerConfig config(rxtrm);
    rulRestart = config.m_ulRestart;
    DefaultConfigDirs(&config);
    if (!HasAbsoluteDirs(config)) {
        ReportServiceEvent(EVT_UPLOAD_NOT_SAVED, static_cast<LONG>(ERROR_BAD_PATHNAME), 0, nullptr);
        return ERROR_BAD_PATHNAME;
    }
    ApplyIPCSettings(config.m_ulIPCBufferSize, config.m_lxsIPCDir);
    return SaveConfigFile(&config);
}
