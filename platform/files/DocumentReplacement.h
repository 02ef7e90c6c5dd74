// CDocumentReplacement: the save of a file that the user names (a viewer's workspace), so that
// a failure never costs the file it replaces. The path is followed through symbolic links to
// the file they name, and that file is replaced: the new file is written beside it, flushed and
// renamed over it (CReplacementFile), so that the file always holds either its old bytes or
// the whole new ones, and a failure leaves no new file behind. The replaced file's permission
// bits are kept (a file of mode 0600 stays 0600 from the new file's creation on); a file that
// did not exist is made 0666 less the umask, as any new file. Paths are UTF-8 and separate
// folders with '/'. Failures set the last error to a Windows error number. Used by one thread
// at a time.
#pragma once

#include "platform/files/ReplacementFile.h"
#include "platform/base/WinTypes.h"

#include <string>

class CDocumentReplacement {
public:
    CDocumentReplacement() noexcept = default;
    CDocumentReplacement(const CDocumentReplacement&) = delete;
    CDocumentReplacement& operator=(const CDocumentReplacement&) = delete;
    // Abandons a file not committed.
    ~CDocumentReplacement() = default;

    // Finds the file strPath names (below) and makes the empty new file beside it. FALSE with
    // the last error set. With bReadOnly the new file is made 0444 less the umask instead of
    // taking the replaced file's bits (the replaced file is never made writable for it).
    BOOL Create(const std::string& strPath, BOOL bReadOnly = FALSE);
    // The file that the commit replaces: strPath with every symbolic link followed.
    const std::string& GetTarget() const noexcept { return m_strTarget; }
    int GetHandle() const noexcept { return m_file.GetHandle(); }
    // Flushes the new file to disk and renames it over the target. On failure the new file is
    // removed and the target stays as it was.
    BOOL Commit() { return m_file.Commit(); }
    // Removes the new file; the target stays as it was.
    void Abandon() noexcept { m_file.Abandon(); }

    // The file a path names: the path itself, or for a symbolic link the path it points to
    // (relative to the link's folder), followed again while that is a link, at most 40 times.
    // A dangling link names the path it points to. FALSE for a loop of links or a link that
    // cannot be read, with the last error set.
    static BOOL ResolveLinks(const std::string& strPath, std::string& rstrTarget);

private:
    CReplacementFile m_file;
    std::string m_strTarget;
};
