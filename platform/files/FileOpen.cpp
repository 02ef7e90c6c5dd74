/*
 * Opens files for three uses and reports failures through the last error. Each function holds its
 * descriptor in a CUniqueFd, so an early return closes it. On success the descriptor passes to the
 * caller, from OpenForSequentialRead as a plain number that the caller must close.
 */
#include "platform/files/FileOpen.h"

#include "platform/base/WinError.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace {
// Sets the last error from errno without changing errno.
void FailWith(int err)
{
    const DWORD dwError = ErrnoToWin32(err);
    SetLastError(dwError ? dwError : ERROR_INVALID_FUNCTION);
}
} // namespace

int OpenForSequentialRead(const std::string& strPath, BOOL blNoFollow)
{
    // Non-blocking while it opens, so that a FIFO at the path cannot hold the caller.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (blNoFollow ? O_NOFOLLOW : 0);
    CUniqueFd file(::open(strPath.c_str(), flags));
    if (!file.IsValid()) {
        FailWith(errno);
        return -1;
    }
    struct stat st;
    if (::fstat(file.Get(), &st) != 0) {
        FailWith(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    // The lock belongs to the open file and lasts until the returned descriptor and any duplicates
    // of it are closed. LOCK_NB makes a lock held elsewhere fail at once instead of waiting.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            SetLastError(ERROR_SHARING_VIOLATION);
        else
            FailWith(errno);
        return -1;
    }
    ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return file.Release();
}

CUniqueFd OpenForAppend(const std::string& strPath, mode_t createMode)
{
    CUniqueFd file(::open(strPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, createMode));
    if (!file.IsValid())
        FailWith(errno);
    return file;
}

CUniqueFd CreateUniqueFile(std::string& rstrTemplate, int cchSuffix)
{
    // mkostemps writes the new name into the string's own buffer; the length stays the same.
    CUniqueFd file(::mkostemps(rstrTemplate.data(), cchSuffix, O_CLOEXEC));
    if (!file.IsValid())
        FailWith(errno);
    return file;
}
