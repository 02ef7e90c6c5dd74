#include "server/IPCBlock.h"

#include "core/ByteOrder.h"
#include "core/XScrambler.h"
#include "platform/base/PageMemory.h"
#include "platform/threads/AdaptiveMutex.h"
#include "server/IPCRecord.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

namespace {
// Copies of at least this many bytes are mappings of their own.
constexpr size_t kMappedFrom = 128 * 1024;

// The mappings of the blocks freed, for the next copies: a reader copies the buffer while the
// writers wait for it, and a fresh mapping would fault its pages in during the copy, one by
// one. While the distribution thread works through a backlog, the blocks it frees are kept
// (up to kMaxKept, and up to the bytes of Keep) for the reader's next copies; once it has
// caught up, TrimKeptMappings keeps the two newest. Trivially destructible: blocks may
// be freed during exit.
constexpr size_t kKeptCaughtUp = 2;
constexpr size_t kMaxKept = 8;
constexpr size_t kKeptBytes = 8 * 1024 * 1024;
struct MAPPING {
    BYTE* pb;
    size_t cb;
    size_t cbTouched; // the pages of the first cbTouched bytes may be in memory
};
// A copy that takes a kept mapping may need fewer bytes than the mapping's last copy held. The
// pages beyond them stay while the live blocks hold no more than kSpareBytes of such pages
// (giving pages back costs every processor a flush of its address translations, and the next
// larger copy a fault for each page); beyond that, and when they come to more than
// kTouchedSlack, they go back: the blocks of a long backlog then hold about their own bytes,
// not those of the largest copy their mappings ever held (the memory watch counts them).
constexpr size_t kTouchedSlack = 64 * 1024;
constexpr size_t kSpareBytes = 8 * 1024 * 1024;
constinit std::atomic<size_t> s_cbLiveSpare{0}; // the bytes of CIPCBlockDataFree::cbSpare of the live blocks
constinit CAdaptiveMutex s_mtxKept;
constinit MAPPING s_aKept[kMaxKept] = {}; // oldest first
constinit size_t s_cKept = 0;
constinit std::atomic<size_t> s_cbLargest{0}; // the largest mapping made
constinit std::atomic<bool> s_blPopulate{true}; // false on a kernel without MADV_POPULATE_WRITE

// Brings the pages of [pb + cbFrom, pb + cbTo) of a mapping in (page-aligned bounds) in one
// call: a copy into them then runs without a fault for each page, and the reader copies the
// part that came last while the writers wait.
void PopulateFrom(BYTE* pb, size_t cbFrom, size_t cbTo) noexcept
{
    const size_t cbPage = GetPageSize();
    cbFrom = cbFrom / cbPage * cbPage;
    if (cbTo > cbFrom && s_blPopulate.load(std::memory_order_relaxed) && !PopulatePages(pb + cbFrom, cbTo - cbFrom))
        s_blPopulate.store(false, std::memory_order_relaxed); // an older kernel: pages fault in
}

// Mappings come in powers of two from kMappedFrom on, so that one fits the next copies.
size_t MappingSize(size_t cb) noexcept
{
    size_t cbMapping = kMappedFrom;
    while (cbMapping < cb)
        cbMapping *= 2;
    return cbMapping;
}

// Takes the kept mapping at i out of the list (s_mtxKept held).
MAPPING RemoveKeptAt(size_t i) noexcept
{
    const MAPPING m = s_aKept[i];
    for (size_t j = i; j + 1 < s_cKept; j++)
        s_aKept[j] = s_aKept[j + 1];
    s_cKept--;
    return m;
}

// The newest kept mapping of at least cbMapping bytes (the copies of a run vary in size, and
// one that asks for less than the last one still takes its pages), or none.
MAPPING TakeKept(size_t cbMapping) noexcept
{
    std::lock_guard<CAdaptiveMutex> lock(s_mtxKept);
    for (size_t i = s_cKept; i-- > 0;)
        if (s_aKept[i].cb >= cbMapping)
            return RemoveKeptAt(i);
    return MAPPING{};
}

// Keeps the mapping as the newest. The oldest go out when every place is taken, or when the
// pages the kept ones may hold would pass kKeptBytes or two of the largest mapping (a large
// IPC buffer keeps two copies, as many as the readers need), into aOut for the caller to
// unmap; returns how many.
size_t Keep(BYTE* pb, size_t cbMapping, size_t cbTouched, MAPPING (&aOut)[kMaxKept]) noexcept
{
    std::lock_guard<CAdaptiveMutex> lock(s_mtxKept);
    const size_t cbBudget = std::max(kKeptBytes, 2 * s_cbLargest.load(std::memory_order_relaxed));
    size_t cbHeld = cbTouched;
    for (size_t i = 0; i < s_cKept; i++)
        cbHeld += s_aKept[i].cbTouched;
    size_t cOut = 0;
    while (s_cKept > 0 && (s_cKept == kMaxKept || cbHeld > cbBudget)) {
        aOut[cOut] = RemoveKeptAt(0);
        cbHeld -= aOut[cOut++].cbTouched;
    }
    s_aKept[s_cKept++] = MAPPING{pb, cbMapping, cbTouched};
    return cOut;
}

// Unmaps the kept mappings but the cNewest newest.
void TrimKept(size_t cNewest) noexcept
{
    MAPPING aOut[kMaxKept];
    size_t cOut = 0;
    {
        std::lock_guard<CAdaptiveMutex> lock(s_mtxKept);
        while (s_cKept > cNewest)
            aOut[cOut++] = RemoveKeptAt(0);
    }
    for (size_t i = 0; i < cOut; i++)
        UnmapPages(aOut[i].pb, aOut[i].cb);
}
} // namespace

void CIPCBlockDataFree::operator()(BYTE* pb) const noexcept
{
    if (cb >= kMappedFrom) {
        s_cbLiveSpare.fetch_sub(cbSpare, std::memory_order_relaxed);
        MAPPING aOut[kMaxKept];
        const size_t cOut = Keep(pb, cb, cbTouched, aOut);
        for (size_t i = 0; i < cOut; i++)
            UnmapPages(aOut[i].pb, aOut[i].cb);
    } else {
        delete[] pb;
    }
}

BYTE* CIPCBlock::AllocData(ULONG cb, ULONG cbExpected)
{
    cbExpected = std::min(cbExpected, cb);
    BYTE* pb = nullptr;
    size_t cbAllocated = cb;
    size_t cbTouched = cb;
    size_t cbSpare = 0;
    size_t cbBroughtIn = 0;
    if (cb >= kMappedFrom) {
        const size_t cbPage = GetPageSize();
        const size_t cbNeeded = (size_t{cbExpected} + cbPage - 1) / cbPage * cbPage;
        size_t cbResident = 0; // the bytes from the mapping's start whose pages are in memory
        MAPPING m = TakeKept(MappingSize(cb));
        if (m.pb) {
            if (m.cbTouched > cbNeeded) {
                cbSpare = m.cbTouched - cbNeeded;
                if (s_cbLiveSpare.fetch_add(cbSpare, std::memory_order_relaxed) + cbSpare > kSpareBytes &&
                    cbSpare > kTouchedSlack) {
                    s_cbLiveSpare.fetch_sub(cbSpare, std::memory_order_relaxed);
                    cbSpare = 0;
                    if (DiscardPages(m.pb + cbNeeded, m.cbTouched - cbNeeded))
                        m.cbTouched = cbNeeded;
                }
            }
            cbTouched = std::max<size_t>(m.cbTouched, cbExpected);
            cbResident = std::min(m.cbTouched, cbNeeded);
        } else {
            // A new mapping is as large as the largest copy so far, so that whatever copy
            // comes next can take it once it is kept (only the pages a copy touches are in
            // memory).
            const size_t cbMapping = MappingSize(std::max<size_t>(cb, s_cbLargest.load(std::memory_order_relaxed)));
            m = MAPPING{static_cast<BYTE*>(MapPages(cbMapping)), cbMapping, 0};
            if (!m.pb)
                throw std::bad_alloc();
            if (cbMapping > s_cbLargest.load(std::memory_order_relaxed))
                s_cbLargest.store(cbMapping, std::memory_order_relaxed);
            cbTouched = cbExpected;
        }
        PopulateFrom(m.pb, cbResident, cbNeeded);
        pb = m.pb;
        cbAllocated = m.cb;
        cbBroughtIn = cbNeeded;
    } else if (cb != 0) {
        pb = new BYTE[cb];
    }
    m_pData = std::unique_ptr<BYTE[], CIPCBlockDataFree>(pb, CIPCBlockDataFree{cbAllocated, cbTouched, cbSpare, cbBroughtIn});
    m_cbData = cb;
    return m_pData.get();
}

void CIPCBlock::TrimKeptMappings() noexcept
{
    TrimKept(kKeptCaughtUp);
}

void CIPCBlock::SetDataSize(ULONG cb) noexcept
{
    m_cbData = cb;
    CIPCBlockDataFree& free = m_pData.get_deleter();
    free.cbTouched = std::max<size_t>(free.cbTouched, cb);
}

void CIPCBlock::BringIn(ULONG cb) noexcept
{
    CIPCBlockDataFree& free = m_pData.get_deleter();
    if (!m_pData || free.cb < kMappedFrom || cb <= free.cbResident)
        return;
    const size_t cbPage = GetPageSize();
    const size_t cbTo = std::min(free.cb, (size_t{cb} + cbPage - 1) / cbPage * cbPage);
    PopulateFrom(m_pData.get(), free.cbResident, cbTo);
    free.cbResident = cbTo;
    free.cbTouched = std::max(free.cbTouched, cbTo);
}

void CIPCBlock::ReleaseKeptMappings() noexcept
{
    TrimKept(0);
}

void CBlockScan::Add(const BYTE* pbData, ULONG ulFrom, ULONG ulTo)
{
    if (ulFrom % 4 != 0)
        m_blWords = false;
    else if (m_blWords)
        m_ulSum += *CalcChecksum(pbData + ulFrom, ulTo - ulFrom, XCHECKSUM_WORD_SUM);
    // A record that ends beyond ulTo waits for the next range.
    while (m_ulNext != NO_MORE && m_ulNext < ulTo && ulTo - m_ulNext >= IPC_RECORD_PREFIX_SIZE) {
        const ULONG cbRecord = LoadLE32(pbData + m_ulNext);
        if (cbRecord < IPC_RECORD_PREFIX_SIZE) {
            m_ulNext = NO_MORE;
            break;
        }
        if (cbRecord > ulTo - m_ulNext)
            break;
        if (m_ulNext - m_ulLastCut >= CUT_SPACING) {
            m_aulCuts.push_back(m_ulNext);
            m_ulLastCut = m_ulNext;
        }
        m_ulNext += cbRecord;
    }
}

void CBlockScan::MoveTo(CIPCBlock& block) noexcept
{
    if (!m_blWords)
        return;
    block.m_blScanned = true;
    block.m_ulWordSum = m_ulSum;
    block.m_aulCuts = std::move(m_aulCuts);
}
