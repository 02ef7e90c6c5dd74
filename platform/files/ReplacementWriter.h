// CReplacementWriter: the writing of a file that the user names and that replaces the file
// there only when it was written whole (a text export). The bytes go through a buffer into a
// CDocumentReplacement (symbolic links followed to the file they name, the replaced file's
// permission bits kept); the first write error is kept and every later write is dropped, and
// Commit renames the new file over the target only when every write, the flush and the close
// succeeded. Any failure removes the new file and leaves the target as it was.
//
// The writes to the file go through one function that a test can replace (SetWriteFunction),
// to make a write fail as a full disk does. Used by one thread at a time.
#pragma once

#include "platform/files/DocumentReplacement.h"
#include "platform/base/WinTypes.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CReplacementWriter {
public:
    // Writes cb bytes at pv to the descriptor: 0, or the Windows error number of the failure.
    using WriteFunction = std::function<DWORD(int fd, const void* pv, size_t cb)>;

    CReplacementWriter() = default;
    CReplacementWriter(const CReplacementWriter&) = delete;
    CReplacementWriter& operator=(const CReplacementWriter&) = delete;
    // Abandons a file not committed.
    ~CReplacementWriter() = default;

    // Makes the empty new file beside the file strPath names. FALSE with the last error set.
    BOOL Create(const std::string& strPath);
    // Adds bytes to the file; nothing once a write has failed. May raise std::bad_alloc.
    void Write(std::string_view svBytes);
    // The error of the first write that failed, 0 while none has.
    DWORD GetWriteError() const noexcept { return m_dwWriteError; }
    // Writes what is buffered, flushes and renames the new file over the target. FALSE with
    // the last error set (the first write error, else that of the flush, close or rename);
    // the new file is then gone and the target unchanged.
    BOOL Commit();
    // Removes the new file; the target stays as it was.
    void Abandon() noexcept;

    // Installs the function of every later write (nullptr: the file system's own, WriteAll)
    // and gives the one it replaces.
    static WriteFunction SetWriteFunction(WriteFunction write);

private:
    void Flush();

    CDocumentReplacement m_file;
    std::vector<char> m_buffer;
    DWORD m_dwWriteError = 0;
    bool m_bOpen = false;
};
