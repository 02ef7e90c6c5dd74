#include "core/XStringTable.h"

#include <algorithm>
#include <cstdint>

namespace {
constexpr size_t FIRST_SLOTS = 1024;
constexpr size_t KEPT_SLOTS = 16384; // larger tables are freed when emptied
} // namespace

size_t CXStringTable::Hash(LPCWSTR psz) noexcept
{
    const std::uint64_t v = reinterpret_cast<std::uintptr_t>(psz) >> 1;
    return static_cast<size_t>((v * 0x9E3779B97F4A7C15ull) >> 20);
}

BOOL CXStringTable::LookupOrAdd(const CLXString& lxs, ULONG& rulNumber)
{
    if (m_aSlots.empty())
        Rehash(FIRST_SLOTS);
    const size_t mask = m_aSlots.size() - 1;
    LPCWSTR psz = lxs.GetText();
    for (size_t i = Hash(psz) & mask;; i = (i + 1) & mask) {
        SLOT& slot = m_aSlots[i];
        if (slot.psz == psz) {
            rulNumber = slot.ulNumber;
            return FALSE;
        }
        if (slot.psz == nullptr) {
            rulNumber = GetCount();
            m_alxs.push_back(lxs);
            slot = SLOT{psz, rulNumber};
            if (2 * m_alxs.size() > m_aSlots.size())
                Rehash(2 * m_aSlots.size());
            return TRUE;
        }
    }
}

void CXStringTable::Rehash(size_t cSlots)
{
    std::vector<SLOT> aSlots(cSlots, SLOT{nullptr, 0});
    const size_t mask = cSlots - 1;
    for (ULONG ul = 0; ul < m_alxs.size(); ul++) {
        LPCWSTR psz = m_alxs[ul].GetText();
        size_t i = Hash(psz) & mask;
        while (aSlots[i].psz != nullptr)
            i = (i + 1) & mask;
        aSlots[i] = SLOT{psz, ul};
    }
    m_aSlots.swap(aSlots);
}

void CXStringTable::RemoveAll() noexcept
{
    if (m_aSlots.size() > KEPT_SLOTS) {
        std::vector<SLOT>().swap(m_aSlots);
        std::vector<CLXString>().swap(m_alxs);
        return;
    }
    if (!m_alxs.empty())
        std::fill(m_aSlots.begin(), m_aSlots.end(), SLOT{nullptr, 0});
    m_alxs.clear();
}
