// FIELDINFO: how a query shows one message field (EMsgField): its column's width, its place
// among the shown columns and its part in the sort order. A query holds one per field
// (CLXQuery::m_aFields); in its record each is one ULONG whose big-endian bytes are the sort
// byte, the position byte and the width as a big-endian USHORT.
//
// The query keeps its fields sound: the positions of the shown fields are exactly 0 to n-1,
// the priorities of the sorted fields exactly 0 to m-1. A hidden field may still be sorted.
#pragma once

#include "core/LogMsg.h"
#include "platform/base/WinTypes.h"

struct FIELDINFO {
    // The position of a field that is not shown.
    static constexpr BYTE POSITION_HIDDEN = FIELD_COUNT;
    // The whole sort byte of a field that takes no part in sorting.
    static constexpr BYTE SORT_NONE = FIELD_COUNT;
    // The sort byte's bits: the priority (0 is the primary key) and the direction.
    static constexpr BYTE SORT_PRIORITY_MASK = 0x7F;
    static constexpr BYTE SORT_ASCENDING = 0x80;

    USHORT usWidth = 0;                // column width in pixels
    BYTE bPosition = POSITION_HIDDEN;  // display position 0-13, or POSITION_HIDDEN
    BYTE bSort = SORT_NONE;            // priority | SORT_ASCENDING, or SORT_NONE

    // Sets all three: the width, the position and (as SetSort) the sort byte.
    constexpr void Set(USHORT usWidthIn, BYTE bPositionIn, int nPriority, BOOL bAscending) noexcept
    {
        usWidth = usWidthIn;
        bPosition = bPositionIn;
        SetSort(nPriority, bAscending);
    }
    // Priority SORT_NONE gives SORT_NONE whatever the direction; any other priority gives
    // itself, plus SORT_ASCENDING when ascending.
    constexpr void SetSort(int nPriority, BOOL bAscending) noexcept
    {
        bSort = nPriority == SORT_NONE ? SORT_NONE : static_cast<BYTE>(nPriority + (bAscending ? SORT_ASCENDING : 0));
    }

    constexpr BOOL IsHidden() const noexcept { return bPosition >= POSITION_HIDDEN; }
    // The priority bits (SORT_NONE or above: not sorted).
    constexpr int GetPriority() const noexcept { return bSort & SORT_PRIORITY_MASK; }
    constexpr BOOL IsSorted() const noexcept { return GetPriority() < SORT_NONE; }
    constexpr BOOL IsAscending() const noexcept { return (bSort & SORT_ASCENDING) != 0; }
};
static_assert(sizeof(FIELDINFO) == 4);
