#include "core/LXStringMap.h"

#include <cstring>
#include <new>

LPCWSTR CLXStringMap::Intern(LPCWSTR psz)
{
    if (psz == nullptr || *psz == 0)
        return m_szEmpty;
    size_t cch = 0;
    while (psz[cch] != 0)
        cch++;
    return Intern(psz, cch);
}

LPCWSTR CLXStringMap::Intern(LPCWSTR pch, size_t cch)
{
    for (size_t i = 0; i < cch; i++)
        if (pch[i] == 0) {
            cch = i;
            break;
        }
    if (cch == 0)
        return m_szEmpty;
    const ULONG ulHash = HashKey(pch, cch);
    if (!m_blTables.load(std::memory_order_acquire))
        InitHashTables();
    CShard& shard = ShardOf(ulHash);
    std::lock_guard<std::mutex> lock(shard.m_cs);
    if (CMapData* pmd = GetNodeAt(shard, pch, cch, ulHash)) {
        pmd->m_ulRefs.fetch_add(1, std::memory_order_relaxed);
        return pmd->Text();
    }
    return NewNode(shard, pch, cch, ulHash);
}

void CLXStringMap::InitHashTables()
{
    for (ULONG s = 0; s < m_ulShards; s++) {
        CShard& shard = m_aShards[s];
        std::lock_guard<std::mutex> lock(shard.m_cs);
        if (shard.m_ppmdHashTable == nullptr) {
            shard.m_ppmdHashTable = new CMapData*[shard.m_ulBuckets]();
            shard.m_ulBytes += static_cast<ULONG>(sizeof(CMapData*) * shard.m_ulBuckets);
        }
    }
    m_blTables.store(true, std::memory_order_release);
}

CMapData* CLXStringMap::GetNodeAt(const CShard& shard, LPCWSTR pch, size_t cch, ULONG ulHash) const noexcept
{
    if (shard.m_ppmdHashTable == nullptr)
        return nullptr;
    for (CMapData* pmd = shard.m_ppmdHashTable[BucketOf(shard, ulHash)]; pmd; pmd = pmd->m_pNext) {
        if (pmd->m_ulHash != ulHash)
            continue;
        LPCWSTR pszNode = pmd->Text();
        if (std::memcmp(pszNode, pch, 2 * cch) == 0 && pszNode[cch] == 0)
            return pmd;
    }
    return nullptr;
}

LPCWSTR CLXStringMap::NewNode(CShard& shard, LPCWSTR pch, size_t cch, ULONG ulHash)
{
    if (cch > (0xFFFFFFFFu - sizeof(CMapData)) / 2 - 1)
        throw std::bad_alloc();
    const size_t cbNode = CMapData::NodeSize(cch);
    void* pv = ::operator new(cbNode);
    CMapData* pmd = new (pv) CMapData{nullptr, {1}, ulHash};
    LPWSTR pszText = pmd->Text();
    std::memcpy(pszText, pch, 2 * cch);
    pszText[cch] = 0;
    CMapData*& rpHead = shard.m_ppmdHashTable[BucketOf(shard, ulHash)];
    pmd->m_pNext = rpHead;
    rpHead = pmd;
    shard.m_ulCount++;
    shard.m_ulBytes += static_cast<ULONG>(cbNode);
    if (shard.m_ulCount / 2 > shard.m_ulBuckets)
        GrowHashTable(shard);
    return pszText;
}

void CLXStringMap::GrowHashTable(CShard& shard) noexcept
{
    if (shard.m_ulBuckets > 0x7FFFFFFEu)
        return;
    const ULONG ulBuckets = 2 * shard.m_ulBuckets + 1;
    CMapData** ppmdTable = new (std::nothrow) CMapData*[ulBuckets]();
    if (ppmdTable == nullptr)
        return;
    // Relinking reads every node and writes a slot of the new table, both at random places of
    // a large map: the chain heads a few buckets ahead are fetched early, and once a head is
    // there, the slot that it goes to.
    constexpr ULONG AHEAD_NODE = 16, AHEAD_SLOT = 8;
    for (ULONG i = 0; i < shard.m_ulBuckets; i++) {
        if (i + AHEAD_NODE < shard.m_ulBuckets)
            if (const CMapData* pmdAhead = shard.m_ppmdHashTable[i + AHEAD_NODE])
                __builtin_prefetch(pmdAhead);
        if (i + AHEAD_SLOT < shard.m_ulBuckets)
            if (const CMapData* pmdAhead = shard.m_ppmdHashTable[i + AHEAD_SLOT])
                __builtin_prefetch(&ppmdTable[pmdAhead->m_ulHash / m_ulShards % ulBuckets], 1);
        CMapData* pmd = shard.m_ppmdHashTable[i];
        while (pmd) {
            CMapData* pNext = pmd->m_pNext;
            CMapData*& rpHead = ppmdTable[pmd->m_ulHash / m_ulShards % ulBuckets];
            pmd->m_pNext = rpHead;
            rpHead = pmd;
            pmd = pNext;
        }
    }
    delete[] shard.m_ppmdHashTable;
    shard.m_ppmdHashTable = ppmdTable;
    shard.m_ulBytes += static_cast<ULONG>(sizeof(CMapData*) * (ulBuckets - shard.m_ulBuckets));
    shard.m_ulBuckets = ulBuckets;
}

void CLXStringMap::ReleaseLast(LPCWSTR psz) noexcept
{
    CMapData* pmd = CMapData::FromText(psz);
    size_t cch = 0;
    while (psz[cch] != 0)
        cch++;
    CShard& shard = ShardOf(pmd->m_ulHash);
    std::lock_guard<std::mutex> lock(shard.m_cs);
    if (pmd->m_ulRefs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    CMapData** ppLink = &shard.m_ppmdHashTable[BucketOf(shard, pmd->m_ulHash)];
    while (*ppLink != pmd)
        ppLink = &(*ppLink)->m_pNext;
    *ppLink = pmd->m_pNext;
    shard.m_ulCount--;
    shard.m_ulBytes -= static_cast<ULONG>(CMapData::NodeSize(cch));
    pmd->~CMapData();
    ::operator delete(pmd);
}

void CLXStringMap::RemoveAll() noexcept
{
    m_blTables.store(false, std::memory_order_release);
    for (ULONG s = 0; s < m_ulShards; s++) {
        CShard& shard = m_aShards[s];
        std::lock_guard<std::mutex> lock(shard.m_cs);
        if (shard.m_ppmdHashTable == nullptr)
            continue;
        for (ULONG i = 0; i < shard.m_ulBuckets; i++) {
            CMapData* pmd = shard.m_ppmdHashTable[i];
            while (pmd) {
                CMapData* pNext = pmd->m_pNext;
                pmd->~CMapData();
                ::operator delete(pmd);
                pmd = pNext;
            }
        }
        delete[] shard.m_ppmdHashTable;
        shard.m_ppmdHashTable = nullptr;
        shard.m_ulCount = 0;
        shard.m_ulBytes = 0;
    }
}

ULONG CLXStringMap::GetBucketCount() const
{
    ULONG ul = 0;
    for (ULONG s = 0; s < m_ulShards; s++) {
        std::lock_guard<std::mutex> lock(m_aShards[s].m_cs);
        ul += m_aShards[s].m_ulBuckets;
    }
    return ul;
}

ULONG CLXStringMap::GetCount() const
{
    ULONG ul = 0;
    for (ULONG s = 0; s < m_ulShards; s++) {
        std::lock_guard<std::mutex> lock(m_aShards[s].m_cs);
        ul += m_aShards[s].m_ulCount;
    }
    return ul;
}

ULONG CLXStringMap::GetByteCount() const
{
    ULONG ul = 0;
    for (ULONG s = 0; s < m_ulShards; s++) {
        std::lock_guard<std::mutex> lock(m_aShards[s].m_cs);
        ul += m_aShards[s].m_ulBytes;
    }
    return ul;
}
