// gbls: the state that the server's threads share, with its companion classes (the
// request-thread lists, the thread manager and the listening socket), the server's thread
// messages, the service-message kinds and the server states.
//
// Lock order, for any code that holds more than one: m_csIPCBlocks, then m_csCache, then
// m_rtl.m_csDelivery, then m_rtl.m_csForwarders. m_csPending, each delivery thread's own lock,
// the thread manager's lock and the string map's lock are only taken alone or innermost.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"
#include "platform/AsyncSocket.h"
#include "platform/CriticalSection.h"
#include "platform/DescriptorReserve.h"
#include "platform/MessageQueue.h"
#include "platform/ServiceControl.h"

#include <atomic>

class CDistThread;
class CIPCBlock;
class CRequestThread;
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
// CDistThread::MakeServiceMsg. The code of each is 1000 + the index of its text.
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

// The request threads of the server, in two lists that do not own their members: a request
// thread adds itself when it starts and removes itself in its destructor; the stop deletes
// the members that are left.
class CRequestThreadLists {
public:
    CRequestThreadLists() = default;
    CRequestThreadLists(const CRequestThreadLists&) = delete;
    CRequestThreadLists& operator=(const CRequestThreadLists&) = delete;

    // Appends the thread to the forwarder list when its type is 4, else to the delivery list,
    // under that list's lock. May raise the memory exception.
    void Add(CRequestThread* prt);
    // Removes the first occurrence from the list chosen by the same rule, keeping the order of
    // the others; nothing when it is absent.
    void Remove(CRequestThread* prt);
    // Sets the thread's m_blActive under the lock of its list.
    void SetActive(CRequestThread* prt, BOOL blActive);
    // Posts the thread message to every forwarder, first to last, under m_csForwarders.
    void PostToForwarders(UINT message, WPARAM wParam, LPARAM lParam);
    // Posts it to every request thread: the delivery list's under m_csDelivery, then the
    // forwarders (the stop's order).
    void PostToAll(UINT message, WPARAM wParam, LPARAM lParam);

    CLXPtrArray<CRequestThread> m_aprtDelivery{64};   // every request thread that is not a forwarder
    CLXPtrArray<CRequestThread> m_aprtForwarders{64}; // the forwarders (type 4)
    CRITICAL_SECTION m_csDelivery;   // the delivery list and its members' m_blActive
    CRITICAL_SECTION m_csForwarders; // the forwarder list and its members' m_blActive
};

// Duplicates, owned by the manager, of the handles of every worker thread the server started.
// Threads cannot be ended from outside: one that misses the stop's deadline is abandoned, its
// handle stays registered, and its object must not be deleted while it may still run.
class CThreadManager {
public:
    CThreadManager() = default;
    CThreadManager(const CThreadManager&) = delete;
    CThreadManager& operator=(const CThreadManager&) = delete;
    // Closes every handle still registered.
    ~CThreadManager();

    // Registers a duplicate of the thread handle (the calling thread's own when NULL). FALSE,
    // registering nothing, when the duplication fails. May raise the memory exception.
    BOOL Add(HANDLE hThread);
    // Closes and removes, last to first, every handle whose thread has ended.
    void RemoveEnded();
    // Holds the manager's lock for the whole wait and waits, in groups of at most 64 handles,
    // until every registered thread has ended or dwMilliseconds (INFINITE: no limit) have
    // passed, or a wait fails. TRUE exactly when no thread is left.
    BOOL WaitOnThreads(DWORD dwMilliseconds);
    // Where the system would terminate the threads that are left, abandons them: removes the
    // ended threads, leaves the others registered, and returns how many were abandoned.
    ULONG TerminateAll();
    // The number of handles registered.
    ULONG GetCount();

private:
    void RemoveEndedLocked();

    CRITICAL_SECTION m_cs;
    CLXArray<HANDLE> m_ahThreads;
};

// The listening socket. It is created and bound by the start on the main thread, so its
// notifications arrive there. Each accepted connection is handed to the connection thread
// through m_pfnStartConnection.
//
// When the process has no descriptor left (the accept, or the start of the connection's
// thread, fails with "too many open files"), the listener backs off: it stops watching for
// connections for ACCEPT_BACKOFF_MS, then accepts again, and the shortage is over once
// ACCEPT_BACKOFF_MS more have passed without it. The connections that come meanwhile wait in
// the listen queue. A shortage is reported once, when it begins: the socket-error service
// message for XERR_ACCEPT with WSAEMFILE and event 0xC0000191. One descriptor is held in
// reserve while the listener accepts, and given up for that report.
class CListenSocket : public CAsyncSocket {
public:
    static constexpr UINT ACCEPT_BACKOFF_MS = 1000;

    // Makes the request thread of type 5 (accepted, not yet identified) that owns the accepted
    // socket, and starts it (CRequestThread::Start); raises the memory exception when it
    // cannot. The socket is the function's from the call on (a thread that cannot be made
    // closes it). The connection thread's code provides it; the start sets it before it opens
    // the listener.
    using PFN_START_CONNECTION = void (*)(SOCKET hSocket);
    PFN_START_CONNECTION m_pfnStartConnection = nullptr;

    // Takes the reserve descriptors and listens.
    BOOL Listen(int nConnectionBacklog) override;
    // Ends a back-off and the shortage with the socket, and gives the reserve up.
    void Close() override;
    // The listener is not watching for connections now.
    BOOL IsBackingOff() const noexcept { return m_eState == EState::kBackingOff; }
    // A shortage of descriptors is going on (reported, and not yet over).
    BOOL IsShortOfDescriptors() const noexcept { return m_eState != EState::kAccepting; }

protected:
    // Accepts one connection and hands it to m_pfnStartConnection (a socket that no thread
    // can take is closed). Out of descriptors, it backs off (above). Any other accept that
    // fails queues the socket-error service message for XERR_ACCEPT and reports event
    // 0xC0000191; a memory exception reports 0xC00001F9 and posts SMT_RT_FAIL to the
    // distribution thread. The socket stays open in every case.
    void OnAccept(int nErrorCode) override;

private:
    enum class EState { kAccepting, kBackingOff, kRecovering };

    // Accepts the waiting connection and starts its thread.
    void AcceptOne();
    void BackOff();
    // The back-off timer of the main thread: the back-off ends, then the shortage.
    static void OnBackoffTimer(HWND hwnd, UINT uiMsg, UINT_PTR uiId, DWORD dwTime);
    void OnBackoffTimer();
    void KillBackoffTimer();

    EState m_eState = EState::kAccepting;
    UINT_PTR m_uiBackoffTimer = 0;
    // The descriptor of the shortage's report.
    CDescriptorReserve m_reserve;
    // The room of the next connection: its socket, its thread's queue and its thread's handle.
    CDescriptorReserve m_room{3};
};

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
    // exception is caught: event 0xC00001F8 and, when the distribution thread exists,
    // MSG_DIST_SERVICE_MSG (0, SMT_NO_MEMORY) to it.
    void AddServiceMsg(LPCWSTR pszSource, ULONG ulCode, LPCWSTR pszText);
    // The system text of dwError (0: GetLastError()) replaces the single %s of pszFormat.
    void AddWinErrorServiceMsg(LPCWSTR pszSource, ULONG ulCode, LPCWSTR pszFormat, DWORD dwError);
    // Code 1100 + n for the error code nError (XERR_*), formatted with dwSysError.
    void AddSocketErrorServiceMsg(int nError, DWORD dwSysError, LPCWSTR pszSource);

    // Posts to the distribution thread when it exists; FALSE when it does not.
    BOOL PostDistMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // A thread that ran out of memory: reports the event (0xC00001F8, or 0xC00001F9 where a
    // request thread cannot start) and posts MSG_DIST_SERVICE_MSG (0, iKind) to the
    // distribution thread when it exists, which then makes the service message without
    // needing memory of the failing thread.
    void ReportOutOfMemory(DWORD dwEventId = 0xC00001F8, int iKind = SMT_NO_MEMORY);

    ULONG m_ulIdxOfFirstNotToPurge = 0; // cache index below which no active consumer needs messages; m_csCache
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
    CRITICAL_SECTION m_csCache;     // m_aplm and m_ulIdxOfFirstNotToPurge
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
