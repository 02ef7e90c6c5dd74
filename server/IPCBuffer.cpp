/*
 * Keeps a file of a header and records mapped into several processes, with the named mutex and
 * events that go with it. Open collects its work in a COpenCall: OpenSteps makes the objects and
 * checks the header, then EndOpen moves the handles into the members or undoes them. The process
 * that creates the mutex is the first user, and while opening only it moves, resizes or resets the
 * file. Later reads and writes go through m_pHeader, bounded by m_dwFileSize; FollowFileSize
 * replaces both when the file's size changes. Uninitialize waits for calls counted in m_lBusy
 * before it closes the handles.
 */
#include "server/IPCBuffer.h"

#include "platform/objects/EventObject.h"
#include "platform/files/FileMapping.h"
#include "platform/files/GuardedCopy.h"
#include "platform/objects/KernelObject.h"
#include "platform/objects/MutexObject.h"
#include "platform/base/OSVersion.h"
#include "platform/registry/RegistryHelpers.h"
#include "platform/objects/SecurityAttributes.h"
#include "platform/files/ServerHelpers.h"
#include "platform/base/TextConvert.h"
#include "platform/base/Utf16.h"
#include "platform/objects/Wait.h"
#include "server/EventReport.h"
#include "server/MessageTable.h"
#include "server/RegistryNames.h"
#include "server/ServerFiles.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

CIPCBuffer g_ipcbuf;

namespace {
// In milliseconds: one minute for another user of the buffer to let go of the mutex.
constexpr DWORD kMutexWait = 60000;
constexpr DWORD kDirectoryBytes = 498; // room for a separator and the file name within MAX_PATH
// The order of these values matters, since Open gives TRUE from kOpened upwards. kOpenFailed is
// for failures before any object exists, kOpenUndo for those after which EndOpen has handles to
// close.
constexpr int kOpenFailed = -1;
constexpr int kOpenUndo = 0;
constexpr int kOpened = 1;
constexpr int kAlreadyOpen = 2;
constexpr int kBeingReleased = 3;
// The error of EVT_LIB_UNSUPPORTED_OS: the system is not one the buffer runs on.
constexpr DWORD kUnsupportedSystem = static_cast<DWORD>(-1);

std::u16string FilePath(const std::u16string& strDir)
{
    std::u16string strPath = strDir;
    // "/a" and "/a/" give the same path. An empty directory gets no separator, so it does not turn
    // into the root.
    if (!strPath.empty() && strPath.back() != u'/')
        strPath += u'/';
    return strPath + MTOW(IPC_FILE_NAME);
}

// Where the module path of the code is looked up.
void ModuleAnchor() {}

bool IsWaitOwned(DWORD dwWait)
{
    // An abandoned mutex belongs to the waiter as well: its last owner ended without releasing it.
    // It has to be released like any other.
    return dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
}

// The size of the open file, or none when the system cannot tell it.
std::optional<DWORDLONG> FileSizeOf(HANDLE hFile)
{
    DWORD dwHigh = 0;
    const DWORD dwLow = GetFileSize(hFile, &dwHigh);
    // 0xFFFFFFFF is also a possible low half of a real size, so only the last error tells a
    // failure from it. A high half of 1 with a low half of 0 gives 4294967296.
    if (dwLow == INVALID_FILE_SIZE && GetLastError() != 0)
        return std::nullopt;
    return (static_cast<DWORDLONG>(dwHigh) << 32) | dwLow;
}
} // namespace

// What one call of Open has made, for its end steps.
struct CIPCBuffer::COpenCall {
    // The event and the error that EndOpen reports for kOpenFailed and kOpenUndo.
    DWORD dwEventId = 0;
    DWORD dwError = 0;
    // Set when this call created the mutex, so no other process had the buffer open.
    bool blFirst = false;
    bool blMoved = false;
    bool blExisted = false;
    bool blCreated = false; // this call created the file at strPath
    std::u16string strPath;
    SECURITY_DESCRIPTOR sd{};
    SECURITY_ATTRIBUTES sa{};
    // Each handle keeps its empty value until it is made, so EndOpen can tell what there is to
    // undo. For the file that value is INVALID_HANDLE_VALUE, which is what CreateFileW returns on
    // failure.
    HANDLE hmtx = nullptr;
    HANDLE hFile = INVALID_HANDLE_VALUE;
    HANDLE hMapping = nullptr;
    void* pView = nullptr;
    HANDLE hevtNewMsgs = nullptr;
    HANDLE hevtLowMem = nullptr;

    // Notes the failure and hands back the result, so that a step can leave in one statement.
    // GetLastError() as an argument is read before anything here runs.
    int Fail(DWORD dwId, DWORD dwErr, int iResult = kOpenUndo)
    {
        dwEventId = dwId;
        dwError = dwErr;
        return iResult;
    }
};

// Returns a pointer into the name it was given, so every name passed must start with the prefix:
// "Global\LX_MTX" becomes "LX_MTX".
LPCWSTR CIPCBuffer::ObjectName(LPCWSTR pszName) const
{
    // The names are given with their "Global\" prefix; systems before Windows 2000 go without.
    return m_blGlobalNames ? pszName : pszName + WcsLen(u"Global\\");
}

// An empty string comes back both for an empty value and for a failed read; lError tells them
// apart. The search for the end stops at cb, so a value stored without a terminating null is
// handled too.
std::u16string CIPCBuffer::ReadDirectoryValue(LPCWSTR pszValue, LONG& lError) const
{
    // 498 bytes hold 249 wide characters here; the narrow buffer below holds 498.
    WCHAR szDir[kDirectoryBytes / sizeof(WCHAR)] = {};
    DWORD cb = sizeof szDir;
    if (m_blNT) {
        lError = GetRegValue(szDir, HKEY_LOCAL_MACHINE, STR_BASE_KEY, pszValue, &cb);
        return lError == ERROR_SUCCESS ? std::u16string(szDir, WcsNLen(szDir, cb / sizeof(WCHAR))) : std::u16string();
    }
    char szDir8[kDirectoryBytes] = {};
    cb = sizeof szDir8;
    lError = GetRegValue(szDir8, HKEY_LOCAL_MACHINE, STR_BASE_KEY_A, WTOM(pszValue).c_str(), &cb);
    return lError == ERROR_SUCCESS ? MTOW(std::string(szDir8, std::find(szDir8, szDir8 + cb, '\0'))) : std::u16string();
}

BOOL CIPCBuffer::Open()
{
    COpenCall call;
    // Counted before OpenSteps looks at the state, while Uninitialize sets the state before it
    // looks at the count. A call that got past the state check is therefore still waited for.
    ++m_lBusy;
    const int iResult = OpenSteps(call);
    EndOpen(call, iResult);
    return iResult >= kOpened ? TRUE : FALSE;
}

// Cleans up almost nothing itself: what it made stays in the call for EndOpen. From the mutex step
// on it returns with the mutex owned whenever call.hmtx is not null.
int CIPCBuffer::OpenSteps(COpenCall& call)
{
    // A buffer being released is not opened again.
    if (m_lState == IPCBUF_RELEASED)
        return kBeingReleased;

    // The system.
    if (g_osv.dwPlatformId == VER_PLATFORM_WIN32_NT && g_osv.dwMajorVersion >= 4) {
        m_blNT = TRUE;
        m_blGlobalNames = g_osv.dwMajorVersion >= 5;
    } else if (g_osv.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        m_blNT = m_blGlobalNames = FALSE;
    } else {
        return call.Fail(EVT_LIB_UNSUPPORTED_OS, kUnsupportedSystem, kOpenFailed);
    }

    // The directory.
    LONG lError = 0;
    const std::u16string strDir = ReadDirectoryValue(STR_IPC_BUFFER_DIR, lError);
    if (lError == ERROR_MORE_DATA)
        return call.Fail(EVT_LIB_DIR_TOO_LONG, static_cast<DWORD>(lError), kOpenFailed);
    if (lError != ERROR_SUCCESS)
        return call.Fail(EVT_INIT_REGISTRY_VALUE, static_cast<DWORD>(lError), kOpenFailed);

    // Every account may use the objects.
    if (!InitializeSecurityDescriptor(&call.sd, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&call.sd, TRUE, nullptr, FALSE))
        return call.Fail(EVT_LIB_SECURITY, GetLastError(), kOpenFailed);
    // sa points at sd within the same COpenCall, so the call must stay where it is, and not be
    // copied, while objects are made with it.
    call.sa = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), &call.sd, FALSE};

    // The mutex: the process that makes it is the first user and owns it.
    call.hmtx = CreateMutexW(&call.sa, TRUE, ObjectName(u"Global\\LX_MTX"));
    if (!call.hmtx)
        return call.Fail(EVT_LIB_CREATE_MUTEX, GetLastError());
    // CreateMutexW also succeeds for a mutex that exists, and then ignores the request to own it,
    // hence the wait below. The last error must be read before any other call changes it.
    call.blFirst = GetLastError() != ERROR_ALREADY_EXISTS;
    if (!call.blFirst) {
        // The other users hold the mutex through their whole opening, so after this wait the file
        // and header are no longer half set up.
        const DWORD dwWait = WaitForSingleObject(call.hmtx, kMutexWait);
        if (!IsWaitOwned(dwWait)) {
            const DWORD dwError = dwWait == WAIT_TIMEOUT ? WAIT_TIMEOUT : GetLastError();
            // This call does not own the mutex, so the handle is closed and cleared here; EndOpen
            // would otherwise release a mutex it does not hold.
            CloseHandle(call.hmtx);
            call.hmtx = nullptr;
            return call.Fail(EVT_LIB_ACQUIRE_MUTEX, dwError);
        }
    }

    // Opened before in this process.
    if (m_lState == IPCBUF_OPEN)
        return kAlreadyOpen;
    // A failed opening is final: later calls that get this far end here, with error 0 because no
    // system call failed.
    if (m_lState == IPCBUF_OPEN_FAILED)
        return call.Fail(EVT_LIB_EARLIER_OPEN_FAILED, 0);

    // The events.
    call.hevtNewMsgs = CreateEvent(&call.sa, FALSE, FALSE, ObjectName(u"Global\\LX_EVT_NEW_MSGS"));
    // The second event is tried only after the first succeeded, so the last error belongs to the
    // one that failed. Both reset themselves: one signal lets one waiter through and is kept until
    // a wait takes it.
    call.hevtLowMem = call.hevtNewMsgs ? CreateEvent(&call.sa, FALSE, FALSE, ObjectName(u"Global\\LX_EVT_LOW_MEM")) : nullptr;
    if (!call.hevtNewMsgs || !call.hevtLowMem)
        return call.Fail(EVT_LIB_CREATE_EVENTS, GetLastError());

    // A move to the directory of "Next IPC buffer directory" (first user only).
    std::u16string strNewDir;
    // Later users must map the file that is already in use, so they do not look at the value for
    // the next directory at all.
    if (call.blFirst) {
        // ERROR_FILE_NOT_FOUND is the usual case: no move was asked for.
        const std::u16string strNext = ReadDirectoryValue(STR_NEXT_IPC_BUFFER_DIR, lError);
        if (lError != ERROR_SUCCESS && lError != ERROR_FILE_NOT_FOUND) {
            ReportEvent(EVT_LIB_NEXT_DIR_UNREAD, static_cast<DWORD>(lError), 0);
        } else if (lError == ERROR_SUCCESS) {
            // Paths are compared exactly: letter case names different directories here.
            if (strNext.empty() || strNext == strDir)
                DeleteRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_NEXT_IPC_BUFFER_DIR);
            else
                strNewDir = strNext;
        }
    }

    // The file.
    if (!strNewDir.empty()) {
        OpenFile(call, strNewDir);
        if (call.hFile == INVALID_HANDLE_VALUE && !strDir.empty()) {
            ReportEvent(EVT_LIB_MOVE_FAILED, GetLastError(), 0);
            // The value for the next directory stays in the registry, so the next first user tries
            // the move again.
            OpenFile(call, strDir);
        } else {
            call.blMoved = true;
            // For a move from /a to /b the previous directory becomes /a, the current one /b, and
            // the request is deleted last. A failure on the way leaves the request in place; if
            // only the deletion failed, the next first user finds both directories equal and
            // deletes it then.
            LONG l = SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_PREVIOUS_IPC_BUFFER_DIR, strDir.c_str(), FALSE);
            if (l == ERROR_SUCCESS)
                l = SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_IPC_BUFFER_DIR, strNewDir.c_str(), FALSE);
            if (l == ERROR_SUCCESS)
                l = DeleteRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_NEXT_IPC_BUFFER_DIR);
            if (l != ERROR_SUCCESS)
                ReportEvent(EVT_LIB_MOVE_NOT_RECORDED, static_cast<DWORD>(l), 0);
        }
    } else {
        OpenFile(call, strDir);
    }
    if (call.hFile == INVALID_HANDLE_VALUE)
        return call.Fail(EVT_LIB_OPEN_FILE, GetLastError());
    // After a move the file counts as existing even when it was just created. The reset of its
    // header below then raises neither the corrupt nor the recreated notice.
    call.blExisted = call.blMoved || !call.blCreated;
    // A later user must find the file of the first one. If it had to create one, it has a
    // different file, which EndOpen deletes again.
    if (!call.blFirst && call.blCreated)
        return call.Fail(EVT_LIB_NO_FILE, ERROR_FILE_NOT_FOUND);

    // The size: the first user sets the configured one, the others keep what they find.
    DWORD dwSizeHigh = 0;
    const DWORD dwSizeFound = GetFileSize(call.hFile, &dwSizeHigh);
    if (dwSizeFound == INVALID_FILE_SIZE && GetLastError() != 0)
        return call.Fail(EVT_LIB_FILE_SIZE, GetLastError());
    DWORD dwSize = dwSizeFound;
    if (call.blFirst) {
        dwSize = GetConfiguredSize();
        // The high half counts too: a file of 4 GiB plus the configured size has the same low
        // half.
        if (dwSize != dwSizeFound || dwSizeHigh != 0) {
            // SetEndOfFile cuts or extends the file at the file pointer, so the pointer is moved
            // first.
            if (SetFilePointer(call.hFile, static_cast<LONG>(dwSize), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
                !SetEndOfFile(call.hFile))
                return call.Fail(EVT_LIB_SET_FILE_SIZE, GetLastError());
        }
    } else if (dwSizeHigh != 0) {
        return call.Fail(EVT_LIB_FILE_SIZE, ERROR_FILE_INVALID); // beyond what the header can describe
    }

    // The view of the whole file.
    call.hMapping = CreateFileMappingW(call.hFile, &call.sa, PAGE_READWRITE, 0, 0, ObjectName(u"Global\\LX_MAP"));
    if (!call.hMapping)
        return call.Fail(EVT_LIB_CREATE_MAPPING, GetLastError());
    call.pView = MapViewOfFile(call.hMapping, FILE_MAP_WRITE, 0, 0, 0);
    if (!call.pView)
        return call.Fail(EVT_LIB_MAP_VIEW, GetLastError());
    // Set before the buffer counts as open, because ReadHeader and WriteHeader work through these
    // two members.
    m_pHeader = static_cast<IPCHEADER*>(call.pView);
    m_dwFileSize = dwSize;

    // The header is sound when the file existed and the header is valid for the size found.
    IPCHEADER hdr;
    const bool blRead = ReadHeader(hdr);
    // Checked against the size found, not the new one, since the header still describes the file
    // as it was. With a file of 1000000 bytes and 2000000 configured, it must be valid for
    // 1000000; the data size is raised further down.
    const bool blSound = call.blExisted && blRead && dwSizeHigh == 0 && IsValidIPCHeader(hdr, dwSizeFound);
    if (blSound && (hdr.pairVersion1.ulValue < IPC_VERSION || hdr.pairVersion2.ulValue > IPC_VERSION)) {
        if (hdr.pairVersion1.ulValue < IPC_VERSION)
            hdr.pairVersion1.Set(IPC_VERSION);
        else
            hdr.pairVersion2.Set(IPC_VERSION);
        WriteHeader(hdr);
    }

    // A later user only tells the reader that the header needs a reset.
    if (!call.blFirst) {
        if (!blSound)
            SetEvent(call.hevtNewMsgs);
        return kOpened;
    }

    // The first user resets a header that is not sound, or a buffer that shrank.
    if (dwSize < dwSizeFound || dwSizeHigh != 0 || !blSound) {
        // Shrinking a sound buffer from 2000000 to 1000000 bytes drops its records, which is worth
        // a notice only if it held some. An unsound header in a file that was there before is
        // reported as corrupt.
        ULONG ulNotice = 0;
        if (blSound && hdr.pairUsedBytes.ulValue != 0) {
            ulNotice = IPC_NOTICE_SHRUNK;
        } else if (!blSound && call.blExisted && !call.blMoved) {
            ulNotice = IPC_NOTICE_CORRUPT;
        } else if (!call.blExisted) {
            DWORD dwExitCode = 0;
            const bool blFreshInstall =
                GetRegValue(&dwExitCode, HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_EXIT_CODE) == ERROR_SUCCESS && dwExitCode == 2;
            // A missing exit code, or one other than 2, means the file was expected to be there,
            // so its creation is reported.
            ulNotice = blFreshInstall ? 0 : IPC_NOTICE_RECREATED;
        }
        // hdr has no initial value, and a failed copy may have filled part of it.
        if (!blRead)
            hdr = IPCHEADER{};
        ResetIPCHeader(hdr, dwSize);
        // Set between the reset and the write, so the notice is in the file before the event wakes
        // the reader.
        hdr.pairNotices.Set(ulNotice);
        WriteHeader(hdr);
        if (ulNotice != 0)
            SetEvent(call.hevtNewMsgs);
    } else if (dwSize > dwSizeFound) {
        // Records start right behind the header, so growing moves none of them and only the data
        // size changes.
        hdr.pairDataSize.Set(dwSize - IPC_HEADER_SIZE);
        WriteHeader(hdr);
    }

    // Records waiting from before.
    if (hdr.pairUsedBytes.ulValue != 0)
        SetEvent(call.hevtNewMsgs);
    return kOpened;
}

// On failure the last error is left for the caller, which reports it. A second call replaces the
// path, handle and created flag of the first, as the fallback from a failed move needs.
void CIPCBuffer::OpenFile(COpenCall& call, const std::u16string& strDir) const
{
    call.strPath = FilePath(strDir);
    // The buffer's directory is absolute: a relative one would depend on the server's working
    // directory, which clients cannot know.
    if (!IsAbsolutePath(WTOM(strDir))) {
        call.hFile = INVALID_HANDLE_VALUE;
        call.blCreated = false;
        SetLastError(ERROR_BAD_PATHNAME);
        return;
    }
    call.hFile = CreateFileW(call.strPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &call.sa, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    // OPEN_ALWAYS succeeds either way and tells an existing file only through the last error. The
    // flag decides whether EndOpen may delete the file.
    call.blCreated = call.hFile != INVALID_HANDLE_VALUE && GetLastError() != ERROR_ALREADY_EXISTS;
}

// Ends every Open, whatever its result: the handles in the call go to the members or are closed
// here, since COpenCall has no destructor to do it.
void CIPCBuffer::EndOpen(COpenCall& call, int iResult)
{
    switch (iResult) {
    case kOpenFailed:
        ReportEvent(call.dwEventId, call.dwError, 0);
        m_lState = IPCBUF_OPEN_FAILED;
        break;
    case kOpenUndo:
        ReportEvent(call.dwEventId, call.dwError, 0);
        m_lState = IPCBUF_OPEN_FAILED;
        if (call.pView) {
            UnmapViewOfFile(call.pView);
            m_pHeader = nullptr;
            m_dwFileSize = 0;
        }
        if (call.hMapping)
            CloseHandle(call.hMapping);
        if (call.hFile != INVALID_HANDLE_VALUE) {
            // Closed before the deletion, and deleted only when this call created it: a file found
            // there may hold records of other users.
            CloseHandle(call.hFile);
            if (call.blCreated)
                DeleteFileW(call.strPath.c_str());
        }
        if (call.hevtNewMsgs)
            CloseHandle(call.hevtNewMsgs);
        if (call.hevtLowMem)
            CloseHandle(call.hevtLowMem);
        // The mutex goes last, so that no other user starts on objects that are still being
        // undone. It is null when it could not be created or acquired.
        if (call.hmtx) {
            ReleaseMutex(call.hmtx);
            CloseHandle(call.hmtx);
        }
        break;
    case kOpened:
        m_hmtx = call.hmtx;
        m_hFile = call.hFile;
        m_hMapping = call.hMapping;
        m_hevtNewMsgs = call.hevtNewMsgs;
        m_hevtLowMem = call.hevtLowMem;
        m_strPath = call.strPath;
        // Set before the mutex is released: another thread of this process waiting in OpenSteps
        // then finds the buffer open and does not map the file a second time.
        m_lState = IPCBUF_OPEN;
        ReleaseMutex(m_hmtx);
        break;
    case kAlreadyOpen:
        ReleaseMutex(call.hmtx);
        // This is only the second handle made by this call; m_hmtx keeps the mutex in existence.
        CloseHandle(call.hmtx);
        break;
    default:
        break;
    }
    // The last call to leave a buffer under release wakes Uninitialize, which waits on this event.
    if (--m_lBusy == 0 && m_lState == IPCBUF_RELEASED && m_hevtIdle)
        SetEvent(m_hevtIdle);
    if (m_lState == IPCBUF_RELEASED)
        WarnAfterRelease();
}

void CIPCBuffer::WarnAfterRelease()
{
    // The exchange lets one caller through, so the event is written once however many threads come
    // here.
    if (m_lWarnAfterUninit.exchange(0) != 0)
        ReportEvent(EVT_LIB_USED_AFTER_RELEASE, 0, 0);
}

// Does its work once per buffer, by the exchange on m_lUninitialized; a later call returns at
// once, even if the first one gave up.
void CIPCBuffer::Uninitialize(DWORD dwTimeout, DWORD dwFlags)
{
    if (m_lUninitialized.exchange(1) != 0)
        return;
    if (m_lState == IPCBUF_RELEASED)
        WarnAfterRelease();
    if (m_lState < 0)
        return;
    if (m_lState != IPCBUF_OPEN && !Open())
        return;
    // Bit 0 of the flags turns off the warning about use after the release.
    if ((dwFlags & 1) == 0)
        m_lWarnAfterUninit = 1;

    SECURITY_DESCRIPTOR sd{};
    if (!InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) || !SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE)) {
        ReportEvent(EVT_LIB_TERM_SECURITY, GetLastError(), 0);
        return;
    }
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), &sd, FALSE};
    // Must exist before the state changes, because EndOpen signals it only when it is not null.
    m_hevtIdle = CreateEvent(&sa, FALSE, FALSE, nullptr);
    if (!m_hevtIdle) {
        ReportEvent(EVT_LIB_TERM_CREATE_EVENT, GetLastError(), 0);
        return;
    }
    m_lState = IPCBUF_RELEASED;
    DWORD dwWait = WAIT_OBJECT_0;
    DWORD dwError = 0;
    // If the last call leaves between this test and the wait, the event stays signalled and the
    // wait returns at once.
    if (m_lBusy != 0) {
        dwWait = WaitForSingleObject(m_hevtIdle, dwTimeout);
        // Kept now, since CloseHandle below may change the last error.
        dwError = GetLastError();
    }
    CloseHandle(m_hevtIdle);
    m_hevtIdle = nullptr;
    // The view and handles stay open after a timeout, because the call that is still running may
    // be using them.
    if (dwWait == WAIT_TIMEOUT) {
        ReportEvent(EVT_LIB_TERM_TIMEOUT, WAIT_TIMEOUT, 0);
        return;
    }
    if (dwWait != WAIT_OBJECT_0) {
        ReportEvent(EVT_LIB_TERM_WAIT_FAILED, dwError, 0);
        return;
    }

    if (!IsWaitOwned(WaitForSingleObject(m_hmtx, kMutexWait))) {
        ReportEvent(EVT_LIB_TERM_ACQUIRE_MUTEX, GetLastError(), 0);
        return;
    }
    // A length of 0 writes out the whole view. Records not yet taken stay in the file, where the
    // next first user finds them by the used bytes.
    FlushViewOfFile(m_pHeader, 0);
    UnmapViewOfFile(m_pHeader);
    m_pHeader = nullptr;
    CloseHandle(m_hMapping);
    m_hMapping = nullptr;
    CloseHandle(m_hFile);
    m_hFile = nullptr;
    CloseHandle(m_hevtNewMsgs);
    m_hevtNewMsgs = nullptr;
    CloseHandle(m_hevtLowMem);
    m_hevtLowMem = nullptr;
    // Closing the handle alone would leave this thread the owner, and other processes would wait
    // until it ends.
    ReleaseMutex(m_hmtx);
    CloseHandle(m_hmtx);
    m_hmtx = nullptr;
}

BOOL CIPCBuffer::ReadHeader(IPCHEADER& hdr) const
{
    return m_pHeader && m_dwFileSize >= IPC_HEADER_SIZE && GuardedCopy(&hdr, m_pHeader, sizeof hdr);
}

BOOL CIPCBuffer::WriteHeader(const IPCHEADER& hdr) const
{
    return m_pHeader && m_dwFileSize >= IPC_HEADER_SIZE && GuardedCopy(m_pHeader, &hdr, sizeof hdr);
}

BOOL CIPCBuffer::ReadData(BYTE* pb, DWORD cb) const { return ReadDataAt(pb, 0, cb); }

// off counts from the first byte behind the header, so 0 is the start of the first record.
BOOL CIPCBuffer::ReadDataAt(BYTE* pb, DWORD off, DWORD cb) const
{
    // Added in 64 bits: with off 0xFFFFFFF0 and cb 0x20 a 32-bit sum would wrap to a small number
    // and pass the test.
    if (!m_pHeader || static_cast<DWORDLONG>(IPC_HEADER_SIZE) + off + cb > m_dwFileSize)
        return FALSE;
    return GuardedCopy(pb, reinterpret_cast<const BYTE*>(m_pHeader) + IPC_HEADER_SIZE + off, cb);
}

// Without a view, or when the size cannot be read, the answer is TRUE, so an unknown size does not
// pass for a change.
BOOL CIPCBuffer::FileSizeMatches()
{
    if (!m_pHeader)
        return TRUE;
    const std::optional<DWORDLONG> dwlFound = FileSizeOf(m_hFile);
    if (dwlFound && *dwlFound != m_dwFileSize)
        return FALSE;
    // Once the sizes agree again, a later failure at the same size is reported anew.
    if (dwlFound)
        m_dwlFailedSize = 0;
    return TRUE;
}

// Replaces the view without taking a lock, so no other thread may be using m_pHeader meanwhile.
// FALSE means there is no view or the new one could not be made, in which case the old one stays
// in the members.
BOOL CIPCBuffer::FollowFileSize()
{
    if (!m_pHeader)
        return FALSE;
    const std::optional<DWORDLONG> dwlAsked = FileSizeOf(m_hFile);
    if (!dwlAsked)
        return TRUE; // nothing to go by
    const DWORDLONG dwlFound = *dwlAsked;
    if (dwlFound == m_dwFileSize) {
        m_dwlFailedSize = 0;
        return TRUE;
    }

    // The size to rebuild for: the file's own when the server could have been configured so.
    const DWORD dwOldSize = m_dwFileSize;
    const bool blUsable = dwlFound >= IPC_MIN_SIZE && dwlFound <= IPC_MAX_SIZE;
    const DWORD dwSize = blUsable ? static_cast<DWORD>(dwlFound) : GetConfiguredSize();
    // Reports a failure once per size found: repeated attempts at the same size stay silent until
    // the size changes or a resize succeeds.
    const auto Failed = [&](DWORD dwError) {
        if (m_dwlFailedSize != dwlFound)
            ReportResize(EVT_IPC_RESIZE_FAILED, dwOldSize, dwlFound, dwSize, dwError);
        m_dwlFailedSize = dwlFound;
        return FALSE;
    };
    if (dwSize != dwlFound &&
        (SetFilePointer(m_hFile, static_cast<LONG>(dwSize), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
         !SetEndOfFile(m_hFile)))
        return Failed(GetLastError());
    const HANDLE hMapping = CreateFileMappingW(m_hFile, nullptr, PAGE_READWRITE, 0, dwSize, ObjectName(u"Global\\LX_MAP"));
    if (!hMapping)
        return Failed(GetLastError());
    void* const pView = MapViewOfFile(hMapping, FILE_MAP_WRITE, 0, 0, 0);
    if (!pView) {
        const DWORD dwError = GetLastError();
        CloseHandle(hMapping);
        return Failed(dwError);
    }
    // The old view is given up only now that the new one exists, so every failure above leaves the
    // members as they were.
    UnmapViewOfFile(m_pHeader);
    CloseHandle(m_hMapping);
    m_hMapping = hMapping;
    m_pHeader = static_cast<IPCHEADER*>(pView);
    // Must be set before ReadHeader, which checks against it.
    m_dwFileSize = dwSize;
    m_dwlFailedSize = 0;

    // A header that was valid for the old size follows the new one. Records wholly inside
    // both the size found and the new one are intact; others were cut by the resize (bytes
    // past a shrunk file's end read as zeros when it grows again). A header that is no longer
    // valid is rebuilt empty: what it held is unknown.
    IPCHEADER hdr{};
    if (!ReadHeader(hdr) || !IsValidIPCHeader(hdr, dwOldSize)) {
        ResetIPCHeader(hdr, dwSize);
        hdr.pairNotices.Set(IPC_NOTICE_CORRUPT);
        WriteHeader(hdr);
        ReportResize(EVT_IPC_RESIZED_UNSOUND, dwOldSize, dwlFound, dwSize, 0);
        return TRUE;
    }
    const ULONG ulUsed = hdr.pairUsedBytes.ulValue;
    // With 700000 used bytes and a file found at 600000, the records are cut. The smaller size
    // counts: a file found too small and extended to the configured size has only zeros in the
    // added part.
    const bool blCut = IPC_HEADER_SIZE + static_cast<DWORDLONG>(ulUsed) > std::min<DWORDLONG>(dwlFound, dwSize);
    if (blCut) {
        // All records go, not only those past the end, and the checksum goes to 0 with them. The
        // notice is added to those already set, so an earlier one is not lost.
        hdr.pairUsedBytes.Set(0);
        hdr.pairChecksum.Set(0);
        hdr.pairNotices.Set(hdr.pairNotices.ulValue | IPC_NOTICE_SHRUNK);
    }
    hdr.pairDataSize.Set(dwSize - IPC_HEADER_SIZE);
    WriteHeader(hdr);
    ReportResize(EVT_IPC_RESIZED, dwOldSize, dwlFound, dwSize, blCut ? ulUsed : 0);
    return TRUE;
}

// dwDetail depends on the event: the bytes dropped for EVT_IPC_RESIZED, the system error for
// EVT_IPC_RESIZE_FAILED, and unused otherwise.
void CIPCBuffer::ReportResize(DWORD dwId, DWORD dwOldSize, DWORDLONG dwlFound, DWORD dwNewSize, DWORD dwDetail)
{
    const auto Decimal = [](DWORDLONG dwl) {
        const std::string str = std::to_string(dwl);
        // Digits are ASCII, so widening them one by one gives valid UTF-16.
        return std::u16string(str.begin(), str.end());
    };
    try {
        std::vector<std::u16string> astr = {m_strPath, Decimal(dwOldSize), Decimal(dwlFound), Decimal(dwNewSize)};
        if (dwId == EVT_IPC_RESIZED) {
            astr.push_back(Decimal(dwDetail));
        } else if (dwId == EVT_IPC_RESIZE_FAILED) {
            WCHAR sz[4096] = {};
            GetSystemErrorText(dwDetail, sz, 4096, u"Unknown Windows error.");
            astr.emplace_back(sz);
        }
        WriteServiceEvent(dwId, astr);
    } catch (const std::bad_alloc&) {
        // The event is lost.
    }
}

// Always gives a usable size: a value that cannot be read or is out of range is reported and
// replaced by the default.
DWORD CIPCBuffer::GetConfiguredSize()
{
    LONG lError;
    WCHAR szSize[40] = {}; // at most 80 bytes
    DWORD cb = sizeof szSize;
    std::u16string strSize;
    if (m_blNT) {
        lError = GetRegValue(szSize, HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_IPC_BUFFER_SIZE, &cb);
        strSize.assign(szSize, WcsNLen(szSize, cb / sizeof(WCHAR)));
    } else {
        char szSize8[80] = {};
        cb = sizeof szSize8;
        lError = GetRegValue(szSize8, HKEY_LOCAL_MACHINE, STR_BASE_KEY_A, WTOM(STR_IPC_BUFFER_SIZE).c_str(), &cb);
        strSize = MTOW(std::string(szSize8, std::find(szSize8, szSize8 + cb, '\0')));
    }
    if (lError != ERROR_SUCCESS) {
        ReportEvent(EVT_LIB_SIZE_UNREAD, static_cast<DWORD>(lError), 0);
        return IPC_DEFAULT_SIZE;
    }
    // A decimal number: its leading digits after blanks.
    DWORDLONG dwlSize = 0;
    // " 2000000 bytes" gives 2000000. A value that is blank or starts with a letter gives 0 and is
    // rejected as too small.
    size_t i = strSize.find_first_not_of(u" \t");
    // Stops once the number exceeds the maximum, so a long row of digits cannot overflow and is
    // still rejected below.
    for (; i < strSize.size() && strSize[i] >= u'0' && strSize[i] <= u'9' && dwlSize <= IPC_MAX_SIZE; i++)
        dwlSize = dwlSize * 10 + static_cast<DWORD>(strSize[i] - u'0');
    if (dwlSize < IPC_MIN_SIZE || dwlSize > IPC_MAX_SIZE) {
        ReportEvent(EVT_LIB_SIZE_OUT_OF_RANGE, 0, 0);
        return IPC_DEFAULT_SIZE;
    }
    return static_cast<DWORD>(dwlSize);
}

// Looks up which texts belong to the event and passes them on in the order listed, so the order
// within a rule is part of the message.
void CIPCBuffer::ReportEvent(DWORD dwId, DWORD dwError, DWORD /*dwExtra*/)
{
    enum EInsert { kProcess, kModule, kErrorText, kSize, kDefaultSize, kDir, kNextDir };
    struct Rule {
        DWORD dwId;
        std::vector<EInsert> inserts;
    };
    // A function and not a constant, because a constexpr vector cannot outlive compilation: the
    // same rules are built once for the static_assert and once for run time.
    constexpr auto MakeRules = []() constexpr {
        return std::vector<Rule>{
            {EVT_LIB_SIZE_UNREAD, {kSize, kErrorText, kDefaultSize}},
            {EVT_LIB_SIZE_OUT_OF_RANGE, {kSize, kDefaultSize}},
            {EVT_LIB_NEXT_DIR_UNREAD, {kNextDir, kErrorText}},
            {EVT_LIB_MOVE_FAILED, {kNextDir, kErrorText}},
            {EVT_LIB_MOVE_NOT_RECORDED, {kNextDir, kErrorText}},
            {EVT_INIT_REGISTRY_VALUE, {kDir, kErrorText}},
            {EVT_LIB_OPEN_FILE, {kProcess, kModule, kDir, kErrorText}},
            {EVT_LIB_NO_FILE, {kProcess, kModule, kDir}},
            {EVT_LIB_SET_FILE_SIZE, {kProcess, kModule, kDir, kSize, kErrorText}},
            {EVT_LIB_DIR_TOO_LONG, {kProcess, kModule, kDir}},
            {EVT_LIB_UNSUPPORTED_OS, {kProcess, kModule, kErrorText}},
            {EVT_LIB_USED_AFTER_RELEASE, {kProcess, kModule}},
        };
    };
    static const std::vector<Rule> s_rules = MakeRules();
    // These events share one set of inserts: process, module and error text.
    static constexpr DWORD s_adwErrorIds[] = {
        EVT_LIB_SECURITY, EVT_LIB_CREATE_MUTEX, EVT_LIB_EARLIER_OPEN_FAILED, EVT_LIB_OPEN_UNEXPECTED,
        EVT_LIB_ACQUIRE_MUTEX, EVT_LIB_CREATE_EVENTS, EVT_LIB_FILE_SIZE, EVT_LIB_CREATE_MAPPING,
        EVT_LIB_MAP_VIEW, EVT_LIB_TERM_SECURITY, EVT_LIB_TERM_TIMEOUT, EVT_LIB_TERM_WAIT_FAILED,
        EVT_LIB_TERM_ACQUIRE_MUTEX, EVT_LIB_TERM_CREATE_EVENT};
    // An event added to either list without a text in the message table stops the build.
    static_assert(std::ranges::all_of(MakeRules(), [](const Rule& r) { return HasServerEventText(r.dwId); }) &&
                      std::ranges::all_of(s_adwErrorIds, HasServerEventText),
                  "an event of the IPC buffer has no text in the message table");
    static const std::vector<EInsert> s_errorInserts = {kProcess, kModule, kErrorText};
    try {
        const std::vector<EInsert>* pInserts = &s_errorInserts;
        bool blKnown = std::find(std::begin(s_adwErrorIds), std::end(s_adwErrorIds), dwId) != std::end(s_adwErrorIds);
        for (const Rule& r : s_rules) {
            if (r.dwId == dwId) {
                pInserts = &r.inserts;
                blKnown = true;
            }
        }
        // An event in neither list is written as unexpected, with the default inserts, so its
        // error text is still shown.
        if (!blKnown)
            dwId = EVT_LIB_OPEN_UNEXPECTED;

        std::vector<std::u16string> astr;
        for (EInsert e : *pInserts) {
            WCHAR sz[4096] = {};
            switch (e) {
            case kProcess: GetModulePath(sz, 4096); break;
            // The address of a function in this file finds the module this code was linked into,
            // which need not be the program's own file.
            case kModule: GetModulePathOfAddress(sz, reinterpret_cast<const void*>(&ModuleAnchor), 4096); break;
            case kErrorText:
                // This error is a marker and not a system error code, so it gets its own text.
                if (dwId == EVT_LIB_UNSUPPORTED_OS && dwError == kUnsupportedSystem)
                    WcsCpy(sz, u"This operating system is not supported.");
                else
                    GetSystemErrorText(dwError, sz, 4096, u"Unknown Windows error.");
                break;
            case kSize: WcsCpy(sz, STR_IPC_BUFFER_SIZE); break;
            // Written out here and not derived from IPC_DEFAULT_SIZE, so the two have to be
            // changed together.
            case kDefaultSize: WcsCpy(sz, u"1000000"); break;
            case kDir: WcsCpy(sz, STR_IPC_BUFFER_DIR); break;
            case kNextDir: WcsCpy(sz, STR_NEXT_IPC_BUFFER_DIR); break;
            }
            astr.emplace_back(sz);
        }
        WriteServiceEvent(dwId, astr);
    } catch (const std::bad_alloc&) {
        // The event is lost.
    }
}
