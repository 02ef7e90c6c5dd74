// LXServer's cache file across runs as a process: a run killed before its stop leaves the file
// of the last good save for the next start, what a save cut short left is removed at the
// start, a save that fails keeps the file it would have replaced and says why, and the files
// that hold logged text are not for every account.
#include "E2ETestSupport.h"

#include "core/Filter.h"

#include <algorithm>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace e2e {
namespace {

constexpr DWORD kWaitMs = 30000;

// The texts of the messages a subscription from the beginning gets, once one with the text
// has come (the cache holds service messages too).
std::vector<std::string> CachedTexts(unsigned nPort, const std::string& text)
{
    const SUBSCRIPTION sub = SubscribeFromTheOldest(
        nPort, [&](const std::vector<SERVER_MSG>& msgs) { return !WithText(msgs, text).empty(); }, FALSE, kWaitMs);
    EXPECT_TRUE(sub.blConnected);
    EXPECT_TRUE(sub.blSubscribed);
    EXPECT_TRUE(sub.blHeld) << "no message \"" << text.substr(0, 40) << "\"";
    std::vector<std::string> texts;
    for (const SERVER_MSG& m : sub.msgs)
        texts.push_back(m.strText);
    return texts;
}

long Count(const std::vector<std::string>& texts, const std::string& text)
{
    return std::count(texts.begin(), texts.end(), text);
}

mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat st{};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The names in the folder that begin like the new files of the cache file's saves.
std::vector<std::string> SaveLeftovers(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind(".LXCache.lxd.", 0) == 0)
            names.push_back(e.path().filename().string());
    return names;
}

// The process's umask while it lives; the server started meanwhile inherits it.
class CUmask {
public:
    explicit CUmask(mode_t mask) : m_old(umask(mask)) {}
    ~CUmask() { umask(m_old); }
    CUmask(const CUmask&) = delete;
    CUmask& operator=(const CUmask&) = delete;

private:
    mode_t m_old;
};

using CCacheFileE2ETest = CE2ETest;

TEST_F(CCacheFileE2ETest, AKilledRunLeavesTheLastSavedCacheForTheNextStart)
{
    // An event log that an earlier version left readable by everyone.
    std::filesystem::create_directories(Root() / "log");
    { std::ofstream(Root() / "log" / "events.log"); }
    ASSERT_EQ(chmod((Root() / "log" / "events.log").c_str(), 0666), 0);
    {
        CUmask mask(0);
        Start({"/Simulate"});
    }
    ASSERT_TRUE(WaitForStart());
    ASSERT_EQ(Log({"saved message"}), 0);
    EXPECT_EQ(Count(CachedTexts(Port(), "saved message"), "saved message"), 1);
    ASSERT_TRUE(Post(WM_APP + 4));
    ASSERT_EQ(WaitForExit(), 0);
    const std::string savedBytes = ReadFile(CachePath());
    ASSERT_EQ(Count(CacheTexts().value_or(std::vector<std::string>()), "saved message"), 1);
    // The files that hold logged text, under a umask that would let anyone read them.
    EXPECT_EQ(ModeOf(CachePath()), 0600u);
    EXPECT_EQ(ModeOf(Root() / "log" / "events.log"), 0640u);

    // A run killed before its stop: its start left the file as it was.
    Start({"/Simulate"});
    ASSERT_TRUE(WaitForStart());
    EXPECT_TRUE(ReadFile(CachePath()) == savedBytes) << "the file of the last save changed";
    ASSERT_EQ(Log({"unsaved message"}), 0);
    EXPECT_EQ(Count(CachedTexts(Port(), "unsaved message"), "unsaved message"), 1);
    kill(Pid(), SIGKILL);
    EXPECT_EQ(WaitForExit(), -1);
    // What a kill in the middle of a save leaves beside the file (up to the whole cache).
    const std::filesystem::path leftover = Root() / ".LXCache.lxd.k1LLed";
    { std::ofstream(leftover) << std::string(100000, 'x'); }

    // The next start removes that, and reads the last saved cache again: the messages of the
    // killed run that were never saved are the only ones lost.
    const size_t cBefore = Events().size();
    Start({"/Simulate"});
    ASSERT_TRUE(WaitForStart());
    EXPECT_TRUE(SaveLeftovers(Root()).empty());
    const std::vector<std::string> allIds = EventIds();
    const std::vector<std::string> ids(allIds.begin() + static_cast<long>(cBefore), allIds.end());
    EXPECT_EQ(Count(ids, "0xC00000DE"), 1); // the run ended without its stop
    EXPECT_EQ(Count(ids, "0x8000012D"), 0); // the file was there to be read
    const std::vector<std::string> texts = CachedTexts(Port(), "saved message");
    EXPECT_EQ(Count(texts, "saved message"), 1);
    EXPECT_EQ(Count(texts, "unsaved message"), 0);
    // Its stop saves the cache it holds: what was read once is saved once.
    ASSERT_TRUE(Post(WM_APP + 4));
    ASSERT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_EQ(Count(CacheTexts().value_or(std::vector<std::string>()), "saved message"), 1);
    EXPECT_EQ(ModeOf(CachePath()), 0600u);
}

TEST_F(CCacheFileE2ETest, AFailedSaveKeepsTheFileAndTheEventsNameTheCause)
{
    Start({"/Simulate"});
    ASSERT_TRUE(WaitForStart());
    ASSERT_EQ(Log({"first run"}), 0);
    EXPECT_EQ(Count(CachedTexts(Port(), "first run"), "first run"), 1);
    ASSERT_TRUE(Post(WM_APP + 4));
    ASSERT_EQ(WaitForExit(), 0);
    const std::string savedBytes = ReadFile(CachePath());
    ASSERT_FALSE(savedBytes.empty());
    ASSERT_LT(savedBytes.size(), 16384u);

    // The next run cannot write a file of its cache's size: with SIGXFSZ ignored (inherited)
    // a write past its file size limit fails, as one on a full disk does. The limit leaves
    // room for the event log and the registry.
    constexpr rlim_t kLimit = 65536;
    {
        struct sigaction ign{}, old{};
        ign.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ign, &old);
        Start({"/Simulate"});
        sigaction(SIGXFSZ, &old, nullptr);
    }
    ASSERT_TRUE(WaitForStart());
    struct rlimit lim{};
    ASSERT_EQ(prlimit(Pid(), RLIMIT_FSIZE, nullptr, &lim), 0);
    lim.rlim_cur = kLimit;
    ASSERT_EQ(prlimit(Pid(), RLIMIT_FSIZE, &lim, nullptr), 0);
    const std::string big(60000, 'b');
    ASSERT_EQ(Log({big, big}), 0);
    EXPECT_EQ(Count(CachedTexts(Port(), big + " " + big), big + " " + big), 1);
    const size_t cBefore = Events().size();
    ASSERT_TRUE(Post(WM_APP + 4));
    ASSERT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ExitCode(), 0x8u);
    // The file of the last good save, byte for byte, and nothing beside it.
    EXPECT_TRUE(ReadFile(CachePath()) == savedBytes) << "the file of the last good save changed";
    EXPECT_TRUE(SaveLeftovers(Root()).empty());
    // One report, with the path and the system's text of the cause; the last-known-good path
    // is this path, so no second attempt.
    std::vector<std::vector<std::string>> saveEvents;
    const std::vector<std::vector<std::string>> events = Events();
    for (size_t i = cBefore; i < events.size(); i++)
        if (events[i][4] == "0x80000162")
            saveEvents.push_back(events[i]);
    ASSERT_EQ(saveEvents.size(), 1u);
    ASSERT_EQ(saveEvents[0].size(), 8u);
    EXPECT_EQ(saveEvents[0][6], CachePath().string());
    EXPECT_EQ(saveEvents[0][7], "The file size exceeds the limit allowed and cannot be saved.");
    EXPECT_EQ(saveEvents[0][5], "The Lexvan message server could not save its cache to '" + CachePath().string() +
                                    "':  The file size exceeds the limit allowed and cannot be saved.");

    // The next start tells of the failed save without claiming a last-known-good attempt,
    // and has the cache of the first run.
    const size_t cStart = Events().size();
    Start({"/Simulate"});
    ASSERT_TRUE(WaitForStart());
    const std::vector<std::string> allIds = EventIds();
    const std::vector<std::string> ids(allIds.begin() + static_cast<long>(cStart), allIds.end());
    EXPECT_EQ(Count(ids, "0x80000163"), 1);
    EXPECT_EQ(Count(ids, "0x8000015E"), 0);
    EXPECT_EQ(Count(CachedTexts(Port(), "first run"), "first run"), 1);
    ASSERT_TRUE(Post(WM_APP + 4));
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ExitCode(), 0u);
}

} // namespace
} // namespace e2e
