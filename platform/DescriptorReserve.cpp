#include "platform/DescriptorReserve.h"

#include "platform/WinError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>

BOOL RaiseDescriptorLimit(ULONG* pulLimit)
{
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) {
        SetLastError(ErrnoToWin32(errno));
        return FALSE;
    }
    BOOL blRaised = TRUE;
    if (lim.rlim_cur < lim.rlim_max) {
        const rlim_t rlimBefore = lim.rlim_cur;
        lim.rlim_cur = lim.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &lim) != 0) {
            SetLastError(ErrnoToWin32(errno));
            lim.rlim_cur = rlimBefore;
            blRaised = FALSE;
        }
    }
    if (pulLimit)
        *pulLimit = lim.rlim_cur > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(lim.rlim_cur);
    return blRaised;
}

bool CDescriptorReserve::Take() noexcept
{
    if (!m_fd.IsValid())
        m_fd.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
    return m_fd.IsValid();
}
