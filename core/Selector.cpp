/*
 * Tests a log message against a set of criteria, and compares, reads and writes that set. Matches
 * stops at the first criterion that fails and passes on to MatchesTime and MatchesTexts only after
 * the plain number tests. OnScale brings the message's time and the current time to the selector's
 * clock before either is compared with a bound. Read and Write have to keep the same field order.
 */
#include "core/Selector.h"

#include "core/LogMsg.h"
#include "core/MatchText.h"
#include "core/XStream.h"
#include "core/XTypes.h"
#include "platform/base/Utf16.h"

namespace {

// FILETIME counts from a midnight, so the remainder is the time of day. 0 stays 0 and still means
// "no bound".
constexpr DWORDLONG StartOfDay(DWORDLONG dwl) { return dwl - dwl % FILETIME_PER_DAY; }

} // namespace

// The members already have their defaults here, so a record without a name leaves the name empty.
CSelector::CSelector(CXStream& rxs)
{
    Read(rxs);
}

BOOL CSelector::Differs(const CSelector& other) const noexcept
{
    return !(m_dwlFrom == other.m_dwlFrom && m_dwlTo == other.m_dwlTo && m_lxsName == other.m_lxsName &&
             m_lxsProcess == other.m_lxsProcess && m_lxsModule == other.m_lxsModule &&
             m_lxsMachine == other.m_lxsMachine && m_lxsComponent == other.m_lxsComponent &&
             m_lxsContext == other.m_lxsContext && m_lxsFile == other.m_lxsFile &&
             m_lxsMessage == other.m_lxsMessage && m_ulExcludedTypes == other.m_ulExcludedTypes &&
             m_ulPID == other.m_ulPID && m_ulTID == other.m_ulTID && m_eTimeScale == other.m_eTimeScale &&
             m_bTimeFlags == other.m_bTimeFlags && m_bExcludedWeekdays == other.m_bExcludedWeekdays &&
             m_usMatchFlags == other.m_usMatchFlags);
}

// --- the record -------------------------------------------------------------------------------

void CSelector::Read(CXStream& rxs)
{
    // Filled aside and assigned at the end, so a read that throws has changed nothing in this
    // object.
    CSelector sel;
    sel.m_usMatchFlags = rxs.ReadUSHORT();
    sel.m_eTimeScale = static_cast<ETimeScale>(rxs.ReadUSHORT());
    // The high byte holds the time flags, the low byte the weekdays: 0x0141 gives flags 0x01 and
    // weekdays 0x41, Sunday and Saturday.
    const USHORT usTime = rxs.ReadUSHORT();
    sel.m_bTimeFlags = static_cast<BYTE>(usTime >> 8);
    sel.m_bExcludedWeekdays = static_cast<BYTE>(usTime);
    sel.m_ulExcludedTypes = rxs.ReadULONG();
    sel.m_ulPID = rxs.ReadULONG();
    sel.m_ulTID = rxs.ReadULONG();
    sel.m_dwlFrom = rxs.ReadDWORDLONG();
    sel.m_dwlTo = rxs.ReadDWORDLONG();
    sel.m_lxsProcess = rxs.ReadIndexedString();
    sel.m_lxsModule = rxs.ReadIndexedString();
    sel.m_lxsMachine = rxs.ReadIndexedString();
    sel.m_lxsComponent = rxs.ReadIndexedString();
    sel.m_lxsContext = rxs.ReadIndexedString();
    sel.m_lxsFile = rxs.ReadIndexedString();
    sel.m_lxsMessage = rxs.ReadIndexedString();
    // The assignment below replaces every criterion and the name, so the present name is carried
    // over when the stream has none.
    sel.m_lxsName = rxs.GetType() == XTYPE_WORKSPACE ? rxs.ReadIndexedString() : m_lxsName;
    *this = sel;
}

void CSelector::Write(CXStream& rxs) const
{
    rxs.WriteUSHORT(m_usMatchFlags);
    rxs.WriteUSHORT(m_eTimeScale);
    rxs.WriteUSHORT(static_cast<USHORT>(m_bTimeFlags << 8 | m_bExcludedWeekdays));
    rxs.WriteULONG(m_ulExcludedTypes);
    rxs.WriteULONG(m_ulPID);
    rxs.WriteULONG(m_ulTID);
    rxs.WriteDWORDLONG(m_dwlFrom);
    rxs.WriteDWORDLONG(m_dwlTo);
    rxs.WriteIndexedString(m_lxsProcess);
    rxs.WriteIndexedString(m_lxsModule);
    rxs.WriteIndexedString(m_lxsMachine);
    rxs.WriteIndexedString(m_lxsComponent);
    rxs.WriteIndexedString(m_lxsContext);
    rxs.WriteIndexedString(m_lxsFile);
    rxs.WriteIndexedString(m_lxsMessage);
    if (rxs.GetType() == XTYPE_WORKSPACE)
        rxs.WriteIndexedString(m_lxsName);
}

// --- matching ---------------------------------------------------------------------------------

BOOL CSelector::Matches(const CLogMsg* pMsg) const noexcept
{
    const ULONG ulType = pMsg->m_ulType;
    // Type 0 has no bit that the mask could meet, so bit 0 is tested for it separately. A mask of
    // 0x5 excludes types 0, 1 and 4.
    if ((ulType & m_ulExcludedTypes) != 0 || (ulType == 0 && (m_ulExcludedTypes & 1) != 0))
        return FALSE;
    if (m_ulPID != SELECTOR_ANY_ID && m_ulPID != pMsg->m_ulPID)
        return FALSE;
    if (m_ulTID != SELECTOR_ANY_ID && m_ulTID != pMsg->m_ulTID)
        return FALSE;
    // The "today" flags count even when both bounds are 0, because a bound of today at midnight
    // has a time of day of 0. SELTIME_DAILY alone sets no limit and is not asked for.
    if ((m_dwlFrom | m_dwlTo) != 0 || (m_bTimeFlags & (SELTIME_FROM_TODAY | SELTIME_TO_TODAY)) != 0 ||
        m_bExcludedWeekdays != 0) {
        if (!MatchesTime(pMsg))
            return FALSE;
    }
    return MatchesTexts(pMsg);
}

DWORDLONG CSelector::OnScale(DWORDLONG dwlGMT, SHORT sBias) const noexcept
{
    switch (m_eTimeScale) {
    case timeLocal:
        return GMTToLocal(dwlGMT);
    case timeSource:
        // The bias is in minutes and is subtracted: 12:00 GMT with a bias of -60 gives 13:00. The
        // product is formed signed, and the unsigned subtraction then wraps to the right sum.
        return dwlGMT - static_cast<DWORDLONG>(static_cast<LONGLONG>(sBias) * static_cast<LONGLONG>(FILETIME_PER_MINUTE));
    default:
        return dwlGMT;
    }
}

BOOL CSelector::MatchesTime(const CLogMsg* pMsg) const noexcept
{
    const DWORDLONG dwlTime = OnScale(pMsg->m_dwlGMT, pMsg->m_sBias);
    DWORDLONG dwlToday = 0; // the start of today on the scale, read only when a bound asks for it
    if (m_bTimeFlags & (SELTIME_FROM_TODAY | SELTIME_TO_TODAY)) {
        FILETIME ftNow;
        GetSystemTimeAsFileTime(&ftNow);
        // The day is cut after the change of scale, so it starts at midnight on the selector's
        // clock. With timeSource this uses the message's own bias, so "today" can differ between
        // messages.
        dwlToday = StartOfDay(OnScale(FileTimeToU64(ftNow), pMsg->m_sBias));
    }
    // A "today" bound takes only this time of day from the stored value; its date is ignored.
    const DWORDLONG dwlFromTime = m_dwlFrom % FILETIME_PER_DAY;
    const DWORDLONG dwlToTime = m_dwlTo % FILETIME_PER_DAY;

    if (!(m_bTimeFlags & SELTIME_DAILY)) {
        const DWORDLONG dwlFrom = (m_bTimeFlags & SELTIME_FROM_TODAY) ? dwlToday + dwlFromTime : m_dwlFrom;
        // Both bounds are inclusive: a message exactly at either one passes.
        if (dwlFrom != 0 && dwlFrom > dwlTime)
            return FALSE;
        const DWORDLONG dwlTo = (m_bTimeFlags & SELTIME_TO_TODAY) ? dwlToday + dwlToTime : m_dwlTo;
        if (dwlTo != 0 && dwlTo < dwlTime)
            return FALSE;
    } else {
        // In the daily form, days and times of day are limited separately. From the 3rd 08:00 to
        // the 5th 17:00 passes the 4th at 12:00 but not the 4th at 20:00. A time of day of 0 sets
        // no limit on its side.
        const DWORDLONG dwlTimeOfDay = dwlTime % FILETIME_PER_DAY;
        const DWORDLONG dwlFirstDay = (m_bTimeFlags & SELTIME_FROM_TODAY) ? dwlToday : StartOfDay(m_dwlFrom);
        if (dwlFirstDay != 0 && dwlFirstDay > dwlTime)
            return FALSE;
        if (dwlFromTime != 0 && dwlFromTime > dwlTimeOfDay)
            return FALSE;
        const DWORDLONG dwlLastDay = (m_bTimeFlags & SELTIME_TO_TODAY) ? dwlToday : StartOfDay(m_dwlTo);
        // Compared with the start of the message's day, so that the whole last day counts; the
        // full time would already be past the bound just after midnight.
        if (dwlLastDay != 0 && dwlLastDay < StartOfDay(dwlTime))
            return FALSE;
        if (dwlToTime != 0 && dwlToTime < dwlTimeOfDay)
            return FALSE;
    }

    if (m_bExcludedWeekdays != 0) {
        // The weekday is that of the selector's clock: Saturday 23:30 GMT is Sunday with a bias of
        // -60. A time that cannot be converted excludes nothing.
        const FILETIME ft = U64ToFileTime(dwlTime);
        SYSTEMTIME st;
        if (FileTimeToSystemTime(&ft, &st) && (m_bExcludedWeekdays & (1u << st.wDayOfWeek)) != 0)
            return FALSE;
    }
    return TRUE;
}

BOOL CSelector::MatchesTexts(const CLogMsg* pMsg) const noexcept
{
    const bool bFileNames = (m_usMatchFlags & MATCH_FULL_PATH) == 0;
    // The table holds references, so no string is copied for a test. bPath marks the texts that
    // can be reduced to a file name.
    const struct {
        const CLXString& lxsPattern;
        const CLXString& lxsText;
        bool bPath;
    } fields[] = {
        {m_lxsProcess, pMsg->m_lxsProcess, true},    {m_lxsModule, pMsg->m_lxsModule, true},
        {m_lxsFile, pMsg->m_lxsFile, true},          {m_lxsMachine, pMsg->m_lxsMachine, false},
        {m_lxsComponent, pMsg->m_lxsComponent, false}, {m_lxsContext, pMsg->m_lxsContext, false},
        {m_lxsMessage, pMsg->m_lxsMessage, false},
    };
    for (const auto& field : fields) {
        if (field.lxsPattern.IsEmpty())
            continue;
        // The argument is false only for process, module and file while MATCH_FULL_PATH is off.
        LPCWSTR pszText = field.lxsText.GetFileName(!(field.bPath && bFileNames));
        if (!MatchText(pszText, field.lxsPattern.GetText(), m_usMatchFlags))
            return FALSE;
    }
    return TRUE;
}
