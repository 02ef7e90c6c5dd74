/*
 * Runs the shared record-file operations on a descriptor and hands failures back as values. Attach
 * must come before any reading or writing, as m_hFile starts at -1. Failed reads give positive
 * Windows errors and failed checks negative XERR_* codes, so the sign tells them apart.
 */
#include "core/XHandleFile.h"

#include "platform/base/WinError.h"
#include "platform/files/FileIO.h"

void CXHandleFile::Attach(int hFile) noexcept
{
    m_hFile = hFile;
    // Otherwise GetPrefix would still report a record of the file attached before.
    m_mv = XPREFIX::End();
}

LONG CXHandleFile::ReadBlock(void* pv, ULONG cb)
{
    size_t cbRead = 0;
    if (const DWORD dwError = ReadAll(m_hFile, pv, cb, &cbRead))
        return static_cast<LONG>(dwError);
    // A read that ends early without a system error must still fail, or the base would decode
    // bytes that were never filled.
    return cbRead < cb ? EndOfFile() : 0;
}

LONG CXHandleFile::EndOfFile()
{
    return static_cast<LONG>(ERROR_READ_FAULT);
}

DWORDLONG CXHandleFile::BytesLeft()
{
    return GetBytesLeft(m_hFile);
}

BOOL CXHandleFile::WriteBlock(const void* pv, ULONG cb)
{
    if (const DWORD dwError = WriteAll(m_hFile, pv, cb)) {
        SetLastError(dwError);
        return FALSE;
    }
    return TRUE;
}

BOOL CXHandleFile::WriteVersion(ULONG ulVersion)
{
    return WriteVersionBlock(ulVersion);
}

BOOL CXHandleFile::WriteStream(CXStream& rxtrm)
{
    return WritePrefixedStream(rxtrm);
}

BOOL CXHandleFile::WriteEnd()
{
    return WriteEndMarker();
}

LONG CXHandleFile::ReadVersion(ULONG* pulVersion)
{
    return ReadVersionBlock(*pulVersion);
}

LONG CXHandleFile::ReadStream(CXStream& rxtrm, ULONG ulVersion)
{
    return ReadPrefixedStream(rxtrm, ulVersion, FALSE);
}

LONG CXHandleFile::ReadStream11(CXStream& rxtrm)
{
    return ReadStream11Record(rxtrm);
}
