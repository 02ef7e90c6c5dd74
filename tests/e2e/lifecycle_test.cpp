// LXServer's life as a process: windowed and as a service, start, pause, continue and stop,
// "Exit code" and the events of the previous run, the cache file across runs, restart and
// reboot through the control program.
#include "E2ETestSupport.h"

#include "core/Filter.h"
#include "platform/registry/RegistryHelpers.h"
#include "subscriber/Subscriber.h"

#include <algorithm>

namespace e2e {
namespace {

constexpr DWORD kWaitMs = 30000;

// The texts of every message a viewer's subscription from the beginning gets, once at least
// cMessages have come.
std::vector<std::string> SubscribeAll(unsigned nPort, size_t cMessages)
{
    const SUBSCRIPTION sub = SubscribeFromTheOldest(
        nPort, [&](const std::vector<SERVER_MSG>& msgs) { return msgs.size() >= cMessages; }, FALSE, kWaitMs);
    EXPECT_TRUE(sub.blConnected);
    EXPECT_TRUE(sub.blSubscribed);
    EXPECT_TRUE(sub.blHeld) << "messages received: " << sub.msgs.size();
    std::vector<std::string> texts;
    for (const SERVER_MSG& m : sub.msgs)
        texts.push_back(m.strText);
    return texts;
}

long Count(const std::vector<std::string>& texts, const std::string& text)
{
    return std::count(texts.begin(), texts.end(), text);
}

// Whether the texts hold the wanted ones in this order (others may come between).
bool HoldsInOrder(const std::vector<std::string>& texts, const std::vector<std::string>& wanted)
{
    auto it = texts.begin();
    for (const std::string& w : wanted) {
        it = std::find(it, texts.end(), w);
        if (it == texts.end())
            return false;
        ++it;
    }
    return true;
}

class CWindowedTest : public CE2ETest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CWindowedTest, StartPauseContinueStopAndTheCacheAcrossRuns)
{
    Start({GetParam()});
    ASSERT_TRUE(WaitForStart());
    EXPECT_EQ(ExitCode(), 0x200u);
    // The previous run left no "Exit code": reported, and taken as 0.
    EXPECT_EQ(Count(EventIds(), "0x8000011A"), 1);

    ASSERT_EQ(Log({"first message"}), 0);
    ASSERT_EQ(Log({"second message"}), 0);
    // Delivered: the messages are in the cache.
    EXPECT_TRUE(HoldsInOrder(SubscribeAll(Port(), 4), {"first message", "second message"}));

    ASSERT_TRUE(Post(WM_APP + 2));
    EXPECT_TRUE(WaitForStatus(2));
    ASSERT_TRUE(Post(WM_APP + 3));
    EXPECT_TRUE(WaitForStatus(1));
    // Stopping while paused is stopping as ever.
    ASSERT_TRUE(Post(WM_APP + 2));
    EXPECT_TRUE(WaitForStatus(2));
    ASSERT_TRUE(Post(WM_APP + 4));
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ExitCode(), 0u);

    ULONG ulVersion = 0;
    const std::optional<std::vector<std::string>> texts = CacheTexts(&ulVersion);
    ASSERT_TRUE(texts);
    EXPECT_EQ(ulVersion, EX_META_VERSION);
    EXPECT_TRUE(HoldsInOrder(*texts, {"first message", "second message"}));

    // The next run takes the cache over (the file stays until its stop replaces it) and
    // delivers it again.
    Start({GetParam()});
    ASSERT_TRUE(WaitForStart());
    EXPECT_EQ(CacheTexts(), texts);
    ASSERT_EQ(Log({"third message"}), 0);
    EXPECT_TRUE(HoldsInOrder(SubscribeAll(Port(), texts->size() + 1),
                             {"first message", "second message", "third message"}));
    // SIGTERM ends the session: the server stops and closes.
    kill(Pid(), SIGTERM);
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_TRUE(HoldsInOrder(CacheTexts().value_or(std::vector<std::string>()),
                             {"first message", "second message", "third message"}));
    // A clean run reports nothing of the run before.
    for (const char* pszId : {"0xC00000DD", "0xC00000DC", "0xC00000DE"})
        EXPECT_EQ(Count(EventIds(), pszId), 0) << pszId;
}

INSTANTIATE_TEST_SUITE_P(AnyCase, CWindowedTest, ::testing::Values("/Simulate", "/simulate", "/SIMULATE"));

TEST_F(CE2ETest, OnlyTheWholeCommandLineSimulateRunsWindowed)
{
    // Anything more makes it a service, which cannot connect outside the service manager; so
    // does anything but exactly --help or --version alone.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/Simulate", "x"}, std::vector<std::string>{}, std::vector<std::string>{"--help", "x"},
          std::vector<std::string>{"--HELP"}, std::vector<std::string>{"--version", "--help"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const size_t cBefore = Events().size();
        Start(args);
        EXPECT_EQ(WaitForExit(), 1);
        const std::vector<std::vector<std::string>> events = Events();
        ASSERT_GT(events.size(), cBefore);
        ASSERT_GE(events[cBefore].size(), 7u);
        EXPECT_EQ(events[cBefore][4], "0xC00000D3");
        EXPECT_EQ(events[cBefore][6], "The service process could not connect to the service controller.");
        // The stop found the start not begun.
        EXPECT_EQ(ExitCode(), 0u);
        EXPECT_EQ(Count(EventIds(), "0x8000011A"), 0) << "no start step ran";
    }
}

TEST_F(CE2ETest, TwoStopsStopOnce)
{
    Start({"/Simulate"});
    ASSERT_TRUE(WaitForStart());
    ASSERT_TRUE(Post(WM_APP + 4));
    Post(WM_APP + 4); // the window may be gone already
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_TRUE(CacheTexts());
}

TEST_F(CE2ETest, AsAServiceThroughNotifySocketAndSignals)
{
    CNotifySocket notify(Root() / "notify");
    Start({}, &notify);
    std::vector<std::string> reports = notify.Until("READY=1");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), "STATUS=Starting");
    EXPECT_EQ(reports.back(), "READY=1\nSTATUS=Running");
    // Written right after the running state is reported.
    EXPECT_TRUE(WaitFor([&] { return ExitCode() == 0x200u; }));

    kill(Pid(), SIGUSR1);
    EXPECT_EQ(notify.Next(), "STATUS=Pausing");
    EXPECT_EQ(notify.Next(), "STATUS=Paused");
    kill(Pid(), SIGHUP);
    EXPECT_EQ(notify.Next(), "STATUS=Paused");
    kill(Pid(), SIGUSR2);
    EXPECT_EQ(notify.Next(), "STATUS=Continuing");
    EXPECT_EQ(notify.Next(), "READY=1\nSTATUS=Running");
    ASSERT_EQ(Log({"a service's message"}), 0);
    EXPECT_TRUE(HoldsInOrder(SubscribeAll(Port(), 3), {"a service's message"}));

    kill(Pid(), SIGTERM);
    EXPECT_EQ(notify.Next(), "STOPPING=1\nSTATUS=Stopping\nEXTEND_TIMEOUT_USEC=30000000");
    EXPECT_EQ(notify.Next(), "STATUS=Stopped\nEXIT_STATUS=0");
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_TRUE(HoldsInOrder(CacheTexts().value_or(std::vector<std::string>()), {"a service's message"}));
}

TEST_F(CE2ETest, AMissingConfigPathStopsWithItsEventAsServiceSpecificExitCode)
{
    ASSERT_EQ(DeleteRegValue(HKEY_LOCAL_MACHINE, kBaseKey, kConfigPathValue), 0);
    CNotifySocket notify(Root() / "notify");
    Start({}, &notify);
    const std::vector<std::string> reports = notify.Until("EXIT_STATUS=");
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], "STATUS=Starting");
    EXPECT_EQ(reports[1], "STOPPING=1\nSTATUS=Stopping\nEXTEND_TIMEOUT_USEC=30000000");
    EXPECT_EQ(reports[2], "STATUS=Stopped, service-specific exit code 3221225675\nEXIT_STATUS=1");
    EXPECT_EQ(WaitForExit(), 1);
    EXPECT_EQ(EventIds().back(), "0xC00000CB");
    // The stop found the start not begun: no worker, no cache, "Exit code" 0.
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_FALSE(std::filesystem::exists(CachePath()));
}

TEST_F(CE2ETest, TheBitsOfThePreviousRunAreReportedInTheirOrder)
{
    const struct {
        DWORD dwPrevious;
        std::vector<std::string> ids;
    } cases[] = {
        {0x205, {"0xC00000DD", "0xC00000DC", "0xC00000DE"}},
        {0x27D, {"0xC00000DD", "0xC00000DC", "0x8000015E", "0x8000015F", "0x80000160", "0x80000130", "0xC00000DE"}},
    };
    const std::vector<std::string> kBitEvents = {"0xC00000DD", "0xC00000DC", "0x8000015E", "0x8000015F",
                                                 "0x80000160", "0x80000130", "0xC00000DE"};
    for (const auto& c : cases) {
        SetExitCode(c.dwPrevious);
        const size_t cBefore = Events().size();
        Start({"/Simulate"});
        ASSERT_TRUE(WaitForStart());
        EXPECT_EQ(ExitCode(), 0x200u);
        const std::vector<std::string> all = EventIds();
        std::vector<std::string> ids;
        for (size_t i = cBefore; i < all.size(); i++)
            if (Count(kBitEvents, all[i]) != 0)
                ids.push_back(all[i]);
        EXPECT_EQ(ids, c.ids) << std::hex << c.dwPrevious;
        ASSERT_TRUE(Post(WM_APP + 4));
        EXPECT_EQ(WaitForExit(), 0);
        EXPECT_EQ(ExitCode(), 0u);
    }
}

TEST_F(CE2ETest, AWindowedRestartStartsTheMessageServerPathWithSimulate)
{
    const std::string strRecorder = (ProgramDir() / "lxsvrctl").string();
    SetBaseText(u"Message server path", strRecorder);
    Start({"/Simulate"});
    ASSERT_TRUE(WaitForStart());
    ASSERT_TRUE(Post(WM_APP + 5));
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ExitCode(), 0u);
    const std::vector<std::string> record = Record();
    ASSERT_GE(record.size(), 3u);
    EXPECT_EQ(record[0], "arg " + strRecorder);
    EXPECT_EQ(record[1], "arg /Simulate");
    EXPECT_EQ(record[2], "inherited ") << "nothing is inherited";
    EXPECT_EQ(record.size(), 3u);
}

TEST_F(CE2ETest, AWindowedRestartWithoutMessageServerPathReportsIt)
{
    Start({"/Simulate"});
    ASSERT_TRUE(WaitForStart());
    ASSERT_TRUE(Post(WM_APP + 5));
    EXPECT_EQ(WaitForExit(), 0);
    const std::vector<std::string> event = Events().back();
    ASSERT_GE(event.size(), 7u);
    EXPECT_EQ(event[4], "0xC0000197");
    EXPECT_EQ(event[3], "MS Runtime") << "category 4";
    EXPECT_EQ(event[6], "The system cannot find the file specified.");
    EXPECT_FALSE(std::filesystem::exists(RecordPath()));
}

TEST_F(CE2ETest, AWindowedRebootStartsTheControlProgramAndKeepsRunning)
{
    Start({"/Simulate"});
    ASSERT_TRUE(WaitForStart());
    ASSERT_TRUE(Post(WM_APP + 6));
    const std::vector<std::string> record = Record();
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[0], "arg " + (ProgramDir() / "lxsvrctl").string());
    EXPECT_EQ(record[1], "arg /b");
    EXPECT_EQ(record[2], "inherited ");
    EXPECT_EQ(Status(), 1);
    ASSERT_TRUE(Post(WM_APP + 4));
    EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(CE2ETest, AServiceRestartHandsTheControlProgramAHandleOfTheServer)
{
    CNotifySocket notify(Root() / "notify");
    Start({}, &notify);
    ASSERT_FALSE(notify.Until("READY=1").empty());
    {
        // An uploaded configuration that asks for a restart, once the uploader closes.
        CSubscriber sub;
        ASSERT_TRUE(sub.Connect("127.0.0.1", Port(), kWaitMs));
        CServerConfig config;
        config.m_ulPort = Port();
        config.m_lxsIPAddress = CLXString(u"127.0.0.1");
        config.m_lxsCacheDir = config.m_lxsIPCDir = CLXString(Utf8ToUtf16(Root().string()));
        config.m_ulRestart = CONFIG_RESTART_SERVER;
        ASSERT_TRUE(sub.Upload(config));
        ASSERT_TRUE(sub.WaitForAnswers(1, kWaitMs));
        sub.Close();
    }
    EXPECT_EQ(notify.Until("EXIT_STATUS=").back(), "STATUS=Stopped\nEXIT_STATUS=0");
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ExitCode(), 0u);

    const std::vector<std::string> record = Record(".ended");
    ASSERT_EQ(record.size(), 7u);
    EXPECT_EQ(record[0], "arg " + (ProgramDir() / "lxsvrctl").string());
    EXPECT_EQ(record[1], "arg /r");
    EXPECT_EQ(record[2], "arg Lexvan");
    const std::string strHandle = record[3].substr(4);
    EXPECT_FALSE(strHandle.empty());
    EXPECT_EQ(strHandle.find_first_not_of("0123456789"), std::string::npos);
    // The one handle inherited is the server's process, open in the child, and it tells the
    // child when the server has ended.
    EXPECT_EQ(record[4], "inherited " + strHandle + "=3");
    EXPECT_EQ(record[5], "handle " + strHandle + " fd 3 open");
    EXPECT_EQ(record[6], "ended");
}

} // namespace
} // namespace e2e
