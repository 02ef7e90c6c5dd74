// CSelector: one set of criteria on a message: excluded types, process and thread, a time
// range on one of three clocks, excluded weekdays and seven text patterns. Selectors are
// reference counted (LXRefCounted.h) and shared through CLXRefArray: the viewer's workspace
// keeps one list of named selectors and filters hold references to them; the server's
// threads share the selectors of the running configuration. Make them with new; the first
// array that adds one holds its first reference.
//
// Record (in any stream; numbers big-endian):
//   match flags                                USHORT
//   time scale                                 USHORT
//   time flags * 256 + excluded weekdays       USHORT
//   excluded-type mask, process id, thread id  3 x ULONG
//   from, to                                   2 x DWORDLONG
//   Process, Module, Machine, Component, Context, File, Message   7 indexed strings
//   name                                       indexed string, XTYPE_WORKSPACE streams only
#pragma once

#include "core/LXRefCounted.h"
#include "core/LXString.h"
#include "core/TimeScale.h"

class CLogMsg;
class CXStream;

inline constexpr ULONG SELECTOR_ANY_ID = 0xFFFFFFFF; // process or thread id: any

class CSelector : public CLXRefCounted<CSelector> {
public:
    // The fewest bytes a selector record takes (every string a repeat): counts of selector
    // records are checked against it before anything is sized.
    static constexpr ULONG MIN_RECORD_SIZE = 3 * 2 + 3 * 4 + 2 * 8 + 7 * 4;

    // No time bounds, timeLocal, no flags, weekdays or match flags, no excluded type, any
    // process and thread, every text empty: matches every message.
    CSelector() noexcept = default;
    // Reads a selector record (Read).
    explicit CSelector(CXStream& rxs);
    // Copying copies every criterion and the name, never the holders.
    CSelector(const CSelector&) = default;
    CSelector& operator=(const CSelector&) = default;

    // TRUE when any criterion or the name differs (texts compared as interned strings).
    BOOL Differs(const CSelector& other) const noexcept;

    // The record; the name only in XTYPE_WORKSPACE streams. A record cut short throws
    // CXException(XERR_CORRUPT) and leaves the selector as it was; a record without a name
    // keeps the selector's name.
    void Read(CXStream& rxs);
    void Write(CXStream& rxs) const;

    // Every criterion in turn, cheapest first: type, ids, time range, weekdays, texts. The
    // clock is read only for a bound that is "today". Allocates nothing.
    BOOL Matches(const CLogMsg* pMsg) const noexcept;

    DWORDLONG m_dwlFrom = 0; // FILETIME on the selector's scale; 0 = no bound
    DWORDLONG m_dwlTo = 0;
    CLXString m_lxsName;     // kept in workspaces only
    CLXString m_lxsProcess;  // the patterns; empty = no criterion
    CLXString m_lxsModule;
    CLXString m_lxsMachine;
    CLXString m_lxsComponent;
    CLXString m_lxsContext;
    CLXString m_lxsFile;
    CLXString m_lxsMessage;
    ULONG m_ulExcludedTypes = 0; // a type with any bit set here is excluded; bit 0 stands for type 0
    ULONG m_ulPID = SELECTOR_ANY_ID;
    ULONG m_ulTID = SELECTOR_ANY_ID;
    ETimeScale m_eTimeScale = timeLocal;
    BYTE m_bTimeFlags = 0;        // SELTIME_* (TimeScale.h)
    BYTE m_bExcludedWeekdays = 0; // bit (1 << day of week), Sunday = 0
    USHORT m_usMatchFlags = 0;    // MATCH_WHOLE_TEXT, MATCH_CASE_SENSITIVE, MATCH_FULL_PATH (MatchText.h)

private:
    BOOL MatchesTime(const CLogMsg* pMsg) const noexcept;
    BOOL MatchesTexts(const CLogMsg* pMsg) const noexcept;
    DWORDLONG OnScale(DWORDLONG dwlGMT, SHORT sBias) const noexcept;
};
