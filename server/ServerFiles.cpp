/*
 * Writes a record file through a replacement file, so that strPath changes only at the final
 * commit.
 */
#include "server/ServerFiles.h"

#include "core/XHandleFile.h"
#include "core/XVersion.h"
#include "platform/base/WinError.h"

BOOL IsAbsolutePath(const std::string& strPath) noexcept
{
    return !strPath.empty() && strPath[0] == '/';
}

BOOL WriteRecordFile(const std::string& strPath, CXStream& rxtrm, mode_t mode)
{
    CReplacementFile file;
    if (!file.Create(strPath, mode))
        return FALSE;
    CXHandleFile xf;
    xf.Attach(file.GetHandle());
    if (!xf.WriteVersion(EX_META_VERSION) || !xf.WriteStream(rxtrm) || !xf.WriteEnd()) {
        // The error is saved across Abandon, so the caller sees why the write failed and not a
        // result of the cleanup.
        const DWORD dwError = GetLastError();
        file.Abandon();
        SetLastError(dwError);
        return FALSE;
    }
    return file.Commit();
}
