// The memory watch with the server as a process, under the configuration lxconfig writes by
// default (purge at 2000000 bytes, suspension at 8000000 above the memory at start): a burst
// suspends the server, the purge gives the memory back, and the server resumes by itself.
#include "E2ETestSupport.h"

#include "client/LXClient.h"
#include "core/Filter.h"
#include "core/SmallBlockHeap.h"

#include <ctime>
#include <string>

namespace e2e {
namespace {

constexpr const char* kSuspended = "0x800001C2";
constexpr const char* kResumed = "0x400001C3";

// Milliseconds since the epoch of an event's time ("2026-12-19T15:45:24.118Z"); -1 when it is
// not one.
long long EventMs(const std::string& strTime)
{
    std::tm tm{};
    int ms = 0;
    if (std::sscanf(strTime.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &ms) != 7)
        return -1;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<long long>(timegm(&tm)) * 1000 + ms;
}

class CMemoryWatchTest : public CE2ETest {
protected:
    // A 499 KB message, then cShort short ones ("<prefix> <n>"), 100 to a call; how many of
    // the short ones were logged (it stops at the first call that could not log them all).
    static size_t LogBurst(CLXClient& client, size_t cShort, const std::string& strPrefix)
    {
        const std::u16string strLarge(499000, u'x');
        LXMESSAGE large;
        large.svComponent = u"burst";
        large.svMessage = strLarge;
        if (!client.Log(large))
            return 0;
        std::vector<std::u16string> texts;
        std::vector<LXMESSAGE> msgs;
        size_t cLogged = 0;
        for (size_t i = 0; i < cShort; i += 100) {
            texts.clear();
            for (size_t j = i; j < std::min(cShort, i + 100); j++)
                texts.push_back(Utf8ToUtf16(strPrefix + " " + std::to_string(j)));
            msgs.assign(texts.size(), LXMESSAGE{});
            for (size_t j = 0; j < texts.size(); j++) {
                msgs[j].svComponent = u"burst";
                msgs[j].svMessage = texts[j];
            }
            const size_t c = client.Log(msgs.data(), msgs.size());
            cLogged += c;
            if (c < msgs.size())
                break;
        }
        return cLogged;
    }
    // Every suspension of the event log followed by its end, in turn; the longest in ms.
    long long CheckSuspensionsEnded()
    {
        const auto events = MemoryEvents();
        for (size_t i = 0; i < events.size(); i++)
            EXPECT_EQ(events[i].first, i % 2 == 0 ? kSuspended : kResumed) << "event " << i;
        long long msLongest = 0;
        for (size_t i = 1; i < events.size(); i += 2)
            msLongest = std::max(msLongest, events[i].second - events[i - 1].second);
        std::cout << "suspended " << events.size() / 2 << " time(s); the longest suspension lasted " << msLongest
                  << " ms\n";
        RecordProperty("suspensions", std::to_string(events.size() / 2));
        RecordProperty("longest_suspension_ms", std::to_string(msLongest));
        return msLongest;
    }
    bool Suspended() const
    {
        const auto events = MemoryEvents();
        return !events.empty() && events.back().first == kSuspended;
    }
    // The memory events of the event log, oldest first: (id, time in ms).
    std::vector<std::pair<std::string, long long>> MemoryEvents() const
    {
        std::vector<std::pair<std::string, long long>> events;
        for (const auto& e : Events())
            if (e.size() > 4 && (e[4] == kSuspended || e[4] == kResumed))
                events.emplace_back(e[4], EventMs(e[0]));
        return events;
    }
};

TEST_F(CMemoryWatchTest, ASuspensionForABurstEndsByItself)
{
    if (CSmallBlockHeap::USES_GENERAL_HEAP)
        GTEST_SKIP() << "the sanitizers' allocator keeps freed memory for itself: the server's memory cannot fall";
    // The configuration's defaults are those lxconfig writes.
    ASSERT_EQ(CServerConfig().m_ulMaxMemSize, 8000000u);
    Start({"/Simulate"});
    ASSERT_TRUE(WaitForStart());

    // A 499 KB message, then 50,000 short ones, 100 to a call. While the server is suspended
    // the writer waits for room (a suspension lasts a few seconds; one that lasts 30 s is taken
    // as one that never ends).
    CLXClient client;
    CLXClient::OPTIONS options;
    options.dwTimeout = 30000;
    ASSERT_TRUE(client.Open(options)) << client.ErrorText();
    constexpr size_t kShort = 50000;
    EXPECT_EQ(LogBurst(client, kShort, "short"), kShort) << client.ErrorText();

    // A message logged after the burst is taken in: the server runs, whether or not the burst
    // took it above its maximum (the watch looks when the buffer runs short of room, so that
    // depends on how far the purge was behind); a suspension without an end leaves it in the
    // buffer.
    LXMESSAGE after;
    after.svComponent = u"burst";
    after.svMessage = u"after the burst";
    ASSERT_TRUE(client.Log(after)) << client.ErrorText();
    ASSERT_TRUE(WaitForTheBufferToEmpty()) << "the memory events: " << MemoryEvents().size();
    // Every suspension ended, by itself (the watch may have looked once more after the last
    // copy).
    ASSERT_TRUE(WaitFor([&] {
        const auto events = MemoryEvents();
        return events.empty() || events.back().first == kResumed;
    }));
    CheckSuspensionsEnded();

    ASSERT_TRUE(Post(WM_APP + 4));
    ASSERT_EQ(WaitForExit(), 0);
    std::optional<std::vector<std::string>> cached = CacheTexts();
    ASSERT_TRUE(cached);
    std::erase_if(*cached, [](const std::string& text) { return text.rfind("short ", 0) != 0 && text != "after the burst"; });
    ASSERT_GE(cached->size(), 2u);
    EXPECT_EQ(cached->back(), "after the burst");
    EXPECT_EQ((*cached)[cached->size() - 2], "short " + std::to_string(kShort - 1));
}

// A viewer that stops reading holds what the server cannot send it: a burst then surely takes
// the server above its maximum. Once the viewer has gone the purge may take those messages,
// and the server resumes by itself.
TEST_F(CMemoryWatchTest, ASuspensionForWhatAViewerHeldEndsOnceTheViewerHasGone)
{
    if (CSmallBlockHeap::USES_GENERAL_HEAP)
        GTEST_SKIP() << "the sanitizers' allocator keeps freed memory for itself: the server's memory cannot fall";
    Start({"/Simulate"});
    ASSERT_TRUE(WaitForStart());
    // A writer that gives up after 2 s without room: the server is not taking records in.
    CLXClient client;
    CLXClient::OPTIONS options;
    options.dwTimeout = 2000;
    ASSERT_TRUE(client.Open(options)) << client.ErrorText();
    LXMESSAGE probe;
    probe.svComponent = u"burst";
    probe.svMessage = u"probe";
    ASSERT_TRUE(client.Log(probe)) << client.ErrorText();
    // A viewer of every message: once the probe (or any message before it) has come, its
    // subscription is active.
    CSubscriber viewer;
    ASSERT_TRUE(viewer.Connect("127.0.0.1", Port(), 30000));
    CFilter filter;
    CLXStringArray alxsKeys;
    ASSERT_TRUE(viewer.Subscribe(filter, alxsKeys, GUID_NULL));
    ASSERT_TRUE(viewer.WaitForMessages(1, 30000));

    // From now on the viewer reads nothing. Every burst adds some 3 MB that the server keeps
    // (beyond what the sockets hold), and the large message of the next one makes the server
    // look at its memory. A round cut short (the server suspended, or slow to take records
    // in) loses its rest.
    for (int iRound = 0; iRound < 40 && !Suspended(); iRound++)
        LogBurst(client, 10000, "round " + std::to_string(iRound));
    ASSERT_TRUE(WaitFor([&] { return Suspended(); })) << "the memory events: " << MemoryEvents().size();

    viewer.Close();
    ASSERT_TRUE(WaitFor([&] { return !Suspended(); }));
    LXMESSAGE after;
    after.svComponent = u"burst";
    after.svMessage = u"after the viewer";
    ASSERT_TRUE(client.Log(after)) << client.ErrorText();
    ASSERT_TRUE(WaitForTheBufferToEmpty());
    CheckSuspensionsEnded();
    ASSERT_TRUE(Post(WM_APP + 4));
    ASSERT_EQ(WaitForExit(), 0);
    std::optional<std::vector<std::string>> cached = CacheTexts();
    ASSERT_TRUE(cached);
    // The server's own messages (the viewer's end) may be among them.
    std::erase_if(*cached, [](const std::string& text) { return text.rfind("round ", 0) != 0 && text != "after the viewer"; });
    ASSERT_FALSE(cached->empty());
    EXPECT_EQ(cached->back(), "after the viewer");
}

} // namespace
} // namespace e2e
