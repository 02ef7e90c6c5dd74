// The main road as a whole: LXServer running windowed as a real process, messages logged
// through the client library in this process (it writes the server's IPC buffer under the
// same sandbox root), and viewers and forwarders subscribed over loopback TCP.
#pragma once

#include "E2ETestSupport.h"

#include "client/LXClient.h"
#include "core/Filter.h"
#include "core/Selector.h"
#include "platform/base/Guid.h"
#include "support/TestFilters.h"
#include "subscriber/Subscriber.h"

#include <memory>

namespace e2e {

inline constexpr DWORD kWaitMs = 60000;

inline std::string Text(const CLXString& lxs)
{
    return Utf16ToUtf8(std::u16string(lxs.View()));
}

// The texts of the logged messages (service messages left out), in order.
inline std::vector<std::string> LoggedTexts(const std::vector<CLogMsg*>& aplm)
{
    std::vector<std::string> texts;
    for (const CLogMsg* plm : aplm)
        if (plm->m_ulType != _LX_INTERNAL)
            texts.push_back(Text(plm->m_lxsMessage));
    return texts;
}

// "prefix-first" .. "prefix-(end-1)".
inline std::vector<std::string> Numbered(const std::string& strPrefix, int iFirst, int iEnd)
{
    std::vector<std::string> texts;
    for (int i = iFirst; i < iEnd; i++)
        texts.push_back(strPrefix + "-" + std::to_string(i));
    return texts;
}


// The process's anonymous resident memory in kB ("RssAnon" of /proc/<pid>/status), or -1.
inline long RssAnonKb(pid_t pid)
{
    for (const std::string& line : Lines(ReadFile("/proc/" + std::to_string(pid) + "/status")))
        if (line.rfind("RssAnon:", 0) == 0)
            return std::stol(line.substr(8));
    return -1;
}

class CMainRoadTest : public CE2ETest {
protected:
    void TearDown() override
    {
        m_pClient.reset();
        CE2ETest::TearDown();
        m_pWarmUp.reset();
    }

    // Starts the server windowed and waits until it runs. Then logs "warm-up" and waits until
    // the cache holds it and the notice that the first reading of a new IPC buffer gives
    // (1016: the buffer was missing and made anew; before or after the message, as the first
    // reading comes): from then on the cache gets only what the test logs, and the service
    // messages that its connections cause. The subscriber of that wait stays connected until
    // the server has stopped: its close could otherwise put a socket-error service message
    // into the cache at any moment of the test.
    void StartServer()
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
                    blNotice |= plm->m_ulType == _LX_INTERNAL && plm->m_ulLine == 1016;
                }
                return blWarmUp && blNotice;
            },
            kWaitMs));
    }
    // Stops the windowed server and waits for its end: its exit status.
    int StopServer()
    {
        m_pClient.reset();
        if (!Post(WM_APP + 4))
            return -1;
        const int nStatus = WaitForExit();
        m_pWarmUp.reset();
        return nStatus;
    }

    // Logs one message per text through the client library, in one call.
    void LogTexts(const std::vector<std::string>& texts, const std::u16string& strKey = u"")
    {
        if (!m_pClient) {
            m_pClient = std::make_unique<CLXClient>();
            CLXClient::OPTIONS options;
            options.dwTimeout = kWaitMs;
            ASSERT_TRUE(m_pClient->Open(options)) << m_pClient->ErrorText();
        }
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

    // A viewer (or a forwarder) connected, subscribed, and holding its first batch.
    std::unique_ptr<CSubscriber> Subscribe(const GUID& guidFrom, std::initializer_list<LPCWSTR> keys = {},
                                           const CFilter& filter = CFilter(), BOOL blForwarder = FALSE)
    {
        auto pSub = std::make_unique<CSubscriber>();
        EXPECT_TRUE(pSub->Connect("127.0.0.1", Port(), kWaitMs)) << pSub->GetError();
        CLXStringArray alxsKeys;
        for (LPCWSTR psz : keys)
            alxsKeys.Add(psz);
        EXPECT_TRUE(pSub->Subscribe(filter, alxsKeys, guidFrom, blForwarder));
        EXPECT_TRUE(pSub->WaitForBatches(1, kWaitMs));
        return pSub;
    }
    // Waits until the subscriber holds a logged message of this text.
    static bool WaitForText(CSubscriber& sub, const std::string& strText)
    {
        size_t iSeen = 0;
        return sub.WaitUntil(
            [&] {
                const std::vector<CLogMsg*> aplm = sub.GetMessages();
                for (; iSeen < aplm.size(); iSeen++)
                    if (aplm[iSeen]->m_ulType != _LX_INTERNAL && Text(aplm[iSeen]->m_lxsMessage) == strText)
                        return true;
                return false;
            },
            kWaitMs);
    }

private:
    std::unique_ptr<CLXClient> m_pClient;
    std::unique_ptr<CSubscriber> m_pWarmUp; // the wait of StartServer, connected until the stop
};

} // namespace e2e
