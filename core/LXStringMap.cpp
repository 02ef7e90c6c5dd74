#include "core/LXStringMap.h"

#include "core/ByteOrder.h"
#include "core/SmallBlockHeap.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

std::uint64_t* NewSlots(size_t cSlots) noexcept
{
    void* pv = ::operator new(cSlots * sizeof(std::uint64_t), std::align_val_t{64}, std::nothrow);
    if (pv != nullptr)
        std::memset(pv, 0, cSlots * sizeof(std::uint64_t));
    return static_cast<std::uint64_t*>(pv);
}

void DeleteSlots(std::uint64_t* pSlots) noexcept
{
    if (pSlots != nullptr)
        ::operator delete(pSlots, std::align_val_t{64});
}

} // namespace

LPCWSTR CLXStringMap::Intern(LPCWSTR psz)
{
    if (psz == nullptr || *psz == 0)
        return m_szEmpty;
    size_t cch = 0;
    while (psz[cch] != 0)
        cch++;
    return InternUnits(psz, cch);
}

LPCWSTR CLXStringMap::Intern(LPCWSTR pch, size_t cch)
{
    for (size_t i = 0; i < cch; i++)
        if (pch[i] == 0) {
            cch = i;
            break;
        }
    return InternUnits(pch, cch);
}

LPCWSTR CLXStringMap::InternUnits(LPCWSTR pch, size_t cch)
{
    if (cch == 0)
        return m_szEmpty;
    return InternHashed(pch, cch, HashKey(pch, cch));
}

CMapData* CLXStringMap::MakeNode(LPCWSTR pch, size_t cch, size_t& cbNode)
{
    if (cch > (0xFFFFFFFFu - sizeof(CMapData)) / 2 - 8)
        throw std::bad_alloc();
    cbNode = CMapData::NodeSize(cch);
    void* pv = CSmallBlockHeap::AllocInRange(cbNode);
    CMapData* const pmd = new (pv) CMapData{{1}};
    LPWSTR const psz = pmd->Text();
    std::memcpy(psz, pch, 2 * cch);
    // The units after the NUL up to the rounded size are zero too (a word-wise length scan
    // reads them).
    std::memset(psz + cch, 0, cbNode - sizeof(CMapData) - 2 * cch);
    return pmd;
}

void CLXStringMap::FreeNode(CMapData* pmd, size_t cbNode) noexcept
{
    pmd->~CMapData();
    CSmallBlockHeap::FreeInRange(pmd, cbNode);
}

LPCWSTR CLXStringMap::FindOrInsertLocked(CShard& shard, ULONG ulMixed, CMapData* pmdNew, size_t cch, size_t cbNode,
                                         bool& rblInserted)
{
    rblInserted = false;
    const SLOT tag = TagOf(ulMixed);
    LPCWSTR const pch = pmdNew->Text();
    size_t mask = (size_t{1} << shard.m_ulShift) - 1;
    size_t i = HomeOf(ulMixed, shard.m_ulShift);
    // An entry can be the text only when its tag and its distance from home match ours.
    for (size_t cDist = 0;; cDist++, i = (i + 1) & mask) {
        const SLOT slot = shard.m_pSlots[i];
        if (slot == 0)
            break;
        if ((slot & ~ADDR_MASK) != (tag << TAG_SHIFT | SLOT{cDist < DIST_MAX ? cDist : DIST_MAX} << DIST_SHIFT))
            continue;
        CMapData* pmd = NodeOf(slot);
        LPCWSTR pszNode = pmd->Text();
        if (TextEquals(pszNode, pch, cch)) {
            pmd->m_ulRefs.fetch_add(1, std::memory_order_relaxed);
            return pszNode;
        }
    }
    // Not there: it goes into the first empty slot from home, after a growth when the part
    // would be more than four fifths full. At least one slot stays empty, so that every probe
    // ends.
    const size_t cSlots = size_t{1} << shard.m_ulShift;
    if ((size_t{shard.m_ulCount} + 1) * 5 > cSlots * 4) {
        if (GrowHashTable(shard)) {
            mask = (size_t{1} << shard.m_ulShift) - 1;
            i = HomeOf(ulMixed, shard.m_ulShift);
            while (shard.m_pSlots[i] != 0)
                i = (i + 1) & mask;
        } else if (size_t{shard.m_ulCount} + 2 > cSlots) {
            return nullptr;
        }
    }
    shard.m_pSlots[i] = MakeSlot(pmdNew, (i - HomeOf(ulMixed, shard.m_ulShift)) & mask, tag);
    shard.m_ulCount++;
    shard.m_ulBytes += static_cast<ULONG>(cbNode);
    rblInserted = true;
    return pch;
}

LPCWSTR CLXStringMap::InternHashed(LPCWSTR pch, size_t cch, ULONG ulHash)
{
    if (!m_blTables.load(std::memory_order_acquire))
        InitHashTables();
    const ULONG ulMixed = Mix(ulHash);
    CShard& shard = ShardOf(ulMixed);
    // The home slot is asked for early, so that its line comes in while the node is made.
    PrefetchHome(shard, ulMixed);

    // The node for a new text is made before the part's lock is taken, so that the lock is
    // held for the lookup and the insertion alone (an allocation may wait for the heap's
    // class lock or bring pages in); a text found in the map gives it back.
    size_t cbNode = 0;
    CMapData* const pmdNew = MakeNode(pch, cch, cbNode);
    LPCWSTR pszText;
    bool blInserted;
    {
        std::lock_guard<CShardLock> lock(shard.m_cs);
        pszText = FindOrInsertLocked(shard, ulMixed, pmdNew, cch, cbNode, blInserted);
    }
    if (blInserted)
        return pszText;
    // Found (or no room for it): the new node goes.
    FreeNode(pmdNew, cbNode);
    if (pszText == nullptr)
        throw std::bad_alloc();
    return pszText;
}

void CLXStringMap::InternMany(CBatchText* pTexts, size_t n)
{
    if (n == 0)
        return;
    if (!m_blTables.load(std::memory_order_acquire))
        InitHashTables();
    // Each text's node is made and its slot asked for first; then the texts go part by part.
    struct CWork {
        ULONG ulMixed;
        ULONG ulShard;
        CMapData* pmd; // the node made; null for the empty text and once it is the map's
        size_t cbNode;
    };
    std::vector<CWork> aWork(n);
    std::vector<std::uint32_t> aOrder(n);
    ULONG aulStart[SHARDS + 1] = {};
    auto freeNodes = [&](size_t cMade) noexcept {
        for (size_t j = 0; j < cMade; j++)
            if (aWork[j].pmd != nullptr)
                FreeNode(aWork[j].pmd, aWork[j].cbNode);
    };
    for (size_t i = 0; i < n; i++) {
        CWork& w = aWork[i];
        w.pmd = nullptr;
        w.ulShard = 0;
        pTexts[i].pszText = m_szEmpty;
        if (pTexts[i].cch == 0)
            continue;
        w.ulMixed = Mix(HashKey(pTexts[i].pch, pTexts[i].cch));
        w.ulShard = (w.ulMixed >> HASH_BITS) & (m_ulShards - 1);
        PrefetchHome(m_aShards[w.ulShard], w.ulMixed);
        try {
            w.pmd = MakeNode(pTexts[i].pch, pTexts[i].cch, w.cbNode);
        } catch (...) {
            freeNodes(i);
            throw;
        }
        aulStart[w.ulShard + 1]++;
    }
    for (ULONG s = 0; s < SHARDS; s++)
        aulStart[s + 1] += aulStart[s];
    {
        ULONG aulNext[SHARDS];
        std::memcpy(aulNext, aulStart, sizeof aulNext);
        for (size_t i = 0; i < n; i++)
            if (aWork[i].pmd != nullptr)
                aOrder[aulNext[aWork[i].ulShard]++] = static_cast<std::uint32_t>(i);
    }
    bool blFull = false;
    for (ULONG s = 0; s < SHARDS && !blFull; s++) {
        if (aulStart[s] == aulStart[s + 1])
            continue;
        CShard& shard = m_aShards[s];
        std::lock_guard<CShardLock> lock(shard.m_cs);
        for (ULONG k = aulStart[s]; k < aulStart[s + 1]; k++) {
            CWork& w = aWork[aOrder[k]];
            bool blInserted;
            LPCWSTR const pszText = FindOrInsertLocked(shard, w.ulMixed, w.pmd, pTexts[aOrder[k]].cch, w.cbNode, blInserted);
            if (pszText == nullptr) {
                blFull = true;
                break;
            }
            pTexts[aOrder[k]].pszText = pszText;
            if (blInserted)
                w.pmd = nullptr; // the map's now
        }
    }
    // The nodes of texts found (and those not placed) go.
    freeNodes(n);
    if (blFull) {
        for (size_t i = 0; i < n; i++) {
            Release(pTexts[i].pszText);
            pTexts[i].pszText = nullptr;
        }
        throw std::bad_alloc();
    }
}

void CLXStringMap::InitHashTables()
{
    for (ULONG s = 0; s < m_ulShards; s++) {
        CShard& shard = m_aShards[s];
        std::lock_guard<CShardLock> lock(shard.m_cs);
        if (shard.m_pSlots == nullptr) {
            const size_t cSlots = size_t{1} << shard.m_ulShift;
            __atomic_store_n(&shard.m_pSlots, NewSlots(cSlots), __ATOMIC_RELAXED);
            if (shard.m_pSlots == nullptr)
                throw std::bad_alloc();
            shard.m_ulBytes += static_cast<ULONG>(sizeof(SLOT) * cSlots);
        }
    }
    m_blTables.store(true, std::memory_order_release);
}

size_t CLXStringMap::DistanceAt(const CShard& shard, size_t i) noexcept
{
    const SLOT slot = shard.m_pSlots[i];
    const size_t cDist = (slot >> DIST_SHIFT) & DIST_MAX;
    if (cDist < DIST_MAX)
        return cDist;
    const size_t mask = (size_t{1} << shard.m_ulShift) - 1;
    return (i - HomeOfSlot(slot, shard.m_ulShift)) & mask;
}

bool CLXStringMap::GrowHashTable(CShard& shard) noexcept
{
    if (shard.m_ulShift >= MAX_SHIFT)
        return false;
    const ULONG ulShift = shard.m_ulShift;
    const size_t cOld = size_t{1} << ulShift, cNew = cOld << 1;
    SLOT* pNew = NewSlots(cNew);
    if (pNew == nullptr)
        return false;
    const size_t maskNew = cNew - 1;
    // The new home follows from the slot's hash; no node is read.
    for (size_t i = 0; i < cOld; i++) {
        const SLOT slot = shard.m_pSlots[i];
        if (slot != 0)
            PlaceSlot(pNew, maskNew, HomeOfSlot(slot, ulShift + 1), slot);
    }
    DeleteSlots(shard.m_pSlots);
    // Stored atomically: the early look of InternHashed reads the two without the lock.
    __atomic_store_n(&shard.m_pSlots, pNew, __ATOMIC_RELAXED);
    shard.m_ulBytes += static_cast<ULONG>(sizeof(SLOT) * (cNew - cOld));
    __atomic_store_n(&shard.m_ulShift, ulShift + 1, __ATOMIC_RELAXED);
    return true;
}

void CLXStringMap::PlaceSlot(SLOT* pNew, size_t mask, size_t iHome, SLOT slot) noexcept
{
    size_t j = iHome;
    while (pNew[j] != 0)
        j = (j + 1) & mask;
    const size_t cDist = (j - iHome) & mask;
    pNew[j] = (slot & ~(SLOT{DIST_MAX} << DIST_SHIFT)) | SLOT{cDist < DIST_MAX ? cDist : DIST_MAX} << DIST_SHIFT;
}

bool CLXStringMap::ShrinkHashTable(CShard& shard) noexcept
{
    const ULONG ulShift = shard.m_ulShift;
    const size_t cOld = size_t{1} << ulShift, cNew = cOld >> 1;
    SLOT* pNew = NewSlots(cNew);
    if (pNew == nullptr)
        return false;
    const size_t maskNew = cNew - 1;
    for (size_t i = 0; i < cOld; i++) {
        const SLOT slot = shard.m_pSlots[i];
        if (slot != 0)
            PlaceSlot(pNew, maskNew, HomeOfSlot(slot, ulShift - 1), slot);
    }
    DeleteSlots(shard.m_pSlots);
    __atomic_store_n(&shard.m_pSlots, pNew, __ATOMIC_RELAXED);
    shard.m_ulBytes -= static_cast<ULONG>(sizeof(SLOT) * (cOld - cNew));
    __atomic_store_n(&shard.m_ulShift, ulShift - 1, __ATOMIC_RELAXED);
    return true;
}

void CLXStringMap::EraseAt(CShard& shard, size_t i) noexcept
{
    // Backward shift: an entry after the hole moves into it when its home is not after the
    // hole (its distance reaches back to it); the run ends at an empty slot.
    const size_t mask = (size_t{1} << shard.m_ulShift) - 1;
    size_t iHole = i;
    for (size_t j = (i + 1) & mask; shard.m_pSlots[j] != 0; j = (j + 1) & mask) {
        const size_t cDist = DistanceAt(shard, j);
        const size_t cBack = (j - iHole) & mask;
        if (cDist < cBack)
            continue;
        const size_t cNewDist = cDist - cBack;
        shard.m_pSlots[iHole] = (shard.m_pSlots[j] & ~(SLOT{DIST_MAX} << DIST_SHIFT)) |
                                SLOT{cNewDist < DIST_MAX ? cNewDist : DIST_MAX} << DIST_SHIFT;
        iHole = j;
    }
    shard.m_pSlots[iHole] = 0;
}

bool CLXStringMap::TextEquals(LPCWSTR pszNode, LPCWSTR pch, size_t cch) noexcept
{
    // The node's text may be shorter than cch (texts of one hash): it is read no further than
    // its first difference from pch, which holds no NUL, so at the latest its NUL. The text
    // starts 4 bytes into the node: its first two units are compared alone, then whole words
    // of the node at multiples of 8, each only after the units before it matched (held no
    // NUL), so that it lies inside the node, whose text is padded with NULs to its end.
    if (cch < 2)
        return cch == 0 ? pszNode[0] == 0 : pszNode[0] == pch[0] && pszNode[1] == 0;
    if (pszNode[0] != pch[0] || pszNode[1] != pch[1])
        return false;
    size_t i = 2;
    for (; i + 4 <= cch; i += 4) {
        std::uint64_t vNode, vKey;
        std::memcpy(&vNode, pszNode + i, sizeof vNode);
        std::memcpy(&vKey, pch + i, sizeof vKey);
        if (vNode != vKey)
            return false;
    }
    for (; i < cch; i++)
        if (pszNode[i] != pch[i])
            return false;
    return pszNode[cch] == 0;
}

size_t CLXStringMap::TextLength(LPCWSTR psz) noexcept
{
    // A node's text starts 4 bytes into the node and is padded with NULs to its rounded size,
    // so whole words of the node (from the text's third unit on) up to the one holding the
    // NUL lie inside the node.
    if (psz[0] == 0)
        return 0;
    if (psz[1] == 0)
        return 1;
    const BYTE* pb = reinterpret_cast<const BYTE*>(psz);
    size_t cb = 4;
    for (;; cb += 8) {
        std::uint64_t v;
        std::memcpy(&v, pb + cb, sizeof v);
        if (HasZeroUnit16(v))
            break;
    }
    size_t cch = cb / 2;
    while (psz[cch] != 0)
        cch++;
    return cch;
}

void CLXStringMap::ReleaseLast(LPCWSTR psz) noexcept
{
    CMapData* pmd = CMapData::FromText(psz);
    const size_t cch = TextLength(psz);
    const size_t cbNode = CMapData::NodeSize(cch);
    const ULONG ulMixed = Mix(HashKey(psz, cch));
    CShard& shard = ShardOf(ulMixed);
    std::lock_guard<CShardLock> lock(shard.m_cs);
    if (pmd->m_ulRefs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const size_t mask = (size_t{1} << shard.m_ulShift) - 1;
    const SLOT addr = MakeSlot(pmd, 0, 0);
    size_t i = HomeOf(ulMixed, shard.m_ulShift);
    while ((shard.m_pSlots[i] & ADDR_MASK) != addr)
        i = (i + 1) & mask;
    EraseAt(shard, i);
    shard.m_ulCount--;
    shard.m_ulBytes -= static_cast<ULONG>(cbNode);
    if (shard.m_ulShift > m_ulFirstShift && size_t{shard.m_ulCount} * 4 < (size_t{1} << shard.m_ulShift))
        ShrinkHashTable(shard); // without memory for the smaller slots the part stays as it is
    pmd->~CMapData();
    CSmallBlockHeap::FreeInRange(pmd, cbNode);
}

void CLXStringMap::RemoveAll() noexcept
{
    m_blTables.store(false, std::memory_order_release);
    for (ULONG s = 0; s < m_ulShards; s++) {
        CShard& shard = m_aShards[s];
        std::lock_guard<CShardLock> lock(shard.m_cs);
        if (shard.m_pSlots == nullptr)
            continue;
        const size_t cSlots = size_t{1} << shard.m_ulShift;
        for (size_t i = 0; i < cSlots; i++)
            if (shard.m_pSlots[i] != 0) {
                CMapData* pmd = NodeOf(shard.m_pSlots[i]);
                const size_t cbNode = CMapData::NodeSize(TextLength(pmd->Text()));
                pmd->~CMapData();
                CSmallBlockHeap::FreeInRange(pmd, cbNode);
            }
        DeleteSlots(shard.m_pSlots);
        shard.m_pSlots = nullptr;
        shard.m_ulCount = 0;
        shard.m_ulBytes = 0;
    }
}

ULONG CLXStringMap::GetBucketCount() const
{
    ULONG ul = 0;
    for (ULONG s = 0; s < m_ulShards; s++) {
        std::lock_guard<CShardLock> lock(m_aShards[s].m_cs);
        ul += ULONG{1} << m_aShards[s].m_ulShift;
    }
    return ul;
}

ULONG CLXStringMap::GetCount() const
{
    ULONG ul = 0;
    for (ULONG s = 0; s < m_ulShards; s++) {
        std::lock_guard<CShardLock> lock(m_aShards[s].m_cs);
        ul += m_aShards[s].m_ulCount;
    }
    return ul;
}

ULONG CLXStringMap::GetByteCount() const
{
    ULONG ul = 0;
    for (ULONG s = 0; s < m_ulShards; s++) {
        std::lock_guard<CShardLock> lock(m_aShards[s].m_cs);
        ul += m_aShards[s].m_ulBytes;
    }
    return ul;
}
