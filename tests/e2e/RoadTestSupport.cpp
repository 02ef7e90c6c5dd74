/*
 * Drives a windowed server process through a test: StartServer brings it up and sends a first
 * message through to a subscriber, LogTexts feeds it, Subscribe opens connections that read
 * messages back, and StopServer posts the stop and returns the exit status. StartServer's own
 * LogTexts call opens the client, which later calls share until a stop or teardown drops it. The
 * free functions give the tests plain strings and numbers to compare.
 */
#include "RoadTestSupport.h"

#include "support/Subscription.h"

namespace e2e {

std::string Text(const CLXString& lxs)
{
    return Utf16ToUtf8(std::u16string(lxs.View()));
}

std::vector<std::string> LoggedTexts(const std::vector<CLogMsg*>& aplm)
{
    std::vector<std::string> texts;
    for (const CLogMsg* plm : aplm)
        if (plm->m_ulType != _LX_INTERNAL)
            texts.push_back(Text(plm->m_lxsMessage));
    return texts;
}

// Numbered("m", 3, 5) gives "m-3" and "m-4"; an iEnd at or below iFirst gives an empty list.
std::vector<std::string> Numbered(const std::string& strPrefix, int iFirst, int iEnd)
{
    std::vector<std::string> texts;
    for (int i = iFirst; i < iEnd; i++)
        texts.push_back(strPrefix + "-" + std::to_string(i));
    return texts;
}

long RssAnonKb(pid_t pid)
{
    // The label is 8 characters long; stol then skips the padding and stops at the unit, so
    // "RssAnon:   5120 kB" gives 5120.
    for (const std::string& line : Lines(ReadFile("/proc/" + std::to_string(pid) + "/status")))
        if (line.rfind("RssAnon:", 0) == 0)
            return std::stol(line.substr(8));
    return -1;
}

void CMainRoadTest::TearDown()
{
    m_pClient.reset();
    CE2ETest::TearDown();
    m_pWarmUp.reset();
}

void CMainRoadTest::StartServer()
{
    Start({"/Simulate"});
    ASSERT_TRUE(WaitForStart());
    LogTexts({"warm-up"});
    m_pWarmUp = std::make_unique<CSubscriber>();
    CSubscriber& sub = *m_pWarmUp;
    ASSERT_TRUE(sub.Connect("127.0.0.1", Port(), kWaitMs));
    ASSERT_TRUE(sub.Subscribe(CFilter(), CLXStringArray(), GUID_NULL, TRUE));
    ASSERT_TRUE(sub.WaitUntil(
        [&] {
            bool blWarmUp = false, blNotice = false;
            for (const CLogMsg* plm : sub.GetMessages()) {
                blWarmUp |= plm->m_ulType != _LX_INTERNAL && Text(plm->m_lxsMessage) == "warm-up";
                blNotice |= plm->m_ulType == _LX_INTERNAL && plm->m_ulLine == kNewIPCBufferNotice;
            }
            return blWarmUp && blNotice;
        },
        kWaitMs));
}

int CMainRoadTest::StopServer()
{
    m_pClient.reset();
    // When the post fails, the exit is not waited for, and the warm-up subscriber stays connected
    // until TearDown.
    if (!Post(WM_APP + 4))
        return -1;
    const int nStatus = WaitForExit();
    m_pWarmUp.reset();
    return nStatus;
}

void CMainRoadTest::LogTexts(const std::vector<std::string>& texts, const std::u16string& strKey)
{
    if (!m_pClient) {
        m_pClient = std::make_unique<CLXClient>();
        CLXClient::OPTIONS options;
        options.dwTimeout = kWaitMs;
        ASSERT_TRUE(m_pClient->Open(options)) << m_pClient->ErrorText();
    }
    // The UTF-16 texts live here until Log has returned, so a message can refer to its text
    // without owning it.
    std::vector<std::u16string> astr;
    for (const std::string& s : texts)
        astr.push_back(Utf8ToUtf16(s));
    std::vector<LXMESSAGE> aMsgs(texts.size());
    for (size_t i = 0; i < texts.size(); i++) {
        aMsgs[i].svKey = strKey;
        aMsgs[i].svComponent = u"e2e";
        aMsgs[i].svMessage = astr[i];
        aMsgs[i].ulLine = static_cast<ULONG>(i);
    }
    ASSERT_EQ(m_pClient->Log(aMsgs.data(), aMsgs.size()), aMsgs.size()) << m_pClient->ErrorText();
}

std::unique_ptr<CSubscriber> CMainRoadTest::Subscribe(const GUID& guidFrom, std::initializer_list<LPCWSTR> keys,
                                                      const CFilter& filter, BOOL blForwarder)
{
    return SubscribeFirstBatch(Port(), guidFrom, keys, filter, blForwarder, kWaitMs);
}

} // namespace e2e
