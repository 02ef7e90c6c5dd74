/*
 * Create resolves the path to the real file, works out the permission bits for its successor and
 * has m_file make the new file; the caller then writes through the handle and commits or abandons.
 * Links are resolved first because a rename over a symbolic link would replace the link, not the
 * file it names.
 */
#include "platform/files/DocumentReplacement.h"

#include "platform/base/WinError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Links followed before a path counts as a loop, as the system's own limit.
constexpr int kMaxLinks = 40;

void FailWith(int err)
{
    // An error without a Windows counterpart must not leave 0, which would read as success.
    const DWORD dwError = ErrnoToWin32(err);
    SetLastError(dwError ? dwError : ERROR_INVALID_FUNCTION);
}

// The process's umask, read without changing it (another thread may be making files).
mode_t CurrentUmask()
{
    if (FILE* pf = std::fopen("/proc/self/status", "re")) {
        char szLine[256];
        unsigned int uMask = 0;
        bool bFound = false;
        while (!bFound && std::fgets(szLine, sizeof(szLine), pf))
            bFound = std::sscanf(szLine, "Umask: %o", &uMask) == 1;
        std::fclose(pf);
        if (bFound)
            return static_cast<mode_t>(uMask & 0777);
    }
    return 022;
}

} // namespace

BOOL CDocumentReplacement::ResolveLinks(const std::string& strPath, std::string& rstrTarget)
{
    std::string strCurrent = strPath;
    for (int i = 0; i <= kMaxLinks; i++) {
        struct stat st{};
        // A path that cannot be examined also counts as resolved; Create's own stat then tells a
        // missing file from a real error.
        if (::lstat(strCurrent.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            rstrTarget = std::move(strCurrent);
            return TRUE;
        }
        // One byte more than the link's length shows a cut: for 5 bytes the buffer is 6, and a
        // result of 6 means the link grew.
        std::string strLink(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t cch = ::readlink(strCurrent.c_str(), strLink.data(), strLink.size());
        if (cch < 0) {
            FailWith(errno);
            return FALSE;
        }
        if (static_cast<size_t>(cch) >= strLink.size())
            continue; // the link changed while it was read: read it again
        strLink.resize(static_cast<size_t>(cch));
        if (strLink.empty() || strLink[0] != '/') {
            const size_t pos = strCurrent.rfind('/');
            // For "/a/b/link" pointing to "c", this gives "/a/b/c".
            if (pos != std::string::npos)
                strLink.insert(0, strCurrent, 0, pos + 1);
        }
        strCurrent = std::move(strLink);
    }
    FailWith(ELOOP);
    return FALSE;
}

BOOL CDocumentReplacement::Create(const std::string& strPath, BOOL bReadOnly)
{
    m_file.Abandon();
    std::string strTarget;
    if (!ResolveLinks(strPath, strTarget))
        return FALSE;
    // With a umask of 022 a new file gets 0644.
    mode_t mode = 0666 & ~CurrentUmask();
    struct stat st{};
    if (::stat(strTarget.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        mode = st.st_mode & 0777;
    } else if (errno != ENOENT) {
        FailWith(errno);
        return FALSE;
    }
    if (bReadOnly)
        mode = 0444 & ~CurrentUmask();
    if (!m_file.Create(strTarget, mode))
        return FALSE;
    // Set only on success, so a failed Create leaves the earlier target name.
    m_strTarget = std::move(strTarget);
    return TRUE;
}
