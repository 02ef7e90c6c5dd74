// The row of each message of a query window's array, found in constant time: an open hash
// table from message to row. Appending keeps it whole; an insert of a few sorted rows into a
// long array keeps it too, as a layer of shifts that the lookup applies, so that a live batch
// costs its own size, not the array's. A table that outgrows itself moves into a larger one a
// few hundred slots at each insertion (lookups read both meanwhile), so that no single batch
// pays for moving a million entries. A sort or a deletion makes it stale; the next lookup
// builds it again from the array.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"

#include <memory>
#include <vector>

class CMessageRowMap {
public:
    CMessageRowMap() = default;

    // Stale: the next Find rebuilds.
    void Invalidate() noexcept { m_bValid = false; }
    bool IsValid() const noexcept { return m_bValid; }
    // Every row of the array.
    void Rebuild(const CLXRefArray<CLogMsg>& raplm);
    // The message was appended at row ulRow (nothing when stale).
    void Append(const CLogMsg* plm, ULONG ulRow);
    // Messages were inserted: aulPositions are their new rows, ascending, and apNew the messages
    // in that order. Rows of the others move down by the number inserted before them.
    void Insert(const std::vector<ULONG>& aulPositions, const std::vector<const CLogMsg*>& apNew);
    // Many lookups are to come: a map with many layers is built anew first.
    void PrepareLookups(const CLXRefArray<CLogMsg>& raplm, size_t nLookups);
    // The row of the message in the array, or LX_INVALID_ULONG; rebuilds a stale map first.
    ULONG Find(const CLXRefArray<CLogMsg>& raplm, const CLogMsg* plm);

private:
    struct Slot {
        const CLogMsg* plm = nullptr;
        ULONG ulRow = 0;
        ULONG ulLayer = 0; // the row holds after the layers from this one on are applied
    };
    // Slots of zero bytes are empty; a table's pages are only brought in as they are written.
    struct SlotTable {
        std::unique_ptr<Slot[], void (*)(Slot*)> pSlots{nullptr, &FreeSlots};
        size_t nSlots = 0;
        static void FreeSlots(Slot* p) noexcept;
        // A table of n empty slots (a power of two); false when no memory.
        bool Allocate(size_t n);
        // The message's slot, or the empty one where it would go.
        Slot& Probe(const CLogMsg* plm) noexcept;
        const Slot* Find(const CLogMsg* plm) const noexcept;
        bool empty() const noexcept { return nSlots == 0; }
    };

    void Reserve(size_t nCount);
    // Moves up to nSlots slots of the outgrown table into the present one.
    void MoveOldSlots(size_t nSlots);
    void Put(const CLogMsg* plm, ULONG ulRow);
    const Slot* Lookup(const CLogMsg* plm) const noexcept;
    ULONG Translate(ULONG ulRow, ULONG ulLayer) const noexcept;

    SlotTable m_slots;
    // The table outgrown, until its slots from m_nOldNext on have moved into m_slots.
    SlotTable m_old;
    size_t m_nOldNext = 0;
    size_t m_nUsed = 0; // the messages the two tables hold
    // Each layer: for the i-th inserted row (ascending) its new row minus i, the number of
    // older rows before it.
    std::vector<std::vector<ULONG>> m_aLayers;
    size_t m_nLayerRows = 0;
    bool m_bValid = false;
};
