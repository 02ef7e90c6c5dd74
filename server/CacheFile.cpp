// The cache file and the take-over of a previous IPC buffer (CLXServerCore, LXServerCore.h).
//
// The cache file "LXCache.lxd" in the configured cache directory is a record file of version
// EX_META_VERSION holding one record and the end marker: an XTYPE_CACHE stream of format 'F'
// whose body is a ULONG count and that many messages in the server form (with key and GUID),
// oldest first. Files of version EX_LOWEST_VERSION are read too. LKG "Cache dir" names the
// path last read or written.
//
// The file read at a start stays until a save has replaced it whole: a save writes a new
// file beside it and renames it over the old one, so a save that fails (a full disk) or a
// process killed before its stop leaves the file of the last good save, and the next start
// reads it again. Messages are then delivered at least once across a crash, never lost once
// saved; only what came since the last good save can be. The file holds logged text: it is
// made 0600 (from the creation of the new file on), and an older, wider one is narrowed when
// it is read.
#include "server/LXServerCore.h"

#include "core/ServerConfig.h"
#include "core/XHandleFile.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/files/FileIO.h"
#include "platform/files/FileObject.h"
#include "platform/base/MemoryException.h"
#include "platform/registry/RegistryHelpers.h"
#include "platform/base/TextConvert.h"
#include "server/DistThread.h"
#include "server/EventReport.h"
#include "server/Globals.h"
#include "server/IPCBlock.h"
#include "server/MessageTable.h"
#include "server/RegistryNames.h"
#include "server/ServerFiles.h"
#include "server/ServiceMsgTexts.h"

#include <memory>

namespace {

// The cache holds logged text: for the server's account alone.
constexpr mode_t CACHE_FILE_MODE = 0600;

constexpr const char* LX_IPC_FILE_NAME = "LXIPC.lxd";
// The smallest message record of a cache: key index, GUID and type (a placeholder ends there).
constexpr ULONG CB_MIN_CACHED_MESSAGE = 4 + 16 + 4;

void QueueServiceMsg(ULONG ulCode)
{
    gbls.AddServiceMsg(u"", ulCode, GetServiceMsgText(ulCode));
}

std::string JoinPath(const std::string& strDir, const char* pszName)
{
    std::string strPath = strDir;
    if (!strPath.empty() && strPath.back() != '/')
        strPath += '/';
    return strPath + pszName;
}

// The cache file and the IPC buffer's file live in absolute directories only, and are never
// reached through a symbolic link.
int OpenServerFile(const std::string& strPath)
{
    if (!IsAbsolutePath(strPath)) {
        SetLastError(ERROR_BAD_PATHNAME);
        return -1;
    }
    return OpenForSequentialRead(strPath, TRUE);
}

void WriteLKGCacheFile(const std::string& strPath)
{
    SetRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_CACHE_DIR, MTOW(strPath).c_str(), TRUE);
}

// Writes the cache record to the cache file at strPath (an absolute path). A failure is
// reported at once with the path and the system's text of the cause, and leaves the file
// that was there as it was.
BOOL SaveCacheFile(const std::string& strPath, CXStream& rxtrm)
{
    if (!IsAbsolutePath(strPath))
        SetLastError(ERROR_BAD_PATHNAME);
    else if (WriteRecordFile(strPath, rxtrm, CACHE_FILE_MODE))
        return TRUE;
    ReportServiceEvent(EVT_CACHE_SAVE_FAILED, static_cast<LONG>(GetLastError()), 0, strPath.c_str());
    return FALSE;
}

// Removes what saves cut short by the end of the process left beside the cache file.
void RemoveUnfinishedSaves(const std::string& strPath)
{
    if (IsAbsolutePath(strPath))
        CReplacementFile::RemoveLeftovers(strPath);
}

// Reads the cache file's record and its messages into aplm, which holds them only when the
// whole file was read. 0, or XERR_VERSION for a wrong file version, record version or type,
// or another read error.
LONG ReadCacheFile(int fd, CLXRefArray<CLogMsg>& aplm)
{
    CXHandleFile xf;
    xf.Attach(fd);
    ULONG ulVersion = 0;
    if (const LONG l = xf.ReadVersion(&ulVersion))
        return l;
    CXStream xtrm(XTYPE_NONE, 0, 0);
    LONG l = XERR_VERSION;
    if (ulVersion == EX_META_VERSION) {
        l = xf.ReadStream(xtrm, EX_META_VERSION);
        // The end marker as the first record: an empty cache.
        if (l == XERR_VERSION && xf.GetPrefix().IsEnd() && xf.GetPrefix().dwLength == 0)
            return 0;
    } else if (ulVersion == EX_LOWEST_VERSION) {
        l = xf.ReadStream11(xtrm);
    }
    if (l != 0)
        return l;
    if ((xtrm.GetVersion() != EX_META_VERSION && xtrm.GetVersion() != EX_LOWEST_VERSION) ||
        xtrm.GetType() != XTYPE_CACHE)
        return XERR_VERSION;
    try {
        const ULONG ulCount = xtrm.ReadCount(CB_MIN_CACHED_MESSAGE);
        CLXRefArray<CLogMsg> aplmRead(1024);
        aplmRead.SetSize(ulCount);
        for (CLXRefPtr<CLogMsg>& plm : aplmRead)
            plm = new CLogMsg(xtrm, CLogMsg::formServer);
        aplm = std::move(aplmRead);
    } catch (const CXException& e) {
        return e.GetCode();
    }
    return 0;
}

// The cache as one XTYPE_CACHE record; each message's cache reference is released as soon
// as it is written, so the cache ends empty.
void BuildCacheRecord(CLXRefArray<CLogMsg>& aplm, CXStream& rxtrm)
{
    rxtrm.WriteULONG(aplm.GetSize());
    for (CLXRefPtr<CLogMsg>& plm : aplm) {
        plm->Write(rxtrm, CLogMsg::formServer);
        plm = nullptr;
    }
    aplm.RemoveAll();
}

} // namespace

std::string CLXServerCore::GetCacheFileName() const
{
    const std::string strDir = gbls.m_pConfig ? WTOM(gbls.m_pConfig->m_lxsCacheDir.View()) : std::string();
    return JoinPath(strDir, LX_CACHE_FILE_NAME);
}

DWORD CLXServerCore::CacheNotSavedEvent(DWORD dwPrevExitCode)
{
    return (dwPrevExitCode & (EXIT_CACHE_SAVED_LKG | EXIT_CACHE_LOST)) ? EVT_CACHE_LKG_TRIED : EVT_CACHE_NOT_SAVED;
}

void CLXServerCore::LoadCache(DWORD dwPrevExitCode)
{
    std::string strPath = GetCacheFileName();
    m_strReadCacheFile.clear();
    RemoveUnfinishedSaves(strPath);
    if (m_strLKGCacheFile != strPath)
        RemoveUnfinishedSaves(m_strLKGCacheFile);
    CUniqueFd file(OpenServerFile(strPath));
    if (!file.IsValid() && !m_strLKGCacheFile.empty() && m_strLKGCacheFile != strPath) {
        if (!gbls.m_blNewConfig)
            ReportServiceEvent(EVT_CACHE_USE_LKG, static_cast<LONG>(GetLastError()), 0, nullptr);
        strPath = m_strLKGCacheFile;
        file.Reset(OpenServerFile(strPath));
    }
    if (!file.IsValid()) {
        const DWORD dwError = GetLastError();
        if (dwError == ERROR_FILE_NOT_FOUND && (dwPrevExitCode & EXIT_FRESH_INSTALL))
            return;
        QueueServiceMsg(SM_CACHE_NOT_READ);
        ReportServiceEvent(EVT_CACHE_NOT_OPENED, static_cast<LONG>(dwError), 0, nullptr);
        return;
    }

    NarrowFileMode(file.Get(), CACHE_FILE_MODE);
    CLXRefArray<CLogMsg> aplm;
    const LONG l = ReadCacheFile(file.Get(), aplm);
    if (l == 0) {
        if (!aplm.IsEmpty()) {
            CCriticalSectionLock lock(gbls.m_csCache);
            if (gbls.m_aplm.IsEmpty())
                gbls.m_aplm = std::move(aplm);
            else
                for (CLogMsg* plm : aplm)
                    gbls.m_aplm.Add(plm);
        }
        WriteLKGCacheFile(strPath);
        // Kept until a save replaces it.
        m_strReadCacheFile = strPath;
    }
    file.Reset();
    if (l != 0) {
        QueueServiceMsg(SM_CACHE_NOT_READ);
        ReportServiceEvent(EVT_CACHE_NOT_READ, l, 0, nullptr);
    }
}

void CLXServerCore::CacheSavedAt(const std::string& strPath)
{
    WriteLKGCacheFile(strPath);
    // The file read at the start elsewhere (a cache directory that moved, or a save that
    // went to the last-known-good path) holds nothing the new file lacks; left, a later
    // start could read its older messages.
    if (!m_strReadCacheFile.empty() && m_strReadCacheFile != strPath)
        DeleteFileA(m_strReadCacheFile.c_str());
    m_strReadCacheFile = strPath;
}

void CLXServerCore::SaveCache(DWORD* pdwExitBits)
{
    try {
        if (gbls.m_pDistThread)
            gbls.m_pDistThread->OnNewData(0, TRUE);
        CXStream xtrm(XTYPE_CACHE, 'F', EX_META_VERSION);
        {
            CCriticalSectionLock lock(gbls.m_csCache);
            BuildCacheRecord(gbls.m_aplm, xtrm);
        }
        const std::string strPath = GetCacheFileName();
        if (SaveCacheFile(strPath, xtrm)) {
            CacheSavedAt(strPath);
            return;
        }
        *pdwExitBits |= EXIT_CACHE_NOT_SAVED;
        // No second attempt at the path that just failed.
        if (m_strLKGCacheFile.empty() || m_strLKGCacheFile == strPath)
            return;
        if (SaveCacheFile(m_strLKGCacheFile, xtrm)) {
            *pdwExitBits |= EXIT_CACHE_SAVED_LKG;
            CacheSavedAt(m_strLKGCacheFile);
        } else {
            *pdwExitBits |= EXIT_CACHE_LOST;
        }
    } catch (const std::bad_alloc&) {
        // The messages are lost.
        CCriticalSectionLock lock(gbls.m_csCache);
        gbls.m_ullRemoved += gbls.m_aplm.GetSize();
        gbls.m_aplm.RemoveAll();
        *pdwExitBits |= EXIT_CACHE_MEMORY;
    }
}

void CLXServerCore::PickUpPreviousIPCBuffer()
{
    WCHAR szDir[260];
    DWORD cb = sizeof szDir;
    const LONG l = GetRegStringW(szDir, HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_PREVIOUS_IPC_BUFFER_DIR, &cb);
    CUniqueFd file;
    std::string strPath;
    if (l != ERROR_SUCCESS) {
        if (l != ERROR_FILE_NOT_FOUND)
            QueueServiceMsg(SM_PREVIOUS_IPC);
    } else if (szDir[0] != 0 && !(gbls.m_pConfig && gbls.m_pConfig->m_lxsIPCDir.View() == szDir)) {
        strPath = JoinPath(WTOM(std::u16string_view(szDir)), LX_IPC_FILE_NAME);
        file.Reset(OpenServerFile(strPath));
        if (!file.IsValid())
            QueueServiceMsg(SM_PREVIOUS_IPC);
    }
    DeleteRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_PREVIOUS_IPC_BUFFER_DIR);
    if (!file.IsValid())
        return;

    auto pBlock = std::make_unique<CIPCBlock>();
    DWORDLONG cbFile = 0;
    size_t cbRead = 0;
    if (GetOpenFileSize(file.Get(), &cbFile) != 0 ||
        ReadAllAt(file.Get(), &pBlock->m_header, sizeof(IPCHEADER), 0, &cbRead) != 0 || cbRead != sizeof(IPCHEADER)) {
        QueueServiceMsg(SM_PREVIOUS_IPC);
    } else {
        if (!IsValidIPCHeader(pBlock->m_header, cbFile)) {
            pBlock->m_blDamaged = TRUE;
        } else if (const ULONG cbUsed = pBlock->m_header.pairUsedBytes.ulValue) {
            BYTE* pb = pBlock->AllocData(cbUsed);
            if (ReadAllAt(file.Get(), pb, cbUsed, IPC_HEADER_SIZE, &cbRead) != 0 || cbRead != cbUsed) {
                pBlock->m_pData.reset();
                pBlock->m_cbData = 0;
                pBlock->m_blDamaged = TRUE;
            }
        }
        CCriticalSectionLock lock(gbls.m_csIPCBlocks);
        gbls.m_apIPCBlocks.Add(pBlock.get());
        pBlock.release();
    }
    file.Reset();
    DeleteFileA(strPath.c_str());
}
