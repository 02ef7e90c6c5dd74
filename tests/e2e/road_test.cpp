// The main road against a running LXServer: the conversation's answers byte for byte, and what
// viewers and forwarders receive of messages logged through the client library: from each
// kind of position, by message key, through a filter that passes nothing, and in batches cut
// at the configured socket stream size.
#include "RoadTestSupport.h"

#include "core/MessageBatch.h"
#include "core/ServerInfo.h"
#include "platform/base/ComputerName.h"
#include "platform/base/OSVersion.h"
#include "support/HelloCases.h"
#include "subscriber/RawConversation.h"

#include <cstring>

namespace e2e {
namespace {

// What a subscriber can compare of a message: type, line, component, context and text, time.
std::string Summary(const CLogMsg& lm)
{
    return std::to_string(lm.m_ulType) + "|" + std::to_string(lm.m_ulLine) + "|" + Text(lm.m_lxsComponent) + "|" +
           Text(lm.m_lxsContext) + "|" + Text(lm.m_lxsMessage) + "|" + std::to_string(lm.m_dwlGMT);
}

std::vector<std::string> Summaries(const std::vector<CLogMsg*>& aplm)
{
    std::vector<std::string> summaries;
    for (const CLogMsg* plm : aplm)
        summaries.push_back(Summary(*plm));
    return summaries;
}

// The GUID that a forwarder's subscription received with the logged message of this text.
GUID GuidOf(const CSubscriber& fwd, const std::string& strText)
{
    for (const CLogMsg* plm : fwd.GetMessages())
        if (plm->m_ulType != _LX_INTERNAL && Text(plm->m_lxsMessage) == strText)
            return plm->m_guid;
    ADD_FAILURE() << "the forwarder has no message " << strText;
    return GUID_NULL;
}

std::string ShortGuidText(const GUID& guid)
{
    char sz[40];
    std::snprintf(sz, sizeof sz, "%08X-%04X-%04X-%02X%02X", guid.Data1, guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1]);
    return sz;
}

std::vector<BYTE> HeaderBytes(const XHEADER& xhdr)
{
    std::vector<BYTE> ab(XHEADER::WIRE_SIZE);
    xhdr.Store(ab.data());
    return ab;
}

class CConversationTest : public CMainRoadTest {
protected:
    void SetUp() override
    {
        CMainRoadTest::SetUp();
        WriteConfig([](CServerConfig& config) { config.m_lxsServerName = CLXString(u"Road server"); });
        StartServer();
    }
};

TEST_F(CConversationTest, AnswerHeadersAreExactAtEveryAnnouncedVersion)
{
    char szComputer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD cch = sizeof szComputer;
    ASSERT_TRUE(GetComputerNameA(szComputer, &cch));
    for (const HELLO_VERSION_CASE& c : kHelloVersionCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "announced 0x" << c.dwAnnounced);
        CRawConversation conv;
        ASSERT_TRUE(conv.Open(Port(), c.dwAnnounced));
        EXPECT_EQ(conv.GetServerVersion().dwVersion, EX_LI_VERSION);

        ASSERT_TRUE(conv.SendRequest(XTYPE_HELLO));
        CXStream expected(XTYPE_SERVER_INFO, 'V', c.dwAnswered);
        CServerInfo(CLXString::FromAnsi(szComputer), CLXString(u"Road server"), GetOwnVersion()).Write(expected);
        expected.Seal(ENCRYPTION_TYPE_4BYTE);
        XHEADER xhdr;
        CXStream xtrm(0, 0, 0);
        ASSERT_TRUE(conv.ReceiveStream(xhdr, xtrm));
        EXPECT_EQ(HeaderBytes(xhdr), HeaderBytes(expected.GetHeader()));
        CServerInfo info;
        info.Read(xtrm);
        EXPECT_EQ(Text(info.m_lxsComputerName), szComputer);
        EXPECT_EQ(Text(info.m_lxsServerName), "Road server");
        EXPECT_EQ(info.m_dwVersion, GetOwnVersion());

        // Types the server does not serve, with a body or without: XTYPE_NONE and 0, and the
        // conversation goes on.
        for (ULONG ulType : {XTYPE_MESSAGES, XTYPE_WORKSPACE, XTYPE_CACHE, XTYPE_SERVER_INFO, XTYPE_CONFIG_RESULT, 99u}) {
            ASSERT_TRUE(conv.SendRequest(ulType, [&](CXStream& x) {
                if (ulType != XTYPE_CACHE)
                    x.WriteULONG(7);
            }));
            CXStream none(XTYPE_NONE, 'V', c.dwAnswered);
            none.WriteULONG(0);
            none.Seal(ENCRYPTION_TYPE_4BYTE);
            ASSERT_TRUE(conv.ReceiveStream(xhdr, xtrm)) << ulType;
            EXPECT_EQ(HeaderBytes(xhdr), HeaderBytes(none.GetHeader())) << ulType;
            EXPECT_EQ(xtrm.ReadULONG(), 0u);
        }
        ASSERT_TRUE(conv.SendRequest(XTYPE_HELLO));
        ASSERT_TRUE(conv.ReceiveStream(xhdr, xtrm));
        EXPECT_EQ(HeaderBytes(xhdr), HeaderBytes(expected.GetHeader()));
    }
}

TEST_F(CConversationTest, EachPositionGetsItsBacklogThenEveryNewMessage)
{
    auto pFwd = Subscribe(GUID_END, {}, CFilter(), TRUE);
    LogTexts(Numbered("pos", 0, 10));
    ASSERT_TRUE(WaitForText(*pFwd, "pos-9"));
    const GUID guidHeld = GuidOf(*pFwd, "pos-3");
    const GUID guidNewest = GuidOf(*pFwd, "pos-9");

    // The whole cache as a forwarder receives it: the reference for the viewers.
    auto pCache = Subscribe(GUID_NULL, {}, CFilter(), TRUE);
    ASSERT_TRUE(WaitForText(*pCache, "pos-9"));
    ASSERT_EQ(pCache->GetBatches().back().guidPosition, guidNewest) << "nothing came after the last message";
    const std::vector<CLogMsg*> aplmCache = pCache->GetMessages();
    const std::vector<std::string> cache = Summaries(aplmCache);
    size_t iHeld = 0;
    while (iHeld < aplmCache.size() && aplmCache[iHeld]->m_guid != guidHeld)
        iHeld++;
    ASSERT_LT(iHeld, aplmCache.size());

    GUID guidUnknown;
    CoCreateGuid(&guidUnknown);
    auto pAll = Subscribe(GUID_NULL);
    auto pEnd = Subscribe(GUID_END);
    auto pAfter = Subscribe(guidHeld);
    auto pUnknown = Subscribe(guidUnknown);
    for (CSubscriber* pSub : {pAll.get(), pAfter.get(), pUnknown.get()})
        ASSERT_TRUE(WaitForText(*pSub, "pos-9"));

    EXPECT_EQ(Summaries(pAll->GetMessages()), cache);
    EXPECT_EQ(pAll->GetBatches().back().guidPosition, guidNewest);
    // GUID_END: no backlog, only the position: a body of the count and the GUID.
    ASSERT_EQ(pEnd->GetBatches().size(), 1u);
    EXPECT_EQ(pEnd->GetBatches()[0].aplm.GetSize(), 0u);
    EXPECT_EQ(pEnd->GetBatches()[0].xhdr.ulSize, 20u);
    EXPECT_EQ(ShortGuidText(pEnd->GetBatches()[0].guidPosition), ShortGuidText(guidNewest));
    // A held GUID: the messages after it.
    EXPECT_EQ(Summaries(pAfter->GetMessages()),
              std::vector<std::string>(cache.begin() + static_cast<ptrdiff_t>(iHeld) + 1, cache.end()));
    EXPECT_EQ(LoggedTexts(pAfter->GetMessages()), Numbered("pos", 4, 10));
    EXPECT_EQ(pAfter->GetBatches().back().guidPosition, guidNewest);
    // An unknown GUID: the missed-messages notice, 100 ns before the oldest cached message,
    // then the whole cache.
    const std::vector<CLogMsg*> aplm = pUnknown->GetMessages();
    ASSERT_EQ(aplm.size(), cache.size() + 1);
    const CLogMsg& notice = *aplm[0];
    EXPECT_EQ(notice.m_ulType, _LX_INTERNAL);
    EXPECT_EQ(notice.m_ulLine, 1019u);
    EXPECT_EQ(Text(notice.m_lxsComponent), "Message server");
    EXPECT_EQ(Text(notice.m_lxsMessage), "");
    EXPECT_EQ(notice.m_dwlGMT, aplmCache[0]->m_dwlGMT - 1);
    EXPECT_EQ(Summaries(std::vector<CLogMsg*>(aplm.begin() + 1, aplm.end())), cache);
    EXPECT_EQ(pUnknown->GetBatches().back().guidPosition, guidNewest);

    // From here on, every subscriber gets each new message, in order, and the position.
    // (The subscribers share this thread: a wait for one serves them all.)
    const std::vector<CSubscriber*> apSub{pAll.get(), pEnd.get(), pAfter.get(), pUnknown.get()};
    std::vector<size_t> acBefore;
    for (CSubscriber* pSub : apSub)
        acBefore.push_back(pSub->GetMessageCount());
    LogTexts(Numbered("pos", 10, 13));
    ASSERT_TRUE(WaitForText(*pFwd, "pos-12"));
    const GUID guidLast = GuidOf(*pFwd, "pos-12");
    for (size_t i = 0; i < apSub.size(); i++) {
        CSubscriber* pSub = apSub[i];
        const size_t cBefore = acBefore[i];
        ASSERT_TRUE(WaitForText(*pSub, "pos-12"));
        const std::vector<CLogMsg*> aplmNew = pSub->GetMessages();
        EXPECT_EQ(LoggedTexts(std::vector<CLogMsg*>(aplmNew.begin() + static_cast<ptrdiff_t>(cBefore), aplmNew.end())),
                  Numbered("pos", 10, 13));
        EXPECT_EQ(pSub->GetBatches().back().guidPosition, guidLast);
        EXPECT_EQ(pSub->GetBatches().back().xhdr.bFormat, 'V');
    }
}

TEST_F(CConversationTest, KeysChooseTheViewersAndForwardersIgnoreThem)
{
    auto pWithKey = Subscribe(GUID_END, {u"K1"});
    auto pWithout = Subscribe(GUID_END);
    auto pFwd = Subscribe(GUID_END, {}, CFilter(), TRUE);
    LogTexts({"keyed K1"}, u"K1");
    LogTexts({"no key"});
    LogTexts({"keyed K2"}, u"K2");
    LogTexts({"last"});
    for (CSubscriber* pSub : {pWithKey.get(), pWithout.get(), pFwd.get()})
        ASSERT_TRUE(WaitForText(*pSub, "last"));
    EXPECT_EQ(LoggedTexts(pWithKey->GetMessages()), (std::vector<std::string>{"keyed K1", "no key", "last"}));
    EXPECT_EQ(LoggedTexts(pWithout->GetMessages()), (std::vector<std::string>{"no key", "last"}));
    EXPECT_EQ(LoggedTexts(pFwd->GetMessages()), (std::vector<std::string>{"keyed K1", "no key", "keyed K2", "last"}));
    // The forwarder's batches have format 'S': keys and GUIDs travel with the records.
    std::vector<std::string> keys;
    for (const CLogMsg* plm : pFwd->GetMessages()) {
        keys.push_back(Text(plm->m_lxsKey));
        EXPECT_NE(plm->m_guid, GUID_NULL);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"K1", "", "K2", ""}));
    for (const SUBSCRIBER_BATCH& batch : pFwd->GetBatches())
        EXPECT_EQ(batch.xhdr.bFormat, 'S');
    // A viewer's position passes the messages it did not get.
    EXPECT_EQ(pWithout->GetBatches().back().guidPosition, GuidOf(*pFwd, "last"));
}

TEST_F(CConversationTest, AFilterThatPassesNothingLearnsThePositionAfter501PassedOver)
{
    auto pRejecting = Subscribe(GUID_END, {}, RejectAll());
    auto pAll = Subscribe(GUID_END);
    auto pFwd = Subscribe(GUID_END, {}, CFilter(), TRUE);
    // The position right after the subscription.
    ASSERT_EQ(pRejecting->GetBatches().size(), 1u);
    EXPECT_EQ(pRejecting->GetBatches()[0].aplm.GetSize(), 0u);

    LogTexts(Numbered("skip", 0, 500));
    ASSERT_TRUE(WaitForText(*pAll, "skip-499"));
    pRejecting->Pump(500);
    EXPECT_EQ(pRejecting->GetBatches().size(), 1u) << "500 passed over: no position yet";

    LogTexts({"skip-500"});
    ASSERT_TRUE(WaitForText(*pFwd, "skip-500"));
    ASSERT_TRUE(pRejecting->WaitForBatches(2, kWaitMs));
    const SUBSCRIBER_BATCH& batch = pRejecting->GetBatches()[1];
    EXPECT_EQ(batch.aplm.GetSize(), 0u);
    EXPECT_EQ(batch.xhdr.ulSize, 20u);
    EXPECT_EQ(ShortGuidText(batch.guidPosition), ShortGuidText(GuidOf(*pFwd, "skip-500")));

    // The count starts again: 500 more give nothing.
    LogTexts(Numbered("skip", 501, 1001));
    ASSERT_TRUE(WaitForText(*pAll, "skip-1000"));
    pRejecting->Pump(500);
    EXPECT_EQ(pRejecting->GetBatches().size(), 2u);
    EXPECT_EQ(pRejecting->GetMessageCount(), 0u);
}

// Every batch but the last stops at the first record that brings the body (count and records)
// to the stream size; each ends with the GUID of its last message, the last one with the
// position. aplmCache: the messages with their GUIDs, in the order of the batches.
void ExpectCutAtStreamSize(const std::vector<SUBSCRIBER_BATCH>& aBatches, const std::vector<CLogMsg*>& aplmCache,
                           ULONG ulStreamSize)
{
    ASSERT_GT(aBatches.size(), 2u);
    size_t iNext = 0;
    for (size_t i = 0; i < aBatches.size(); i++) {
        const SUBSCRIBER_BATCH& batch = aBatches[i];
        ASSERT_GT(batch.aplm.GetSize(), 0u) << i;
        // The batch again without its last message: that body was still below the size.
        CXStream xtrm(XTYPE_MESSAGES, batch.xhdr.bFormat, batch.xhdr.ulVersion);
        CMessageBatchWriter writer(xtrm, CLogMsg::formServer);
        for (ULONG j = 0; j + 1 < batch.aplm.GetSize(); j++)
            writer.Add(*batch.aplm[j]);
        const ULONG cbBefore = xtrm.GetSize();
        writer.Add(*batch.aplm[batch.aplm.GetSize() - 1]);
        iNext += batch.aplm.GetSize();
        ASSERT_LE(iNext, aplmCache.size());
        const CLogMsg& lmLast = *aplmCache[iNext - 1];
        EXPECT_EQ(Summary(*batch.aplm[batch.aplm.GetSize() - 1]), Summary(lmLast)) << i;
        EXPECT_EQ(ShortGuidText(batch.guidPosition), ShortGuidText(lmLast.m_guid)) << i;
        if (i + 1 < aBatches.size()) {
            EXPECT_LT(cbBefore, ulStreamSize) << i;
            EXPECT_GE(xtrm.GetSize(), ulStreamSize) << i;
        }
    }
    EXPECT_EQ(iNext, aplmCache.size());
}

class CStreamSizeTest : public CMainRoadTest {};

TEST_F(CStreamSizeTest, BatchesStopAtTheFirstRecordThatReaches25000Bytes)
{
    WriteConfig([](CServerConfig& config) { config.m_ulStreamSize = 25000; });
    StartServer();
    auto pFwd = Subscribe(GUID_END, {}, CFilter(), TRUE);
    // Texts of different lengths: the records are not all of one size.
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; i++)
        texts.push_back("size-" + std::to_string(i) + std::string(static_cast<size_t>(i % 97), 'x'));
    LogTexts(texts);
    ASSERT_TRUE(WaitForText(*pFwd, texts.back()));

    // The whole cache comes as the backlog, in batches cut at the size: for a viewer and for a
    // forwarder (whose records are longer: they carry key and GUID).
    auto pCache = Subscribe(GUID_NULL, {}, CFilter(), TRUE);
    auto pViewer = Subscribe(GUID_NULL);
    ASSERT_TRUE(WaitForText(*pCache, texts.back()));
    ASSERT_TRUE(WaitForText(*pViewer, texts.back()));
    const std::vector<CLogMsg*> aplmCache = pCache->GetMessages();
    std::vector<std::string> logged{"warm-up"};
    logged.insert(logged.end(), texts.begin(), texts.end());
    EXPECT_EQ(LoggedTexts(aplmCache), logged);
    ExpectCutAtStreamSize(pViewer->GetBatches(), aplmCache, 25000);
    ExpectCutAtStreamSize(pCache->GetBatches(), aplmCache, 25000);
    for (const SUBSCRIBER_BATCH& batch : pViewer->GetBatches())
        EXPECT_EQ(batch.xhdr.bFormat, 'V');
}

} // namespace
} // namespace e2e
