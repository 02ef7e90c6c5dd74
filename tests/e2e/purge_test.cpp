// The cache under a small average-memory setting, with the server as a process: the purge
// keeps the newest messages, whole and in order.
#include "E2ETestSupport.h"

#include "client/LXClient.h"
#include "core/Filter.h"
#include "subscriber/Subscriber.h"

#include <algorithm>
#include <string>

namespace e2e {
namespace {

class CPurgeTest : public CE2ETest {
protected:
    // Logs "purge 0" to "purge <c-1>" through the client library, 100 to a call; how many
    // were logged.
    static size_t LogNumbered(size_t c)
    {
        CLXClient client;
        CLXClient::OPTIONS options;
        options.dwTimeout = 20000;
        if (!client.Open(options)) {
            ADD_FAILURE() << client.ErrorText();
            return 0;
        }
        size_t cLogged = 0;
        std::vector<std::u16string> texts;
        for (size_t i = 0; i < c; i += 100) {
            texts.clear();
            for (size_t j = i; j < std::min(c, i + 100); j++)
                texts.push_back(u"purge " + Utf8ToUtf16(std::to_string(j)));
            std::vector<LXMESSAGE> msgs(texts.size());
            for (size_t j = 0; j < texts.size(); j++) {
                msgs[j].svComponent = u"purge";
                msgs[j].svMessage = texts[j];
            }
            cLogged += client.Log(msgs.data(), msgs.size());
        }
        return cLogged;
    }

    // The oldest numbered message of the cache ("purge <n>"), from a subscription from the
    // beginning that ends as soon as it has come; "" when none came.
    std::string OldestNumbered() const
    {
        auto numbered = [](const SERVER_MSG& m) { return m.strText.rfind("purge ", 0) == 0; };
        const SUBSCRIPTION sub = SubscribeFromTheOldest(
            Port(), [&](const std::vector<SERVER_MSG>& msgs) { return std::any_of(msgs.begin(), msgs.end(), numbered); },
            FALSE, 30000);
        const auto it = std::find_if(sub.msgs.begin(), sub.msgs.end(), numbered);
        return it == sub.msgs.end() ? std::string() : it->strText;
    }

    // The purge runs on a thread of idle priority, which a busy machine leaves waiting: the
    // last message can be in the cache well before the purge has begun, and a stop that comes
    // first ends that thread without purging. Waits until the purge has taken its first slice
    // (the oldest message is gone); the stop may cut short what follows.
    bool WaitForThePurgeToBegin() const
    {
        return WaitFor([&] {
            const std::string strOldest = OldestNumbered();
            if (!strOldest.empty() && strOldest != "purge 0")
                return true;
            // Each look makes the server send the whole cache: not too often.
            std::this_thread::sleep_for(100ms);
            return false;
        });
    }
};

TEST_F(CPurgeTest, ThePurgeTakesTheOldestMessagesFirst)
{
    WriteConfig([](CServerConfig& config) {
        // A purge threshold well above what one IPC buffer's worth of messages holds.
        config.m_ulAvgMemSize = 3000000;
        config.m_ulMaxMemSize = 400000000; // no suspension
    });
    Start({"/Simulate"});
    ASSERT_TRUE(WaitForStart());
    constexpr size_t kCount = 100000;
    ASSERT_EQ(LogNumbered(kCount), kCount);
    ASSERT_TRUE(WaitForTheBufferToEmpty());
    ASSERT_TRUE(WaitForThePurgeToBegin());
    ASSERT_TRUE(Post(WM_APP + 4));
    ASSERT_EQ(WaitForExit(), 0);

    std::optional<std::vector<std::string>> texts = CacheTexts();
    ASSERT_TRUE(texts);
    // The server's own messages (such as its notice of a new IPC buffer) may be among them.
    std::erase_if(*texts, [](const std::string& text) { return text.rfind("purge ", 0) != 0; });
    ASSERT_GE(texts->size(), 1u);
    // What is left is the newest run of messages, whole and in order.
    const size_t cNumbered = texts->size();
    EXPECT_LT(cNumbered, kCount); // purged (how far, the stop may have cut short)
    EXPECT_EQ(texts->back(), "purge " + std::to_string(kCount - 1));
    const size_t ulFirst = kCount - cNumbered;
    for (size_t i = 0; i < cNumbered; i++)
        ASSERT_EQ((*texts)[i], "purge " + std::to_string(ulFirst + i)) << "at " << i;
}

} // namespace
} // namespace e2e
