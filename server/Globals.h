// gbls: the state that the server's threads share (its request-thread lists, thread manager
// and listening socket have headers of their own), the server's thread messages, the
// service-message kinds and the server states.
//
// Lock order, for any code that holds more than one: m_csIPCBlocks, then m_csCache, then
// m_rtl.m_csDelivery, then m_rtl.m_csForwarders. m_csPending, each delivery thread's own lock,
// the thread manager's lock and the string map's lock are only taken alone or innermost.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"
#include "platform/threads/CriticalSection.h"
#include "platform/threads/MessageQueue.h"
#include "platform/service/ServiceControl.h"
#include "server/ListenSocket.h"
#include "server/MessageTable.h"
#include "server/RequestThreadLists.h"
#include "server/ThreadManager.h"

#include <atomic>

class CDistThread;
class CIPCBlock;
class CServerConfig;
class CWinThread;

// Thread messages of the server. The main-thread messages reach the application's thread
// (as a service) or the windowed host's loop; the others are thread messages of the worker
// named.
inline constexpr UINT MSG_MAIN_STATUS = WM_APP + 0x00;       // windowed host only: status query
inline constexpr UINT MSG_MAIN_START = WM_APP + 0x01;        // main thread
inline constexpr UINT MSG_MAIN_PAUSE = WM_APP + 0x02;        // main thread; lParam TRUE: memory watch
inline constexpr UINT MSG_MAIN_CONTINUE = WM_APP + 0x03;     // main thread; lParam TRUE: memory watch
inline constexpr UINT MSG_MAIN_STOP = WM_APP + 0x04;         // main thread; lParam: event id of the cause
inline constexpr UINT MSG_MAIN_RESTART = WM_APP + 0x05;      // main thread
inline constexpr UINT MSG_MAIN_REBOOT = WM_APP + 0x06;       // main thread
inline constexpr UINT MSG_MAINT_START_TIMER = WM_APP + 0x07; // maintenance thread
inline constexpr UINT MSG_MAINT_STOP_TIMER = WM_APP + 0x08;  // maintenance thread
inline constexpr UINT MSG_MAINT_PURGE = WM_APP + 0x09;       // maintenance thread
inline constexpr UINT MSG_DIST_STOP = WM_APP + 0x0A;         // maintenance, distribution and request threads
inline constexpr UINT MSG_DIST_NEW_DATA = WM_APP + 0x0B;     // distribution thread
inline constexpr UINT MSG_DIST_UPDATE_IDX = WM_APP + 0x0C;   // distribution thread
inline constexpr UINT MSG_DIST_INIT_REQUEST = WM_APP + 0x0D; // distribution thread; lParam: the CRequestThread*
inline constexpr UINT MSG_DIST_SERVICE_MSG = WM_APP + 0x0E;  // distribution thread; wParam value, lParam SMT_* kind
inline constexpr UINT MSG_RT_NEW_DATA = WM_APP + 0x0F;       // delivery threads; wParam missed, lParam first
inline constexpr UINT MSG_RT_RETRY = WM_APP + 0x10;          // message-handler and forwarder threads
inline constexpr UINT MSG_RT_RESET = WM_APP + 0x11;          // forwarder threads
inline constexpr UINT MSG_RT_CONNECT = WM_APP + 0x12;        // forwarder threads
inline constexpr UINT MSG_RT_DISCONNECT = WM_APP + 0x13;     // forwarder threads

// Service-message kinds: lParam of MSG_DIST_SERVICE_MSG and the first argument of
// CDistThread::MakeServiceMsg. Each kind's codes are given beside it (SM_* in ServiceMsgTexts.h).
inline constexpr int SMT_SEM_FAIL = 0;              // 1000 or 1001: first semaphore failure
inline constexpr int SMT_SEM_FAIL_END = 1;          // 1002: last semaphore failure
inline constexpr int SMT_MEM_OVERRUN = 2;           // 1003 or 1004: first memory over-run
inline constexpr int SMT_MEM_OVERRUN_END = 3;       // 1005: last memory over-run
inline constexpr int SMT_ACCESS_VIOLATION = 4;      // 1006 or 1007: first access violation
inline constexpr int SMT_ACCESS_VIOLATION_END = 5;  // 1008: last access violation
inline constexpr int SMT_IPC_INVALID = 6;           // 1011: a damaged IPC block
inline constexpr int SMT_IPC_CORRUPT = 7;           // 1011: notice flag 2
inline constexpr int SMT_IPC_CHECKSUM = 8;          // 1012: checksum of a block wrong
inline constexpr int SMT_UNKNOWN_FORMAT = 9;        // 1010: records of an unknown format
inline constexpr int SMT_IPC_SHRUNK = 10;           // 1009: notice flag 1
inline constexpr int SMT_NO_MEMORY = 11;            // 1013: a server thread ran out of memory
inline constexpr int SMT_UNKNOWN_ENCRYPTION = 12;   // 1015: records of an unknown encryption type
inline constexpr int SMT_IPC_RECREATED = 13;        // 1016: notice flag 4
inline constexpr int SMT_TAXING_RESOURCES = 14;     // 1017: first low-memory signal
inline constexpr int SMT_BAD_MSG_TYPE = 15;         // 1018: a logged message of type 0
inline constexpr int SMT_RT_FAIL = 16;              // 1020: a request thread could not start
inline constexpr int SMT_WAIT_FAILED = 17;          // 1021: a request thread's wait failed

// Server states (CGlobals::m_lState).
inline constexpr LONG SERVER_START_PENDING = 0;
inline constexpr LONG SERVER_RUNNING = 1;
inline constexpr LONG SERVER_STOPPED = 2;
inline constexpr LONG SERVER_PAUSED = 3;    // by request
inline constexpr LONG SERVER_SUSPENDED = 4; // memory use above the configured maximum

class CGlobals {
public:
    CGlobals();
    CGlobals(const CGlobals&) = delete;
    CGlobals& operator=(const CGlobals&) = delete;
    // Destroys the socket, the manager, the lists; releases every cached message. Queued IPC
    // blocks and pending arrays are the stop's to free.
    ~CGlobals();

    // The state, read without a lock; every change is an interlocked exchange.
    LONG GetState() const noexcept { return m_lState.load(); }
    // Returns the state before.
    LONG SetState(LONG lState) noexcept { return m_lState.exchange(lState); }
    BOOL IsStopped() const noexcept { return GetState() == SERVER_STOPPED; }

    // Every request to the main thread goes through here. As a service: posted to the main
    // thread's queue. Windowed: posted to the hidden window m_hwndMain (before it exists, to
    // the main thread's queue), with WM_QUIT replaced by WM_CLOSE. FALSE
    // (ERROR_INVALID_THREAD_ID) when the host has set neither, else the posting result.
    BOOL PostMainMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Sets the current state, both exit codes and the wait hint of m_ServiceStatus and reports
    // it to the service manager unless windowed; a failure has no effect.
    void SetStatus(DWORD dwCurrentState, DWORD dwWin32ExitCode = 0, DWORD dwServiceSpecificExitCode = 0,
                   DWORD dwWaitHint = 0);
    // Appends the array (this object now owns it) to m_apaplmPending under m_csPending and,
    // when the distribution thread exists, posts it MSG_DIST_NEW_DATA while holding the lock.
    // May raise the memory exception (the array is then still the caller's).
    void QueueMessages(CLXRefArray<CLogMsg>* paplm);

    // Service messages of the server itself. Nothing while the server is stopped. A memory
    // exception is caught: event EVT_NO_MEMORY and, when the distribution thread exists,
    // MSG_DIST_SERVICE_MSG (0, SMT_NO_MEMORY) to it.
    void AddServiceMsg(LPCWSTR pszSource, ULONG ulCode, LPCWSTR pszText);
    // The system text of dwError (0: GetLastError()) replaces the single %s of pszFormat.
    void AddWinErrorServiceMsg(LPCWSTR pszSource, ULONG ulCode, LPCWSTR pszFormat, DWORD dwError);
    // Code 1100 + n for the error code nError (XERR_*), formatted with dwSysError.
    void AddSocketErrorServiceMsg(int nError, DWORD dwSysError, LPCWSTR pszSource);

    // Posts to the distribution thread when it exists; FALSE when it does not.
    BOOL PostDistMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // A thread that ran out of memory: reports EVT_NO_MEMORY (EVT_NO_MEMORY_REQUEST where a
    // request thread cannot start) and posts MSG_DIST_SERVICE_MSG (0, iKind) to the
    // distribution thread when it exists, which then makes the service message without
    // needing memory of the failing thread.
    void ReportOutOfMemory(DWORD dwEventId = EVT_NO_MEMORY, int iKind = SMT_NO_MEMORY);

    ULONG m_ulIdxOfFirstNotToPurge = 0; // cache index below which no active consumer needs messages; m_csCache
    // How many messages have left the cache's front since the start: a cached message's index
    // plus this is its number, which stays while it is cached. m_csCache.
    ULONGLONG m_ullRemoved = 0;
    std::atomic<LONG> m_lState{SERVER_START_PENDING};
    // The process's private memory in bytes measured once at start. 64 bits, as every
    // memory figure of the server.
    DWORDLONG m_dwlBaseMemory = 0;
    BOOL m_blNewConfig = FALSE;      // the loaded configuration's stamp differs from the last-known-good "Cookie"
    BOOL m_blWindowed = FALSE;       // windowed mode: no service status reports
    BOOL m_blServiceProcess = FALSE; // the 9x service-process registration succeeded
    HANDLE m_hevtStart = nullptr;    // manual-reset: set while the server runs (not paused or suspended)
    HANDLE m_hevtStop = nullptr;     // manual-reset: set once by the stop
    HANDLE m_hServiceThread = nullptr; // the service-dispatcher thread (service mode)
    CServerConfig* m_pConfig = nullptr;     // owned; the configuration loaded at start
    CWinThread* m_pMaintThread = nullptr;   // owned: the maintenance thread (a CMaintThread)
    CDistThread* m_pDistThread = nullptr;   // owned
    HWND m_hwndMain = nullptr;              // the hidden window (windowed mode)
    SERVICE_STATUS_HANDLE m_hServiceStatus = nullptr;
    SERVICE_STATUS m_ServiceStatus;
    WCHAR m_szMachine[260] = {}; // stamped on the server's messages and on logged messages without one
    CRITICAL_SECTION m_csCache;     // m_aplm, m_ulIdxOfFirstNotToPurge and m_ullRemoved
    CRITICAL_SECTION m_csIPCBlocks; // m_apIPCBlocks
    CRITICAL_SECTION m_csPending;   // m_apaplmPending
    CLXRefArray<CLogMsg> m_aplm{1024};                    // the message cache, oldest first
    CLXPtrArray<CIPCBlock> m_apIPCBlocks{16};             // owned: IPC copies for the distribution thread
    CLXPtrArray<CLXRefArray<CLogMsg>> m_apaplmPending{16}; // owned: ready messages for the distribution thread
    CRequestThreadLists m_rtl;
    CThreadManager m_thdmgr;
    CListenSocket m_sockListen;
    // The application object, whose thread is the main thread; set by the host before
    // anything posts to the main thread (posts made before it runs are kept).
    CWinThread* m_pMainThread = nullptr;
};

// Constructed before the application object and destroyed after it.
extern CGlobals gbls;
