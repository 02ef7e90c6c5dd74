// Many viewers of a running LXServer at once: each of 64 receives every message, and a stop
// while they (and a few viewers that never read) are connected ends the process in time.
#include "RoadTestSupport.h"

#include "subscriber/RawConversation.h"

#include <algorithm>

namespace e2e {
namespace {

// Room for every message: none is purged, and the server is never suspended for its memory
// (which runs higher under the sanitizers).
void RoomForAll(CServerConfig& config)
{
    config.m_ulAvgMemSize = 64000000;
    config.m_ulMaxMemSize = 256000000;
}

// Waits until the subscriber holds as many messages as the texts, the last logged one of them
// the last text (the order is checked afterwards). Service messages, such as the notice that
// the IPC buffer ran short, may come after it.
bool WaitForLast(CSubscriber& sub, const std::vector<std::string>& texts)
{
    return sub.WaitUntil(
        [&] {
            if (sub.GetMessageCount() < texts.size())
                return false;
            const std::vector<SUBSCRIBER_BATCH>& aBatches = sub.GetBatches();
            for (auto it = aBatches.rbegin(); it != aBatches.rend(); ++it) {
                for (ULONG i = it->aplm.GetSize(); i-- > 0;) {
                    if (it->aplm[i]->m_ulType != _LX_INTERNAL)
                        return Text(it->aplm[i]->m_lxsMessage) == texts.back();
                }
            }
            return false;
        },
        kWaitMs);
}

class CLoadTest : public CMainRoadTest {};

TEST_F(CLoadTest, SixtyFourViewersEachGetEveryMessageAndTheStopEndsInTime)
{
    WriteConfig(RoomForAll);
    StartServer();
    std::vector<std::unique_ptr<CSubscriber>> apViewers;
    for (int i = 0; i < 64; i++)
        apViewers.push_back(Subscribe(GUID_END));
    // Viewers that subscribe to the whole cache and never read: the server's sends to them
    // stall once their socket buffers are full.
    std::vector<std::unique_ptr<CRawConversation>> apStalled;
    for (int i = 0; i < 4; i++) {
        auto pConv = std::make_unique<CRawConversation>();
        ASSERT_TRUE(pConv->Open(Port()));
        ASSERT_TRUE(pConv->SendRequest(XTYPE_SUBSCRIBE, [](CXStream& xtrm) {
            CFilter().Write(xtrm);
            xtrm.WriteStringArray(CLXStringArray());
            xtrm.WriteGUID(GUID_NULL);
        }));
        apStalled.push_back(std::move(pConv));
    }

    const std::string strPadding(200, '.');
    std::vector<std::string> texts;
    for (int i = 0; i < 4000; i += 500) {
        std::vector<std::string> chunk = Numbered("load", i, i + 500);
        for (std::string& s : chunk)
            s += strPadding;
        LogTexts(chunk);
        texts.insert(texts.end(), chunk.begin(), chunk.end());
    }
    // The viewers share this thread: a wait for one serves them all.
    for (size_t i = 0; i < apViewers.size(); i++) {
        ASSERT_TRUE(WaitForLast(*apViewers[i], texts)) << "viewer " << i;
        EXPECT_EQ(LoggedTexts(apViewers[i]->GetMessages()), texts) << "viewer " << i;
    }
    for (const auto& pConv : apStalled)
        EXPECT_LT(pConv->PendingBytes(), texts.size() * strPadding.size()) << "the stalled viewer got it all";

    // The stop ends within its deadline of 30 s, every connection with it.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(StopServer(), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, 30s) << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
    for (size_t i = 0; i < apViewers.size(); i++)
        EXPECT_TRUE(apViewers[i]->WaitUntil([&] { return apViewers[i]->HasEnded() == TRUE; }, kWaitMs))
            << "viewer " << i;
    EXPECT_EQ(ExitCode(), 0u);
    std::optional<std::vector<std::string>> cached = CacheTexts();
    ASSERT_TRUE(cached);
    // The cache file holds every message (service messages may stand between them).
    std::vector<std::string> cachedLoad;
    std::copy_if(cached->begin(), cached->end(), std::back_inserter(cachedLoad),
                 [](const std::string& s) { return s.rfind("load-", 0) == 0; });
    EXPECT_EQ(cachedLoad, texts);
}

TEST_F(CLoadTest, AWritersMessagesKeepTheirOrderThroughASmallIPCBuffer)
{
    // A buffer this small keeps both IPC readers busy, the low-memory one included: the
    // blocks they take must reach the cache in the order they were taken.
    SetBaseText(u"IPC buffer size", "10000");
    WriteConfig(RoomForAll);
    StartServer();
    auto pViewer = Subscribe(GUID_END);
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; i += 100) {
        std::vector<std::string> chunk = Numbered("order", i, i + 100);
        LogTexts(chunk);
        texts.insert(texts.end(), chunk.begin(), chunk.end());
    }
    ASSERT_TRUE(WaitForLast(*pViewer, texts));
    EXPECT_EQ(LoggedTexts(pViewer->GetMessages()), texts);
}

} // namespace
} // namespace e2e
