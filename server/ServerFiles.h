// The server's own files (configuration file, cache file, a previous IPC buffer): opening one
// for reading, and writing a record file so that a failure never costs the file it replaces.
// Paths are UTF-8 and separate folders with '/'. Failures set the last error to a Windows
// error number and leave errno alone.
#pragma once

#include "core/XStream.h"
#include "platform/files/UniqueFd.h"
#include "platform/base/WinTypes.h"

#include <string>
#include <sys/types.h>

// Whether a path is absolute (begins with '/'). Directories the server takes from a
// configuration or the registry for its cache and IPC files must be.
BOOL IsAbsolutePath(const std::string& strPath) noexcept;

// Opens an existing regular file for reading from front to back, not shared: it holds an
// exclusive advisory lock, as every file open of the system's programs that denies sharing
// (ERROR_SHARING_VIOLATION while another holds one). With blNoFollow a symbolic link at the
// path is refused (ERROR_CANTOPEN). Something that is not a regular file is
// ERROR_ACCESS_DENIED; a missing file ERROR_FILE_NOT_FOUND. -1 on failure.
int OpenForSequentialRead(const std::string& strPath, BOOL blNoFollow);

// A file written beside its target and renamed over it once complete, so that the target
// always holds either its old file or the whole new one, never a part.
class CReplacementFile {
public:
    CReplacementFile() noexcept = default;
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;
    // Abandons a file not committed.
    ~CReplacementFile() { Abandon(); }

    // Makes a new, empty file with the given mode in the target's folder, named after the
    // target: "." + its name + "." + six letters or digits. It is made 0600 (less the umask)
    // and then given the mode, so that a file of mode 0600 is never wider, from its creation.
    BOOL Create(const std::string& strTarget, mode_t mode);
    int GetHandle() const noexcept { return m_file.Get(); }
    // Flushes the file to disk, closes it and renames it over the target (a symbolic link at
    // the target is replaced, never followed). On failure the file is abandoned.
    BOOL Commit();
    // Closes and deletes the new file; the target stays as it was.
    void Abandon() noexcept;

    // Deletes the new files that replacements of strTarget (an absolute path) left in its
    // folder when the process ended before their commit or abandonment: regular files named
    // like the ones Create makes, never the target or anything else. Call it only while no
    // replacement of the target is under way. May raise the memory exception.
    static void RemoveLeftovers(const std::string& strTarget);

private:
    CUniqueFd m_file;
    std::string m_strTarget;
    std::string m_strTemp;
};

// Writes a record file of version EX_META_VERSION holding the one stream (sealed by the
// write) and the end marker, replacing strPath only once the whole file is on disk. FALSE
// with the last error set; strPath is then untouched.
BOOL WriteRecordFile(const std::string& strPath, CXStream& rxtrm, mode_t mode);
