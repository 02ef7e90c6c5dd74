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
    std::lock_guard<std::mutex> lock(m_cs);
    if (CMapData* pmd = GetNodeAt(pch, cch, ulHash)) {
        pmd->m_ulRefs.fetch_add(1, std::memory_order_relaxed);
        return pmd->Text();
    }
    return NewNode(pch, cch, ulHash);
}

void CLXStringMap::InitHashTable()
{
    m_ppmdHashTable = new CMapData*[m_ulBuckets]();
    m_ulBytes += static_cast<ULONG>(sizeof(CMapData*) * m_ulBuckets);
}

CMapData* CLXStringMap::GetNodeAt(LPCWSTR pch, size_t cch, ULONG ulHash) const noexcept
{
    if (m_ppmdHashTable == nullptr)
        return nullptr;
    for (CMapData* pmd = m_ppmdHashTable[ulHash % m_ulBuckets]; pmd; pmd = pmd->m_pNext) {
        if (pmd->m_ulHash != ulHash)
            continue;
        LPCWSTR pszNode = pmd->Text();
        if (std::memcmp(pszNode, pch, 2 * cch) == 0 && pszNode[cch] == 0)
            return pmd;
    }
    return nullptr;
}

LPCWSTR CLXStringMap::NewNode(LPCWSTR pch, size_t cch, ULONG ulHash)
{
    if (cch > (0xFFFFFFFFu - sizeof(CMapData)) / 2 - 1)
        throw std::bad_alloc();
    if (m_ppmdHashTable == nullptr)
        InitHashTable();
    const size_t cbNode = CMapData::NodeSize(cch);
    void* pv = ::operator new(cbNode);
    CMapData* pmd = new (pv) CMapData{nullptr, {1}, ulHash};
    LPWSTR pszText = pmd->Text();
    std::memcpy(pszText, pch, 2 * cch);
    pszText[cch] = 0;
    CMapData*& rpHead = m_ppmdHashTable[ulHash % m_ulBuckets];
    pmd->m_pNext = rpHead;
    rpHead = pmd;
    m_ulCount++;
    m_ulBytes += static_cast<ULONG>(cbNode);
    if (m_ulCount / 2 > m_ulBuckets)
        GrowHashTable();
    return pszText;
}

void CLXStringMap::GrowHashTable() noexcept
{
    if (m_ulBuckets > 0x7FFFFFFEu)
        return;
    const ULONG ulBuckets = 2 * m_ulBuckets + 1;
    CMapData** ppmdTable = new (std::nothrow) CMapData*[ulBuckets]();
    if (ppmdTable == nullptr)
        return;
    for (ULONG i = 0; i < m_ulBuckets; i++) {
        CMapData* pmd = m_ppmdHashTable[i];
        while (pmd) {
            CMapData* pNext = pmd->m_pNext;
            CMapData*& rpHead = ppmdTable[pmd->m_ulHash % ulBuckets];
            pmd->m_pNext = rpHead;
            rpHead = pmd;
            pmd = pNext;
        }
    }
    delete[] m_ppmdHashTable;
    m_ppmdHashTable = ppmdTable;
    m_ulBytes += static_cast<ULONG>(sizeof(CMapData*) * (ulBuckets - m_ulBuckets));
    m_ulBuckets = ulBuckets;
}

void CLXStringMap::ReleaseLast(LPCWSTR psz) noexcept
{
    CMapData* pmd = CMapData::FromText(psz);
    std::lock_guard<std::mutex> lock(m_cs);
    if (pmd->m_ulRefs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    CMapData** ppLink = &m_ppmdHashTable[pmd->m_ulHash % m_ulBuckets];
    while (*ppLink != pmd)
        ppLink = &(*ppLink)->m_pNext;
    *ppLink = pmd->m_pNext;
    m_ulCount--;
    size_t cch = 0;
    for (LPCWSTR pszText = pmd->Text(); pszText[cch] != 0;)
        cch++;
    m_ulBytes -= static_cast<ULONG>(CMapData::NodeSize(cch));
    pmd->~CMapData();
    ::operator delete(pmd);
}

void CLXStringMap::RemoveAll() noexcept
{
    std::lock_guard<std::mutex> lock(m_cs);
    if (m_ppmdHashTable == nullptr)
        return;
    for (ULONG i = 0; i < m_ulBuckets; i++) {
        CMapData* pmd = m_ppmdHashTable[i];
        while (pmd) {
            CMapData* pNext = pmd->m_pNext;
            pmd->~CMapData();
            ::operator delete(pmd);
            pmd = pNext;
        }
    }
    delete[] m_ppmdHashTable;
    m_ppmdHashTable = nullptr;
    m_ulCount = 0;
    m_ulBytes = 0;
}

ULONG CLXStringMap::GetBucketCount() const
{
    std::lock_guard<std::mutex> lock(m_cs);
    return m_ulBuckets;
}

ULONG CLXStringMap::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_cs);
    return m_ulCount;
}

ULONG CLXStringMap::GetByteCount() const
{
    std::lock_guard<std::mutex> lock(m_cs);
    return m_ulBytes;
}
