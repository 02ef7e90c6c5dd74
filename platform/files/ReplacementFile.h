// CReplacementFile: a file written beside its target and renamed over it once complete, so
// that the target always holds either its old file or the whole new one, never a part. Paths
// are UTF-8 and separate folders with '/'. Failures set the last error to a Windows error
// number and leave errno alone. Used by one thread at a time.
#pragma once

#include "platform/files/UniqueFd.h"
#include "platform/base/WinTypes.h"

#include <string>
#include <sys/types.h>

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
