/*
 * Carries out CFile's operations with POSIX calls and the loops of FileIO.h, and turns their
 * failures into CFileException. An errno first becomes a Windows error number, from which
 * OsErrorToException picks the cause; ThrowErrno and ThrowOsError add the file's name. Open
 * reports through its result and pError instead, and the opening constructor turns that into a
 * throw. m_bCloseOnDelete marks ownership: Close, Abort and the destructor close only a descriptor
 * that Open obtained.
 */
#include "platform/files/File.h"

#include "platform/base/WinError.h"
#include "platform/files/FileIO.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char* CauseText(int cause)
{
    switch (cause) {
    case CFileException::none: return "no error";
    case CFileException::fileNotFound: return "file not found";
    case CFileException::badPath: return "bad path";
    case CFileException::tooManyOpenFiles: return "too many open files";
    case CFileException::accessDenied: return "access denied";
    case CFileException::invalidFile: return "invalid file";
    case CFileException::removeCurrentDir: return "cannot remove the current directory";
    case CFileException::directoryFull: return "directory full";
    case CFileException::badSeek: return "bad seek";
    case CFileException::hardIO: return "hardware I/O error";
    case CFileException::sharingViolation: return "sharing violation";
    case CFileException::lockViolation: return "lock violation";
    case CFileException::diskFull: return "disk full";
    case CFileException::endOfFile: return "end of file";
    default: return "file error";
    }
}

} // namespace

CFileException::CFileException(int cause, LONG lOsError, std::string strFileName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(std::move(strFileName))
{
    // The message is built here so that what() can hand out a pointer without allocating, for
    // example "disk full: /data/a.bin".
    m_strWhat = std::string(CauseText(cause));
    if (!m_strFileName.empty())
        m_strWhat += ": " + m_strFileName;
}

int CFileException::OsErrorToException(LONG lOsError)
{
    // The default of -1 (no system error) becomes 0xFFFFFFFF here and ends as genericException.
    switch (static_cast<DWORD>(lOsError)) {
    case NO_ERROR: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_SEEK: return badSeek;
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT: return hardIO;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return genericException;
    }
}

void AfxThrowFileException(int cause, LONG lOsError, const std::string& strFileName)
{
    throw CFileException(cause, lOsError, strFileName);
}

CFile::CFile(const std::string& strPath, UINT nOpenFlags)
{
    // A throwing constructor does not run the destructor, so this relies on Open having closed its
    // descriptor before it returns FALSE.
    CFileException e;
    if (!Open(strPath, nOpenFlags, &e))
        throw e;
}

// m_bCloseOnDelete keeps its default of false, so Close and Abort merely forget this descriptor.
CFile::CFile(int hFile, std::string strName) noexcept : m_hFile(hFile), m_strFileName(std::move(strName))
{
}

CFile::~CFile()
{
    if (m_bCloseOnDelete)
        Abort();
}

BOOL CFile::Open(const std::string& strPath, UINT nOpenFlags, CFileException* pError)
{
    if (m_bCloseOnDelete)
        Abort();
    // The new name stays in place even when the open fails.
    m_strFileName = strPath;
    int flags = O_CLOEXEC;
    // The low two bits hold the access mode; the undefined value 3 is treated as reading.
    switch (nOpenFlags & 3) {
    case modeWrite: flags |= O_WRONLY; break;
    case modeReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
    }
    // With modeRead this creates a missing file but leaves an existing one's content alone, since
    // ftruncate needs a descriptor open for writing.
    if (nOpenFlags & modeCreate)
        flags |= O_CREAT;
    auto fail = [&](int err, int cause) {
        if (pError)
            *pError = CFileException(cause, static_cast<LONG>(ErrnoToWin32(err)), strPath);
        return FALSE;
    };
    const int fd = ::open(strPath.c_str(), flags, 0666);
    if (fd < 0) {
        const int err = errno;
        return fail(err, CFileException::OsErrorToException(static_cast<LONG>(ErrnoToWin32(err))));
    }
    const UINT share = nOpenFlags & 0x70;
    // Two shareDenyWrite opens can coexist because their locks are shared, while shareExclusive
    // conflicts with both kinds. The other share modes take no lock and so are not stopped by one.
    // The lock lasts as long as the open file, so closing the descriptor gives it up.
    if (share == shareExclusive || share == shareDenyWrite) {
        if (::flock(fd, (share == shareExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            // Saved first, because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            return fail(err, err == EWOULDBLOCK ? CFileException::sharingViolation
                                                : CFileException::OsErrorToException(static_cast<LONG>(ErrnoToWin32(err))));
        }
    }
    // Truncation only once the file is ours, so that a refused open changes nothing.
    if ((nOpenFlags & modeCreate) && !(nOpenFlags & modeNoTruncate) && (nOpenFlags & 3) != modeRead &&
        ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(err, CFileException::OsErrorToException(static_cast<LONG>(ErrnoToWin32(err))));
    }
    // The object takes the descriptor only after the lock and truncation have succeeded; the
    // failure paths above close it themselves.
    m_hFile = fd;
    m_bCloseOnDelete = true;
    return TRUE;
}

void CFile::ThrowErrno(int err) const
{
    ThrowOsError(ErrnoToWin32(err));
}

void CFile::ThrowOsError(DWORD dwError) const
{
    const LONG lOsError = static_cast<LONG>(dwError);
    AfxThrowFileException(CFileException::OsErrorToException(lOsError), lOsError, m_strFileName);
}

UINT CFile::Read(void* pBuf, UINT nCount)
{
    size_t cbRead = 0;
    if (const DWORD dwError = ReadAll(m_hFile, pBuf, nCount, &cbRead))
        ThrowOsError(dwError);
    // The cast loses nothing, as cbRead cannot exceed nCount.
    return static_cast<UINT>(cbRead);
}

void CFile::Write(const void* pBuf, UINT nCount)
{
    if (const DWORD dwError = WriteAll(m_hFile, pBuf, nCount))
        ThrowOsError(dwError);
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    // An nFrom other than current or end counts from the beginning. Seek(-10, end) in a file of
    // 100 bytes returns 90.
    const int whence = nFrom == current ? SEEK_CUR : nFrom == end ? SEEK_END : SEEK_SET;
    const off_t pos = ::lseek(m_hFile, static_cast<off_t>(lOff), whence);
    if (pos < 0)
        ThrowErrno(errno);
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetPosition() const
{
    // A seek by 0 from the current position reports it without moving it.
    const off_t pos = ::lseek(m_hFile, 0, SEEK_CUR);
    if (pos < 0)
        ThrowErrno(errno);
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetLength() const
{
    DWORDLONG cb = 0;
    if (const DWORD dwError = GetOpenFileSize(m_hFile, &cb))
        ThrowOsError(dwError);
    return cb;
}

void CFile::SetLength(ULONGLONG dwNewLen)
{
    // The file position does not move. After cutting 100 bytes to 40 with the position at 100, the
    // next write lands at 100 and bytes 40 to 99 read as zeros.
    if (::ftruncate(m_hFile, static_cast<off_t>(dwNewLen)) != 0)
        ThrowErrno(errno);
}

void CFile::Flush()
{
    // fsync gives EINVAL for a descriptor that cannot be synchronised, such as a pipe; that counts
    // as nothing to flush.
    if (::fsync(m_hFile) != 0 && errno != EINVAL)
        ThrowErrno(errno);
}

void CFile::Close()
{
    const int fd = m_hFile;
    const bool bOwned = m_bCloseOnDelete;
    // The members are reset before close, so that after a throw the destructor does not close the
    // same number again, which may by then belong to another file.
    m_hFile = hFileNull;
    m_bCloseOnDelete = false;
    if (bOwned && fd != hFileNull && ::close(fd) != 0)
        ThrowErrno(errno);
}

void CFile::Abort() noexcept
{
    if (m_bCloseOnDelete && m_hFile != hFileNull)
        ::close(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = false;
}
