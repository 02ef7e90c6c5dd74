/*
 * Turns a service state into systemd notify text and sends it as one datagram. SetServiceStatus
 * checks its arguments, NotifyText picks the text and SendNotify delivers it over a socket opened
 * and closed within the call, so no state is kept between reports.
 */
#include "platform/ServiceStatus.h"

#include "platform/WinError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// The notify message of a state, or empty for a state that is not one.
std::string NotifyText(const SERVICE_STATUS& status)
{
    switch (status.dwCurrentState) {
    case SERVICE_START_PENDING: return "STATUS=Starting";
    case SERVICE_RUNNING: return "READY=1\nSTATUS=Running";
    case SERVICE_PAUSE_PENDING: return "STATUS=Pausing";
    case SERVICE_PAUSED: return "STATUS=Paused";
    case SERVICE_CONTINUE_PENDING: return "STATUS=Continuing";
    case SERVICE_STOP_PENDING: return "STOPPING=1\nSTATUS=Stopping";
    case SERVICE_STOPPED:
        // Tested before the general case, since this code only says that the real one is in
        // dwServiceSpecificExitCode.
        if (status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR)
            return "STATUS=Stopped, exit code " + std::to_string(status.dwServiceSpecificExitCode);
        if (status.dwWin32ExitCode != 0)
            return "STATUS=Stopped, error " + std::to_string(status.dwWin32ExitCode);
        return "STATUS=Stopped";
    default: return {};
    }
}

// Sends one datagram to the socket named by $NOTIFY_SOCKET: a path, or an abstract name
// when it starts with '@'. TRUE when there is no such socket.
BOOL SendNotify(const std::string& text)
{
    const char* pszSocket = std::getenv("NOTIFY_SOCKET");
    if (!pszSocket || !*pszSocket)
        return TRUE;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const size_t cch = std::strlen(pszSocket);
    // With >= at least one zero byte of the cleared sun_path remains after the name.
    if (cch >= sizeof addr.sun_path || (pszSocket[0] != '/' && pszSocket[0] != '@')) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memcpy(addr.sun_path, pszSocket, cch);
    // A leading NUL marks an abstract name on Linux; '@' is only its written form.
    if (addr.sun_path[0] == '@')
        addr.sun_path[0] = '\0';
    // Counts just the bytes of the name, because in an abstract address trailing zeros would
    // belong to the name: "@abc" adds 4, not the whole array.
    const socklen_t cbAddr = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + cch);

    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    const ssize_t n = sendto(fd, text.data(), text.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr), cbAddr);
    // Saved before close, which may overwrite errno.
    const int err = errno;
    close(fd);
    if (n < 0) {
        SetLastErrorFromErrno(err);
        return FALSE;
    }
    return TRUE;
}
} // namespace

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE hServiceStatus, const SERVICE_STATUS* lpServiceStatus)
{
    if (!hServiceStatus) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::string text = lpServiceStatus ? NotifyText(*lpServiceStatus) : std::string();
    // One test covers a null status and an unknown state, as every known state gives some text.
    if (text.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return SendNotify(text);
}
