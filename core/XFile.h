// CXFile: the viewer's front of the record file (XFileBase.h): it works on a CFile and
// throws. A failed or short read throws CFileException (cause endOfFile for a short read,
// naming the file); a failed check throws CXException with its code: XERR_SIGNATURE (-8) for a
// bad version block or prefix, XERR_VERSION (-7) for an unsupported or unexpected version,
// XERR_HEADER (-1) for a bad record header, XERR_CORRUPT (-3) for a checksum mismatch. Write
// failures are the CFile's exceptions.
#pragma once

#include "platform/files/File.h"
#include "core/XFileBase.h"

class CXFile : public CXFileBase {
public:
    // When ulVersion is not 0 the version block is written at once.
    CXFile(CFile* pFile, ULONG ulVersion = 0);

    void WriteVersion(ULONG ulVersion);
    ULONG ReadVersion();
    // Reads the next prefix and checks its complements.
    void ReadPrefix();
    // The stream's version must be at least EX_META_VERSION; the stream stays sealed.
    void WriteStream(CXStream& rxtrm);
    // One prefixed record whose version must be ulVersion.
    void ReadStream(CXStream& rxtrm, ULONG ulVersion);
    void ReadStream11(CXStream& rxtrm);
    void WriteEnd();

    // Raw records, for keeping records of a file across a rewrite.
    void ReadRecord(XRECORD& rrec);
    void SkipRecord();
    // Appends records up to and including the end marker.
    void ReadAllRecords(CLXArray<XRECORD>& arec);
    // Writes each record's prefix (its length being the record's byte count) and bytes.
    void WriteAllRecords(const CLXArray<XRECORD>& arec);

private:
    LONG ReadBlock(void* pv, ULONG cb) override;
    LONG EndOfFile() override;
    DWORDLONG BytesLeft() override;
    BOOL WriteBlock(const void* pv, ULONG cb) override;

    CFile* m_pFile;
};
