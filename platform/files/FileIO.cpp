/*
 * Repeats read, pread and write until the count is reached, the data ends or a call fails, since
 * one system call may move fewer bytes than asked. ReadAll and ReadAllAt share ReadLoop, and
 * CopyFileData is built on ReadAll and WriteAll. No state is kept between calls apart from the
 * descriptor's own file position.
 */
#include "platform/files/FileIO.h"

#include "platform/base/WinError.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The Windows error of a failed call; dwNone when the system gave no errno.
DWORD ErrorOf(int err, DWORD dwNone) noexcept
{
    const DWORD dwError = ErrnoToWin32(err);
    return dwError ? dwError : dwNone;
}

// Reads with pread from ob on when bAt, else with read.
DWORD ReadLoop(int fd, void* pv, size_t cb, bool bAt, DWORDLONG ob, size_t* pcbRead) noexcept
{
    BYTE* pb = static_cast<BYTE*>(pv);
    size_t cbRead = 0;
    DWORD dwError = 0;
    while (cbRead < cb) {
        // Each pass asks only for the rest: after 300 of 1000 bytes, it wants 700 at ob + 300.
        const ssize_t n = bAt ? ::pread(fd, pb + cbRead, cb - cbRead, static_cast<off_t>(ob + cbRead))
                              : ::read(fd, pb + cbRead, cb - cbRead);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            dwError = ErrorOf(errno, ERROR_READ_FAULT);
            break;
        }
        // The end of the file is not an error; the caller sees it from a count below cb.
        if (n == 0)
            break;
        cbRead += static_cast<size_t>(n);
    }
    if (pcbRead)
        *pcbRead = cbRead;
    return dwError;
}

} // namespace

DWORD ReadAll(int fd, void* pv, size_t cb, size_t* pcbRead) noexcept
{
    return ReadLoop(fd, pv, cb, false, 0, pcbRead);
}

DWORD ReadAllAt(int fd, void* pv, size_t cb, DWORDLONG ob, size_t* pcbRead) noexcept
{
    return ReadLoop(fd, pv, cb, true, ob, pcbRead);
}

DWORD WriteAll(int fd, const void* pv, size_t cb) noexcept
{
    const BYTE* pb = static_cast<const BYTE*>(pv);
    size_t cbWritten = 0;
    while (cbWritten < cb) {
        const ssize_t n = ::write(fd, pb + cbWritten, cb - cbWritten);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrorOf(errno, ERROR_WRITE_FAULT);
        }
        if (n == 0)
            return ERROR_DISK_FULL;
        cbWritten += static_cast<size_t>(n);
    }
    return 0;
}

DWORD CopyFileData(int fdIn, int fdOut) noexcept
{
    BYTE ab[65536];
    for (;;) {
        size_t cb = 0;
        const DWORD dwRead = ReadAll(fdIn, ab, sizeof ab, &cb);
        // Written before dwRead is examined, so that bytes read ahead of a read error still reach
        // fdOut.
        if (const DWORD dwWrite = WriteAll(fdOut, ab, cb))
            return dwWrite;
        // A short block means the end: 150000 bytes go as 65536, 65536 and 18928. A length that is
        // an exact multiple takes one more, empty round.
        if (dwRead != 0 || cb < sizeof ab)
            return dwRead;
    }
}

DWORD GetOpenFileSize(int fd, DWORDLONG* pcb) noexcept
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return ErrorOf(errno, ERROR_INVALID_HANDLE);
    *pcb = static_cast<DWORDLONG>(st.st_size);
    return 0;
}

DWORDLONG GetBytesLeft(int fd) noexcept
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return ~0ull;
    const off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos < 0)
        return ~0ull;
    // The position may lie past the end; comparing first keeps a negative difference from becoming
    // a huge unsigned count.
    return st.st_size > pos ? static_cast<DWORDLONG>(st.st_size - pos) : 0;
}
