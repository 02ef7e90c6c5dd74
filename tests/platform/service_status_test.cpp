/*
 * Sends service states through SetServiceStatus and reads what arrives at a datagram socket in the
 * service manager's place. CNotifySocket binds the socket and names it in NOTIFY_SOCKET, so it
 * must exist before a status whose report is wanted is set; its destructor removes the variable
 * again. Each report is received before the next state is set, which matches every datagram with
 * its own state.
 */
#include "platform/ServiceStatus.h"
#include "platform/WinError.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Plays the service manager's notify socket on an abstract address of its own.
class CNotifySocket {
public:
    CNotifySocket()
    {
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string name = "lxnotify-" + std::to_string(getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this));
        // The first byte of sun_path stays zero, which marks an abstract address; in the variable
        // '@' stands in its place. The length given to bind counts that byte and the name, but no
        // NUL.
        std::copy(name.begin(), name.end(), addr.sun_path + 1);
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&addr), static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())), 0);
        setenv("NOTIFY_SOCKET", ("@" + name).c_str(), 1);
    }
    ~CNotifySocket()
    {
        unsetenv("NOTIFY_SOCKET");
        close(m_fd);
    }
    std::string Receive()
    {
        char buf[512];
        // Does not wait: with nothing queued recv fails and the result is an empty string.
        const ssize_t n = recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
        return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
    }

private:
    int m_fd;
};

SERVICE_STATUS_HANDLE Handle() { return reinterpret_cast<SERVICE_STATUS_HANDLE>(static_cast<uintptr_t>(1)); }
} // namespace

TEST(ServiceStatus, StatesReachTheNotifySocket)
{
    CNotifySocket notify;
    SERVICE_STATUS status{SERVICE_WIN32, SERVICE_START_PENDING, 7, 0, 0, 0, 0};
    ASSERT_TRUE(SetServiceStatus(Handle(), &status));
    EXPECT_EQ(notify.Receive(), "STATUS=Starting");
    status.dwCurrentState = SERVICE_RUNNING;
    ASSERT_TRUE(SetServiceStatus(Handle(), &status));
    EXPECT_EQ(notify.Receive(), "READY=1\nSTATUS=Running");
    status.dwCurrentState = SERVICE_STOP_PENDING;
    ASSERT_TRUE(SetServiceStatus(Handle(), &status));
    EXPECT_EQ(notify.Receive(), "STOPPING=1\nSTATUS=Stopping");
    status.dwCurrentState = SERVICE_STOPPED;
    status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
    // The code is reported as an unsigned decimal: 0xC00000CB is 3221225675.
    status.dwServiceSpecificExitCode = 0xC00000CB;
    ASSERT_TRUE(SetServiceStatus(Handle(), &status));
    EXPECT_EQ(notify.Receive(), "STATUS=Stopped, exit code 3221225675");
}

TEST(ServiceStatus, BadArgumentsFailAndNoManagerIsNoFailure)
{
    SERVICE_STATUS status{SERVICE_WIN32, SERVICE_RUNNING, 7, 0, 0, 0, 0};
    EXPECT_FALSE(SetServiceStatus(nullptr, &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    status.dwCurrentState = 99;
    EXPECT_FALSE(SetServiceStatus(Handle(), &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    unsetenv("NOTIFY_SOCKET");
    status.dwCurrentState = SERVICE_PAUSED;
    EXPECT_TRUE(SetServiceStatus(Handle(), &status));
}
