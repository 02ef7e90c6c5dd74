#include "viewer/MessageRowMap.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

// Layers of shifts kept at most: a lookup walks each with a binary search.
constexpr size_t kMaxLayers = 1024;

size_t HashOf(const CLogMsg* plm) noexcept
{
    // Messages come from a heap of small blocks: the low bits say little.
    auto u = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(plm));
    u ^= u >> 33;
    u *= 0xFF51AFD7ED558CCDull;
    u ^= u >> 33;
    return static_cast<size_t>(u);
}

} // namespace

void CMessageRowMap::Reserve(size_t nCount)
{
    // At most half full.
    const size_t nSlots = std::bit_ceil(std::max<size_t>(16, nCount * 2));
    if (nSlots <= m_aSlots.size())
        return;
    std::vector<Slot> aOld;
    aOld.swap(m_aSlots);
    m_aSlots.assign(nSlots, Slot());
    m_nUsed = 0;
    for (const Slot& slot : aOld) {
        if (slot.plm == nullptr)
            continue;
        size_t i = HashOf(slot.plm) & (m_aSlots.size() - 1);
        while (m_aSlots[i].plm != nullptr)
            i = (i + 1) & (m_aSlots.size() - 1);
        m_aSlots[i] = slot;
        m_nUsed++;
    }
}

void CMessageRowMap::Put(const CLogMsg* plm, ULONG ulRow)
{
    Reserve(m_nUsed + 1);
    const size_t nMask = m_aSlots.size() - 1;
    size_t i = HashOf(plm) & nMask;
    while (m_aSlots[i].plm != nullptr && m_aSlots[i].plm != plm)
        i = (i + 1) & nMask;
    if (m_aSlots[i].plm == nullptr)
        m_nUsed++;
    m_aSlots[i] = Slot{plm, ulRow, static_cast<ULONG>(m_aLayers.size())};
}

const CMessageRowMap::Slot* CMessageRowMap::Lookup(const CLogMsg* plm) const noexcept
{
    if (m_aSlots.empty())
        return nullptr;
    const size_t nMask = m_aSlots.size() - 1;
    for (size_t i = HashOf(plm) & nMask;; i = (i + 1) & nMask) {
        if (m_aSlots[i].plm == plm)
            return &m_aSlots[i];
        if (m_aSlots[i].plm == nullptr)
            return nullptr;
    }
}

void CMessageRowMap::Rebuild(const CLXRefArray<CLogMsg>& raplm)
{
    m_aLayers.clear();
    m_nLayerRows = 0;
    m_aSlots.clear();
    m_nUsed = 0;
    const ULONG ulCount = raplm.GetSize();
    Reserve(ulCount);
    for (ULONG i = 0; i < ulCount; i++)
        Put(raplm[i], i);
    m_bValid = true;
}

void CMessageRowMap::Append(const CLogMsg* plm, ULONG ulRow)
{
    if (m_bValid)
        Put(plm, ulRow);
}

void CMessageRowMap::Insert(const std::vector<ULONG>& aulPositions, const std::vector<const CLogMsg*>& apNew)
{
    if (!m_bValid)
        return;
    // A lookup walks every layer: past a few, or past as many rows as the map holds, a
    // rebuild at the next lookup costs less.
    if (m_aLayers.size() >= kMaxLayers || m_nLayerRows + aulPositions.size() > m_nUsed / 4 + 1024) {
        m_bValid = false;
        return;
    }
    std::vector<ULONG> aulOlderBefore(aulPositions.size());
    for (size_t i = 0; i < aulPositions.size(); i++)
        aulOlderBefore[i] = aulPositions[i] - static_cast<ULONG>(i);
    m_aLayers.push_back(std::move(aulOlderBefore));
    m_nLayerRows += aulPositions.size();
    // The new messages hold their rows after this layer.
    for (size_t i = 0; i < apNew.size(); i++)
        Put(apNew[i], aulPositions[i]);
}

void CMessageRowMap::PrepareLookups(const CLXRefArray<CLogMsg>& raplm, size_t nLookups)
{
    // Walking the layers for every lookup would cost more than building the map anew.
    if (m_bValid && !m_aLayers.empty() && nLookups * m_aLayers.size() > raplm.GetSize())
        Rebuild(raplm);
}

ULONG CMessageRowMap::Translate(ULONG ulRow, ULONG ulLayer) const noexcept
{
    for (size_t l = ulLayer; l < m_aLayers.size(); l++) {
        // The inserted rows before an older row r: those with no more than r older rows
        // before them.
        const std::vector<ULONG>& a = m_aLayers[l];
        ulRow += static_cast<ULONG>(std::upper_bound(a.begin(), a.end(), ulRow) - a.begin());
    }
    return ulRow;
}

ULONG CMessageRowMap::Find(const CLXRefArray<CLogMsg>& raplm, const CLogMsg* plm)
{
    if (plm == nullptr)
        return LX_INVALID_ULONG;
    for (int nTry = 0; nTry < 2; nTry++) {
        if (!m_bValid)
            Rebuild(raplm);
        const Slot* pSlot = Lookup(plm);
        if (pSlot != nullptr) {
            const ULONG ulRow = Translate(pSlot->ulRow, pSlot->ulLayer);
            if (ulRow < raplm.GetSize() && raplm[ulRow] == plm)
                return ulRow;
        } else if (nTry == 0 && m_nUsed == raplm.GetSize()) {
            // Every row has its entry: the message is not shown.
            return LX_INVALID_ULONG;
        }
        // The array changed behind the map's back: build it again once.
        m_bValid = false;
    }
    return LX_INVALID_ULONG;
}
