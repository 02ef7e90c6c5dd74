// CXHandleFile: the server's front of the record file (XFileBase.h): it works on a file
// descriptor (the server's file handle) and returns codes; it throws nothing but the memory
// exception of a failed allocation. The server only ever writes whole files and keeps no raw
// records.
#pragma once

#include "core/XFileBase.h"

class CXHandleFile : public CXFileBase {
public:
    CXHandleFile() noexcept = default;
    // Takes the descriptor (still the caller's) and resets the prefix to the end marker.
    void Attach(int hFile) noexcept;
    int GetHandle() const noexcept { return m_hFile; }

    // TRUE when every byte was written; else FALSE with the last error set.
    BOOL WriteVersion(ULONG ulVersion);
    BOOL WriteStream(CXStream& rxtrm);
    BOOL WriteEnd();
    // 0 with the version stored, XERR_SIGNATURE, XERR_VERSION, or the Windows error of a
    // failed or short read (30 when the system gives none).
    LONG ReadVersion(ULONG* pulVersion);
    // 0, XERR_VERSION, XERR_HEADER, XERR_CORRUPT, or the Windows error of the read. The
    // prefix's complements are not checked.
    LONG ReadStream(CXStream& rxtrm, ULONG ulVersion);
    LONG ReadStream11(CXStream& rxtrm);

private:
    LONG ReadBlock(void* pv, ULONG cb) override;
    LONG EndOfFile() override;
    DWORDLONG BytesLeft() override;
    BOOL WriteBlock(const void* pv, ULONG cb) override;

    int m_hFile = -1;
};
