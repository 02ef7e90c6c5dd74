#include "viewer/MessageRowMap.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Layers of shifts kept at most: a lookup walks each with a binary search.
constexpr size_t kMaxLayers = 1024;
// Slots of an outgrown table moved at each insertion: few enough that a batch of 1,000 moves
// some 1,500 entries (each a write at a random place of the larger table, whose pages come in
// as they are first written), and enough that a table of n slots has moved after n / 2
// insertions, long before the larger one (2n slots) is outgrown in turn.
constexpr size_t kMoveStep = 2;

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

void CMessageRowMap::SlotTable::FreeSlots(Slot* p) noexcept
{
    std::free(p);
}

bool CMessageRowMap::SlotTable::Allocate(size_t n)
{
    // calloc: a large table comes as fresh zero pages, untouched until a slot is written.
    auto* p = static_cast<Slot*>(std::calloc(n, sizeof(Slot)));
    if (p == nullptr)
        return false;
    pSlots.reset(p);
    nSlots = n;
    return true;
}

CMessageRowMap::Slot& CMessageRowMap::SlotTable::Probe(const CLogMsg* plm) noexcept
{
    const size_t nMask = nSlots - 1;
    size_t i = HashOf(plm) & nMask;
    while (pSlots[i].plm != nullptr && pSlots[i].plm != plm)
        i = (i + 1) & nMask;
    return pSlots[i];
}

const CMessageRowMap::Slot* CMessageRowMap::SlotTable::Find(const CLogMsg* plm) const noexcept
{
    if (nSlots == 0)
        return nullptr;
    const size_t nMask = nSlots - 1;
    for (size_t i = HashOf(plm) & nMask;; i = (i + 1) & nMask) {
        if (pSlots[i].plm == plm)
            return &pSlots[i];
        if (pSlots[i].plm == nullptr)
            return nullptr;
    }
}

void CMessageRowMap::Reserve(size_t nCount)
{
    // At most three quarters full (a probe stays short, and the table doubles at other counts
    // than the array of rows and the list's own bookkeeping do).
    const size_t nSlots = std::bit_ceil(std::max<size_t>(16, nCount + nCount / 3 + 1));
    if (nSlots <= m_slots.nSlots)
        return;
    // A table outgrown again before its predecessor has moved: that one moves at once.
    MoveOldSlots(m_old.nSlots);
    SlotTable larger;
    if (!larger.Allocate(nSlots))
        throw std::bad_alloc();
    m_old = std::move(m_slots);
    m_slots = std::move(larger);
    m_nOldNext = 0;
    // A small table moves at once; a large one a step at each insertion.
    if (m_old.nSlots <= kMoveStep)
        MoveOldSlots(m_old.nSlots);
}

void CMessageRowMap::MoveOldSlots(size_t nSlots)
{
    if (m_old.empty())
        return;
    const size_t nEnd = std::min(m_old.nSlots, m_nOldNext + nSlots);
    for (; m_nOldNext < nEnd; m_nOldNext++) {
        const Slot& slot = m_old.pSlots[m_nOldNext];
        if (slot.plm == nullptr)
            continue;
        // A message put again since the table grew has its newer slot already.
        Slot& rNew = m_slots.Probe(slot.plm);
        if (rNew.plm == nullptr)
            rNew = slot;
    }
    if (m_nOldNext == m_old.nSlots) {
        m_old = SlotTable();
        m_nOldNext = 0;
    }
}

void CMessageRowMap::Put(const CLogMsg* plm, ULONG ulRow)
{
    MoveOldSlots(kMoveStep);
    Reserve(m_nUsed + 1);
    Slot& rSlot = m_slots.Probe(plm);
    if (rSlot.plm == nullptr && m_old.Find(plm) == nullptr)
        m_nUsed++;
    rSlot = Slot{plm, ulRow, static_cast<ULONG>(m_aLayers.size())};
}

const CMessageRowMap::Slot* CMessageRowMap::Lookup(const CLogMsg* plm) const noexcept
{
    // The present table first: a slot there is the newer one.
    if (const Slot* pSlot = m_slots.Find(plm))
        return pSlot;
    return m_old.Find(plm);
}

void CMessageRowMap::Rebuild(const CLXRefArray<CLogMsg>& raplm)
{
    m_aLayers.clear();
    m_nLayerRows = 0;
    m_slots = SlotTable();
    m_old = SlotTable();
    m_nOldNext = 0;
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
