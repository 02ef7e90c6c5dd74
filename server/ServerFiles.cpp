#include "server/ServerFiles.h"

#include "core/XHandleFile.h"
#include "core/XVersion.h"
#include "platform/WinError.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets the last error from errno without changing errno.
void FailWith(int err)
{
    const DWORD dwError = ErrnoToWin32(err);
    SetLastError(dwError ? dwError : ERROR_INVALID_FUNCTION);
}

std::string FolderOf(const std::string& strPath)
{
    const size_t pos = strPath.rfind('/');
    if (pos == std::string::npos)
        return ".";
    return pos == 0 ? "/" : strPath.substr(0, pos);
}

// Makes a rename in the folder durable; a failure only weakens that and is ignored.
void SyncFolder(const std::string& strFolder)
{
    const int fd = ::open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void CFileHandle::Reset(int fd) noexcept
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

int CFileHandle::Release() noexcept
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

BOOL IsAbsolutePath(const std::string& strPath) noexcept
{
    return !strPath.empty() && strPath[0] == '/';
}

int OpenForSequentialRead(const std::string& strPath, BOOL blNoFollow)
{
    // Non-blocking while it opens, so that a FIFO at the path cannot hold the server.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (blNoFollow ? O_NOFOLLOW : 0);
    CFileHandle file(::open(strPath.c_str(), flags));
    if (!file.IsOpen()) {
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

BOOL CReplacementFile::Create(const std::string& strTarget, mode_t mode)
{
    Abandon();
    const size_t pos = strTarget.rfind('/');
    const std::string strName = pos == std::string::npos ? strTarget : strTarget.substr(pos + 1);
    if (strName.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    std::string strTemp = FolderOf(strTarget) + "/." + strName + ".XXXXXX";
    const int fd = ::mkostemp(strTemp.data(), O_CLOEXEC);
    if (fd < 0) {
        FailWith(errno);
        return FALSE;
    }
    m_file.Reset(fd);
    m_strTemp = std::move(strTemp);
    m_strTarget = strTarget;
    if (::fchmod(fd, mode) != 0) {
        const int err = errno;
        Abandon();
        FailWith(err);
        return FALSE;
    }
    return TRUE;
}

BOOL CReplacementFile::Commit()
{
    if (!m_file.IsOpen()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    int err = ::fsync(m_file.Get()) == 0 ? 0 : errno;
    if (::close(m_file.Release()) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0)
        err = errno;
    if (err != 0) {
        Abandon();
        FailWith(err);
        return FALSE;
    }
    m_strTemp.clear();
    SyncFolder(FolderOf(m_strTarget));
    return TRUE;
}

void CReplacementFile::Abandon() noexcept
{
    m_file.Close();
    if (!m_strTemp.empty()) {
        const int err = errno;
        ::unlink(m_strTemp.c_str());
        errno = err;
        m_strTemp.clear();
    }
}

BOOL WriteRecordFile(const std::string& strPath, CXStream& rxtrm, mode_t mode)
{
    CReplacementFile file;
    if (!file.Create(strPath, mode))
        return FALSE;
    CXHandleFile xf;
    xf.Attach(file.GetHandle());
    if (!xf.WriteVersion(EX_META_VERSION) || !xf.WriteStream(rxtrm) || !xf.WriteEnd()) {
        const DWORD dwError = GetLastError();
        file.Abandon();
        SetLastError(dwError);
        return FALSE;
    }
    return file.Commit();
}
