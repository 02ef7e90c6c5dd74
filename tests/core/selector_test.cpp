/*
 * Checks which log messages a selector lets through, and how selectors are copied, compared and
 * stored in streams. The matching tests share a fixture that fixes the clock and the time zone,
 * because "today" bounds and local time depend on both. Most of them walk a table: each row fills
 * a fresh selector, whose untouched criteria accept everything, so the result depends on the row's
 * own criterion. The stream tests compare exact bytes first and then read the record back, with
 * the record type deciding whether the selector's name is part of it.
 */
#include "core/Selector.h"

#include "core/LogMsg.h"
#include "core/MatchText.h"
#include "core/XTypes.h"
#include "support/RecordTestSupport.h"

namespace {

// Turns a calendar date into a 64-bit FILETIME count, the unit of the selector bounds and message
// times. SystemTimeToFileTime ignores the weekday member, so 0 serves there. An impossible date is
// reported as a test failure at the EXPECT_TRUE, but the function still returns.
DWORDLONG At(WORD wYear, WORD wMonth, WORD wDay, WORD wHour = 0, WORD wMinute = 0, WORD wSecond = 0)
{
    const SYSTEMTIME st{wYear, wMonth, 0, wDay, wHour, wMinute, wSecond, 0};
    FILETIME ft;
    EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
    return FileTimeToU64(ft);
}

// A time of day with no date: a bound that only names the hour.
constexpr DWORDLONG TimeOfDay(WORD wHour, WORD wMinute = 0)
{
    // The ull suffix makes the product 64 bits wide. TimeOfDay(8) is 480 minutes, less than one
    // day, so read as a FILETIME it falls on 1601-01-01, the day the count starts.
    return (wHour * 60ull + wMinute) * FILETIME_PER_MINUTE;
}

// The clock and the time zone are fixed for every test: now is Friday 2024-05-10 23:30 GMT,
// and local time is GMT + 2 hours.
class SelectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTestSystemTime(At(2024, 5, 10, 23, 30));
        // A Windows bias is the number of minutes added to local time to get GMT, so -120 puts
        // local time two hours ahead. Local "now" is therefore already 01:30 on Saturday 11 May,
        // while GMT is still on the 10th.
        SetTestTimeZoneBias(-120);
    }
    void TearDown() override
    {
        // Both overrides outlive the fixture object, so they are cleared after each test;
        // otherwise tests run later would still see the fixed clock and zone.
        SetTestSystemTime(std::nullopt);
        SetTestTimeZoneBias(std::nullopt);
    }
};

} // namespace

TEST_F(SelectorTest, DefaultSelectorMatchesEveryMessage)
{
    const CSelector sel;
    EXPECT_EQ(sel.m_eTimeScale, timeLocal);
    EXPECT_EQ(sel.m_ulPID, 0xFFFFFFFFu);
    EXPECT_EQ(sel.m_ulTID, 0xFFFFFFFFu);
    CLogMsg msg;
    EXPECT_TRUE(sel.Matches(&msg));
    // Every type bit is set and the time is the largest possible one, so a default that excluded a
    // type or set an upper bound would show here.
    msg.m_ulType = 0xFFFFFFFF;
    msg.m_dwlGMT = 0xFFFFFFFFFFFFFFFFull;
    msg.m_ulPID = msg.m_ulTID = 77;
    msg.m_lxsProcess = CLXString(u"C:\\x.exe");
    EXPECT_TRUE(sel.Matches(&msg));
}

TEST_F(SelectorTest, TypeMaskAndIds)
{
    struct Case {
        // A message is dropped when it shares at least one bit with the excluded mask: type 0x30
        // fails against 0x10, while 0x20 passes. A type of 0 is treated as 0x1, so mask 0x1 drops
        // it and mask 0x2 does not.
        ULONG ulExcluded, ulType;
        // A selector id other than SELECTOR_ANY_ID must equal the message's id. The process and
        // thread ids are tested independently, so a row can fix one and leave the other open.
        ULONG ulSelPID, ulMsgPID;
        ULONG ulSelTID, ulMsgTID;
        BOOL blMatch;
    } cases[] = {
        {0x1, 0, SELECTOR_ANY_ID, 1, SELECTOR_ANY_ID, 1, FALSE},     // type 0 counts as bit 0
        {0x1, 0x3, SELECTOR_ANY_ID, 1, SELECTOR_ANY_ID, 1, FALSE},
        {0x1, 0x2, SELECTOR_ANY_ID, 1, SELECTOR_ANY_ID, 1, TRUE},
        {0x2, 0, SELECTOR_ANY_ID, 1, SELECTOR_ANY_ID, 1, TRUE},
        {0x10, 0x10, SELECTOR_ANY_ID, 1, SELECTOR_ANY_ID, 1, FALSE},
        {0x10, 0x30, SELECTOR_ANY_ID, 1, SELECTOR_ANY_ID, 1, FALSE},
        {0x10, 0x20, SELECTOR_ANY_ID, 1, SELECTOR_ANY_ID, 1, TRUE},
        {0x20000, 0x20000, SELECTOR_ANY_ID, 1, SELECTOR_ANY_ID, 1, FALSE}, // a user type
        {0, 0x4, 5, 5, SELECTOR_ANY_ID, 1, TRUE},
        {0, 0x4, 5, 6, SELECTOR_ANY_ID, 1, FALSE},
        {0, 0x4, SELECTOR_ANY_ID, 6, 9, 9, TRUE},
        {0, 0x4, SELECTOR_ANY_ID, 6, 9, 8, FALSE},
    };
    for (const Case& c : cases) {
        CSelector sel;
        sel.m_ulExcludedTypes = c.ulExcluded;
        sel.m_ulPID = c.ulSelPID;
        sel.m_ulTID = c.ulSelTID;
        CLogMsg msg;
        msg.m_ulType = c.ulType;
        msg.m_ulPID = c.ulMsgPID;
        msg.m_ulTID = c.ulMsgTID;
        EXPECT_EQ(sel.Matches(&msg), c.blMatch) << "case " << (&c - cases);
    }
}

TEST_F(SelectorTest, TimeRangesOnTheThreeScales)
{
    constexpr BYTE FROM_TODAY = SELTIME_FROM_TODAY, TO_TODAY = SELTIME_TO_TODAY, DAILY = SELTIME_DAILY;
    // A scale outside the three named ones. Its row has a message at GMT 10:30 with bias -600,
    // which would be 20:30 on the source scale and 12:30 on the local one; just the GMT reading
    // lies between 10:00 and 12:00.
    constexpr ETimeScale SCALE_7 = static_cast<ETimeScale>(7);
    const DWORDLONG dwlTen = At(2024, 3, 5, 10), dwlNoon = At(2024, 3, 5, 12);
    const DWORDLONG dwlMar1 = At(2024, 3, 1, 8), dwlMar31 = At(2024, 3, 31, 17);
    struct Case {
        const char* name;
        ETimeScale eScale;
        // A "today" flag keeps the time of day of its bound and replaces the date: 1999-01-01
        // 08:00 becomes 2024-05-10 08:00 on the GMT scale. SELTIME_DAILY checks date and time of
        // day separately, so 15 March 18:00 fails a window from 1 March 08:00 to 31 March 17:00
        // although it lies between the two moments.
        BYTE bFlags;
        // A bound of 0 leaves that side open. In a daily window, a bound holding just a time of
        // day limits the hours but not the dates, which is why noon in 1990 passes 08:00 to 17:00.
        DWORDLONG dwlFrom, dwlTo;
        DWORDLONG dwlGMT;
        // Minutes subtracted from the message's GMT to get the time at its source: GMT 09:30 with
        // bias -60 is 10:30, and GMT 15:00 with bias 300 is 10:00. The GMT and local scales ignore
        // it.
        SHORT sBias;
        BOOL blMatch;
    } cases[] = {
        // a linear span; both bounds included
        {"span: at from", timeGMT, 0, dwlTen, dwlNoon, dwlTen, 0, TRUE},
        {"span: at to", timeGMT, 0, dwlTen, dwlNoon, dwlNoon, 0, TRUE},
        {"span: just after to", timeGMT, 0, dwlTen, dwlNoon, dwlNoon + 1, 0, FALSE},
        {"span: just before from", timeGMT, 0, dwlTen, dwlNoon, dwlTen - 1, 0, FALSE},
        {"span: from only", timeGMT, 0, dwlTen, 0, At(2090, 1, 1), 0, TRUE},
        {"span: to only", timeGMT, 0, 0, dwlNoon, At(1700, 1, 1), 0, TRUE},
        // "today" bounds take the stored time of day on today's date
        {"today from 08:00: today 09:00", timeGMT, FROM_TODAY, At(1999, 1, 1, 8), 0, At(2024, 5, 10, 9), 0, TRUE},
        {"today from 08:00: yesterday 09:00", timeGMT, FROM_TODAY, At(1999, 1, 1, 8), 0, At(2024, 5, 9, 9), 0, FALSE},
        {"today from 08:00: today 07:00", timeGMT, FROM_TODAY, At(1999, 1, 1, 8), 0, At(2024, 5, 10, 7), 0, FALSE},
        {"today from midnight: yesterday 23:59", timeGMT, FROM_TODAY, At(1999, 1, 1), 0, At(2024, 5, 9, 23, 59), 0,
         FALSE},
        {"today to 12:00: today 11:00", timeGMT, TO_TODAY, 0, At(1999, 1, 1, 12), At(2024, 5, 10, 11), 0, TRUE},
        {"today to 12:00: today 13:00", timeGMT, TO_TODAY, 0, At(1999, 1, 1, 12), At(2024, 5, 10, 13), 0, FALSE},
        {"today to 12:00: yesterday 13:00", timeGMT, TO_TODAY, 0, At(1999, 1, 1, 12), At(2024, 5, 9, 13), 0, TRUE},
        // a daily window: between the two days, and between the two times of each day
        {"daily: inside", timeGMT, DAILY, dwlMar1, dwlMar31, At(2024, 3, 15, 12), 0, TRUE},
        {"daily: after the daily end", timeGMT, DAILY, dwlMar1, dwlMar31, At(2024, 3, 15, 18), 0, FALSE},
        {"daily: before the daily start", timeGMT, DAILY, dwlMar1, dwlMar31, At(2024, 3, 15, 7, 59), 0, FALSE},
        {"daily: after the last day", timeGMT, DAILY, dwlMar1, dwlMar31, At(2024, 4, 1, 12), 0, FALSE},
        {"daily: before the first day", timeGMT, DAILY, dwlMar1, dwlMar31, At(2024, 2, 29, 12), 0, FALSE},
        {"daily: first moment", timeGMT, DAILY, dwlMar1, dwlMar31, dwlMar1, 0, TRUE},
        {"daily: last moment", timeGMT, DAILY, dwlMar1, dwlMar31, dwlMar31, 0, TRUE},
        {"daily: after the last moment", timeGMT, DAILY, dwlMar1, dwlMar31, dwlMar31 + 1, 0, FALSE},
        {"daily times only: noon any day", timeGMT, DAILY, TimeOfDay(8), TimeOfDay(17), At(1990, 1, 1, 12), 0, TRUE},
        {"daily times only: early", timeGMT, DAILY, TimeOfDay(8), TimeOfDay(17), At(2024, 5, 10, 7), 0, FALSE},
        {"daily today: noon", timeGMT, DAILY | FROM_TODAY | TO_TODAY, At(2000, 1, 1, 8), At(2000, 1, 1, 17),
         At(2024, 5, 10, 12), 0, TRUE},
        {"daily today: yesterday", timeGMT, DAILY | FROM_TODAY | TO_TODAY, At(2000, 1, 1, 8), At(2000, 1, 1, 17),
         At(2024, 5, 9, 12), 0, FALSE},
        {"daily today: tomorrow", timeGMT, DAILY | FROM_TODAY | TO_TODAY, At(2000, 1, 1, 8), At(2000, 1, 1, 17),
         At(2024, 5, 11, 12), 0, FALSE},
        // the scales
        {"source, bias -60: GMT 09:30 is 10:30", timeSource, 0, dwlTen, dwlNoon, At(2024, 3, 5, 9, 30), -60, TRUE},
        {"GMT: 09:30 is 09:30", timeGMT, 0, dwlTen, dwlNoon, At(2024, 3, 5, 9, 30), -60, FALSE},
        {"source, bias -60: GMT 11:30 is 12:30", timeSource, 0, dwlTen, dwlNoon, At(2024, 3, 5, 11, 30), -60, FALSE},
        {"source, bias 300: GMT 15:00 is 10:00", timeSource, 0, dwlTen, dwlNoon, At(2024, 3, 5, 15), 300, TRUE},
        {"local (GMT+2): GMT 08:30 is 10:30", timeLocal, 0, dwlTen, dwlNoon, At(2024, 3, 5, 8, 30), 0, TRUE},
        {"local (GMT+2): GMT 10:30 is 12:30", timeLocal, 0, dwlTen, dwlNoon, At(2024, 3, 5, 10, 30), 0, FALSE},
        {"scale 7 counts as GMT", SCALE_7, 0, dwlTen, dwlNoon, At(2024, 3, 5, 10, 30), -600, TRUE},
        // "today" on the source scale is the source's today (now is 00:30 on 11 May there)
        {"source today: 23:30 on 10 May", timeSource, FROM_TODAY, At(2000, 1, 1), 0, At(2024, 5, 10, 22, 30), -60,
         FALSE},
        {"source today: 00:15 on 11 May", timeSource, FROM_TODAY, At(2000, 1, 1), 0, At(2024, 5, 10, 23, 15), -60,
         TRUE},
        {"GMT today: 22:30 on 10 May", timeGMT, FROM_TODAY, At(2000, 1, 1), 0, At(2024, 5, 10, 22, 30), -60, TRUE},
        {"local today from 01:00: 00:15 on 11 May", timeLocal, FROM_TODAY, At(2000, 1, 1, 1), 0, At(2024, 5, 10, 22, 15), 0,
         FALSE},
    };
    for (const Case& c : cases) {
        CSelector sel;
        sel.m_eTimeScale = c.eScale;
        sel.m_bTimeFlags = c.bFlags;
        sel.m_dwlFrom = c.dwlFrom;
        sel.m_dwlTo = c.dwlTo;
        CLogMsg msg;
        msg.m_dwlGMT = c.dwlGMT;
        msg.m_sBias = c.sBias;
        // The rows on today's date turn on where midnight falls. GMT 22:30 on 10 May is today on
        // the GMT scale, but with bias -60 it is 23:30 on the 10th while the source's clock
        // already shows the 11th, so the same message fails there.
        EXPECT_EQ(sel.Matches(&msg), c.blMatch) << c.name;
    }
}

TEST_F(SelectorTest, ExcludedWeekdays)
{
    // Bit 0 is Sunday and bit 6 is Saturday, the numbering of the SYSTEMTIME weekday. Friday and
    // Saturday are bits 5 and 6, giving 0x60, and all seven bits give 0x7F.
    constexpr BYTE SUNDAY = 0x01, FRIDAY_SATURDAY = 0x60, EVERY_DAY = 0x7F;
    struct Case {
        const char* name;
        ETimeScale eScale;
        BYTE bWeekdays;
        // The weekday is taken after conversion to the selector's scale: Saturday 23:30 GMT
        // becomes Sunday 00:30 with bias -60. FileTimeToSystemTime rejects values from 2^63 up, so
        // these have no weekday and pass even when all days are excluded. Time 0 is a real date,
        // Monday 1601-01-01, and is excluded.
        DWORDLONG dwlGMT;
        SHORT sBias;
        BOOL blMatch;
    } cases[] = {
        {"Sunday excluded", timeGMT, SUNDAY, At(2024, 5, 12, 10), 0, FALSE},
        {"Monday passes", timeGMT, SUNDAY, At(2024, 5, 13, 10), 0, TRUE},
        {"Friday excluded", timeGMT, FRIDAY_SATURDAY, At(2024, 5, 10, 10), 0, FALSE},
        {"Saturday excluded", timeGMT, FRIDAY_SATURDAY, At(2024, 5, 11, 10), 0, FALSE},
        {"Sunday passes", timeGMT, FRIDAY_SATURDAY, At(2024, 5, 12, 10), 0, TRUE},
        {"Saturday 23:30 GMT is Sunday at the source", timeSource, SUNDAY, At(2024, 5, 11, 23, 30), -60, FALSE},
        {"Saturday 23:30 GMT", timeGMT, SUNDAY, At(2024, 5, 11, 23, 30), -60, TRUE},
        {"Saturday 23:30 GMT is Sunday here", timeLocal, SUNDAY, At(2024, 5, 11, 23, 30), 0, FALSE},
        {"2^63 has no date", timeGMT, EVERY_DAY, 0x8000000000000000ull, 0, TRUE},
        {"the last time has no date", timeGMT, EVERY_DAY, 0xFFFFFFFFFFFFFFFFull, 0, TRUE},
        {"a time with a date", timeGMT, EVERY_DAY, At(1601, 1, 1), 0, FALSE},
    };
    for (const Case& c : cases) {
        CSelector sel;
        sel.m_eTimeScale = c.eScale;
        sel.m_bExcludedWeekdays = c.bWeekdays;
        CLogMsg msg;
        msg.m_dwlGMT = c.dwlGMT;
        msg.m_sBias = c.sBias;
        EXPECT_EQ(sel.Matches(&msg), c.blMatch) << c.name;
    }
}

TEST_F(SelectorTest, TextPatterns)
{
    constexpr USHORT WHOLE = MATCH_WHOLE_TEXT, CASE = MATCH_CASE_SENSITIVE, FULL = MATCH_FULL_PATH;
    // One message serves all the rows, with a different text in every field, so a pattern tested
    // against the wrong field gives the wrong answer: "net" is found in the component but not in
    // the message text.
    CLogMsg msg;
    msg.m_lxsProcess = CLXString(u"C:\\Tools\\App.exe");
    msg.m_lxsModule = CLXString(u"D:\\lib\\Core.dll");
    msg.m_lxsFile = CLXString(u"src\\main.cpp");
    msg.m_lxsMachine = CLXString(u"HOST\\one");
    msg.m_lxsComponent = CLXString(u"Net");
    msg.m_lxsContext = CLXString(u"Ctx");
    msg.m_lxsMessage = CLXString(u"Disk full");
    struct Case {
        // A pointer to member lets one loop set whichever pattern field the row names.
        CLXString CSelector::*pField;
        const char16_t* pszPattern;
        // With no flags the pattern may occur anywhere in the compared text, in either case.
        // MATCH_WHOLE_TEXT asks for equality, so with MATCH_FULL_PATH added "app.exe" no longer
        // equals "C:\\Tools\\App.exe" and fails.
        USHORT usFlags;
        BOOL blMatch;
    } cases[] = {
        // Process, Module and File compare their file-name part unless the full path is asked for
        {&CSelector::m_lxsProcess, u"app.exe", 0, TRUE},
        {&CSelector::m_lxsProcess, u"app.exe", WHOLE, TRUE},
        {&CSelector::m_lxsProcess, u"app.exe", WHOLE | CASE, FALSE},
        {&CSelector::m_lxsProcess, u"App.exe", WHOLE | CASE, TRUE},
        {&CSelector::m_lxsProcess, u"tools", 0, FALSE},
        {&CSelector::m_lxsProcess, u"tools", FULL, TRUE},
        {&CSelector::m_lxsProcess, u"app.exe", WHOLE | FULL, FALSE},
        {&CSelector::m_lxsProcess, u"c:\\tools\\app.exe", WHOLE | FULL, TRUE},
        {&CSelector::m_lxsModule, u"core", 0, TRUE},
        {&CSelector::m_lxsModule, u"lib", 0, FALSE},
        {&CSelector::m_lxsModule, u"lib", FULL, TRUE},
        {&CSelector::m_lxsFile, u"main.cpp", WHOLE, TRUE},
        {&CSelector::m_lxsFile, u"src", 0, FALSE},
        // the other fields are compared whole, backslashes and all
        {&CSelector::m_lxsMachine, u"one", WHOLE, FALSE},
        {&CSelector::m_lxsMachine, u"host\\one", WHOLE, TRUE},
        {&CSelector::m_lxsComponent, u"net", 0, TRUE},
        {&CSelector::m_lxsComponent, u"ctx", 0, FALSE},
        {&CSelector::m_lxsContext, u"ctx", WHOLE | CASE, FALSE},
        {&CSelector::m_lxsContext, u"Ctx", WHOLE | CASE, TRUE},
        {&CSelector::m_lxsMessage, u"FULL", 0, TRUE},
        {&CSelector::m_lxsMessage, u"net", 0, FALSE},
    };
    for (const Case& c : cases) {
        CSelector sel;
        sel.*c.pField = CLXString(c.pszPattern);
        sel.m_usMatchFlags = c.usFlags;
        EXPECT_EQ(sel.Matches(&msg), c.blMatch) << "case " << (&c - cases);
    }

    // Every pattern must match.
    CSelector sel;
    sel.m_lxsProcess = CLXString(u"app");
    sel.m_lxsMessage = CLXString(u"disk");
    EXPECT_TRUE(sel.Matches(&msg));
    // The process and message patterns still match, but "other" does not occur in "Ctx", and one
    // failing pattern is enough to reject the message.
    sel.m_lxsContext = CLXString(u"other");
    EXPECT_FALSE(sel.Matches(&msg));

    // Linux paths end at their last '/'.
    {
        CLogMsg lmsg;
        lmsg.m_lxsProcess = CLXString(u"/usr/lib/lexvan/app-server");
        CSelector lsel;
        lsel.m_lxsProcess = CLXString(u"app-server");
        lsel.m_usMatchFlags = WHOLE;
        EXPECT_TRUE(lsel.Matches(&lmsg));
        // "lexvan" occurs in a directory of the path but not in "app-server", so even a search
        // without the whole-text flag must fail.
        lsel.m_lxsProcess = CLXString(u"lexvan");
        lsel.m_usMatchFlags = 0;
        EXPECT_FALSE(lsel.Matches(&lmsg));
    }

    // A path without a backslash is its own file name.
    msg.m_lxsProcess = CLXString(u"app.exe");
    CSelector selWhole;
    selWhole.m_lxsProcess = CLXString(u"APP.EXE");
    selWhole.m_usMatchFlags = WHOLE;
    EXPECT_TRUE(selWhole.Matches(&msg));
}

TEST(Selector, CopiesAndDifferences)
{
    CLXRefPtr<CSelector> pSel = new CSelector;
    CSelector& sel = *pSel;
    sel.m_lxsName = CLXString(u"Errors");
    sel.m_lxsFile = CLXString(u"a.cpp");
    sel.m_bTimeFlags = SELTIME_FROM_DATE;
    CSelector copy(sel);
    // The reference count belongs to the object, not to its value: the source is held by pSel,
    // while the copy on the stack has no holder and starts at 0.
    EXPECT_EQ(copy.GetRefCount(), 0);
    EXPECT_FALSE(copy.Differs(sel));

    // Each function changes a single field to a value that differs from the one in sel. A field
    // added to CSelector needs an entry here, or a comparison that overlooks it would go
    // unnoticed.
    void (*changes[])(CSelector&) = {
        [](CSelector& s) { s.m_dwlFrom = 1; },
        [](CSelector& s) { s.m_dwlTo = 1; },
        [](CSelector& s) { s.m_lxsName = CLXString(u"x"); },
        [](CSelector& s) { s.m_lxsProcess = CLXString(u"x"); },
        [](CSelector& s) { s.m_lxsModule = CLXString(u"x"); },
        [](CSelector& s) { s.m_lxsMachine = CLXString(u"x"); },
        [](CSelector& s) { s.m_lxsComponent = CLXString(u"x"); },
        [](CSelector& s) { s.m_lxsContext = CLXString(u"x"); },
        [](CSelector& s) { s.m_lxsFile = CLXString(u"x"); },
        [](CSelector& s) { s.m_lxsMessage = CLXString(u"x"); },
        [](CSelector& s) { s.m_ulExcludedTypes = 1; },
        [](CSelector& s) { s.m_ulPID = 1; },
        [](CSelector& s) { s.m_ulTID = 1; },
        [](CSelector& s) { s.m_eTimeScale = timeGMT; },
        [](CSelector& s) { s.m_bTimeFlags = SELTIME_TO_TIME; },
        [](CSelector& s) { s.m_bExcludedWeekdays = 1; },
        [](CSelector& s) { s.m_usMatchFlags = 1; },
    };
    for (auto change : changes) {
        CSelector other;
        // Assigning afresh undoes the previous change, so the first check covers assignment and
        // the second sees a single differing field.
        other = sel;
        EXPECT_FALSE(other.Differs(sel));
        change(other);
        EXPECT_TRUE(other.Differs(sel)) << "change " << (&change - changes);
    }
}

TEST(Selector, RecordBytes)
{
    // A default selector as the first strings of a subscription: 68 bytes.
    Bytes expected = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The 18 bytes so far are match flags and time scale in two bytes each, time flags and
    // weekdays in one each, then excluded types, process id and thread id in four each.
    expected.insert(expected.end(), 16, 0);       // from, to
    // A string's first use in a stream writes its number, its length counting the terminator, and
    // its UTF-16 text: 4 + 4 + 2 bytes here.
    expected.insert(expected.end(), {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}); // string 0: the empty text
    // The other six text fields repeat the empty text, so each is just its number, 0. That makes
    // 18 + 16 + 10 + 24 = 68 bytes.
    for (int i = 0; i < 6; i++)
        AppendULONG(expected, 0);
    CXStream xSubscribe(XTYPE_SUBSCRIBE, 'S', 0x03000000);
    CSelector sel;
    sel.m_lxsName = CLXString(u"never sent");
    sel.Write(xSubscribe);
    EXPECT_EQ(BodyOf(xSubscribe).size(), 68u);
    EXPECT_EQ(BodyOf(xSubscribe), expected);

    // In a workspace the name follows: 72 bytes with a default name.
    CXStream xWorkspace(XTYPE_WORKSPACE, 'F', 0x01030000);
    CSelector().Write(xWorkspace);
    // The name comes last and is also empty, so it adds only the number of a string already
    // written.
    AppendULONG(expected, 0);
    EXPECT_EQ(BodyOf(xWorkspace), expected);

    // Every field travels, in its place.
    sel.m_usMatchFlags = 0x2300;
    // The scale and the flag bytes are stored as they are; a value outside the named scales
    // survives the round trip unchanged.
    sel.m_eTimeScale = static_cast<ETimeScale>(7);
    sel.m_bTimeFlags = 0x91;
    sel.m_bExcludedWeekdays = 0x41;
    sel.m_ulExcludedTypes = 0x01020304;
    sel.m_ulPID = 5;
    sel.m_ulTID = 6;
    sel.m_dwlFrom = 0x0102030405060708ull;
    sel.m_dwlTo = 0x1112131415161718ull;
    // Each text is different, so two strings exchanged between writing and reading would show up
    // in Differs.
    sel.m_lxsProcess = CLXString(u"p");
    sel.m_lxsModule = CLXString(u"m");
    sel.m_lxsMachine = CLXString(u"h");
    sel.m_lxsComponent = CLXString(u"c");
    sel.m_lxsContext = CLXString(u"x");
    sel.m_lxsFile = CLXString(u"f");
    sel.m_lxsMessage = CLXString(u"t");
    CXStream x(XTYPE_WORKSPACE, 'F', 0x01030000);
    sel.Write(x);
    const Bytes body = BodyOf(x);
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 6), (Bytes{0x23, 0x00, 0, 7, 0x91, 0x41}));
    MakeReadable(x);
    const CSelector selRead(x);
    EXPECT_FALSE(selRead.Differs(sel));
    // Reading must use up exactly what Write produced, because in larger records other data
    // follows the selector.
    EXPECT_EQ(x.NumReadableBytesRemaining(), 0u);

    // Outside workspaces there is no name: the selector read keeps its own.
    CXStream y(XTYPE_CONFIG, 'F', 0x01030000);
    sel.Write(y);
    MakeReadable(y);
    CSelector selNamed;
    selNamed.m_lxsName = CLXString(u"mine");
    selNamed.Read(y);
    EXPECT_EQ(selNamed.m_lxsName, CLXString(u"mine"));
    EXPECT_EQ(selNamed.m_dwlTo, sel.m_dwlTo);

    // A record cut short fails and changes nothing.
    const CSelector selBefore(selNamed);
    CXStream z(XTYPE_CONFIG, 'F', 0x01030000);
    // The fixed-size fields fill the first 34 bytes, so a cut at 40 falls inside the first string,
    // after its 4-byte number and two bytes of its length.
    LoadBody(z, Bytes(body.begin(), body.begin() + 40));
    EXPECT_EQ(CodeOf([&] { selNamed.Read(z); }), XERR_CORRUPT);
    EXPECT_FALSE(selNamed.Differs(selBefore));
}
