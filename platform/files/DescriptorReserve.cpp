/*
 * Raises the soft descriptor limit to the hard one, and keeps places in the table by holding open
 * /dev/null until Release frees them for other opens.
 */
#include "platform/files/DescriptorReserve.h"

#include "platform/base/WinError.h"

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
    lim.rlim_cur = lim.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &lim) != 0) {
        SetLastError(ErrnoToWin32(errno));
        return FALSE;
    }
    return TRUE;
}

bool CDescriptorReserve::IsHeld() const noexcept
{
    for (size_t i = 0; i < m_cWanted; i++) {
        if (!m_afd[i].IsValid())
            return false;
    }
    return true;
}

bool CDescriptorReserve::Take() noexcept
{
    bool blAll = true;
    for (size_t i = 0; i < m_cWanted; i++) {
        // Only empty slots are opened, so Take can be repeated after a partial success. A failed
        // open leaves its slot invalid, and the other slots are still tried.
        if (!m_afd[i].IsValid())
            m_afd[i].Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
        blAll = blAll && m_afd[i].IsValid();
    }
    return blAll;
}

void CDescriptorReserve::Release() noexcept
{
    for (CUniqueFd& fd : m_afd)
        fd.Reset();
}
