/*
 * Creates a private temporary folder when it is first needed and fills it with uniquely named
 * files. The path in m_strPath tells whether there is a folder: empty means none, so WriteFile can
 * call Create each time and a second Remove does nothing. A failed write deletes its file but
 * leaves the folder in place.
 */
#include "platform/files/PrivateTempFolder.h"

#include "platform/base/WinError.h"
#include "platform/files/FileIO.h"
#include "platform/files/FileOpen.h"
#include "platform/files/SandboxPaths.h"
#include "platform/files/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The modes of the folder and of its files: the user's alone, never executable files.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
// The end of a new name; mkdtemp and CreateUniqueFile put letters and digits in place of the X.
constexpr std::string_view kUniqueSuffix = "-XXXXXX";

void FailWith(int err)
{
    const DWORD dwError = ErrnoToWin32(err);
    SetLastError(dwError ? dwError : ERROR_INVALID_FUNCTION);
}

} // namespace

CPrivateTempFolder::CPrivateTempFolder(std::string strPrefix)
    : m_strPrefix(std::move(strPrefix))
{
}

BOOL CPrivateTempFolder::Create()
{
    if (!m_strPath.empty())
        return TRUE;
    std::string strTemplate = GetTempDir() + m_strPrefix + std::string(kUniqueSuffix);
    // mkdtemp makes the folder 0700 whatever the umask.
    if (::mkdtemp(strTemplate.data()) == nullptr) {
        FailWith(errno);
        return FALSE;
    }
    if (::chmod(strTemplate.c_str(), kFolderMode) != 0) {
        // Saved first, since rmdir may overwrite errno.
        const int err = errno;
        ::rmdir(strTemplate.c_str());
        FailWith(err);
        return FALSE;
    }
    m_strPath = std::move(strTemplate);
    return TRUE;
}

BOOL CPrivateTempFolder::WriteFile(std::string_view svStem, std::string_view svExtension, const void* pv, size_t cb,
                                   std::string& rstrPath)
{
    // A slash could lead the name out of the private folder.
    if (svStem.find('/') != std::string_view::npos || svExtension.find('/') != std::string_view::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    if (!Create())
        return FALSE;
    // For the stem "page" and the extension ".html" the template ends in page-XXXXXX.html and the
    // suffix length is 5, which tells CreateUniqueFile where the six X end.
    std::string strPath = m_strPath + "/" + std::string(svStem) + std::string(kUniqueSuffix) + std::string(svExtension);
    CUniqueFd file = CreateUniqueFile(strPath, static_cast<int>(svExtension.size()));
    if (!file.IsValid())
        return FALSE;
    DWORD dwError = ::fchmod(file.Get(), kFileMode) == 0 ? 0 : ErrnoToWin32(errno);
    if (dwError == 0)
        dwError = WriteAll(file.Get(), pv, cb);
    // Closed by hand because a write error may surface only here. Release keeps the destructor
    // from closing the number again, and an earlier error takes precedence.
    if (::close(file.Release()) != 0 && dwError == 0)
        dwError = ErrnoToWin32(errno);
    if (dwError != 0) {
        ::unlink(strPath.c_str());
        SetLastError(dwError);
        return FALSE;
    }
    rstrPath = std::move(strPath);
    return TRUE;
}

void CPrivateTempFolder::Remove() noexcept
{
    if (m_strPath.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_strPath, ec); // what cannot go stays in the temporary directory
    // Cleared even after a partial removal, so the next Create starts a new folder.
    m_strPath.clear();
}
