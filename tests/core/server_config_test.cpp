/*
 * Checks that a server configuration, with its message handlers, forwarders and filters, survives
 * being written, read, copied and assigned. Filters are stored as indexes into a master list of
 * selectors. A configuration record carries its own list, gathered while writing, whereas a
 * workspace record relies on the list that g_pMasterSelectorArray points to, so that list must be
 * in place before both writing and reading. Fill builds the common example and ExpectSameConfig
 * compares results by content. Several tests also check that the global pointer is as it was after
 * a call, including a call that fails.
 */
#include "core/ServerConfig.h"

#include "core/MasterSelectors.h"
#include "core/XTypes.h"
#include "support/RecordTestSupport.h"

namespace {

// Returns a new object with no holder yet; the reference-counted array or pointer that receives it
// takes over its lifetime. The process id serves as a label to tell selectors apart.
CSelector* ForPID(ULONG ulPID)
{
    CSelector* pSel = new CSelector;
    pSel->m_ulPID = ulPID;
    return pSel;
}

CMessageHandlerConfig* Handler(const char16_t* pszName)
{
    auto* pHandler = new CMessageHandlerConfig;
    pHandler->m_lxsName = CLXString(pszName);
    return pHandler;
}

CForwarderConfig* Forwarder(const char16_t* pszName)
{
    auto* pForwarder = new CForwarderConfig;
    pForwarder->m_lxsName = CLXString(pszName);
    return pForwarder;
}

// Set takes the attempts first, unlike this helper.
RETRYSTEP Step(ULONG ulInterval, USHORT usLogging, USHORT usAttempts)
{
    RETRYSTEP step;
    step.Set(usAttempts, ulInterval, usLogging);
    return step;
}

// A configuration with every field set: two handlers and a forwarder over three selectors,
// and one filter of its own.
void Fill(CServerConfig& config, CLXRefArray<CSelector>& asSelectors)
{
    // The selectors are appended, so asSelectors must come in empty for the indexes below to hold:
    // asSelectors[0] has process id 1, [1] has 2 and [2] has 3.
    for (ULONG ulPID : {1u, 2u, 3u})
        asSelectors.Add(ForPID(ulPID));
    config.m_lxsName = CLXString(u"Production");
    config.m_lxsDescription = CLXString(u"the main server");
    config.m_lxsCacheDir = CLXString(u"/var/cache/lx");
    config.m_lxsIPCDir = CLXString(u"/run/lx");
    config.m_lxsIPAddress = CLXString(u"127.0.0.1");
    config.m_lxsServerName = CLXString(u"alpha");
    config.m_ulIPCBufferSize = 10000;
    config.m_ulAvgMemSize = 500000;
    config.m_ulMaxMemSize = 1000000;
    config.m_ulPort = 1;
    config.m_ulStreamSize = 25000;
    config.m_ulRestart = CONFIG_RESTART_SERVER | CONFIG_REBOOT_MACHINE;
    config.m_guidStamp = {0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};

    CMessageHandlerConfig* pHandler = Handler(u"Mail");
    pHandler->m_lxsDescription = CLXString(u"mails errors");
    pHandler->m_lxsCookieReset = CLXString(u"Begin");
    pHandler->m_lxsObjectId = CLXString(u"Lexvan.Mailer");
    pHandler->m_lxsInitString = CLXString(u"to=ops");
    pHandler->m_filter.m_blInclusion = TRUE;
    // The filters use the selectors in a different order from asSelectors, and some of them twice,
    // so the order of first use can be told from the array order.
    pHandler->m_filter.m_asMain.Add(asSelectors[1]);
    pHandler->m_filter.m_asExcept.Add(asSelectors[0]);
    pHandler->m_alxsKeys.Add(u"k1");
    pHandler->m_alxsKeys.Add(u"k2");
    pHandler->m_rs.Add(Step(1000, 1, 3));
    pHandler->m_rs.Add(Step(5000, 2, 0));
    config.m_apHandlers.Add(pHandler);
    // The second handler has nothing but a name, which puts empty strings, an empty filter and an
    // empty schedule next to a full one.
    config.m_apHandlers.Add(Handler(u"Archive"));

    CForwarderConfig* pForwarder = Forwarder(u"Upstream");
    pForwarder->m_lxsDescription = CLXString(u"the other site");
    pForwarder->m_lxsCookieReset = CLXString(u"End");
    pForwarder->m_lxsAddress = CLXString(u"other.example");
    pForwarder->m_ulPort = 65535;
    pForwarder->m_filter.m_asMain.Add(asSelectors[2]);
    pForwarder->m_filter.m_asMain.Add(asSelectors[1]);
    pForwarder->m_rs.Add(Step(0, 0, 2));
    config.m_apForwarders.Add(pForwarder);

    auto* pFilter = new CFilter;
    pFilter->m_asExcept.Add(asSelectors[2]);
    config.m_apFilters.Add(pFilter);
}

// Compares selectors by content, since those read from a configuration record are new objects. The
// size assertions keep the loops within both arrays; when one fails it leaves just this function,
// and the caller goes on.
void ExpectSameFilter(const CFilter& a, const CFilter& b)
{
    EXPECT_EQ(a.m_blInclusion, b.m_blInclusion);
    ASSERT_EQ(a.m_asMain.GetSize(), b.m_asMain.GetSize());
    ASSERT_EQ(a.m_asExcept.GetSize(), b.m_asExcept.GetSize());
    for (ULONG i = 0; i < a.m_asMain.GetSize(); i++)
        EXPECT_FALSE(a.m_asMain[i]->Differs(*b.m_asMain[i]));
    for (ULONG i = 0; i < a.m_asExcept.GetSize(); i++)
        EXPECT_FALSE(a.m_asExcept[i]->Differs(*b.m_asExcept[i]));
}

// Every field of the two configurations is equal; names and descriptions only when bNames.
void ExpectSameConfig(const CServerConfig& a, const CServerConfig& b, bool bNames)
{
    // Configuration records leave out the configuration's name and all descriptions, so a
    // comparison after reading one passes false. Names of handlers and forwarders are in both
    // kinds of record and are compared regardless.
    if (bNames) {
        EXPECT_EQ(a.m_lxsName, b.m_lxsName);
        EXPECT_EQ(a.m_lxsDescription, b.m_lxsDescription);
    }
    EXPECT_EQ(a.m_lxsCacheDir, b.m_lxsCacheDir);
    EXPECT_EQ(a.m_lxsIPCDir, b.m_lxsIPCDir);
    EXPECT_EQ(a.m_lxsIPAddress, b.m_lxsIPAddress);
    EXPECT_EQ(a.m_lxsServerName, b.m_lxsServerName);
    EXPECT_EQ(a.m_ulIPCBufferSize, b.m_ulIPCBufferSize);
    EXPECT_EQ(a.m_ulAvgMemSize, b.m_ulAvgMemSize);
    EXPECT_EQ(a.m_ulMaxMemSize, b.m_ulMaxMemSize);
    EXPECT_EQ(a.m_ulPort, b.m_ulPort);
    EXPECT_EQ(a.m_ulStreamSize, b.m_ulStreamSize);
    EXPECT_EQ(a.m_ulRestart, b.m_ulRestart);
    EXPECT_EQ(a.m_guidStamp, b.m_guidStamp);
    ASSERT_EQ(a.m_apHandlers.GetSize(), b.m_apHandlers.GetSize());
    for (ULONG i = 0; i < a.m_apHandlers.GetSize(); i++) {
        const CMessageHandlerConfig& ha = *a.m_apHandlers[i];
        const CMessageHandlerConfig& hb = *b.m_apHandlers[i];
        if (bNames) {
            EXPECT_EQ(ha.m_lxsDescription, hb.m_lxsDescription);
        }
        EXPECT_EQ(ha.m_lxsName, hb.m_lxsName);
        EXPECT_EQ(ha.m_lxsCookieReset, hb.m_lxsCookieReset);
        EXPECT_EQ(ha.m_lxsObjectId, hb.m_lxsObjectId);
        EXPECT_EQ(ha.m_lxsInitString, hb.m_lxsInitString);
        ASSERT_EQ(ha.m_rs.GetSize(), hb.m_rs.GetSize());
        for (ULONG j = 0; j < ha.m_rs.GetSize(); j++)
            EXPECT_EQ(ha.m_rs[j], hb.m_rs[j]);
        ExpectSameFilter(ha.m_filter, hb.m_filter);
        ASSERT_EQ(ha.m_alxsKeys.GetSize(), hb.m_alxsKeys.GetSize());
        for (ULONG j = 0; j < ha.m_alxsKeys.GetSize(); j++)
            EXPECT_EQ(ha.m_alxsKeys[j], hb.m_alxsKeys[j]);
    }
    ASSERT_EQ(a.m_apForwarders.GetSize(), b.m_apForwarders.GetSize());
    for (ULONG i = 0; i < a.m_apForwarders.GetSize(); i++) {
        const CForwarderConfig& fa = *a.m_apForwarders[i];
        const CForwarderConfig& fb = *b.m_apForwarders[i];
        if (bNames) {
            EXPECT_EQ(fa.m_lxsDescription, fb.m_lxsDescription);
        }
        EXPECT_EQ(fa.m_lxsName, fb.m_lxsName);
        EXPECT_EQ(fa.m_lxsCookieReset, fb.m_lxsCookieReset);
        EXPECT_EQ(fa.m_lxsAddress, fb.m_lxsAddress);
        EXPECT_EQ(fa.m_ulPort, fb.m_ulPort);
        ASSERT_EQ(fa.m_rs.GetSize(), fb.m_rs.GetSize());
        for (ULONG j = 0; j < fa.m_rs.GetSize(); j++)
            EXPECT_EQ(fa.m_rs[j], fb.m_rs[j]);
        ExpectSameFilter(fa.m_filter, fb.m_filter);
    }
    // The master list m_aSelectors is not compared here; tests that depend on it look at it
    // directly.
    ASSERT_EQ(a.m_apFilters.GetSize(), b.m_apFilters.GetSize());
    for (ULONG i = 0; i < a.m_apFilters.GetSize(); i++)
        ExpectSameFilter(*a.m_apFilters[i], *b.m_apFilters[i]);
}

} // namespace

TEST(ServerConfig, DefaultConfigurationRecord)
{
    CServerConfig config;
    config.m_lxsName = CLXString(u"not in the record");
    CXStream x(XTYPE_CONFIG, 'F', 0x01030000);
    config.Write(x);
    Bytes expected(16, 0); // no selectors, handlers, forwarders or filters
    // The first of the four strings, all empty, is written in full: number 0, length 1,
    // terminator.
    expected.insert(expected.end(), {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}); // the empty text, then by number
    // The first three zeros are the other strings, repeated by number. The remaining six values
    // are the defaults of the buffer, memory and stream sizes, the port and the restart flags. In
    // all, 16 + 10 + 36 + 16 bytes make 78.
    for (ULONG ul : {0u, 0u, 0u, 1000000u, 2000000u, 8000000u, 54022u, 500000u, 0u})
        AppendULONG(expected, ul);
    expected.insert(expected.end(), 16, 0); // the stamp
    EXPECT_EQ(BodyOf(x).size(), 78u);
    EXPECT_EQ(BodyOf(x), expected);

    MakeReadable(x);
    const CServerConfig read(x);
    ExpectSameConfig(read, config, false);
    EXPECT_TRUE(read.m_lxsName.IsEmpty());
    EXPECT_EQ(x.NumReadableBytesRemaining(), 0u);
}

TEST(ServerConfig, ForwarderRecordHasItsDescriptionInWorkspacesOnly)
{
    CForwarderConfig forwarder;
    EXPECT_EQ(forwarder.m_ulPort, 54022u);
    forwarder.m_lxsDescription = CLXString(u"d");
    // The inclusion flag takes 2 bytes; the two selector counts and the step count take 4 each.
    const Bytes tail(2 + 4 + 4 + 4, 0); // an empty exclusion filter, no steps

    CXStream x(XTYPE_CONFIG, 'F', 0x01030000);
    forwarder.Write(x);
    // Port 54022 is 0xD306, stored big-endian. The three strings after it are empty: the first is
    // written in full and the other two are references to number 0.
    Bytes expected = {0, 0, 0xD3, 0x06, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(BodyOf(x), expected);

    CXStream w(XTYPE_WORKSPACE, 'F', 0x01030000);
    forwarder.Write(w);
    // The description comes first, as string 0 with length 2 for "d" and its terminator. That
    // moves the empty text to number 1, so the later references are 1 instead of 0.
    expected = {0, 0, 0, 0, 0, 0, 0, 2, 'd', 0, 0, 0, 0, 0, 0xD3, 0x06,
                0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(BodyOf(w), expected);

    MakeReadable(w);
    CForwarderConfig read(w);
    EXPECT_EQ(read.m_lxsDescription, forwarder.m_lxsDescription);
    MakeReadable(x);
    // Reads the configuration record into an object that already has a description, to show that a
    // field absent from the record is left alone.
    read.Read(x);
    EXPECT_EQ(read.m_lxsDescription, forwarder.m_lxsDescription); // kept: not in the record
    EXPECT_EQ(read.m_ulPort, 54022u);
}

TEST(ServerConfig, HandlersSharingASelectorWriteItOnce)
{
    CServerConfig config;
    CLXRefPtr<CSelector> pShared = ForPID(4);
    config.m_apHandlers.Add(Handler(u"one"));
    config.m_apHandlers.Add(Handler(u"two"));
    config.m_apHandlers[0]->m_filter.m_asMain.Add(pShared);
    config.m_apHandlers[1]->m_filter.m_asExcept.Add(pShared);
    CXStream x(XTYPE_CONFIG, 'S', 0x03000000);
    config.Write(x);
    // The record starts with the selector count, which is 1 although two filters use the selector.
    EXPECT_EQ(Bytes(x.GetBody(), x.GetBody() + 4), (Bytes{0, 0, 0, 1}));

    MakeReadable(x);
    const CServerConfig read(x);
    ASSERT_EQ(read.m_aSelectors.GetSize(), 1u);
    CSelector* pRead = read.m_aSelectors[0];
    EXPECT_EQ(pRead->m_ulPID, 4u);
    EXPECT_EQ(read.m_apHandlers[0]->m_filter.m_asMain[0], pRead);
    EXPECT_EQ(read.m_apHandlers[1]->m_filter.m_asExcept[0], pRead);
    // The holders are the master list, the first handler's main list and the second handler's
    // exception list. The raw pointer pRead adds no reference.
    EXPECT_EQ(pRead->GetRefCount(), 3);
}

TEST(ServerConfig, MasterListTakesHandlersThenForwardersThenFilters)
{
    CServerConfig config;
    CLXRefArray<CSelector> asSelectors;
    Fill(config, asSelectors);
    CXStream x(XTYPE_CONFIG, 'F', 0x01030000);
    // Write also fills m_aSelectors, in order of first use: process ids 2 and 1 from the handler,
    // then 3 from the forwarder. The later uses of 2 and 3 find them already listed.
    config.Write(x);
    // Handler: main 2, exception 1; forwarder: 3, 2; the configuration's filter: 3.
    ASSERT_EQ(config.m_aSelectors.GetSize(), 3u);
    EXPECT_EQ(config.m_aSelectors[0], asSelectors[1]);
    EXPECT_EQ(config.m_aSelectors[1], asSelectors[0]);
    EXPECT_EQ(config.m_aSelectors[2], asSelectors[2]);
    EXPECT_EQ(config.m_aSelectors.GetGrowBy(), 64u);

    MakeReadable(x);
    CServerConfig read;
    read.m_lxsName = CLXString(u"kept");
    read.Read(x);
    ExpectSameConfig(read, config, false);
    EXPECT_EQ(read.m_lxsName, CLXString(u"kept"));
    EXPECT_TRUE(read.m_apHandlers[0]->m_lxsDescription.IsEmpty());
    // The filters must point at the very objects in the list, not at equal copies. Process id 3 is
    // at index 2 and process id 2 at index 0.
    EXPECT_EQ(read.m_apFilters[0]->m_asExcept[0], read.m_aSelectors[2]);
    EXPECT_EQ(read.m_apForwarders[0]->m_filter.m_asMain[1], read.m_aSelectors[0]);
    // The global pointer was null before the test, so neither Write nor Read may leave it pointing
    // at the configuration's list.
    EXPECT_EQ(g_pMasterSelectorArray, nullptr);

    // Only the filters of m_apFilters use a selector: it still goes into the list.
    CServerConfig onlyFilters;
    onlyFilters.m_apFilters.Add(new CFilter);
    onlyFilters.m_apFilters[0]->m_asMain.Add(asSelectors[0]);
    CXStream y(XTYPE_CONFIG, 'F', 0x01030000);
    onlyFilters.Write(y);
    MakeReadable(y);
    const CServerConfig readFilters(y);
    ASSERT_EQ(readFilters.m_aSelectors.GetSize(), 1u);
    EXPECT_EQ(readFilters.m_apFilters[0]->m_asMain[0], readFilters.m_aSelectors[0]);
}

TEST(ServerConfig, WorkspaceRecordUsesTheWorkspaceSelectors)
{
    CServerConfig config;
    CLXRefArray<CSelector> asWorkspace;
    Fill(config, asWorkspace);
    // Makes the workspace's array the current master list until the end of the test. Both Write
    // and Read below need it to turn selectors into indexes and back.
    CMasterSelectorScope scope(&asWorkspace);
    CXStream x(XTYPE_WORKSPACE, 'F', 0x01030000);
    config.Write(x);
    // Unlike a configuration record, a workspace record gathers no list of its own.
    EXPECT_TRUE(config.m_aSelectors.IsEmpty());
    EXPECT_EQ(g_pMasterSelectorArray, &asWorkspace);

    MakeReadable(x);
    const CServerConfig read(x);
    ExpectSameConfig(read, config, true);
    // Index 1 leads back to the workspace's own selector, so reading creates no second copy of it.
    EXPECT_EQ(read.m_apHandlers[0]->m_filter.m_asMain[0], asWorkspace[1]);
    EXPECT_EQ(g_pMasterSelectorArray, &asWorkspace);

    // A filter selector the workspace does not hold cannot be written.
    config.m_apForwarders[0]->m_filter.m_asExcept.Add(ForPID(8));
    CXStream y(XTYPE_WORKSPACE, 'F', 0x01030000);
    // The new selector has no index in asWorkspace, so writing fails. The workspace's list must
    // stay current even then.
    EXPECT_EQ(CodeOf([&] { config.Write(y); }), XERR_CORRUPT);
    EXPECT_EQ(g_pMasterSelectorArray, &asWorkspace);
}

TEST(ServerConfig, CopiesAreDeepButShareSelectors)
{
    CServerConfig config;
    CLXRefArray<CSelector> asSelectors;
    Fill(config, asSelectors);
    CXStream x(XTYPE_CONFIG, 'F', 0x01030000);
    // Without this call m_aSelectors would be empty, and the check that copies share its entries
    // would have nothing to look at.
    config.Write(x); // fills the master list

    CServerConfig copy(config);
    ExpectSameConfig(copy, config, true);
    EXPECT_NE(copy.m_apHandlers[0], config.m_apHandlers[0]);
    EXPECT_NE(copy.m_apForwarders[0], config.m_apForwarders[0]);
    EXPECT_NE(copy.m_apFilters[0], config.m_apFilters[0]);
    EXPECT_EQ(copy.m_apHandlers[0]->m_filter.m_asMain[0], asSelectors[1]);
    EXPECT_EQ(copy.m_aSelectors[0], config.m_aSelectors[0]);
    copy.m_apHandlers[0]->m_lxsName = CLXString(u"renamed");
    EXPECT_EQ(config.m_apHandlers[0]->m_lxsName, CLXString(u"Mail"));

    CServerConfig assigned;
    // A handler already present must be replaced, not kept beside the new ones; the size check in
    // ExpectSameConfig would see three handlers instead of two.
    assigned.m_apHandlers.Add(Handler(u"dropped"));
    assigned = config;
    ExpectSameConfig(assigned, config, true);
    const CServerConfig& self = assigned;
    // Assignment that emptied its target before copying would lose both handlers here. Going
    // through a reference keeps compilers from warning about a plain self-assignment.
    assigned = self;
    EXPECT_EQ(assigned.m_apHandlers.GetSize(), 2u);

    const LONG lRefs = asSelectors[1]->GetRefCount();
    {
        const CServerConfig another(config);
    }
    // The temporary copy takes references of its own to the shared selectors and must give back
    // each one when it is destroyed.
    EXPECT_EQ(asSelectors[1]->GetRefCount(), lRefs);
}

TEST(ServerConfig, BadRecordsLeaveTheConfigurationAsItWas)
{
    CServerConfig config;
    CLXRefArray<CSelector> asSelectors;
    Fill(config, asSelectors);
    CXStream x(XTYPE_CONFIG, 'F', 0x01030000);
    config.Write(x);
    const Bytes good = BodyOf(x);

    // The handler's first index (main list, selector 0) points past the three selectors. It
    // lies after the master list and the handler's four new strings.
    Bytes badIndex = good;
    CXStream probe(XTYPE_CONFIG, 'F', 0x01030000);
    {
        CMasterSelectorScope scope(&config.m_aSelectors);
        // Rebuilds the start of the record up to the index to be changed, so that the probe's size
        // gives its offset: the selectors with their count, the handler count, four strings, the
        // inclusion flag and the main list's count.
        probe.WriteULONG(3);
        for (CSelector* p : {config.m_aSelectors[0], config.m_aSelectors[1], config.m_aSelectors[2]})
            p->Write(probe);
        probe.WriteULONG(2);
        probe.WriteIndexedString(CLXString(u"Mail"));
        probe.WriteIndexedString(CLXString(u"Lexvan.Mailer"));
        probe.WriteIndexedString(CLXString(u"to=ops"));
        probe.WriteIndexedString(CLXString(u"Begin"));
        probe.WriteUSHORT(1);
        probe.WriteULONG(1);
    }
    // Proves that the rebuilt part equals the real record. If the layout changes, the test stops
    // here instead of altering some other byte.
    ASSERT_EQ(Bytes(good.begin(), good.begin() + probe.GetSize()), BodyOf(probe));
    // The index is a big-endian ULONG, so its low byte is at offset 3. With three selectors the
    // valid indexes are 0 to 2, and 3 is the first one past the end.
    badIndex[probe.GetSize() + 3] = 3;

    Bytes hugeCount = good;
    // Changes the high byte of the selector count, turning 3 into 0x7F000003.
    hugeCount[0] = 0x7F;
    struct Case {
        const char* name;
        Bytes body;
    } cases[] = {
        {"index past the master list", badIndex},
        {"count past the body", hugeCount},
        {"cut short", Bytes(good.begin(), good.end() - 1)},
    };
    CLXRefArray<CSelector> asOther;
    // Puts an unrelated list in place, so a failed Read that left the pointer at its own list, or
    // at null, would be noticed.
    CMasterSelectorScope scope(&asOther);
    for (const Case& c : cases) {
        CXStream y(XTYPE_CONFIG, 'F', 0x01030000);
        LoadBody(y, c.body);
        // Each case starts from a full copy, so leftovers of a partly read record would differ
        // from config. The record cut short lacks just the last byte of the stamp at its end,
        // which means the failure comes after all the other fields.
        CServerConfig target(config);
        EXPECT_EQ(CodeOf([&] { target.Read(y); }), XERR_CORRUPT) << c.name;
        ExpectSameConfig(target, config, true);
        EXPECT_EQ(g_pMasterSelectorArray, &asOther) << c.name;
    }
}
