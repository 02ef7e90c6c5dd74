/*
 * Swaps a file for a new one by writing beside it and renaming. Create makes a randomly named file
 * in the target's folder, the caller writes to its descriptor, and Commit or Abandon ends the
 * round. A non-empty temporary name marks a file still to be deleted, so Abandon may run at any
 * point, even twice. RemoveLeftovers relies on the naming pattern Create uses, so the two must
 * change together.
 */
#include "platform/files/ReplacementFile.h"

#include "platform/files/FileOpen.h"
#include "platform/base/WinError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets the last error from errno without changing errno.
void FailWith(int err)
{
    const DWORD dwError = ErrnoToWin32(err);
    // If the mapping gives 0, another error is set, so a failure never leaves 0, which would read
    // as success.
    SetLastError(dwError ? dwError : ERROR_INVALID_FUNCTION);
}

// The end of a new file's name; CreateUniqueFile puts letters and digits in place of the X.
constexpr std::string_view kTempSuffix = ".XXXXXX";

std::string NameOf(const std::string& strPath)
{
    const size_t pos = strPath.rfind('/');
    return pos == std::string::npos ? strPath : strPath.substr(pos + 1);
}

// Whether a folder entry's name is that of a new file of a replacement of the target's name.
bool IsTempNameOf(std::string_view svEntry, const std::string& strName)
{
    // For the name a.txt the length must be 1 + 5 + 7 = 13, as in .a.txt.Ab3xY9; checking it first
    // keeps the indexes below in range.
    if (svEntry.size() != 1 + strName.size() + kTempSuffix.size() || svEntry[0] != '.' ||
        svEntry.substr(1, strName.size()) != strName || svEntry[1 + strName.size()] != '.')
        return false;
    const std::string_view svRandom = svEntry.substr(svEntry.size() - (kTempSuffix.size() - 1));
    return std::all_of(svRandom.begin(), svRandom.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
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

BOOL CReplacementFile::Create(const std::string& strTarget, mode_t mode)
{
    Abandon();
    const std::string strName = NameOf(strTarget);
    if (strName.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    std::string strTemp = FolderOf(strTarget) + "/." + strName + std::string(kTempSuffix);
    CUniqueFd file = CreateUniqueFile(strTemp, 0);
    if (!file.IsValid())
        return FALSE;
    m_file = std::move(file);
    m_strTemp = std::move(strTemp);
    m_strTarget = strTarget;
    // fchmod ignores the umask, so the file gets exactly the mode asked for.
    if (::fchmod(m_file.Get(), mode) != 0) {
        const int err = errno;
        Abandon();
        FailWith(err);
        return FALSE;
    }
    return TRUE;
}

BOOL CReplacementFile::Commit()
{
    if (!m_file.IsValid()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The data must be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file.
    int err = ::fsync(m_file.Get()) == 0 ? 0 : errno;
    // Release gives up ownership before the close, so Abandon cannot close the same descriptor
    // again; the first error is the one kept.
    if (::close(m_file.Release()) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0)
        err = errno;
    if (err != 0) {
        Abandon();
        FailWith(err);
        return FALSE;
    }
    // The rename used this name up; clearing it keeps the destructor from unlinking it.
    m_strTemp.clear();
    SyncFolder(FolderOf(m_strTarget));
    return TRUE;
}

void CReplacementFile::Abandon() noexcept
{
    m_file.Reset();
    if (!m_strTemp.empty()) {
        const int err = errno;
        ::unlink(m_strTemp.c_str());
        errno = err;
        m_strTemp.clear();
    }
}

void CReplacementFile::RemoveLeftovers(const std::string& strTarget)
{
    const std::string strName = NameOf(strTarget);
    if (strName.empty())
        return;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(FolderOf(strTarget), ec), end; !ec && it != end; it.increment(ec)) {
        // The type checked is that of the entry itself, so a symbolic link with a matching name
        // stays.
        std::error_code ecEntry;
        if (IsTempNameOf(it->path().filename().native(), strName) &&
            it->symlink_status(ecEntry).type() == std::filesystem::file_type::regular)
            std::filesystem::remove(it->path(), ecEntry); // one that stays goes at a later start
    }
}
