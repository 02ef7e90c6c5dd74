/*
 * Runs the process's one service under systemd, turning signals into service controls and status
 * reports into notification datagrams. The dispatching thread sleeps on a signal pipe and an
 * eventfd, queues the controls that signals stand for, and calls the service's handler for those
 * the last status accepts. The service's own threads register the handler and report status, and
 * both acts write the eventfd so that the queue is looked at again. One mutex guards what the
 * threads share; it is free while the handler runs.
 */
#include "platform/service/ServiceControl.h"

#include "platform/objects/SignalPipe.h"
#include "platform/threads/ThreadObject.h"
#include "platform/base/WinError.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// A signal added to the list that RunDispatcher opens needs a case here: 0 is no control, yet
// IsAccepted lets it through and the handler would be called with it.
DWORD ControlOfSignal(int nSignal)
{
    switch (nSignal) {
    case SIGTERM: return SERVICE_CONTROL_STOP;
    case SIGUSR1: return SERVICE_CONTROL_PAUSE;
    case SIGUSR2: return SERVICE_CONTROL_CONTINUE;
    case SIGHUP: return SERVICE_CONTROL_INTERROGATE;
    case SIGPWR: return SERVICE_CONTROL_SHUTDOWN;
    default: return 0;
    }
}

// Before the first report the accepted mask is 0, so stop, pause, continue and shutdown wait and
// only other controls such as INTERROGATE pass.
bool IsAccepted(DWORD dwControl, DWORD dwAccepted)
{
    switch (dwControl) {
    case SERVICE_CONTROL_STOP: return (dwAccepted & SERVICE_ACCEPT_STOP) != 0;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE: return (dwAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE) != 0;
    case SERVICE_CONTROL_SHUTDOWN: return (dwAccepted & SERVICE_ACCEPT_SHUTDOWN) != 0;
    default: return true;
    }
}

// The notification for a status, without its line end.
std::string StatusReport(const SERVICE_STATUS& status, int nExitStatus)
{
    std::string report;
    switch (status.dwCurrentState) {
    case SERVICE_START_PENDING: report = "STATUS=Starting"; break;
    case SERVICE_RUNNING: report = "READY=1\nSTATUS=Running"; break;
    case SERVICE_PAUSE_PENDING: report = "STATUS=Pausing"; break;
    case SERVICE_PAUSED: report = "STATUS=Paused"; break;
    case SERVICE_CONTINUE_PENDING: report = "STATUS=Continuing"; break;
    case SERVICE_STOP_PENDING: report = "STOPPING=1\nSTATUS=Stopping"; break;
    default:
        report = "STATUS=Stopped";
        if (status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR)
            report += ", service-specific exit code " + std::to_string(status.dwServiceSpecificExitCode);
        else if (status.dwWin32ExitCode != 0)
            report += ", exit code " + std::to_string(status.dwWin32ExitCode);
        report += "\nEXIT_STATUS=" + std::to_string(nExitStatus);
        break;
    }
    const bool bPending = status.dwCurrentState == SERVICE_START_PENDING || status.dwCurrentState == SERVICE_STOP_PENDING ||
                          status.dwCurrentState == SERVICE_PAUSE_PENDING ||
                          status.dwCurrentState == SERVICE_CONTINUE_PENDING;
    // The hint is in milliseconds: 3000 becomes 3000000 microseconds. It is widened before the
    // multiplication because a 32-bit product would wrap for hints above 4294967.
    if (bPending && status.dwWaitHint != 0)
        report += "\nEXTEND_TIMEOUT_USEC=" + std::to_string(static_cast<unsigned long long>(status.dwWaitHint) * 1000);
    return report;
}

struct CServiceMainArgs {
    LPSERVICE_MAIN_FUNCTIONW pfnMain;
    std::u16string strName;
};

DWORD ServiceMainThread(LPVOID pv)
{
    // Takes over the arguments that RunDispatcher released, so the name in argv stays valid until
    // the main function returns. That return does not end the dispatcher; a SERVICE_STOPPED report
    // does.
    std::unique_ptr<CServiceMainArgs> pArgs(static_cast<CServiceMainArgs*>(pv));
    LPWSTR argv[] = {pArgs->strName.data(), nullptr};
    pArgs->pfnMain(1, argv);
    return 0;
}

// The process's one connection to the service manager.
class CServiceManager {
public:
    static CServiceManager& Instance()
    {
        static CServiceManager* s_pManager = new CServiceManager; // reachable from any late thread
        return *s_pManager;
    }

    BOOL RunDispatcher(const SERVICE_TABLE_ENTRYW* pTable);
    SERVICE_STATUS_HANDLE Register(LPHANDLER_FUNCTION pfnHandler);
    BOOL SetStatus(SERVICE_STATUS_HANDLE hStatus, const SERVICE_STATUS& status);
    int ExitStatus()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return ExitStatusLocked();
    }

private:
    // The caller holds m_mtx. The mutex is not recursive, so SetStatus, which holds it already,
    // must use this and not ExitStatus.
    int ExitStatusLocked() const { return m_bConnectFailed || m_bStoppedWithError ? 1 : 0; }
    // The handle is the run's number, not a pointer to anything. The first run gets 1, so a valid
    // handle is not null, and a handle kept from run 1 does not match in run 2.
    SERVICE_STATUS_HANDLE CurrentHandle() const { return reinterpret_cast<SERVICE_STATUS_HANDLE>(m_uGeneration); }
    // Opens the socket to NOTIFY_SOCKET when it is set; false when it is set but cannot be used.
    bool OpenNotifySocket();
    // Calls the handler for each control that may go now; returns once none may.
    void DeliverControls();
    // Several wakes before the dispatcher reads the eventfd become one. Callers hold m_mtx with
    // m_bActive set, which keeps m_fdWake open during the write.
    void Wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(m_fdWake, &one, sizeof one);
    }

    std::mutex m_mtx;
    bool m_bActive = false;
    std::uintptr_t m_uGeneration = 0;
    LPHANDLER_FUNCTION m_pfnHandler = nullptr;
    SERVICE_STATUS m_status{};
    bool m_bStopped = false;
    bool m_bStoppedWithError = false;
    bool m_bConnectFailed = false;
    std::deque<DWORD> m_pending;
    int m_fdWake = -1;
    int m_fdNotify = -1;
    sockaddr_un m_notify{};
    socklen_t m_cbNotify = 0;
};

bool CServiceManager::OpenNotifySocket()
{
    const char* pszSocket = std::getenv("NOTIFY_SOCKET");
    if (pszSocket == nullptr || *pszSocket == '\0')
        return true;
    const size_t len = std::strlen(pszSocket);
    if ((pszSocket[0] != '/' && pszSocket[0] != '@') || len >= sizeof m_notify.sun_path)
        return false;
    m_notify = sockaddr_un{};
    m_notify.sun_family = AF_UNIX;
    std::memcpy(m_notify.sun_path, pszSocket, len);
    if (pszSocket[0] == '@')
        m_notify.sun_path[0] = '\0';
    // The length of a path counts its final zero byte; that of an abstract name must not, since
    // every byte counted there is part of the name. Past the offset, "/run/n" counts 6 + 1 = 7 and
    // "@abc" counts 4.
    m_cbNotify = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + len + (pszSocket[0] == '/' ? 1 : 0));
    m_fdNotify = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return m_fdNotify >= 0;
}

BOOL CServiceManager::RunDispatcher(const SERVICE_TABLE_ENTRYW* pTable)
{
    CSignalPipe signals;
    auto pArgs = std::make_unique<CServiceMainArgs>();
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (m_bActive) {
            SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
            return FALSE;
        }
        if (pTable == nullptr || pTable[0].lpServiceProc == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (pTable[1].lpServiceProc != nullptr) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        const char* pszInvocation = std::getenv("INVOCATION_ID");
        const char* pszNotify = std::getenv("NOTIFY_SOCKET");
        const bool bUnderManager = (pszInvocation != nullptr && *pszInvocation != '\0') ||
                                   (pszNotify != nullptr && *pszNotify != '\0');
        if (!bUnderManager || !OpenNotifySocket()) {
            m_bConnectFailed = true;
            SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
            return FALSE;
        }
        m_fdWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_fdWake < 0 || !signals.Open({SIGTERM, SIGUSR1, SIGUSR2, SIGHUP, SIGPWR})) {
            const DWORD dwError = m_fdWake < 0 ? ErrnoToWin32(errno) : GetLastError();
            if (m_fdWake >= 0)
                close(m_fdWake);
            if (m_fdNotify >= 0)
                close(m_fdNotify);
            m_fdWake = m_fdNotify = -1;
            SetLastError(dwError);
            return FALSE;
        }
        // All of this is set before the service's thread exists, so its first Register call finds
        // an active run and no leftovers of an earlier one.
        m_bActive = true;
        ++m_uGeneration;
        m_pfnHandler = nullptr;
        m_status = SERVICE_STATUS{};
        m_bStopped = m_bStoppedWithError = m_bConnectFailed = false;
        m_pending.clear();
    }

    pArgs->pfnMain = pTable[0].lpServiceProc;
    if (pTable[0].lpServiceName != nullptr)
        pArgs->strName = pTable[0].lpServiceName;
    // pArgs keeps ownership until the thread is known to exist, so that the arguments are freed on
    // return if it could not be created.
    HANDLE hMain = ::CreateThread(nullptr, 0, &ServiceMainThread, pArgs.get(), 0, nullptr);
    const DWORD dwCreateError = GetLastError();
    if (hMain != nullptr) {
        pArgs.release(); // the thread owns them now
        CloseHandle(hMain);
    }

    for (bool bStopped = hMain == nullptr; !bStopped;) {
        pollfd fds[2] = {{signals.ReadFd(), POLLIN, 0}, {m_fdWake, POLLIN, 0}};
        poll(fds, 2, -1);
        std::uint64_t value;
        // Sets the counter back to 0 before the queue and status are looked at, so a Wake that
        // comes later makes the next poll return. When only a signal came, the non-blocking read
        // just fails.
        [[maybe_unused]] ssize_t n = read(m_fdWake, &value, sizeof value);
        {
            std::lock_guard<std::mutex> lock(m_mtx);
            while (int nSignal = signals.Read())
                m_pending.push_back(ControlOfSignal(nSignal));
        }
        DeliverControls();
        std::lock_guard<std::mutex> lock(m_mtx);
        // Read after the delivery, since the handler may itself have reported SERVICE_STOPPED.
        bStopped = m_bStopped;
    }

    // The lock keeps Register and SetStatus from writing to the descriptors while they are closed,
    // and m_bActive turns later calls away.
    std::lock_guard<std::mutex> lock(m_mtx);
    m_bActive = false;
    m_pfnHandler = nullptr;
    m_pending.clear();
    close(m_fdWake);
    if (m_fdNotify >= 0)
        close(m_fdNotify);
    m_fdWake = m_fdNotify = -1;
    if (hMain == nullptr) {
        SetLastError(dwCreateError);
        return FALSE;
    }
    return TRUE;
}

void CServiceManager::DeliverControls()
{
    for (;;) {
        LPHANDLER_FUNCTION pfnHandler;
        DWORD dwControl;
        {
            std::lock_guard<std::mutex> lock(m_mtx);
            if (m_pfnHandler == nullptr || m_bStopped)
                return;
            // Takes the oldest control that is accepted, which need not be the first: with PAUSE
            // and STOP queued and only SERVICE_ACCEPT_STOP set, STOP goes and PAUSE stays. The
            // handler may change the mask, so each round searches anew.
            auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                   [&](DWORD c) { return IsAccepted(c, m_status.dwControlsAccepted); });
            if (it == m_pending.end())
                return;
            dwControl = *it;
            m_pending.erase(it);
            pfnHandler = m_pfnHandler;
        }
        // Called without the lock: a handler that calls SetServiceStatus takes m_mtx on this same
        // thread and would deadlock.
        pfnHandler(dwControl);
    }
}

SERVICE_STATUS_HANDLE CServiceManager::Register(LPHANDLER_FUNCTION pfnHandler)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (!m_bActive) {
        SetLastError(ERROR_SERVICE_NOT_ACTIVE);
        return nullptr;
    }
    if (pfnHandler == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    m_pfnHandler = pfnHandler;
    Wake(); // controls that came before the handler may go now
    return CurrentHandle();
}

BOOL CServiceManager::SetStatus(SERVICE_STATUS_HANDLE hStatus, const SERVICE_STATUS& status)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    // m_uGeneration keeps its value after a run ends, so the old handle still compares equal then;
    // m_bActive is what refuses it.
    if (!m_bActive || hStatus != CurrentHandle()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (status.dwCurrentState < SERVICE_STOPPED || status.dwCurrentState > SERVICE_PAUSED) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    m_status = status;
    // Set before the report is built, so that its EXIT_STATUS counts this status: Win32 exit code
    // 5 gives "STATUS=Stopped, exit code 5" and then "EXIT_STATUS=1".
    if (status.dwCurrentState == SERVICE_STOPPED) {
        m_bStopped = true;
        m_bStoppedWithError = status.dwWin32ExitCode != 0;
    }
    Wake(); // a control that waited for this status may go, or the dispatcher ends
    if (m_fdNotify < 0)
        return TRUE;
    // Sent with the lock held, so reports leave in the order the statuses were kept, and the
    // dispatcher, already woken, cannot close m_fdNotify before the send.
    const std::string report = StatusReport(status, ExitStatusLocked());
    if (sendto(m_fdNotify, report.data(), report.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&m_notify),
               m_cbNotify) < 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}
} // namespace

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* lpServiceStartTable)
{
    return CServiceManager::Instance().RunDispatcher(lpServiceStartTable);
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR /*lpServiceName*/, LPHANDLER_FUNCTION lpHandlerProc)
{
    return CServiceManager::Instance().Register(lpHandlerProc);
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE hServiceStatus, LPSERVICE_STATUS lpServiceStatus)
{
    if (lpServiceStatus == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return CServiceManager::Instance().SetStatus(hServiceStatus, *lpServiceStatus);
}

int ServiceExitStatus() { return CServiceManager::Instance().ExitStatus(); }
