/*
 * Handles a string's first use, growth and emptying. LookupOrAdd probes inline and hands Add the
 * empty slot where it stopped; Rehash keeps free slots available, which is what ends every probe.
 */
#include "core/XStringTable.h"

#include <algorithm>
#include <bit>

namespace {
constexpr size_t FIRST_SLOTS = 1024;
constexpr size_t KEPT_SLOTS = 16384; // larger tables are freed when emptied
} // namespace

BOOL CXStringTable::Add(const CLXString& lxs, size_t i, ULONG& rulNumber)
{
    const ULONG ulText = lxs.m_ulText;
    if (m_aSlots.empty()) {
        Rehash(FIRST_SLOTS);
        // The caller's index is NO_SLOT here, and Home needs the shift that Rehash has just set
        // (1024 slots: 64 - 10 = 54).
        i = Home(ulText);
    }
    if (!m_blHeldByCaller)
        m_alxs.push_back(lxs);
    rulNumber = m_ulCount++;
    m_aSlots[i] = SLOT{ulText} | SLOT{rulNumber + 1} << 32;
    // At most half the slots stay used: with 1024, the 513th string doubles the table (1026 >
    // 1024).
    if (2 * size_t{m_ulCount} > m_aSlots.size())
        Rehash(2 * m_aSlots.size());
    return TRUE;
}

void CXStringTable::Rehash(size_t cSlots)
{
    std::vector<SLOT> aSlots(cSlots, 0);
    m_iHashShift = 64 - std::countr_zero(cSlots);
    const size_t mask = cSlots - 1;
    for (const SLOT slot : m_aSlots) {
        if (slot == 0)
            continue;
        size_t i = Home(static_cast<ULONG>(slot));
        while (aSlots[i] != 0)
            i = (i + 1) & mask;
        aSlots[i] = slot;
    }
    m_aSlots.swap(aSlots);
}

void CXStringTable::RemoveAll() noexcept
{
    if (m_aSlots.size() > KEPT_SLOTS) {
        std::vector<SLOT>().swap(m_aSlots);
        m_iHashShift = 64;
        std::vector<CLXString>().swap(m_alxs);
    } else {
        if (m_ulCount != 0)
            std::fill(m_aSlots.begin(), m_aSlots.end(), SLOT{0});
        m_alxs.clear();
    }
    m_ulCount = 0;
}
