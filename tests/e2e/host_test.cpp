// The two hosts as their users meet them: a start that fails ends with a failure's exit status
// (and, windowed, one line on standard error that names the cause), the service's signals
// pause and continue the windowed server too, a start request to a running server does
// nothing, and --help and --version answer.
#include "E2ETestSupport.h"

#include "platform/base/OSVersion.h"
#include "platform/registry/RegistryHelpers.h"

#include <algorithm>
#include <fstream>
#include <functional>

namespace e2e {
namespace {

struct CServerRun {
    int nStatus = -1; // the exit status; -1 when it did not end in time (it was killed)
    std::string strOut, strErr;
};

class CHostTest : public CE2ETest {
protected:
    // Runs the server of the test's program folder with the arguments until it ends, its
    // standard output and error apart. As for Start: windowed unless pNotify makes it a
    // service that reports there.
    CServerRun RunServer(const std::vector<std::string>& args, const CNotifySocket* pNotify = nullptr)
    {
        std::vector<std::string> env;
        // Under the leak checker, its summary of suppressions at the end would join the
        // server's standard error.
        std::string strLeakOptions = "LSAN_OPTIONS=print_suppressions=0";
        for (char** p = environ; *p; ++p) {
            const std::string var = *p;
            if (var.rfind("LSAN_OPTIONS=", 0) == 0)
                strLeakOptions = var + ":print_suppressions=0";
            else if (var.rfind("NOTIFY_SOCKET=", 0) != 0 && var.rfind("INVOCATION_ID=", 0) != 0)
                env.push_back(var);
        }
        env.push_back(strLeakOptions);
        if (pNotify)
            env.push_back("NOTIFY_SOCKET=" + pNotify->Path().string());
        std::vector<std::string> argv{(ProgramDir() / "LXServer").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::filesystem::path out = Root() / "run.out", err = Root() / "run.err";
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        CChildProcess::SETUP setup = ProgramSetup(std::move(argv), std::move(env), out);
        setup.err = CChildProcess::Output::file;
        setup.strErrFile = err.string();
        CChildProcess server;
        CServerRun run;
        if (!server.Start(setup)) {
            ADD_FAILURE() << "LXServer could not be started";
            return run;
        }
        run.nStatus = server.Wait(kDeadline);
        run.strOut = ReadFile(out);
        run.strErr = ReadFile(err);
        return run;
    }

    // The text of the last event with the id in the event log; "" when there is none.
    std::string EventText(const std::string& strId) const
    {
        std::string strText;
        for (const auto& e : Events())
            if (e.size() > 5 && e[4] == strId)
                strText = e[5];
        return strText;
    }

    // Waits until the server's output (standard output and error together) holds the text.
    ::testing::AssertionResult WaitForOutput(const std::string& text)
    {
        if (WaitFor([&] { return ReadFile(Root() / "server.out").find(text) != std::string::npos; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the server's output: " << ReadFile(Root() / "server.out");
    }
};

// Each start that fails, on both hosts: windowed, exit status 1 and one line on standard error
// (the event's text and id); as a service, exit status 1 and the event id as the
// service-specific exit code in the last report. "Exit code" is 0 either way: the stop found
// no run to end.
TEST_F(CHostTest, AFailedStartEndsWithAFailureAndNamesItsCause)
{
    const struct {
        const char* pszCase;
        std::function<void(const CTestListener&)> prepare;
        const char* pszEvent;
        DWORD dwEvent;
    } cases[] = {
        {"no configuration file", [this](const CTestListener&) { std::filesystem::remove(ConfigPath()); },
         "0xC00000D5", 0xC00000D5},
        {"no \"Config path\"",
         [](const CTestListener&) {
             ASSERT_EQ(DeleteRegValue(HKEY_LOCAL_MACHINE, kBaseKey, kConfigPathValue), 0);
         },
         "0xC00000CB", 0xC00000CB},
        {"a damaged configuration file",
         [this](const CTestListener&) {
             std::filesystem::remove(ConfigPath());
             std::ofstream(ConfigPath()) << "not a configuration";
         },
         "0xC00000D6", 0xC00000D6},
        {"the port taken",
         [this](const CTestListener& listener) {
             WriteConfig([&](CServerConfig& config) { config.m_ulPort = listener.Port(); });
         },
         "0xC00000CF", 0xC00000CF},
        {"no IPC buffer folder",
         [this](const CTestListener&) { SetBaseText(kIPCBufferDirValue, (Root() / "no such folder").string()); },
         "0xC000006B", 0xC000006B},
    };
    for (const auto& c : cases) {
        for (const bool blWindowed : {true, false}) {
            SCOPED_TRACE(std::string(c.pszCase) + (blWindowed ? ", windowed" : ", as a service"));
            const CTestListener listener; // a port in use
            c.prepare(listener);
            SetExitCode(0x200);
            std::error_code ec;
            std::filesystem::remove(Root() / "notify", ec);
            CNotifySocket notify(Root() / "notify");
            const CServerRun run = blWindowed ? RunServer({"/Simulate"}) : RunServer({}, &notify);
            EXPECT_EQ(run.nStatus, 1);
            const std::string strText = EventText(c.pszEvent);
            ASSERT_FALSE(strText.empty()) << "no event " << c.pszEvent;
            if (blWindowed) {
                EXPECT_EQ(run.strErr, "LXServer: " + strText + " (event " + c.pszEvent + ")\n");
                EXPECT_EQ(run.strOut, "");
            } else {
                const std::vector<std::string> reports = notify.Until("EXIT_STATUS=");
                ASSERT_FALSE(reports.empty());
                EXPECT_EQ(reports.back(), "STATUS=Stopped, service-specific exit code " + std::to_string(c.dwEvent) +
                                              "\nEXIT_STATUS=1");
            }
            EXPECT_EQ(ExitCode(), 0u);

            // The sound setup for the next case.
            WriteConfig([](CServerConfig&) {});
            SetBaseText(kIPCBufferDirValue, Root().string());
        }
    }
}

// SIGUSR1 pauses and SIGUSR2 continues the windowed server, SIGHUP has it write its state on
// standard output, SIGPWR stops it as a shut-down does; the cache it read at the start is
// kept throughout and saved at the stop.
TEST_F(CHostTest, TheServiceSignalsControlTheWindowedServerAndTheCacheIsKept)
{
    Start({"/Simulate"});
    ASSERT_TRUE(WaitForStart());
    ASSERT_EQ(Log({"from the first run"}), 0);
    bool blHeld = false;
    CachedMessagesUntil(Port(), [](const auto& m) { return HoldsAll(m, {"from the first run"}); }, &blHeld);
    ASSERT_TRUE(blHeld);
    ASSERT_TRUE(Post(WM_APP + 4));
    ASSERT_EQ(WaitForExit(), 0);

    Start({"/Simulate"});
    ASSERT_TRUE(WaitForStart());
    kill(Pid(), SIGUSR1);
    EXPECT_TRUE(WaitForStatus(2));
    kill(Pid(), SIGHUP);
    EXPECT_TRUE(WaitForOutput("LXServer: 2 paused\n"));
    kill(Pid(), SIGUSR2);
    EXPECT_TRUE(WaitForStatus(1));
    kill(Pid(), SIGHUP);
    EXPECT_TRUE(WaitForOutput("LXServer: 1 running\n"));
    ASSERT_EQ(Log({"from the second run"}), 0);
    CachedMessagesUntil(
        Port(), [](const auto& m) { return HoldsAll(m, {"from the first run", "from the second run"}); }, &blHeld);
    EXPECT_TRUE(blHeld) << "the cache read at the start is served with the new message";

    kill(Pid(), SIGPWR);
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ExitCode(), 0u);
    const std::vector<std::string> texts = CacheTexts().value_or(std::vector<std::string>());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "from the first run"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "from the second run"), 1);
    std::vector<std::string> lines;
    for (const std::string& line : Lines(ReadFile(Root() / "server.out")))
        if (line.rfind("LXServer: ", 0) == 0)
            lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"LXServer: 2 paused", "LXServer: 1 running"}));
}

// WM_APP+1 to a server that runs, or is paused, changes nothing: the status query (answered
// after the request, in the window's queue) still says so, and the listener still serves.
// A second windowed server changes nothing either.
TEST_F(CHostTest, AStartRequestToARunningServerDoesNothing)
{
    Start({"/Simulate"});
    ASSERT_TRUE(WaitForStart());
    ASSERT_TRUE(Post(WM_APP + 1));
    EXPECT_EQ(Status(), 1);
    ASSERT_TRUE(Post(WM_APP + 2));
    ASSERT_TRUE(WaitForStatus(2));
    ASSERT_TRUE(Post(WM_APP + 1));
    EXPECT_EQ(Status(), 2);
    ASSERT_TRUE(Post(WM_APP + 3));
    ASSERT_TRUE(WaitForStatus(1));
    // Nor does a second windowed server: it cannot have the window, and says so.
    const CServerRun second = RunServer({"/Simulate"});
    EXPECT_EQ(second.nStatus, 1);
    EXPECT_EQ(second.strErr, "LXServer: a window LXMessageServerWnd exists already: another windowed server runs\n");
    EXPECT_EQ(Status(), 1);

    ASSERT_EQ(Log({"after the start requests"}), 0);
    bool blHeld = false;
    CachedMessagesUntil(Port(), [](const auto& m) { return HoldsAll(m, {"after the start requests"}); }, &blHeld);
    EXPECT_TRUE(blHeld);
    ASSERT_TRUE(Post(WM_APP + 4));
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ExitCode(), 0u) << "every worker ended in time";
    const std::vector<std::string> ids = EventIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "0xC00000CF"), 0) << "no second listener";
}

TEST_F(CHostTest, HelpAndVersionAnswerAndEnd)
{
    const CServerRun help = RunServer({"--help"});
    EXPECT_EQ(help.nStatus, 0);
    EXPECT_EQ(help.strErr, "");
    EXPECT_EQ(help.strOut.rfind("usage: LXServer", 0), 0u) << help.strOut;
    for (const char* pszPart : {"/Simulate", "systemd service", "SIGUSR1", "SIGUSR2", "SIGHUP", "lxwndmsg"})
        EXPECT_NE(help.strOut.find(pszPart), std::string::npos) << pszPart;

    const ULONG ulVersion = GetOwnVersion();
    const std::string strVersion = std::to_string(ulVersion >> 24) + "." + std::to_string((ulVersion >> 16) & 0xFF) +
                                   "." + std::to_string((ulVersion >> 8) & 0xFF) + "." + std::to_string(ulVersion & 0xFF);
    const CServerRun version = RunServer({"--version"});
    EXPECT_EQ(version.nStatus, 0);
    EXPECT_EQ(version.strOut, "LXServer (Lexvan) " + strVersion + "\n");
    EXPECT_EQ(version.strErr, "");
    // Neither started a server.
    EXPECT_FALSE(std::filesystem::exists(Root() / "log" / "events.log"));
}

} // namespace
} // namespace e2e
