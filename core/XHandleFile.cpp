#include "core/XHandleFile.h"

#include "platform/base/WinError.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

void CXHandleFile::Attach(int hFile) noexcept
{
    m_hFile = hFile;
    m_mv = XPREFIX::End();
}

LONG CXHandleFile::ReadBlock(void* pv, ULONG cb)
{
    BYTE* pb = static_cast<BYTE*>(pv);
    ULONG cbRead = 0;
    while (cbRead < cb) {
        const ssize_t n = ::read(m_hFile, pb + cbRead, cb - cbRead);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const DWORD dwError = ErrnoToWin32(errno);
            return static_cast<LONG>(dwError ? dwError : ERROR_READ_FAULT);
        }
        if (n == 0)
            return EndOfFile();
        cbRead += static_cast<ULONG>(n);
    }
    return 0;
}

LONG CXHandleFile::EndOfFile()
{
    return static_cast<LONG>(ERROR_READ_FAULT);
}

DWORDLONG CXHandleFile::BytesLeft()
{
    struct stat st;
    if (::fstat(m_hFile, &st) != 0 || !S_ISREG(st.st_mode))
        return ~0ull;
    const off_t pos = ::lseek(m_hFile, 0, SEEK_CUR);
    if (pos < 0)
        return ~0ull;
    return st.st_size > pos ? static_cast<DWORDLONG>(st.st_size - pos) : 0;
}

BOOL CXHandleFile::WriteBlock(const void* pv, ULONG cb)
{
    const BYTE* pb = static_cast<const BYTE*>(pv);
    ULONG cbWritten = 0;
    while (cbWritten < cb) {
        const ssize_t n = ::write(m_hFile, pb + cbWritten, cb - cbWritten);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SetLastErrorFromErrno(errno);
            return FALSE;
        }
        if (n == 0) {
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        cbWritten += static_cast<ULONG>(n);
    }
    return TRUE;
}

BOOL CXHandleFile::WriteVersion(ULONG ulVersion)
{
    return WriteVersionBlock(ulVersion);
}

BOOL CXHandleFile::WriteStream(CXStream& rxtrm)
{
    return WritePrefixedStream(rxtrm);
}

BOOL CXHandleFile::WriteEnd()
{
    return WriteEndMarker();
}

LONG CXHandleFile::ReadVersion(ULONG* pulVersion)
{
    return ReadVersionBlock(*pulVersion);
}

LONG CXHandleFile::ReadStream(CXStream& rxtrm, ULONG ulVersion)
{
    return ReadPrefixedStream(rxtrm, ulVersion, FALSE);
}

LONG CXHandleFile::ReadStream11(CXStream& rxtrm)
{
    return ReadStream11Record(rxtrm);
}
