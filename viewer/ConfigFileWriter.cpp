/*
 * Serialises a server configuration in memory, then writes version, stream and end marker to a
 * replacement file, and returns the first failing step as an error code.
 */
#include "viewer/ConfigFileWriter.h"

#include "core/ServerConfig.h"
#include "core/XHandleFile.h"
#include "core/XStream.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/base/WinError.h"
#include "platform/files/DocumentReplacement.h"

namespace {

DWORD LastErrorOrGeneric()
{
    // A 0 would tell the caller that the write succeeded.
    const DWORD dwError = GetLastError();
    return dwError != 0 ? dwError : ERROR_WRITE_FAULT;
}

} // namespace

DWORD WriteConfigFile(const std::string& strPath, CServerConfig& config, BOOL bReadOnly)
{
    CXStream xtrm(XTYPE_CONFIG, 'F', EX_META_VERSION);
    config.Write(xtrm);
    CDocumentReplacement file;
    if (!file.Create(strPath, bReadOnly))
        return LastErrorOrGeneric();
    CXHandleFile xf;
    xf.Attach(file.GetHandle());
    if (!xf.WriteVersion(EX_META_VERSION) || !xf.WriteStream(xtrm) || !xf.WriteEnd()) {
        // Read before Abandon, whose own system calls could overwrite the last error.
        const DWORD dwError = LastErrorOrGeneric();
        file.Abandon();
        return dwError;
    }
    if (!file.Commit())
        return LastErrorOrGeneric();
    return 0;
}
