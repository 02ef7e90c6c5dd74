/*
 * Carries window messages between processes over a Unix stream socket, with one fixed-size request
 * and one fixed-size answer per connection. On the client's side both public calls go through
 * Request, which connects, sends and reads the answer. On the window's side Open takes the lock
 * and binds the socket, Accept gives a waiting connection, and Serve reads and checks its request
 * before the handler sees it. Request and Serve share Transfer and the byte offsets of the layout,
 * so a change to one side needs the same change on the other.
 */
#include "platform/windows/WindowEndpoint.h"

#include "platform/objects/NamedObject.h"
#include "platform/files/SandboxPaths.h"
#include "platform/files/UniqueFd.h"
#include "platform/objects/Wait.h"
#include "platform/base/WinError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr size_t kRequestSize = 32;
constexpr size_t kAnswerSize = 16;
constexpr BYTE kRequestMagic[4] = {'L', 'X', 'W', 'M'};
constexpr BYTE kAnswerMagic[4] = {'L', 'X', 'W', 'R'};
constexpr WORD kVersion = 1;
constexpr WORD kKindSend = 1;
constexpr WORD kKindPost = 2;
constexpr DWORD kMaxWindowWaitMs = 60000;
constexpr int kRequestArrivalMs = 2000;

using Clock = std::chrono::steady_clock;

// Shifting gives the same bytes on every host: a WORD of 0x0102 is stored as 02, 01. A negative
// value is widened with its sign first, so its low bytes keep the two's complement form.
template <class T>
void PutLE(BYTE* p, T value)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<BYTE>(static_cast<std::uint64_t>(value) >> (8 * i));
}
// The cast at the end brings the sign back: eight bytes of 0xFF read as std::int64_t give -1.
template <class T>
T GetLE(const BYTE* p)
{
    std::uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return static_cast<T>(value);
}

// The endpoint's socket path for a class; empty with ERROR_INVALID_NAME when the class cannot
// name one.
std::string EndpointPath(LPCSTR pszClassName)
{
    const std::string name = pszClassName != nullptr ? pszClassName : "";
    std::string path = GetNamedObjectDir() + "/" + name + ".wnd";
    // A slash would lead out of the folder. The length test leaves room for the terminating null:
    // where sun_path has 108 bytes, 107 characters are the longest path accepted.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        SetLastError(ERROR_INVALID_NAME);
        return {};
    }
    return path;
}

sockaddr_un SocketAddress(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The + 1 copies the terminating null; EndpointPath has already refused a path that would not
    // fit.
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

// Milliseconds left until the deadline for poll (-1 without one, 0 when it has passed).
int MsLeft(bool bInfinite, Clock::time_point deadline)
{
    if (bInfinite)
        return -1;
    // Rounding up turns 0.3 ms left into 1, so 0 means only that the deadline has passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 0x7FFFFFFF));
}

// Moves all bytes in the direction given within the deadline; false with the last error.
bool Transfer(int fd, BYTE* p, size_t cb, bool bSend, bool bInfinite, Clock::time_point deadline)
{
    size_t done = 0;
    while (done < cb) {
        // The transfer is tried before the clock is read, so bytes that are ready still move after
        // the deadline. MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE that
        // could end the process.
        const ssize_t n = bSend ? send(fd, p + done, cb - done, MSG_NOSIGNAL | MSG_DONTWAIT)
                                : recv(fd, p + done, cb - done, MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // A recv of 0 means the peer has closed before all bytes came. EAGAIN and EINTR go on to
        // the wait below.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            SetLastError(ERROR_BROKEN_PIPE);
            return false;
        }
        pollfd pfd{fd, static_cast<short>(bSend ? POLLOUT : POLLIN), 0};
        const int ms = MsLeft(bInfinite, deadline);
        // An interrupted poll returns -1, not 0, so the loop tries again with the time left
        // measured anew.
        if (ms == 0 || poll(&pfd, 1, ms) == 0) {
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
    }
    return true;
}

BOOL Request(LPCSTR pszClassName, WORD wKind, UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult,
             DWORD dwTimeoutMs)
{
    const std::string path = EndpointPath(pszClassName);
    if (path.empty())
        return FALSE;
    const bool bInfinite = dwTimeoutMs == INFINITE;
    // Connecting, sending and waiting share this deadline: of 500 ms, 200 spent on connecting
    // leave 300 for the rest. With INFINITE it is not used, as MsLeft then gives -1.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bInfinite ? 0 : dwTimeoutMs);

    const CUniqueFd owner(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int fd = owner.Get();
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    const sockaddr_un addr = SocketAddress(path);
    // A connect to a listener whose backlog is full fails at once: try again until the deadline.
    while (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            // ENOENT means there is no socket, ECONNREFUSED that a socket file is left without a
            // listener; either way no window is there.
            SetLastError(errno == ENOENT || errno == ECONNREFUSED ? ERROR_INVALID_WINDOW_HANDLE : ErrnoToWin32(errno));
            return FALSE;
        }
        if (MsLeft(bInfinite, deadline) == 0) {
            SetLastError(ERROR_TIMEOUT);
            return FALSE;
        }
        // Without descriptors poll is just a pause of 10 ms, which keeps the retries from
        // spinning.
        poll(nullptr, 0, 10);
    }

    BYTE request[kRequestSize] = {};
    std::memcpy(request, kRequestMagic, 4);
    PutLE<WORD>(request + 4, kVersion);
    PutLE<WORD>(request + 6, wKind);
    PutLE<DWORD>(request + 8, Msg);
    const int msLeft = MsLeft(bInfinite, deadline);
    // The window is told the time that is left, not the time first asked for. The -1 of MsLeft
    // becomes INFINITE; a post does not wait for the handling and sends 0.
    PutLE<DWORD>(request + 12, wKind == kKindPost ? 0 : msLeft < 0 ? INFINITE : static_cast<DWORD>(msLeft));
    PutLE<std::uint64_t>(request + 16, wParam);
    PutLE<std::int64_t>(request + 24, lParam);
    BYTE answer[kAnswerSize];
    if (!Transfer(fd, request, sizeof request, true, bInfinite, deadline) ||
        !Transfer(fd, answer, sizeof answer, false, bInfinite, deadline))
        return FALSE;
    if (std::memcmp(answer, kAnswerMagic, 4) != 0) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    if (const DWORD dwStatus = GetLE<DWORD>(answer + 4); dwStatus != 0) {
        SetLastError(dwStatus);
        return FALSE;
    }
    // Written on success only; a failed call leaves the caller's variable as it was.
    if (plResult != nullptr)
        *plResult = static_cast<LRESULT>(GetLE<std::int64_t>(answer + 8));
    return TRUE;
}

void Answer(int fd, DWORD dwStatus, LRESULT lResult)
{
    BYTE answer[kAnswerSize];
    std::memcpy(answer, kAnswerMagic, 4);
    PutLE<DWORD>(answer + 4, dwStatus);
    PutLE<std::int64_t>(answer + 8, lResult);
    // 16 bytes always fit into a fresh connection's buffer.
    [[maybe_unused]] ssize_t n = send(fd, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The kernel recorded these credentials when the peer connected, so they do not depend on anything
// the request says. If they cannot be read, the sender is refused.
bool MaySend(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == 0 || cred.uid == geteuid();
}
} // namespace

BOOL SendMessageToWindowClass(LPCSTR pszClassName, UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult,
                              DWORD dwTimeoutMs)
{
    return Request(pszClassName, kKindSend, Msg, wParam, lParam, plResult, dwTimeoutMs);
}

BOOL PostMessageToWindowClass(LPCSTR pszClassName, UINT Msg, WPARAM wParam, LPARAM lParam, DWORD dwTimeoutMs)
{
    return Request(pszClassName, kKindPost, Msg, wParam, lParam, nullptr, dwTimeoutMs);
}

CWindowEndpoint::~CWindowEndpoint() { Close(); }

BOOL CWindowEndpoint::Open(LPCSTR pszClassName)
{
    // m_fdLock marks an open endpoint, so a second Open fails before it touches the socket in use.
    if (m_fdLock >= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = EndpointPath(pszClassName);
    if (path.empty())
        return FALSE;
    std::string strDir;
    if (!MakeNamedObjectFolder(strDir))
        return FALSE;
    // The lock needs a file of its own because the socket file is removed and made anew. The
    // kernel drops the flock when the process ends, however it ends.
    const std::string lockPath = path + ".lock";
    const int fdLock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fdLock < 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    // A flock belongs to the open file, not to the process, so a second window of the class in
    // this same process is refused too.
    if (flock(fdLock, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may change errno.
        const int err = errno;
        close(fdLock);
        SetLastError(err == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : ErrnoToWin32(err));
        return FALSE;
    }
    // Holding the lock, any socket at the path was left by a window that no longer exists.
    unlink(path.c_str());
    const int fdListen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_un addr = SocketAddress(path);
    // The mode is set before listen: until then connects are refused, so nobody gets in while the
    // file still has the mode the umask gave it.
    if (fdListen < 0 || bind(fdListen, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(fdListen, 16) != 0) {
        const int err = errno;
        if (fdListen >= 0) {
            close(fdListen);
            unlink(path.c_str());
        }
        close(fdLock);
        SetLastErrorFromErrno(err);
        return FALSE;
    }
    // The members are set only after every step has succeeded, so a failed Open leaves the
    // endpoint closed and it can be opened again.
    m_strPath = std::move(path);
    m_fdListen = fdListen;
    m_fdLock = fdLock;
    return TRUE;
}

void CWindowEndpoint::Close()
{
    if (m_fdLock < 0)
        return;
    // The socket is removed while the lock is still held. After the lock is gone, another window
    // could have bound its own socket here, and this unlink would remove that one.
    unlink(m_strPath.c_str());
    close(m_fdListen);
    close(m_fdLock);
    m_fdListen = m_fdLock = -1;
}

int CWindowEndpoint::Accept()
{
    return m_fdListen < 0 ? -1 : accept4(m_fdListen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

void CWindowEndpoint::Serve(int fdClient, const WINDOW_REQUEST_HANDLER& handler)
{
    const CUniqueFd owner(fdClient);
    const int fd = owner.Get();
    if (!MaySend(fd)) {
        Answer(fd, ERROR_ACCESS_DENIED, 0);
        return;
    }
    BYTE request[kRequestSize];
    // The reading happens on the caller's thread, so this limit also bounds how long a silent
    // client can hold it up.
    if (!Transfer(fd, request, sizeof request, false, false, Clock::now() + std::chrono::milliseconds(kRequestArrivalMs)))
        return;
    const WORD wKind = GetLE<WORD>(request + 6);
    if (std::memcmp(request, kRequestMagic, 4) != 0 || GetLE<WORD>(request + 4) != kVersion ||
        (wKind != kKindSend && wKind != kKindPost)) {
        Answer(fd, ERROR_INVALID_DATA, 0);
        return;
    }
    WINDOW_REQUEST req{};
    req.message = GetLE<DWORD>(request + 8);
    // The limit covers INFINITE as well: 0xFFFFFFFF becomes 60000, while 5000 stays 5000.
    req.dwTimeoutMs = std::min(GetLE<DWORD>(request + 12), kMaxWindowWaitMs);
    req.wParam = static_cast<WPARAM>(GetLE<std::uint64_t>(request + 16));
    req.lParam = static_cast<LPARAM>(GetLE<std::int64_t>(request + 24));
    req.bPost = wKind == kKindPost;
    // Messages such as WM_CLOSE lie below WM_APP, so another program cannot send them this way.
    if (req.message < WINDOW_ENDPOINT_FIRST_MESSAGE || req.message > WINDOW_ENDPOINT_LAST_MESSAGE) {
        Answer(fd, ERROR_ACCESS_DENIED, 0);
        return;
    }
    const int fdAnswer = fd;
    // The descriptor is closed when Serve returns, so the handler must not keep the answer
    // function for later use.
    handler(req, [fdAnswer](DWORD dwStatus, LRESULT lResult) { Answer(fdAnswer, dwStatus, dwStatus == 0 ? lResult : 0); });
}
