#include "server/BatchEncodings.h"

#include "core/ByteOrder.h"
#include "core/XScrambler.h"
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

template <class FN>
ULONG CBatchEncodings::WriteFrom(BYTE bFormat, ULONG ulVersion, const CLXPtrArray<CLogMsg>& aplm, ULONG ulCount,
                                 const CMessageBatchRef& paplmHolder, ULONG ulStreamSize, FN&& fnWrite)
{
    const CLogMsg* plmFirst = aplm[0];
    // The encodings begun at the same message first (one may have diverged from this
    // connection's selection), then a new one.
    for (size_t i = 0;; i++) {
        SLOT* pslot = ClaimMatching(i, bFormat, ulVersion, ulStreamSize, plmFirst);
        const bool blNew = !pslot;
        if (blNew && !(pslot = ClaimNew(bFormat, ulVersion, ulStreamSize, plmFirst)))
            return 0;
        ULONG ulServed = 0;
        ULONG ulWritten = 0;
        bool blKeep = false;
        try {
            std::lock_guard<std::mutex> lock(pslot->m_mtxSlot);
            ulServed = Serve(*pslot, aplm, ulCount, paplmHolder, ulStreamSize);
            if (ulServed != 0)
                ulWritten = fnWrite(*pslot, ulServed, blKeep);
        } catch (...) {
            Leave(*pslot);
            throw;
        }
        if (!blKeep)
            Leave(*pslot);
        if (ulServed != 0 || blNew)
            return ulWritten;
    }
}

ULONG CBatchEncodings::Write(CXStream& rxtrm, const CLXPtrArray<CLogMsg>& aplm, ULONG ulCount,
                             const CMessageBatchRef& paplmHolder, ULONG ulStreamSize)
{
    return WriteFrom(rxtrm.GetFormat(), rxtrm.GetVersion(), aplm, ulCount, paplmHolder, ulStreamSize,
                     [&](SLOT& slot, ULONG ulServed, bool&) {
                         const ULONG cb = slot.aulEnd[ulServed - 1];
                         rxtrm.Reserve(cb);
                         std::memcpy(rxtrm.Alloc(cb), slot.xtrm.GetBody(), cb);
                         rxtrm.WriteULONGAt(0, ulServed);
                         return ulServed;
                     });
}

void CBatchEncodings::CSealedBatch::Release() noexcept
{
    if (m_pslot)
        m_pOwner->Leave(*m_pslot);
    m_pslot = nullptr;
    m_pOwner = nullptr;
}

ULONG CBatchEncodings::WriteSealed(CSealedBatch& rbatch, const XHEADER& xhdrStream, const CLXPtrArray<CLogMsg>& aplm,
                                   ULONG ulCount, const CMessageBatchRef& paplmHolder, ULONG ulStreamSize,
                                   const std::function<GUID(ULONG)>& fnPosition)
{
    rbatch.Release();
    return WriteFrom(xhdrStream.bFormat, xhdrStream.ulVersion, aplm, ulCount, paplmHolder, ulStreamSize,
                     [&](SLOT& slot, ULONG ulServed, bool& rblKeep) -> ULONG {
                         if (!Seal(slot, ulServed, xhdrStream, fnPosition(ulServed), rbatch))
                             return 0;
                         // The connection sends from the encoding: it stays claimed until then.
                         rbatch.m_pOwner = this;
                         rbatch.m_pslot = &slot;
                         rblKeep = true;
                         return ulServed;
                     });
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
        // No connection holds the slot but this one: nothing is sent from it.
        Empty(slot, false);
        slot.xtrm.Reuse(XTYPE_MESSAGES, slot.bFormat, slot.ulVersion, ulStreamSize + BATCH_SLACK);
        slot.xtrm.Reserve(ulStreamSize + BATCH_SLACK);
        slot.xtrm.WriteULONG(0);
        const ULONG cbRoom = ulStreamSize + BATCH_SLACK;
        if (slot.cbSealedRoom != cbRoom) {
            slot.abSealed.reset();
            slot.cbSealedRoom = 0;
            slot.abSealed = std::make_unique_for_overwrite<BYTE[]>(cbRoom);
            slot.cbSealedRoom = cbRoom;
        }
        slot.blReset = false;
        slot.blBroken = false;
    }
    if (slot.blBroken)
        return 0;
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
                SealTo(slot, slot.xtrm.GetSize() / 4);
                slot.aulSum.push_back(slot.ulSum);
                slot.aplm.Add(aplm[ulMatched]);
                slot.blFull = slot.xtrm.GetSize() >= ulStreamSize;
                ulMatched++;
            }
        } catch (...) {
            // A record may be cut short, and other connections may still send from the
            // encoding: it serves nothing more until it is reset, which waits until no
            // connection holds it.
            slot.blBroken = true;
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
        std::vector<ULONG>().swap(slot.aulSum);
        std::vector<CMessageBatchRef>().swap(slot.apaplmHolders);
        slot.xtrm.Clear();
        slot.abSealed.reset();
        slot.cbSealedRoom = 0;
    } else {
        slot.aplm.RemoveHead(slot.aplm.GetSize());
        slot.aulEnd.clear();
        slot.aulSum.clear();
        slot.apaplmHolders.clear();
    }
    slot.blFull = false;
    slot.cSealedWords = 2;
    slot.cSummedWords = 1;
    slot.ulSum = 0;
}

void CBatchEncodings::SealTo(SLOT& slot, ULONG cWords) noexcept
{
    const BYTE* const pb = slot.xtrm.GetBody();
    if (cWords > slot.cSummedWords) {
        slot.ulSum += *CalcChecksum(pb + 4 * static_cast<size_t>(slot.cSummedWords), 4 * (cWords - slot.cSummedWords),
                                    XCHECKSUM_WORD_SUM);
        slot.cSummedWords = cWords;
    }
    // Word k's key comes from the plain word k - 1; a record larger than the room ends the
    // scrambled words, and the batches that reach beyond them are copied.
    const ULONG cTo = std::min(cWords, slot.cbSealedRoom / 4);
    if (cTo > slot.cSealedWords) {
        const size_t off = 4 * static_cast<size_t>(slot.cSealedWords);
        ScrambleWords4(slot.abSealed.get() + off, pb + off, cTo - slot.cSealedWords, LoadLE32(pb + off - 4));
        slot.cSealedWords = cTo;
    }
}

bool CBatchEncodings::Seal(SLOT& slot, ULONG ulServed, const XHEADER& xhdrStream, const GUID& guidPosition,
                           CSealedBatch& rbatch) noexcept
{
    const ULONG cbServed = slot.aulEnd[ulServed - 1]; // the count and the records
    const ULONG cWhole = cbServed / 4;
    if (cWhole < 2 || cWhole > slot.cSealedWords)
        return false;
    const BYTE* const pb = slot.xtrm.GetBody();
    // The body's end as CXStream::Seal makes it: the records' last bytes, the position, and
    // the pad, which is the first bytes of the padded size.
    const ULONG cbBody = cbServed + 16;
    const ULONG cbPad = (4 - cbBody % 4) % 4;
    const ULONG cbTotal = cbBody + cbPad;
    const ULONG cbRest = cbServed - 4 * cWhole;
    BYTE abTail[sizeof rbatch.m_abTail];
    std::memcpy(abTail, pb + 4 * static_cast<size_t>(cWhole), cbRest);
    CXStream::StoreGUID(abTail + cbRest, guidPosition);
    std::memcpy(abTail + cbRest + 16, &cbTotal, cbPad);
    const ULONG cbTail = cbTotal - 4 * cWhole;
    BYTE abHead[sizeof rbatch.m_abHead];
    StoreBE32(abHead, ulServed);
    std::memcpy(abHead + 4, pb + 4, 4);
    ScrambleWords4(rbatch.m_abHead, abHead, 2, cbTotal / 4);
    ScrambleWords4(rbatch.m_abTail, abTail, cbTail / 4, LoadLE32(pb + 4 * static_cast<size_t>(cWhole - 1)));
    rbatch.m_xhdr = xhdrStream;
    rbatch.m_xhdr.ulSize = cbTotal;
    rbatch.m_xhdr.ulChecksum = LoadLE32(abHead) + slot.aulSum[ulServed - 1] + *CalcChecksum(abTail, cbTail, XCHECKSUM_WORD_SUM);
    rbatch.m_xhdr.usEncryptionType = ENCRYPTION_TYPE_4BYTE;
    rbatch.m_xhdr.SetComplements();
    rbatch.m_apieces[0] = {rbatch.m_abHead, sizeof rbatch.m_abHead};
    rbatch.m_apieces[1] = {slot.abSealed.get() + 8, 4 * static_cast<size_t>(cWhole) - 8};
    rbatch.m_apieces[2] = {rbatch.m_abTail, cbTail};
    return true;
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
