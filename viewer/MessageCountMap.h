// How often each message of a batch is still to be taken: an open hash table from message to
// count, sized once for the batch (at most half full), so that the workspace's removal of a
// million deleted messages costs a lookup each without a node per entry. Use on one thread.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"

#include <bit>
#include <cstdint>
#include <vector>

class CMessageCountMap {
public:
    // Counts every entry of the batch (a message listed twice counts twice).
    explicit CMessageCountMap(const CLXRefArray<CLogMsg>& raplm)
        : m_aSlots(std::bit_ceil(2 * static_cast<size_t>(raplm.GetSize()) + 2)),
          m_nShift(64 - std::countr_zero(m_aSlots.size()))
    {
        for (ULONG i = 0; i < raplm.GetSize(); i++) {
            SLOT& slot = SlotOf(raplm[i]);
            slot.plm = raplm[i];
            ++slot.ulCount;
        }
    }

    // TRUE when the message has a count left, which it then spends.
    bool Take(const CLogMsg* plm) noexcept
    {
        SLOT& slot = SlotOf(plm);
        if (slot.ulCount == 0)
            return false;
        --slot.ulCount;
        return true;
    }

private:
    struct SLOT {
        const CLogMsg* plm = nullptr;
        ULONG ulCount = 0;
    };

    // The message's slot: its own, or the empty one where it would go (a lookup leaves that one
    // empty, so the table never fills past the batch).
    SLOT& SlotOf(const CLogMsg* plm) noexcept
    {
        const size_t mask = m_aSlots.size() - 1;
        size_t i = static_cast<size_t>((reinterpret_cast<std::uintptr_t>(plm) * 0x9E3779B97F4A7C15ull) >> m_nShift);
        while (m_aSlots[i].plm != nullptr && m_aSlots[i].plm != plm)
            i = (i + 1) & mask;
        return m_aSlots[i];
    }

    std::vector<SLOT> m_aSlots;
    int m_nShift;
};
