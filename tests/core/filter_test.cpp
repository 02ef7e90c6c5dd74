/*
 * Checks which messages a filter lets through, how its two selector lists share ownership, and how
 * a filter is written to a stream and read back. Selectors here match on the process ID alone, so
 * each expected result follows from the numbers in the case. Selectors travel as indices when the
 * stream type and the calling thread's master list allow it, and otherwise as whole records. That
 * master list is set by a scope object, which must live across both the write and the read.
 * Reference counts show who owns a selector at each step.
 */
#include "core/Filter.h"

#include "core/LogMsg.h"
#include "core/MasterSelectors.h"
#include "core/XTypes.h"
#include "support/RecordTestSupport.h"

#include <thread>

namespace {

// A selector that matches messages of the given process only.
CSelector* ForPID(ULONG ulPID)
{
    // A new selector starts with no reference, so the first holder or list that takes it becomes
    // its owner.
    CSelector* pSel = new CSelector;
    pSel->m_ulPID = ulPID;
    return pSel;
}

} // namespace

// A matching exception or the lack of a matching main selector gives the opposite of
// m_blInclusion; a main match without an exception gives m_blInclusion itself. The one departure
// is a filter with both lists empty, which passes everything in either mode.
TEST(Filter, TruthTable)
{
    // These two holders keep the selectors alive while the filter of each case is destroyed; the
    // table stores plain pointers.
    CLXRefPtr<CSelector> pYes = ForPID(1), pNo = ForPID(2);
    CLogMsg msg;
    msg.m_ulPID = 1;
    struct Case {
        const char* name;
        std::vector<CSelector*> main, except;
        BOOL blInclusion;
        BOOL blPass;
    } cases[] = {
        {"empty inclusion filter", {}, {}, TRUE, TRUE},
        {"empty exclusion filter", {}, {}, FALSE, TRUE},
        {"inclusion, main matches", {pYes}, {}, TRUE, TRUE},
        {"exclusion, main matches", {pYes}, {}, FALSE, FALSE},
        {"inclusion, main does not match", {pNo}, {}, TRUE, FALSE},
        {"exclusion, main does not match", {pNo}, {}, FALSE, TRUE},
        {"inclusion, only a non-matching exception", {}, {pNo}, TRUE, FALSE},
        {"exclusion, only a non-matching exception", {}, {pNo}, FALSE, TRUE},
        {"inclusion, only a matching exception", {}, {pYes}, TRUE, FALSE},
        {"exclusion, only a matching exception", {}, {pYes}, FALSE, TRUE},
        {"inclusion, exception beats main", {pYes}, {pYes}, TRUE, FALSE},
        {"exclusion, exception beats main", {pYes}, {pYes}, FALSE, TRUE},
        {"inclusion, a later main selector matches", {pNo, pYes}, {pNo}, TRUE, TRUE},
        {"exclusion, a later main selector matches", {pNo, pYes}, {pNo}, FALSE, FALSE},
    };
    for (const Case& c : cases) {
        CFilter filter;
        for (CSelector* p : c.main)
            filter.m_asMain.Add(p);
        for (CSelector* p : c.except)
            filter.m_asExcept.Add(p);
        filter.m_blInclusion = c.blInclusion;
        EXPECT_EQ(filter.Matches(&msg), c.blPass) << c.name;
    }
}

TEST(Filter, ListsShareTheirSelectors)
{
    CLXRefPtr<CSelector> pA = ForPID(1), pB = ForPID(2), pC = ForPID(3);
    CFilter filter;
    filter.m_asMain.Add(pA);
    filter.m_asExcept.Add(pA);
    filter.m_asExcept.Add(pB);
    EXPECT_EQ(filter.m_asMain.GetGrowBy(), 8u);
    // One reference for the holder pA and one for each list, since the same selector may stand in
    // both.
    EXPECT_EQ(pA->GetRefCount(), 3);

    CFilter copy(filter);
    EXPECT_EQ(copy.m_asExcept[1], pB.Get());
    // Copying shares the selectors instead of cloning them: the copy's two slots raise the count
    // from 3 to 5.
    EXPECT_EQ(pA->GetRefCount(), 5);
    copy.m_asMain.Add(pC);
    copy = filter; // releases what the copy held before
    EXPECT_EQ(pC->GetRefCount(), 1);
    EXPECT_EQ(pA->GetRefCount(), 5);

    EXPECT_TRUE(filter.Contains(pA));
    EXPECT_TRUE(filter.Contains(pB));
    EXPECT_FALSE(filter.Contains(pC));
    filter.Remove(pA); // from the main list first
    EXPECT_TRUE(filter.m_asMain.IsEmpty());
    EXPECT_EQ(filter.m_asExcept.GetSize(), 2u);
    filter.Remove(pA); // then from the exception list
    EXPECT_EQ(filter.m_asExcept.GetSize(), 1u);
    filter.Remove(pC); // absent: nothing changes
    EXPECT_EQ(filter.m_asExcept.GetSize(), 1u);
    // Two removals took 5 down to 3: the holder and the two slots of the copy, which the removals
    // leave alone.
    EXPECT_EQ(pA->GetRefCount(), 3);
}

TEST(Filter, SelectorsGoByIndexInWorkspacesAndConfigurations)
{
    CLXRefArray<CSelector> asMaster;
    CLXRefPtr<CSelector> pA = ForPID(1), pB = ForPID(2);
    asMaster.Add(pA);
    asMaster.Add(pB);
    CFilter filter;
    filter.m_blInclusion = TRUE;
    filter.m_asMain.Add(pB);
    filter.m_asExcept.Add(pA);
    filter.m_asExcept.Add(pB);

    // Both directions need the list: writing looks up a selector's position in it, and reading
    // turns the position back into a pointer.
    CMasterSelectorScope scope(&asMaster);
    for (ULONG ulType : {XTYPE_WORKSPACE, XTYPE_CONFIG}) {
        CXStream x(ulType, 'F', 0x01030000);
        filter.Write(x);
        // The flag takes two bytes, then comes the main count 1 with index 1 (pB), then the
        // exception count 2 with indices 0 (pA) and 1 (pB).
        EXPECT_EQ(BodyOf(x), (Bytes{0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1}))
            << "type " << ulType;

        MakeReadable(x);
        const CFilter read(x);
        EXPECT_TRUE(read.m_blInclusion);
        ASSERT_EQ(read.m_asMain.GetSize(), 1u);
        ASSERT_EQ(read.m_asExcept.GetSize(), 2u);
        // Reading by index yields the master list's own objects, so the pointers are equal and not
        // just the contents.
        EXPECT_EQ(read.m_asMain[0], pB.Get());
        EXPECT_EQ(read.m_asExcept[0], pA.Get());
        EXPECT_EQ(read.m_asExcept[1], pB.Get());
    }
    EXPECT_EQ(pB->GetRefCount(), 4); // the holder, the master list and the filter's two

    // A subscription carries its selectors, master list or not. The empty text is string 0
    // of the stream: its data follows its first use only.
    auto selector = [](ULONG ulPID, bool bFirstString) {
        // The process ID follows these ten bytes. A record takes 62 bytes, or 68 when it carries
        // the data of string 0: a length of 1 and one 16-bit zero.
        Bytes b = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
        AppendULONG(b, ulPID);
        AppendULONG(b, 0xFFFFFFFF);
        b.insert(b.end(), 16, 0);
        AppendULONG(b, 0);
        if (bFirstString)
            b.insert(b.end(), {0, 0, 0, 1, 0, 0});
        b.insert(b.end(), 6 * 4, 0);
        return b;
    };
    // The main selector is written first, so it alone carries the string data; both exceptions
    // refer back to it.
    Bytes expected = {0, 1, 0, 0, 0, 1};
    for (const Bytes& b : {selector(2, true), Bytes{0, 0, 0, 2}, selector(1, false), selector(2, false)})
        expected.insert(expected.end(), b.begin(), b.end());
    CXStream x(XTYPE_SUBSCRIBE, 'S', 0x03000000);
    filter.Write(x);
    EXPECT_EQ(BodyOf(x), expected);
    MakeReadable(x);
    const CFilter read(x);
    ASSERT_EQ(read.m_asExcept.GetSize(), 2u);
    EXPECT_NE(read.m_asExcept[0], pA.Get());
    // The list that was read is the sole owner, because the record became a new selector unrelated
    // to pA.
    EXPECT_EQ(read.m_asExcept[0]->GetRefCount(), 1);
    EXPECT_EQ(read.m_asExcept[0]->m_ulPID, 1u);
    EXPECT_EQ(read.m_asMain[0]->m_ulPID, 2u);
    EXPECT_EQ(read.m_asExcept[1]->m_ulPID, 2u);
    EXPECT_NE(read.m_asMain[0], read.m_asExcept[1]); // each inline record is a selector of its own
}

TEST(Filter, WorkspaceWithoutMasterListCarriesSelectors)
{
    // A scope still active on this thread would make the write use indices and defeat the test.
    ASSERT_EQ(g_pMasterSelectorArray, nullptr);
    CFilter filter;
    filter.m_asMain.Add(ForPID(9));
    CXStream x(XTYPE_WORKSPACE, 'F', 0x01030000);
    filter.Write(x);
    // Flag, main count, one selector record and an exception count of zero. With an index in place
    // of the record the body would be 14 bytes.
    EXPECT_EQ(x.GetSize(), 2 + 4 + 72 + 4u);
    MakeReadable(x);
    const CFilter read(x);
    ASSERT_EQ(read.m_asMain.GetSize(), 1u);
    EXPECT_EQ(read.m_asMain[0]->m_ulPID, 9u);
}

TEST(Filter, BadRecordsAndWrites)
{
    CLXRefArray<CSelector> asMaster;
    asMaster.Add(ForPID(1));
    CMasterSelectorScope scope(&asMaster);

    // The master list has one entry, so index 1 is already past its end. A count of 0x40000000
    // four-byte indices comes to 2^32 bytes, which wraps to 0 in 32-bit arithmetic, so a product
    // of that width would seem to fit. The flag 0x8000 is above 0 only when taken as unsigned.
    struct Case {
        const char* name;
        ULONG ulType;
        Bytes body;
        LONG lCode;
    } cases[] = {
        {"index past the list", XTYPE_CONFIG, {0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, XERR_CORRUPT},
        {"exception index past the list", XTYPE_WORKSPACE, {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF},
         XERR_CORRUPT},
        {"count past the body (indices)", XTYPE_CONFIG, {0, 1, 0x40, 0, 0, 0, 0, 0, 0, 0}, XERR_CORRUPT},
        {"count past the body (records)", XTYPE_SUBSCRIBE, {0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, XERR_CORRUPT},
        {"cut short", XTYPE_CONFIG, {0, 1, 0, 0, 0, 0}, XERR_CORRUPT},
        {"any flag above 0 is inclusion", XTYPE_CONFIG, {0x80, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        CXStream x(c.ulType, 'F', 0x01030000);
        // The checksum is computed over the bad body, so the stream verifies and the error has to
        // come from the filter's own reading.
        LoadBody(x, c.body);
        CFilter filter;
        // Selectors held beforehand show that a failed read leaves neither old nor partly read
        // entries behind.
        filter.m_asMain.Add(ForPID(5));
        filter.m_asExcept.Add(ForPID(6));
        EXPECT_EQ(CodeOf([&] { filter.Read(x); }), c.lCode) << c.name;
        if (c.lCode != 0) {
            EXPECT_TRUE(filter.m_asMain.IsEmpty() && filter.m_asExcept.IsEmpty()) << c.name;
        } else {
            EXPECT_TRUE(filter.m_blInclusion);
            ASSERT_EQ(filter.m_asMain.GetSize(), 1u);
            EXPECT_EQ(filter.m_asMain[0], asMaster[0]);
            EXPECT_TRUE(filter.m_asExcept.IsEmpty()); // emptied before reading
        }
    }

    // Reading empties both lists, whatever the stream holds.
    CXStream x(XTYPE_CONFIG, 'F', 0x01030000);
    LoadBody(x, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    CFilter filter;
    filter.m_asMain.Add(asMaster[0]);
    filter.m_asExcept.Add(asMaster[0]);
    filter.Read(x);
    EXPECT_TRUE(filter.m_asMain.IsEmpty());
    EXPECT_TRUE(filter.m_asExcept.IsEmpty());
    EXPECT_EQ(asMaster[0]->GetRefCount(), 1);

    // A selector missing from the master list cannot be written by index.
    CFilter foreign;
    // With a master list in force there is no fallback to whole records for a selector it lacks.
    foreign.m_asExcept.Add(ForPID(3));
    CXStream y(XTYPE_WORKSPACE, 'F', 0x01030000);
    EXPECT_EQ(CodeOf([&] { foreign.Write(y); }), XERR_CORRUPT);
}

TEST(MasterSelectors, ScopePerThreadAndRestoredOnEveryExit)
{
    CLXRefArray<CSelector> asOuter, asInner;
    {
        CMasterSelectorScope outer(&asOuter);
        // The throw leaves the block early, so the inner scope's destructor has to put back the
        // outer list, not null.
        try {
            CMasterSelectorScope inner(&asInner);
            EXPECT_EQ(g_pMasterSelectorArray, &asInner);
            std::thread([] { EXPECT_EQ(g_pMasterSelectorArray, nullptr); }).join();
            ThrowXError(XERR_CORRUPT);
        } catch (const CXException&) {
        }
        EXPECT_EQ(g_pMasterSelectorArray, &asOuter);
    }
    EXPECT_EQ(g_pMasterSelectorArray, nullptr);
}
