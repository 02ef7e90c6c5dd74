/*
 * Gathers small writes in memory and passes them on in larger pieces, which saves system calls.
 * Create opens a round, Write fills the buffer, and Commit flushes the rest before the file's own
 * commit. The first error is kept between calls and makes Commit fail, so callers need not check
 * after each Write.
 */
#include "platform/files/ReplacementWriter.h"

#include "platform/base/WinError.h"
#include "platform/files/FileIO.h"

#include <utility>

namespace {

// Bytes collected before they are written.
constexpr size_t kBufferSize = 64 * 1024;

CReplacementWriter::WriteFunction& InstalledWrite()
{
    static CReplacementWriter::WriteFunction write;
    return write;
}

} // namespace

BOOL CReplacementWriter::Create(const std::string& strPath)
{
    Abandon();
    if (!m_file.Create(strPath))
        return FALSE;
    m_bOpen = true;
    m_buffer.reserve(kBufferSize);
    return TRUE;
}

void CReplacementWriter::Write(std::string_view svBytes)
{
    if (!m_bOpen || m_dwWriteError != 0)
        return;
    // With 60000 bytes held, 10000 more would pass 65536, so the 60000 go out first; a piece
    // larger than the limit is still taken whole.
    if (m_buffer.size() + svBytes.size() > kBufferSize) {
        Flush();
        if (m_dwWriteError != 0)
            return;
    }
    m_buffer.insert(m_buffer.end(), svBytes.begin(), svBytes.end());
}

void CReplacementWriter::Flush()
{
    if (m_buffer.empty() || m_dwWriteError != 0)
        return;
    const WriteFunction& write = InstalledWrite();
    const DWORD dwError = write ? write(m_file.GetHandle(), m_buffer.data(), m_buffer.size())
                                : WriteAll(m_file.GetHandle(), m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    if (dwError != 0)
        m_dwWriteError = dwError;
}

BOOL CReplacementWriter::Commit()
{
    if (!m_bOpen) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Flush();
    if (m_dwWriteError != 0) {
        // Abandon resets the stored error, so it is copied first.
        const DWORD dwError = m_dwWriteError;
        Abandon();
        SetLastError(dwError);
        return FALSE;
    }
    m_bOpen = false;
    return m_file.Commit();
}

void CReplacementWriter::Abandon() noexcept
{
    m_file.Abandon();
    m_buffer.clear();
    m_dwWriteError = 0;
    m_bOpen = false;
}

CReplacementWriter::WriteFunction CReplacementWriter::SetWriteFunction(WriteFunction write)
{
    return std::exchange(InstalledWrite(), std::move(write));
}
