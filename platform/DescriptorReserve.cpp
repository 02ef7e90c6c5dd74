/*
 * Raises the soft descriptor limit to the hard one and refills the reserve. Take leaves a
 * descriptor already held alone, so repeated calls use up no more.
 */
#include "platform/DescriptorReserve.h"

#include "platform/WinError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>

BOOL RaiseDescriptorLimit()
{
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) {
        SetLastError(ErrnoToWin32(errno));
        return FALSE;
    }
    if (lim.rlim_cur == lim.rlim_max)
        return TRUE;
    // Only the soft limit changes; rlim_max goes back as read.
    lim.rlim_cur = lim.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &lim) != 0) {
        SetLastError(ErrnoToWin32(errno));
        return FALSE;
    }
    return TRUE;
}

bool CDescriptorReserve::Take() noexcept
{
    if (!m_fd.IsValid())
        m_fd.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
    return m_fd.IsValid();
}
