// CFilter: combines selectors into a yes-or-no decision about a message. The exception list
// is tested first, then the main list; the inclusion flag says whether a match lets the
// message pass (inclusion filter) or keeps it out (exclusion filter). A filter with both
// lists empty lets every message pass, whatever its flag. Filters hold a reference to each
// of their selectors, which may be shared with other filters and with a master list.
//
// Record:
//   inclusion flag   USHORT, 1 or 0 (read: any value above 0 is TRUE)
//   main list        ULONG count, then per selector either its ULONG index in the master list
//   exception list   (MasterSelectors.h) or a selector record (Selector.h)
// Selectors go by index while g_pMasterSelectorArray is set and the stream's type is
// XTYPE_WORKSPACE or XTYPE_CONFIG; otherwise inline.
//
// Failures: reading an index outside the master list, or a record cut short, throws
// CXException(XERR_CORRUPT). Writing by index a selector that is not in the master list
// would make a record that can never be read back: the write throws CXException(XERR_CORRUPT)
// instead, and the stream is to be discarded.
#pragma once

#include "core/LXArray.h"
#include "core/Selector.h"

class CFilter {
public:
    // The fewest bytes a filter record takes (flag and two empty lists).
    static constexpr ULONG MIN_RECORD_SIZE = 2 + 4 + 4;

    // Both lists empty (grow-by 8), exclusion filter: lets every message pass.
    CFilter() noexcept = default;
    // Both lists empty, then Read.
    explicit CFilter(CXStream& rxs);
    // Copying copies the flag and both lists; the copy shares the selectors by reference.
    CFilter(const CFilter&) = default;
    CFilter& operator=(const CFilter&) = default;

    // Empties both lists, then reads the record into the filter. Selectors given by index
    // are the master list's, with one more reference each; inline selectors are new. When
    // the read fails both lists are left empty and the flag as it was.
    void Read(CXStream& rxs);
    void Write(CXStream& rxs) const;

    // The exception list decides first (a match gives !m_blInclusion), then the main list (a
    // match gives m_blInclusion); no match at all gives !m_blInclusion. Allocates nothing.
    BOOL Matches(const CLogMsg* pMsg) const noexcept;
    // Both lists are empty: every message passes.
    BOOL PassesEverything() const noexcept { return m_asMain.IsEmpty() && m_asExcept.IsEmpty(); }

    // The selector is in either list.
    BOOL Contains(const CSelector* pSel) const noexcept;
    // Takes the selector out of the main list, or else out of the exception list, releasing
    // the filter's reference; a selector in neither changes nothing.
    void Remove(const CSelector* pSel);

    CLXRefArray<CSelector> m_asMain{8};   // selectors that decide a match
    CLXRefArray<CSelector> m_asExcept{8}; // exception selectors, tested first
    BOOL m_blInclusion = FALSE;           // TRUE inclusion filter, FALSE exclusion filter
};
