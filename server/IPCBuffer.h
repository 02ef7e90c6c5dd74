// CIPCBuffer: the server's side of the IPC buffer, the file "LXIPC.lxd" in the directory of
// the registry value "IPC buffer directory", mapped into every process that logs, guarded by
// the named mutex LX_MTX and signalled through the named auto-reset events LX_EVT_NEW_MSGS
// and LX_EVT_LOW_MEM (with "Global\" before the names from Windows 2000 on). Opening decides
// whether this process is the first user of the buffer (it made the mutex): the first user
// sizes the file, moves it to a new directory when asked, and checks and resets the header;
// every later user only signals. The server has one object, g_ipcbuf, opened once at start
// on the main thread and released at the very end of the stop.
//
// The view is shared with other processes, which may shrink the file under it: the server
// reads and writes it only through guarded copies while it holds the mutex. The file is open to
// every account, so its size may change while the server runs: the readers follow it
// (FollowFileSize) before each take of the buffer.
#pragma once

#include "core/ServerConfig.h"
#include "platform/base/WinTypes.h"
#include "server/IPCHeader.h"

#include <atomic>
#include <string>

inline constexpr const char* IPC_FILE_NAME = "LXIPC.lxd";
inline constexpr DWORD IPC_DEFAULT_SIZE = 1000000;

// Events of a buffer file resized under the running server.

// CIPCBuffer::m_lState
inline constexpr LONG IPCBUF_NEVER_OPENED = 0;
inline constexpr LONG IPCBUF_OPEN = 1;
inline constexpr LONG IPCBUF_OPEN_FAILED = -1;
inline constexpr LONG IPCBUF_RELEASED = -2;

class CIPCBuffer {
public:
    // Opens or creates the buffer; TRUE when it is open (also when it already was, or is being
    // released). Every failure is reported before it returns, and what the failed call made
    // is undone (a file it created is deleted).
    BOOL Open();
    // The file size to use: "IPC buffer size", or 1000000 when it cannot be read (event
    // EVT_LIB_SIZE_UNREAD) or lies outside 10000 to 100000000 (event EVT_LIB_SIZE_OUT_OF_RANGE).
    DWORD GetConfiguredSize();
    // One event in the logging library's terms: the process and module paths, the error's
    // system text and the value names that the id takes.
    void ReportEvent(DWORD dwId, DWORD dwError, DWORD dwExtra);
    // Releases the buffer (only the first call does anything). Bit 0 of dwFlags clear arms
    // the warning that a later use reports (EVT_LIB_USED_AFTER_RELEASE).
    void Uninitialize(DWORD dwTimeout, DWORD dwFlags);

    // The guarded accesses of the view, for the IPC readers (the mutex held, except for the
    // used bytes that a reader copies early). FALSE when the view could not be read or
    // written (the file was cut under it).
    BOOL ReadHeader(IPCHEADER& hdr) const;
    BOOL WriteHeader(const IPCHEADER& hdr) const;
    BOOL ReadData(BYTE* pb, DWORD cb) const;
    // cb bytes of the data area from its offset off.
    BOOL ReadDataAt(BYTE* pb, DWORD off, DWORD cb) const;
    // For the IPC readers, the mutex held, before they copy the buffer. When the file's size
    // is no longer the size mapped (another process resized the file), rebuilds the buffer:
    // the file keeps its new size when that lies within 10000 to 100000000 bytes, else it is
    // set to the configured size; it is mapped again at that size, and the header's data size
    // follows it. Records that the resize left whole stay; when it cut into them they are
    // dropped and the header carries the notice IPC_NOTICE_SHRUNK. A header that is no longer
    // valid (the file was cut into it) is rebuilt empty with the notice IPC_NOTICE_CORRUPT.
    // Reports EVT_IPC_RESIZED (or EVT_IPC_RESIZED_UNSOUND); when the buffer cannot be
    // rebuilt, EVT_IPC_RESIZE_FAILED (once for each size found) and FALSE,
    // the old view kept, to be tried again at the next pass. TRUE when the view matches the
    // file (also when the file's size cannot be read).
    BOOL FollowFileSize();
    // Whether the file still has the size of the view (TRUE too when its size cannot be read,
    // or before the buffer is open): asked without the mutex, so that a reader takes the
    // mutex for FollowFileSize only when there is a size to follow. Clears the failed size
    // reported, as FollowFileSize does when the sizes match.
    BOOL FileSizeMatches();

    std::atomic<LONG> m_lState{IPCBUF_NEVER_OPENED};
    std::atomic<LONG> m_lBusy{0};              // calls of Open in progress
    std::atomic<LONG> m_lUninitialized{0};     // set by the first Uninitialize
    std::atomic<LONG> m_lWarnAfterUninit{0};   // armed by Uninitialize; the next use reports EVT_LIB_USED_AFTER_RELEASE
    BOOL m_blNT = FALSE;                       // registry values and file names in UTF-16
    BOOL m_blGlobalNames = FALSE;              // kernel-object names carry "Global\"
    HANDLE m_hevtIdle = nullptr;               // set by the last Open in progress during the release
    HANDLE m_hmtx = nullptr;
    HANDLE m_hFile = nullptr;
    HANDLE m_hMapping = nullptr;
    HANDLE m_hevtNewMsgs = nullptr;
    HANDLE m_hevtLowMem = nullptr;
    IPCHEADER* m_pHeader = nullptr;            // the view: the header, then the data area
    DWORD m_dwFileSize = 0;                    // 1024 + the data size
    std::u16string m_strPath;                  // the file opened
    DWORDLONG m_dwlFailedSize = 0;             // the size found when a rebuild last failed (reported)

private:
    struct COpenCall;
    int OpenSteps(COpenCall& call);
    void EndOpen(COpenCall& call, int iResult);
    void WarnAfterRelease();
    std::u16string ReadDirectoryValue(LPCWSTR pszValue, LONG& lError) const;
    LPCWSTR ObjectName(LPCWSTR pszName) const;
    void OpenFile(COpenCall& call, const std::u16string& strDir) const;
    void ReportResize(DWORD dwId, DWORD dwOldSize, DWORDLONG dwlFound, DWORD dwNewSize, DWORD dwDetail);
};

extern CIPCBuffer g_ipcbuf;
