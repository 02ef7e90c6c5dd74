// CIPCBlock: a copy of the IPC buffer, made by the IPC readers (and by the pick-up of a
// previous buffer at start), owned by gbls.m_apIPCBlocks until the distribution thread takes it.
#pragma once

#include "server/IPCHeader.h"

#include <cstddef>
#include <memory>
#include <vector>

// Frees the data of a block: a large copy is a mapping of its own, kept for the next copies
// with its pages in memory while the distribution thread works through a backlog; once it has
// caught up all but the newest two go back to the system (a burst that the distribution thread
// takes in late would otherwise leave the copies' memory with the allocator for the rest of
// the run).
struct CIPCBlockDataFree {
    size_t cb = 0;        // the bytes allocated: for a mapping, the mapping's size
    size_t cbTouched = 0; // of a mapping: the bytes from its start whose pages may be in memory
    size_t cbSpare = 0;   // of a kept mapping taken again: the bytes of pages it kept beyond its need
    size_t cbResident = 0; // of a mapping: the bytes from its start whose pages were brought in for this block
    void operator()(BYTE* pb) const noexcept;
};

class CIPCBlock {
public:
    CIPCBlock() noexcept : m_header{} {}
    CIPCBlock(const CIPCBlock&) = delete;
    CIPCBlock& operator=(const CIPCBlock&) = delete;

    // Makes room for cb bytes of records (the header's used bytes) for the caller to fill,
    // and returns it. May raise the memory exception, which leaves the block as it was. With
    // cbExpected, the caller fills about that many now (and may fill up to cb later, telling
    // SetDataSize). The pages of a mapping's first cbExpected bytes come in at once; a kept
    // mapping's pages beyond them go back when the live blocks hold more than a few MiB of such
    // pages.
    BYTE* AllocData(ULONG cb, ULONG cbExpected = ~ULONG{0});
    // The bytes of data filled, at most those allocated.
    void SetDataSize(ULONG cb) noexcept;
    // Brings the pages of a mapping's first cb bytes in at once (those not in yet), before the
    // caller copies into them: bytes that the writers added after the first estimate would
    // otherwise fault their pages in one by one during the copy. Does nothing for a block that
    // is not a mapping.
    void BringIn(ULONG cb) noexcept;
    // Unmaps the mappings kept for the next copies but the newest two (the distribution
    // thread, once it has read every queued block), or all of them (a purge gives memory back
    // with it).
    static void TrimKeptMappings() noexcept;
    static void ReleaseKeptMappings() noexcept;

    IPCHEADER m_header;                  // the header as copied
    std::unique_ptr<BYTE[], CIPCBlockDataFree> m_pData; // the used bytes; null when none, or when the header was damaged
    ULONG m_cbData = 0;                  // the bytes in m_pData
    BOOL m_blDamaged = FALSE;            // the copied header was not valid; the block has no data
    // What the reader that copied the block learnt of it (CBlockScan); other blocks have
    // nothing of it, and the distribution thread reads it for itself.
    bool m_blScanned = false;
    ULONG m_ulWordSum = 0;               // the sum of the data's whole words (the checksum's kind 1)
    std::vector<ULONG> m_aulCuts;        // record starts, ascending, some CUT_SPACING bytes apart
};

// Goes over the data of a block as a reader copies it, range after range, while the bytes are
// in its cache: the sum of the words and the starts of the records at which the block may be
// cut into parts. The distribution thread then need not read the whole block once more before
// it reads its parts on several threads.
class CBlockScan {
public:
    static constexpr ULONG CUT_SPACING = 8 * 1024;

    // Adds the bytes [ulFrom, ulTo) of the data; those before ulFrom were added before.
    void Add(const BYTE* pbData, ULONG ulFrom, ULONG ulTo);
    // Gives the block what was found (the caller added every byte of its data).
    void MoveTo(CIPCBlock& block) noexcept;

private:
    static constexpr ULONG NO_MORE = ~ULONG{0};
    ULONG m_ulSum = 0;
    bool m_blWords = true;       // every range began at a whole word, so the sum is the block's
    ULONG m_ulNext = 0;          // where the next record starts; NO_MORE after a length not valid
    ULONG m_ulLastCut = 0;
    std::vector<ULONG> m_aulCuts;
};
