// The write-side string table of a stream: numbers the distinct strings written into one
// stream 0, 1, 2, ... in the order of their first use. Since equal texts are one interned
// node, the table is keyed by the node: an open-addressing hash of the strings' 4-byte values
// (a slot is the value and its number, 8 bytes, so that the slots of a batch's thousands of
// texts take little of the cache) that holds one reference to each string until it is
// emptied, so a number can never be reused for another text while the stream is being built
// (unless the caller holds every string it adds until then, see SetHeldByCaller).
#pragma once

#include "core/LXString.h"

#include <cstdint>
#include <vector>

class CXStringTable {
public:
    CXStringTable() = default;
    CXStringTable(const CXStringTable&) = delete;
    CXStringTable& operator=(const CXStringTable&) = delete;

    // TRUE with the next number when the string is new to the table; FALSE with its number
    // when it was added before.
    BOOL LookupOrAdd(const CLXString& lxs, ULONG& rulNumber)
    {
        // Most strings of a batch repeat from message to message: the lookup is inline, the
        // first use of a string is not.
        if (!m_aSlots.empty()) {
            const size_t mask = m_aSlots.size() - 1;
            const ULONG ulText = lxs.m_ulText;
            for (size_t i = Home(ulText);; i = (i + 1) & mask) {
                const SLOT slot = m_aSlots[i];
                if (slot == 0)
                    return Add(lxs, i, rulNumber);
                if (static_cast<ULONG>(slot) == ulText) {
                    rulNumber = static_cast<ULONG>(slot >> 32) - 1;
                    return FALSE;
                }
            }
        }
        return Add(lxs, NO_SLOT, rulNumber);
    }
    // Asks for the slot that LookupOrAdd of this string reads first (for a writer that knows
    // which strings come next).
    void Prefetch(const CLXString& lxs) const noexcept
    {
        if (!m_aSlots.empty())
            __builtin_prefetch(&m_aSlots[Home(lxs.m_ulText)]);
    }
    ULONG GetCount() const noexcept { return m_ulCount; }
    // With TRUE the strings added from now on take no reference: the caller holds each of them
    // (through the messages it writes, for example) until the table is emptied. A batch of
    // thousands of new texts then writes no reference count of theirs.
    void SetHeldByCaller(BOOL blHeld) noexcept { m_blHeldByCaller = blHeld; }
    // Forgets every string; small tables keep their storage for the next stream.
    void RemoveAll() noexcept;

private:
    // The string's value in the low half, its number + 1 in the high half; 0 is an empty slot.
    using SLOT = std::uint64_t;
    size_t Home(ULONG ulText) const noexcept
    {
        return static_cast<size_t>((std::uint64_t{ulText} * 0x9E3779B97F4A7C15ull) >> m_iHashShift);
    }
    static constexpr size_t NO_SLOT = ~size_t{0};
    // Adds a string not in the table at the empty slot i (NO_SLOT: no slots yet).
    BOOL Add(const CLXString& lxs, size_t i, ULONG& rulNumber);
    void Rehash(size_t cSlots);

    std::vector<SLOT> m_aSlots;    // size is a power of two, or 0
    int m_iHashShift = 64;         // 64 - log2 of the slot count
    ULONG m_ulCount = 0;
    BOOL m_blHeldByCaller = FALSE;
    std::vector<CLXString> m_alxs; // the references held (those the caller does not hold)
};
