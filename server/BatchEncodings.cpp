#include "server/BatchEncodings.h"

#include "core/XTypes.h"

#include <algorithm>
#include <cstring>

namespace {
// Room for a batch: the stream size and a last message that passes it.
constexpr size_t BATCH_SLACK = 65536;
} // namespace

CBatchEncodings::CBatchEncodings()
{
    for (std::unique_ptr<SLOT>& pslot : m_apSlots) {
        pslot = std::make_unique<SLOT>();
        // The strings of an encoding are those of its messages, which it holds until the
        // stream is reused for the next key or cleared.
        pslot->xtrm.SetStringsHeldByCaller(TRUE);
    }
}

CBatchEncodings::~CBatchEncodings() = default;

CBatchEncodings& CBatchEncodings::Instance()
{
    static CBatchEncodings* const s_p = new CBatchEncodings;
    return *s_p;
}

void CBatchEncodings::AddSharer() noexcept
{
    m_nSharers.fetch_add(1, std::memory_order_relaxed);
}

void CBatchEncodings::RemoveSharer() noexcept
{
    if (m_nSharers.fetch_sub(1, std::memory_order_relaxed) <= 2)
        ReleaseAll();
}

ULONG CBatchEncodings::Write(CXStream& rxtrm, const CLXPtrArray<CLogMsg>& aplm, ULONG ulCount,
                             const CMessageBatchRef& paplmHolder, ULONG ulStreamSize)
{
    const BYTE bFormat = rxtrm.GetFormat();
    const ULONG ulVersion = rxtrm.GetVersion();
    const CLogMsg* plmFirst = aplm[0];
    // The encodings begun at the same message first (one may have diverged from this
    // connection's selection), then a new one.
    for (size_t i = 0;; i++) {
        SLOT* pslot = ClaimMatching(i, bFormat, ulVersion, ulStreamSize, plmFirst);
        const bool blNew = !pslot;
        if (blNew && !(pslot = ClaimNew(bFormat, ulVersion, ulStreamSize, plmFirst)))
            return 0;
        ULONG ulServed = 0;
        try {
            std::lock_guard<std::mutex> lock(pslot->m_mtxSlot);
            ulServed = Serve(*pslot, aplm, ulCount, paplmHolder, ulStreamSize);
            if (ulServed != 0) {
                const ULONG cb = pslot->aulEnd[ulServed - 1];
                rxtrm.Reserve(cb);
                std::memcpy(rxtrm.Alloc(cb), pslot->xtrm.GetBody(), cb);
                rxtrm.WriteULONGAt(0, ulServed);
            }
        } catch (...) {
            Leave(*pslot);
            throw;
        }
        Leave(*pslot);
        if (ulServed != 0 || blNew)
            return ulServed;
    }
}

CBatchEncodings::SLOT* CBatchEncodings::ClaimMatching(size_t& ri, BYTE bFormat, ULONG ulVersion,
                                                      ULONG ulStreamSize, const CLogMsg* plmFirst)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    for (; ri < SLOTS; ri++) {
        SLOT& slot = *m_apSlots[ri];
        if (slot.plmFirst == plmFirst && slot.bFormat == bFormat && slot.ulVersion == ulVersion &&
            slot.ulStreamSize == ulStreamSize) {
            slot.nUsers++;
            return &slot;
        }
    }
    return nullptr;
}

CBatchEncodings::SLOT* CBatchEncodings::ClaimNew(BYTE bFormat, ULONG ulVersion, ULONG ulStreamSize,
                                                 const CLogMsg* plmFirst)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    SLOT* pslotOut = nullptr;
    for (const std::unique_ptr<SLOT>& pslot : m_apSlots) {
        if (pslot->nUsers != 0)
            continue;
        if (!pslot->plmFirst) {
            pslotOut = pslot.get();
            break;
        }
        if (!pslotOut || pslot->tpUsed < pslotOut->tpUsed)
            pslotOut = pslot.get();
    }
    if (!pslotOut)
        return nullptr;
    // No connection holds the slot's lock or can take it before this one: the encoding's
    // fields may be set here.
    pslotOut->nUsers = 1;
    pslotOut->bFormat = bFormat;
    pslotOut->ulVersion = ulVersion;
    pslotOut->ulStreamSize = ulStreamSize;
    pslotOut->plmFirst = plmFirst;
    pslotOut->blReset = true;
    return pslotOut;
}

void CBatchEncodings::Leave(SLOT& slot) noexcept
{
    std::lock_guard<std::mutex> lock(m_mtx);
    slot.nUsers--;
    slot.tpUsed = Clock::now();
}

ULONG CBatchEncodings::Serve(SLOT& slot, const CLXPtrArray<CLogMsg>& aplm, ULONG ulCount,
                             const CMessageBatchRef& paplmHolder, ULONG ulStreamSize)
{
    if (slot.blReset) {
        Empty(slot, false);
        slot.xtrm.Reuse(XTYPE_MESSAGES, slot.bFormat, slot.ulVersion, ulStreamSize + BATCH_SLACK);
        slot.xtrm.Reserve(ulStreamSize + BATCH_SLACK);
        slot.xtrm.WriteULONG(0);
        slot.blReset = false;
    }
    const ULONG ulQueued = std::min(ulCount, aplm.GetSize());
    ULONG ulHeld = slot.aplm.GetSize();
    ULONG ulMatched = 0;
    while (ulMatched < ulHeld && ulMatched < ulQueued && slot.aplm[ulMatched] == aplm[ulMatched])
        ulMatched++;
    if (ulMatched == ulHeld && ulMatched < ulQueued && !slot.blFull) {
        // The queue goes on where the encoding ends: the next records, by the batch's rule.
        try {
            // The messages it adds are kept by the array that holds them for the connection.
            if (slot.apaplmHolders.empty() || slot.apaplmHolders.back() != paplmHolder)
                slot.apaplmHolders.push_back(paplmHolder);
            while (ulMatched < ulQueued && !slot.blFull) {
                // Room for what a batch may still take, growing geometrically: a queue of a
                // whole backlog would otherwise leave the slot with room for all of it.
                if (slot.aplm.GetSize() == slot.aplm.GetAllocatedSize())
                    slot.aplm.ReserveForAppend(std::min<ULONG>(ulQueued - ulMatched, slot.aplm.GetSize() + 256));
                aplm[ulMatched]->Write(slot.xtrm, CLogMsg::formServer);
                slot.aulEnd.push_back(slot.xtrm.GetSize());
                slot.aplm.Add(aplm[ulMatched]);
                slot.blFull = slot.xtrm.GetSize() >= ulStreamSize;
                ulMatched++;
            }
        } catch (...) {
            // A record may be cut short: the encoding starts over at its next use.
            slot.blReset = true;
            throw;
        }
        ulHeld = ulMatched;
    }
    // The encoding is this connection's batch when it holds the whole queue's front up to
    // where the batch ends: all of the queue, or all of a batch that reached the size.
    if (ulMatched == ulQueued || (ulMatched == ulHeld && slot.blFull))
        return ulMatched;
    return 0;
}

void CBatchEncodings::Empty(SLOT& slot, bool blFree) noexcept
{
    if (blFree) {
        slot.aplm.RemoveAll();
        std::vector<ULONG>().swap(slot.aulEnd);
        std::vector<CMessageBatchRef>().swap(slot.apaplmHolders);
        slot.xtrm.Clear();
    } else {
        slot.aplm.RemoveHead(slot.aplm.GetSize());
        slot.aulEnd.clear();
        slot.apaplmHolders.clear();
    }
    slot.blFull = false;
}

void CBatchEncodings::ReleaseIdle() noexcept
{
    std::lock_guard<std::mutex> lock(m_mtx);
    const Clock::time_point tpBefore = Clock::now() - std::chrono::milliseconds(IDLE_MS);
    for (const std::unique_ptr<SLOT>& pslot : m_apSlots) {
        // Unused: no connection holds the slot's lock or can take it meanwhile.
        if (pslot->nUsers == 0 && pslot->plmFirst && pslot->tpUsed < tpBefore) {
            pslot->plmFirst = nullptr;
            pslot->blReset = true;
            Empty(*pslot, true);
        }
    }
}

void CBatchEncodings::ReleaseAll() noexcept
{
    std::lock_guard<std::mutex> lock(m_mtx);
    for (const std::unique_ptr<SLOT>& pslot : m_apSlots) {
        if (pslot->nUsers == 0 && (pslot->plmFirst || pslot->xtrm.GetCapacity() != 0)) {
            pslot->plmFirst = nullptr;
            pslot->blReset = true;
            Empty(*pslot, true);
        }
    }
}
