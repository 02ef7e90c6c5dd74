#include "platform/objects/SignalPipe.h"

#include "platform/base/WinError.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <unistd.h>

namespace {
constexpr int kSignalSlots = 65;

// The write end of the pipe that owns each signal, plus one (0: no owner, so that the table is
// right from the start without a constructor); read by the handler.
std::atomic<int> g_afdOwner[kSignalSlots] = {};
// Handlers running now: Close waits for them before the pipe goes.
std::atomic<int> g_nInHandler{0};
// Serialises the claims of the signals.
std::mutex g_mtxClaims;

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

void OnSignal(int nSignal)
{
    const int savedErrno = errno;
    g_nInHandler.fetch_add(1);
    const int fd = (nSignal > 0 && nSignal < kSignalSlots ? g_afdOwner[nSignal].load() : 0) - 1;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(nSignal);
        // A full pipe drops the byte: the owner has not read the earlier ones yet.
        [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
    }
    g_nInHandler.fetch_sub(1);
    errno = savedErrno;
}
} // namespace

CSignalPipe::~CSignalPipe() { Close(); }

BOOL CSignalPipe::Open(std::initializer_list<int> signals)
{
    if (m_fdRead >= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_mtxClaims);
    for (int nSignal : signals) {
        if (nSignal <= 0 || nSignal >= kSignalSlots) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (g_afdOwner[nSignal].load() != 0) {
            SetLastError(ERROR_BUSY);
            return FALSE;
        }
    }
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    m_fdRead = fds[0];
    m_fdWrite = fds[1];
    for (int nSignal : signals) {
        struct sigaction action{};
        action.sa_handler = &OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        CSaved saved{nSignal, {}};
        g_afdOwner[nSignal].store(m_fdWrite + 1);
        if (sigaction(nSignal, &action, &saved.action) != 0) {
            const int err = errno;
            g_afdOwner[nSignal].store(0);
            ReleaseSignals();
            SetLastErrorFromErrno(err);
            return FALSE;
        }
        m_saved.push_back(saved);
    }
    return TRUE;
}

void CSignalPipe::Close()
{
    if (m_fdRead < 0)
        return;
    std::lock_guard<std::mutex> lock(g_mtxClaims);
    ReleaseSignals();
}

void CSignalPipe::ReleaseSignals()
{
    for (const CSaved& saved : m_saved) {
        sigaction(saved.nSignal, &saved.action, nullptr);
        g_afdOwner[saved.nSignal].store(0);
    }
    m_saved.clear();
    // A handler that read the descriptor before it was taken back may still write to it.
    while (g_nInHandler.load() != 0)
        sched_yield();
    close(m_fdRead);
    close(m_fdWrite);
    m_fdRead = m_fdWrite = -1;
}

int CSignalPipe::Read()
{
    if (m_fdRead < 0)
        return 0;
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = read(m_fdRead, &byte, 1);
        if (n == 1)
            return byte;
        if (n < 0 && errno == EINTR)
            continue;
        return 0;
    }
}
