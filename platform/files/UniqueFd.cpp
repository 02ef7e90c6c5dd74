#include "platform/files/UniqueFd.h"

#include "platform/base/WinError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

void CUniqueFd::Reset(int fd) noexcept
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = fd;
}

CUniqueFd OpenRegularFile(const std::string& strPath, int oflags, mode_t createMode, bool bExactMode,
                          bool* pbCreated)
{
    // O_NONBLOCK: a FIFO planted under the name must not hold the open up (it is refused below).
    const int base = (oflags & ~O_CREAT) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    for (;;) {
        bool bCreated = false;
        int fd = open(strPath.c_str(), base);
        if (fd < 0 && errno == ENOENT && (oflags & O_CREAT) != 0) {
            // Exclusive, so that of two processes making the file one makes it and the other
            // opens what the first made.
            fd = open(strPath.c_str(), base | O_CREAT | O_EXCL, createMode);
            if (fd < 0 && errno == EEXIST)
                continue;
            bCreated = fd >= 0;
        }
        if (fd < 0) {
            SetLastError(errno == ELOOP ? ERROR_ACCESS_DENIED : ErrnoToWin32(errno));
            return {};
        }
        CUniqueFd file(fd);
        struct stat st{};
        if (fstat(fd, &st) != 0) {
            SetLastErrorFromErrno(errno);
            return {};
        }
        if (!S_ISREG(st.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return {};
        }
        if (bCreated && bExactMode && fchmod(fd, createMode) != 0) {
            SetLastErrorFromErrno(errno);
            return {};
        }
        if (pbCreated)
            *pbCreated = bCreated;
        return file;
    }
}

bool LockFile(int fd, int operation)
{
    while (flock(fd, operation) != 0) {
        if (errno != EINTR) {
            SetLastErrorFromErrno(errno);
            return false;
        }
    }
    return true;
}
