// The record file, shared by its two fronts.
//
// A record file is a version block (EX_VERSION), then records, each a 16-byte XPREFIX and one
// sealed stream (40-byte header and body), then the end marker; every file written is version
// 1.3. Files of version 1.1 (version block and record header little-endian, one record, no
// prefix) are still read. docs/protocol.md has the byte layout.
//
// The two programs see failures differently, so the one implementation below has two fronts:
//   CXFile (XFile.h)             the viewer's: works on a CFile and throws: CFileException for
//                                a failed or short read or a failed write, CXException with
//                                the code of a failed check;
//   CXHandleFile (XHandleFile.h) the server's: works on a file descriptor and returns codes:
//                                0, a negative XERR_* code, or the Windows error of a failed or
//                                short read (ERROR_READ_FAULT, 30, when the system gave none);
//                                writes return FALSE with the last error set.
// Neither owns its file: the caller opens and closes it, and the record file reads and writes
// at its current position.
//
// Sizes read from a file are checked against the bytes the file still holds before anything
// is allocated: a record that claims more fails as the short read it would be.
#pragma once

#include "core/LXArray.h"
#include "core/XStream.h"
#include "core/XVersion.h"

#include <vector>

// One record held raw: its prefix (host order) and the bytes that follow it as stored
// (header and scrambled body). A new record is an end marker.
struct XRECORD {
    XPREFIX m_mv = XPREFIX::End();
    std::vector<BYTE> m_abData;
};

class CXFileBase {
public:
    // The prefix of the record last read or written.
    const XPREFIX& GetPrefix() const noexcept { return m_mv; }

protected:
    CXFileBase() noexcept : m_mv(XPREFIX::End()) {}
    CXFileBase(const CXFileBase&) = delete;
    CXFileBase& operator=(const CXFileBase&) = delete;
    virtual ~CXFileBase() = default;

    // --- the front's input and output -----------------------------------------------------
    // Reads exactly cb bytes: 0, or the front's code for a failed or short read (a front may
    // throw instead).
    virtual LONG ReadBlock(void* pv, ULONG cb) = 0;
    // The front's result for a read the file cannot satisfy, as ReadBlock gives it at the end.
    virtual LONG EndOfFile() = 0;
    // Bytes from the current position to the end of the file; ~0 when that is not known.
    virtual DWORDLONG BytesLeft() = 0;
    virtual BOOL WriteBlock(const void* pv, ULONG cb) = 0;

    // --- the record-file operations, returning 0 or a code --------------------------------
    // Big-endian from EX_META_VERSION on, else little-endian.
    BOOL WriteVersionBlock(ULONG ulVersion);
    // The block is taken as it lies when its version word, read little-endian, is 1.1, else
    // big-endian; then XERR_SIGNATURE (signature, complements) or XERR_VERSION (range).
    LONG ReadVersionBlock(ULONG& rulVersion);
    LONG ReadPrefixBlock(BOOL blCheck);
    // Seals the stream (ENCRYPTION_TYPE_4BYTE) and writes prefix, header and body.
    BOOL WritePrefixedStream(CXStream& rxtrm);
    // A prefix whose version is ulVersion (XERR_VERSION), then a record; a prefix of length 0
    // empties the stream completely (type 0, version 0) and succeeds.
    LONG ReadPrefixedStream(CXStream& rxtrm, ULONG ulVersion, BOOL blCheckPrefix);
    // The one record of a 1.1 file: a little-endian header of version 1.1 and its body.
    LONG ReadStream11Record(CXStream& rxtrm);
    BOOL WriteEndMarker();

    XPREFIX m_mv;

private:
    LONG ReadRecordStream(CXStream& rxtrm, bool bBigEndian, BOOL blRequire11);
};
