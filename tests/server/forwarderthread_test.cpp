// The forwarder thread against a test listener on loopback that plays the other server
// (subscriber/RawConversation.h on the accepting side), with a running distribution thread
// that takes the forwarded batches into the cache.
#include "WorkerTestSupport.h"

#include "core/ForwarderConfig.h"
#include "core/MessageBatch.h"
#include "core/ServerInfo.h"
#include "server/ForwarderThread.h"
#include "server/LXServerCore.h"
#include "support/LoopbackListener.h"
#include "subscriber/RawConversation.h"

namespace {

using CListener = CLoopbackListener;

// What a forwarder asked for when it subscribed.
struct CSubscription {
    XHEADER xhdrHello{};
    XHEADER xhdr{};
    CFilter filter;
    CLXStringArray alxsKeys;
    GUID guidPosition = GUID_NULL;
};

class CForwarderTest : public CWorkerTest {
protected:
    void SetUp() override
    {
        CWorkerTest::SetUp();
        gbls.m_blNewConfig = TRUE;
    }

    CForwarderConfig* AddForwarder(const std::u16string& strName, CRetrySchedule rs = OneStep(10, 0),
                                   CFilter filter = CFilter())
    {
        auto* pCfg = new CForwarderConfig;
        pCfg->m_lxsName = CLXString(strName);
        pCfg->m_lxsAddress = CLXString(u"127.0.0.1");
        pCfg->m_ulPort = m_upstream.Port();
        pCfg->m_rs = rs;
        pCfg->m_filter = filter;
        Config().m_apForwarders.Add(pCfg);
        return pCfg;
    }
    static void Start(CForwarderConfig* pCfg) { (new CForwarderThread(pCfg))->Start(); }
    static bool WaitForEnd()
    {
        return WaitFor([] { return ForwarderCount() == 0; });
    }
    static void Restart()
    {
        StopRequestThreads();
        gbls.SetState(SERVER_RUNNING);
        ResetEvent(gbls.m_hevtStop);
    }
    // The pause and the continue as the server makes them: the state, the start event, and
    // with bPost the notice to the forwarders.
    static void Pause(bool bPost = true)
    {
        ResetEvent(gbls.m_hevtStart);
        gbls.SetState(SERVER_PAUSED);
        if (bPost)
            gbls.m_rtl.PostToForwarders(MSG_RT_RESET, 0, 0);
    }
    static void Continue()
    {
        gbls.SetState(SERVER_RUNNING);
        SetEvent(gbls.m_hevtStart);
        gbls.m_rtl.PostToForwarders(MSG_RT_CONNECT, 0, 0);
    }

    // The forwarder's next connection, answered with dwVersion, up to its subscription.
    ::testing::AssertionResult Subscribed(CRawConversation& conv, CSubscription& sub, DWORD dwVersion = EX_LI_VERSION)
    {
        if (!conv.Accept(m_upstream.Fd(), dwVersion))
            return ::testing::AssertionFailure() << "no connection with a version block";
        if (conv.GetPeerVersion().dwVersion != EX_LI_VERSION)
            return ::testing::AssertionFailure() << "announced " << std::hex << conv.GetPeerVersion().dwVersion;
        CXStream xtrm(0, 0, 0);
        if (!conv.ReceiveStream(sub.xhdrHello, xtrm) || sub.xhdrHello.ulType != XTYPE_HELLO)
            return ::testing::AssertionFailure() << "no hello";
        CXStream xtrmInfo(XTYPE_SERVER_INFO, 'V', XStreamVersionFor(EX_LI_VERSION));
        CServerInfo(CLXString(u"UPSTREAM"), CLXString(u"Upstream server"), 0x03000005).Write(xtrmInfo);
        if (!conv.SendStream(xtrmInfo))
            return ::testing::AssertionFailure() << "server information not sent";
        CXStream xtrmSub(0, 0, 0);
        if (!conv.ReceiveStream(sub.xhdr, xtrmSub) || sub.xhdr.ulType != XTYPE_FWD_SUBSCRIBE)
            return ::testing::AssertionFailure() << "no forwarder subscription";
        sub.filter.Read(xtrmSub);
        xtrmSub.ReadStringArray(sub.alxsKeys);
        sub.guidPosition = xtrmSub.ReadGUID();
        if (xtrmSub.NumReadableBytesRemaining() > 3) // beyond the padding of a sealed body
            return ::testing::AssertionFailure() << "more after the position";
        return ::testing::AssertionSuccess();
    }
    static bool SendBatch(CRawConversation& conv, const std::vector<CLXRefPtr<CLogMsg>>& aplm, const GUID& guidPosition)
    {
        CXStream xtrm(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
        CMessageBatchWriter writer(xtrm, CLogMsg::formServer);
        for (const CLXRefPtr<CLogMsg>& plm : aplm)
            writer.Add(*plm);
        writer.EndBatch(guidPosition);
        return conv.SendStream(xtrm);
    }
    static std::optional<std::string> Cookie(const std::u16string& strName)
    {
        return KeyText(STR_FORWARDERS_KEY, strName, u"Cookie");
    }

    CListener m_upstream;
};

std::vector<CLXRefPtr<CLogMsg>> UpstreamMsgs(ULONG ulFirst, ULONG ulEnd)
{
    std::vector<CLXRefPtr<CLogMsg>> aplm;
    for (ULONG i = ulFirst; i < ulEnd; i++)
        aplm.push_back(NewTestMsg(i, i % 2 ? u"key" : u"", u"UPSTREAM"));
    return aplm;
}

// --- the conversation ----------------------------------------------------------------------

TEST_F(CForwarderTest, SubscribesWithItsFilterAndQueuesBatchesAsTheyCame)
{
    CFilter filter;
    CLXRefPtr<CSelector> pSel(new CSelector);
    pSel->m_lxsComponent = CLXString(u"Comp*");
    filter.m_asMain.Add(pSel);
    filter.m_blInclusion = TRUE;
    Start(AddForwarder(u"Upstream", OneStep(10, 0), filter));

    CRawConversation conv;
    CSubscription sub;
    ASSERT_TRUE(Subscribed(conv, sub));
    EXPECT_EQ(sub.xhdrHello.bFormat, 'S');
    EXPECT_EQ(sub.xhdrHello.ulVersion, EX_LI_VERSION);
    EXPECT_EQ(sub.xhdrHello.ulSize, 0u);
    EXPECT_EQ(sub.xhdr.bFormat, 'S');
    EXPECT_EQ(sub.xhdr.ulVersion, EX_LI_VERSION);
    ASSERT_EQ(sub.filter.m_asMain.GetSize(), 1u);
    EXPECT_EQ(Text(sub.filter.m_asMain[0]->m_lxsComponent), "Comp*");
    EXPECT_TRUE(sub.filter.m_blInclusion);
    EXPECT_EQ(sub.alxsKeys.GetSize(), 0u);
    EXPECT_EQ(sub.guidPosition, GUID_END);   // a forwarder new in a new configuration

    const auto aplm = UpstreamMsgs(1, 4);
    ASSERT_TRUE(SendBatch(conv, aplm, aplm.back()->m_guid));
    ASSERT_TRUE(WaitFor([] { return CacheCount() >= 3; }));
    const auto cache = Cache();
    ASSERT_EQ(cache.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(cache[i]->m_guid, aplm[i]->m_guid);
        EXPECT_EQ(cache[i]->m_lxsKey, aplm[i]->m_lxsKey);
        EXPECT_EQ(Text(cache[i]->m_lxsMachine), "UPSTREAM");
        EXPECT_EQ(cache[i]->m_lxsMessage, aplm[i]->m_lxsMessage);
        EXPECT_EQ(cache[i]->m_dwlGMT, aplm[i]->m_dwlGMT);
    }
    EXPECT_TRUE(WaitFor([&] { return Cookie(u"Upstream") == GuidText(aplm.back()->m_guid); }));

    // An empty batch only moves and stores the position.
    GUID guid;
    CoCreateGuid(&guid);
    ASSERT_TRUE(SendBatch(conv, {}, guid));
    EXPECT_TRUE(WaitFor([&] { return Cookie(u"Upstream") == GuidText(guid); }));
    EXPECT_EQ(CacheCount(), 3u);
    EXPECT_EQ(ServiceCodes(), std::vector<ULONG>{});

    // The next start subscribes from the stored position.
    Restart();
    gbls.m_blNewConfig = FALSE;
    Start(Config().m_apForwarders[0]);
    CRawConversation conv2;
    CSubscription sub2;
    ASSERT_TRUE(Subscribed(conv2, sub2));
    EXPECT_EQ(sub2.guidPosition, guid);
    EXPECT_EQ(ServiceCodes(), std::vector<ULONG>{});
}

// A server older than 1.3 cannot take a forwarder's subscription.
TEST_F(CForwarderTest, VersionRule)
{
    Start(AddForwarder(u"Old"));
    CRawConversation conv;
    ASSERT_TRUE(conv.Accept(m_upstream.Fd(), EX_LOWEST_VERSION));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(conv.WaitForEnd());
    EXPECT_EQ(conv.PendingBytes(), 0u);   // no hello
    ASSERT_TRUE(WaitForServiceMsg(1111));
    const auto msgs = ServiceMsgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].strContext, "Old");
    EXPECT_EQ(msgs[0].strText, "The target is an invalid version to process the request.");

    // 1.3 is served, at its version.
    Start(AddForwarder(u"Meta"));
    CRawConversation conv13;
    CSubscription sub;
    ASSERT_TRUE(Subscribed(conv13, sub, EX_META_VERSION));
    EXPECT_EQ(sub.xhdrHello.ulVersion, EX_META_VERSION);
    EXPECT_EQ(sub.xhdr.ulVersion, EX_META_VERSION);
}

TEST_F(CForwarderTest, AnUnexpectedStreamEndsTheForwarder)
{
    Start(AddForwarder(u"Upstream"));
    CRawConversation conv;
    CSubscription sub;
    ASSERT_TRUE(Subscribed(conv, sub));
    CXStream xtrm(XTYPE_CONFIG_RESULT, 'V', EX_LI_VERSION);
    xtrm.WriteULONG(0);
    ASSERT_TRUE(conv.SendStream(xtrm));
    ASSERT_TRUE(WaitForEnd());
    ASSERT_TRUE(WaitForServiceMsg(1109));
    EXPECT_EQ(ServiceMsgs()[0].strText, "Protocol error.");
    EXPECT_EQ(ServiceMsgs()[0].strContext, "Upstream");
}

// The other server's notice that messages rolled off its cache arrives as this server's 1305.
TEST_F(CForwarderTest, AMissedMessagesNoticeBecomesTheForwardersOwn)
{
    Start(AddForwarder(u"Upstream"));
    Start(AddForwarder(u"Filtered", OneStep(10, 0), NoServiceMessages()));
    // Both connections stay open, so that neither forwarder comes back in the other's place.
    CRawConversation aconv[2];
    for (CRawConversation& conv : aconv) {
        CSubscription sub;
        ASSERT_TRUE(Subscribed(conv, sub));
    }
    for (CRawConversation& conv : aconv) {
        CLXRefPtr<CLogMsg> plmNotice(new CLogMsg);
        plmNotice->m_ulType = _LX_INTERNAL;
        plmNotice->m_ulLine = 1019;
        plmNotice->m_lxsComponent = CLXString(u"Message server");
        plmNotice->m_lxsMachine = CLXString(u"UPSTREAM");
        auto aplm = UpstreamMsgs(1, 3);
        aplm.insert(aplm.begin(), plmNotice);
        ASSERT_TRUE(SendBatch(conv, aplm, aplm.back()->m_guid));
    }
    ASSERT_TRUE(WaitFor([] { return CacheCount() >= 5; }));
    const auto cache = Cache();
    ASSERT_EQ(cache.size(), 5u);   // the filtered forwarder dropped its notice
    const auto msgs = ServiceMsgs();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].ulCode, 1305u);
    EXPECT_EQ(msgs[0].strText, ServiceText(1305));
    EXPECT_EQ(msgs[0].strContext, "Upstream");
    for (const auto& plm : cache) {
        if (plm->m_ulType == _LX_INTERNAL) {
            EXPECT_EQ(Text(plm->m_lxsMachine), "UPSTREAM");
        }
    }
}

// --- retries, pause and continue -------------------------------------------------------------

TEST_F(CForwarderTest, ALostConnectionIsRetriedFromTheLastPosition)
{
    Start(AddForwarder(u"Upstream", OneStep(10, 0)));
    auto aplm = UpstreamMsgs(1, 3);
    GUID guidPosition = GUID_END;
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        CRawConversation conv;
        CSubscription sub;
        ASSERT_TRUE(Subscribed(conv, sub));
        EXPECT_EQ(sub.guidPosition, guidPosition);
        aplm = UpstreamMsgs(1 + 2 * i, 3 + 2 * i);
        ASSERT_TRUE(SendBatch(conv, aplm, aplm.back()->m_guid));
        guidPosition = aplm.back()->m_guid;
        ASSERT_TRUE(WaitFor([&] { return Cookie(u"Upstream") == GuidText(guidPosition); }));
        if (i == 1)
            conv.Abort();   // an abortive end is reported, an orderly one is not
    }
    // The cookie is stored once the batch is queued; the cache takes it after that.
    ASSERT_TRUE(WaitFor([] { return CacheCount() >= 7; }));
    EXPECT_EQ(CacheCount(), 7u);   // six messages and the one report
    EXPECT_EQ(ServiceCodes().size(), 1u);
}

// While batches come the position is stored seldom (here never: the interval outlasts the
// test), and whenever the connection goes and the thread ends. What a crash leaves stored is
// never past a queued batch, so the next start gets the messages since again; a stop leaves
// the exact position, so the next start gets none twice.
TEST_F(CForwarderTest, TheCookieIsStoredSeldomAndAtEveryEnd)
{
    auto* pCfg = AddForwarder(u"Upstream", OneStep(10, 0));
    auto* pft = new CForwarderThread(pCfg);
    pft->m_dwCookieInterval = 3600000;
    pft->Start();
    CRawConversation conv;
    CSubscription sub;
    ASSERT_TRUE(Subscribed(conv, sub));
    EXPECT_EQ(Cookie(u"Upstream"), GuidText(GUID_END));   // written at the start
    const auto a = UpstreamMsgs(1, 3), b = UpstreamMsgs(3, 5);
    ASSERT_TRUE(SendBatch(conv, a, a.back()->m_guid));
    ASSERT_TRUE(SendBatch(conv, b, b.back()->m_guid));
    ASSERT_TRUE(WaitFor([] { return CacheCount() >= 4; }));
    EXPECT_EQ(Cookie(u"Upstream"), GuidText(GUID_END));

    // A lost connection stores the position before the forwarder connects again.
    conv.Close();
    CRawConversation conv2;
    CSubscription sub2;
    ASSERT_TRUE(Subscribed(conv2, sub2));
    EXPECT_EQ(sub2.guidPosition, b.back()->m_guid);
    EXPECT_EQ(Cookie(u"Upstream"), GuidText(b.back()->m_guid));

    // So does the disconnect of a pause.
    const auto c = UpstreamMsgs(5, 7);
    ASSERT_TRUE(SendBatch(conv2, c, c.back()->m_guid));
    ASSERT_TRUE(WaitFor([] { return CacheCount() >= 6; }));
    EXPECT_EQ(Cookie(u"Upstream"), GuidText(b.back()->m_guid));
    Pause();
    EXPECT_TRUE(conv2.WaitForEnd());
    EXPECT_TRUE(WaitFor([&] { return Cookie(u"Upstream") == GuidText(c.back()->m_guid); }));
    Continue();

    // And the thread's end.
    CRawConversation conv3;
    CSubscription sub3;
    ASSERT_TRUE(Subscribed(conv3, sub3));
    EXPECT_EQ(sub3.guidPosition, c.back()->m_guid);
    const auto d = UpstreamMsgs(7, 9);
    ASSERT_TRUE(SendBatch(conv3, d, d.back()->m_guid));
    ASSERT_TRUE(WaitFor([] { return CacheCount() >= 8; }));
    Restart();
    EXPECT_EQ(Cookie(u"Upstream"), GuidText(d.back()->m_guid));
    EXPECT_EQ(ServiceCodes(), std::vector<ULONG>{});
}

// The position of each batch is stored once the interval has passed, with no batch after it
// to bring it along.
TEST_F(CForwarderTest, TheLastBatchsPositionIsStoredOnceTheIntervalHasPassed)
{
    auto* pCfg = AddForwarder(u"Upstream", OneStep(10, 0));
    auto* pft = new CForwarderThread(pCfg);
    pft->m_dwCookieInterval = 1;
    pft->Start();
    CRawConversation conv;
    CSubscription sub;
    ASSERT_TRUE(Subscribed(conv, sub));
    size_t cHeld = 0;
    for (int i = 0; i < 20; i++) {
        const auto a = UpstreamMsgs(2 * i + 1, 2 * i + 2);
        ASSERT_TRUE(SendBatch(conv, a, a.back()->m_guid));
        cHeld += a.size();
        ASSERT_TRUE(WaitFor([&] { return CacheCount() >= cHeld; }));
        EXPECT_TRUE(WaitFor([&] { return Cookie(u"Upstream") == GuidText(a.back()->m_guid); })) << i;
    }
    EXPECT_EQ(ServiceCodes(), std::vector<ULONG>{});
}

// A batch still waiting to be handed on when the position before it is written is stored too,
// with no batch after it: the write leaves the timer running for it.
TEST_F(CForwarderTest, ABatchStillQueuedAtAWriteIsStoredAfterIt)
{
    using namespace std::chrono;
    auto* pCfg = AddForwarder(u"Upstream", OneStep(10, 0));
    auto* pft = new CForwarderThread(pCfg);
    const milliseconds interval(500);
    pft->m_dwCookieInterval = static_cast<DWORD>(interval.count());
    pft->Start();
    CRawConversation conv;
    CSubscription sub;
    ASSERT_TRUE(Subscribed(conv, sub));
    const auto x = UpstreamMsgs(1, 2), y2 = UpstreamMsgs(2, 3);
    ASSERT_TRUE(SendBatch(conv, x, x.back()->m_guid));
    ASSERT_TRUE(WaitFor([&] { return Cookie(u"Upstream") == GuidText(x.back()->m_guid); }));
    // An interval after that write comes y1, a batch large enough to be made after the
    // forwarder has queued it: its position waits for the timer. y2 comes within that time, and
    // cannot be handed on yet when y1's position is written with it.
    std::this_thread::sleep_for(interval + 100ms);
    const auto y1 = UpstreamMsgs(3, 5003);
    ASSERT_TRUE(SendBatch(conv, y1, y1.back()->m_guid));
    ASSERT_TRUE(WaitFor([] { return CacheCount() >= 5001; }));
    EnterCriticalSection(&gbls.m_csPending);
    const bool blSent = SendBatch(conv, y2, y2.back()->m_guid);
    const bool blFirstWritten =
        blSent && WaitFor([&] { return Cookie(u"Upstream") == GuidText(y1.back()->m_guid); });
    LeaveCriticalSection(&gbls.m_csPending);
    ASSERT_TRUE(blSent);
    EXPECT_TRUE(blFirstWritten);
    ASSERT_TRUE(WaitFor([] { return CacheCount() >= 5002; }));
    EXPECT_TRUE(WaitFor([&] { return Cookie(u"Upstream") == GuidText(y2.back()->m_guid); }));
    EXPECT_EQ(ServiceCodes(), std::vector<ULONG>{});
}

TEST_F(CForwarderTest, TheEndOfTheScheduleEndsTheForwarder)
{
    CListener refusing(false);
    auto* pCfg = AddForwarder(u"Nowhere", OneStep(10, 2));
    pCfg->m_ulPort = refusing.Port();
    Start(pCfg);
    ASSERT_TRUE(WaitForEnd());
    ASSERT_TRUE(WaitForServiceMsg(1301));
    const std::string strConnect = "1102 Socket connect error 10061.";
    std::vector<std::string> msgs;
    for (const CServiceMsg& m : ServiceMsgs()) {
        msgs.push_back(std::to_string(m.ulCode) + " " + m.strText);
        EXPECT_EQ(m.strContext, "Nowhere");
    }
    EXPECT_EQ(msgs, (std::vector<std::string>{strConnect, strConnect, strConnect, "1301 " + ServiceText(1301)}));
}

TEST_F(CForwarderTest, PauseDisconnectsAndContinueReconnects)
{
    Start(AddForwarder(u"Upstream", OneStep(10, 0)));
    CRawConversation conv;
    CSubscription sub;
    ASSERT_TRUE(Subscribed(conv, sub));
    const auto aplm = UpstreamMsgs(1, 3);
    ASSERT_TRUE(SendBatch(conv, aplm, aplm.back()->m_guid));
    ASSERT_TRUE(WaitFor([&] { return Cookie(u"Upstream") == GuidText(aplm.back()->m_guid); }));

    // The pause as the server makes it.
    Pause();
    EXPECT_TRUE(conv.WaitForEnd());

    // The continue.
    Continue();
    CRawConversation conv2;
    CSubscription sub2;
    ASSERT_TRUE(Subscribed(conv2, sub2));
    EXPECT_EQ(sub2.guidPosition, aplm.back()->m_guid);
    EXPECT_EQ(ServiceCodes(), std::vector<ULONG>{});

    // A connection lost during a pause is retried only after the continue.
    Pause(false);
    conv2.Close();
    Sleep(100);   // give a wrong retry its chance
    EXPECT_FALSE(m_upstream.Pending(0));
    Continue();
    CRawConversation conv3;
    CSubscription sub3;
    ASSERT_TRUE(Subscribed(conv3, sub3));
    EXPECT_EQ(sub3.guidPosition, aplm.back()->m_guid);

    // A continue that follows the pause at once, before the disconnect is handled, still
    // ends with a connection.
    Pause();
    Continue();
    EXPECT_TRUE(conv3.WaitForEnd());
    CRawConversation conv4;
    CSubscription sub4;
    ASSERT_TRUE(Subscribed(conv4, sub4));
    EXPECT_EQ(sub4.guidPosition, aplm.back()->m_guid);
}

// --- the registry ----------------------------------------------------------------------------

TEST_F(CForwarderTest, CookieTextsGiveTheirPositions)
{
    GUID guid;
    CoCreateGuid(&guid);
    const std::string strGuid = GuidText(guid);
    const std::u16string strGuid16 = MTOW(strGuid);
    const struct {
        const char16_t* pszCookie;  // null: no value
        BOOL blNewConfig;
        const char16_t* pszReset;
        GUID guidExpected;
        ULONG ulReport;
        const char* pszReport;
    } cases[] = {
        {u"", FALSE, u"", GUID_END, 0, nullptr},
        {u"End", FALSE, u"", GUID_END, 0, nullptr},
        {u"begin", FALSE, u"", GUID_NULL, 0, nullptr},
        {strGuid16.c_str(), FALSE, u"", guid, 0, nullptr},
        {u"{bogus", FALSE, u"", GUID_END, 1302, "Invalid class string"},
        {u"Tomorrow", FALSE, u"", GUID_END, 1302, "The data is invalid."},
        {u"End", TRUE, u"Begin", GUID_NULL, 0, nullptr},
        {strGuid16.c_str(), FALSE, u"Begin", guid, 0, nullptr},
        {nullptr, TRUE, u"", GUID_END, 0, nullptr},
        {nullptr, FALSE, u"", GUID_END, 1304, "The system cannot find the file specified."},
    };
    ULONG ulCase = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(ulCase);
        const std::u16string strName = MTOW("Cookie" + std::to_string(++ulCase));
        if (c.pszCookie)
            SetKeyText(STR_FORWARDERS_KEY, strName, u"Cookie", c.pszCookie);
        gbls.m_blNewConfig = c.blNewConfig;
        const size_t cBefore = ServiceMsgs().size();
        auto* pCfg = AddForwarder(strName);
        pCfg->m_lxsCookieReset = CLXString(c.pszReset);
        Start(pCfg);
        CRawConversation conv;
        CSubscription sub;
        ASSERT_TRUE(Subscribed(conv, sub));
        EXPECT_EQ(sub.guidPosition, c.guidExpected);
        EXPECT_EQ(Cookie(strName), GuidText(c.guidExpected));   // written at the start
        EXPECT_TRUE(pCfg->m_lxsCookieReset.IsEmpty());
        if (c.ulReport) {
            ASSERT_TRUE(WaitFor([&] { return ServiceMsgs().size() > cBefore; }));
        }
        std::vector<std::string> msgs;
        const auto all = ServiceMsgs();
        for (size_t i = cBefore; i < all.size(); i++)
            msgs.push_back(std::to_string(all[i].ulCode) + " " + all[i].strText);
        EXPECT_EQ(msgs, c.ulReport ? std::vector<std::string>{std::to_string(c.ulReport) + " " +
                                                              ServiceText(c.ulReport, c.pszReport)}
                                   : std::vector<std::string>{});
        Restart();
    }
}

TEST_F(CForwarderTest, ARefusedNameIsReportedAndTheForwarderDoesNotStart)
{
    for (const char16_t* pszName : {u"a\\b", u"..", u".", u""}) {
        SCOPED_TRACE(ToUtf8(pszName));
        const size_t cBefore = ServiceMsgs().size();
        Start(AddForwarder(pszName));
        ASSERT_TRUE(WaitForEnd());
        ASSERT_TRUE(WaitFor([&] { return ServiceMsgs().size() > cBefore; }));
        const auto msg = ServiceMsgs()[cBefore];
        EXPECT_EQ(msg.ulCode, 1300u);
        EXPECT_EQ(msg.strContext, ToUtf8(pszName));
        EXPECT_EQ(msg.strText, ServiceText(1300, "The filename, directory name, or volume label syntax is incorrect."));
    }
    EXPECT_FALSE(m_upstream.Pending(0)); // nobody connected
    std::vector<std::u16string> astrKeys;
    EXPECT_EQ(RegEnumSubkeys(astrKeys, HKEY_LOCAL_MACHINE, STR_FORWARDERS_KEY), ERROR_FILE_NOT_FOUND);
}

} // namespace
