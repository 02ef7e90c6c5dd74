#include "platform/files/GuardedCopy.h"

#include "platform/base/WinError.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace {
struct sigaction g_saPrevious;
std::once_flag g_onceInstall;
// The jump back into the guarded copy running on this thread, if any.
thread_local sigjmp_buf* volatile t_pGuard = nullptr;

void OnBusError(int sig, siginfo_t* pInfo, void* pContext)
{
    if (sigjmp_buf* pGuard = t_pGuard)
        siglongjmp(*pGuard, 1);
    if ((g_saPrevious.sa_flags & SA_SIGINFO) != 0 && g_saPrevious.sa_sigaction != nullptr) {
        g_saPrevious.sa_sigaction(sig, pInfo, pContext);
    } else if (g_saPrevious.sa_handler != SIG_DFL && g_saPrevious.sa_handler != SIG_IGN) {
        g_saPrevious.sa_handler(sig);
    } else {
        // A fault cannot be ignored: the default action, as if this handler had never been.
        signal(sig, SIG_DFL);
        raise(sig);
    }
}

void InstallHandler()
{
    struct sigaction sa{};
    sa.sa_sigaction = OnBusError;
    // SA_NODEFER: the jump out of the handler leaves SIGBUS unblocked without restoring a mask.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, &g_saPrevious);
}
} // namespace

BOOL GuardedCopy(void* pDest, const void* pSrc, size_t cb)
{
    std::call_once(g_onceInstall, InstallHandler);
    sigjmp_buf env;
    if (sigsetjmp(env, 0) != 0) {
        t_pGuard = nullptr;
        SetLastError(ERROR_FILE_INVALID);
        return FALSE;
    }
    t_pGuard = &env;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(pDest, pSrc, cb);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_pGuard = nullptr;
    return TRUE;
}
