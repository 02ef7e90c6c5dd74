// The IPC buffer file of a running server resized by another process: the server rebuilds the
// buffer, reports it, and logging goes on.
#include "E2ETestSupport.h"

#include "core/Filter.h"
#include "subscriber/Subscriber.h"

namespace e2e {
namespace {

constexpr DWORD kWaitMs = 30000;

// Whether the subscriber has received a message with the text (a service message too),
// serving it until then.
bool Received(CSubscriber& sub, const std::string& strText)
{
    return WaitForText(sub, strText, kWaitMs, TRUE);
}

TEST_F(CE2ETest, AResizedIPCBufferFileIsRebuiltAndLoggingGoesOn)
{
    Start({"/Simulate"});
    ASSERT_TRUE(WaitForStart());
    // lxlog waits as long as the test would for the server's rebuild.
    const std::string strTimeout = std::to_string(kWaitMs);
    // A viewer sees every message; each is taken from the buffer before the next resize.
    CSubscriber sub;
    ASSERT_TRUE(sub.Connect("127.0.0.1", Port(), kWaitMs));
    ASSERT_TRUE(sub.Subscribe(CFilter(), CLXStringArray(), GUID_NULL));
    ASSERT_EQ(Log({"--timeout", strTimeout, "before the resizes"}), 0);
    ASSERT_TRUE(Received(sub, "before the resizes"));

    const std::filesystem::path file = Root() / kIPCFileName;
    ASSERT_EQ(std::filesystem::file_size(file), 1000000u);
    const struct {
        const char* pszName;
        uintmax_t cbResized; // as "truncate -s" by any account leaves it
        uintmax_t cbRebuilt; // the file's own size, or the configured one when that is unusable
        const char* pszEvent;
    } cases[] = {
        {"shrunk", 500000, 500000, "0x8000009A"},
        {"grown", 2000000, 2000000, "0x8000009A"},
        {"cut into its header", 40, 1000000, "0x8000009B"},
    };
    uintmax_t cbBefore = 1000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const size_t cEvents = Events().size();
        std::filesystem::resize_file(file, c.cbResized);
        const std::string strText = std::string("after the file was ") + c.pszName;
        ASSERT_EQ(Log({"--timeout", strTimeout, strText}), 0);
        EXPECT_TRUE(Received(sub, strText));
        EXPECT_EQ(std::filesystem::file_size(file), c.cbRebuilt);

        // Reported once, with the file, the sizes and the loss.
        std::vector<std::vector<std::string>> events = Events();
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(cEvents));
        const auto IsResize = [](const std::vector<std::string>& e) {
            return e.size() > 4 && (e[4] == "0x8000009A" || e[4] == "0x8000009B");
        };
        EXPECT_EQ(std::count_if(events.begin(), events.end(), IsResize), 1);
        auto it = std::find_if(events.begin(), events.end(), IsResize);
        ASSERT_NE(it, events.end());
        EXPECT_EQ((*it)[4], c.pszEvent);
        const std::vector<std::string> inserts = {file.string(), std::to_string(cbBefore), std::to_string(c.cbResized),
                                                  std::to_string(c.cbRebuilt)};
        ASSERT_GE(it->size(), 6 + inserts.size());
        EXPECT_EQ(std::vector<std::string>(it->begin() + 6, it->begin() + 10), inserts);
        cbBefore = c.cbRebuilt;
    }

    // The header that was cut is told in the cache as well.
    EXPECT_TRUE(Received(sub, "The IPC buffer became corrupted and was reset.  An unknown number of messages were lost."));
    sub.Close();

    ASSERT_TRUE(Post(WM_APP + 4));
    EXPECT_EQ(WaitForExit(), 0);
}

} // namespace
} // namespace e2e
