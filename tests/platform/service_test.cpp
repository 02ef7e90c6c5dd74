// The service host: the test plays the service manager, with a notification socket of its own
// and signals sent to the service process it started.
#include "HostTestSupport.h"

#include "platform/service/ServiceControl.h"
#include "platform/threads/ThreadObject.h"
#include "platform/base/Utf16.h"

#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

// The notification socket of the service manager the test plays.
class CNotifySocket {
public:
    // An abstract name ("@...") or a path.
    explicit CNotifySocket(std::string name) : m_strName(std::move(name))
    {
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, m_strName.data(), m_strName.size());
        if (m_strName[0] == '@')
            addr.sun_path[0] = '\0';
        const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + m_strName.size());
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len), 0) << strerror(errno);
    }
    ~CNotifySocket() { close(m_fd); }

    const std::string& Name() const { return m_strName; }
    // The next report, or "(none)" when none came within a minute.
    std::string Next()
    {
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, 60000) != 1)
            return "(none)";
        char buf[4096];
        const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
        return n < 0 ? "(error)" : std::string(buf, static_cast<size_t>(n));
    }

private:
    std::string m_strName;
    int m_fd;
};

// The service of the child process. Its control handler writes, for each control, the control
// and 'Y' when it runs on the dispatcher's thread ('N' otherwise) to the report pipe.
struct CTestService {
    static inline int fdReport = -1;
    static inline DWORD dwDispatcherThread = 0;
    static inline DWORD dwAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;
    static inline SERVICE_STATUS_HANDLE hStatus = nullptr;
    static inline SERVICE_STATUS status{};

    static void Report(DWORD dwState, DWORD dwWaitHint = 0, DWORD dwWin32 = 0, DWORD dwSpecific = 0)
    {
        status = SERVICE_STATUS{SERVICE_WIN32, dwState, dwAccepted, dwWin32, dwSpecific, 0, dwWaitHint};
        SetServiceStatus(hStatus, &status);
    }
    static void Handler(DWORD dwControl)
    {
        const char record[2] = {static_cast<char>('0' + dwControl), GetCurrentThreadId() == dwDispatcherThread ? 'Y' : 'N'};
        [[maybe_unused]] ssize_t n = write(fdReport, record, 2);
        switch (dwControl) {
        case SERVICE_CONTROL_STOP:
            Report(SERVICE_STOP_PENDING, 30000);
            Report(SERVICE_STOPPED, 0, ERROR_SERVICE_SPECIFIC_ERROR, 42);
            break;
        case SERVICE_CONTROL_PAUSE:
            Report(SERVICE_PAUSE_PENDING);
            Report(SERVICE_PAUSED);
            break;
        case SERVICE_CONTROL_CONTINUE:
            Report(SERVICE_CONTINUE_PENDING);
            Report(SERVICE_RUNNING);
            break;
        default: SetServiceStatus(hStatus, &status); break;
        }
    }
    static void Main(DWORD argc, LPWSTR* argv)
    {
        // The main function gets the service's name as its one argument.
        if (argc != 1 || argv[0] == nullptr || argv[0][0] != u'\0')
            return;
        hStatus = RegisterServiceCtrlHandlerW(u"", &Handler);
        Report(SERVICE_START_PENDING);
        Report(SERVICE_RUNNING);
    }
    // In the child: runs the dispatcher; the exit status is ServiceExitStatus(), or 99 when
    // the dispatcher failed.
    static int Run(const char* pszNotifySocket, int fdPipe)
    {
        unsetenv("INVOCATION_ID");
        setenv("NOTIFY_SOCKET", pszNotifySocket, 1);
        fdReport = fdPipe;
        dwDispatcherThread = GetCurrentThreadId();
        WCHAR szName[] = u"";
        const SERVICE_TABLE_ENTRYW table[] = {{szName, &Main}, {nullptr, nullptr}};
        return StartServiceCtrlDispatcherW(table) ? ServiceExitStatus() : 99;
    }
};

// The controls the handler saw, as the child wrote them.
std::string ReadReports(int fd)
{
    std::string text;
    char buf[64];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    return text;
}

class ServiceHostTest : public CSandboxTest {};

TEST_F(ServiceHostTest, StatusReportsAndControlsFromSignals)
{
    CNotifySocket manager("@lexvan-test-" + std::to_string(getpid()) + "-" + Root().filename().string());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = ForkChild([&] {
        close(fds[0]);
        return CTestService::Run(manager.Name().c_str(), fds[1]);
    });
    close(fds[1]);

    EXPECT_EQ(manager.Next(), "STATUS=Starting");
    ASSERT_EQ(manager.Next(), "READY=1\nSTATUS=Running");
    kill(pid, SIGUSR1);
    EXPECT_EQ(manager.Next(), "STATUS=Pausing");
    EXPECT_EQ(manager.Next(), "STATUS=Paused");
    kill(pid, SIGHUP);
    EXPECT_EQ(manager.Next(), "STATUS=Paused");
    kill(pid, SIGUSR2);
    EXPECT_EQ(manager.Next(), "STATUS=Continuing");
    EXPECT_EQ(manager.Next(), "READY=1\nSTATUS=Running");
    kill(pid, SIGTERM);
    EXPECT_EQ(manager.Next(), "STOPPING=1\nSTATUS=Stopping\nEXTEND_TIMEOUT_USEC=30000000");
    EXPECT_EQ(manager.Next(), "STATUS=Stopped, service-specific exit code 42\nEXIT_STATUS=1");

    // The dispatcher returned after the stop; the service-specific exit code makes the process
    // fail. Every control reached the handler on the dispatcher's thread.
    EXPECT_EQ(WaitChild(pid), 1);
    EXPECT_EQ(ReadReports(fds[0]), "2Y4Y3Y1Y");
    close(fds[0]);
}

TEST_F(ServiceHostTest, ControlsWaitUntilTheStatusAcceptsThem)
{
    CNotifySocket manager((Root() / "notify").string());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = ForkChild([&] {
        close(fds[0]);
        CTestService::dwAccepted = SERVICE_ACCEPT_STOP;
        return CTestService::Run(manager.Name().c_str(), fds[1]);
    });
    close(fds[1]);

    EXPECT_EQ(manager.Next(), "STATUS=Starting");
    ASSERT_EQ(manager.Next(), "READY=1\nSTATUS=Running");
    // The pause is not accepted: it waits, while the interrogation goes through.
    kill(pid, SIGUSR1);
    kill(pid, SIGHUP);
    EXPECT_EQ(manager.Next(), "READY=1\nSTATUS=Running");
    kill(pid, SIGTERM);
    EXPECT_EQ(manager.Next(), "STOPPING=1\nSTATUS=Stopping\nEXTEND_TIMEOUT_USEC=30000000");
    EXPECT_EQ(manager.Next(), "STATUS=Stopped, service-specific exit code 42\nEXIT_STATUS=1");
    EXPECT_EQ(WaitChild(pid), 1);
    EXPECT_EQ(ReadReports(fds[0]), "4Y1Y");
    close(fds[0]);
}

void StopAtOnce(DWORD, LPWSTR*)
{
    SERVICE_STATUS_HANDLE h = RegisterServiceCtrlHandlerW(u"", [](DWORD) {});
    SERVICE_STATUS status{SERVICE_WIN32, SERVICE_RUNNING, SERVICE_ACCEPT_STOP, 0, 0, 0, 0};
    SetServiceStatus(h, &status);
    status.dwCurrentState = SERVICE_STOPPED;
    SetServiceStatus(h, &status);
}

TEST_F(ServiceHostTest, DispatcherFailsOutsideTheServiceManager)
{
    const pid_t pid = ForkChild([] {
        unsetenv("INVOCATION_ID");
        unsetenv("NOTIFY_SOCKET");
        WCHAR szName[] = u"";
        const SERVICE_TABLE_ENTRYW table[] = {{szName, &StopAtOnce}, {nullptr, nullptr}};
        if (StartServiceCtrlDispatcherW(table) || GetLastError() != ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
            return 10;
        if (RegisterServiceCtrlHandlerW(u"", [](DWORD) {}) != nullptr || GetLastError() != ERROR_SERVICE_NOT_ACTIVE)
            return 11;
        SERVICE_STATUS status{SERVICE_WIN32, SERVICE_RUNNING, 0, 0, 0, 0, 0};
        if (SetServiceStatus(reinterpret_cast<SERVICE_STATUS_HANDLE>(1), &status) || GetLastError() != ERROR_INVALID_HANDLE)
            return 12;
        if (ServiceExitStatus() != 1)
            return 13;
        // Started by systemd without a notification socket: the service runs, reporting nowhere.
        setenv("INVOCATION_ID", "0123456789abcdef0123456789abcdef", 1);
        if (!StartServiceCtrlDispatcherW(table))
            return 14;
        return ServiceExitStatus();
    });
    EXPECT_EQ(WaitChild(pid), 0);
}

TEST_F(ServiceHostTest, BadNotifySocketIsNoServiceManager)
{
    const pid_t pid = ForkChild([] {
        unsetenv("INVOCATION_ID");
        setenv("NOTIFY_SOCKET", "vsock:2:1234", 1);
        WCHAR szName[] = u"";
        const SERVICE_TABLE_ENTRYW table[] = {{szName, &StopAtOnce}, {nullptr, nullptr}};
        return !StartServiceCtrlDispatcherW(table) && GetLastError() == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT ? 0 : 1;
    });
    EXPECT_EQ(WaitChild(pid), 0);
}

} // namespace
