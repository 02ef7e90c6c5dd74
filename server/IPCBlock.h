// CIPCBlock: a copy of the IPC buffer, made by the IPC readers (and by the pick-up of a
// previous buffer at start), owned by gbls.m_apIPCBlocks until the distribution thread takes it.
#pragma once

#include "server/IPCHeader.h"

#include <memory>

class CIPCBlock {
public:
    CIPCBlock() noexcept : m_header{} {}
    CIPCBlock(const CIPCBlock&) = delete;
    CIPCBlock& operator=(const CIPCBlock&) = delete;

    // Makes room for cb bytes of records (the header's used bytes) for the caller to fill,
    // and returns it. May raise the memory exception, which leaves the block as it was.
    BYTE* AllocData(ULONG cb);

    IPCHEADER m_header;                  // the header as copied
    std::unique_ptr<BYTE[]> m_pData;     // the used bytes; null when none, or when the header was damaged
    ULONG m_cbData = 0;                  // the bytes in m_pData
    BOOL m_blDamaged = FALSE;            // the copied header was not valid; the block has no data
};
