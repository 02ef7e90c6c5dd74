/*
 * Runs the shared record-file operations on a CFile and turns their nonzero codes into exceptions.
 * The public methods call the base's operations, which come back through ReadBlock, BytesLeft and
 * WriteBlock for the bytes themselves. Everything happens at the file's current position, so calls
 * must follow the file's layout: version block, records, end marker.
 */
#include "core/XFile.h"

namespace {

void Check(LONG lCode)
{
    if (lCode != 0)
        ThrowXError(lCode);
}

} // namespace

CXFile::CXFile(CFile* pFile, ULONG ulVersion) : m_pFile(pFile)
{
    // With 0 nothing is written, which is what a file about to be read needs.
    if (ulVersion != 0)
        WriteVersion(ulVersion);
}

LONG CXFile::ReadBlock(void* pv, ULONG cb)
{
    if (m_pFile->Read(pv, cb) != cb)
        EndOfFile();
    return 0;
}

LONG CXFile::EndOfFile()
{
    AfxThrowFileException(CFileException::endOfFile, -1, m_pFile->GetFilePath());
}

DWORDLONG CXFile::BytesLeft()
{
    const ULONGLONG ullLength = m_pFile->GetLength();
    const ULONGLONG ullPosition = m_pFile->GetPosition();
    // A position beyond the end gives 0 instead of wrapping round to a huge unsigned count.
    return ullLength > ullPosition ? ullLength - ullPosition : 0;
}

BOOL CXFile::WriteBlock(const void* pv, ULONG cb)
{
    m_pFile->Write(pv, cb);
    return TRUE;
}

void CXFile::WriteVersion(ULONG ulVersion)
{
    WriteVersionBlock(ulVersion);
}

ULONG CXFile::ReadVersion()
{
    ULONG ulVersion = 0;
    Check(ReadVersionBlock(ulVersion));
    return ulVersion;
}

void CXFile::ReadPrefix()
{
    Check(ReadPrefixBlock(TRUE));
}

void CXFile::WriteStream(CXStream& rxtrm)
{
    WritePrefixedStream(rxtrm);
}

void CXFile::ReadStream(CXStream& rxtrm, ULONG ulVersion)
{
    Check(ReadPrefixedStream(rxtrm, ulVersion, TRUE));
}

void CXFile::ReadStream11(CXStream& rxtrm)
{
    Check(ReadStream11Record(rxtrm));
}

void CXFile::WriteEnd()
{
    WriteEndMarker();
}

void CXFile::ReadRecord(XRECORD& rrec)
{
    ReadPrefix();
    rrec.m_mv = m_mv;
    rrec.m_abData.clear();
    if (m_mv.dwLength == 0)
        return;
    // Raw records do not pass through ReadRecordStream, so the length needs its own check here,
    // ahead of the resize.
    if (m_mv.dwLength > BytesLeft())
        EndOfFile();
    rrec.m_abData.resize(m_mv.dwLength);
    ReadBlock(rrec.m_abData.data(), m_mv.dwLength);
}

void CXFile::SkipRecord()
{
    ReadPrefix();
    m_pFile->Seek(m_mv.dwLength, CFile::current);
}

void CXFile::ReadAllRecords(CLXArray<XRECORD>& arec)
{
    // If the file ends without an end marker, ReadRecord's exception leaves the loop, and the
    // records read so far stay in arec.
    for (;;) {
        XRECORD rec;
        ReadRecord(rec);
        // Taken before the move, since rec is not to be relied on afterwards.
        const BOOL blEnd = rec.m_mv.IsEnd();
        arec.Add(std::move(rec));
        if (blEnd)
            return;
    }
}

void CXFile::WriteAllRecords(const CLXArray<XRECORD>& arec)
{
    for (const XRECORD& rec : arec) {
        XPREFIX mv;
        mv.Set(rec.m_mv.dwVersion, static_cast<DWORD>(rec.m_abData.size()));
        BYTE ab[XPREFIX::WIRE_SIZE];
        mv.Store(ab);
        WriteBlock(ab, sizeof(ab));
        if (!rec.m_abData.empty())
            WriteBlock(rec.m_abData.data(), static_cast<ULONG>(rec.m_abData.size()));
        m_mv = mv;
    }
}
