// The row of each message of a query window's array, found in constant time: an open hash
// table from message to row. Appending keeps it whole; an insert of a few sorted rows into a
// long array keeps it too, as a layer of shifts that the lookup applies, so that a live batch
// costs its own size, not the array's. A sort or a deletion makes it stale; the next lookup
// builds it again from the array.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"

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
    void Reserve(size_t nCount);
    void Put(const CLogMsg* plm, ULONG ulRow);
    const Slot* Lookup(const CLogMsg* plm) const noexcept;
    ULONG Translate(ULONG ulRow, ULONG ulLayer) const noexcept;

    std::vector<Slot> m_aSlots;
    size_t m_nUsed = 0;
    // Each layer: for the i-th inserted row (ascending) its new row minus i, the number of
    // older rows before it.
    std::vector<std::vector<ULONG>> m_aLayers;
    size_t m_nLayerRows = 0;
    bool m_bValid = false;
};
